// SPDX-License-Identifier: GPL-3.0-or-later
#include "issuing/key_diversification.h"

#include "issuing/ciphers.h"

#include <algorithm>
#include <stdexcept>

namespace vessaro::issuing {
namespace {

constexpr std::size_t kPaddedInput = 32;
constexpr std::uint8_t kCmacRb = 0x87;

AesBlock ShiftedLeft(const AesBlock& block) {
    AesBlock shifted{};
    for (std::size_t i = 0; i < block.size(); ++i) {
        const std::uint8_t carry = i + 1 < block.size() ? block[i + 1] >> 7 : 0;
        shifted[i] = static_cast<std::uint8_t>((block[i] << 1) | carry);
    }
    if (block[0] & 0x80)
        shifted.back() ^= kCmacRb;
    return shifted;
}

} // namespace

AesKey DiversifyAes128(const AesKey& master, std::span<const std::uint8_t> input) {
    if (input.empty() || input.size() >= kPaddedInput)
        throw std::invalid_argument("the diversification input must be 1 to 31 bytes");
    Aes128 aes(master);
    const AesBlock k1 = ShiftedLeft(aes.Encrypt(AesBlock{}));
    const AesBlock k2 = ShiftedLeft(k1);
    std::array<std::uint8_t, kPaddedInput> data{};
    data[0] = 0x01;
    std::copy(input.begin(), input.end(), data.begin() + 1);
    const std::size_t length = input.size() + 1;
    if (length < kPaddedInput)
        data[length] = 0x80;
    const AesBlock& subkey = length < kPaddedInput ? k2 : k1;
    for (std::size_t i = 0; i < subkey.size(); ++i)
        data[subkey.size() + i] ^= subkey[i];
    AesBlock chain{};
    for (std::size_t at = 0; at < data.size(); at += chain.size()) {
        for (std::size_t i = 0; i < chain.size(); ++i)
            chain[i] ^= data[at + i];
        chain = aes.Encrypt(chain);
    }
    return chain;
}

std::vector<std::uint8_t> SectorKeyInput(std::span<const std::uint8_t> uid, int sector,
                                         reader::KeyKind kind,
                                         std::span<const std::uint8_t> system) {
    std::vector<std::uint8_t> input(uid.begin(), uid.end());
    input.push_back(static_cast<std::uint8_t>(sector));
    input.push_back(kind == reader::KeyKind::A ? 0x0A : 0x0B);
    input.insert(input.end(), system.begin(), system.end());
    return input;
}

reader::Key DeriveSectorKey(const AesKey& master, std::span<const std::uint8_t> uid, int sector,
                            reader::KeyKind kind, std::span<const std::uint8_t> system) {
    const AesKey diversified = DiversifyAes128(master, SectorKeyInput(uid, sector, kind, system));
    reader::Key key{};
    std::copy_n(diversified.begin(), key.size(), key.begin());
    return key;
}

} // namespace vessaro::issuing
