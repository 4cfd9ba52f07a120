// SPDX-License-Identifier: GPL-3.0-or-later
// A winscard.dll for the tests under wine, whose own winscard is a stub: one reader holding the
// project's virtual MIFARE Classic card, loaded in place of the system's with
// WINEDLLOVERRIDES=winscard=n. The card lives in a file, so that each program run finds it as
// the last one left it:
//   VESSARO_WINSCARD_CARD         the card's memory (320, 1024 or 4096 bytes); no file, no card
//   VESSARO_WINSCARD_NO_SERVICE   set: the smart-card service is not running
//   VESSARO_WINSCARD_PULL_AFTER   the card is taken away after that many block writes
// The protocol structures are this library's own to export, not to import.
#define WINSCARDDATA __declspec(dllexport)
#include <windows.h>
// After windows.h, which it needs.
#include <winscard.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "virtual_mifare_card.h"

using vessaro::testing::pcsc::VirtualMifareCard;

namespace {

constexpr char kReader[] = "Vessaro Virtual Reader 0";
constexpr SCARDCONTEXT kContext = 0x5C;
constexpr SCARDHANDLE kCard = 0xCA;

std::string Setting(const char* name) {
    const char* value = std::getenv(name);
    return value ? value : "";
}

struct Reader {
    std::optional<VirtualMifareCard> card;
    int writesLeft = -1; // -1: never pulled
    bool pulled = false;
};

Reader& TheReader() {
    static Reader reader;
    return reader;
}

bool CardThere() {
    Reader& reader = TheReader();
    if (reader.pulled)
        return false;
    if (!reader.card) {
        std::ifstream in(Setting("VESSARO_WINSCARD_CARD"), std::ios::binary);
        if (!in)
            return false;
        std::vector<std::uint8_t> image(std::istreambuf_iterator<char>(in), {});
        std::string problem;
        reader.card = VirtualMifareCard::FromImage(std::move(image), problem);
        const std::string pull = Setting("VESSARO_WINSCARD_PULL_AFTER");
        if (!pull.empty())
            reader.writesLeft = std::atoi(pull.c_str());
    }
    return reader.card.has_value() && !reader.card->Dead();
}

// The card's memory back in its file, through a file beside it, as the card keeps what it was
// written even when pulled the next moment.
void Keep() {
    const std::string path = Setting("VESSARO_WINSCARD_CARD");
    const std::string aside = path + ".new";
    {
        std::ofstream out(aside, std::ios::binary | std::ios::trunc);
        const auto& image = TheReader().card->Image();
        out.write(reinterpret_cast<const char*>(image.data()),
                  static_cast<std::streamsize>(image.size()));
    }
    MoveFileExA(aside.c_str(), path.c_str(), MOVEFILE_REPLACE_EXISTING);
}

LONG Answer(const std::vector<std::uint8_t>& response, LPBYTE out, LPDWORD outLength) {
    if (*outLength < response.size())
        return SCARD_E_INSUFFICIENT_BUFFER;
    std::memcpy(out, response.data(), response.size());
    *outLength = static_cast<DWORD>(response.size());
    return SCARD_S_SUCCESS;
}

LONG CopyOut(const char* text, std::size_t size, LPSTR out, LPDWORD length) {
    if (*length == SCARD_AUTOALLOCATE) {
        char* copy = static_cast<char*>(std::malloc(size));
        std::memcpy(copy, text, size);
        *reinterpret_cast<char**>(out) = copy;
        *length = static_cast<DWORD>(size);
        return SCARD_S_SUCCESS;
    }
    const DWORD room = *length;
    *length = static_cast<DWORD>(size);
    if (!out)
        return SCARD_S_SUCCESS;
    if (room < size)
        return SCARD_E_INSUFFICIENT_BUFFER;
    std::memcpy(out, text, size);
    return SCARD_S_SUCCESS;
}

} // namespace

