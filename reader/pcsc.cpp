// SPDX-License-Identifier: GPL-3.0-or-later
#include "reader/pcsc.h"

#ifdef _WIN32
// winscard.dll, the system's smart-card service, through the same SCard* calls; readers name
// themselves in ASCII, so the narrow functions serve.
#include <windows.h>
#include <winscard.h>
// The longest ATR, which pcsc-lite's header names and Windows' leaves out.
#ifndef MAX_ATR_SIZE
#define MAX_ATR_SIZE 36
#endif
#else
#include <PCSC/winscard.h>
#include <PCSC/wintypes.h>
#endif
#include <algorithm>
#include <cstdio>
#include <initializer_list>
#include <span>
#include <utility>

namespace vessaro::reader {
namespace {

constexpr auto kCancelPoll = std::chrono::milliseconds(100);

std::string Code(LONG result) {
    char text[16];
    std::snprintf(text, sizeof text, "0x%08lX", static_cast<unsigned long>(result));
    return text;
}

// A broken link to the service (F_COMM_ERROR) is a service that went away mid-call.
bool ServiceGone(LONG result) {
    return result == static_cast<LONG>(SCARD_E_NO_SERVICE) ||
           result == static_cast<LONG>(SCARD_E_SERVICE_STOPPED) ||
           result == static_cast<LONG>(SCARD_F_COMM_ERROR);
}

bool ReaderGone(LONG result) {
    return result == static_cast<LONG>(SCARD_E_READER_UNAVAILABLE) ||
           result == static_cast<LONG>(SCARD_E_UNKNOWN_READER);
}

bool CardGone(LONG result) {
    return result == static_cast<LONG>(SCARD_W_REMOVED_CARD) ||
           result == static_cast<LONG>(SCARD_E_NO_SMARTCARD) ||
           result == static_cast<LONG>(SCARD_W_RESET_CARD) ||
           result == static_cast<LONG>(SCARD_E_READER_UNAVAILABLE) ||
           result == static_cast<LONG>(SCARD_E_UNKNOWN_READER) ||
           result == static_cast<LONG>(SCARD_W_UNPOWERED_CARD) ||
           result == static_cast<LONG>(SCARD_W_UNRESPONSIVE_CARD);
}

// A wait cut off by pcscd stopping returns whatever code pcsc-lite had in hand (a security
// violation, say); a fresh context tells whether the service is still there.
bool ServiceAnswers() {
    SCARDCONTEXT probe = 0;
    const LONG result = SCardEstablishContext(SCARD_SCOPE_SYSTEM, nullptr, nullptr, &probe);
    if (result == SCARD_S_SUCCESS)
        SCardReleaseContext(probe);
    return !ServiceGone(result);
}

[[noreturn]] void ThrowServiceGone() {
    throw ReaderError(Failure::NoService, ReaderText::ServiceDown);
}

bool HeldByAnother(LONG result) {
    return result == static_cast<LONG>(SCARD_E_SHARING_VIOLATION);
}

[[noreturn]] void ThrowInUse(const std::string& reader) {
    throw ReaderError(Failure::InUse, ReaderText::CardHeldElsewhere, {.reader = reader});
}

// Storage-card commands (PC/SC part 3) and the value commands of ACR122-family readers.
constexpr std::uint8_t kClass = 0xFF;
constexpr std::uint8_t kGetData = 0xCA, kLoadKey = 0x82, kAuthenticate = 0x86, kRead = 0xB0,
                       kUpdate = 0xD6, kValue = 0xD7;
// The value command's operations: FF D7 00 <block> 05 <op> <value, most significant byte
// first> changes the block's value and stores it there; FF D7 00 <src> 02 03 <dst> restores
// a value block into another.
[[maybe_unused]] constexpr std::uint8_t kStoreValue = 0x00;
constexpr std::uint8_t kIncrementValue = 0x01, kDecrementValue = 0x02, kRestoreValue = 0x03;

// A command's header followed by its data, sized once: growing a vector from an initializer
// list trips GCC 12's bounds warnings at -O3.
Bytes CommandWithData(std::initializer_list<std::uint8_t> header,
                      std::span<const std::uint8_t> data) {
    Bytes command(header.size() + data.size());
    std::copy(header.begin(), header.end(), command.begin());
    std::copy(data.begin(), data.end(),
              command.begin() + static_cast<std::ptrdiff_t>(header.size()));
    return command;
}

// A response APDU as the card operations see it: its status word decides.
Reply ReplyOf(Bytes response) {
    if (response.size() < 2)
        return {Reply::Outcome::Short, {}, response.size()};
    const std::uint8_t sw1 = response[response.size() - 2], sw2 = response.back();
    if (sw1 != 0x90 || sw2 != 0x00)
        return {Reply::Outcome::Refused, {}, response.size()};
    response.resize(response.size() - 2);
    return {Reply::Outcome::Done, std::move(response)};
}

// A reader that has no such command says so by its status word: instruction or class not
// supported, function not supported, wrong parameters.
bool UnknownCommand(const Bytes& response) {
    if (response.size() != 2)
        return false;
    const std::uint16_t status = static_cast<std::uint16_t>(response[0] << 8 | response[1]);
    return status == 0x6D00 || status == 0x6E00 || status == 0x6A81 || status == 0x6A86 ||
           status == 0x6800;
}

class PcscCard : public ClassicTransport {
public:
    // A held card is an exclusive connection rather than a transaction: pcsc-lite makes a
    // second program's SCardBeginTransaction, SCardReconnect and even SCardConnect wait
    // without end for a transaction, where an exclusive SCardConnect is refused at once and
    // lets the caller bound the wait.
    PcscCard(SCARDCONTEXT context, std::string reader, Access access)
        : context_(context), reader_(std::move(reader)),
          sharing_(access == Access::Held ? SCARD_SHARE_EXCLUSIVE : SCARD_SHARE_SHARED) {
        const LONG result =
            SCardConnect(context, reader_.c_str(), sharing_, SCARD_PROTOCOL_T0 | SCARD_PROTOCOL_T1,
                         &handle_, &protocol_);
        if (ServiceGone(result))
            ThrowServiceGone();
        if (HeldByAnother(result))
            ThrowInUse(reader_);
        if (result != SCARD_S_SUCCESS)
            throw ReaderError(CardGone(result) ? Failure::NoCard : Failure::Transfer,
                              ReaderText::CannotConnect, {.reader = reader_, .code = Code(result)});
    }
    ~PcscCard() override { SCardDisconnect(handle_, SCARD_LEAVE_CARD); }
    PcscCard(const PcscCard&) = delete;
    PcscCard& operator=(const PcscCard&) = delete;

