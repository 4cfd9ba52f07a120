// SPDX-License-Identifier: GPL-3.0-or-later
// The MIFARE Application Directory: which application owns which sector. MAD1 lies in sector
// 0's blocks 1 and 2 (sectors 1 to 15), MAD2 in sector 16's blocks 64 to 66 (sectors 17 to 39
// of a 4K); byte 9 of sector 0's trailer, the general-purpose byte, says whether a card has one
// and which. Each directory starts with a CRC-8 over its info byte and its application
// identifiers, two bytes a sector as stored: the application code, then the function cluster.
// The bytes come from dumps of any origin: nothing read here is trusted, and a byte the dump
// does not know leaves what depends on it unknown.
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "cards/card_kind.h"
#include "cards/finding.h"
#include "cards/trailer.h"

namespace vessaro::cards {

class Dump;

inline constexpr std::uint16_t kNdefAid = 0xE103;
inline constexpr std::uint16_t kFreeAid = 0x0000;
inline constexpr int kMad2Sector = 16;
// Key A of a MAD sector, which readers that look for the directory use.
inline constexpr Key kMadKeyA = {0xA0, 0xA1, 0xA2, 0xA3, 0xA4, 0xA5};

// CRC-8 with x^8 + x^4 + x^3 + x^2 + 1, preset 0xC7, over the bytes in order.
std::uint8_t MadCrc(std::span<const std::uint8_t> bytes);

// The AID as people write it: the function cluster, then the application code ("E103").
std::string AidText(std::uint16_t aid);
// What an AID names: an administration code ("空闲") or a published cluster ("NFC Forum"); the
// English name for the JSON. Empty where nothing is published.
std::string_view AidLabel(std::uint16_t aid);
std::string_view AidName(std::uint16_t aid);

// The general-purpose byte: DA (bit 7) a MAD is present, MA (bit 6) a multi-application card,
// ADV (bits 1-0) the MAD version.
struct GeneralPurposeByte {
    std::uint8_t byte = 0;
    bool DirectoryPresent() const { return (byte & 0x80) != 0; }
    bool MultiApplication() const { return (byte & 0x40) != 0; }
    int Version() const { return byte & 0x03; }
};

struct MadEntry {
    int sector = 0;
    std::optional<std::uint16_t> aid; // nullopt where the dump does not know its bytes
};

enum class DirectoryState {
    Valid,       // the CRC matches
    CrcMismatch, // every byte known, the CRC does not match
    Unknown,     // some byte of it is unknown: the CRC cannot be checked
};
std::string_view DirectoryStateName(DirectoryState state); // "valid", "crc-mismatch", "unknown"

struct MadDirectory {
    int sector = 0; // 0 for MAD1, 16 for MAD2
    DirectoryState state = DirectoryState::Unknown;
    std::optional<std::uint8_t> crc, expectedCrc, info;
    // The card publisher's sector from the info byte (bits 5-0); nullopt where it is 0 or unknown.
    std::optional<int> publisherSector;
    std::vector<MadEntry> entries;
};

struct Mad {
    std::optional<GeneralPurposeByte> gpb; // nullopt where byte 9 is unknown
    std::vector<MadDirectory> directories; // MAD1, then MAD2 where the card has one
    std::vector<Finding> findings;
    // The application of the sector, where the directory lists it and its bytes are known.
    std::optional<std::uint16_t> AidOf(int sector) const;
    // The sectors listed with this AID, in sector order.
    std::vector<int> SectorsWith(std::uint16_t aid) const;
};

// The directory of the dump read as a card of `card` (the report's card); nullopt where the
// card has none: byte 9 says so and sector 0's blocks 1 and 2 hold no directory.
std::optional<Mad> DecodeMad(const Dump& dump, CardKind card);

// A directory to write: the application of each sector that has one (the others are free),
// the card publisher's sector if any. MAD2 on a 4K.
struct MadImage {
    BlockBytes block1{}, block2{};                 // sector 0's blocks 1 and 2
    std::optional<std::array<BlockBytes, 3>> mad2; // sector 16's blocks 64 to 66
    std::uint8_t gpb = 0;                          // byte 9 of the MAD sectors' trailers
};
MadImage EncodeMad(CardKind card, const std::map<int, std::uint16_t>& applications,
                   std::optional<int> publisherSector = std::nullopt);
// The trailer of a MAD sector: the public key A, the MAD access bits with this GPB, key B.
Trailer MadTrailer(std::uint8_t gpb, const Key& keyB);

} // namespace vessaro::cards
