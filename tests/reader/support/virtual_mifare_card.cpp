// SPDX-License-Identifier: GPL-3.0-or-later
#include "virtual_mifare_card.h"

#include <algorithm>
#include <cstdint>
#include <utility>

namespace vessaro::testing::pcsc {
namespace {

using Bytes = std::vector<std::uint8_t>;

// Who an access condition lets do a thing, by the key the sector was opened with.
enum Who : std::uint8_t { Never = 0, KeyA = 1, KeyB = 2, Either = KeyA | KeyB };

// The data sheet's table for data blocks, by C1C2C3. The last right covers decrement, transfer
// and restore alike.
struct DataRights {
    Who read, write, increment, decrement;
};
constexpr DataRights kDataRights[8] = {
    /* 000 */ {Either, Either, Either, Either},
    /* 001 */ {Either, Never, Never, Either},
    /* 010 */ {Either, Never, Never, Never},
    /* 011 */ {KeyB, KeyB, Never, Never},
    /* 100 */ {Either, KeyB, Never, Never},
    /* 101 */ {KeyB, Never, Never, Never},
    /* 110 */ {Either, KeyB, KeyB, Either},
    /* 111 */ {Never, Never, Never, Never},
};

// The data sheet's table for the sector trailer, by C1C2C3 of group 3. Key A is never
// readable. Where key B is readable (000, 001, 010) it is data, not a key: a sector opened
// with it allows nothing.
struct TrailerRights {
    // Each field names the keys that may do one thing to one part of the trailer. Key A has no
    // read field because Read blanks it in each trailer it returns.
    Who keyAWrite, bitsRead, bitsWrite, keyBRead, keyBWrite;
};
constexpr TrailerRights kTrailerRights[8] = {
    /* 000 */ {KeyA, KeyA, Never, KeyA, KeyA},
    /* 001 */ {KeyA, KeyA, KeyA, KeyA, KeyA},
    /* 010 */ {Never, KeyA, Never, KeyA, Never},
    /* 011 */ {KeyB, Either, KeyB, Never, KeyB},
    /* 100 */ {KeyB, Either, Never, Never, KeyB},
    /* 101 */ {Never, Either, KeyB, Never, Never},
    /* 110 */ {Never, Either, Never, Never, Never},
    /* 111 */ {Never, Either, Never, Never, Never},
};

// Trailer bytes 6 to 8 hold C1, C2 and C3 of the groups g = 0, 1, 2 (data) and 3 (trailer),
// once inverted and once plain:
//            bit 7    6     5     4     3     2     1     0
//   byte 6:  ~C2_3 ~C2_2 ~C2_1 ~C2_0 ~C1_3 ~C1_2 ~C1_1 ~C1_0
//   byte 7:   C1_3  C1_2  C1_1  C1_0 ~C3_3 ~C3_2 ~C3_1 ~C3_0
//   byte 8:   C3_3  C3_2  C3_1  C3_0  C2_3  C2_2  C2_1  C2_0
constexpr int kKeyA = 0, kBits = 6, kKeyB = 10;

// 32 sectors of 4 blocks fill blocks 0 to 127, so the large sectors start at 128. A 4K card has 8
// of them, of 16 blocks each, up to block 255.
constexpr int kSmallSectors = 32;      // sectors of 4 blocks, before a 4K card's large ones
constexpr int kLargeSectorStart = 128; // first block of the large sectors

Bytes Status(std::uint8_t sw1, std::uint8_t sw2) {
    return {sw1, sw2};
}
Bytes Ok() {
    return Status(0x90, 0x00);
}

// The bits of Who are a mask: Either is 3 and so holds both keys, while Never is 0 and matches
// neither.
bool Allows(Who who, bool keyB) {
    return (who & (keyB ? KeyB : KeyA)) != 0;
}

// A value block: the value, its inverse and the value again, least significant byte first,
// then the address byte, its inverse, the address and its inverse.
std::optional<std::int32_t> ValueOf(const std::uint8_t* block) {
    for (int i = 0; i < 4; ++i) {
        if (block[i] != block[8 + i] || block[i] != static_cast<std::uint8_t>(~block[4 + i]))
            return std::nullopt;
    }
    if (block[12] != block[14] || block[13] != block[15] ||
        block[12] != static_cast<std::uint8_t>(~block[13]))
        return std::nullopt;
    std::uint32_t value = 0;
    for (int i = 3; i >= 0; --i)
        value = value << 8 | block[i];
    return static_cast<std::int32_t>(value);
}

std::array<std::uint8_t, 16> ValueBlock(std::int32_t value, std::uint8_t address) {
    std::array<std::uint8_t, 16> block{};
    const auto bits = static_cast<std::uint32_t>(value);
    for (int i = 0; i < 4; ++i) {
        block[static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(bits >> (8 * i));
        block[static_cast<std::size_t>(4 + i)] =
            static_cast<std::uint8_t>(~block[static_cast<std::size_t>(i)]);
        block[static_cast<std::size_t>(8 + i)] = block[static_cast<std::size_t>(i)];
    }
    block[12] = block[14] = address;
    block[13] = block[15] = static_cast<std::uint8_t>(~address);
    return block;
}

} // namespace

// The size alone decides the kind of card, at 16 bytes a block: 20, 64 or 256 blocks. Holding to
// these sizes means each sector has its trailer inside the image, which the later address sums
// rely on.
std::optional<VirtualMifareCard> VirtualMifareCard::FromImage(Bytes image, std::string& problem) {
    if (image.size() != 320 && image.size() != 1024 && image.size() != 4096) {
        problem = "card image of " + std::to_string(image.size()) +
                  " bytes; expected 320 (Mini), 1024 (1K) or 4096 (4K)";
        return std::nullopt;
    }
    return VirtualMifareCard(std::move(image));
}

std::vector<std::uint8_t> VirtualMifareCard::Atr() const {
    // An ATR set by the caller is handed out as it is, without adding or correcting a check byte.
    if (atr_)
        return *atr_;
    const std::uint8_t name = image_.size() == 320 ? 0x26 : image_.size() == 1024 ? 0x01 : 0x02;
    Bytes atr = {0x3B, 0x8F, 0x80, 0x01, 0x80, 0x4F, 0x0C, 0xA0, 0x00, 0x00,
                 0x03, 0x06, 0x03, 0x00, name, 0x00, 0x00, 0x00, 0x00};
    std::uint8_t check = 0;
    // The check byte makes the XOR of everything after the first byte zero, so the loop starts at
    // 1. For a 1K card, with 0x01 as the name byte, it comes to 0x6A.
    for (std::size_t i = 1; i < atr.size(); ++i)
        check ^= atr[i];
    atr.push_back(check);
    return atr;
}

void VirtualMifareCard::PowerCycle() {
    authKey_ = KeyKind::None;
    authSector_ = -1;
    pendingValue_.reset();
    transferBuffer_.reset();
    needsReselect_ = false;
    dead_ = block0Writable_ && BccWrong();
}

void VirtualMifareCard::SetBlock0Writable(bool on) {
    block0Writable_ = on;
    dead_ = block0Writable_ && BccWrong();
}

// Reads the memory directly, past keys and access bits, so both keys of a trailer come out as
// stored.
bool VirtualMifareCard::RawBlock(int block, std::array<std::uint8_t, 16>& data) const {
    if (block < 0 || block >= BlockTotal())
        return false;
    std::copy_n(image_.begin() + block * 16, 16, data.begin());
    return true;
}

// Changes the memory past keys and access bits, block 0 included. It counts in writes_ as an APDU
// write does, but leaves the open sector and the dead state alone.
bool VirtualMifareCard::OverwriteBlock(int block, std::span<const std::uint8_t> data) {
    if (block < 0 || block >= BlockTotal() || data.size() != 16)
        return false;
    std::copy(data.begin(), data.end(), image_.begin() + block * 16);
    ++writes_;
    return true;
}

// The fifth byte must be the XOR of the first four: 01 02 03 04 needs 04.
bool VirtualMifareCard::BccWrong() const {
    return (image_[0] ^ image_[1] ^ image_[2] ^ image_[3]) != image_[4];
}

// Block 127 is in sector 31, block 128 in sector 32 and block 255 in 32 + 127 / 16 = 39.
int VirtualMifareCard::SectorOf(int block) {
    return block < kLargeSectorStart ? block / 4 : kSmallSectors + (block - kLargeSectorStart) / 16;
}

namespace {
// The reverse of SectorOf for a sector's first block: sector 33 starts at 128 + 16 = 144.
int FirstBlockOf(int sector) {
    return sector < kSmallSectors ? sector * 4 : kLargeSectorStart + (sector - kSmallSectors) * 16;
}
// The trailer is the sector's last block: block 3 for sector 0, block 143 for sector 32.
int TrailerOf(int sector) {
    return FirstBlockOf(sector) + (sector < kSmallSectors ? 3 : 15);
}
} // namespace

// True when an inverted copy of the access bits disagrees with its plain one. FF 07 80 passes: F
// against the inverse of 0 twice, then 7 against the inverse of 8. Authenticate refuses a blocked
// sector with either key, so its trailer can no longer be mended by APDU.
bool VirtualMifareCard::SectorBlocked(int sector) const {
    const std::uint8_t* bits = &image_[static_cast<std::size_t>(TrailerOf(sector) * 16 + kBits)];
    const auto low = [](std::uint8_t b) { return b & 0x0F; };
    const auto high = [](std::uint8_t b) { return b >> 4; };
    // The mask after ~ is needed because the operand is widened to int, which sets the bits above
    // the low four.
    return low(bits[0]) != (~high(bits[1]) & 0x0F) || high(bits[0]) != (~low(bits[2]) & 0x0F) ||
           low(bits[1]) != (~high(bits[2]) & 0x0F);
}

// Returns the row for the rights tables, 0 to 7. With FF 07 80 the trailer gives C1 = 0, C2 = 0
// and C3 = 1, so row 1, and the data groups give row 0. It reads the plain bits alone, so it
// counts on the sector having passed SectorBlocked.
int VirtualMifareCard::Condition(int block) const {
    const int sector = SectorOf(block);
    const int offset = block - FirstBlockOf(sector);
    // In a large sector five data blocks share a group: offsets 0 to 4, 5 to 9 and 10 to 14.
    const int group = block == TrailerOf(sector) ? 3 : sector < kSmallSectors ? offset : offset / 5;
    const std::uint8_t* bits = &image_[static_cast<std::size_t>(TrailerOf(sector) * 16 + kBits)];
    const int c1 = (bits[1] >> (4 + group)) & 1;
    const int c2 = (bits[2] >> group) & 1;
    const int c3 = (bits[2] >> (4 + group)) & 1;
    return c1 << 2 | c2 << 1 | c3;
}

std::vector<std::uint8_t> VirtualMifareCard::Transmit(std::span<const std::uint8_t> apdu) {
    if (apdu.size() < 5)
        return Status(0x67, 0x00);
    if (apdu[0] != 0xFF)
        return Status(0x6E, 0x00);
    switch (apdu[1]) {
    case 0xCA:
        return Uid(apdu);
    case 0x82:
        return LoadKey(apdu);
    case 0x86:
        return Authenticate(apdu);
    case 0xB0:
        return Read(apdu);
    case 0xD6:
        return Write(apdu);
    case 0xD7:
        if (!valueCommands_)
            return Status(0x6D, 0x00);
        return ValueApdu(apdu);
    default:
        return Status(0x6D, 0x00);
    }
}

std::vector<std::uint8_t> VirtualMifareCard::Uid(std::span<const std::uint8_t> apdu) const {
    if (apdu.size() != 5 || apdu[3] != 0x00)
        return Status(0x6A, 0x86);
    if (apdu[2] != 0x00) // 01 asks for the historical bytes, which a Classic card does not have
        return Status(0x6A, 0x81);
    const std::uint8_t length = sevenByteUid_ ? 7 : 4;
    // 00 asks for whatever length there is. A wrong length is answered with 6C and the right one,
    // so the host can ask again.
    if (apdu[4] != 0x00 && apdu[4] != length)
        return Status(0x6C, length);
    Bytes answer(image_.begin(), image_.begin() + length);
    answer.insert(answer.end(), {0x90, 0x00});
    return answer;
}

std::vector<std::uint8_t> VirtualMifareCard::LoadKey(std::span<const std::uint8_t> apdu) {
    if (apdu[2] != 0x00) // the reader keeps keys in volatile slots only
        return Status(0x69, 0x87);
    // Comes before slots_ is indexed, as the slot number is taken straight from the command.
    if (apdu[3] >= keySlots_)
        return Status(0x69, 0x88);
    if (apdu[4] != 6 || apdu.size() != 11)
        return Status(0x69, 0x89);
    auto& slot = slots_[apdu[3]];
    slot.emplace();
    std::copy(apdu.begin() + 5, apdu.end(), slot->begin());
    return Ok();
}

std::vector<std::uint8_t> VirtualMifareCard::Authenticate(std::span<const std::uint8_t> apdu) {
    if (apdu.size() != 10 || apdu[2] != 0x00 || apdu[3] != 0x00 || apdu[4] != 5 ||
        apdu[5] != 0x01 || apdu[6] != 0x00)
        return Status(0x6A, 0x86);
    const int block = apdu[7];
    const std::uint8_t keyType = apdu[8];
    if (keyType != 0x60 && keyType != 0x61)
        return Status(0x69, 0x86);
    if (apdu[9] >= keySlots_)
        return Status(0x69, 0x88);
    if (!slots_[apdu[9]])
        return Status(0x69, 0x83);

    authKey_ = KeyKind::None;
    authSector_ = -1;
    pendingValue_.reset();
    transferBuffer_.reset();
    const bool keyB = keyType == 0x61;
    bool match = false;
    if (block < BlockTotal() && !needsReselect_ && !SectorBlocked(SectorOf(block))) {
        const auto key = image_.begin() + TrailerOf(SectorOf(block)) * 16 + (keyB ? kKeyB : kKeyA);
        match = std::equal(slots_[apdu[9]]->begin(), slots_[apdu[9]]->end(), key);
    }
    if (!match) {
        needsReselect_ = reselectAfterFailedAuth_;
        return Status(0x63, 0x00);
    }
    authKey_ = keyB ? KeyKind::B : KeyKind::A;
    authSector_ = SectorOf(block);
    return Ok();
}

std::vector<std::uint8_t> VirtualMifareCard::Refuse() {
    Nak();
    return Status(0x63, 0x00);
}

// After a NAK the card is back in its idle state: the sector is shut and the buffer gone.
bool VirtualMifareCard::Nak() {
    authKey_ = KeyKind::None;
    authSector_ = -1;
    pendingValue_.reset();
    transferBuffer_.reset();
    return false;
}

bool VirtualMifareCard::MayOnData(int block, bool write, bool increment, bool decrement) const {
    if (block < 0 || block >= BlockTotal() || authKey_ == KeyKind::None ||
        SectorOf(block) != authSector_ || block == TrailerOf(authSector_))
        return false;
    const bool keyB = authKey_ == KeyKind::B;
    // A readable key B is data: a sector opened with it allows nothing.
    if (keyB && kTrailerRights[Condition(TrailerOf(authSector_))].keyBRead != Never)
        return false;
    const DataRights& rights = kDataRights[Condition(block)];
    return (!write || Allows(rights.write, keyB)) &&
           (!increment || Allows(rights.increment, keyB)) &&
           (!decrement || Allows(rights.decrement, keyB));
}

bool VirtualMifareCard::ValueStep1(ValueCommand command, int block) {
    if (pendingValue_)
        return Nak();
    const bool increment = command == ValueCommand::Increment;
    if (!MayOnData(block, false, increment, !increment))
        return Nak();
    pendingValue_.emplace(command, block);
    return true;
}

bool VirtualMifareCard::ValueStep2(std::span<const std::uint8_t> operand) {
    if (!pendingValue_ || operand.size() != 4)
        return Nak();
    const auto [command, block] = *std::exchange(pendingValue_, std::nullopt);
    const std::uint8_t* data = &image_[static_cast<std::size_t>(block * 16)];
    const auto value = ValueOf(data);
    if (!value)
        return Nak();
    std::uint32_t bits = 0;
    for (int i = 3; i >= 0; --i)
        bits = bits << 8 | operand[static_cast<std::size_t>(i)];
    const std::int64_t by = static_cast<std::int32_t>(bits);
    std::int64_t result = *value;
    if (command == ValueCommand::Increment)
        result += by;
    else if (command == ValueCommand::Decrement)
        result -= by;
    // The program never asks for a value past the 32-bit range; one that did would see it
    // refused here, not wrapped round to a value nobody meant.
    if (result < INT32_MIN || result > INT32_MAX)
        return Nak();
    transferBuffer_ = TransferBuffer{static_cast<std::int32_t>(result), data[12]};
    return true;
}

bool VirtualMifareCard::Transfer(int block) {
    if (pendingValue_ || !transferBuffer_ || (block == 0 && !block0Writable_) ||
        !MayOnData(block, false, false, true))
        return Nak();
    const auto data = ValueBlock(transferBuffer_->value, transferBuffer_->address);
    std::copy(data.begin(), data.end(), image_.begin() + block * 16);
    ++writes_;
    return true;
}

std::vector<std::uint8_t> VirtualMifareCard::ValueApdu(std::span<const std::uint8_t> apdu) {
    if (apdu[2] != 0x00)
        return Status(0x6A, 0x86);
    const int block = apdu[3];
    if (apdu[4] == 0x02 && apdu.size() == 7) {
        if (apdu[5] != 0x03)
            return Status(0x6A, 0x86);
        const std::uint8_t dummy[4] = {};
        const bool done =
            ValueStep1(ValueCommand::Restore, block) && ValueStep2(dummy) && Transfer(apdu[6]);
        return done ? Ok() : Status(0x63, 0x00);
    }
    if (apdu[4] != 0x05 || apdu.size() != 10)
        return Status(0x67, 0x00);
    // The reader's value is most significant byte first; the card's operand the other way.
    const std::uint8_t operand[4] = {apdu[9], apdu[8], apdu[7], apdu[6]};
    switch (apdu[5]) {
    case 0x00: {
        std::uint32_t bits = 0;
        for (int i = 6; i < 10; ++i)
            bits = bits << 8 | apdu[static_cast<std::size_t>(i)];
        const auto data = ValueBlock(static_cast<std::int32_t>(bits), apdu[3]);
        Bytes write = {0xFF, 0xD6, 0x00, apdu[3], 0x10};
        write.insert(write.end(), data.begin(), data.end());
        return Write(write);
    }
    case 0x01:
    case 0x02: {
        const auto command = apdu[5] == 0x01 ? ValueCommand::Increment : ValueCommand::Decrement;
        const bool done = ValueStep1(command, block) && ValueStep2(operand) && Transfer(block);
        return done ? Ok() : Status(0x63, 0x00);
    }
    default:
        return Status(0x6A, 0x86);
    }
}

std::vector<std::uint8_t> VirtualMifareCard::Read(std::span<const std::uint8_t> apdu) {
    if (apdu.size() != 5 || apdu[2] != 0x00 || (apdu[4] != 0x10 && apdu[4] != 0x00))
        return Status(0x67, 0x00);
    const int block = apdu[3];
    if (block >= BlockTotal() || authKey_ == KeyKind::None || SectorOf(block) != authSector_)
        return Refuse();
    const int sector = authSector_;
    const bool keyB = authKey_ == KeyKind::B;
    const TrailerRights& trailer = kTrailerRights[Condition(TrailerOf(sector))];
    // Where the trailer lets key B be read, it is plain data: the authentication succeeds, but
    // each read and write after it is refused.
    if (keyB && trailer.keyBRead != Never)
        return Refuse();

    const auto start = image_.begin() + block * 16;
    Bytes answer(start, start + 16);
    if (block == TrailerOf(sector)) {
        // Trailer parts that may not be read come back as zeros with a good status, so a host
        // cannot tell a hidden key from one of zeros.
        std::fill_n(answer.begin() + kKeyA, 6, 0);
        if (!Allows(trailer.bitsRead, keyB))
            std::fill_n(answer.begin() + kBits, 4, 0);
        if (!Allows(trailer.keyBRead, keyB))
            std::fill_n(answer.begin() + kKeyB, 6, 0);
    } else if (!Allows(kDataRights[Condition(block)].read, keyB)) {
        // A data block has no parts to blank, so missing rights refuse it as a whole.
        return Refuse();
    }
    answer.insert(answer.end(), {0x90, 0x00});
    return answer;
}

// Judges the trailer in three parts, by the conditions stored now and not by those being written.
// In row 101 key B may change the access bits, but the data must carry the real key A, and the
// zeros that Read shows in its place are refused unless they are the key.
bool VirtualMifareCard::MayWriteTrailer(int block, std::span<const std::uint8_t> data) const {
    const bool keyB = authKey_ == KeyKind::B;
    const TrailerRights& rights = kTrailerRights[Condition(block)];
    const auto current = image_.begin() + block * 16;
    // A part the access bits protect must stay as it is; a card that quietly kept it would
    // leave a writer that changes it believing in a write that did not happen.
    const auto partOk = [&](int from, int count, Who who) {
        return Allows(who, keyB) ||
               std::equal(data.begin() + from, data.begin() + from + count, current + from);
    };
    // Without this, writing back an identical trailer would pass in a row such as 110, where
    // neither key may write anything.
    const bool anyWritable = Allows(rights.keyAWrite, keyB) || Allows(rights.bitsWrite, keyB) ||
                             Allows(rights.keyBWrite, keyB);
    return anyWritable && partOk(kKeyA, 6, rights.keyAWrite) &&
           partOk(kBits, 4, rights.bitsWrite) && partOk(kKeyB, 6, rights.keyBWrite);
}

std::vector<std::uint8_t> VirtualMifareCard::Write(std::span<const std::uint8_t> apdu) {
    if (apdu.size() != 21 || apdu[2] != 0x00 || apdu[4] != 0x10)
        return Status(0x67, 0x00);
    const int block = apdu[3];
    const auto data = apdu.subspan(5);
    // Block 0 is turned down even with the right key unless the card was set to allow it. The
    // sector must be the one Authenticate opened last.
    if (block >= BlockTotal() || (block == 0 && !block0Writable_) || authKey_ == KeyKind::None ||
        SectorOf(block) != authSector_)
        return Refuse();
    const int sector = authSector_;
    const bool keyB = authKey_ == KeyKind::B;
    if (keyB && kTrailerRights[Condition(TrailerOf(sector))].keyBRead != Never)
        return Refuse();
    const bool isTrailer = block == TrailerOf(sector);
    if (isTrailer ? !MayWriteTrailer(block, data)
                  : !Allows(kDataRights[Condition(block)].write, keyB))
        return Refuse();

    std::copy(data.begin(), data.end(), image_.begin() + block * 16);
    ++writes_;
    // The new trailer is kept even when its access bits contradict each other. The sector is
    // closed at once, so Condition is not used on such bits by a later read or write.
    if (isTrailer && SectorBlocked(sector)) {
        authKey_ = KeyKind::None;
        authSector_ = -1;
    }
    return Ok();
}

} // namespace vessaro::testing::pcsc
