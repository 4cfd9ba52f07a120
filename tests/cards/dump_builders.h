// SPDX-License-Identifier: GPL-3.0-or-later
// Small dumps written in each reader's format, built in code so every test shows what it feeds.
#pragma once

#include <cstdint>
#include <cstdio>
#include <set>
#include <string>
#include <vector>

#include "cards/card_kind.h"

namespace vessaro::testing {

// The SAK a card of this kind answers with, as block 0 keeps it.
inline std::uint8_t SakOf(cards::CardKind card) {
    switch (card) {
    case cards::CardKind::Mini:
        return 0x09;
    case cards::CardKind::FourK:
        return 0x18;
    case cards::CardKind::OneK:
    case cards::CardKind::TwoK:
        break;
    }
    return 0x08;
}

// A card as a reader would see it fresh from the factory: UID 1A2B3C4D with its BCC and the
// card's SAK in block 0, every trailer FFFFFFFFFFFF FF078069 FFFFFFFFFFFF, data blocks zero.
inline std::vector<std::uint8_t> FactoryCard(cards::CardKind card) {
    std::vector<std::uint8_t> bytes(cards::ByteCount(card), 0);
    const std::uint8_t block0[16] = {0x1A, 0x2B, 0x3C, 0x4D, 0x40, SakOf(card), 0x04, 0x00,
                                     0xA1, 0xB2, 0xC3, 0xD4, 0xE5, 0xF6, 0x07, 0x18};
    std::copy(std::begin(block0), std::end(block0), bytes.begin());
    const std::uint8_t trailer[16] = {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x07,
                                      0x80, 0x69, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};
    for (int sector = 0; sector < cards::SectorCount(card); ++sector)
        std::copy(std::begin(trailer), std::end(trailer),
                  bytes.begin() + cards::TrailerBlock(sector) * 16);
    return bytes;
}

// Sets bytes 6 to 9 of the sector's trailer from eight hex digits.
inline void SetAccess(std::vector<std::uint8_t>& bytes, int sector, const std::string& access) {
    for (int i = 0; i < 4; ++i)
        bytes[static_cast<std::size_t>(cards::TrailerBlock(sector) * 16 + 6 + i)] =
            static_cast<std::uint8_t>(
                std::stoi(access.substr(static_cast<std::size_t>(i) * 2, 2), nullptr, 16));
}

inline std::string BlockHex(const std::vector<std::uint8_t>& bytes, int block,
                            const char* format = "%02X") {
    std::string hex;
    char byte[4];
    for (int i = 0; i < 16; ++i) {
        std::snprintf(byte, sizeof byte, format, bytes[static_cast<std::size_t>(block * 16 + i)]);
        hex += byte;
    }
    return hex;
}

inline int Blocks(const std::vector<std::uint8_t>& bytes) {
    return static_cast<int>(bytes.size() / 16);
}

inline std::string Bin(const std::vector<std::uint8_t>& bytes) {
    return std::string(bytes.begin(), bytes.end());
}

inline std::string Eml(const std::vector<std::uint8_t>& bytes, const char* newline = "\n",
                       const char* format = "%02X") {
    std::string text;
    for (int block = 0; block < Blocks(bytes); ++block)
        text += BlockHex(bytes, block, format) + newline;
    return text;
}

inline std::string ReaderJson(const std::vector<std::uint8_t>& bytes,
                              const std::string& fileType = "mfc v2",
                              const std::string& uid = "1A2B3C4D") {
    std::string text = "{\n  \"Created\": \"proxmark3\",\n  \"FileType\": \"" + fileType +
                       "\",\n  \"Card\": {\n    \"UID\": \"" + uid +
                       "\",\n    \"ATQA\": \"0400\",\n    \"SAK\": \"08\"\n  },\n  \"blocks\": {\n";
    for (int block = 0; block < Blocks(bytes); ++block)
        text += "    \"" + std::to_string(block) + "\": \"" + BlockHex(bytes, block) + "\"" +
                (block + 1 < Blocks(bytes) ? ",\n" : "\n");
    return text + "  }\n}\n";
}

// Sectors in `missing` are left out; blocks in `unknownBlocks` are written as dashes, and the
// keys of every trailer in `unknownKeys`.
inline std::string Mct(const std::vector<std::uint8_t>& bytes, std::set<int> missing = {},
                       std::set<int> unknownBlocks = {}, std::set<int> unknownKeys = {}) {
    std::string text;
    for (int sector = 0; sector < cards::SectorCount(*cards::CardWithBytes(bytes.size()));
         ++sector) {
        if (missing.count(sector))
            continue;
        text += (text.empty() ? "" : "\n") + std::string("+Sector: ") + std::to_string(sector);
        for (int block = cards::FirstBlock(sector); block <= cards::TrailerBlock(sector); ++block) {
            std::string hex = BlockHex(bytes, block);
            if (unknownBlocks.count(block))
                hex = std::string(32, '-');
            else if (unknownKeys.count(block))
                hex = std::string(12, '-') + hex.substr(12, 8) + std::string(12, '-');
            text += "\n" + hex;
        }
    }
    return text;
}

inline std::string NfcType(cards::CardKind card) {
    switch (card) {
    case cards::CardKind::Mini:
        return "MINI";
    case cards::CardKind::OneK:
        return "1K";
    case cards::CardKind::TwoK:
        return "Plus 2K";
    case cards::CardKind::FourK:
        return "4K";
    }
    return "";
}

// Blocks in `unknownBlocks` are written as "??" throughout.
inline std::string Nfc(const std::vector<std::uint8_t>& bytes, std::set<int> unknownBlocks = {},
                       const std::string& uid = "1A 2B 3C 4D") {
    std::string text =
        "Filetype: Flipper NFC device\nVersion: 4\n# Device type can be ISO14443-3A\n"
        "Device type: Mifare Classic\n# UID is common for all formats\nUID: " +
        uid + "\nATQA: 00 04\nSAK: 08\nMifare Classic type: " +
        NfcType(*cards::CardWithBytes(bytes.size())) + "\nData format version: 2\n";
    for (int block = 0; block < Blocks(bytes); ++block) {
        std::string line = "Block " + std::to_string(block) + ":";
        const std::string hex = BlockHex(bytes, block);
        for (int i = 0; i < 16; ++i)
            line +=
                " " + (unknownBlocks.count(block) ? std::string("??")
                                                  : hex.substr(static_cast<std::size_t>(i) * 2, 2));
        text += line + "\n";
    }
    return text;
}

} // namespace vessaro::testing
