// SPDX-License-Identifier: GPL-3.0-or-later
// A MIFARE Classic Mini, 1K or 4K card behind a PC/SC reader's storage-card commands, keeping
// the card's rules from its data sheet. Its access tables are its own on purpose: a fault in
// the program's card code must not be mirrored here.
//
// The value commands are the card's own (increment, decrement, restore, transfer, with the
// transfer buffer and the two steps of the first three), for a PN532 to send; the PC/SC reader
// in front of the card offers them as ACR122-family readers do:
//   FF D7 00 <block> 05 <op> <value, 4 bytes, most significant first>
//       op 00 stores the value as a value block (a write), 01 increments and 02 decrements the
//       block and transfers the result back to it;
//   FF D7 00 <source> 02 03 <target>: restore from the source, transfer to the target.
// A reader without them (SetValueCommands(false)) answers 6D 00, as for any instruction it
// does not know.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <utility>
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
    // Whether the reader takes the value-block APDUs (FF D7); it does unless told otherwise.
    void SetValueCommands(bool on) { valueCommands_ = on; }

    // The card's value commands. Increment, decrement and restore come in two steps: the
    // command with the block (answered ACK, true, or NAK), then the 4-byte operand, least
    // significant byte first (no answer when it went well, a NAK, false, otherwise). Transfer
    // writes the transfer buffer into a block of the sector. A NAK leaves the card
    // unauthenticated, as a refusal does; so does a command out of turn.
    enum class ValueCommand { Increment, Decrement, Restore };
    bool ValueStep1(ValueCommand command, int block);
    bool ValueStep2(std::span<const std::uint8_t> operand);
    bool Transfer(int block);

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
    bool Nak();
    std::vector<std::uint8_t> ValueApdu(std::span<const std::uint8_t> apdu);
    // Whether the key the sector was opened with may do this to a data block of it.
    bool MayOnData(int block, bool write, bool increment, bool decrement) const;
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
    bool valueCommands_ = true;
    int writes_ = 0;
    // Between the two steps of a value command: which, on which block.
    std::optional<std::pair<ValueCommand, int>> pendingValue_;
    // What a transfer writes: a value and the address byte of the block it came from.
    struct TransferBuffer {
        std::int32_t value;
        std::uint8_t address;
    };
    std::optional<TransferBuffer> transferBuffer_;
};

} // namespace vessaro::testing::pcsc
