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
#include <cstdio>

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
    throw ReaderError(Failure::NoService, "PC/SC 服务（pcscd）未运行，或已停止");
}

bool HeldByAnother(LONG result) {
    return result == static_cast<LONG>(SCARD_E_SHARING_VIOLATION);
}

[[noreturn]] void ThrowInUse(const std::string& reader) {
    throw ReaderError(Failure::InUse, "读卡器“" + reader + "”中的卡片正被另一个程序使用");
}

class PcscConnection : public Connection {
public:
    // A held card is an exclusive connection rather than a transaction: pcsc-lite makes a
    // second program's SCardBeginTransaction, SCardReconnect and even SCardConnect wait
    // without end for a transaction, where an exclusive SCardConnect is refused at once and
    // lets the caller bound the wait.
    PcscConnection(SCARDCONTEXT context, std::string reader, Access access)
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
                              "无法连接读卡器“" + reader_ + "”中的卡片（PC/SC 错误 " +
                                  Code(result) + "）");
    }
    ~PcscConnection() override { SCardDisconnect(handle_, SCARD_LEAVE_CARD); }
    PcscConnection(const PcscConnection&) = delete;
    PcscConnection& operator=(const PcscConnection&) = delete;

    const std::string& ReaderName() const override { return reader_; }

    Bytes Atr() const override {
        DWORD state = 0, protocol = 0, atrLength = MAX_ATR_SIZE, nameLength = 0;
        Bytes atr(MAX_ATR_SIZE);
        const LONG result =
            SCardStatus(handle_, nullptr, &nameLength, &state, &protocol, atr.data(), &atrLength);
        if (result != SCARD_S_SUCCESS)
            Fail(result, "读取 ATR");
        atr.resize(atrLength);
        return atr;
    }

    Bytes Transmit(std::span<const std::uint8_t> command) override {
        Bytes response(258);
        DWORD length = static_cast<DWORD>(response.size());
        const SCARD_IO_REQUEST* pci = protocol_ == SCARD_PROTOCOL_T0 ? SCARD_PCI_T0 : SCARD_PCI_T1;
        const LONG result =
            SCardTransmit(handle_, pci, command.data(), static_cast<DWORD>(command.size()), nullptr,
                          response.data(), &length);
        if (result != SCARD_S_SUCCESS)
            Fail(result, "传输命令");
        response.resize(length);
        return response;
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
        if (result != SCARD_S_SUCCESS)
            Fail(result, "重新连接卡片");
    }

    bool ServiceRunning() override {
        DWORD length = 0;
        const LONG result = SCardListReaders(context_, nullptr, nullptr, &length);
        return !ServiceGone(result);
    }

private:
    // A service that stops takes its readers away first.
    [[noreturn]] void ThrowReaderGone() const {
        throw ReaderError(Failure::CardGone,
                          "读卡器“" + reader_ + "”已断开，或 PC/SC 服务（pcscd）已停止");
    }

    [[noreturn]] void Fail(LONG result, const std::string& what) const {
        if (ServiceGone(result))
            ThrowServiceGone();
        if (HeldByAnother(result))
            ThrowInUse(reader_);
        if (ReaderGone(result))
            ThrowReaderGone();
        if (CardGone(result))
            throw ReaderError(Failure::CardGone, "卡片已离开读卡器“" + reader_ + "”");
        throw ReaderError(Failure::Transfer, "读卡器“" + reader_ + "”" + what +
                                                 "失败（PC/SC 错误 " + Code(result) + "）");
    }

    SCARDCONTEXT context_;
    std::string reader_;
    DWORD sharing_;
    SCARDHANDLE handle_ = 0;
    DWORD protocol_ = 0;
};

class PcscService : public Service {
public:
    PcscService() {
        const LONG result = SCardEstablishContext(SCARD_SCOPE_SYSTEM, nullptr, nullptr, &context_);
        if (result != SCARD_S_SUCCESS)
            ThrowServiceGone();
    }
    ~PcscService() override { SCardReleaseContext(context_); }
    PcscService(const PcscService&) = delete;
    PcscService& operator=(const PcscService&) = delete;

    std::vector<std::string> Readers() override {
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
                throw ReaderError(Failure::Cancelled, "已取消等待卡片");
            if (left <= std::chrono::milliseconds(0))
                return std::nullopt;
        }
    }

    std::unique_ptr<Connection> Connect(const std::string& reader, Access access) override {
        return std::make_unique<PcscConnection>(context_, reader, access);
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
            throw ReaderError(Failure::NoReader, "读卡器已断开");
        throw ReaderError(Failure::Transfer, "PC/SC 服务出错（错误 " + Code(result) + "）");
    }

    SCARDCONTEXT context_ = 0;
};

std::string NameList(const std::vector<std::string>& readers) {
    std::string list;
    for (const std::string& reader : readers)
        list += (list.empty() ? "“" : "、“") + reader + "”";
    return list;
}

} // namespace

std::unique_ptr<Service> OpenPcsc() {
    return std::make_unique<PcscService>();
}

std::string ChooseReader(Service& service, const std::optional<std::string>& part,
                         std::chrono::milliseconds wait, const std::atomic<bool>* cancel) {
    const std::vector<std::string> all = service.Readers();
    if (all.empty())
        throw ReaderError(Failure::NoReader, "没有找到读卡器：请连接读卡器后重试");
    std::vector<std::string> candidates;
    for (const std::string& reader : all) {
        if (!part || reader.find(*part) != std::string::npos)
            candidates.push_back(reader);
    }
    if (candidates.empty())
        throw ReaderError(Failure::NoReader,
                          "没有名称含“" + *part + "”的读卡器；已连接的读卡器：" + NameList(all));
    const std::vector<bool> present = service.CardsPresent(candidates);
    for (std::size_t i = 0; i < candidates.size(); ++i) {
        if (present[i])
            return candidates[i];
    }
    if (wait > std::chrono::milliseconds(0)) {
        if (auto reader = service.WaitForCard(candidates, wait, cancel))
            return *reader;
    }
    const std::string where = candidates.size() == 1
                                  ? "读卡器“" + candidates[0] + "”中没有卡片"
                                  : "读卡器 " + NameList(candidates) + " 中都没有卡片";
    if (wait > std::chrono::milliseconds(0))
        throw ReaderError(Failure::NoCard,
                          where + "（已等待 " + std::to_string(wait.count() / 1000) + " 秒）");
    throw ReaderError(Failure::NoCard, where);
}

} // namespace vessaro::reader
