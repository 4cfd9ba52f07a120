// SPDX-License-Identifier: GPL-3.0-or-later
#include "card_image.h"

#include <algorithm>
#include <fstream>
#include <iterator>
#include <stdexcept>

namespace vessaro::testing::pcsc {
namespace {

// Builds, edits and reads back raw card memory kept as one flat byte vector, in which block b
// starts at byte b * 16. Text input goes through FromHex, which throws on a bad digit, and the
// length checks for keys, blocks and access bytes come after decoding. Block and trailer writes
// all end in the SetBlock that takes a Block, where the bounds check sits, while block and key
// reads go through BlockAt. Transport lays out a blank card and Filled adds patterned data to it.
// Load and Save carry the same bytes from and to a file, with no header.
int Digit(char c) {
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    throw std::invalid_argument(std::string("not a hex digit: '") + c + "'");
}

std::size_t Offset(int block) {
    return static_cast<std::size_t>(block) * 16;
}

} // namespace

std::vector<std::uint8_t> FromHex(std::string_view hex) {
    std::vector<std::uint8_t> bytes;
    // -1 means no digit is pending; otherwise this is the upper half of the next byte. "A5" first
    // stores 10, then pushes 10 << 4 | 5 = 0xA5.
    int high = -1;
    for (const char c : hex) {
        // A space may even split a byte: "F F" gives 0xFF just as "FF" does.
        if (c == ' ')
            continue;
        const int value = Digit(c);
        if (high < 0) {
            high = value;
        } else {
            bytes.push_back(static_cast<std::uint8_t>(high << 4 | value));
            high = -1;
        }
    }
    // An empty or all-space string has nothing pending here and returns no bytes.
    if (high >= 0)
        throw std::invalid_argument("odd number of hex digits in \"" + std::string(hex) + "\"");
    return bytes;
}

Key KeyFromHex(std::string_view hex12) {
    const auto bytes = FromHex(hex12);
    // Counts decoded bytes, so spaces in the text do not matter, and keeps the copy below within
    // the six bytes of Key.
    if (bytes.size() != 6)
        throw std::invalid_argument("a key has 12 hex digits: \"" + std::string(hex12) + "\"");
    Key key;
    std::copy(bytes.begin(), bytes.end(), key.begin());
    return key;
}

std::string ToHex(const std::uint8_t* bytes, std::size_t count) {
    static const char digits[] = "0123456789ABCDEF";
    std::string text;
    for (std::size_t i = 0; i < count; ++i) {
        text += digits[bytes[i] >> 4];
        text += digits[bytes[i] & 0x0F];
    }
    return text;
}

std::array<std::uint8_t, 3> AccessBytes(const std::array<std::string_view, 4>& conditions) {
    int c1 = 0, c2 = 0, c3 = 0; // bit g: the group's C1, C2, C3
    for (int group = 0; group < 4; ++group) {
        const auto bits = conditions[static_cast<std::size_t>(group)];
        // Only '0' and '1' may pass, so that subtracting '0' below gives a single bit to shift.
        if (bits.size() != 3 || bits.find_first_not_of("01") != bits.npos)
            throw std::invalid_argument("an access condition is three binary digits: \"" +
                                        std::string(bits) + "\"");
        // Regroups the bits by column. {"100", "100", "100", "011"} gives c1 = 7 from groups 0 to
        // 2, and c2 = c3 = 8 from the trailer, group 3.
        c1 |= (bits[0] - '0') << group;
        c2 |= (bits[1] - '0') << group;
        c3 |= (bits[2] - '0') << group;
    }
    const auto byte = [](int value) { return static_cast<std::uint8_t>(value & 0xFF); };
    // Each column is stored twice, once inverted. With c1 = 7 and c2 = c3 = 8 the bytes are 78 77
    // 88. The 0x0F masks cut off the high bits that ~ sets, which would otherwise spill into the
    // other half of the byte.
    return {byte((~c2 & 0x0F) << 4 | (~c1 & 0x0F)), byte(c1 << 4 | (~c3 & 0x0F)),
            byte(c3 << 4 | c2)};
}

std::string AccessHex(std::string_view b0, std::string_view b1, std::string_view b2,
                      std::string_view trailer) {
    const auto bytes = AccessBytes({b0, b1, b2, trailer});
    return ToHex(bytes.data(), bytes.size()) + "69";
}

CardImage::CardImage(std::vector<std::uint8_t> bytes) : bytes_(std::move(bytes)) {
    // Kind and SectorCount tell the cards apart by size alone, so no other size may be stored.
    if (bytes_.size() != 320 && bytes_.size() != 1024 && bytes_.size() != 4096)
        throw std::invalid_argument("a card image has 320, 1024 or 4096 bytes, not " +
                                    std::to_string(bytes_.size()));
}

CardImage CardImage::Transport(CardKind kind, std::array<std::uint8_t, 4> uid) {
    const std::size_t size = kind == CardKind::Mini ? 320 : kind == CardKind::OneK ? 1024 : 4096;
    CardImage image{std::vector<std::uint8_t>(size, 0)};
    const std::uint8_t sak = kind == CardKind::Mini ? 0x09 : kind == CardKind::OneK ? 0x08 : 0x18;
    const std::uint8_t atqa = kind == CardKind::FourK ? 0x02 : 0x04;
    // The fifth byte is the XOR of the four UID bytes: C1 55 0A 7E gives E0.
    Block block0 = {uid[0],
                    uid[1],
                    uid[2],
                    uid[3],
                    static_cast<std::uint8_t>(uid[0] ^ uid[1] ^ uid[2] ^ uid[3]),
                    sak,
                    atqa,
                    0x00,
                    0x62,
                    0x63,
                    0x64,
                    0x65,
                    0x66,
                    0x67,
                    0x68,
                    0x69};
    image.SetBlock(0, block0);
    // The memory starts as zeros, so each trailer has to be written. The three literals join into
    // one string of 32 digits.
    for (int sector = 0; sector < image.SectorCount(); ++sector)
        image.SetTrailer(sector, "FFFFFFFFFFFF"
                                 "FF078069"
                                 "FFFFFFFFFFFF");
    return image;
}

CardImage CardImage::Load(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::vector<std::uint8_t> bytes(std::istreambuf_iterator<char>(in), {});
    // A file that did not open has failbit set without eofbit. Reading through the buffer
    // iterators leaves the stream's own state alone.
    if (!in.eof() && !in.good())
        return {};
    try {
        // A file of the wrong size makes the constructor throw, and the caller gets the same empty
        // image as for one that did not open.
        return CardImage(std::move(bytes));
    } catch (const std::invalid_argument&) {
        return {};
    }
}

bool CardImage::Save(const std::string& path) const {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes_.data()),
              static_cast<std::streamsize>(bytes_.size()));
    // Flushing first brings out errors on bytes still buffered; a failed open shows here too.
    return static_cast<bool>(out.flush());
}

