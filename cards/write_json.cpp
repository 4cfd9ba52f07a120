// SPDX-License-Identifier: GPL-3.0-or-later
// Reader JSON, "mfc v2": the card's identity, every block, and each sector's keys and access
// conditions. Readers load only "blocks"; "SectorKeys" is there for people and is labelled as
// the reader labels it, trailer − 3 to trailer even in a 4K card's large sectors.
#include <nlohmann/json.hpp>

#include "cards/writer_parts.h"
#include "rules/access_text.h"
#include "rules/card_safety.h"

namespace vessaro::cards::detail {
namespace {

using Json = nlohmann::ordered_json;

// The data table's condition codes (read, write, increment, decrement): 0 key A or B, 1 key B,
// 2 never.
std::string DataText(const AccessBits& bits) {
    static constexpr std::string_view kOperations[] = {"read", "write", "increment",
                                                       "decrement transfer restore"};
    static constexpr std::string_view kKeys[] = {"AB", "B"};
    const std::string codes = DataConditionsForBits(BitKey(bits)).value_or("2222");
    std::string text;
    for (std::size_t i = 0; i < codes.size(); ++i) {
        if (codes[i] == '2')
            continue;
        text += text.empty() ? "" : "; ";
        text += std::string(kOperations[i]) + " " + std::string(kKeys[codes[i] - '0']);
    }
    return text.empty() ? "never" : text;
}

// Who may read and write key A, the access bits and key B, from the data sheet's trailer table
// in bit order 000 to 111; "-" for never.
std::string TrailerText(const AccessBits& bits) {
    struct Row {
        std::string_view keyARead, keyAWrite, accessRead, accessWrite, keyBRead, keyBWrite;
    };
    static constexpr Row kRows[] = {
        {"-", "A", "A", "-", "A", "A"},  {"-", "A", "A", "A", "A", "A"},
        {"-", "-", "A", "-", "A", "-"},  {"-", "B", "AB", "B", "-", "B"},
        {"-", "B", "AB", "-", "-", "B"}, {"-", "-", "AB", "B", "-", "-"},
        {"-", "-", "AB", "-", "-", "-"}, {"-", "-", "AB", "-", "-", "-"},
    };
    const Row& row = kRows[bits.C1 * 4 + bits.C2 * 2 + bits.C3];
    const auto part = [](std::string_view what, std::string_view read, std::string_view write) {
        std::string text(what);
        if (read != "-")
            text += " read " + std::string(read);
        if (write != "-")
            text += std::string(read != "-" ? "," : "") + " write " + std::string(write);
        return read == "-" && write == "-" ? text + " never" : text;
    };
    return part("key A", row.keyARead, row.keyAWrite) + "; " +
           part("access bits", row.accessRead, row.accessWrite) + "; " +
           part("key B", row.keyBRead, row.keyBWrite);
}

Json AccessConditionsText(const Dump& dump, int sector) {
    const int trailer = TrailerBlock(sector);
    const auto bytes = dump.Block(trailer);
    const std::string access = HexText(bytes.subspan(6, 4));
    const std::u16string wide(access.begin(), access.end());
    const bool valid = CheckAccessText(wide).verdict == AccessTextCheck::Verdict::Valid;
    const SectorBits bits = InterpretAccessText(wide);
    Json text = Json::object();
    for (int i = 0; i < 4; ++i) {
        const std::string label = "block" + std::to_string(trailer - 3 + i);
        if (!valid)
            text[label] = "invalid access bits";
        else
            text[label] = i == kTrailerBlock ? TrailerText(bits[kTrailerBlock])
                                             : DataText(bits[static_cast<std::size_t>(i)]);
    }
    text["UserData"] = HexText(bytes.subspan(9, 1));
    return text;
}

Json CardJson(const Dump& dump) {
    const CardIdentity identity = IdentityOf(dump);
    Json card = Json::object();
    if (identity.uid)
        card["UID"] = HexText(*identity.uid);
    if (identity.atqa)
        card["ATQA"] = HexText(*identity.atqa);
    if (identity.sak)
        card["SAK"] = HexText(std::span(&*identity.sak, 1));
    return card;
}

} // namespace

std::string WriteJson(const Dump& dump, CardKind card) {
    Json root;
    root["Created"] = "Vessaro";
    root["FileType"] = "mfc v2";
    root["Card"] = CardJson(dump);
    Json& blocks = root["blocks"] = Json::object();
    for (int block = 0; block < BlockCount(card); ++block)
        blocks[std::to_string(block)] = HexText(dump.Block(block));
    Json& keys = root["SectorKeys"] = Json::object();
    for (int sector = 0; sector < SectorCount(card); ++sector) {
        const auto trailer = dump.Block(TrailerBlock(sector));
        keys[std::to_string(sector)] = {
            {"KeyA", HexText(trailer.first(6))},
            {"KeyB", HexText(trailer.last(6))},
            {"AccessConditions", HexText(trailer.subspan(6, 4))},
            {"AccessConditionsText", AccessConditionsText(dump, sector)}};
    }
    return root.dump(2) + '\n';
}

} // namespace vessaro::cards::detail
