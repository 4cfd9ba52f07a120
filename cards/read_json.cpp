// SPDX-License-Identifier: GPL-3.0-or-later
// Reader JSON: blocks come from "blocks" alone, keyed by decimal block numbers, as the reader
// that wrote them loads them again; "SectorKeys" is a description and is ignored.
#include <algorithm>
#include <nlohmann/json.hpp>
#include <optional>
#include <set>

#include "cards/reader_parts.h"

namespace vessaro::cards::detail {
namespace {

using nlohmann::json;

constexpr std::string_view kDumpFileTypes[] = {"mfcard", "mfc v2", "mfc v3"};

// Line numbers of offsets in the content, the line starts found once; JSON values carry no
// positions, and a person looks at a line.
class LineIndex {
public:
    explicit LineIndex(std::string_view content) : content_(content) {}

    std::size_t LineAt(std::size_t offset) {
        if (starts_.empty()) {
            starts_.push_back(0);
            for (std::size_t at = content_.find('\n'); at != std::string_view::npos;
                 at = content_.find('\n', at + 1))
                starts_.push_back(at + 1);
        }
        const auto after = std::upper_bound(starts_.begin(), starts_.end(), offset);
        return static_cast<std::size_t>(after - starts_.begin());
    }

    // The line where "name" first appears as a key after `after`, line 1 when it does not.
    std::size_t LineOfKey(std::string_view name, std::size_t after = 0) {
        const std::size_t at = KeyAt(name, after);
        return at == std::string_view::npos ? 1 : LineAt(at);
    }

    std::size_t KeyAt(std::string_view name, std::size_t after = 0) const {
        // Appended, not "\"" + name: GCC 12 at -O3 warns of an overlap there (-Wrestrict).
        std::string quoted(1, '"');
        quoted.append(name).push_back('"');
        return content_.find(quoted, after);
    }

    // The line of the last character, where a message about a missing ending points.
    std::size_t LastLine() { return LineAt(content_.empty() ? 0 : content_.size() - 1); }

private:
    std::string_view content_;
    std::vector<std::size_t> starts_;
};

// The parser's message without its bracketed id and its own position (which counts one line
// too many at the end of the input), and what it last read, quoted.
ReadTextParams ParserMessage(std::string_view what) {
    if (const std::size_t end = what.find("] "); end != std::string_view::npos)
        what.remove_prefix(end + 2);
    if (what.starts_with("parse error at ")) {
        if (const std::size_t colon = what.find(": "); colon != std::string_view::npos)
            what.remove_prefix(colon + 2);
    }
    constexpr std::string_view kLastRead = "; last read: '";
    std::string_view lastRead;
    if (const std::size_t at = what.find(kLastRead); at != std::string_view::npos) {
        lastRead = what.substr(at + kLastRead.size());
        if (lastRead.ends_with('\''))
            lastRead.remove_suffix(1);
        what = what.substr(0, at);
    }
    return {.found = lastRead.empty() ? std::string() : Quoted(lastRead),
            .detail = Excerpt(what, 200)};
}

std::optional<int> BlockNumber(std::string_view key) {
    if (key.empty() || key.size() > 3 || (key.size() > 1 && key[0] == '0'))
        return std::nullopt;
    int number = 0;
    for (char c : key) {
        if (c < '0' || c > '9')
            return std::nullopt;
        number = number * 10 + (c - '0');
    }
    return number < kMaxBlocks ? std::optional(number) : std::nullopt;
}

std::optional<ReadError> CheckFileType(LineIndex& lines, const json& root) {
    const auto type = root.find("FileType");
    if (type == root.end() || !type->is_string())
        return LineError(1, ReadText::JsonNoFileType);
    const auto& name = type->get_ref<const std::string&>();
    if (std::find(std::begin(kDumpFileTypes), std::end(kDumpFileTypes), name) ==
        std::end(kDumpFileTypes))
        return LineError(lines.LineOfKey("FileType"), ReadText::JsonFileType,
                         {.found = Quoted(name)});
    return std::nullopt;
}

std::optional<std::vector<std::uint8_t>> UidBytes(const std::string& text) {
    if (text.size() != 8 && text.size() != 14 && text.size() != 20)
        return std::nullopt;
    return ParseHex(text, {4, 10});
}

std::variant<std::optional<std::vector<std::uint8_t>>, ReadError> StatedUid(LineIndex& lines,
                                                                            const json& root) {
    const auto card = root.find("Card");
    if (card == root.end() || !card->is_object() || !card->contains("UID"))
        return std::nullopt;
    const json& uid = (*card)["UID"];
    std::optional<std::vector<std::uint8_t>> bytes;
    if (uid.is_string())
        bytes = UidBytes(uid.get<std::string>());
    if (!bytes)
        return LineError(lines.LineOfKey("UID"), ReadText::JsonBadUid);
    return bytes;
}

// ATQA and SAK are kept as stated when they are well formed; a tool that wrote them otherwise
// still wrote the blocks.
void TakeAtqaAndSak(const json& root, Dump& dump) {
    const auto card = root.find("Card");
    if (card == root.end() || !card->is_object())
        return;
    const auto text = [&](const char* key) {
        const auto value = card->find(key);
        return value != card->end() && value->is_string() ? value->get<std::string>()
                                                          : std::string();
    };
    if (const auto atqa = ParseHexArray<2>(text("ATQA")))
        dump.SetStatedAtqa(*atqa);
    if (const auto sak = ParseHexArray<1>(text("SAK")))
        dump.SetStatedSak((*sak)[0]);
}

ReadResult ReadBlocks(LineIndex& lines, const json& root) {
    const auto blocks = root.find("blocks");
    const std::size_t blocksAt = lines.KeyAt("blocks");
    if (blocks == root.end() || !blocks->is_object() || blocks->empty())
        return LineError(blocksAt == std::string_view::npos ? 1 : lines.LineAt(blocksAt),
                         ReadText::JsonNoBlocks);
    const std::size_t after = blocksAt == std::string_view::npos ? 0 : blocksAt;
    std::vector<std::pair<int, const std::string*>> found;
    found.reserve(blocks->size());
    for (const auto& [key, value] : blocks->items()) {
        const std::optional<int> number = BlockNumber(key);
        if (!number)
            return LineError(lines.LineOfKey(key, after), ReadText::JsonBadBlockNumber,
                             {.found = Quoted(key)});
        if (!value.is_string() || value.get_ref<const std::string&>().size() != 2 * kBlockSize)
            return LineError(lines.LineOfKey(key, after), ReadText::JsonBlockNotText,
                             {.block = *number});
        found.emplace_back(*number, &value.get_ref<const std::string&>());
    }
    int highest = 0;
    for (const auto& block : found)
        highest = std::max(highest, block.first);
    Dump dump(DumpFormat::Json, SmallestCardWithBlock(highest));
    for (const auto& [number, digits] : found) {
        if (!SetBlockFromDigits(dump, number, *digits))
            return LineError(lines.LineOfKey(std::to_string(number), after),
                             ReadText::JsonBlockNotHex,
                             {.found = Quoted(*digits), .block = number});
    }
    return dump;
}

// A key that an object holds twice. The parser keeps the last copy silently, so a blocking
// trailer given first would never be seen.
struct RepeatedKey {
    std::string key;
    bool block = false; // a key of "blocks"
};

class RepeatFinder {
public:
    bool Take(json::parse_event_t event, const json& parsed) {
        switch (event) {
        case json::parse_event_t::object_start:
            frames_.push_back({true, {}, {}});
            break;
        case json::parse_event_t::array_start:
            frames_.push_back({false, {}, {}});
            break;
        case json::parse_event_t::object_end:
        case json::parse_event_t::array_end:
            if (!frames_.empty())
                frames_.pop_back();
            break;
        case json::parse_event_t::key:
            TakeKey(parsed.get<std::string>());
            break;
        case json::parse_event_t::value:
            break;
        }
        return true;
    }

