// SPDX-License-Identifier: GPL-3.0-or-later
#include "texts/dump_texts.h"

#include <optional>
#include <regex>

namespace vessaro::texts {
namespace {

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

std::string Hex(int byte) {
    static constexpr char kDigits[] = "0123456789ABCDEF";
    return {kDigits[(byte >> 4) & 0xF], kDigits[byte & 0xF]};
}

std::string Earlier(const ReadTextParams& p) {
    return p.earlierLine ? "（第 " + std::to_string(*p.earlierLine) + " 行已有）" : std::string();
}

std::string AnyFormat(ReadText text, const ReadTextParams& p) {
    switch (text) {
    case ReadText::Utf16:
        return "文件为 " + p.detail +
               " 编码：文本格式的卡片数据应为 UTF-8 或 ASCII，请另存为 UTF-8";
    case ReadText::ControlCharacter:
        return "第 " + std::to_string(p.column) + " 列（字节 " + std::to_string(p.at) + "）是 " +
               (p.byte == 0 ? std::string("NUL 字节（00）") : "控制字符（" + Hex(p.byte) + "）") +
               "：文本格式的卡片数据中不应有控制字符";
    case ReadText::NotADump:
        return "不是卡片数据：应为原始二进制（320、1024、2048 或 4096 字节）、.eml、JSON、.mct 或 "
               ".nfc 文件";
    case ReadText::BinarySize:
        return "原始数据应为 320、1024、2048 或 4096 字节，此文件有 " + std::to_string(p.count) +
               " 字节，不是任何一种卡的大小";
    case ReadText::EmlNotABlock:
        return "应为一个块的 32 位十六进制数字，实为 " + p.found;
    case ReadText::EmlBlockCount:
        return "块数应为 20、64、128 或 256，文件在此结束，共 " + std::to_string(p.count) + " 块";
    default:
        return {};
    }
}

std::string Mct(ReadText text, const ReadTextParams& p) {
    const std::string sector = "扇区 " + std::to_string(p.sector);
    switch (text) {
    case ReadText::MctBadHeader:
        return "应为 “+Sector: N”（N 为 0 到 39），实为 " + p.found;
    case ReadText::MctSectorShort:
        return sector + " 应有 " + std::to_string(p.expected) + " 行块数据，只有 " +
               std::to_string(p.count) + " 行";
    case ReadText::MctSectorRepeated:
        return sector + " 重复" + Earlier(p) + "：每个扇区只能出现一次";
    case ReadText::MctNoHeaderFirst:
        return "应以 “+Sector: N” 开始，实为 " + p.found;
    case ReadText::MctSectorFull:
        return sector + " 只有 " + std::to_string(p.expected) +
               " 个块，此处应为 “+Sector: N”，实为 " + p.found;
    case ReadText::MctNotABlock:
        return "应为 32 个字符的块数据（十六进制数字，“-” 表示未知），实为 " + p.found;
    case ReadText::MctNoSectors:
        return "没有扇区：应有 “+Sector: N” 行";
    default:
        return {};
    }
}

std::string Nfc(ReadText text, const ReadTextParams& p) {
    switch (text) {
    case ReadText::NfcNotAField:
        return "应为 “名称: 值”，实为 " + p.found;
    case ReadText::NfcNoFiletypeFirst:
        return "应以 “Filetype: Flipper NFC device” 开始，实为 " + p.found;
    case ReadText::NfcVersion:
        return "Version 应为 2 或更高，实为 " + p.found;
    case ReadText::NfcNotClassic:
        return "不是 M1 卡：Device type 应为 “Mifare Classic”，实为 " + p.found;
    case ReadText::NfcBadUid:
        return "UID 应为 4、7 或 10 个以空格分隔的字节，实为 " + p.found;
    case ReadText::NfcBadCardType:
        return "Mifare Classic type 应为 MINI、1K、Plus 2K 或 4K，实为 " + p.found;
    case ReadText::NfcCardTypeRepeated:
        return "Mifare Classic type 重复";
    case ReadText::NfcBlockBeforeHeader:
        return "块数据之前应有 “Device type: Mifare Classic” 和 “Mifare Classic type”";
    case ReadText::NfcBadBlockNumber:
        return "块号应为 0 到 " + std::to_string(p.expected) + "，实为 " + p.found;
    case ReadText::NfcBlockRepeated:
        return "块 " + std::to_string(p.block) + " 重复";
    case ReadText::NfcBadBlockBytes:
        return "应为 16 个以空格分隔的字节（“??” 表示未知），实为 " + p.found;
    case ReadText::NfcEmpty:
        return "文件为空：应以 “Filetype: Flipper NFC device” 开始";
    case ReadText::NfcNoDeviceType:
        return "文件结束，缺少 “Device type: Mifare Classic”";
    case ReadText::NfcNoCardType:
        return "文件结束，缺少 “Mifare Classic type”";
    default:
        return {};
    }
}

std::string Json(ReadText text, const ReadTextParams& p) {
    const std::string block = "块 " + std::to_string(p.block);
    switch (text) {
    case ReadText::JsonInvalid:
        return "不是有效的 JSON：" + TranslatedParserWords(p.detail) +
               (p.found.empty() ? std::string() : "；最后读到：" + p.found);
    case ReadText::JsonNotAnObject:
        return "应为 JSON 对象（以 { 开头）";
    case ReadText::JsonNoFileType:
        return "缺少 FileType：应为 “mfcard”、“mfc v2” 或 “mfc v3”";
    case ReadText::JsonFileType:
        return "FileType 为 " + p.found + "，不是 M1 卡数据：应为 “mfcard”、“mfc v2” 或 “mfc v3”";
    case ReadText::JsonBadUid:
        return "Card.UID 应为 8、14 或 20 位十六进制数字";
    case ReadText::JsonNoBlocks:
        return "应有 “blocks”：以十进制块号为键的对象";
    case ReadText::JsonBadBlockNumber:
        return "块号应为 0 到 255 的十进制数，实为 " + p.found;
    case ReadText::JsonBlockNotText:
        return block + " 应为 32 位十六进制数字的字符串";
    case ReadText::JsonBlockNotHex:
        return block + " 应为 32 位十六进制数字，实为 " + p.found;
    case ReadText::JsonBlockRepeated:
        return "块 " + p.found + " 重复" + Earlier(p) +
               "：每个块只能出现一次，否则不知哪一份是要写入的";
    case ReadText::JsonKeyRepeated:
        return "键 " + p.found + " 重复" + Earlier(p) + "：同一对象中的键只能出现一次";
    default:
        return {};
    }
}

std::string BlockRange(int first, int last) {
    return first == last ? std::to_string(first)
                         : std::to_string(first) + "-" + std::to_string(last);
}

} // namespace

std::string Sentence(ReadText text, const ReadTextParams& params) {
    if (text >= ReadText::JsonInvalid)
        return Json(text, params);
    if (text >= ReadText::NfcNotAField)
        return Nfc(text, params);
    if (text >= ReadText::MctBadHeader)
        return Mct(text, params);
    return AnyFormat(text, params);
}

std::string Sentence(std::string_view file, ReadText text, const ReadTextParams& params) {
    // Appended piece by piece: GCC 12 at -O3 takes `"…" + std::to_string(…)` for an overlapping
    // copy (-Wrestrict) and warns.
    std::string where(file);
    if (params.line)
        where.append(":").append(std::to_string(*params.line));
    else if (params.offset)
        where.append(": 字节 ").append(std::to_string(*params.offset));
    return where + ": " + Sentence(text, params);
}

std::string BlockList(const std::vector<SectorBlock>& blocks) {
    std::string text;
    std::size_t i = 0;
    while (i < blocks.size()) {
        const int sector = blocks[i].sector;
        text += (text.empty() ? "扇区 " : "；扇区 ") + std::to_string(sector) + " 的块 ";
        bool first = true;
        while (i < blocks.size() && blocks[i].sector == sector) {
            std::size_t last = i;
            while (last + 1 < blocks.size() && blocks[last + 1].block == blocks[last].block + 1 &&
                   blocks[last + 1].sector == sector)
                ++last;
            text += (first ? "" : "、") + BlockRange(blocks[i].block, blocks[last].block);
            first = false;
            i = last + 1;
        }
    }
    return text;
}

std::string FormatLabel(std::string_view format) {
    if (format == "bin")
        return "原始二进制格式";
    if (format == "json")
        return "JSON 格式";
    return "." + std::string(format) + " 格式";
}

std::string Sentence(DumpWriteText text, const DumpWriteTextParams& params) {
    switch (text) {
    case DumpWriteText::NoPlaceholders:
        return FormatLabel(params.format) + "没有占位符，不能写入未知字节：" +
               BlockList(params.blocks) + " 含未知字节；须指定填充字节";
    }
    return {};
}

} // namespace vessaro::texts
