// SPDX-License-Identifier: GPL-3.0-or-later
// A PN532 as its user manual describes it on a serial line, with one MIFARE Classic card in its
// field, for tests that drive it through libnfc's pn532_uart driver. The card is the project's
// virtual card; MIFARE commands reach it through the PN532's InDataExchange, which does the
// Crypto1 itself. A UID-changeable card answers the raw 7-bit unlock ("gen1a") or takes block 0
// through an ordinary authenticated write ("gen2").
//
// Any frame, command or card command it does not know makes Failed() true with the reason, and
// gets no answer: the test that sent it must fail.
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "virtual_mifare_card.h"

namespace vessaro::testing::pn532 {

using Bytes = std::vector<std::uint8_t>;

enum class Magic { None, Gen1a, Gen2 };

struct EmulatorOptions {
    Magic magic = Magic::None;
    // The UID is block 0's first seven bytes (a double-size UID) instead of four.
    bool sevenByteUid = false;
    // The card leaves the field after this many InDataExchange commands; 0: never.
    int leaveAfterExchanges = 0;
    bool cardPresent = true;
};

class Pn532Emulator {
public:
    Pn532Emulator(pcsc::VirtualMifareCard card, const EmulatorOptions& options);

    // Takes what the host wrote and returns what the PN532 answers (ACKs and responses).
    Bytes Feed(std::span<const std::uint8_t> bytes);

    bool Failed() const { return !problem_.empty(); }
    const std::string& Problem() const { return problem_; }

    void SetCardPresent(bool present);
    bool CardPresent() const { return present_; }
    const pcsc::VirtualMifareCard& Card() const { return card_; }
    // One line a command: "D4 4A 01 00 -> D5 4B 00", taken away by the call.
    std::vector<std::string> TakeTrace();

private:
    enum class Backdoor { Locked, HalfOpen, Open };

    std::optional<Bytes> TakeFrame();
    void Fail(const std::string& problem);
    Bytes Answer(std::uint8_t command, std::span<const std::uint8_t> data);
    std::optional<Bytes> Command(std::uint8_t command, std::span<const std::uint8_t> data);

    std::optional<Bytes> Diagnose(std::span<const std::uint8_t> data);
    Bytes ReadRegisters(std::span<const std::uint8_t> data);
    Bytes WriteRegisters(std::span<const std::uint8_t> data);
    Bytes RfConfiguration(std::span<const std::uint8_t> data);
    std::optional<Bytes> ListPassiveTarget(std::span<const std::uint8_t> data);
    std::optional<Bytes> DataExchange(std::span<const std::uint8_t> data);
    std::optional<Bytes> MifareCommand(std::span<const std::uint8_t> command);
    std::optional<Bytes> CommunicateThru(std::span<const std::uint8_t> data);
    std::optional<Bytes> RawFrame(std::span<const std::uint8_t> frame, int lastBits);
    std::optional<Bytes> BackdoorFrame(std::span<const std::uint8_t> frame);

    bool Selectable() const;
    Bytes Uid() const;
    std::array<std::uint8_t, 2> Atqa() const; // as the PN532 reports it, high byte first
    std::uint8_t Sak() const;
    void Halt();
    bool CarryOut(Bytes apdu);

    pcsc::VirtualMifareCard card_;
    EmulatorOptions options_;
    Bytes input_;
    std::map<std::uint16_t, std::uint8_t> registers_;
    std::string problem_;
    std::vector<std::string> trace_;
    bool present_ = true;
    bool field_ = true;
    bool selected_ = false;
    int exchanges_ = 0;
    Backdoor backdoor_ = Backdoor::Locked;
    std::optional<int> backdoorWriteTo_;
};

// ISO/IEC 14443-3 CRC_A of `data`, low byte first.
std::array<std::uint8_t, 2> CrcA(std::span<const std::uint8_t> data);

} // namespace vessaro::testing::pn532
