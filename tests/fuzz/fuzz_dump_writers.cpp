// SPDX-License-Identifier: GPL-3.0-or-later
// Every dump any reader accepts is written in each of the five formats and read again; what
// must hold: a format with placeholders always writes, one without refuses exactly the dumps
// with unknown bytes in the card written, and reading what was written gives the same card,
// bytes and known marks, and writes the same file again.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "cards/dump_readers.h"
#include "cards/dump_writers.h"
#include "cards/sector_report.h"
#include "dump_input.h"
#include "require.h"

namespace {

using namespace vessaro::cards;
using vessaro::fuzz::Require;

bool SameBlocks(const Dump& a, const Dump& b, int blocks) {
    for (int block = 0; block < blocks; ++block) {
        const auto knownA = a.KnownFlags(block), knownB = b.KnownFlags(block);
        for (std::size_t i = 0; i < kBlockSize; ++i) {
            if (knownA[i] != knownB[i] || (knownA[i] && a.Block(block)[i] != b.Block(block)[i]))
                return false;
        }
    }
    return true;
}

void RoundTrip(const Dump& dump, DumpFormat format, const WriteOptions& options) {
    const CardKind card = ReportDump(dump).card;
    const WriteResult result = WriteDump(dump, format, options);
    const Dump& source = dump;
    const bool unknown = !options.fill && !BlocksWithUnknownBytes(source, BlockCount(card)).empty();
    if (const auto* error = std::get_if<WriteError>(&result)) {
        Require(!HoldsPlaceholders(format) && unknown, "refused only for unknown bytes");
        Require(error->unknownBlocks == BlocksWithUnknownBytes(source, BlockCount(card)),
                "the refusal names the unknown blocks");
        Require(!vessaro::texts::Sentence(error->text, error->params).empty(),
                "a refusal says why");
        return;
    }
    Require(HoldsPlaceholders(format) || !unknown, "unknown bytes never written as data");
    const std::string& written = std::get<std::string>(result);
    if (format != DumpFormat::Bin)
        Require(DetectFormat(written) == format, "the written text is told as its format");
    const ReadResult read = ReadDump(written, format);
    Require(std::holds_alternative<Dump>(read), "what was written reads");
    const Dump& again = std::get<Dump>(read);
    Require(again.Card() == card, "the card written is the card read");
    const Dump expected = options.fill ? FilledDump(dump, *options.fill) : dump;
    Require(SameBlocks(expected, again, BlockCount(card)), "same bytes and known marks");
    const WriteResult twice = WriteDump(again, format);
    Require(std::holds_alternative<std::string>(twice) && std::get<std::string>(twice) == written,
            "written again, the same file");
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0)
        return 0;
    // The first byte chooses detection or one of the five readers, and whether its own value
    // fills the unknown bytes.
    const ReadResult read =
        ReadDump(vessaro::fuzz::FileContent(data, size), vessaro::fuzz::ChosenFormat(data[0]));
    const auto* dump = std::get_if<Dump>(&read);
    if (!dump)
        return 0;
    WriteOptions options;
    if (data[0] >= 0x80)
        options.fill = data[0];
    for (DumpFormat format :
         {DumpFormat::Bin, DumpFormat::Eml, DumpFormat::Json, DumpFormat::Mct, DumpFormat::Nfc})
        RoundTrip(*dump, format, options);
    return 0;
}
