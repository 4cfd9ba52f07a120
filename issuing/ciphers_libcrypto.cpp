// SPDX-License-Identifier: GPL-3.0-or-later
#include "issuing/ciphers.h"

#include <algorithm>
#include <stdexcept>

#include "issuing/libcrypto.h"

namespace vessaro::issuing {

struct Aes128::State {
    struct Free {
        void operator()(EVP_CIPHER_CTX* owned) const { Crypto().cipherContextFree(owned); }
    };
    std::unique_ptr<EVP_CIPHER_CTX, Free> context;
};

Aes128::Aes128(const AesBlock& key) : state_(std::make_unique<State>()) {
    const LibCrypto& crypto = Crypto();
    state_->context.reset(crypto.cipherContextNew());
    if (!state_->context ||
        crypto.encryptInit(state_->context.get(), crypto.aes128Ecb(), nullptr, key.data(),
                           nullptr) != 1 ||
        crypto.cipherContextSetPadding(state_->context.get(), 0) != 1)
        throw std::runtime_error("AES-128 is not available from libcrypto");
}

Aes128::~Aes128() = default;

AesBlock Aes128::Encrypt(const AesBlock& plain) {
    AesBlock cipher{};
    int length = 0;
    if (Crypto().encryptUpdate(state_->context.get(), cipher.data(), &length, plain.data(),
                               static_cast<int>(plain.size())) != 1 ||
        length != static_cast<int>(cipher.size()))
        throw std::runtime_error("AES-128 encryption failed");
    return cipher;
}

Sha256Digest Sha256(std::string_view bytes) {
    std::array<unsigned char, EVP_MAX_MD_SIZE> digest{};
    unsigned int length = 0;
    const LibCrypto& crypto = Crypto();
    if (crypto.digest(bytes.data(), bytes.size(), digest.data(), &length, crypto.sha256(),
                      nullptr) != 1 ||
        length != Sha256Digest{}.size())
        throw std::runtime_error("SHA-256 is not available from libcrypto");
    Sha256Digest result{};
    std::copy_n(digest.begin(), result.size(), result.begin());
    return result;
}

} // namespace vessaro::issuing
