// SPDX-License-Identifier: GPL-3.0-or-later
// The card commands of vessaro-cli.exe under wine, through Windows' SCard* calls: the project's
// winscard.dll stands in for the system's (WINEDLLOVERRIDES=winscard=n) with the virtual card,
// whose memory is a file the test reads back.
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include "card_image.h"
#include "os/private_file.h"

using namespace vessaro;
using namespace vessaro::testing::pcsc;

namespace {

struct Run {
    int code = -1;
    QByteArray out;
    QString err;
};

class Reader {
public:
    // The card's memory, in a folder of plain letters as the stand-in opens it by narrow name.
    explicit Reader(const QString& card) : card_(card) {}

    void LayOn(const CardImage& image) const { image.Save(card_.toStdString()); }
    CardImage Card() const { return CardImage::Load(card_.toStdString()); }

    Run Cli(const QStringList& args, const QMap<QString, QString>& extra = {}) const {
        QProcess process;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("VESSARO_WINSCARD_CARD"), card_);
        for (auto it = extra.begin(); it != extra.end(); ++it)
            environment.insert(it.key(), it.value());
        process.setProcessEnvironment(environment);
        process.start(QStringLiteral(VESSARO_CLI), args);
        if (!process.waitForStarted(20000))
            return {-1, {}, process.errorString()};
        process.closeWriteChannel();
        if (!process.waitForFinished(60000)) {
            process.kill();
            return {-1, {}, QStringLiteral("vessaro-cli.exe did not finish in 60 s")};
        }
        return {process.exitCode(), process.readAllStandardOutput(),
                QString::fromUtf8(process.readAllStandardError())};
    }

private:
    QString card_;
};

void SaveDump(const CardImage& image, const QString& path) {
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(reinterpret_cast<const char*>(image.Bytes().data()),
               static_cast<qint64>(image.Bytes().size()));
}

QString Hex(const Block& block) {
    return QString::fromLatin1(QByteArray(reinterpret_cast<const char*>(block.data()),
                                          static_cast<qsizetype>(block.size()))
                                   .toHex()
                                   .toUpper());
}

} // namespace

class TestWindowsCards : public QObject {
    Q_OBJECT

private slots:
    void init() {
        QVERIFY(scratch_.isValid());
        folder_ = QDir::toNativeSeparators(scratch_.path() + QStringLiteral("/读卡 ") +
                                           QString::number(++tests_));
        QVERIFY(QDir().mkpath(folder_));
        card_ =
            QDir::toNativeSeparators(scratch_.path() + QStringLiteral("/card-%1.bin").arg(tests_));
    }

    void listsTheReaderAndItsCard() {
        const Reader reader(card_);
        reader.LayOn(CardImage::Transport(CardKind::OneK));
        const Run listed = reader.Cli({"readers", "--json"});
        QVERIFY2(listed.code == 0, qPrintable(listed.err));
        QVERIFY2(listed.out.contains("Vessaro Virtual Reader 0"), listed.out.constData());
        QVERIFY2(listed.out.contains("\"1K\""), listed.out.constData());
    }

    // Windows starts its smart-card service only while a reader is plugged in.
    void serviceNotRunningIsNoReader() {
        const Reader reader(card_);
        const Run read = reader.Cli({"read"}, {{"VESSARO_WINSCARD_NO_SERVICE", "1"}});
        QVERIFY2(read.code == 69, qPrintable(read.err));
        QVERIFY2(read.err.contains(QStringLiteral("没有找到读卡器")), qPrintable(read.err));
        QVERIFY2(!read.err.contains(QStringLiteral("pcscd")), qPrintable(read.err));
    }

    void readsTheCardIntoAChineseFolder() {
        const Reader reader(card_);
        CardImage card = CardImage::Filled(CardKind::OneK);
        reader.LayOn(card);
        const QString saved = folder_ + QStringLiteral("\\读出 的卡.bin");
        const QString keys = folder_ + QStringLiteral("\\读出 的卡.keys");
        const Run read = reader.Cli({"read", "-o", saved, "--save-keys", keys});
        QVERIFY2(read.code <= 1, qPrintable(read.err));
        QFile file(saved);
        QVERIFY(file.open(QIODevice::ReadOnly));
        QCOMPARE(file.readAll().mid(16, 48),
                 QByteArray(reinterpret_cast<const char*>(card.Bytes().data()) + 16, 48));
        // The keys in the clear are the owner's alone, as the master key's check sees it.
        const os::PrivateFile savedKeys = os::ReadPrivateFile(keys.toStdString(), 4096);
        QVERIFY(savedKeys.content.find("FFFFFFFFFFFF") != std::string::npos);
        QCOMPARE(savedKeys.others, os::OthersAccess::No);
    }

