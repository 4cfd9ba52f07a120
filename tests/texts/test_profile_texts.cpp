// SPDX-License-Identifier: GPL-3.0-or-later
#include <QTest>

#include <cerrno>

#include "issuing/card_profile.h"
#include "texts/profile_texts.h"

using namespace vessaro;
using texts::ProfileText;
using texts::ProfileTextParams;
using texts::ProfileValueType;

Q_DECLARE_METATYPE(ProfileText)
Q_DECLARE_METATYPE(ProfileTextParams)

namespace {

// A profile's name and a line, as most refusals carry them.
ProfileTextParams At(ProfileTextParams params, int line = 7) {
    params.file = "p.toml";
    params.line = line;
    return params;
}

} // namespace

class TestProfileTexts : public QObject {
    Q_OBJECT

private slots:
    // Each code of a refused profile, with its parameters where they go; the profile's error
    // carries the code and says the same.
    void everyCodeHasItsSentence_data() {
        QTest::addColumn<ProfileText>("text");
        QTest::addColumn<ProfileTextParams>("params");
        QTest::addColumn<QString>("sentence");
        const auto row = [](const char* name, ProfileText text, ProfileTextParams params,
                            const QString& sentence) {
            QTest::newRow(name) << text << params << sentence;
        };
        row("TOML syntax", ProfileText::TomlSyntax, At({.column = 3, .detail = "expected '='"}),
            "p.toml:7: 第 3 列：TOML 语法错误（expected '='）");
        row("nested too deep", ProfileText::NestedTooDeep, At({.count = 32}),
            "p.toml:7: 嵌套过深（键的层数或括号超过 32 层），不是发卡配置");
        row("unknown key", ProfileText::UnknownKey,
            At({.given = "\"nmae\"", .allowed = "name、card"}),
            "p.toml:7: 未知的键 \"nmae\"（此处可用：name、card）");
        row("wrong type", ProfileText::WrongType,
            At({.what = "name",
                .expected = ProfileValueType::String,
                .found = ProfileValueType::Integer}),
            "p.toml:7: name 应为字符串，实为整数");
        row("out of range", ProfileText::OutOfRange,
            At({.what = "bytes", .low = 1, .high = 8, .value = 9}),
            "p.toml:7: bytes 应在 1 到 8 之间，实为 9");
        row("missing", ProfileText::Missing, At({.what = "master", .section = "[derive]"}),
            "p.toml:7: [derive] 缺少 master");
        row("nothing to write", ProfileText::NothingToWrite, {.file = "p.toml"},
            "p.toml: 没有要写的扇区：请用 [[sector]] 给出至少一个扇区，或用 [mad] 写入应用目录");
        row("log name empty", ProfileText::LogNameEmpty, At({}),
            "p.toml:7: log 应为发卡记录的文件名");
        row("unknown card kind", ProfileText::UnknownCardKind, At({.given = "\"2k\""}),
            "p.toml:7: card 的每一项应为 \"mini\"、\"1k\" 或 \"4k\"，实为 \"2k\"");
        row("no card kind", ProfileText::NoCardKind, At({}), "p.toml:7: card 至少应有一种卡片");
        row("key file unreadable", ProfileText::KeyFileUnreadable,
            At({.detail = "k.txt: 文件不存在"}), "p.toml:7: k.txt: 文件不存在");
        row("key file invalid", ProfileText::KeyFileInvalid,
            {.file = "p.toml", .detail = "k.txt:2: 应为 12 位十六进制数字"},
            "k.txt:2: 应为 12 位十六进制数字");
        row("bad system", ProfileText::BadSystem, At({.given = "\"ABC\""}),
            "p.toml:7: system 应为 0 到 20 字节的十六进制数字（偶数位），实为 \"ABC\"");
        row("master cannot open", ProfileText::MasterCannotOpen,
            At({.path = "m.key", .error = ENOTDIR}),
            "p.toml:7: 主密钥文件 m.key：无法打开：路径中有一段不是文件夹");
        row("master not regular", ProfileText::MasterNotRegular, At({.path = "m.key"}),
            "p.toml:7: 主密钥文件 m.key 应为普通文件");
#ifndef _WIN32
        row("master too open", ProfileText::MasterTooOpen, At({.path = "m.key"}),
            "p.toml:7: 主密钥文件 m.key 的权限过宽：同组或其他用户可读写，拒绝使用（请 chmod "
            "600）");
#endif
        row("master access unknown", ProfileText::MasterAccessUnknown, At({.path = "m.key"}),
            "p.toml:7: 主密钥文件 m.key "
            "的访问权限无法检查（文件系统不提供），拒绝使用：请放到本机的 "
            "NTFS 磁盘上");
        row("master cannot read", ProfileText::MasterCannotRead,
            At({.path = "m.key", .error = EIO}),
            "p.toml:7: 主密钥文件 m.key：无法读取：设备读写出错");
        row("master not a key", ProfileText::MasterNotKey, At({.path = "m.key"}),
            "p.toml:7: 主密钥文件 m.key 应只含 32 位十六进制数字（AES-128 密钥），可有空格和 # "
            "注释");
        row("sector not an array", ProfileText::SectorNotArray, At({}),
            "p.toml:7: sector 应为数组：每个扇区写作 [[sector]]（两层方括号），而不是 [sector]");
        row("sector repeated", ProfileText::SectorRepeated, At({.sector = 2}),
            "p.toml:7: 扇区 2 已在前面给出");
        row("sector not on all", ProfileText::SectorNotOnAll,
            At({.given = "07", .kinds = "Mini、1K"}),
            "p.toml:7: 扇区 07 不在所有接受的卡片（Mini、1K）上");
        row("block index range", ProfileText::BlockIndexRange,
            At({.value = 5, .sector = 1, .count = 3}),
            "p.toml:7: 扇区 1 只有块 0 到 3（扇区内的序号），实为 5");
        row("block is the trailer", ProfileText::BlockIsTrailer, At({.sector = 33, .block = 15}),
            "p.toml:7: 扇区 33 的块 15 是密码块，应以 access、key_a、key_b 给出");
        row("block 0", ProfileText::BlockZeroNotWritable, At({}),
            "p.toml:7: 块 0（厂商块，含 UID）不能由发卡配置写入");
        row("sector 0 is the MAD", ProfileText::SectorZeroIsMad, At({}),
            "p.toml:7: 扇区 0 是应用目录（MAD）本身，不能登记应用");
        row("sector 16 is the MAD2", ProfileText::SectorSixteenIsMad2, At({}),
            "p.toml:7: 4K 卡的扇区 16 是第二应用目录（MAD2），不能登记应用");
        row("applications key", ProfileText::ApplicationKeyNotSector, At({.given = "\"x\""}),
            "p.toml:7: applications 的键应为扇区号，实为 \"x\"");
        row("bad AID", ProfileText::BadAid, At({.given = "\"E1\""}),
            "p.toml:7: 应用标识应为 4 位十六进制数字（如 \"E103\"），实为 \"E1\"");
        row("uri empty", ProfileText::UriEmpty, At({}), "p.toml:7: uri 不能为空");
        row("ndef empty", ProfileText::NdefEmpty, At({}), "p.toml:7: [ndef] 至少应有 uri 或 text");
        row("bad language", ProfileText::BadLanguage, At({.given = "\"z h\""}),
            "p.toml:7: language 应为语言代码（如 \"zh\"、\"en-US\"），实为 \"z h\"");
        row("ndef without mad", ProfileText::NdefWithoutMad, At({}),
            "p.toml:7: [ndef] 须有 [mad]，在其中把 NDEF 的扇区登记为 \"E103\"");
        row("ndef sectors order", ProfileText::NdefSectorsOrder, At({}),
            "p.toml:7: sectors 应按扇区号从小到大、不重复");
        row("ndef sector not E103", ProfileText::NdefSectorNotE103, At({.sector = 3}),
            "p.toml:7: 扇区 3 在 [mad] 中未登记为 \"E103\"（NDEF）");
        row("ndef sectors empty", ProfileText::NdefSectorsEmpty, At({}),
            "p.toml:7: sectors 至少应有一个扇区");
        row("no E103 sector", ProfileText::NoE103Sector, At({}),
            "p.toml:7: [mad] 中没有登记为 \"E103\" 的扇区，[ndef] 须给出 sectors");
        row("ndef too large", ProfileText::NdefTooLarge,
            At({.count = 100, .size = 96, .sectors = {1, 2}}),
            "p.toml:7: NDEF 消息连同 TLV 共 100 字节，放不进扇区 1、2（共 96 字节）");
        row("written elsewhere", ProfileText::SectorWrittenElsewhere,
            At({.section = "[mad]", .sector = 0}),
            "p.toml:7: 扇区 0 由 [mad] 写入，不能再在这里给出");
        row("blocks key", ProfileText::BlocksKeyNotIndex, At({.given = "\"a\""}),
            "p.toml:7: blocks 的键应为块在扇区内的序号，实为 \"a\"");
        row("block repeated", ProfileText::BlockRepeated, At({.given = "\"01\"", .block = 1}),
            "p.toml:7: blocks 中块 1 已在前面给出（\"01\"）");
        row("access and preset", ProfileText::AccessAndPreset, At({.sector = 4}),
            "p.toml:7: 扇区 4 的 access 与 preset 只能给一个");
        row("access missing", ProfileText::AccessMissing, At({.sector = 4}),
            "p.toml:7: 扇区 4 缺少 access 或 preset");
        row("unknown preset", ProfileText::UnknownPreset, At({.given = "\"x\""}),
            "p.toml:7: 没有名为 \"x\" 的常用配置（vessaro-cli presets 列出全部）");
        row("bad access", ProfileText::BadAccess, At({.given = "\"FF07\""}),
            "p.toml:7: access 应为 8 位十六进制数字（字节 6 到 9），实为 \"FF07\"");
        row("derive without [derive]", ProfileText::DeriveWithout, At({.what = "key_b"}),
            "p.toml:7: key_b = \"derive\" 须有 [derive] 一节给出主密钥");
        row("bad key", ProfileText::BadKey, At({.what = "key_a", .given = "\"FFFF\""}),
            "p.toml:7: key_a 应为 12 位十六进制数字或 \"derive\"，实为 \"FFFF\"");
        row("bad block hex", ProfileText::BadBlockHex, At({.given = "\"00\""}),
            "p.toml:7: 数据块应为 32 位十六进制数字，实为 \"00\"");
        row("bad block type", ProfileText::BadBlockType, At({.found = ProfileValueType::Boolean}),
            "p.toml:7: 数据块应为 32 位十六进制数字的字符串或 { value = N } 表，实为布尔值");
        row("blocking", ProfileText::Blocking, At({.detail = "写入后扇区锁死", .sector = 5}),
            "p.toml:7: 扇区 5：写入后扇区锁死");
        row("serial too large", ProfileText::SerialTooLarge, At({.count = 1}),
            "p.toml:7: start 放不进 1 个字节");
        row("unreadable", ProfileText::Unreadable,
            {.file = "p.toml", .detail = "p.toml: 文件不存在"}, "p.toml: 文件不存在");
        row("unavailable", ProfileText::Unavailable,
            {.file = "p.toml", .detail = "无法载入 libcrypto.so.3"}, "无法载入 libcrypto.so.3");
    }
    void everyCodeHasItsSentence() {
        QFETCH(ProfileText, text);
        QFETCH(ProfileTextParams, params);
        QFETCH(QString, sentence);
        QCOMPARE(QString::fromStdString(texts::Sentence(text, params)), sentence);
        const issuing::ProfileError error =
            issuing::ProfileError::Of(issuing::ProfileError::Kind::Invalid, text, params);
        QCOMPARE(error.text, text);
        QCOMPARE(QString::fromStdString(error.message), sentence);
    }
};

QTEST_GUILESS_MAIN(TestProfileTexts)
#include "test_profile_texts.moc"
