// SPDX-License-Identifier: GPL-3.0-or-later
#include "cards/dump_writers.h"

#include <algorithm>
#include <cctype>

#include "cards/sector_report.h"
#include "cards/writer_parts.h"
#include "rules/hex.h"

namespace vessaro::cards {
namespace {

CardKind CardToWrite(const Dump& dump, const WriteOptions& options) {
    const CardKind card = options.card ? *options.card : ReportDump(dump).card;
    return BlockCount(card) <= BlockCount(dump.Card()) ? card : dump.Card();
}

} // namespace

bool HoldsPlaceholders(DumpFormat format) {
    return format == DumpFormat::Mct || format == DumpFormat::Nfc;
}

Dump FilledDump(const Dump& dump, std::uint8_t fill) {
    Dump filled = dump;
    for (int block = 0; block < BlockCount(dump.Card()); ++block) {
        const auto known = dump.KnownFlags(block);
        for (std::size_t i = 0; i < kBlockSize; ++i) {
            if (!known[i])
                filled.SetByte(static_cast<std::size_t>(block) * kBlockSize + i, fill);
        }
    }
    return filled;
}

std::vector<int> BlocksWithUnknownBytes(const Dump& dump, int blocks) {
    std::vector<int> unknown;
    for (int block = 0; block < std::min(blocks, BlockCount(dump.Card())); ++block) {
        if (!dump.Known(block))
            unknown.push_back(block);
    }
    return unknown;
}

std::vector<texts::SectorBlock> InSectors(const std::vector<int>& blocks) {
    std::vector<texts::SectorBlock> located;
    located.reserve(blocks.size());
    for (int block : blocks)
        located.push_back({SectorOfBlock(block), block});
    return located;
}

std::optional<DumpFormat> FormatOfFileName(std::string_view path) {
    const std::size_t slash = path.find_last_of('/');
    const std::string_view name = slash == std::string_view::npos ? path : path.substr(slash + 1);
    const std::size_t dot = name.find_last_of('.');
    if (dot == std::string_view::npos || dot == 0)
        return std::nullopt;
    std::string extension(name.substr(dot + 1));
    std::transform(extension.begin(), extension.end(), extension.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    if (extension == "bin" || extension == "mfd")
        return DumpFormat::Bin;
    if (extension == "txt")
        return DumpFormat::Mct;
    return FormatNamed(extension);
}

WriteResult WriteDump(const Dump& source, DumpFormat format, const WriteOptions& options) {
    const Dump* dump = &source;
    std::optional<Dump> filled;
    if (options.fill) {
        filled = FilledDump(source, *options.fill);
        dump = &*filled;
    }
    const CardKind card = CardToWrite(*dump, options);
    if (!HoldsPlaceholders(format)) {
        std::vector<int> unknown = BlocksWithUnknownBytes(*dump, BlockCount(card));
        if (!unknown.empty())
            return WriteError{texts::DumpWriteText::NoPlaceholders,
                              {std::string(FormatName(format)), InSectors(unknown)},
                              std::move(unknown)};
    }
    switch (format) {
    case DumpFormat::Bin:
        return detail::WriteBin(*dump, card);
    case DumpFormat::Eml:
        return detail::WriteEml(*dump, card);
    case DumpFormat::Json:
        return detail::WriteJson(*dump, card);
    case DumpFormat::Mct:
        return detail::WriteMct(*dump, card);
    case DumpFormat::Nfc:
        break;
    }
    return detail::WriteNfc(*dump, card);
}

namespace detail {

CardIdentity IdentityOf(const Dump& dump) {
    CardIdentity identity;
    const auto block0 = dump.Block(0);
    // The UID as the report reads it: as stated, else from block 0 in the length block 0 shows.
    if (const std::optional<std::string> uid = ReportDump(dump).uid)
        identity.uid = ParseHex(*uid, {0, kBlockSize});
    const std::size_t uidBytes = identity.uid ? identity.uid->size() : 4;
    // Block 0 holds the UID, a check byte after a 4-byte one, SAK, then ATQA; a 10-byte UID
    // leaves no room for them.
    const std::size_t sakAt = uidBytes == 4 ? 5 : uidBytes == 7 ? 7 : kBlockSize;
    if (dump.StatedSak())
        identity.sak = *dump.StatedSak();
    else if (sakAt < kBlockSize && dump.Known(0, sakAt, 1))
        identity.sak = block0[sakAt];
    if (dump.StatedAtqa())
        identity.atqa = *dump.StatedAtqa();
    else if (sakAt < kBlockSize && dump.Known(0, sakAt + 1, 2))
        identity.atqa = std::array<std::uint8_t, 2>{block0[sakAt + 1], block0[sakAt + 2]};
    return identity;
}

void AppendBlockDigits(std::string& out, const Dump& dump, int block) {
    static constexpr char kDigits[] = "0123456789ABCDEF";
    const auto bytes = dump.Block(block);
    const std::size_t base = static_cast<std::size_t>(block) * kBlockSize;
    for (std::size_t i = 0; i < kBlockSize; ++i) {
        const std::uint8_t known = dump.KnownDigits(base + i);
        out += (known & 0xF0) != 0 ? kDigits[bytes[i] >> 4] : '-';
        out += (known & 0x0F) != 0 ? kDigits[bytes[i] & 0xF] : '-';
    }
}

} // namespace detail
} // namespace vessaro::cards
