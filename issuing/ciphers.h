// SPDX-License-Identifier: GPL-3.0-or-later
// The two primitives issuing needs, from the system's own cryptography: OpenSSL's libcrypto on
// Linux (loaded on first use, libcrypto.h), CNG (bcrypt.dll) on Windows. Both are checked
// against the same published vectors.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <stdexcept>
#include <string_view>
#include <utility>

#include "texts/issuing_texts.h"

namespace vessaro::issuing {

// The system's cryptography library cannot be loaded or lacks a function: the code and its
// parameters, and what() its sentence (texts/issuing_texts.h).
class LibraryMissing : public std::runtime_error {
public:
    LibraryMissing(texts::CryptoText text, texts::CryptoTextParams params)
        : std::runtime_error(texts::Sentence(text, params)), text_(text),
          params_(std::move(params)) {}
    texts::CryptoText text() const { return text_; }
    const texts::CryptoTextParams& params() const { return params_; }

private:
    texts::CryptoText text_;
    texts::CryptoTextParams params_;
};

using AesBlock = std::array<std::uint8_t, 16>;
using Sha256Digest = std::array<std::uint8_t, 32>;

// AES-128 of single blocks under one key (ECB, no padding): the chaining is the caller's.
// Throws std::runtime_error when the system offers no AES-128.
class Aes128 {
public:
    explicit Aes128(const AesBlock& key);
    ~Aes128();
    Aes128(const Aes128&) = delete;
    Aes128& operator=(const Aes128&) = delete;

    AesBlock Encrypt(const AesBlock& plain);

private:
    struct State;
    std::unique_ptr<State> state_;
};

Sha256Digest Sha256(std::string_view bytes);

} // namespace vessaro::issuing
