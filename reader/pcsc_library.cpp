// SPDX-License-Identifier: GPL-3.0-or-later
// The PC/SC client library, loaded the first time a reader is asked for rather than when the
// program starts: the window opens without it, and the command line's file commands never
// load it. Each function the program calls is defined here with the library's own signature
// and goes on to the library's; without the library every call says the service is missing.
#include <PCSC/winscard.h>
#include <dlfcn.h>

namespace {

void* Library() {
    // Never closed: contexts and handles live until the program ends.
    static void* const library = ::dlopen("libpcsclite.so.1", RTLD_NOW | RTLD_LOCAL);
    return library;
}

template <typename Function> Function Resolve(const char* name) {
    void* library = Library();
    return library ? reinterpret_cast<Function>(::dlsym(library, name)) : nullptr;
}

} // namespace

// The protocol control information the library exports; SCardTransmit reads only its fields.
extern "C" const SCARD_IO_REQUEST g_rgSCardT0Pci = {SCARD_PROTOCOL_T0, sizeof(SCARD_IO_REQUEST)};
extern "C" const SCARD_IO_REQUEST g_rgSCardT1Pci = {SCARD_PROTOCOL_T1, sizeof(SCARD_IO_REQUEST)};
extern "C" const SCARD_IO_REQUEST g_rgSCardRawPci = {SCARD_PROTOCOL_RAW, sizeof(SCARD_IO_REQUEST)};

#define VESSARO_FORWARD(name, parameters, arguments)                                               \
    extern "C" LONG name parameters {                                                              \
        static const auto real = Resolve<decltype(&::name)>(#name);                                \
        return real ? real arguments : SCARD_E_NO_SERVICE;                                         \
    }

VESSARO_FORWARD(SCardEstablishContext,
                (DWORD scope, LPCVOID reserved1, LPCVOID reserved2, LPSCARDCONTEXT context),
                (scope, reserved1, reserved2, context))
VESSARO_FORWARD(SCardReleaseContext, (SCARDCONTEXT context), (context))
VESSARO_FORWARD(SCardListReaders,
                (SCARDCONTEXT context, LPCSTR groups, LPSTR readers, LPDWORD length),
                (context, groups, readers, length))
VESSARO_FORWARD(SCardConnect,
                (SCARDCONTEXT context, LPCSTR reader, DWORD share, DWORD protocols,
                 LPSCARDHANDLE card, LPDWORD active),
                (context, reader, share, protocols, card, active))
VESSARO_FORWARD(SCardReconnect,
                (SCARDHANDLE card, DWORD share, DWORD protocols, DWORD initialisation,
                 LPDWORD active),
                (card, share, protocols, initialisation, active))
VESSARO_FORWARD(SCardDisconnect, (SCARDHANDLE card, DWORD disposition), (card, disposition))
VESSARO_FORWARD(SCardBeginTransaction, (SCARDHANDLE card), (card))
VESSARO_FORWARD(SCardEndTransaction, (SCARDHANDLE card, DWORD disposition), (card, disposition))
VESSARO_FORWARD(SCardStatus,
                (SCARDHANDLE card, LPSTR name, LPDWORD nameLength, LPDWORD state, LPDWORD protocol,
                 LPBYTE atr, LPDWORD atrLength),
                (card, name, nameLength, state, protocol, atr, atrLength))
VESSARO_FORWARD(SCardGetStatusChange,
                (SCARDCONTEXT context, DWORD timeout, SCARD_READERSTATE* states, DWORD count),
                (context, timeout, states, count))
VESSARO_FORWARD(SCardTransmit,
                (SCARDHANDLE card, const SCARD_IO_REQUEST* sendPci, LPCBYTE send, DWORD sendLength,
                 SCARD_IO_REQUEST* receivePci, LPBYTE receive, LPDWORD receiveLength),
                (card, sendPci, send, sendLength, receivePci, receive, receiveLength))
VESSARO_FORWARD(SCardCancel, (SCARDCONTEXT context), (context))
VESSARO_FORWARD(SCardIsValidContext, (SCARDCONTEXT context), (context))
