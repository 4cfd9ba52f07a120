// SPDX-License-Identifier: GPL-3.0-or-later
#include "rules/access_tables.h"

namespace vessaro {
namespace {

// The digits are ConditionCode values in the order read, write, increment, decrement: "100" with
// "0122" means either key reads, key B writes, and no key increments or decrements. Rows must stay
// in bit order, since kConditionScanOrder addresses them by index.
constexpr std::array<TableRow, 8> kDataRows = {{
    {"000", "0000"},
    {"001", "0220"},
    {"010", "0222"},
    {"011", "1122"},
    {"100", "0122"},
    {"101", "1222"},
    {"110", "0110"},
    {"111", "2222"},
}};

// Bits 110 and 111 grant the same conditions; the conditions-to-bits scan meets 110 first.
constexpr std::array<TableRow, 8> kTrailerRows = {{
    {"000", "200200"},
    {"001", "200000"},
    {"010", "220202"},
    {"011", "210121"},
    {"100", "210221"},
    {"101", "220122"},
    {"110", "220222"},
    {"111", "220222"},
}};

// The key is compared as whole text, so one of another length or with a digit other than 0 and 1
// finds no row and gives nullopt.
std::optional<std::string> ConditionsForBits(std::span<const TableRow, 8> rows,
                                             std::string_view bitKey) {
    for (const TableRow& row : rows) {
        if (row.bits == bitKey)
            return std::string(row.conditions);
    }
    return std::nullopt;
}

std::optional<std::string> BitsForConditions(std::span<const TableRow, 8> rows,
                                             std::string_view conditionKey) {
    // The data rows all differ in their conditions, so this order decides a result just for the
    // trailer's "220222", held by two rows.
    for (int index : kConditionScanOrder) {
        if (rows[index].conditions == conditionKey)
            return std::string(rows[index].bits);
    }
    return std::nullopt;
}

} // namespace

// The span views a constant with static storage, so callers may keep it.
std::span<const TableRow, 8> DataTable() {
    return kDataRows;
}
std::span<const TableRow, 8> TrailerTable() {
    return kTrailerRows;
}

std::optional<std::string> DataConditionsForBits(std::string_view bitKey) {
    return ConditionsForBits(kDataRows, bitKey);
}

std::optional<std::string> DataBitsForConditions(std::string_view dataConditionKey) {
    return BitsForConditions(kDataRows, dataConditionKey);
}

std::optional<std::string> TrailerConditionsForBits(std::string_view bitKey) {
    return ConditionsForBits(kTrailerRows, bitKey);
}

std::optional<std::string> TrailerBitsForConditions(std::string_view trailerConditionKey) {
    return BitsForConditions(kTrailerRows, trailerConditionKey);
}

// No separator is put between the numbers, so the key is unambiguous just for one-digit indices:
// {1, 10} and {11, 0} both give "110".
std::string KeyFromListIndices(std::span<const int> listIndices) {
    std::string key;
    for (int index : listIndices)
        key += std::to_string(index);
    return key;
}

// The order C1, C2, C3 must match TableRow::bits. A bit is spelled as it stands, so a 2 gives a
// key without a row, whereas GenerateAccessText would count it as set.
std::string BitKey(const AccessBits& bits) {
    const std::array<int, 3> indices = {bits.C1, bits.C2, bits.C3};
    return KeyFromListIndices(indices);
}

} // namespace vessaro
