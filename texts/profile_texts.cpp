// SPDX-License-Identifier: GPL-3.0-or-later
#include "texts/profile_texts.h"

#include "texts/system_error_texts.h"

namespace vessaro::texts {
namespace {

std::string Sector(int sector) {
    return "扇区 " + std::to_string(sector);
}

std::string NumberList(const std::vector<int>& numbers) {
    std::string list;
    for (int number : numbers)
        list += (list.empty() ? "" : "、") + std::to_string(number);
    return list;
}

std::string MasterFile(const ProfileTextParams& p) {
    return "主密钥文件 " + p.path;
}

#ifdef _WIN32
constexpr const char* kTooOpen =
    " 的权限过宽：除了所有者、SYSTEM 和管理员还有别人可以读写，拒绝使用"
    "（请在文件属性的“安全”页中删去其他用户和组）";
#else
constexpr const char* kTooOpen = " 的权限过宽：同组或其他用户可读写，拒绝使用（请 chmod 600）";
#endif

std::string Body(ProfileText text, const ProfileTextParams& p) {
    switch (text) {
    case ProfileText::TomlSyntax:
        return "第 " + std::to_string(p.column) + " 列：TOML 语法错误（" + p.detail + "）";
    case ProfileText::NestedTooDeep:
        return "嵌套过深（键的层数或括号超过 " + std::to_string(p.count) + " 层），不是发卡配置";
    case ProfileText::UnknownKey:
        return "未知的键 " + p.given + "（此处可用：" + p.allowed + "）";
    case ProfileText::WrongType:
        return p.what + " 应为" + ProfileValueTypeName(p.expected) + "，实为" +
               ProfileValueTypeName(p.found);
    case ProfileText::OutOfRange:
        return p.what + " 应在 " + std::to_string(p.low) + " 到 " + std::to_string(p.high) +
               " 之间，实为 " + std::to_string(p.value);
    case ProfileText::Missing:
        return p.section + " 缺少 " + p.what;
    case ProfileText::NothingToWrite:
        return p.file +
               ": 没有要写的扇区：请用 [[sector]] 给出至少一个扇区，或用 [mad] 写入应用目录";
    case ProfileText::LogNameEmpty:
        return "log 应为发卡记录的文件名";
    case ProfileText::UnknownCardKind:
        return "card 的每一项应为 \"mini\"、\"1k\" 或 \"4k\"，实为 " + p.given;
    case ProfileText::NoCardKind:
        return "card 至少应有一种卡片";
    case ProfileText::KeyFileUnreadable:
    case ProfileText::KeyFileInvalid:
    case ProfileText::Unreadable:
    case ProfileText::Unavailable:
        return p.detail;
    case ProfileText::BadSystem:
        return "system 应为 0 到 20 字节的十六进制数字（偶数位），实为 " + p.given;
    case ProfileText::MasterCannotOpen:
        return MasterFile(p) + "：无法打开：" + SystemErrorText(p.error);
    case ProfileText::MasterNotRegular:
        return MasterFile(p) + " 应为普通文件";
    case ProfileText::MasterTooOpen:
        return MasterFile(p) + kTooOpen;
    case ProfileText::MasterAccessUnknown:
        return MasterFile(p) +
               " 的访问权限无法检查（文件系统不提供），拒绝使用：请放到本机的 NTFS 磁盘上";
    case ProfileText::MasterCannotRead:
        return MasterFile(p) + "：无法读取：" + SystemErrorText(p.error);
    case ProfileText::MasterNotKey:
        return MasterFile(p) + " 应只含 32 位十六进制数字（AES-128 密钥），可有空格和 # 注释";
    case ProfileText::SectorNotArray:
        return "sector 应为数组：每个扇区写作 [[sector]]（两层方括号），而不是 [sector]";
    case ProfileText::SectorRepeated:
        return Sector(p.sector) + " 已在前面给出";
    case ProfileText::SectorNotOnAll:
        return "扇区 " + p.given + " 不在所有接受的卡片（" + p.kinds + "）上";
    case ProfileText::BlockIndexRange:
        return Sector(p.sector) + " 只有块 0 到 " + std::to_string(p.count) +
               "（扇区内的序号），实为 " + std::to_string(p.value);
    case ProfileText::BlockIsTrailer:
        return Sector(p.sector) + " 的块 " + std::to_string(p.block) +
               " 是密码块，应以 access、key_a、key_b 给出";
    case ProfileText::BlockZeroNotWritable:
        return "块 0（厂商块，含 UID）不能由发卡配置写入";
    case ProfileText::SectorZeroIsMad:
        return "扇区 0 是应用目录（MAD）本身，不能登记应用";
    case ProfileText::SectorSixteenIsMad2:
        return "4K 卡的扇区 16 是第二应用目录（MAD2），不能登记应用";
    case ProfileText::ApplicationKeyNotSector:
        return "applications 的键应为扇区号，实为 " + p.given;
    case ProfileText::BadAid:
        return "应用标识应为 4 位十六进制数字（如 \"E103\"），实为 " + p.given;
    case ProfileText::UriEmpty:
        return "uri 不能为空";
    case ProfileText::NdefEmpty:
        return "[ndef] 至少应有 uri 或 text";
    case ProfileText::BadLanguage:
        return "language 应为语言代码（如 \"zh\"、\"en-US\"），实为 " + p.given;
    case ProfileText::NdefWithoutMad:
        return "[ndef] 须有 [mad]，在其中把 NDEF 的扇区登记为 \"E103\"";
    case ProfileText::NdefSectorsOrder:
        return "sectors 应按扇区号从小到大、不重复";
    case ProfileText::NdefSectorNotE103:
        return Sector(p.sector) + " 在 [mad] 中未登记为 \"E103\"（NDEF）";
    case ProfileText::NdefSectorsEmpty:
        return "sectors 至少应有一个扇区";
    case ProfileText::NoE103Sector:
        return "[mad] 中没有登记为 \"E103\" 的扇区，[ndef] 须给出 sectors";
    case ProfileText::NdefTooLarge:
        return "NDEF 消息连同 TLV 共 " + std::to_string(p.count) + " 字节，放不进扇区 " +
               NumberList(p.sectors) + "（共 " + std::to_string(p.size) + " 字节）";
    case ProfileText::SectorWrittenElsewhere:
        return Sector(p.sector) + " 由 " + p.section + " 写入，不能再在这里给出";
    case ProfileText::BlocksKeyNotIndex:
        return "blocks 的键应为块在扇区内的序号，实为 " + p.given;
    case ProfileText::BlockRepeated:
        return "blocks 中块 " + std::to_string(p.block) + " 已在前面给出（" + p.given + "）";
    case ProfileText::AccessAndPreset:
        return Sector(p.sector) + " 的 access 与 preset 只能给一个";
    case ProfileText::AccessMissing:
        return Sector(p.sector) + " 缺少 access 或 preset";
    case ProfileText::UnknownPreset:
        return "没有名为 " + p.given + " 的常用配置（vessaro-cli presets 列出全部）";
    case ProfileText::BadAccess:
        return "access 应为 8 位十六进制数字（字节 6 到 9），实为 " + p.given;
    case ProfileText::DeriveWithout:
        return p.what + " = \"derive\" 须有 [derive] 一节给出主密钥";
    case ProfileText::BadKey:
        return p.what + " 应为 12 位十六进制数字或 \"derive\"，实为 " + p.given;
    case ProfileText::BadBlockHex:
        return "数据块应为 32 位十六进制数字，实为 " + p.given;
    case ProfileText::BadBlockType:
        return "数据块应为 32 位十六进制数字的字符串或 { value = N } 表，实为" +
               ProfileValueTypeName(p.found);
    case ProfileText::Blocking:
        return Sector(p.sector) + "：" + p.detail;
    case ProfileText::SerialTooLarge:
        return "start 放不进 " + std::to_string(p.count) + " 个字节";
    }
    return {};
}

} // namespace

std::string ProfileValueTypeName(ProfileValueType type) {
    switch (type) {
    case ProfileValueType::Table:
        return "表";
    case ProfileValueType::Array:
        return "数组";
    case ProfileValueType::String:
        return "字符串";
    case ProfileValueType::Integer:
        return "整数";
    case ProfileValueType::Float:
        return "小数";
    case ProfileValueType::Boolean:
        return "布尔值";
    case ProfileValueType::DateTime:
        return "日期时间";
    case ProfileValueType::None:
        break;
    }
    return "空值";
}

std::string Sentence(ProfileText text, const ProfileTextParams& p) {
    const std::string at = p.line > 0 ? p.file + ":" + std::to_string(p.line) + ": " : "";
    return at + Body(text, p);
}

} // namespace vessaro::texts
