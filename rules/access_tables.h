// SPDX-License-Identifier: GPL-3.0-or-later
// The two fixed rule tables of an M1 sector: which access conditions each bit triple grants to a
// data block and to the sector trailer, and the lookups between bits and conditions.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace vessaro {

// C1, C2, C3 of one block, each 0 or 1.
struct AccessBits {
    std::int16_t C1, C2, C3;
    friend bool operator==(const AccessBits&, const AccessBits&) = default;
};

// Blocks 0, 1, 2 and the trailer, block 3.
using SectorBits = std::array<AccessBits, 4>;

enum class ConditionCode : std::int16_t { KeyAOrKeyB = 0, KeyB = 1, Never = 2 };

inline constexpr int kTrailerBlock = 3;
inline constexpr int kDataConditionCount = 4;    // read, write, increment, decrement
inline constexpr int kTrailerConditionCount = 6; // key A r/w, access bits r/w, key B r/w

// The entry texts of every condition list, indexed by ConditionCode.
inline constexpr std::array<std::string_view, 3> kConditionNames = {"KeyA|KeyB", "KeyB", "Never"};

struct TableRow {
    std::string_view bits;       // "000" … "111", C1 C2 C3
    std::string_view conditions; // one digit per condition, in list order
};

// The rows in bit order 000, 001, …, 111.
std::span<const TableRow, 8> DataTable();
std::span<const TableRow, 8> TrailerTable();

// The order in which conditions-to-bits scans the rows (and the reference pictures list them):
// 000, 010, 100, 110, 001, 011, 101, 111, as indices into the tables above.
inline constexpr std::array<int, 8> kConditionScanOrder = {0, 2, 4, 6, 1, 3, 5, 7};

std::optional<std::string> DataConditionsForBits(std::string_view bitKey);
std::optional<std::string> DataBitsForConditions(std::string_view dataConditionKey);
std::optional<std::string> TrailerConditionsForBits(std::string_view bitKey);
std::optional<std::string> TrailerBitsForConditions(std::string_view trailerConditionKey);

// A lookup key is the decimal renderings of list indices concatenated; an unselected list
// (index -1) contributes "-1", so the key matches no row.
std::string KeyFromListIndices(std::span<const int> listIndices);

std::string BitKey(const AccessBits& bits);

// The digit at position i of a key found in a table, as a list index.
inline int KeyDigit(std::string_view key, std::size_t i) {
    return key[i] - '0';
}

} // namespace vessaro
