// SPDX-License-Identifier: GPL-3.0-or-later
// Rewriting only the blocks an edit changed, in the file's own content. The content has been
// read as a dump already, so what is found here is known to be well formed; each format says
// where a block's text is, how a block is written there, and where one the file left out goes.
#include <algorithm>
#include <charconv>
#include <map>
#include <set>

#include "cards/dump_edit.h"
#include "cards/reader_parts.h"
#include "cards/writer_parts.h"

namespace vessaro::cards {
namespace {

using detail::ContentLines;
using detail::Line;
using detail::Trim;

// A stretch of the content, and what goes there instead.
struct Replacement {
    std::size_t at = 0, size = 0;
    std::string text;
    int block = 0; // keeps insertions at one place in block order
};

struct Place {
    std::size_t at = 0, size = 0;
};

std::size_t OffsetOf(std::string_view content, std::string_view part) {
    return static_cast<std::size_t>(part.data() - content.data());
}

std::size_t LineStart(std::string_view content, std::size_t at) {
    const std::size_t newline = content.rfind('\n', at == 0 ? 0 : at - 1);
    return at == 0 || newline == std::string_view::npos ? 0 : newline + 1;
}

// Where the line holding `at` ends, past its line break.
std::size_t NextLineStart(std::string_view content, std::size_t at) {
    const std::size_t newline = content.find('\n', at);
    return newline == std::string_view::npos ? content.size() : newline + 1;
}

// A decimal number as the readers take one, nullopt for anything else.
std::optional<int> Decimal(std::string_view text) {
    int value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (text.empty() || error != std::errc() || end != text.data() + text.size())
        return std::nullopt;
    return value;
}

std::string LineBreak(std::string_view content) {
    return content.find("\r\n") != std::string_view::npos ? "\r\n" : "\n";
}

// Text inserted at `at` starts on a line of its own.
std::string OnItsOwnLine(std::string_view content, std::size_t at, std::string text) {
    return at > 0 && content[at - 1] != '\n' ? LineBreak(content) + text : text;
}

bool SameBlock(const Dump& a, const Dump& b, int block) {
    const auto aBytes = a.Block(block), bBytes = b.Block(block);
    const std::size_t base = static_cast<std::size_t>(block) * kBlockSize;
    for (std::size_t i = 0; i < kBlockSize; ++i) {
        const std::uint8_t digits = a.KnownDigits(base + i);
        if (digits != b.KnownDigits(base + i) || ((aBytes[i] ^ bBytes[i]) & digits) != 0)
            return false;
    }
    return true;
}

std::string Digits(const Dump& dump, int block) {
    std::string text;
    detail::AppendBlockDigits(text, dump, block);
    return text;
}

// "1A 2B ?? …", as tag files write a block.
std::string SpacedBytes(const Dump& dump, int block) {
    static constexpr char kDigits[] = "0123456789ABCDEF";
    const auto bytes = dump.Block(block);
    const auto known = dump.KnownFlags(block);
    std::string text;
    for (std::size_t i = 0; i < kBlockSize; ++i) {
        text += i == 0 ? "" : " ";
        text += known[i] ? std::string{kDigits[bytes[i] >> 4], kDigits[bytes[i] & 0xF]} : "??";
    }
    return text;
}

// --- raw binaries and emulator text: every block in its place ------------------------------

std::vector<Replacement> PatchBin(const std::vector<int>& changed, const Dump& dump) {
    std::vector<Replacement> out;
    for (int block : changed) {
        const auto bytes = dump.Block(block);
        out.push_back({static_cast<std::size_t>(block) * kBlockSize, kBlockSize,
                       std::string(bytes.begin(), bytes.end()), block});
    }
    return out;
}

std::vector<Replacement> PatchEml(std::string_view content, const std::vector<int>& changed,
                                  const Dump& dump) {
    const std::vector<Line> lines = ContentLines(content);
    std::vector<Replacement> out;
    for (int block : changed) {
        const std::string_view text = lines[static_cast<std::size_t>(block)].text;
        out.push_back({OffsetOf(content, text), text.size(), Digits(dump, block), block});
    }
    return out;
}

// --- phone-app text: sectors under headers, an unread sector left out ----------------------

std::vector<Replacement> PatchMct(std::string_view content, const std::vector<int>& changed,
                                  const Dump& dump) {
    std::map<int, Place> blockLines;
    std::map<int, std::size_t> headers; // sector -> where its header's line starts
    int sector = -1, block = 0;
    for (const Line& line : ContentLines(content)) {
        if (line.text.starts_with('+')) {
            sector = Decimal(Trim(line.text.substr(line.text.find(':') + 1))).value_or(0);
            headers[sector] = LineStart(content, OffsetOf(content, line.text));
            block = FirstBlock(sector);
        } else {
            blockLines[block++] = {OffsetOf(content, line.text), line.text.size()};
        }
    }
    std::vector<Replacement> out;
    std::set<int> added;
    const std::string eol = LineBreak(content);
    for (int changedBlock : changed) {
        if (const auto found = blockLines.find(changedBlock); found != blockLines.end()) {
            out.push_back(
                {found->second.at, found->second.size, Digits(dump, changedBlock), changedBlock});
            continue;
        }
        const int missing = SectorOfBlock(changedBlock);
        if (!added.insert(missing).second)
            continue;
        const auto next = headers.upper_bound(missing);
        const std::size_t at = next == headers.end() ? content.size() : next->second;
        std::string text = "+Sector: " + std::to_string(missing) + eol;
        for (int b = FirstBlock(missing); b <= TrailerBlock(missing); ++b)
            text += Digits(dump, b) + eol;
        out.push_back({at, 0, OnItsOwnLine(content, at, std::move(text)), changedBlock});
    }
    return out;
}

// --- tag files: "Block N: …" lines, a block the tag left out missing ------------------------

std::vector<Replacement> PatchNfc(std::string_view content, const std::vector<int>& changed,
                                  const Dump& dump) {
    std::map<int, Place> values;
    std::map<int, std::size_t> lineEnds;
    for (const Line& line : ContentLines(content)) {
        // As the reader takes a line: "Block N" before the colon, blanks trimmed.
        const std::size_t colon = line.text.find(':');
        const std::string_view key = Trim(line.text.substr(0, colon));
        const auto number = key.starts_with("Block ") ? Decimal(key.substr(6)) : std::nullopt;
        if (colon == std::string_view::npos || !number)
            continue;
        const int block = *number;
        const std::string_view value = Trim(line.text.substr(colon + 1));
        values[block] = {OffsetOf(content, value), value.size()};
        lineEnds[block] = NextLineStart(content, OffsetOf(content, line.text));
    }
    std::vector<Replacement> out;
    for (int block : changed) {
        if (const auto found = values.find(block); found != values.end()) {
            out.push_back({found->second.at, found->second.size, SpacedBytes(dump, block), block});
            continue;
        }
        // After the block before it, else before the first block, else at the end.
        std::size_t at = content.size();
        if (auto after = lineEnds.lower_bound(block); after != lineEnds.begin())
            at = std::prev(after)->second;
        else if (!values.empty())
            at = LineStart(content, values.begin()->second.at);
        const std::string text =
            "Block " + std::to_string(block) + ": " + SpacedBytes(dump, block) + LineBreak(content);
        out.push_back({at, 0, OnItsOwnLine(content, at, text), block});
    }
    return out;
}

// --- reader JSON: string values found by their keys ----------------------------------------

struct JsonString {
    std::size_t keyAt = 0; // the opening quote of the member's key
    Place value;           // inside the quotes
};

constexpr char kPathSeparator = '\x1F';

// Every string value that is an object member, by the keys that lead to it. The parser has
// accepted the content, so it is well formed; walked with a stack, not by recursion, for a file
// may nest deeply. A key given twice counts as the parser counts it: the last copy.
std::map<std::string, JsonString> JsonStrings(std::string_view content) {
    struct Frame {
        bool object;
        std::string key;
        std::size_t keyAt = 0;
        bool haveKey = false;
    };
    std::vector<Frame> frames;
    std::map<std::string, JsonString> strings;
    const auto path = [&] {
        std::string joined;
        for (const Frame& frame : frames)
            joined += (joined.empty() ? "" : std::string(1, kPathSeparator)) +
                      (frame.object ? frame.key : std::string("[]"));
        return joined;
    };
    std::size_t at = 0;
    while (at < content.size()) {
        const char c = content[at];
        if (c == '{' || c == '[') {
            frames.push_back({c == '{', {}, 0, false});
            ++at;
        } else if (c == '}' || c == ']') {
            if (!frames.empty())
                frames.pop_back();
            ++at;
        } else if (c == ',') {
            if (!frames.empty())
                frames.back().haveKey = false;
            ++at;
        } else if (c == '"') {
            std::size_t end = at + 1;
            while (end < content.size() && content[end] != '"')
                end += content[end] == '\\' ? 2 : 1;
            end = std::min(end, content.size());
            const Place inside{at + 1, end - at - 1};
            if (!frames.empty() && frames.back().object && !frames.back().haveKey) {
                frames.back().key = std::string(content.substr(inside.at, inside.size));
                frames.back().keyAt = at;
                frames.back().haveKey = true;
            } else if (!frames.empty() && frames.back().object) {
                strings[path()] = {frames.back().keyAt, inside};
            }
            at = end + 1;
        } else {
            ++at;
        }
    }
    return strings;
}

std::string JsonPath(std::initializer_list<std::string> keys) {
    std::string joined;
    for (const std::string& key : keys)
        joined += (joined.empty() ? "" : std::string(1, kPathSeparator)) + key;
    return joined;
}

// "KeyA", "KeyB", "AccessConditions" and its description, where the file has them: a reader
// ignores them, a person reads them.
void PatchSectorKeys(const std::map<std::string, JsonString>& strings, int sector, const Dump& dump,
                     std::vector<Replacement>& out) {
    const std::string digits = Digits(dump, TrailerBlock(sector));
    const std::string access = digits.substr(12, 8);
    const detail::AccessDescriptions texts = detail::DescribeAccess(access);
    std::vector<std::pair<std::string, std::string>> values = {
        {JsonPath({"SectorKeys", std::to_string(sector), "KeyA"}), digits.substr(0, 12)},
        {JsonPath({"SectorKeys", std::to_string(sector), "KeyB"}), digits.substr(20, 12)},
        {JsonPath({"SectorKeys", std::to_string(sector), "AccessConditions"}), access},
        {JsonPath({"SectorKeys", std::to_string(sector), "AccessConditionsText", "UserData"}),
         access.substr(6)},
    };
    for (int i = 0; i < 4; ++i)
        values.emplace_back(JsonPath({"SectorKeys", std::to_string(sector), "AccessConditionsText",
                                      "block" + std::to_string(TrailerBlock(sector) - 3 + i)}),
                            texts[static_cast<std::size_t>(i)]);
    for (auto& [key, text] : values) {
        if (const auto found = strings.find(key); found != strings.end())
            out.push_back({found->second.value.at, found->second.value.size, std::move(text),
                           TrailerBlock(sector)});
    }
}

std::vector<Replacement> PatchJson(std::string_view content, const std::vector<int>& changed,
                                   const Dump& dump) {
    const std::map<std::string, JsonString> strings = JsonStrings(content);
    std::map<int, JsonString> blocks;
    for (int block = 0; block < BlockCount(dump.Card()); ++block) {
        if (const auto found = strings.find(JsonPath({"blocks", std::to_string(block)}));
            found != strings.end())
            blocks[block] = found->second;
    }
    std::vector<Replacement> out;
    for (int block : changed) {
        if (TrailerBlock(SectorOfBlock(block)) == block)
            PatchSectorKeys(strings, SectorOfBlock(block), dump, out);
        if (const auto found = blocks.find(block); found != blocks.end()) {
            out.push_back(
                {found->second.value.at, found->second.value.size, Digits(dump, block), block});
            continue;
        }
        if (blocks.empty())
            continue; // the reader takes no file without blocks; the check after the patch tells
        // A member of its own after the block before it, or before the first one, indented as
        // that one is.
        const std::string member =
            '"' + std::to_string(block) + "\": \"" + Digits(dump, block) + '"';
        const auto after = blocks.lower_bound(block);
        const JsonString& beside =
            after == blocks.begin() ? after->second : std::prev(after)->second;
        const std::size_t lineAt = LineStart(content, beside.keyAt);
        const std::string indent(content.substr(lineAt, beside.keyAt - lineAt));
        const bool first = after == blocks.begin();
        const std::size_t valueEnd = beside.value.at + beside.value.size + 1;
        out.push_back({first ? beside.keyAt : valueEnd, 0,
                       first ? member + ',' + LineBreak(content) + indent
                             : ',' + LineBreak(content) + indent + member,
                       block});
    }
    return out;
}

std::vector<Replacement> Replacements(std::string_view content, const std::vector<int>& changed,
                                      const Dump& dump) {
    switch (dump.Format()) {
    case DumpFormat::Bin:
        return PatchBin(changed, dump);
    case DumpFormat::Eml:
        return PatchEml(content, changed, dump);
    case DumpFormat::Json:
        return PatchJson(content, changed, dump);
    case DumpFormat::Mct:
        return PatchMct(content, changed, dump);
    case DumpFormat::Nfc:
        break;
    }
    return PatchNfc(content, changed, dump);
}

bool SameBlocks(const Dump& a, const Dump& b) {
    if (BlockCount(a.Card()) != BlockCount(b.Card()))
        return false;
    for (int block = 0; block < BlockCount(a.Card()); ++block) {
        if (!SameBlock(a, b, block))
            return false;
    }
    return true;
}

} // namespace

std::variant<std::string, WriteError> PatchedContent(std::string_view content, const Dump& dump) {
    ReadResult read = ReadDump(content, dump.Format());
    const Dump* original = std::get_if<Dump>(&read);
    std::vector<int> changed;
    const int blocks =
        original ? std::min(BlockCount(dump.Card()), BlockCount(original->Card())) : 0;
    for (int block = 0; block < blocks; ++block) {
        if (!SameBlock(*original, dump, block))
            changed.push_back(block);
    }
    // A format without placeholders takes no unknown byte into a block it rewrites; the whole
    // dump's writing refuses it and names the blocks.
    const bool unknownInChanged =
        std::any_of(changed.begin(), changed.end(), [&](int block) { return !dump.Known(block); });
    if (unknownInChanged && !HoldsPlaceholders(dump.Format()))
        return WriteDump(dump, dump.Format(), {std::nullopt, dump.Card()});
    std::string patched(content);
    if (original) {
        std::vector<Replacement> replacements = Replacements(content, changed, dump);
        std::stable_sort(replacements.begin(), replacements.end(),
                         [](const Replacement& a, const Replacement& b) {
                             return a.at != b.at ? a.at < b.at : a.block < b.block;
                         });
        for (auto it = replacements.rbegin(); it != replacements.rend(); ++it)
            patched.replace(it->at, it->size, it->text);
    }
    // What the patch gives is read as a reader would; where that is not the dump (a spelling of
    // a key the patch does not know, a block a raw file cannot hold), the whole dump is written
    // in its format as it always could be.
    const ReadResult again = ReadDump(patched, dump.Format());
    if (const Dump* reread = std::get_if<Dump>(&again); reread && SameBlocks(*reread, dump))
        return patched;
    return WriteDump(dump, dump.Format(), {std::nullopt, dump.Card()});
}

} // namespace vessaro::cards
