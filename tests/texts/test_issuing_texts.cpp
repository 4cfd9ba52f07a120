// SPDX-License-Identifier: GPL-3.0-or-later
#include <QTest>

#include <cerrno>

#include "issuing/ciphers.h"
#include "issuing/issue_log.h"
#include "texts/issuing_texts.h"

using namespace vessaro;
using texts::CryptoText;
using texts::CryptoTextParams;
using texts::LogText;
using texts::LogTextParams;

Q_DECLARE_METATYPE(LogText)
Q_DECLARE_METATYPE(LogTextParams)
Q_DECLARE_METATYPE(CryptoText)
Q_DECLARE_METATYPE(CryptoTextParams)
Q_DECLARE_METATYPE(texts::TornLine)
Q_DECLARE_METATYPE(texts::CardIssueText)
Q_DECLARE_METATYPE(texts::CardIssueParams)

class TestIssuingTexts : public QObject {
    Q_OBJECT

private slots:
    // Each code of the issuing log's failures, with its parameters where they go; the log's
    // error carries the code and says the same.
    void logCodes_data() {
        QTest::addColumn<LogText>("text");
        QTest::addColumn<LogTextParams>("params");
        QTest::addColumn<QString>("sentence");
        const std::string name = "a.issued.jsonl";
        using texts::LogLineFault;
        using texts::LogLineText;
        QTest::newRow("bad line")
            << LogText::BadLine << LogTextParams{.name = name, .line = 3}
            << "a.issued.jsonl:3: 应为发卡记录的一行 JSON（含 uid、result，serial 可缺）";
        QTest::newRow("bad line: serial below 0")
            << LogText::BadLine
            << LogTextParams{.name = name, .line = 4, .fault = {LogLineText::SerialNegative, "-1"}}
            << "a.issued.jsonl:4: 卡号 serial 应为不小于 0 的整数，实为 -1";
        QTest::newRow("bad line: serial no integer")
            << LogText::BadLine
            << LogTextParams{.name = name,
                             .line = 4,
                             .fault = {LogLineText::SerialNotInteger, "1.5"}}
            << "a.issued.jsonl:4: 卡号 serial 应为整数，实为 1.5";
        QTest::newRow("bad line: serial past 64 bits")
            << LogText::BadLine
            << LogTextParams{.name = name, .line = 4, .fault = {LogLineText::SerialPast64Bits}}
            << "a.issued.jsonl:4: 卡号 serial 超出 64 位整数的范围";
        QTest::newRow("bad line: serial no number")
            << LogText::BadLine
            << LogTextParams{.name = name, .line = 4, .fault = {LogLineText::SerialMistyped}}
            << "a.issued.jsonl:4: 卡号 serial 应为不小于 0 的整数";
        QTest::newRow("bad line: serial past the profile's bytes")
            << LogText::BadLine
            << LogTextParams{.name = name,
                             .line = 4,
                             .fault = {.text = LogLineText::SerialPastProfile,
                                       .serial = 256,
                                       .highest = 255}}
            << "a.issued.jsonl:4: 卡号 256 超出配置的卡号字节能存的范围（最大 255）";
        QTest::newRow("cannot read")
            << LogText::CannotRead << LogTextParams{.name = name, .error = EIO}
            << "a.issued.jsonl: 无法读取发卡记录：设备读写出错";
        QTest::newRow("cannot open")
            << LogText::CannotOpen << LogTextParams{.name = name, .error = ENAMETOOLONG}
            << "a.issued.jsonl: 无法打开发卡记录：文件名过长";
        QTest::newRow("cannot write")
            << LogText::CannotWrite << LogTextParams{.name = name, .error = ENOSPC}
            << "a.issued.jsonl: 无法写入发卡记录：磁盘已满";
        QTest::newRow("not regular") << LogText::NotRegular << LogTextParams{.name = name}
                                     << "a.issued.jsonl: 发卡记录应为普通文件";
        QTest::newRow("torn line not set aside")
            << LogText::TornNotSet << LogTextParams{.name = name + ".torn", .error = EROFS}
            << "a.issued.jsonl.torn: "
               "无法移开发卡记录中不完整的最后一行：文件所在的文件系统以只读方式挂载（mount 的 "
               "ro），不能写入";
        QTest::newRow("read only") << LogText::ReadOnly << LogTextParams{.name = name}
                                   << "a.issued.jsonl: 发卡记录只读打开，不写入";
        QTest::newRow("cannot lock")
            << LogText::CannotLock << LogTextParams{.name = name, .error = EMFILE}
            << "a.issued.jsonl: 无法锁定发卡记录：打开的文件过多";
        QTest::newRow("stopped") << LogText::Stopped << LogTextParams{.name = name}
                                 << "a.issued.jsonl: 已按要求停止";
        QTest::newRow("a write's own failure")
            << LogText::WriteFailed << LogTextParams{.error = ENOSPC} << "磁盘已满";
    }
    void logCodes() {
        QFETCH(LogText, text);
        QFETCH(LogTextParams, params);
        QFETCH(QString, sentence);
        QCOMPARE(QString::fromStdString(texts::Sentence(text, params)), sentence);
        const issuing::LogError error =
            issuing::LogError::Of(issuing::LogError::Kind::Unwritable, text, params);
        QCOMPARE(error.text, text);
        QCOMPARE(QString::fromStdString(error.message), sentence);
    }

