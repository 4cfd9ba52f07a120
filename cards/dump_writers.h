// SPDX-License-Identifier: GPL-3.0-or-later
// Writing a dump in each of the five formats the readers read, as each format's own tools write
// it, so that reading the result gives the same bytes and the same placeholders. Formats with
// no placeholder (raw, emulator text, reader JSON) cannot hold an unknown byte: they refuse,
// unless a fill byte is named, because an invented byte is no data.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "cards/dump.h"
#include "texts/dump_texts.h"

namespace vessaro::cards {

struct WriteOptions {
    // Written in place of every unknown byte, in any format.
    std::optional<std::uint8_t> fill;
    // The card written; by default the one ReportDump names. Never more blocks than the dump has.
    std::optional<CardKind> card;
};

// Why the dump was not written, by its code and parameters (texts/dump_texts.h says it).
struct WriteError {
    texts::DumpWriteText text;
    texts::DumpWriteTextParams params;
    std::vector<int> unknownBlocks; // the blocks that hold unknown bytes
};

// The file's bytes, or why the dump cannot be written in that format.
using WriteResult = std::variant<std::string, WriteError>;

WriteResult WriteDump(const Dump& dump, DumpFormat format, const WriteOptions& options = {});

// Whether the format can mark a byte unknown (phone-app text and tag files can).
bool HoldsPlaceholders(DumpFormat format);

// The dump with every unknown byte set to `fill` and known.
Dump FilledDump(const Dump& dump, std::uint8_t fill);

// The blocks of the first `blocks` that hold an unknown byte.
std::vector<int> BlocksWithUnknownBytes(const Dump& dump, int blocks);

// The blocks with their sectors, for a message to list them (texts::BlockList).
std::vector<texts::SectorBlock> InSectors(const std::vector<int>& blocks);

// The format a file name's extension stands for: .bin .mfd raw, .eml, .json, .mct .txt, .nfc
// (either case); nullopt for any other.
std::optional<DumpFormat> FormatOfFileName(std::string_view path);

} // namespace vessaro::cards
