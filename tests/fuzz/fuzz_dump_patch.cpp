// SPDX-License-Identifier: GPL-3.0-or-later
// Every dump any reader accepts has one sector's trailer changed and its file patched; what
// must hold: a file whose dump did not change comes back byte for byte, and a patched file
// reads as the changed dump, in its own format and card.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "cards/dump_edit.h"
#include "cards/dump_readers.h"
#include "dump_input.h"
#include "require.h"

namespace {

using namespace vessaro::cards;
using vessaro::fuzz::Require;

bool SameDigits(const Dump& a, const Dump& b) {
    if (a.Card() != b.Card())
        return false;
    for (std::size_t at = 0; at < ByteCount(a.Card()); ++at) {
        const std::uint8_t known = a.KnownDigits(at);
        const std::size_t block = at / kBlockSize, byte = at % kBlockSize;
        if (known != b.KnownDigits(at) ||
            ((a.Block(static_cast<int>(block))[byte] ^ b.Block(static_cast<int>(block))[byte]) &
             known) != 0)
            return false;
    }
    return true;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0)
        return 0;
    const std::string_view content = vessaro::fuzz::FileContent(data, size);
    const ReadResult read = ReadDump(content, vessaro::fuzz::ChosenFormat(data[0]));
    const auto* dump = std::get_if<Dump>(&read);
    if (!dump)
        return 0;
    const auto same = PatchedContent(content, *dump);
    Require(std::holds_alternative<std::string>(same) && std::get<std::string>(same) == content,
            "an unchanged dump patches to the same file");
    Dump edited = *dump;
    const int sector = (data[0] / 6) % SectorCount(ReportDump(*dump).card);
    const Key key{data[0], 0x11, 0x22, 0x33, 0x44, 0x55};
    SetTrailer(edited, sector, Trailer(key, AccessBytes{0x7F, 0x07, 0x88, 0x69}, std::nullopt));
    const auto patched = PatchedContent(content, edited);
    if (const auto* error = std::get_if<WriteError>(&patched)) {
        Require(!HoldsPlaceholders(edited.Format()) &&
                    !vessaro::texts::Sentence(error->text, error->params).empty(),
                "only a format without placeholders refuses, and says why");
        return 0;
    }
    const ReadResult again = ReadDump(std::get<std::string>(patched), edited.Format());
    Require(std::holds_alternative<Dump>(again), "the patched file reads");
    Require(SameDigits(std::get<Dump>(again), edited), "it reads as the changed dump");
    return 0;
}
