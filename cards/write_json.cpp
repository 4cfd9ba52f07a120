// SPDX-License-Identifier: GPL-3.0-or-later
// Reader JSON, "mfc v2": the card's identity, every block, and each sector's keys and access
// conditions. Readers load only "blocks"; "SectorKeys" is there for people and is labelled as
// the reader labels it, trailer − 3 to trailer even in a 4K card's large sectors.
//
// The file is written as text, two spaces an indent as the reader writes it: every value is
// upper-case hex or a fixed ASCII phrase with nothing to escape, and a document tree for a 4K
// card cost more than the rest of a conversion together. Reading the result back is tested.
#include <map>

#include "cards/trailer.h"
#include "cards/writer_parts.h"
#include "rules/access_text.h"
#include "rules/card_safety.h"

namespace vessaro::cards::detail {
namespace {

// Members of a JSON object, one a line, closed with the indent of its opening brace.
class ObjectText {
public:
    ObjectText(std::string& out, int depth) : out_(out), depth_(depth) { out_ += '{'; }
    ~ObjectText() {
        out_ += '\n';
        out_.append(static_cast<std::size_t>(2 * depth_), ' ');
        out_ += '}';
    }
    ObjectText(const ObjectText&) = delete;
    ObjectText& operator=(const ObjectText&) = delete;

    // "key": and the value to follow.
    std::string& Key(std::string_view key) {
        out_ += first_ ? "\n" : ",\n";
        first_ = false;
        out_.append(static_cast<std::size_t>(2 * (depth_ + 1)), ' ');
        out_ += '"';
        out_ += key;
        out_ += "\": ";
        return out_;
    }
    void String(std::string_view key, std::string_view value) {
        Key(key) += '"';
        out_ += value;
        out_ += '"';
    }
    int Depth() const { return depth_ + 1; }

private:
    std::string& out_;
    int depth_;
    bool first_ = true;
};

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

} // namespace

AccessDescriptions DescribeAccess(const std::string& access) {
    const std::u16string wide(access.begin(), access.end());
    AccessDescriptions texts;
    if (CheckAccessText(wide).verdict != AccessTextCheck::Verdict::Valid) {
        texts.fill("invalid access bits");
        return texts;
    }
    const SectorBits bits = InterpretAccessText(wide);
    for (std::size_t i = 0; i < 3; ++i)
        texts[i] = DataText(bits[i]);
    texts[kTrailerBlock] = TrailerText(bits[kTrailerBlock]);
    return texts;
}

namespace {

// Sectors mostly share their access bytes; each is described once.
using DescriptionCache = std::map<std::string, AccessDescriptions, std::less<>>;

void AppendAccessConditionsText(ObjectText& parent, const Dump& dump, int sector,
                                DescriptionCache& cache) {
    const int trailer = TrailerBlock(sector);
    // The writer has filled every unknown byte by now.
    const std::string access = HexText(*Trailer::OfBlock(dump.Block(trailer)).Access());
    auto found = cache.find(std::string_view(access).substr(0, 6));
    if (found == cache.end())
        found = cache.emplace(access.substr(0, 6), DescribeAccess(access)).first;
    ObjectText text(parent.Key("AccessConditionsText"), parent.Depth());
    for (int i = 0; i < 4; ++i)
        text.String("block" + std::to_string(trailer - 3 + i),
                    found->second[static_cast<std::size_t>(i)]);
    text.String("UserData", std::string_view(access).substr(6));
}

void AppendCard(ObjectText& root, const Dump& dump) {
    const CardIdentity identity = IdentityOf(dump);
    ObjectText card(root.Key("Card"), root.Depth());
    if (identity.uid)
        card.String("UID", HexText(*identity.uid));
    if (identity.atqa)
        card.String("ATQA", HexText(*identity.atqa));
    if (identity.sak)
        card.String("SAK", HexText(std::span(&*identity.sak, 1)));
}

void AppendBlocks(ObjectText& root, const Dump& dump, CardKind card) {
    ObjectText blocks(root.Key("blocks"), root.Depth());
    std::string digits;
    for (int block = 0; block < BlockCount(card); ++block) {
        digits.clear();
        AppendBlockDigits(digits, dump, block);
        blocks.String(std::to_string(block), digits);
    }
}

void AppendSectorKeys(ObjectText& root, const Dump& dump, CardKind card) {
    ObjectText keys(root.Key("SectorKeys"), root.Depth());
    DescriptionCache cache;
    for (int sector = 0; sector < SectorCount(card); ++sector) {
        const Trailer trailer = Trailer::OfBlock(dump.Block(TrailerBlock(sector)));
        ObjectText entry(keys.Key(std::to_string(sector)), keys.Depth());
        entry.String("KeyA", HexText(*trailer.KeyA()));
        entry.String("KeyB", HexText(*trailer.KeyB()));
        entry.String("AccessConditions", HexText(*trailer.Access()));
        AppendAccessConditionsText(entry, dump, sector, cache);
    }
}

} // namespace

std::string WriteJson(const Dump& dump, CardKind card) {
    std::string out;
    out.reserve(static_cast<std::size_t>(BlockCount(card)) * 48 +
                static_cast<std::size_t>(SectorCount(card)) * 700);
    {
        ObjectText root(out, 0);
        root.String("Created", "Vessaro");
        root.String("FileType", "mfc v2");
        AppendCard(root, dump);
        AppendBlocks(root, dump, card);
        AppendSectorKeys(root, dump, card);
    }
    return out + '\n';
}

} // namespace vessaro::cards::detail
