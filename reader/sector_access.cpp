// SPDX-License-Identifier: GPL-3.0-or-later
#include "reader/sector_access.h"

#include <algorithm>

#include "cards/card_kind.h"
#include "cards/dump.h"
#include "rules/access_text.h"
#include "rules/card_safety.h"

namespace vessaro::reader {
namespace {

// Positions in a data block's and the trailer's condition digits.
constexpr std::size_t kDataRead = 0, kDataWrite = 1;
constexpr std::size_t kKeyBRead = 4;

std::size_t WriteDigit(TrailerPart part) {
    switch (part) {
    case TrailerPart::KeyA:
        return 1;
    case TrailerPart::Access:
        return 3;
    case TrailerPart::KeyB:
        break;
    }
    return 5;
}

char ConditionDigit(ConditionCode code) {
    return static_cast<char>('0' + static_cast<int>(code));
}

} // namespace

std::string_view TrailerPartName(TrailerPart part) {
    switch (part) {
    case TrailerPart::KeyA:
        return "A密码";
    case TrailerPart::Access:
        return "控制字";
    case TrailerPart::KeyB:
        break;
    }
    return "B密码";
}

std::optional<SectorAccess> SectorAccess::Of(int sector, std::span<const std::uint8_t> trailer) {
    const std::string digits = cards::HexText(trailer.subspan(6, 4));
    const std::u16string text(digits.begin(), digits.end());
    if (CheckAccessText(text).verdict != AccessTextCheck::Verdict::Valid)
        return std::nullopt;
    return SectorAccess(sector, InterpretAccessText(text));
}

SectorAccess::SectorAccess(int sector, const SectorBits& bits)
    : sector_(sector), trailer_(TrailerConditionsForBits(BitKey(bits[kTrailerBlock])).value()) {
    for (std::size_t group = 0; group < 3; ++group)
        data_[group] = DataConditionsForBits(BitKey(bits[group])).value();
}

bool SectorAccess::KeyBReadable() const {
    return trailer_[kKeyBRead] != ConditionDigit(ConditionCode::Never);
}

bool SectorAccess::Frozen() const {
    return trailer_[WriteDigit(TrailerPart::Access)] == ConditionDigit(ConditionCode::Never);
}

bool SectorAccess::Allows(char condition, KeyKind kind) const {
    if (condition == ConditionDigit(ConditionCode::Never))
        return false;
    if (kind == KeyKind::B && KeyBReadable())
        return false;
    return condition == ConditionDigit(ConditionCode::KeyAOrKeyB) || kind == KeyKind::B;
}

std::string_view SectorAccess::ConditionsOf(int block) const {
    const auto groups = cards::DataGroups(sector_);
    for (std::size_t group = 0; group < groups.size(); ++group) {
        if (std::find(groups[group].begin(), groups[group].end(), block) != groups[group].end())
            return data_[group];
    }
    return {};
}

bool SectorAccess::MayRead(int block, KeyKind kind) const {
    if (block == cards::TrailerBlock(sector_))
        return kind == KeyKind::A || !KeyBReadable();
    return Allows(ConditionsOf(block)[kDataRead], kind);
}

bool SectorAccess::MayWrite(int block, KeyKind kind) const {
    if (block == cards::TrailerBlock(sector_))
        return MayWrite(TrailerPart::Access, kind);
    return Allows(ConditionsOf(block)[kDataWrite], kind);
}

bool SectorAccess::MayWrite(TrailerPart part, KeyKind kind) const {
    return Allows(trailer_[WriteDigit(part)], kind);
}

} // namespace vessaro::reader
