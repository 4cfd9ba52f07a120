// SPDX-License-Identifier: GPL-3.0-or-later
// The four M1 card sizes and where each sector's blocks lie on them. Sectors 0 to 31 have four
// blocks; sectors 32 to 39 (4K only) have sixteen, whose data blocks form three access groups of
// five blocks each.
#pragma once

#include <array>
#include <cstddef>
#include <optional>
#include <string_view>
#include <vector>

namespace vessaro::cards {

enum class CardKind { Mini, OneK, TwoK, FourK };

inline constexpr std::size_t kBlockSize = 16;

int SectorCount(CardKind card);
int BlockCount(CardKind card);
std::size_t ByteCount(CardKind card);
std::string_view CardName(CardKind card); // "Mini", "1K", "2K", "4K"

std::optional<CardKind> CardWithBlocks(std::size_t blocks);
std::optional<CardKind> CardWithBytes(std::size_t bytes);
// The smallest card that has this sector (0 to 39).
CardKind SmallestCardWithSector(int sector);
// The smallest card that has this block (0 to 255).
CardKind SmallestCardWithBlock(int block);

int FirstBlock(int sector);
int BlocksInSector(int sector);
int TrailerBlock(int sector);
int SectorOfBlock(int block);

// The card's block numbers under each of the sector's three data access groups.
std::array<std::vector<int>, 3> DataGroups(int sector);

inline constexpr int kLargeSectorStart = 32;
inline constexpr int kMaxSectors = 40;
inline constexpr int kMaxBlocks = 256;

} // namespace vessaro::cards
