// SPDX-License-Identifier: GPL-3.0-or-later
#include "reader/sector_access.h"

#include <algorithm>

#include "cards/card_kind.h"
#include "cards/trailer.h"
#include "rules/access_text.h"
#include "rules/card_safety.h"

namespace vessaro::reader {

texts::KeyText KeyTextOf(KeyKind kind) {
    return kind == KeyKind::A ? texts::KeyText::A : texts::KeyText::B;
}

texts::TrailerPartText TrailerPartTextOf(TrailerPart part) {
    switch (part) {
    case TrailerPart::KeyA:
        return texts::TrailerPartText::KeyA;
    case TrailerPart::Access:
        return texts::TrailerPartText::Access;
    case TrailerPart::KeyB:
        break;
    }
    return texts::TrailerPartText::KeyB;
}

std::optional<SectorAccess> SectorAccess::Of(int sector,
                                             std::span<const std::uint8_t, 16> trailer) {
    const auto bytes = cards::Trailer::OfBlock(trailer).AccessBitBytes().value();
    if (CheckAccessBytes(bytes).verdict != AccessTextCheck::Verdict::Valid)
        return std::nullopt;
    return SectorAccess(sector, AccessBitsOfBytes(bytes));
}

int SectorAccess::GroupOf(int block) const {
    const auto groups = cards::DataGroups(sector_);
    for (std::size_t group = 0; group < groups.size(); ++group) {
        if (std::find(groups[group].begin(), groups[group].end(), block) != groups[group].end())
            return static_cast<int>(group);
    }
    return -1;
}

bool SectorAccess::MayRead(int block, KeyKind kind) const {
    if (block == cards::TrailerBlock(sector_))
        return MayOnTrailer(bits_, TrailerPart::Access, Operation::Read, kind);
    const int group = GroupOf(block);
    return group >= 0 && MayOnData(bits_, group, Operation::Read, kind);
}

bool SectorAccess::MayWrite(int block, KeyKind kind) const {
    if (block == cards::TrailerBlock(sector_))
        return MayWrite(TrailerPart::Access, kind);
    const int group = GroupOf(block);
    return group >= 0 && MayOnData(bits_, group, Operation::Write, kind);
}

bool SectorAccess::MayIncrement(int block, KeyKind kind) const {
    const int group = GroupOf(block);
    return group >= 0 && MayOnData(bits_, group, Operation::Increment, kind);
}

bool SectorAccess::MayDecrement(int block, KeyKind kind) const {
    const int group = GroupOf(block);
    return group >= 0 && MayOnData(bits_, group, Operation::Decrement, kind);
}

bool SectorAccess::MayWrite(TrailerPart part, KeyKind kind) const {
    return MayOnTrailer(bits_, part, Operation::Write, kind);
}

} // namespace vessaro::reader