CardKind CardImage::Kind() const {
    return bytes_.size() == 320    ? CardKind::Mini
           : bytes_.size() == 1024 ? CardKind::OneK
                                   : CardKind::FourK;
}

int CardImage::SectorCount() const {
    // 4096 bytes are 256 blocks: 32 sectors of 4 and 8 sectors of 16, so 40 sectors.
    return bytes_.size() == 320 ? 5 : bytes_.size() == 1024 ? 16 : 40;
}

Block ValueBlock(std::int32_t value, std::uint8_t address) {
    const auto bits = static_cast<std::uint32_t>(value);
    Block block{};
    for (std::size_t i = 0; i < 4; ++i) {
        block[i] = block[8 + i] = static_cast<std::uint8_t>(bits >> (8 * i));
        block[4 + i] = static_cast<std::uint8_t>(~block[i]);
    }
    block[12] = block[14] = address;
    block[13] = block[15] = static_cast<std::uint8_t>(~address);
    return block;
}

int CardImage::FirstBlock(int sector) {
    // The 32 small sectors fill blocks 0 to 127. Sector 33 starts at 128 + 16 = block 144.
    return sector < 32 ? sector * 4 : 128 + (sector - 32) * 16;
}

int CardImage::BlockCount(int sector) {
    return sector < 32 ? 4 : 16;
}

