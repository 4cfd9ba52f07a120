// SPDX-License-Identifier: GPL-3.0-or-later
// Changing a dump and preparing it to be saved, as the command line and the windows both do: a
// sector's trailer set with the keys given or kept, and a save's bytes with the dangers a fill
// adds. Each front end keeps its own policy over the result (refuse, --force, ask).
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "cards/dump.h"
#include "cards/dump_writers.h"
#include "cards/sector_report.h"
#include "cards/trailer.h"

namespace vessaro::cards {

// What an edit puts into a sector's trailer: the bytes the trailer knows; the others (a key not
// given, byte 9 of a six-digit access text) stay as the dump holds them.
using TrailerChange = Trailer;

// The message of the finding that the changed trailer blocks the sector, when it would.
std::optional<std::string> BlockingChange(const Dump& dump, int sector,
                                          const TrailerChange& change);

// Puts the change into the sector's trailer; every other byte stays, placeholders included.
void SetTrailer(Dump& dump, int sector, const TrailerChange& change);

struct SaveRequest {
    DumpFormat format;
    std::optional<std::uint8_t> fill; // for every unknown byte
    // The content of the file the dump was read from, when the save replaces that file in its
    // own format: then only the blocks that changed are rewritten (PatchedContent). A fill, or
    // another format, writes the whole dump.
    std::optional<std::string_view> replacing;
};

struct PreparedSave {
    std::string bytes;
    CardReport report;                // of the dump as it is saved, fill and all
    std::vector<Finding> fillDangers; // the dangers the fill made that the dump did not have
};

// The bytes of the dump's report card in the format (or the patched file), or why the format
// cannot hold it.
std::variant<PreparedSave, WriteError> PrepareSave(const Dump& dump, const SaveRequest& request);

// The content of the file the dump was read from, with the blocks the dump holds otherwise
// rewritten in the file's own way and every other byte as it was: a padded raw file keeps its
// padding, a text dump every other line. A block the file left out is added where it belongs.
// The dump must be in the content's format. Where the patch would not read back as the dump, the
// whole dump is written in its format, and the error is that format's refusal of an unknown byte.
std::variant<std::string, WriteError> PatchedContent(std::string_view content, const Dump& dump);

} // namespace vessaro::cards
