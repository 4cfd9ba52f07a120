// SPDX-License-Identifier: GPL-3.0-or-later
// What the dump writers share: the card's identity for the formats that state it in a header.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "cards/dump.h"

namespace vessaro::cards::detail {

// UID, ATQA (block 0's order) and SAK as the source file states them, else as block 0 holds
// them for the UID's length the sector report reads there; nullopt where unknown.
struct CardIdentity {
    std::optional<std::vector<std::uint8_t>> uid;
    std::optional<std::array<std::uint8_t, 2>> atqa;
    std::optional<std::uint8_t> sak;
};
CardIdentity IdentityOf(const Dump& dump);

// Each writer writes the first BlockCount(card) blocks of a dump that has at least as many.
std::string WriteBin(const Dump& dump, CardKind card);
std::string WriteEml(const Dump& dump, CardKind card);
std::string WriteJson(const Dump& dump, CardKind card);
std::string WriteMct(const Dump& dump, CardKind card);
std::string WriteNfc(const Dump& dump, CardKind card);

// How reader JSON describes access bytes (eight digits) under "AccessConditionsText": blocks 0
// to 2 of the sector and its trailer, in the reader's English.
using AccessDescriptions = std::array<std::string, 4>;
AccessDescriptions DescribeAccess(const std::string& access);

// Sixteen bytes as 32 upper-case digits, '-' for each digit that is not known.
void AppendBlockDigits(std::string& out, const Dump& dump, int block);

} // namespace vessaro::cards::detail