    // A torn last line, as the issuing run and the log's listing say it.
    void tornLines_data() {
        using texts::TornLine;
        using texts::TornLineText;
        QTest::addColumn<TornLine>("torn");
        QTest::addColumn<QString>("sentence");
        const std::string name = "a.issued.jsonl";
        QTest::newRow("set aside, for a card")
            << TornLine{.text = TornLineText::SetAside,
                        .name = name,
                        .line = 3,
                        .excerpt = "“{\"uid\":\"01020304\"”",
                        .aside = name + ".torn",
                        .uid = "01020304"}
            << "a.issued.jsonl:3: "
               "最后一行不完整（“{\"uid\":\"01020304\"”，可能是程序中断或磁盘已满）"
               "，已移到 a.issued.jsonl.torn；UID 01020304 的卡按中断处理";
        QTest::newRow("left out, read only")
            << TornLine{.text = TornLineText::LeftOut, .name = name, .line = 2, .excerpt = "“{”"}
            << "a.issued.jsonl:2: 最后一行不完整（“{”，可能是程序中断或磁盘已满），不计入";
        QTest::newRow("listed") << TornLine{.text = TornLineText::NotCounted,
                                            .name = name,
                                            .line = 5,
                                            .excerpt = "{\"u"}
                                << "a.issued.jsonl:5: 最后一行不完整，不计入（{\"u）";
    }
    void tornLines() {
        QFETCH(texts::TornLine, torn);
        QFETCH(QString, sentence);
        QCOMPARE(QString::fromStdString(texts::Sentence(torn)), sentence);
    }

    // The system's cryptography that cannot be loaded, or lacks a function.
    void cryptoCodes_data() {
        QTest::addColumn<CryptoText>("text");
        QTest::addColumn<CryptoTextParams>("params");
        QTest::addColumn<QString>("sentence");
        QTest::newRow("not loaded")
            << CryptoText::NotLoaded
            << CryptoTextParams{.library = "libcrypto.so.3", .detail = "cannot open shared object"}
            << "无法载入 libcrypto.so.3（OpenSSL，派生密码与配置摘要要用）：cannot open shared "
               "object；请安装 libssl3";
        QTest::newRow("function missing")
            << CryptoText::FunctionMissing
            << CryptoTextParams{.library = "libcrypto.so.3",
                                .function = "EVP_EncryptInit_ex",
                                .detail = "undefined symbol"}
            << "libcrypto.so.3（OpenSSL）中没有 EVP_EncryptInit_ex：undefined symbol";
    }
    void cryptoCodes() {
        QFETCH(CryptoText, text);
        QFETCH(CryptoTextParams, params);
        QFETCH(QString, sentence);
        QCOMPARE(QString::fromStdString(texts::Sentence(text, params)), sentence);
        const issuing::LibraryMissing missing(text, params);
        QCOMPARE(missing.text(), text);
        QCOMPARE(QString::fromUtf8(missing.what()), sentence);
    }

