// SPDX-License-Identifier: GPL-3.0-or-later
// Raw binaries, every block in order, and emulator text, one block a line in upper case.
#include "cards/writer_parts.h"

namespace vessaro::cards::detail {

std::string WriteBin(const Dump& dump, CardKind card) {
    std::string out;
    out.reserve(ByteCount(card));
    for (int block = 0; block < BlockCount(card); ++block) {
        const auto bytes = dump.Block(block);
        out.append(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    }
    return out;
}

std::string WriteEml(const Dump& dump, CardKind card) {
    std::string out;
    out.reserve(static_cast<std::size_t>(BlockCount(card)) * (2 * kBlockSize + 1));
    for (int block = 0; block < BlockCount(card); ++block) {
        AppendBlockDigits(out, dump, block);
        out += '\n';
    }
    return out;
}

} // namespace vessaro::cards::detail