    void writesATrailerVerified() {
        const Reader reader(card_);
        reader.LayOn(CardImage::Transport(CardKind::OneK));
        const Run written = reader.Cli({"write-trailer", "--sector", "1", "--preset",
                                        "keyb-managed", "--key-b", "A0A1A2A3A4A5"});
        QVERIFY2(written.code == 0, qPrintable(written.err));
        QVERIFY2(QString::fromUtf8(written.out + written.err.toUtf8()).contains("已校验"),
                 written.out.constData());
        QCOMPARE(Hex(reader.Card().BlockAt(7)).mid(12, 8), QStringLiteral("7F078869"));
    }

    void writesADumpAndFormatsTheCard() {
        const Reader reader(card_);
        reader.LayOn(CardImage::Transport(CardKind::OneK));
        CardImage wanted = CardImage::Filled(CardKind::OneK);
        const QString dump = folder_ + QStringLiteral("\\要写 的卡.bin");
        SaveDump(wanted, dump);
        const Run written = reader.Cli({"write", dump, "--sectors", "1-3"});
        QVERIFY2(written.code <= 1, qPrintable(written.err));
        for (int block = 4; block < 15; ++block)
            if (block % 4 != 3)
                QCOMPARE(Hex(reader.Card().BlockAt(block)), Hex(wanted.BlockAt(block)));
        const Run formatted = reader.Cli({"format", "--sectors", "1-3", "--yes"});
        QVERIFY2(formatted.code <= 1, qPrintable(formatted.err));
        QCOMPARE(Hex(reader.Card().BlockAt(5)), QString(32, QLatin1Char('0')));
    }

    void issuesACardByAProfile() {
        const Reader reader(card_);
        reader.LayOn(CardImage::Transport(CardKind::OneK));
        const QString profile = folder_ + QStringLiteral("\\门禁 配置.toml");
        QFile file(profile);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("name = \"门禁\"\n\n[[sector]]\nnumber = 1\npreset = \"keyb-managed\"\n"
                   "key_a = \"A0A1A2A3A4A5\"\nkey_b = \"B0B1B2B3B4B5\"\n");
        file.close();
        const Run issued = reader.Cli({"issue", profile, "--count", "1"});
        QVERIFY2(issued.code <= 1, qPrintable(issued.err + issued.out));
        QCOMPARE(Hex(reader.Card().BlockAt(7)).mid(12, 8), QStringLiteral("7F078869"));
        QVERIFY(QFile::exists(folder_ + QStringLiteral("\\门禁 配置.issued.jsonl")));
    }

    // The card leaves the field right after a block is written: the command says the card went,
    // exits 74, and what the card holds is what it was given before it went.
    void cardPulledMidWrite() {
        const Reader reader(card_);
        reader.LayOn(CardImage::Transport(CardKind::OneK));
        CardImage wanted = CardImage::Filled(CardKind::OneK);
        const QString dump = folder_ + QStringLiteral("\\写到一半.bin");
        SaveDump(wanted, dump);
        const Run written =
            reader.Cli({"write", dump, "--sectors", "1-3"}, {{"VESSARO_WINSCARD_PULL_AFTER", "2"}});
        QVERIFY2(written.code == 74, qPrintable(QString::number(written.code) + written.err));
        QCOMPARE(Hex(reader.Card().BlockAt(4)), Hex(wanted.BlockAt(4)));
        QCOMPARE(Hex(reader.Card().BlockAt(6)), QString(32, QLatin1Char('0')));
    }

private:
    QTemporaryDir scratch_;
    QString folder_;
    QString card_;
    int tests_ = 0;
};

QTEST_GUILESS_MAIN(TestWindowsCards)
#include "test_windows_cards.moc"
