// SPDX-License-Identifier: GPL-3.0-or-later
#include "cards/card_kind.h"

namespace vessaro::cards {
namespace {

struct CardSize {
    CardKind card;
    int sectors;
    int blocks;
    std::string_view name;
};

constexpr std::array<CardSize, 4> kSizes = {{
    {CardKind::Mini, 5, 20, "Mini"},
    {CardKind::OneK, 16, 64, "1K"},
    {CardKind::TwoK, 32, 128, "2K"},
    {CardKind::FourK, 40, 256, "4K"},
}};

const CardSize& SizeOf(CardKind card) {
    return kSizes[static_cast<std::size_t>(card)];
}

constexpr int kSmallSectorBlocks = 4;
constexpr int kLargeSectorBlocks = 16;
constexpr int kLargeSectorFirstBlock = kLargeSectorStart * kSmallSectorBlocks; // 128

} // namespace

int SectorCount(CardKind card) {
    return SizeOf(card).sectors;
}

int BlockCount(CardKind card) {
    return SizeOf(card).blocks;
}

std::size_t ByteCount(CardKind card) {
    return static_cast<std::size_t>(BlockCount(card)) * kBlockSize;
}

std::string_view CardName(CardKind card) {
    return SizeOf(card).name;
}

std::optional<CardKind> CardWithBlocks(std::size_t blocks) {
    for (const CardSize& size : kSizes) {
        if (static_cast<std::size_t>(size.blocks) == blocks)
            return size.card;
    }
    return std::nullopt;
}

std::optional<CardKind> CardWithBytes(std::size_t bytes) {
    if (bytes % kBlockSize != 0)
        return std::nullopt;
    return CardWithBlocks(bytes / kBlockSize);
}

CardKind SmallestCardWithSector(int sector) {
    for (const CardSize& size : kSizes) {
        if (sector < size.sectors)
            return size.card;
    }
    return CardKind::FourK;
}

CardKind SmallestCardWithBlock(int block) {
    for (const CardSize& size : kSizes) {
        if (block < size.blocks)
            return size.card;
    }
    return CardKind::FourK;
}

int FirstBlock(int sector) {
    if (sector < kLargeSectorStart)
        return sector * kSmallSectorBlocks;
    return kLargeSectorFirstBlock + (sector - kLargeSectorStart) * kLargeSectorBlocks;
}

int BlocksInSector(int sector) {
    return sector < kLargeSectorStart ? kSmallSectorBlocks : kLargeSectorBlocks;
}

int TrailerBlock(int sector) {
    return FirstBlock(sector) + BlocksInSector(sector) - 1;
}

int SectorOfBlock(int block) {
    if (block < kLargeSectorFirstBlock)
        return block / kSmallSectorBlocks;
    return kLargeSectorStart + (block - kLargeSectorFirstBlock) / kLargeSectorBlocks;
}

std::array<std::vector<int>, 3> DataGroups(int sector) {
    const int perGroup = (BlocksInSector(sector) - 1) / 3;
    std::array<std::vector<int>, 3> groups;
    for (int group = 0; group < 3; ++group) {
        for (int i = 0; i < perGroup; ++i)
            groups[static_cast<std::size_t>(group)].push_back(FirstBlock(sector) +
                                                              group * perGroup + i);
    }
    return groups;
}

} // namespace vessaro::cards
