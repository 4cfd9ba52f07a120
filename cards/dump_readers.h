// SPDX-License-Identifier: GPL-3.0-or-later
// Reading the dump files card readers write: raw binaries, emulator text, reader JSON,
// phone-app text and tag files. The format is told from the content, never from the name.
#pragma once

#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <variant>

#include "cards/dump.h"
#include "texts/dump_texts.h"

namespace vessaro::cards {

// Files larger than this are no dumps (a 4K tag file is about 14 KB); they are refused before
// they are read whole.
inline constexpr std::size_t kMaxDumpFileBytes = 1024 * 1024;

// Why the content is no dump, by its code and parameters, the place where the reading stopped
// among them (params.line in text, params.offset in binary content); texts/dump_texts.h says it.
struct ReadError {
    texts::ReadText text;
    texts::ReadTextParams params;
};

using ReadResult = std::variant<Dump, ReadError>;

// The format the content is written in, or nullopt when it is none of them.
std::optional<DumpFormat> DetectFormat(std::string_view content);

// Reads the content in the given format, or in the detected one when none is given.
ReadResult ReadDump(std::string_view content, std::optional<DumpFormat> format = std::nullopt);

// The names dumps of these formats are found under, lower case and without the dot, for a
// file dialog to list: what readers and tools save (.mfc and .dump as often as .bin).
std::span<const std::string_view> DumpFileExtensions();

} // namespace vessaro::cards
