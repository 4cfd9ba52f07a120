// SPDX-License-Identifier: GPL-3.0-or-later
// Windows' CNG: the algorithm providers are opened once and kept.
#include "issuing/ciphers.h"

#include <stdexcept>
#include <windows.h>
// After windows.h, which it needs.
#include <bcrypt.h>

namespace vessaro::issuing {
namespace {

bool Succeeded(NTSTATUS status) {
    return status >= 0;
}

BCRYPT_ALG_HANDLE Provider(const wchar_t* algorithm, const wchar_t* mode) {
    BCRYPT_ALG_HANDLE handle = nullptr;
    if (!Succeeded(BCryptOpenAlgorithmProvider(&handle, algorithm, nullptr, 0)))
        throw std::runtime_error("CNG has no provider for the algorithm");
    if (mode &&
        !Succeeded(BCryptSetProperty(handle, BCRYPT_CHAINING_MODE,
                                     reinterpret_cast<PUCHAR>(const_cast<wchar_t*>(mode)),
                                     static_cast<ULONG>((wcslen(mode) + 1) * sizeof(wchar_t)), 0)))
        throw std::runtime_error("CNG's AES does not take ECB");
    return handle;
}

BCRYPT_ALG_HANDLE AesProvider() {
    static const BCRYPT_ALG_HANDLE handle = Provider(BCRYPT_AES_ALGORITHM, BCRYPT_CHAIN_MODE_ECB);
    return handle;
}

BCRYPT_ALG_HANDLE Sha256Provider() {
    static const BCRYPT_ALG_HANDLE handle = Provider(BCRYPT_SHA256_ALGORITHM, nullptr);
    return handle;
}

} // namespace

struct Aes128::State {
    BCRYPT_KEY_HANDLE key = nullptr;
};

Aes128::Aes128(const AesBlock& key) : state_(std::make_unique<State>()) {
    if (!Succeeded(BCryptGenerateSymmetricKey(AesProvider(), &state_->key, nullptr, 0,
                                              const_cast<PUCHAR>(key.data()),
                                              static_cast<ULONG>(key.size()), 0)))
        throw std::runtime_error("AES-128 is not available from CNG");
}

Aes128::~Aes128() {
    if (state_->key)
        BCryptDestroyKey(state_->key);
}

AesBlock Aes128::Encrypt(const AesBlock& plain) {
    AesBlock cipher{};
    ULONG length = 0;
    if (!Succeeded(BCryptEncrypt(state_->key, const_cast<PUCHAR>(plain.data()),
                                 static_cast<ULONG>(plain.size()), nullptr, nullptr, 0,
                                 cipher.data(), static_cast<ULONG>(cipher.size()), &length, 0)) ||
        length != cipher.size())
        throw std::runtime_error("AES-128 encryption failed");
    return cipher;
}

Sha256Digest Sha256(std::string_view bytes) {
    Sha256Digest digest{};
    if (!Succeeded(BCryptHash(
            Sha256Provider(), nullptr, 0, reinterpret_cast<PUCHAR>(const_cast<char*>(bytes.data())),
            static_cast<ULONG>(bytes.size()), digest.data(), static_cast<ULONG>(digest.size()))))
        throw std::runtime_error("SHA-256 is not available from CNG");
    return digest;
}

} // namespace vessaro::issuing
