// SPDX-License-Identifier: GPL-3.0-or-later
// A MIFARE Classic Mini, 1K or 4K card behind a PC/SC reader's storage-card commands, keeping
// the card's rules from its data sheet. Its access tables are its own on purpose: a fault in
// the program's card code must not be mirrored here.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace vessaro::testing::pcsc {

class VirtualMifareCard {
public:
    // Raw memory of 320 (Mini), 1024 (1K) or 4096 (4K) bytes.
    static std::optional<VirtualMifareCard> FromImage(std::vector<std::uint8_t> image,
                                                      std::string& problem);

    std::vector<std::uint8_t> Atr() const;
    void OverrideAtr(std::vector<std::uint8_t> atr) { atr_ = std::move(atr); }
    void SetReselectAfterFailedAuth(bool on) { reselectAfterFailedAuth_ = on; }
    // The reader's volatile key slots, 1 or 2; a slot it lacks is refused (69 88).
    void SetKeySlots(int slots) { keySlots_ = slots; }
    // A card whose block 0 can be written (a UID-changeable card). One left with a block 0
    // whose BCC is not the XOR of the UID cannot be selected from its next power-up on, so the
    // reader finds no card: Dead() tells the link to go.
    void SetBlock0Writable(bool on);
    // A double-size UID: block 0's first seven bytes, all given to the UID command.
    void SetSevenByteUid(bool on) { sevenByteUid_ = on; }

    // Power off, power on and reset all leave the card unauthenticated.
    void PowerCycle();
    bool Dead() const { return dead_; }
    std::vector<std::uint8_t> Transmit(std::span<const std::uint8_t> apdu);

    const std::vector<std::uint8_t>& Image() const { return image_; }
    // A block as it is in memory, and a write past every access rule: what a UID-changeable
    // card's unlocked backdoor does. False for a block the card does not have.
    bool RawBlock(int block, std::array<std::uint8_t, 16>& data) const;
    bool OverwriteBlock(int block, std::span<const std::uint8_t> data);
    // Counts accepted writes, so the caller saves only after a change.
    int WriteCount() const { return writes_; }

private:
    explicit VirtualMifareCard(std::vector<std::uint8_t> image) : image_(std::move(image)) {}

    int BlockTotal() const { return static_cast<int>(image_.size() / 16); }
    static int SectorOf(int block);
    bool SectorBlocked(int sector) const;
    bool BccWrong() const;
    // C1C2C3 of the group a block belongs to, as a number 0 to 7 (C1 the high bit).
    int Condition(int block) const;

    std::vector<std::uint8_t> Uid(std::span<const std::uint8_t> apdu) const;
    std::vector<std::uint8_t> LoadKey(std::span<const std::uint8_t> apdu);
    std::vector<std::uint8_t> Authenticate(std::span<const std::uint8_t> apdu);
    std::vector<std::uint8_t> Read(std::span<const std::uint8_t> apdu);
    std::vector<std::uint8_t> Write(std::span<const std::uint8_t> apdu);
    std::vector<std::uint8_t> Refuse();
    bool MayWriteTrailer(int block, std::span<const std::uint8_t> data) const;

    enum class KeyKind { None, A, B };

    std::vector<std::uint8_t> image_;
    bool sevenByteUid_ = false;
    std::optional<std::vector<std::uint8_t>> atr_;
    std::array<std::optional<std::array<std::uint8_t, 6>>, 2> slots_;
    KeyKind authKey_ = KeyKind::None;
    int authSector_ = -1;
    int keySlots_ = 2;
    bool reselectAfterFailedAuth_ = false;
    bool needsReselect_ = false;
    bool block0Writable_ = false;
    bool dead_ = false;
    int writes_ = 0;
};

} // namespace vessaro::testing::pcsc
