// SPDX-License-Identifier: GPL-3.0-or-later
#include "issuing/card_plan.h"

#include "cards/mad.h"
#include "cards/ndef.h"
#include "cards/trailer.h"

#include <algorithm>

namespace vessaro::issuing {
namespace {

// Lays out in memory what a card is to hold, without touching a reader. Both planners start from
// an empty dump of the card's kind, set just the bytes to be written, and collect the sectors
// concerned; whatever stays unset is not part of the plan. PlanCard draws on a profile,
// PlanTransport on the fixed access bytes and key below.
constexpr std::array<std::uint8_t, 4> kTransportAccess = {0xFF, 0x07, 0x80, 0x69};
constexpr reader::Key kTransportKey = {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};

std::size_t OffsetOf(int block) {
    return static_cast<std::size_t>(block) * cards::kBlockSize;
}

void SetTrailer(cards::Dump& dump, int sector, const reader::Key& keyA,
                const std::array<std::uint8_t, 4>& access, const reader::Key& keyB) {
    cards::Trailer(keyA, access, keyB).StoreIn(dump, sector);
}

// Sector 0's blocks 1 and 2 (and sector 16 of a 4K), under the public MAD key A so that every
// reader finds the directory, and the profile's key B to change it.
void PlanDirectory(CardPlan& plan, const Profile& profile, cards::CardKind kind,
                   std::span<const std::uint8_t> uid) {
    const cards::MadImage image = cards::EncodeMad(kind, profile.mad->applications);
    plan.dump.SetBytes(OffsetOf(1), image.block1);
    plan.dump.SetBytes(OffsetOf(2), image.block2);
    const auto trailer = [&](int sector) {
        const reader::Key keyB =
            KeyFor(profile, profile.mad->keyB, sector, reader::KeyKind::B, uid);
        cards::MadTrailer(image.gpb, keyB).StoreIn(plan.dump, sector);
        plan.sectors.insert(sector);
    };
    trailer(0);
    if (image.mad2) {
        for (std::size_t at = 0; at < image.mad2->size(); ++at)
            plan.dump.SetBytes(
                OffsetOf(cards::FirstBlock(cards::kMad2Sector) + static_cast<int>(at)),
                (*image.mad2)[at]);
        trailer(cards::kMad2Sector);
    }
}

// The message in its sectors' data blocks, every one of them written (00 after the message),
// under the NFC Forum's trailer with the profile's key B.
void PlanNdef(CardPlan& plan, const Profile& profile, std::span<const std::uint8_t> uid) {
    const ProfileNdef& ndef = *profile.ndef;
    const auto blocks = cards::NdefBlocks(cards::EncodeNdefTlv(NdefRecords(ndef)), ndef.sectors);
    if (!blocks) // the profile's check made sure it fits
        return;
    for (const auto& [block, bytes] : *blocks)
        plan.dump.SetBytes(OffsetOf(block), bytes);
    for (int sector : ndef.sectors) {
        cards::NdefTrailer(KeyFor(profile, ndef.keyB, sector, reader::KeyKind::B, uid))
            .StoreIn(plan.dump, sector);
        plan.sectors.insert(sector);
    }
}

} // namespace

CardPlan PlanCard(const Profile& profile, cards::CardKind kind, std::span<const std::uint8_t> uid,
                  std::optional<std::uint64_t> serial) {
    CardPlan plan{cards::Dump(cards::DumpFormat::Bin, kind), {}};
    plan.dump.SetStatedUid({uid.begin(), uid.end()});
    for (const ProfileSector& sector : profile.sectors) {
        for (const auto& [index, data] : sector.blocks)
            plan.dump.SetBytes(OffsetOf(cards::FirstBlock(sector.number) + index), data);
        SetTrailer(plan.dump, sector.number, KeyFor(profile, sector, reader::KeyKind::A, uid),
                   sector.access, KeyFor(profile, sector, reader::KeyKind::B, uid));
        plan.sectors.insert(sector.number);
    }
    if (profile.mad)
        PlanDirectory(plan, profile, kind, uid);
    if (profile.ndef)
        PlanNdef(plan, profile, uid);
    if (profile.serial && serial) {
        const int block = cards::FirstBlock(profile.serial->sector) + profile.serial->block;
        plan.dump.SetBytes(OffsetOf(block), SerialBlock(profile, *serial));
        plan.sectors.insert(profile.serial->sector);
    }
    return plan;
}

CardPlan PlanTransport(cards::CardKind kind, const std::set<int>& sectors) {
    CardPlan plan{cards::Dump(cards::DumpFormat::Bin, kind), {}};
    const reader::Block zeros{};
    for (int sector = 0; sector < cards::SectorCount(kind); ++sector) {
        if (!sectors.empty() && !sectors.contains(sector))
            continue;
        // Sector 0 starts at block 1, which spares the manufacturer block; sector 1 starts at its
        // own first block, 4.
        for (int block = std::max(cards::FirstBlock(sector), 1);
             block < cards::TrailerBlock(sector); ++block)
            plan.dump.SetBytes(OffsetOf(block), zeros);
        SetTrailer(plan.dump, sector, kTransportKey, kTransportAccess, kTransportKey);
        plan.sectors.insert(sector);
    }
    return plan;
}

} // namespace vessaro::issuing