    // What became of a card, with a reader's or the log's failure nested where it has one.
    void cardIssueCodes_data() {
        using texts::CardIssueParams;
        using texts::CardIssueText;
        QTest::addColumn<CardIssueText>("text");
        QTest::addColumn<CardIssueParams>("params");
        QTest::addColumn<QString>("sentence");
        const texts::LogFault full{LogText::CannotWrite,
                                   {.name = "a.issued.jsonl", .error = ENOSPC}};
        QTest::newRow("issued") << CardIssueText::Nothing << CardIssueParams{} << "";
        QTest::newRow("wrong kind")
            << CardIssueText::WrongKind << CardIssueParams{.card = "4K", .kinds = {"Mini", "1K"}}
            << "卡片为 4K，配置只接受 Mini、1K";
        QTest::newRow("issued before")
            << CardIssueText::IssuedBefore << CardIssueParams{} << "已发过（加 --again 重发）";
        QTest::newRow("numbers used up")
            << CardIssueText::NumbersUsedUp << CardIssueParams{.bytes = 1}
            << "卡号已用完：1 个字节能存的卡号都已发出";
        QTest::newRow("unverified")
            << CardIssueText::Unverified << CardIssueParams{} << "有块写入后校验不符";
        QTest::newRow("reader failed")
            << CardIssueText::ReaderFailed
            << CardIssueParams{.reader = texts::ReaderFault{texts::ReaderText::ServiceDown, {}}}
            << "PC/SC 服务（pcscd）未运行，或已停止";
        QTest::newRow("as profile")
            << CardIssueText::AsProfile << CardIssueParams{} << "每个扇区都与配置相符";
        QTest::newRow("as profile, directory")
            << CardIssueText::AsProfile << CardIssueParams{.directory = true}
            << "每个扇区都与配置相符，应用目录也与配置相符";
        QTest::newRow("as profile, directory and NDEF")
            << CardIssueText::AsProfile << CardIssueParams{.directory = true, .ndef = true}
            << "每个扇区都与配置相符，应用目录与 NDEF 消息也与配置相符";
        QTest::newRow("as profile, NDEF alone")
            << CardIssueText::AsProfile << CardIssueParams{.ndef = true} << "每个扇区都与配置相符";
        QTest::newRow("not as profile")
            << CardIssueText::NotAsProfile
            << CardIssueParams{.notes = {"扇区 1：块 4 不同", "扇区 2：控制字不同"}}
            << "与配置不同：扇区 1：块 4 不同；扇区 2：控制字不同";
        QTest::newRow("written, not logged")
            << CardIssueText::WrittenNotLogged << CardIssueParams{.serial = 7, .log = full}
            << "卡片已写入（卡号 7），但未能记入发卡记录：a.issued.jsonl: "
               "无法写入发卡记录：磁盘已满";
        QTest::newRow("skipped, then the log failed")
            << CardIssueText::IssuedBefore << CardIssueParams{.log = full}
            << "已发过（加 --again 重发）；a.issued.jsonl: 无法写入发卡记录：磁盘已满";
        QTest::newRow("the log alone")
            << CardIssueText::Nothing
            << CardIssueParams{.log = texts::LogFault{LogText::Stopped, {.name = "a.issued.jsonl"}}}
            << "a.issued.jsonl: 已按要求停止";
    }
    void cardIssueCodes() {
        QFETCH(texts::CardIssueText, text);
        QFETCH(texts::CardIssueParams, params);
        QFETCH(QString, sentence);
        QCOMPARE(QString::fromStdString(texts::Sentence(text, params)), sentence);
    }
};

QTEST_GUILESS_MAIN(TestIssuingTexts)
#include "test_issuing_texts.moc"
