// SPDX-License-Identifier: GPL-3.0-or-later
// Tag files, version 4: the header the tag's firmware expects, ATQA most significant byte first,
// then every block, "??" for an unknown byte. A header line whose value is unknown is left out
// rather than invented.
#include "cards/writer_parts.h"

namespace vessaro::cards::detail {
namespace {

// Builds the tag file in one string: AppendHeader writes the identity and card type, then WriteNfc
// adds a line for each block in order. Both use AppendSpacedHex, which puts spaces only between
// bytes, so callers supply any separator before the first.
void AppendSpacedHex(std::string& out, std::span<const std::uint8_t> bytes) {
    static constexpr char kDigits[] = "0123456789ABCDEF";
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        if (i > 0)
            out += ' ';
        out += kDigits[bytes[i] >> 4];
        out += kDigits[bytes[i] & 0xF];
    }
}

std::string_view TypeName(CardKind card) {
    switch (card) {
    case CardKind::Mini:
        return "MINI";
    case CardKind::OneK:
        return "1K";
    case CardKind::TwoK:
        return "Plus 2K";
    case CardKind::FourK:
        break;
    }
    // FourK leaves the switch to land here, which also gives the function a return value on every
    // path.
    return "4K";
}

void AppendHeader(std::string& out, const Dump& dump, CardKind card) {
    const CardIdentity identity = IdentityOf(dump);
    out += "Filetype: Flipper NFC device\nVersion: 4\n"
           "# Written by Vessaro\n"
           "Device type: Mifare Classic\n";
    if (identity.uid) {
        out += "UID: ";
        AppendSpacedHex(out, *identity.uid);
        out += '\n';
    }
    if (identity.atqa) {
        // The identity holds block 0's order, so bytes 04 00 come out as "00 04".
        const std::array<std::uint8_t, 2> msbFirst = {(*identity.atqa)[1], (*identity.atqa)[0]};
        out += "ATQA: ";
        AppendSpacedHex(out, msbFirst);
        out += '\n';
    }
    if (identity.sak) {
        out += "SAK: ";
        AppendSpacedHex(out, std::span(&*identity.sak, 1));
        out += '\n';
    }
    out += "Mifare Classic type: ";
    out += TypeName(card);
    // Each \? is a plain question mark in the output; the escape keeps two from standing together
    // in the source, where a trigraph could begin.
    out += "\nData format version: 2\n# \"?\?\" marks a byte that is not known\n";
}

} // namespace

std::string WriteNfc(const Dump& dump, CardKind card) {
    std::string out;
    // 59 is the longest block line: "Block ", three digits and a colon make 10, sixteen bytes with
    // their spaces 48, the newline 1. The extra 256 leaves room for the header.
    out.reserve(static_cast<std::size_t>(BlockCount(card)) * 59 + 256);
    AppendHeader(out, dump, card);
    for (int block = 0; block < BlockCount(card); ++block) {
        out += "Block " + std::to_string(block) + ':';
        const auto bytes = dump.Block(block);
        const auto known = dump.KnownFlags(block);
        for (std::size_t i = 0; i < kBlockSize; ++i) {
            out += ' ';
            if (known[i])
                AppendSpacedHex(out, bytes.subspan(i, 1));
            else
                out += "??";
        }
        out += '\n';
    }
    return out;
}

} // namespace vessaro::cards::detail