    const std::string& ReaderName() const override { return reader_; }

    Bytes Atr() const override {
        DWORD state = 0, protocol = 0, atrLength = MAX_ATR_SIZE, nameLength = 0;
        Bytes atr(MAX_ATR_SIZE);
        const LONG result =
            SCardStatus(handle_, nullptr, &nameLength, &state, &protocol, atr.data(), &atrLength);
        if (result != SCARD_S_SUCCESS)
            Fail(result, Step::ReadAtr);
        atr.resize(atrLength);
        return atr;
    }

    Reply Uid() override { return ReplyOf(Transmit({kClass, kGetData, 0x00, 0x00, 0x00})); }

    Reply LoadKey(int slot, const Key& key) override {
        return ReplyOf(Transmit(
            CommandWithData({kClass, kLoadKey, 0x00, static_cast<std::uint8_t>(slot), 0x06}, key)));
    }

    Reply Authenticate(int block, KeyKind kind, int slot) override {
        // GENERAL AUTHENTICATE's data: a version byte, the block's address (MSB, LSB), the
        // card's own command (the data sheet's AUTH with key A, 60h, or with key B, 61h) and
        // the reader's key slot.
        constexpr std::uint8_t kNoParameter = 0x00, kDataLength = 0x05, kVersion = 0x01,
                               kAddressHigh = 0x00, kAuthKeyA = 0x60, kAuthKeyB = 0x61;
        return ReplyOf(Transmit({kClass, kAuthenticate, kNoParameter, kNoParameter, kDataLength,
                                 kVersion, kAddressHigh, static_cast<std::uint8_t>(block),
                                 kind == KeyKind::A ? kAuthKeyA : kAuthKeyB,
                                 static_cast<std::uint8_t>(slot)}));
    }

    Reply ReadBlock(int block) override {
        return ReplyOf(
            Transmit({kClass, kRead, 0x00, static_cast<std::uint8_t>(block), cards::kBlockSize}));
    }

    Reply WriteBlock(int block, const Block& data) override {
        return ReplyOf(Transmit(CommandWithData(
            {kClass, kUpdate, 0x00, static_cast<std::uint8_t>(block), cards::kBlockSize}, data)));
    }

    ValueSupport ValueCommands() const override { return valueSupport_; }

    // The reader carries an operation together with its transfer: it is kept until then.
    Reply ChangeValue(ValueOperation operation, int block, std::uint32_t operand) override {
        if (valueSupport_ == ValueSupport::No)
            return {Reply::Outcome::Unsupported};
        pending_ = PendingValue{operation, block, operand};
        return {Reply::Outcome::Done};
    }

