// SPDX-License-Identifier: GPL-3.0-or-later
// Reader JSON: blocks come from "blocks" alone, keyed by decimal block numbers, as the reader
// that wrote them loads them again; "SectorKeys" is a description and is ignored.
#include <algorithm>
#include <nlohmann/json.hpp>
#include <optional>
#include <regex>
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

std::string ReplacedAll(std::string text, std::string_view from, std::string_view to) {
    for (std::size_t at = text.find(from); at != std::string::npos;
         at = text.find(from, at + to.size()))
        text.replace(at, from.size(), to);
    return text;
}

// The parser's words in Chinese. Its messages are made of these phrases and of tokens in single
// quotes; every token comes out starting with a Chinese word or quotation mark, so that nothing
// needs a space after "意外的" or "应为". What it last read is quoted apart, as the file's text.
std::string TranslatedParserWords(std::string text) {
    // A phrase with parts that vary is a regular expression, tried only where its plain part
    // is in the text: most messages hold few of the phrases, and a regular expression is dear.
    struct Phrase {
        std::string_view plain;
        std::optional<std::regex> varying;
        std::string_view chinese;
    };
    static const Phrase kPhrases[] = {
        {"syntax error while parsing object key - ", std::nullopt, "解析对象的键时出错："},
        {"syntax error while parsing object separator - ", std::nullopt,
         "解析对象的分隔符时出错："},
        {"syntax error while parsing object - ", std::nullopt, "解析对象时出错："},
        {"syntax error while parsing array - ", std::nullopt, "解析数组时出错："},
        {"syntax error while parsing value - ", std::nullopt, "解析值时出错："},
        {"number overflow parsing '", std::regex("number overflow parsing '(.*)'"),
         "数字超出范围：“$1”"},
        {"unexpected end of input", std::nullopt, "文件意外结束"},
        {"invalid literal", std::nullopt, "无效的字面量"},
        {"invalid string: missing closing quote", std::nullopt, "无效的字符串：缺少结尾的引号"},
        {"invalid string: '\\u' must be followed by 4 hex digits",
         std::regex("invalid string: '\\\\u' must be followed by 4 hex digits"),
         "无效的字符串：\\u 之后应有 4 位十六进制数字"},
        {"invalid string: control character ",
         std::regex("invalid string: control character (U\\+[0-9A-F]{4}) \\(([A-Z]+)\\) must be "
                    "escaped to (\\S+)"),
         "无效的字符串：控制字符 $1（$2）须转义为 $3"},
        {"invalid string: surrogate ",
         std::regex("invalid string: surrogate (\\S+) must be followed by (\\S+)"),
         "无效的字符串：代理项 $1 之后应为 $2"},
        {"invalid string: ill-formed UTF-8 byte", std::nullopt, "无效的字符串：不是 UTF-8 字节"},
        {"invalid string", std::nullopt, "无效的字符串"},
        {"invalid number; expected '+', '-', or digit after exponent",
         std::regex("invalid number; expected '\\+', '-', or digit after exponent"),
         "无效的数字：指数之后应为 “+”、“-” 或数字"},
        {"invalid number; expected digit after exponent sign", std::nullopt,
         "无效的数字：指数符号之后应为数字"},
        {"invalid number; expected digit after '",
         std::regex("invalid number; expected digit after '(.)'"), "无效的数字：“$1” 之后应为数字"},
        {"invalid number", std::nullopt, "无效的数字"},
        {"'[', '{', or a literal", std::regex("'\\[', '\\{', or a literal"), "“[”、“{” 或字面量"},
        {" literal", std::regex("(true|false|null) literal"), "字面量 $1"},
        {"string literal", std::nullopt, "字符串"},
        {"number literal", std::nullopt, "数字"},
        {"end of input", std::nullopt, "文件结尾"},
        {"unknown token", std::nullopt, "未知的记号"},
        {"<parse error>", std::nullopt, "无法解析的内容"},
        {"'", std::regex("'([\\[\\]{}:,])'"), "“$1”"},
        {"unexpected ", std::nullopt, "意外的"},
        {"; expected ", std::nullopt, "；应为"},
    };
    for (const auto& [plain, varying, chinese] : kPhrases) {
        if (text.find(plain) == std::string::npos)
            continue;
        if (varying)
            text = std::regex_replace(text, *varying, std::string(chinese));
        else
            text = ReplacedAll(std::move(text), plain, chinese);
    }
    return text;
}

// The parser's message without its bracketed id and its own position (which counts one line
// too many at the end of the input).
std::string ParserMessage(std::string_view what) {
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
    std::string text = TranslatedParserWords(Excerpt(what, 200));
    if (!lastRead.empty())
        text += "；最后读到：" + Quoted(lastRead);
    return text;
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
        return LineError(1, "缺少 FileType：应为 “mfcard”、“mfc v2” 或 “mfc v3”");
    const auto& name = type->get_ref<const std::string&>();
    if (std::find(std::begin(kDumpFileTypes), std::end(kDumpFileTypes), name) ==
        std::end(kDumpFileTypes))
        return LineError(lines.LineOfKey("FileType"),
                         "FileType 为 " + Quoted(name) +
                             "，不是 M1 卡数据：应为 “mfcard”、“mfc v2” 或 “mfc v3”");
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
        return LineError(lines.LineOfKey("UID"), "Card.UID 应为 8、14 或 20 位十六进制数字");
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
                         "应有 “blocks”：以十进制块号为键的对象");
    const std::size_t after = blocksAt == std::string_view::npos ? 0 : blocksAt;
    std::vector<std::pair<int, const std::string*>> found;
    found.reserve(blocks->size());
    for (const auto& [key, value] : blocks->items()) {
        const std::optional<int> number = BlockNumber(key);
        if (!number)
            return LineError(lines.LineOfKey(key, after),
                             "块号应为 0 到 255 的十进制数，实为 " + Quoted(key));
        if (!value.is_string() || value.get_ref<const std::string&>().size() != 2 * kBlockSize)
            return LineError(lines.LineOfKey(key, after),
                             "块 " + key + " 应为 32 位十六进制数字的字符串");
        found.emplace_back(*number, &value.get_ref<const std::string&>());
    }
    int highest = 0;
    for (const auto& block : found)
        highest = std::max(highest, block.first);
    Dump dump(DumpFormat::Json, SmallestCardWithBlock(highest));
    for (const auto& [number, digits] : found) {
        if (!SetBlockFromDigits(dump, number, *digits))
            return LineError(lines.LineOfKey(std::to_string(number), after),
                             "块 " + std::to_string(number) + " 应为 32 位十六进制数字，实为 " +
                                 Quoted(*digits));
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
    const std::string earlier = first == std::string_view::npos
                                    ? ""
                                    : "（第 " + std::to_string(lines.LineAt(first)) + " 行已有）";
    if (repeated.block)
        return LineError(line, "块 " + Quoted(repeated.key) + " 重复" + earlier +
                                   "：每个块只能出现一次，否则不知哪一份是要写入的");
    return LineError(line, "键 " + Quoted(repeated.key) + " 重复" + earlier +
                               "：同一对象中的键只能出现一次");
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
                         "不是有效的 JSON：" + ParserMessage(error.what()));
    } catch (const json::exception& error) {
        // A number too large for any JSON reader; the parser gives no position for it.
        return LineError(1, "不是有效的 JSON：" + ParserMessage(error.what()));
    }
    if (const auto& repeated = repeats.First())
        return Repeated(lines, *repeated);
    if (!root.is_object())
        return LineError(1, "应为 JSON 对象（以 { 开头）");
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
