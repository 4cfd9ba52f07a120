// SPDX-License-Identifier: GPL-3.0-or-later
#include "pn532_emulator.h"

#include <algorithm>
#include <cstdio>
#include <utility>

namespace vessaro::testing::pn532 {
namespace {

constexpr std::uint8_t kHostToPn532 = 0xD4, kPn532ToHost = 0xD5;
constexpr std::array<std::uint8_t, 6> kAck = {0x00, 0x00, 0xFF, 0x00, 0xFF, 0x00};

// PN532 commands (user manual, chapter 7).
enum : std::uint8_t {
    kDiagnose = 0x00,
    kGetFirmwareVersion = 0x02,
    kReadRegister = 0x06,
    kWriteRegister = 0x08,
    kSetParameters = 0x12,
    kSamConfiguration = 0x14,
    kPowerDown = 0x16,
    kRfConfiguration = 0x32,
    kInDataExchange = 0x40,
    kInCommunicateThru = 0x42,
    kInDeselect = 0x44,
    kInListPassiveTarget = 0x4A,
    kInRelease = 0x52,
};

// Error codes of the status byte.
constexpr std::uint8_t kOk = 0x00, kTimeout = 0x01, kMifareAuthError = 0x14;

// CIU registers the raw frames depend on.
constexpr std::uint16_t kTxMode = 0x6302, kRxMode = 0x6303, kControl = 0x633C, kBitFraming = 0x633D;
constexpr std::uint8_t kCrcEnable = 0x80, kLastBits = 0x07;

// The gen1a backdoor's acknowledgement: four bits.
constexpr std::uint8_t kFourBitAck = 0x0A;

std::string Hex(std::span<const std::uint8_t> bytes) {
    std::string text;
    char digits[4];
    for (std::uint8_t byte : bytes) {
        std::snprintf(digits, sizeof digits, "%02X ", byte);
        text += digits;
    }
    if (!text.empty())
        text.pop_back();
    return text;
}

Bytes WithCrc(Bytes data) {
    const auto crc = CrcA(data);
    data.insert(data.end(), crc.begin(), crc.end());
    return data;
}

bool CrcHolds(std::span<const std::uint8_t> frame) {
    if (frame.size() < 3)
        return false;
    const auto crc = CrcA(frame.first(frame.size() - 2));
    return crc[0] == frame[frame.size() - 2] && crc[1] == frame.back();
}

} // namespace

std::array<std::uint8_t, 2> CrcA(std::span<const std::uint8_t> data) {
    std::uint32_t crc = 0x6363;
    for (std::uint8_t byte : data) {
        std::uint8_t b = static_cast<std::uint8_t>(byte ^ (crc & 0xFF));
        b = static_cast<std::uint8_t>(b ^ (b << 4));
        crc = ((crc >> 8) ^ (static_cast<std::uint32_t>(b) << 8) ^
               (static_cast<std::uint32_t>(b) << 3) ^ (static_cast<std::uint32_t>(b) >> 4)) &
              0xFFFF;
    }
    return {static_cast<std::uint8_t>(crc & 0xFF), static_cast<std::uint8_t>(crc >> 8)};
}

Pn532Emulator::Pn532Emulator(pcsc::VirtualMifareCard card, const EmulatorOptions& options)
    : card_(std::move(card)), options_(options), present_(options.cardPresent) {
    card_.SetReselectAfterFailedAuth(true);
    card_.SetBlock0Writable(options.magic == Magic::Gen2);
    registers_[kTxMode] = kCrcEnable;
    registers_[kRxMode] = kCrcEnable;
}

void Pn532Emulator::Fail(const std::string& problem) {
    if (problem_.empty())
        problem_ = problem;
}

void Pn532Emulator::SetCardPresent(bool present) {
    present_ = present;
    if (!present) {
        selected_ = false;
        backdoor_ = Backdoor::Locked;
    }
    card_.PowerCycle();
}

std::vector<std::string> Pn532Emulator::TakeTrace() {
    return std::exchange(trace_, {});
}

// The host wakes the PN532 with 55 55 and a run of 00 before a frame; anything else outside a
// frame is a fault.
std::optional<Bytes> Pn532Emulator::TakeFrame() {
    while (!input_.empty() && !Failed()) {
        if (input_[0] == 0x55) {
            input_.erase(input_.begin());
            continue;
        }
        if (input_[0] != 0x00) {
            Fail("byte outside a frame: " + Hex(input_));
            return std::nullopt;
        }
        if (input_.size() < 3)
            return std::nullopt;
        if (input_[1] != 0x00 || input_[2] != 0xFF) {
            input_.erase(input_.begin());
            continue;
        }
        if (input_.size() < 5)
            return std::nullopt;
        const std::uint8_t length = input_[3], lengthCheck = input_[4];
        if (length == 0x00 && lengthCheck == 0xFF) { // the host's ACK, which aborts nothing here
            if (input_.size() < 6)
                return std::nullopt;
            input_.erase(input_.begin(), input_.begin() + 6);
            continue;
        }
        if (static_cast<std::uint8_t>(length + lengthCheck) != 0 || length < 2) {
            Fail("frame with a length this PN532 does not take: " + Hex(input_));
            return std::nullopt;
        }
        const std::size_t total = 5u + length + 2u;
        if (input_.size() < total)
            return std::nullopt;
        Bytes body(input_.begin() + 5, input_.begin() + 5 + length);
        std::uint8_t sum = input_[5u + length];
        for (std::uint8_t byte : body)
            sum = static_cast<std::uint8_t>(sum + byte);
        const bool postamble = input_[total - 1] == 0x00;
        const Bytes frame(input_.begin(), input_.begin() + static_cast<std::ptrdiff_t>(total));
        input_.erase(input_.begin(), input_.begin() + static_cast<std::ptrdiff_t>(total));
        if (sum != 0 || !postamble || body[0] != kHostToPn532) {
            Fail("malformed frame: " + Hex(frame));
            return std::nullopt;
        }
        return body;
    }
    return std::nullopt;
}

Bytes Pn532Emulator::Feed(std::span<const std::uint8_t> bytes) {
    input_.insert(input_.end(), bytes.begin(), bytes.end());
    Bytes out;
    while (const auto body = TakeFrame()) {
        const std::uint8_t command = (*body)[1];
        const auto data = std::span<const std::uint8_t>(*body).subspan(2);
        const auto response = Command(command, data);
        if (!response) {
            Fail("command it does not know: " + Hex(*body));
            break;
        }
        trace_.push_back(Hex(*body) + " -> " + Hex(*response));
        out.insert(out.end(), kAck.begin(), kAck.end());
        const Bytes frame = Answer(command, *response);
        out.insert(out.end(), frame.begin(), frame.end());
    }
    return out;
}

Bytes Pn532Emulator::Answer(std::uint8_t command, std::span<const std::uint8_t> data) {
    const auto length = static_cast<std::uint8_t>(data.size() + 2);
    Bytes frame = {0x00,
                   0x00,
                   0xFF,
                   length,
                   static_cast<std::uint8_t>(-length),
                   kPn532ToHost,
                   static_cast<std::uint8_t>(command + 1)};
    frame.insert(frame.end(), data.begin(), data.end());
    std::uint8_t sum = 0;
    for (std::size_t i = 5; i < frame.size(); ++i)
        sum = static_cast<std::uint8_t>(sum + frame[i]);
    frame.push_back(static_cast<std::uint8_t>(-sum));
    frame.push_back(0x00);
    return frame;
}

std::optional<Bytes> Pn532Emulator::Command(std::uint8_t command,
                                            std::span<const std::uint8_t> data) {
    switch (command) {
    case kDiagnose:
        return Diagnose(data);
    case kGetFirmwareVersion:
        return Bytes{0x32, 0x01, 0x06, 0x07}; // PN532, firmware 1.6, ISO 14443 A and B, ISO 18092
    case kReadRegister:
        return ReadRegisters(data);
    case kWriteRegister:
        return WriteRegisters(data);
    case kSetParameters:
    case kSamConfiguration:
        return Bytes{};
    case kPowerDown:
        return Bytes{kOk};
    case kRfConfiguration:
        return RfConfiguration(data);
    case kInListPassiveTarget:
        return ListPassiveTarget(data);
    case kInDataExchange:
        return DataExchange(data);
    case kInCommunicateThru:
        return CommunicateThru(data);
    case kInDeselect:
    case kInRelease:
        if (selected_)
            Halt();
        return Bytes{kOk};
    default:
        return std::nullopt;
    }
}

// Only the communication line test: it echoes what it was given.
std::optional<Bytes> Pn532Emulator::Diagnose(std::span<const std::uint8_t> data) {
    if (data.empty() || data[0] != 0x00)
        return std::nullopt;
    return Bytes(data.begin(), data.end());
}

Bytes Pn532Emulator::ReadRegisters(std::span<const std::uint8_t> data) {
    Bytes values;
    for (std::size_t i = 0; i + 1 < data.size(); i += 2)
        values.push_back(registers_[static_cast<std::uint16_t>(data[i] << 8 | data[i + 1])]);
    if (data.size() % 2 != 0)
        Fail("ReadRegister with half an address: " + Hex(data));
    return values;
}

Bytes Pn532Emulator::WriteRegisters(std::span<const std::uint8_t> data) {
    for (std::size_t i = 0; i + 2 < data.size(); i += 3)
        registers_[static_cast<std::uint16_t>(data[i] << 8 | data[i + 1])] = data[i + 2];
    if (data.size() % 3 != 0)
        Fail("WriteRegister with a partial entry: " + Hex(data));
    return {};
}

Bytes Pn532Emulator::RfConfiguration(std::span<const std::uint8_t> data) {
    constexpr std::uint8_t kRfField = 0x01;
    if (data.size() >= 2 && data[0] == kRfField) {
        const bool on = (data[1] & 0x01) != 0;
        if (field_ && !on) {
            selected_ = false;
            backdoor_ = Backdoor::Locked;
            card_.PowerCycle();
        }
        field_ = on;
    }
    return {};
}

Bytes Pn532Emulator::Uid() const {
    Bytes uid(options_.sevenByteUid ? 7 : 4);
    std::copy_n(card_.Image().begin(), uid.size(), uid.begin());
    return uid;
}

std::array<std::uint8_t, 2> Pn532Emulator::Atqa() const {
    const bool fourK = card_.Image().size() == 4096;
    const std::uint8_t low =
        static_cast<std::uint8_t>((fourK ? 0x02 : 0x04) | (options_.sevenByteUid ? 0x40 : 0x00));
    return {0x00, low};
}

std::uint8_t Pn532Emulator::Sak() const {
    switch (card_.Image().size()) {
    case 320:
        return 0x09;
    case 4096:
        return 0x18;
    default:
        return 0x08;
    }
}

// A card answers its selection while in the field, unless a UID with a wrong check byte (a
// bad block 0 on a UID-changeable card) makes its anticollision fail.
bool Pn532Emulator::Selectable() const {
    if (!present_ || !field_ || card_.Dead())
        return false;
    if (options_.sevenByteUid)
        return true;
    const auto& image = card_.Image();
    return (image[0] ^ image[1] ^ image[2] ^ image[3]) == image[4];
}

void Pn532Emulator::Halt() {
    selected_ = false;
    backdoor_ = Backdoor::Locked;
    card_.PowerCycle();
}

std::optional<Bytes> Pn532Emulator::ListPassiveTarget(std::span<const std::uint8_t> data) {
    if (data.size() < 2 || data[0] < 1 || data[0] > 2 || data[1] != 0x00)
        return std::nullopt; // only 106 kbps type A
    const auto wanted = data.subspan(2);
    Halt();
    if (!Selectable())
        return Bytes{0x00};
    const Bytes uid = Uid();
    if (!wanted.empty()) {
        Bytes cascaded = uid;
        if (uid.size() == 7)
            cascaded.insert(cascaded.begin(), 0x88);
        if (!std::equal(wanted.begin(), wanted.end(), uid.begin(), uid.end()) &&
            !std::equal(wanted.begin(), wanted.end(), cascaded.begin(), cascaded.end()))
            return Bytes{0x00};
    }
    selected_ = true;
    const auto atqa = Atqa();
    Bytes answer = {0x01, 0x01, atqa[0], atqa[1], Sak(), static_cast<std::uint8_t>(uid.size())};
    answer.insert(answer.end(), uid.begin(), uid.end());
    return answer;
}

// Runs a storage-card APDU on the virtual card; true for 90 00.
bool Pn532Emulator::CarryOut(Bytes apdu) {
    const Bytes response = card_.Transmit(apdu);
    return response.size() >= 2 && response[response.size() - 2] == 0x90 && response.back() == 0;
}

std::optional<Bytes> Pn532Emulator::DataExchange(std::span<const std::uint8_t> data) {
    if (data.size() < 2 || data[0] != 0x01)
        return std::nullopt;
    ++exchanges_;
    if (options_.leaveAfterExchanges > 0 && exchanges_ > options_.leaveAfterExchanges && present_)
        SetCardPresent(false);
    if (!selected_ || !present_)
        return Bytes{kTimeout};
    return MifareCommand(data.subspan(1));
}

std::optional<Bytes> Pn532Emulator::MifareCommand(std::span<const std::uint8_t> command) {
    const std::uint8_t code = command[0];
    if ((code == 0x60 || code == 0x61) && command.size() == 12) {
        const Bytes uid = Uid();
        const auto authUid = std::span<const std::uint8_t>(uid).last(4);
        const bool uidRight = std::equal(command.begin() + 8, command.end(), authUid.begin());
        Bytes load = {0xFF, 0x82, 0x00, 0x00, 0x06};
        load.insert(load.end(), command.begin() + 2, command.begin() + 8);
        if (uidRight && CarryOut(load) &&
            CarryOut({0xFF, 0x86, 0x00, 0x00, 0x05, 0x01, 0x00, command[1], code, 0x00}))
            return Bytes{kOk};
        Halt(); // a card that fails an authentication falls back to idle
        return Bytes{kMifareAuthError};
    }
    if (code == 0x30 && command.size() == 2) {
        const Bytes response = card_.Transmit(Bytes{0xFF, 0xB0, 0x00, command[1], 0x10});
        if (response.size() == 18 && response[16] == 0x90 && response[17] == 0x00) {
            Bytes answer = {kOk};
            answer.insert(answer.end(), response.begin(), response.begin() + 16);
            return answer;
        }
        Halt(); // its NAK
        return Bytes{kTimeout};
    }
    if (code == 0xA0 && command.size() == 18) {
        Bytes apdu = {0xFF, 0xD6, 0x00, command[1], 0x10};
        apdu.insert(apdu.end(), command.begin() + 2, command.end());
        if (CarryOut(apdu))
            return Bytes{kOk};
        Halt();
        return Bytes{kTimeout};
    }
    // Increment, decrement, restore: the PN532 sends the command, waits for the card's ACK,
    // then sends the operand, to which a card that took it says nothing.
    if ((code == 0xC1 || code == 0xC0 || code == 0xC2) && command.size() == 6) {
        using Value = pcsc::VirtualMifareCard::ValueCommand;
        const Value value = code == 0xC1   ? Value::Increment
                            : code == 0xC0 ? Value::Decrement
                                           : Value::Restore;
        if (card_.ValueStep1(value, command[1]) && card_.ValueStep2(command.subspan(2)))
            return Bytes{kOk};
        Halt();
        return Bytes{kTimeout};
    }
    if (code == 0xB0 && command.size() == 2) {
        if (card_.Transfer(command[1]))
            return Bytes{kOk};
        Halt();
        return Bytes{kTimeout};
    }
    return std::nullopt;
}

std::optional<Bytes> Pn532Emulator::CommunicateThru(std::span<const std::uint8_t> frame) {
    if (frame.empty())
        return std::nullopt;
    const bool crcByHost = (registers_[kTxMode] & kCrcEnable) == 0;
    if (!crcByHost) {
        // A RATS, which a Classic does not answer.
        if (frame.size() == 2 && frame[0] == 0xE0)
            return Bytes{kTimeout};
        return std::nullopt;
    }
    const int lastBits = registers_[kBitFraming] & kLastBits;
    registers_[kControl] = static_cast<std::uint8_t>(registers_[kControl] & ~kLastBits);
    return RawFrame(frame, lastBits);
}

// Frames the host sends with the CRC (and, for short frames, the bit count) in its own hands.
std::optional<Bytes> Pn532Emulator::RawFrame(std::span<const std::uint8_t> frame, int lastBits) {
    const bool inField = present_ && field_;
    if (lastBits == 7 && frame.size() == 1) {
        if (frame[0] == 0x26 || frame[0] == 0x52) { // REQA, WUPA
            if (!inField)
                return Bytes{kTimeout};
            backdoor_ = Backdoor::Locked;
            const auto atqa = Atqa();
            return Bytes{kOk, atqa[1], atqa[0]};
        }
        if (frame[0] == 0x40) {
            if (!inField || options_.magic != Magic::Gen1a)
                return Bytes{kTimeout};
            backdoor_ = Backdoor::HalfOpen;
            registers_[kControl] = static_cast<std::uint8_t>(registers_[kControl] | 4);
            return Bytes{kOk, kFourBitAck};
        }
        return std::nullopt;
    }
    if (lastBits != 0)
        return std::nullopt;
    if (!inField)
        return Bytes{kTimeout};
    const auto& image = card_.Image();
    if (frame.size() == 2 && frame[0] == 0x93 && frame[1] == 0x20) // anticollision, level 1
        return Bytes{kOk, image[0], image[1], image[2], image[3], image[4]};
    if (frame.size() == 9 && frame[0] == 0x93 && frame[1] == 0x70) {
        if (!CrcHolds(frame) || !std::equal(frame.begin() + 2, frame.begin() + 7, image.begin()))
            return Bytes{kTimeout};
        Bytes answer = {kOk};
        const Bytes sak = WithCrc({Sak()});
        answer.insert(answer.end(), sak.begin(), sak.end());
        return answer;
    }
    if (frame.size() == 4 && frame[0] == 0x50 && frame[1] == 0x00 && CrcHolds(frame)) {
        selected_ = false;
        card_.PowerCycle();
        return Bytes{kTimeout}; // HLTA has no answer
    }
    if (frame.size() == 1 && frame[0] == 0x43) {
        if (backdoor_ != Backdoor::HalfOpen)
            return Bytes{kTimeout};
        backdoor_ = Backdoor::Open;
        registers_[kControl] = static_cast<std::uint8_t>(registers_[kControl] | 4);
        return Bytes{kOk, kFourBitAck};
    }
    return BackdoorFrame(frame);
}

// Reads and writes of any block, past every key and access bit, once the backdoor is open.
std::optional<Bytes> Pn532Emulator::BackdoorFrame(std::span<const std::uint8_t> frame) {
    if (!CrcHolds(frame))
        return std::nullopt;
    if (backdoor_ != Backdoor::Open)
        return Bytes{kTimeout};
    const auto ack = [&] {
        registers_[kControl] = static_cast<std::uint8_t>(registers_[kControl] | 4);
        return Bytes{kOk, kFourBitAck};
    };
    if (backdoorWriteTo_ && frame.size() == 18) {
        const int block = *std::exchange(backdoorWriteTo_, std::nullopt);
        if (!card_.OverwriteBlock(block, frame.first(16)))
            return Bytes{kTimeout};
        return ack();
    }
    if (frame.size() == 4 && frame[0] == 0xA0) {
        backdoorWriteTo_ = frame[1];
        return ack();
    }
    if (frame.size() == 4 && frame[0] == 0x30) {
        std::array<std::uint8_t, 16> block{};
        if (!card_.RawBlock(frame[1], block))
            return Bytes{kTimeout};
        Bytes answer = {kOk};
        const Bytes data = WithCrc(Bytes(block.begin(), block.end()));
        answer.insert(answer.end(), data.begin(), data.end());
        return answer;
    }
    return std::nullopt;
}

} // namespace vessaro::testing::pn532
