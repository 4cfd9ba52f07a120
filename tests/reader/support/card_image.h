// SPDX-License-Identifier: GPL-3.0-or-later
// Card memory images for the virtual card, built in the test that uses them. Written from the
// card's data sheet alone, apart from the program's own card code, so a fault there shows.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace vessaro::testing::pcsc {

enum class CardKind { Mini, OneK, FourK };

using Key = std::array<std::uint8_t, 6>;
using Block = std::array<std::uint8_t, 16>;

// Hex digits, spaces allowed; throws std::invalid_argument on anything else.
std::vector<std::uint8_t> FromHex(std::string_view hex);
Key KeyFromHex(std::string_view hex12);
std::string ToHex(const std::uint8_t* bytes, std::size_t count); // upper case, no spaces

// Bytes 6, 7 and 8 of a trailer for the access conditions C1C2C3 of blocks (groups) 0, 1, 2 and
// the trailer, each written as three binary digits, e.g. {"000", "000", "000", "001"} gives
// FF 07 80.
std::array<std::uint8_t, 3> AccessBytes(const std::array<std::string_view, 4>& conditions);
// The same as the eight hex digits of bytes 6 to 9, byte 9 69 as a card leaves the factory.
std::string AccessHex(std::string_view b0, std::string_view b1, std::string_view b2,
                      std::string_view trailer);

// A value block as the data sheet lays it out: the value, its inverse and the value again (least
// significant byte first), then the address, its inverse, the address and its inverse.
Block ValueBlock(std::int32_t value, std::uint8_t address);

// A key the tests give to sectors that no key list or dump knows.
inline constexpr const char* kKeyNobodyHas = "5A17C3E9021B";

class CardImage {
public:
    CardImage() = default;
    // Raw memory of 320, 1024 or 4096 bytes; throws std::invalid_argument for another size.
    explicit CardImage(std::vector<std::uint8_t> bytes);

    // As a card leaves the factory: block 0 with `uid`, its BCC, SAK, ATQA and maker bytes,
    // zero data blocks, every trailer FFFFFFFFFFFF FF078069 FFFFFFFFFFFF.
    static CardImage Transport(CardKind kind,
                               std::array<std::uint8_t, 4> uid = {0xC1, 0x55, 0x0A, 0x7E});
    // Transport, with every data block distinct (FillData), so a block read or written in the
    // wrong place shows.
    static CardImage Filled(CardKind kind);
    static CardImage Load(const std::string& path); // empty image when unreadable
    bool Save(const std::string& path) const;

    bool Empty() const { return bytes_.empty(); }
    CardKind Kind() const;
    int SectorCount() const;
    static int FirstBlock(int sector);
    static int BlockCount(int sector); // 4, or 16 for sectors 32 to 39 of a 4K card
    static int TrailerBlock(int sector) { return FirstBlock(sector) + BlockCount(sector) - 1; }

    Block BlockAt(int block) const;
    void SetBlock(int block, const Block& data);
    void SetBlock(int block, std::string_view hex32);
    // A value block whose address byte is the block's number.
    void SetValue(int block, std::int32_t value) {
        SetBlock(block, ValueBlock(value, static_cast<std::uint8_t>(block)));
    }
    std::array<std::uint8_t, 4> Uid() const;

    // Key A, bytes 6 to 9 and key B of the sector's trailer, from 32 hex digits.
    void SetTrailer(int sector, std::string_view hex32);
    void SetTrailer(int sector, const Key& keyA, std::string_view accessHex8, const Key& keyB);
    Key KeyA(int sector) const;
    Key KeyB(int sector) const;
    // Gives every data block (not block 0, not trailers) distinct contents: byte i of block b
    // is b * 16 + i + seed (mod 256), so a block read in the wrong place shows.
    void FillData(std::uint8_t seed = 0);

    const std::vector<std::uint8_t>& Bytes() const { return bytes_; }
    bool operator==(const CardImage&) const = default;

private:
    std::vector<std::uint8_t> bytes_;
};

} // namespace vessaro::testing::pcsc
