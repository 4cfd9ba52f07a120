// SPDX-License-Identifier: GPL-3.0-or-later
#include "issuing/libcrypto.h"

#include <dlfcn.h>
#include <openssl/opensslv.h>

#include <stdexcept>
#include <string>

namespace vessaro::issuing {
namespace {

// The soname of the major version the program was built against, whose ABI the headers give.
const std::string kLibraryName = "libcrypto.so." + std::to_string(OPENSSL_VERSION_MAJOR);

std::string LoaderError() {
    const char* error = ::dlerror();
    return error ? error : "未知原因";
}

template <typename Function> void Resolve(void* library, const char* name, Function& function) {
    void* address = ::dlsym(library, name);
    if (!address)
        throw LibraryMissing(texts::CryptoText::FunctionMissing,
                             {.library = kLibraryName, .function = name, .detail = LoaderError()});
    function = reinterpret_cast<Function>(address);
}

LibCrypto Load() {
    // Never closed: the functions stay in use until the program ends.
    void* library = ::dlopen(kLibraryName.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!library)
        throw LibraryMissing(texts::CryptoText::NotLoaded,
                             {.library = kLibraryName, .detail = LoaderError()});
    LibCrypto crypto{};
    Resolve(library, "EVP_CIPHER_CTX_new", crypto.cipherContextNew);
    Resolve(library, "EVP_CIPHER_CTX_free", crypto.cipherContextFree);
    Resolve(library, "EVP_CIPHER_CTX_set_padding", crypto.cipherContextSetPadding);
    Resolve(library, "EVP_EncryptInit_ex", crypto.encryptInit);
    Resolve(library, "EVP_EncryptUpdate", crypto.encryptUpdate);
    Resolve(library, "EVP_aes_128_ecb", crypto.aes128Ecb);
    Resolve(library, "EVP_Digest", crypto.digest);
    Resolve(library, "EVP_sha256", crypto.sha256);
    return crypto;
}

} // namespace

const LibCrypto& Crypto() {
    static const LibCrypto crypto = Load();
    return crypto;
}

} // namespace vessaro::issuing