extern "C" {

const SCARD_IO_REQUEST g_rgSCardT0Pci{SCARD_PROTOCOL_T0, sizeof(SCARD_IO_REQUEST)};
const SCARD_IO_REQUEST g_rgSCardT1Pci{SCARD_PROTOCOL_T1, sizeof(SCARD_IO_REQUEST)};
const SCARD_IO_REQUEST g_rgSCardRawPci{SCARD_PROTOCOL_RAW, sizeof(SCARD_IO_REQUEST)};

__declspec(dllexport) LONG WINAPI
    SCardEstablishContext(DWORD, LPCVOID, LPCVOID, LPSCARDCONTEXT context) {
    if (!Setting("VESSARO_WINSCARD_NO_SERVICE").empty())
        return SCARD_E_NO_SERVICE;
    *context = kContext;
    return SCARD_S_SUCCESS;
}

__declspec(dllexport) LONG WINAPI SCardReleaseContext(SCARDCONTEXT) {
    return SCARD_S_SUCCESS;
}

__declspec(dllexport) LONG WINAPI SCardIsValidContext(SCARDCONTEXT context) {
    return context == kContext ? SCARD_S_SUCCESS : SCARD_E_INVALID_HANDLE;
}

__declspec(dllexport) LONG WINAPI SCardFreeMemory(SCARDCONTEXT, LPCVOID memory) {
    std::free(const_cast<void*>(memory));
    return SCARD_S_SUCCESS;
}

__declspec(dllexport) LONG WINAPI
    SCardListReadersA(SCARDCONTEXT, LPCSTR, LPSTR readers, LPDWORD length) {
    // The name and the empty name that ends the list.
    static const char kList[] = "Vessaro Virtual Reader 0\0";
    return CopyOut(kList, sizeof kList, readers, length);
}

__declspec(dllexport) LONG WINAPI
    SCardGetStatusChangeA(SCARDCONTEXT, DWORD timeout, LPSCARD_READERSTATEA states, DWORD count) {
    bool changed = false;
    for (DWORD i = 0; i < count; ++i) {
        SCARD_READERSTATEA& state = states[i];
        if (std::strcmp(state.szReader, kReader) != 0) {
            state.dwEventState = SCARD_STATE_UNKNOWN | SCARD_STATE_CHANGED;
            changed = true;
            continue;
        }
        const DWORD now = CardThere() ? SCARD_STATE_PRESENT : SCARD_STATE_EMPTY;
        const DWORD before = state.dwCurrentState & (SCARD_STATE_PRESENT | SCARD_STATE_EMPTY);
        state.dwEventState = now;
        if (before != now) {
            state.dwEventState |= SCARD_STATE_CHANGED;
            changed = true;
        }
    }
    if (changed)
        return SCARD_S_SUCCESS;
    // Nothing here ever changes by itself: the wait is the caller's time.
    Sleep(std::min<DWORD>(timeout, 100));
    return SCARD_E_TIMEOUT;
}

__declspec(dllexport) LONG WINAPI
    SCardConnectA(SCARDCONTEXT, LPCSTR reader, DWORD, DWORD, LPSCARDHANDLE card, LPDWORD protocol) {
    if (std::strcmp(reader, kReader) != 0)
        return SCARD_E_UNKNOWN_READER;
    if (!CardThere())
        return SCARD_E_NO_SMARTCARD;
    *card = kCard;
    *protocol = SCARD_PROTOCOL_T1;
    return SCARD_S_SUCCESS;
}

__declspec(dllexport) LONG WINAPI
    SCardReconnect(SCARDHANDLE, DWORD, DWORD, DWORD, LPDWORD protocol) {
    if (!CardThere())
        return SCARD_W_REMOVED_CARD;
    TheReader().card->PowerCycle();
    *protocol = SCARD_PROTOCOL_T1;
    return SCARD_S_SUCCESS;
}

__declspec(dllexport) LONG WINAPI SCardDisconnect(SCARDHANDLE, DWORD) {
    return SCARD_S_SUCCESS;
}

__declspec(dllexport) LONG WINAPI SCardBeginTransaction(SCARDHANDLE) {
    return CardThere() ? SCARD_S_SUCCESS : SCARD_W_REMOVED_CARD;
}

__declspec(dllexport) LONG WINAPI SCardEndTransaction(SCARDHANDLE, DWORD) {
    return SCARD_S_SUCCESS;
}

__declspec(dllexport) LONG WINAPI
    SCardStatusA(SCARDHANDLE, LPSTR name, LPDWORD nameLength, LPDWORD state, LPDWORD protocol,
                 LPBYTE atr, LPDWORD atrLength) {
    const bool there = CardThere();
    if (state)
        *state = there ? SCARD_SPECIFIC | SCARD_PRESENT : SCARD_ABSENT;
    if (protocol)
        *protocol = SCARD_PROTOCOL_T1;
    if (nameLength)
        CopyOut(kReader, sizeof kReader, name, nameLength);
    if (!there)
        return SCARD_W_REMOVED_CARD;
    if (atrLength && atr)
        return Answer(TheReader().card->Atr(), atr, atrLength);
    return SCARD_S_SUCCESS;
}

__declspec(dllexport) LONG WINAPI
    SCardTransmit(SCARDHANDLE, LPCSCARD_IO_REQUEST, LPCBYTE command, DWORD commandLength,
                  LPSCARD_IO_REQUEST, LPBYTE response, LPDWORD responseLength) {
    if (!CardThere())
        return SCARD_W_REMOVED_CARD;
    Reader& reader = TheReader();
    const int writes = reader.card->WriteCount();
    const std::vector<std::uint8_t> answer =
        reader.card->Transmit(std::span<const std::uint8_t>(command, commandLength));
    if (reader.card->WriteCount() != writes) {
        Keep();
        if (reader.writesLeft > 0 && --reader.writesLeft == 0)
            reader.pulled = true; // taken away right after the write, before it is read back
    }
    return Answer(answer, response, responseLength);
}

__declspec(dllexport) LONG WINAPI SCardCancel(SCARDCONTEXT) {
    return SCARD_S_SUCCESS;
}

} // extern "C"
