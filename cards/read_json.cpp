// SPDX-License-Identifier: GPL-3.0-or-later
// Reader JSON: blocks come from "blocks" alone, keyed by decimal block numbers, as the reader
// that wrote them loads them again; "SectorKeys" is a description and is ignored.
#include <algorithm>
#include <nlohmann/json.hpp>

#include "cards/reader_parts.h"

namespace vessaro::cards::detail {
namespace {

using nlohmann::json;

constexpr std::string_view kDumpFileTypes[] = {"mfcard", "mfc v2", "mfc v3"};

std::size_t LineAt(std::string_view content, std::size_t offset) {
    offset = std::min(offset, content.size());
    return 1 + static_cast<std::size_t>(
                   std::count(content.begin(), content.begin() + static_cast<long>(offset), '\n'));
}

// The line where "name" first appears as a key after `after`; JSON values carry no positions,
// and this is the place a person looks at.
std::size_t LineOfKey(std::string_view content, std::string_view name, std::size_t after = 0) {
    const std::string quoted = "\"" + std::string(name) + "\"";
    const std::size_t at = content.find(quoted, after);
    return at == std::string_view::npos ? 1 : LineAt(content, at);
}

// "[json.exception.parse_error.101] parse error at line 2, …" without the bracketed id.
std::string WithoutExceptionId(std::string_view what) {
    const std::size_t end = what.find("] ");
    return std::string(end == std::string_view::npos ? what : what.substr(end + 2));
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

std::optional<ReadError> CheckFileType(std::string_view content, const json& root) {
    const auto type = root.find("FileType");
    if (type == root.end() || !type->is_string())
        return LineError(1, "缺少 FileType：应为 \"mfcard\"、\"mfc v2\" 或 \"mfc v3\"");
    const auto& name = type->get_ref<const std::string&>();
    if (std::find(std::begin(kDumpFileTypes), std::end(kDumpFileTypes), name) ==
        std::end(kDumpFileTypes))
        return LineError(LineOfKey(content, "FileType"),
                         "FileType 为 " + Quoted(name) +
                             "，不是 M1 卡数据：应为 \"mfcard\"、\"mfc v2\" 或 \"mfc v3\"");
    return std::nullopt;
}

std::optional<std::vector<std::uint8_t>> UidBytes(const std::string& text) {
    if ((text.size() != 8 && text.size() != 14 && text.size() != 20) || !IsHex(text))
        return std::nullopt;
    std::vector<std::uint8_t> uid;
    for (std::size_t i = 0; i < text.size(); i += 2)
        uid.push_back(static_cast<std::uint8_t>(HexNibble(text[i]) * 16 + HexNibble(text[i + 1])));
    return uid;
}

std::variant<std::optional<std::vector<std::uint8_t>>, ReadError>
StatedUid(std::string_view content, const json& root) {
    const auto card = root.find("Card");
    if (card == root.end() || !card->is_object() || !card->contains("UID"))
        return std::nullopt;
    const json& uid = (*card)["UID"];
    std::optional<std::vector<std::uint8_t>> bytes;
    if (uid.is_string())
        bytes = UidBytes(uid.get<std::string>());
    if (!bytes)
        return LineError(LineOfKey(content, "UID"), "Card.UID 应为 8、14 或 20 位十六进制数字");
    return bytes;
}

// ATQA and SAK are kept as stated when they are well formed; a tool that wrote them otherwise
// still wrote the blocks.
void TakeAtqaAndSak(const json& root, Dump& dump) {
    const auto card = root.find("Card");
    if (card == root.end() || !card->is_object())
        return;
    const auto hex = [&](const char* key, std::size_t digits) -> std::optional<std::string> {
        const auto value = card->find(key);
        if (value == card->end() || !value->is_string())
            return std::nullopt;
        const auto& text = value->get_ref<const std::string&>();
        return text.size() == digits && IsHex(text) ? std::optional(text) : std::nullopt;
    };
    const auto byte = [](const std::string& text, std::size_t at) {
        return static_cast<std::uint8_t>(HexNibble(text[at]) * 16 + HexNibble(text[at + 1]));
    };
    if (const auto atqa = hex("ATQA", 4))
        dump.SetStatedAtqa({byte(*atqa, 0), byte(*atqa, 2)});
    if (const auto sak = hex("SAK", 2))
        dump.SetStatedSak(byte(*sak, 0));
}

ReadResult ReadBlocks(std::string_view content, const json& root) {
    const auto blocks = root.find("blocks");
    const std::size_t blocksAt = content.find("\"blocks\"");
    if (blocks == root.end() || !blocks->is_object() || blocks->empty())
        return LineError(blocksAt == std::string_view::npos ? 1 : LineAt(content, blocksAt),
                         "应有 \"blocks\"：以十进制块号为键的对象");
    std::vector<std::pair<int, std::string>> found;
    for (const auto& [key, value] : blocks->items()) {
        const std::optional<int> number = BlockNumber(key);
        const std::size_t line = LineOfKey(content, key, blocksAt);
        if (!number)
            return LineError(line, "块号应为 0 到 255 的十进制数，实为 " + Quoted(key));
        if (!value.is_string() || value.get_ref<const std::string&>().size() != 2 * kBlockSize)
            return LineError(line, "块 " + key + " 应为 32 位十六进制数字的字符串");
        found.emplace_back(*number, value.get<std::string>());
    }
    int highest = 0;
    for (const auto& block : found)
        highest = std::max(highest, block.first);
    Dump dump(DumpFormat::Json, SmallestCardWithBlock(highest));
    for (const auto& [number, digits] : found) {
        if (!SetBlockFromDigits(dump, number, digits))
            return LineError(LineOfKey(content, std::to_string(number), blocksAt),
                             "块 " + std::to_string(number) + " 应为 32 位十六进制数字，实为 " +
                                 Quoted(digits));
    }
    return dump;
}

} // namespace

ReadResult ReadJson(std::string_view content) {
    json root;
    try {
        root = json::parse(content);
    } catch (const json::parse_error& error) {
        return LineError(LineAt(content, error.byte == 0 ? 0 : error.byte - 1),
                         "不是有效的 JSON：" + WithoutExceptionId(error.what()));
    } catch (const json::exception& error) {
        // A number too large for any JSON reader; the parser gives no position for it.
        return LineError(1, "不是有效的 JSON：" + WithoutExceptionId(error.what()));
    }
    if (!root.is_object())
        return LineError(1, "应为 JSON 对象（以 { 开头）");
    if (auto error = CheckFileType(content, root))
        return *error;
    auto uid = StatedUid(content, root);
    if (auto* error = std::get_if<ReadError>(&uid))
        return *error;
    ReadResult result = ReadBlocks(content, root);
    auto& stated = std::get<std::optional<std::vector<std::uint8_t>>>(uid);
    if (auto* dump = std::get_if<Dump>(&result); dump && stated)
        dump->SetStatedUid(*stated);
    if (auto* dump = std::get_if<Dump>(&result))
        TakeAtqaAndSak(root, *dump);
    return result;
}

} // namespace vessaro::cards::detail