    Reply Transfer(int block) override {
        if (valueSupport_ == ValueSupport::No || !pending_)
            return {Reply::Outcome::Unsupported};
        const PendingValue pending = *std::exchange(pending_, std::nullopt);
        const auto from = static_cast<std::uint8_t>(pending.block);
        const auto to = static_cast<std::uint8_t>(block);
        Bytes command;
        if (pending.operation == ValueOperation::Restore) {
            command = {kClass, kValue, 0x00, from, 0x02, kRestoreValue, to};
        } else {
            if (from != to)
                return {Reply::Outcome::Unsupported};
            const std::uint8_t op =
                pending.operation == ValueOperation::Increment ? kIncrementValue : kDecrementValue;
            const std::uint32_t v = pending.operand;
            command = {kClass,
                       kValue,
                       0x00,
                       from,
                       0x05,
                       op,
                       static_cast<std::uint8_t>(v >> 24),
                       static_cast<std::uint8_t>(v >> 16),
                       static_cast<std::uint8_t>(v >> 8),
                       static_cast<std::uint8_t>(v)};
        }
        const Bytes response = Transmit(command);
        if (UnknownCommand(response)) {
            valueSupport_ = ValueSupport::No;
            return {Reply::Outcome::Unsupported};
        }
        const Reply reply = ReplyOf(response);
        if (reply.done())
            valueSupport_ = ValueSupport::Yes;
        return reply;
    }

    bool CardPresent() override {
        DWORD state = 0, protocol = 0, atrLength = MAX_ATR_SIZE, nameLength = 0;
        BYTE atr[MAX_ATR_SIZE];
        const LONG result =
            SCardStatus(handle_, nullptr, &nameLength, &state, &protocol, atr, &atrLength);
        if (ServiceGone(result))
            ThrowServiceGone();
        if (ReaderGone(result))
            ThrowReaderGone();
        return result == SCARD_S_SUCCESS && (state & SCARD_PRESENT) != 0;
    }

    void Reset() override {
        const LONG result = SCardReconnect(handle_, sharing_, SCARD_PROTOCOL_T0 | SCARD_PROTOCOL_T1,
                                           SCARD_RESET_CARD, &protocol_);
        pending_.reset();
        if (result != SCARD_S_SUCCESS)
            Fail(result, Step::Reconnect);
    }

    bool ServiceRunning() override {
        DWORD length = 0;
        const LONG result = SCardListReaders(context_, nullptr, nullptr, &length);
        return !ServiceGone(result);
    }

private:
    struct PendingValue {
        ValueOperation operation;
        int block;
        std::uint32_t operand;
    };

    // The response APDU, whatever its length; throws when the service reports a failure.
    Bytes Transmit(std::span<const std::uint8_t> command) {
        Bytes response(258);
        DWORD length = static_cast<DWORD>(response.size());
        const SCARD_IO_REQUEST* pci = protocol_ == SCARD_PROTOCOL_T0 ? SCARD_PCI_T0 : SCARD_PCI_T1;
        const LONG result =
            SCardTransmit(handle_, pci, command.data(), static_cast<DWORD>(command.size()), nullptr,
                          response.data(), &length);
        if (result != SCARD_S_SUCCESS)
            Fail(result, Step::Transmit);
        response.resize(length);
        return response;
    }
    Bytes Transmit(std::initializer_list<std::uint8_t> command) {
        return Transmit(std::span<const std::uint8_t>(command.begin(), command.size()));
    }
    Bytes Transmit(const Bytes& command) {
        return Transmit(std::span<const std::uint8_t>(command));
    }

    // A service that stops takes its readers away first.
    [[noreturn]] void ThrowReaderGone() const {
        throw ReaderError(Failure::CardGone, ReaderText::ReaderGoneOrServiceDown,
                          {.reader = reader_});
    }

    [[noreturn]] void Fail(LONG result, Step what) const {
        if (ServiceGone(result))
            ThrowServiceGone();
        if (HeldByAnother(result))
            ThrowInUse(reader_);
        if (ReaderGone(result))
            ThrowReaderGone();
        if (CardGone(result))
            throw ReaderError(Failure::CardGone, ReaderText::CardLeft, {.reader = reader_});
        throw ReaderError(Failure::Transfer, ReaderText::StepFailed,
                          {.reader = reader_, .code = Code(result), .step = what});
    }

    SCARDCONTEXT context_;
    std::string reader_;
    DWORD sharing_;
    SCARDHANDLE handle_ = 0;
    DWORD protocol_ = 0;
    ValueSupport valueSupport_ = ValueSupport::Untried;
    std::optional<PendingValue> pending_;
};

class PcscService : public Service {
public:
    PcscService() {
        const LONG result = SCardEstablishContext(SCARD_SCOPE_SYSTEM, nullptr, nullptr, &context_);
#ifdef _WIN32
        // Windows starts its smart-card service when a reader is plugged in and stops it when
        // the last one goes: a service not running means no reader, and is said so.
        if (result == static_cast<LONG>(SCARD_E_NO_SERVICE)) {
            context_ = 0;
            serviceIdle_ = true;
            return;
        }
#endif
        if (result != SCARD_S_SUCCESS)
            ThrowServiceGone();
    }
    ~PcscService() override {
        if (!serviceIdle_)
            SCardReleaseContext(context_);
    }
    PcscService(const PcscService&) = delete;
    PcscService& operator=(const PcscService&) = delete;

