// SPDX-License-Identifier: GPL-3.0-or-later
#include "cards/card_number.h"

#include <cstdio>

#include "cards/dump.h"

namespace vessaro::cards {
namespace {

using Bytes = std::vector<std::uint8_t>;

std::uint64_t BigEndian(std::span<const std::uint8_t> bytes) {
    std::uint64_t number = 0;
    for (std::uint8_t byte : bytes)
        number = number << 8 | byte;
    return number;
}

std::string Padded(std::uint64_t number, int digits) {
    char text[24];
    std::snprintf(text, sizeof text, "%0*llu", digits, static_cast<unsigned long long>(number));
    return text;
}

std::string Wiegand(std::span<const std::uint8_t> facility, std::span<const std::uint8_t> card,
                    int facilityDigits) {
    return Padded(BigEndian(facility), facilityDigits) + "," + Padded(BigEndian(card), 5);
}

std::string Suffixed(std::string_view form, ByteOrder order) {
    return std::string(form) + (order == ByteOrder::Reversed ? "-reversed" : "");
}

std::string OrderLabel(ByteOrder order) {
    return order == ByteOrder::Reversed ? "，反序" : "，卡片顺序";
}

// The decimal and Wiegand forms of four bytes read in one order.
void AddFourByteForms(std::vector<CardNumber>& numbers, const Bytes& four, ByteOrder order,
                      std::string_view of) {
    const std::span<const std::uint8_t> all(four);
    const auto last3 = all.last(3);
    const std::string ofText(of);
    numbers.push_back({Suffixed("dec10", order), Padded(BigEndian(all), 10), order, HexText(all),
                       "十位十进制（8H10D" + OrderLabel(order) + ofText + "）"});
    numbers.push_back({Suffixed("dec8", order), Padded(BigEndian(last3), 8), order, HexText(last3),
                       "八位十进制（6H8D" + OrderLabel(order) + ofText + "）"});
    numbers.push_back({Suffixed("w26", order), Wiegand(last3.first(1), last3.last(2), 3), order,
                       HexText(last3), "韦根 26（设施码,卡号" + OrderLabel(order) + ofText + "）"});
    numbers.push_back({Suffixed("w34", order), Wiegand(all.first(2), all.last(2), 5), order,
                       HexText(all), "韦根 34（设施码,卡号" + OrderLabel(order) + ofText + "）"});
}

} // namespace

std::string_view ByteOrderName(ByteOrder order) {
    return order == ByteOrder::Reversed ? "reversed" : "card";
}

bool NumbersOfLastBytes(std::span<const std::uint8_t> uid) {
    return uid.size() > 4;
}

std::vector<CardNumber> CardNumbers(std::span<const std::uint8_t> uid) {
    std::vector<CardNumber> numbers;
    if (uid.empty())
        return numbers;
    const Bytes inOrder(uid.begin(), uid.end());
    const Bytes reversed(uid.rbegin(), uid.rend());
    numbers.push_back(
        {"hex", HexText(inOrder), ByteOrder::Card, HexText(inOrder), "十六进制（卡片顺序）"});
    numbers.push_back({"hex-reversed", HexText(reversed), ByteOrder::Reversed, HexText(reversed),
                       "十六进制（反序）"});
    if (uid.size() < 4)
        return numbers;
    // A longer UID's last four bytes, as a four-byte reader takes such a card.
    const Bytes base(uid.end() - 4, uid.end());
    const Bytes baseReversed(base.rbegin(), base.rend());
    const std::string of = NumbersOfLastBytes(uid) ? "，取 UID 的后 4 字节" : "";
    std::vector<CardNumber> forward, backward;
    AddFourByteForms(forward, base, ByteOrder::Card, of);
    AddFourByteForms(backward, baseReversed, ByteOrder::Reversed, of);
    for (std::size_t i = 0; i < forward.size(); ++i) {
        numbers.push_back(std::move(forward[i]));
        numbers.push_back(std::move(backward[i]));
    }
    return numbers;
}

} // namespace vessaro::cards