Block CardImage::BlockAt(int block) const {
    Block data;
    // The block must lie on the card; nothing here checks it.
    std::copy_n(bytes_.begin() + static_cast<std::ptrdiff_t>(Offset(block)), 16, data.begin());
    return data;
}

void CardImage::SetBlock(int block, const Block& data) {
    // On a 320-byte card block 19 ends exactly at byte 320 and passes, while block 20 would end at
    // 336 and throws.
    if (Offset(block) + 16 > bytes_.size())
        throw std::out_of_range("block " + std::to_string(block) + " is not on this card");
    std::copy(data.begin(), data.end(),
              bytes_.begin() + static_cast<std::ptrdiff_t>(Offset(block)));
}

void CardImage::SetBlock(int block, std::string_view hex32) {
    const auto bytes = FromHex(hex32);
    if (bytes.size() != 16)
        throw std::invalid_argument("a block has 32 hex digits: \"" + std::string(hex32) + "\"");
    Block data;
    std::copy(bytes.begin(), bytes.end(), data.begin());
    SetBlock(block, data);
}

std::array<std::uint8_t, 4> CardImage::Uid() const {
    return {bytes_[0], bytes_[1], bytes_[2], bytes_[3]};
}

void CardImage::SetTrailer(int sector, std::string_view hex32) {
    SetBlock(TrailerBlock(sector), hex32);
}

void CardImage::SetTrailer(int sector, const Key& keyA, std::string_view accessHex8,
                           const Key& keyB) {
    const auto access = FromHex(accessHex8);
    // Four bytes, not three: the byte after the access bits is included, as in the text AccessHex
    // returns.
    if (access.size() != 4)
        throw std::invalid_argument("access bytes are 8 hex digits: \"" + std::string(accessHex8) +
                                    "\"");
    Block trailer;
    std::copy(keyA.begin(), keyA.end(), trailer.begin());
    // Key A takes bytes 0 to 5, the access bytes 6 to 9 and key B 10 to 15.
    std::copy(access.begin(), access.end(), trailer.begin() + 6);
    std::copy(keyB.begin(), keyB.end(), trailer.begin() + 10);
    SetBlock(TrailerBlock(sector), trailer);
}

Key CardImage::KeyA(int sector) const {
    // Reads the key straight from memory, whatever the access conditions say.
    const Block trailer = BlockAt(TrailerBlock(sector));
    Key key;
    std::copy_n(trailer.begin(), 6, key.begin());
    return key;
}

Key CardImage::KeyB(int sector) const {
    const Block trailer = BlockAt(TrailerBlock(sector));
    Key key;
    std::copy_n(trailer.begin() + 10, 6, key.begin());
    return key;
}

CardImage CardImage::Filled(CardKind kind) {
    CardImage image = Transport(kind);
    image.FillData();
    return image;
}

void CardImage::FillData(std::uint8_t seed) {
    for (int sector = 0; sector < SectorCount(); ++sector)
        for (int block = FirstBlock(sector); block < TrailerBlock(sector); ++block) {
            if (block == 0)
                continue;
            Block data;
            // With seed 0, block 5 holds 0x50 to 0x5F.
            for (int i = 0; i < 16; ++i)
                data[static_cast<std::size_t>(i)] =
                    static_cast<std::uint8_t>(block * 16 + i + seed);
            SetBlock(block, data);
        }
}

} // namespace vessaro::testing::pcsc
