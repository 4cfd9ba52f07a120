// SPDX-License-Identifier: GPL-3.0-or-later
// libnfc, loaded the first time a device is asked for rather than when the program starts: the
// window opens without it (and without the USB library it brings), and the command line's
// file commands never load it. Each function the program calls is defined here with the
// library's own signature and goes on to the library's; without the library there is no
// context, so no device.
#include <dlfcn.h>
#include <nfc/nfc.h>

#include <string>

#include "reader/libnfc.h"

namespace {

struct Loaded {
    void* library = nullptr;
    std::string error; // the loader's words when it could not load it
};

const Loaded& Load() {
    // Never closed: contexts and devices live until the program ends.
    static const Loaded loaded = [] {
        Loaded result;
        result.library = ::dlopen("libnfc.so.6", RTLD_NOW | RTLD_LOCAL);
        if (!result.library) {
            const char* why = ::dlerror();
            result.error = why ? why : "libnfc.so.6: 未找到";
        }
        return result;
    }();
    return loaded;
}

void* Library() {
    return Load().library;
}

template <typename Function> Function Resolve(const char* name) {
    void* library = Library();
    return library ? reinterpret_cast<Function>(::dlsym(library, name)) : nullptr;
}

template <typename Function> Function Real(Function, const char* name) {
    return Resolve<Function>(name);
}

} // namespace

// Reached only through a context, which only the library makes: each is resolved by then.
#define VESSARO_REAL(name) static const auto real = Real(&::name, #name)

extern "C" {

void nfc_init(nfc_context** context) {
    VESSARO_REAL(nfc_init);
    if (real)
        real(context);
    else
        *context = nullptr;
}

void nfc_exit(nfc_context* context) {
    VESSARO_REAL(nfc_exit);
    if (real)
        real(context);
}

nfc_device* nfc_open(nfc_context* context, const nfc_connstring connstring) {
    VESSARO_REAL(nfc_open);
    return real ? real(context, connstring) : nullptr;
}

void nfc_close(nfc_device* device) {
    VESSARO_REAL(nfc_close);
    if (real)
        real(device);
}

size_t nfc_list_devices(nfc_context* context, nfc_connstring connstrings[], size_t length) {
    VESSARO_REAL(nfc_list_devices);
    return real ? real(context, connstrings, length) : 0;
}

int nfc_initiator_init(nfc_device* device) {
    VESSARO_REAL(nfc_initiator_init);
    return real ? real(device) : NFC_ESOFT;
}

int nfc_initiator_select_passive_target(nfc_device* device, const nfc_modulation modulation,
                                        const uint8_t* initData, const size_t initLength,
                                        nfc_target* target) {
    VESSARO_REAL(nfc_initiator_select_passive_target);
    return real ? real(device, modulation, initData, initLength, target) : NFC_ESOFT;
}

int nfc_initiator_transceive_bytes(nfc_device* device, const uint8_t* send, const size_t sendLength,
                                   uint8_t* receive, const size_t receiveLength, int timeout) {
    VESSARO_REAL(nfc_initiator_transceive_bytes);
    return real ? real(device, send, sendLength, receive, receiveLength, timeout) : NFC_ESOFT;
}

int nfc_initiator_transceive_bits(nfc_device* device, const uint8_t* send, const size_t sendBits,
                                  const uint8_t* sendParity, uint8_t* receive,
                                  const size_t receiveLength, uint8_t* receiveParity) {
    VESSARO_REAL(nfc_initiator_transceive_bits);
    return real ? real(device, send, sendBits, sendParity, receive, receiveLength, receiveParity)
                : NFC_ESOFT;
}

int nfc_device_set_property_bool(nfc_device* device, const nfc_property property,
                                 const bool enable) {
    VESSARO_REAL(nfc_device_set_property_bool);
    return real ? real(device, property, enable) : NFC_ESOFT;
}

const char* nfc_strerror(const nfc_device* device) {
    VESSARO_REAL(nfc_strerror);
    return real ? real(device) : "libnfc 未安装";
}

const char* nfc_device_get_name(nfc_device* device) {
    VESSARO_REAL(nfc_device_get_name);
    return real ? real(device) : "";
}

int nfc_device_get_last_error(const nfc_device* device) {
    VESSARO_REAL(nfc_device_get_last_error);
    return real ? real(device) : NFC_ESOFT;
}

} // extern "C"

std::string vessaro::reader::LibnfcLoadError() {
    return Load().error;
}