    std::vector<std::string> Readers() override {
        if (serviceIdle_)
            return {};
        DWORD length = 0;
        LONG result = SCardListReaders(context_, nullptr, nullptr, &length);
        if (result == static_cast<LONG>(SCARD_E_NO_READERS_AVAILABLE))
            return {};
        std::string names(length, '\0');
        if (result == SCARD_S_SUCCESS)
            result = SCardListReaders(context_, nullptr, names.data(), &length);
        if (result == static_cast<LONG>(SCARD_E_NO_READERS_AVAILABLE))
            return {};
        if (result != SCARD_S_SUCCESS)
            Fail(result);
        // Names separated by NUL, the list ended by an empty one.
        std::vector<std::string> readers;
        for (std::size_t at = 0; at < names.size() && names[at] != '\0';) {
            const std::size_t end = names.find('\0', at);
            readers.push_back(names.substr(at, end - at));
            at = end + 1;
        }
        return readers;
    }

    std::vector<bool> CardsPresent(const std::vector<std::string>& readers) override {
        if (serviceIdle_)
            return std::vector<bool>(readers.size(), false);
        std::vector<SCARD_READERSTATE> states = StatesOf(readers);
        const LONG result =
            SCardGetStatusChange(context_, 0, states.data(), static_cast<DWORD>(states.size()));
        if (result != SCARD_S_SUCCESS && result != static_cast<LONG>(SCARD_E_TIMEOUT))
            Fail(result);
        std::vector<bool> present;
        for (const SCARD_READERSTATE& state : states)
            present.push_back((state.dwEventState & SCARD_STATE_PRESENT) != 0);
        return present;
    }

    std::optional<std::string> WaitForCard(const std::vector<std::string>& readers,
                                           std::chrono::milliseconds timeout,
                                           const std::atomic<bool>* cancel) override {
        if (serviceIdle_)
            throw ReaderError(Failure::NoReader, ReaderText::NoReaders);
        std::vector<SCARD_READERSTATE> states = StatesOf(readers);
        const auto deadline = std::chrono::steady_clock::now() + timeout;
        for (;;) {
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                deadline - std::chrono::steady_clock::now());
            const auto slice = std::max(std::chrono::milliseconds(0), std::min(left, kCancelPoll));
            const LONG result =
                SCardGetStatusChange(context_, static_cast<DWORD>(slice.count()), states.data(),
                                     static_cast<DWORD>(states.size()));
            if (result != SCARD_S_SUCCESS && result != static_cast<LONG>(SCARD_E_TIMEOUT))
                Fail(result);
            for (std::size_t i = 0; i < states.size(); ++i) {
                if (states[i].dwEventState & SCARD_STATE_PRESENT)
                    return readers[i];
                states[i].dwCurrentState = states[i].dwEventState & ~SCARD_STATE_CHANGED;
            }
            if (cancel && cancel->load())
                throw ReaderError(Failure::Cancelled, ReaderText::WaitForCardCancelled);
            if (left <= std::chrono::milliseconds(0))
                return std::nullopt;
        }
    }

    std::unique_ptr<ClassicTransport> Connect(const std::string& reader, Access access) override {
        if (serviceIdle_)
            throw ReaderError(Failure::NoReader, ReaderText::NoReaders);
        return std::make_unique<PcscCard>(context_, reader, access);
    }

private:
    static std::vector<SCARD_READERSTATE> StatesOf(const std::vector<std::string>& readers) {
        std::vector<SCARD_READERSTATE> states(readers.size());
        for (std::size_t i = 0; i < readers.size(); ++i) {
            states[i].szReader = readers[i].c_str();
            states[i].dwCurrentState = SCARD_STATE_UNAWARE;
        }
        return states;
    }

    [[noreturn]] static void Fail(LONG result) {
        if (ServiceGone(result) || !ServiceAnswers())
            ThrowServiceGone();
        if (CardGone(result))
            throw ReaderError(Failure::NoReader, ReaderText::ReaderDisconnected);
        throw ReaderError(Failure::Transfer, ReaderText::ServiceError, {.code = Code(result)});
    }

    SCARDCONTEXT context_ = 0;
    bool serviceIdle_ = false; // Windows' service not started: no reader plugged in
};

} // namespace

std::unique_ptr<Service> OpenPcsc() {
    return std::make_unique<PcscService>();
}

} // namespace vessaro::reader