    const std::optional<RepeatedKey>& First() const { return first_; }

private:
    struct Frame {
        bool object;
        std::set<std::string> keys;
        std::string lastKey;
    };

    void TakeKey(std::string key) {
        if (frames_.empty())
            return;
        Frame& frame = frames_.back();
        const bool inBlocks = frames_.size() == 2 && frames_[0].lastKey == "blocks";
        if (!frame.keys.insert(key).second && !first_)
            first_ = RepeatedKey{key, inBlocks};
        frame.lastKey = std::move(key);
    }

    std::vector<Frame> frames_;
    std::optional<RepeatedKey> first_;
};

ReadError Repeated(LineIndex& lines, const RepeatedKey& repeated) {
    const std::size_t blocksAt = repeated.block ? lines.KeyAt("blocks") : 0;
    const std::size_t first =
        lines.KeyAt(repeated.key, blocksAt == std::string_view::npos ? 0 : blocksAt);
    const std::size_t second =
        first == std::string_view::npos ? first : lines.KeyAt(repeated.key, first + 1);
    const std::size_t line = second == std::string_view::npos ? 1 : lines.LineAt(second);
    ReadTextParams params{.found = Quoted(repeated.key)};
    if (first != std::string_view::npos)
        params.earlierLine = lines.LineAt(first);
    return LineError(line, repeated.block ? ReadText::JsonBlockRepeated : ReadText::JsonKeyRepeated,
                     std::move(params));
}

} // namespace

ReadResult ReadJson(std::string_view content) {
    LineIndex lines(content);
    RepeatFinder repeats;
    json root;
    try {
        root = json::parse(content, [&repeats](int, json::parse_event_t event, json& parsed) {
            return repeats.Take(event, parsed);
        });
    } catch (const json::parse_error& error) {
        // At the end of the input the parser points one past the last byte.
        const std::size_t at = error.byte == 0 ? 0 : error.byte - 1;
        return LineError(at >= content.size() ? lines.LastLine() : lines.LineAt(at),
                         ReadText::JsonInvalid, ParserMessage(error.what()));
    } catch (const json::exception& error) {
        // A number too large for any JSON reader; the parser gives no position for it.
        return LineError(1, ReadText::JsonInvalid, ParserMessage(error.what()));
    }
    if (const auto& repeated = repeats.First())
        return Repeated(lines, *repeated);
    if (!root.is_object())
        return LineError(1, ReadText::JsonNotAnObject);
    if (auto error = CheckFileType(lines, root))
        return *error;
    auto uid = StatedUid(lines, root);
    if (auto* error = std::get_if<ReadError>(&uid))
        return *error;
    ReadResult result = ReadBlocks(lines, root);
    auto& stated = std::get<std::optional<std::vector<std::uint8_t>>>(uid);
    if (auto* dump = std::get_if<Dump>(&result); dump && stated)
        dump->SetStatedUid(*stated);
    if (auto* dump = std::get_if<Dump>(&result))
        TakeAtqaAndSak(root, *dump);
    return result;
}

} // namespace vessaro::cards::detail
