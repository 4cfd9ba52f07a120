// SPDX-License-Identifier: GPL-3.0-or-later
// OpenSSL's libcrypto, loaded on first use rather than when the program starts: the library's
// relocations alone cost every `vessaro-cli check` more than the rest of its start-up, and only
// issuing needs it (AES-128 for per-card keys, SHA-256 for the log).
#pragma once

#include <openssl/evp.h>

#include "issuing/ciphers.h"

namespace vessaro::issuing {

// The few functions issuing calls, with libcrypto's own signatures.
struct LibCrypto {
    decltype(&::EVP_CIPHER_CTX_new) cipherContextNew;
    decltype(&::EVP_CIPHER_CTX_free) cipherContextFree;
    decltype(&::EVP_CIPHER_CTX_set_padding) cipherContextSetPadding;
    decltype(&::EVP_EncryptInit_ex) encryptInit;
    decltype(&::EVP_EncryptUpdate) encryptUpdate;
    decltype(&::EVP_aes_128_ecb) aes128Ecb;
    decltype(&::EVP_Digest) digest;
    decltype(&::EVP_sha256) sha256;
};

// Loads the library the first time; throws LibraryMissing when it cannot.
const LibCrypto& Crypto();

} // namespace vessaro::issuing
