// SPDX-License-Identifier: GPL-3.0-or-later
// Card profiles: what a valid one holds, and every way a bad one is refused with its line
// before any card is touched.
#include <QtTest>
#include <fstream>
#include <sys/stat.h>

#include "../cards/temp_files.h"
#include "cards/dump.h"
#include "cards/mad.h"
#include "cards/ndef.h"
#include "issuing/card_plan.h"
#include "issuing/card_profile.h"
#include "issuing/profile_export.h"
#include "rules/hex.h"

using namespace vessaro;
using issuing::ProfileError;

namespace {

const std::string kMaster = "00112233445566778899AABBCCDDEEFF\n";

const std::string kExample = R"(name = "门禁 2027"
card = ["1k", "4k"]
keys = "site-keys.txt"

[derive]
master = "master.key"

[[sector]]
number = 1
access = "7F078869"
key_a = "FFFFFFFFFFFF"
key_b = "derive"
blocks = { 0 = "000102030405060708090A0B0C0D0E0F", 2 = { value = 100 } }

[[sector]]
number = 2
preset = "keyb-managed"
key_a = "derive"
key_b = "A0A1A2A3A4A5"

[serial]
sector = 1
block = 1
start = 1000
bytes = 4
)";

class ProfileFiles {
public:
    ProfileFiles() {
        vessaro::testing::WriteFile(dir_, "site-keys.txt", "# site\nD3F7D3F7D3F7\n");
        master_ = vessaro::testing::WriteFile(dir_, "master.key", kMaster).toStdString();
        ::chmod(master_.c_str(), 0600);
    }
    std::string Write(const std::string& content) {
        return vessaro::testing::WriteFile(dir_, "profile.toml", content).toStdString();
    }
    const std::string& Master() const { return master_; }

private:
    QTemporaryDir dir_;
    std::string master_;
};

// A directory giving sectors 1 and 2 to NDEF, and the message in them.
const std::string kContents = "card = [\"1k\", \"4k\"]\n"
                              "\n"
                              "[mad]\n"
                              "applications = { 1 = \"E103\", 2 = \"E103\", 5 = \"4801\" }\n"
                              "key_b = \"B0B1B2B3B4B5\"\n"
                              "\n"
                              "[ndef]\n"
                              "uri = \"https://vessaro.example/门禁\"\n"
                              "text = \"一号楼门禁卡，丢失请交前台\"\n"
                              "language = \"zh\"\n"
                              "key_b = \"C0C1C2C3C4C5\"\n";

std::vector<std::uint8_t> Uid() {
    return {0xA1, 0xB2, 0xC3, 0xD4};
}

} // namespace

class TestCardProfile : public QObject {
    Q_OBJECT

private slots:
    void exampleProfile() {
        ProfileFiles files;
        const auto loaded = issuing::LoadProfile(files.Write(kExample));
        if (const auto* error = std::get_if<ProfileError>(&loaded))
            QFAIL(error->message.c_str());
        const issuing::Profile& profile = std::get<issuing::Profile>(loaded);
        QCOMPARE(profile.name, std::string("门禁 2027"));
        QCOMPARE(profile.kinds.size(), std::size_t(2));
        QCOMPARE(profile.keys.size(), std::size_t(1));
        QCOMPARE(profile.sha256.size(), std::size_t(64));
        QVERIFY(profile.derive);
        QCOMPARE(profile.sectors.size(), std::size_t(2));
        QCOMPARE(cards::HexText(profile.sectors[1].access), std::string("7F078869"));

        const issuing::CardPlan plan =
            issuing::PlanCard(profile, cards::CardKind::OneK, Uid(), 1000);
        QCOMPARE(plan.sectors, (std::set<int>{1, 2}));
        QCOMPARE(cards::HexText(plan.dump.Block(4)),
                 std::string("000102030405060708090A0B0C0D0E0F"));
        QCOMPARE(cards::HexText(plan.dump.Block(5)),
                 std::string("000003E8000000000000000000000000"));
        QCOMPARE(cards::HexText(plan.dump.Block(6)),
                 std::string("640000009BFFFFFF6400000006F906F9"));
        // Key B of sector 1 derived from the master for this UID; key A as given.
        QCOMPARE(cards::HexText(plan.dump.Block(7)),
                 std::string("FFFFFFFFFFFF7F07886980142115CB5F"));
        QVERIFY(!plan.dump.Known(8));
        QVERIFY(!plan.dump.Known(0));
    }

    void refused_data() {
        QTest::addColumn<QString>("content");
        QTest::addColumn<int>("kind");
        QTest::addColumn<QString>("expected");
        const int invalid = int(ProfileError::Kind::Invalid);
        const std::string sector1 = "[[sector]]\nnumber = 1\naccess = \"FF078069\"\n"
                                    "key_a = \"FFFFFFFFFFFF\"\nkey_b = \"FFFFFFFFFFFF\"\n";
        const auto row = [](const char* name, const std::string& text, int kind,
                            const char* expected) {
            QTest::newRow(name) << QString::fromStdString(text) << kind << expected;
        };
        row("TOML syntax", "name = \n", invalid, "profile.toml:1: 第 8 列：TOML 语法错误");
        row("unknown key", sector1 + "acess = \"FF078069\"\n", invalid,
            "profile.toml:6: 未知的键 “acess”");
        row("unknown table", "[derivation]\nmaster = \"m\"\n", invalid,
            "profile.toml:1: 未知的键 “derivation”");
        row("wrong type", "name = 3\n", invalid, "profile.toml:1: name 应为字符串，实为整数");
        row("number as text", "[[sector]]\nnumber = \"1\"\n", invalid,
            "profile.toml:2: number 应为整数，实为字符串");
        row("unknown kind", "card = [\"2k\"]\n", invalid, "profile.toml:1: card 的每一项");
        row("sector 4K lacks", "card = [\"1k\", \"4k\"]\n" + sector1 + "[[sector]]\nnumber = 20\n",
            invalid, "profile.toml:8: 扇区 20 不在所有接受的卡片（1K、4K）上");
        row("block 0",
            "[[sector]]\nnumber = 0\naccess = \"FF078069\"\nkey_a = \"FFFFFFFFFFFF\"\n"
            "key_b = \"FFFFFFFFFFFF\"\nblocks = { 0 = \"00000000000000000000000000000000\" }\n",
            invalid, "profile.toml:6: 块 0");
        row("trailer in blocks",
            sector1 + "blocks = { 3 = \"00000000000000000000000000000000\" }\n", invalid,
            "profile.toml:6: 扇区 1 的块 3 是密码块");
        row("derive without master",
            sector1 + "[[sector]]\nnumber = 2\naccess = \"FF078069\"\n"
                      "key_a = \"derive\"\nkey_b = \"FFFFFFFFFFFF\"\n",
            invalid, "profile.toml:9: key_a = \"derive\" 须有 [derive]");
        row("short key", "[[sector]]\nnumber = 1\naccess = \"FF078069\"\nkey_a = \"FFFF\"\n",
            invalid, "profile.toml:4: key_a 应为 12 位十六进制数字");
        row("duplicate sector", sector1 + sector1, invalid, "profile.toml:6: 扇区 1 已在前面给出");
        row("missing access", "[[sector]]\nnumber = 1\nkey_a = \"FFFFFFFFFFFF\"\n", invalid,
            "profile.toml:1: 扇区 1 缺少 access 或 preset");
        row("serial too big", sector1 + "[serial]\nsector = 1\nblock = 1\nstart = 300\nbytes = 1\n",
            invalid, "profile.toml:9: start 放不进 1 个字节");
        const std::string mad =
            "[mad]\napplications = { 1 = \"E103\" }\nkey_b = \"FFFFFFFFFFFF\"\n";
        row("MAD over sector 0", "[mad]\napplications = { 0 = \"E103\" }\n", invalid,
            "profile.toml:2: 扇区 0 是应用目录（MAD）本身");
        row("MAD over a 4K's sector 16",
            "card = [\"4k\"]\n[mad]\napplications = { 16 = \"E103\" }\n", invalid,
            "profile.toml:3: 4K 卡的扇区 16 是第二应用目录（MAD2）");
        row("MAD sector a 1K lacks",
            "card = [\"1k\", \"4k\"]\n[mad]\napplications = { 20 = \"E103\" }\n", invalid,
            "profile.toml:3: 扇区 20 不在所有接受的卡片（1K、4K）上");
        row("short AID", "[mad]\napplications = { 1 = \"E1\" }\n", invalid,
            "profile.toml:2: 应用标识应为 4 位十六进制数字");
        row("MAD without key B", "[mad]\napplications = { 1 = \"E103\" }\n", invalid,
            "profile.toml:1: [mad] 缺少 key_b");
        row("unknown key in [ndef]", mad + "[ndef]\nurl = \"https://a.example\"\n", invalid,
            "profile.toml:5: 未知的键 “url”");
        row("NDEF without MAD", "[ndef]\nuri = \"https://a.example\"\n", invalid,
            "profile.toml:1: [ndef] 须有 [mad]");
        row("NDEF with nothing to write", mad + "[ndef]\nlanguage = \"zh\"\n", invalid,
            "profile.toml:4: [ndef] 至少应有 uri 或 text");
        row("NDEF in a sector the MAD gives another",
            mad +
                "[ndef]\nuri = \"https://a.example\"\nsectors = [1, 3]\nkey_b = \"FFFFFFFFFFFF\"\n",
            invalid, "profile.toml:6: 扇区 3 在 [mad] 中未登记为 \"E103\"");
        row("NDEF but no E103 sector",
            "[mad]\napplications = { 1 = \"4801\" }\nkey_b = \"FFFFFFFFFFFF\"\n"
            "[ndef]\nuri = \"https://a.example\"\n",
            invalid, "profile.toml:4: [mad] 中没有登记为 \"E103\" 的扇区");
        row("bad language", mad + "[ndef]\ntext = \"门禁\"\nlanguage = \"zh CN\"\n", invalid,
            "profile.toml:6: language 应为语言代码");
        row("NDEF too long for its sector",
            mad + "[ndef]\ntext = \"" + std::string(60, 'x') + "\"\nkey_b = \"FFFFFFFFFFFF\"\n",
            invalid, "profile.toml:4: NDEF 消息连同 TLV 共 ");
        row("a sector over the MAD", mad + "[[sector]]\nnumber = 0\n", invalid,
            "profile.toml:5: 扇区 0 由 [mad] 写入");
        row("a sector over the NDEF",
            mad + "[ndef]\nuri = \"https://a.example\"\nkey_b = \"FFFFFFFFFFFF\"\n" + sector1,
            invalid, "profile.toml:8: 扇区 1 由 [ndef] 写入");
        row("blocking access",
            "[[sector]]\nnumber = 3\naccess = \"FF078869\"\n"
            "key_a = \"FFFFFFFFFFFF\"\nkey_b = \"FFFFFFFFFFFF\"\n",
            int(ProfileError::Kind::Blocking), "profile.toml:3: 扇区 3：");
        row("writes nothing", "name = \"空\"\n", invalid, "profile.toml: 没有要写的扇区");
        row("TOML syntax, column", "name = \"a\"\ncard = [\"1k\",,]\n", invalid,
            "profile.toml:2: 第 ");
        row("sector as a table", "[sector]\nnumber = 1\n", invalid, "写作 [[sector]]");
        row("block given twice",
            sector1 + "blocks = { 1 = \"00000000000000000000000000000000\", "
                      "01 = \"00000000000000000000000000000000\" }\n",
            invalid, "已在前面给出");
        std::string deep = "a";
        for (int i = 0; i < 40000; ++i)
            deep += ".a";
        row("key of 40,000 parts", deep + " = 1\n", invalid, "profile.toml:1: 嵌套过深");
        row("empty file", "", invalid, "配置文件为空");
    }
    void refused() {
        QFETCH(QString, content);
        QFETCH(int, kind);
        QFETCH(QString, expected);
        ProfileFiles files;
        const auto loaded = issuing::LoadProfile(files.Write(content.toStdString()));
        const auto* error = std::get_if<ProfileError>(&loaded);
        QVERIFY2(error, "the profile was taken");
        const QString message = QString::fromStdString(error->message);
        QVERIFY2(message.contains(expected), qPrintable(message));
        QCOMPARE(int(error->kind), kind);
    }

    // As ssh refuses a private key others may read: a master key is no secret once it is.
    void masterKeyOthersMayReadRefused_data() {
        QTest::addColumn<int>("mode");
        QTest::addColumn<bool>("taken");
        QTest::newRow("0600") << 0600 << true;
        QTest::newRow("0400") << 0400 << true;
        QTest::newRow("group reads") << 0640 << false;
        QTest::newRow("others write") << 0602 << false;
    }
    void masterKeyOthersMayReadRefused() {
        QFETCH(int, mode);
        QFETCH(bool, taken);
        ProfileFiles files;
        const std::string path = files.Write(kExample);
        ::chmod(files.Master().c_str(), static_cast<mode_t>(mode));
        const auto loaded = issuing::LoadProfile(path);
        QCOMPARE(std::holds_alternative<issuing::Profile>(loaded), taken);
        if (!taken)
            QVERIFY(QString::fromStdString(std::get<ProfileError>(loaded).message)
                        .contains("权限过宽"));
    }

    // A master key file holds its 32 digits with blanks and '#' comments as key files do; a
    // named pipe in its place is refused, never waited on.
    void masterKeyFile_data() {
        QTest::addColumn<QString>("content");
        QTest::addColumn<bool>("taken");
        QTest::newRow("plain") << QString::fromStdString(kMaster) << true;
        QTest::newRow("spaced, commented")
            << "# site master, 2027\n0011 2233 4455 6677  8899 AABB CCDD EEFF # AES-128\n"
            << true;
        QTest::newRow("short") << "0011223344556677\n" << false;
        QTest::newRow("a pipe") << QString() << false;
    }
    void masterKeyFile() {
        QFETCH(QString, content);
        QFETCH(bool, taken);
        ProfileFiles files;
        const std::string path = files.Write(kExample);
        if (content.isEmpty()) {
            QVERIFY(::unlink(files.Master().c_str()) == 0);
            QVERIFY(::mkfifo(files.Master().c_str(), 0600) == 0);
        } else {
            std::ofstream(files.Master()) << content.toStdString();
        }
        const auto loaded = issuing::LoadProfile(path);
        QCOMPARE(std::holds_alternative<issuing::Profile>(loaded), taken);
        if (!taken)
            QCOMPARE(std::get<ProfileError>(loaded).kind, ProfileError::Kind::Invalid);
    }

    void frozenSectorsNamed() {
        ProfileFiles files;
        const auto loaded = issuing::LoadProfile(
            files.Write("[[sector]]\nnumber = 4\naccess = \"7F0F0869\"\nkey_a = \"FFFFFFFFFFFF\"\n"
                        "key_b = \"FFFFFFFFFFFF\"\n"));
        QVERIFY(std::holds_alternative<issuing::Profile>(loaded));
        const auto frozen = issuing::FrozenSectors(std::get<issuing::Profile>(loaded));
        QCOMPARE(frozen.size(), std::size_t(1));
        QCOMPARE(frozen[0].sector, 4);
    }

    // A dump's sectors written out as a profile read back as they were; what cannot be issued
    // from is left out and said.
    void exportedFromADump() {
        cards::Dump dump(cards::DumpFormat::Bin, cards::CardKind::OneK);
        const auto bytes = [](const char* hex) { return ParseHex(hex, {0, 16}).value(); };
        dump.SetBytes(4 * 16, bytes("00112233445566778899AABBCCDDEEFF"));
        dump.SetBytes(7 * 16, bytes("A0A1A2A3A4A57F078869B0B1B2B3B4B5"));
        dump.SetBytes(11 * 16, bytes("A0A1A2A3A4A5FF078869B0B1B2B3B4B5")); // blocks
        dump.SetBytes(15 * 16, bytes("A0A1A2A3A4A5"));                     // access unknown
        const issuing::ProfileExport exported =
            issuing::ExportProfile(dump, {1, 2, 3}, true, "门禁 \"旧\"");
        QCOMPARE(exported.leftOut.size(), std::size_t(2));
        ProfileFiles files;
        const auto loaded = issuing::LoadProfile(files.Write(exported.text));
        if (const auto* error = std::get_if<ProfileError>(&loaded))
            QFAIL(error->message.c_str());
        const issuing::Profile& profile = std::get<issuing::Profile>(loaded);
        QCOMPARE(profile.name, std::string("门禁 \"旧\""));
        QCOMPARE(profile.sectors.size(), std::size_t(1));
        const issuing::CardPlan plan =
            issuing::PlanCard(profile, cards::CardKind::OneK, Uid(), std::nullopt);
        QCOMPARE(cards::HexText(plan.dump.Block(7)),
                 std::string("A0A1A2A3A4A57F078869B0B1B2B3B4B5"));
        QCOMPARE(cards::HexText(plan.dump.Block(4)),
                 std::string("00112233445566778899AABBCCDDEEFF"));
        QVERIFY(!plan.dump.Known(5));
    }

    // Every kind the profile takes gets the directory and the message the profile says, read
    // back by the card decoders, under the trailers readers and phones look for.
    void directoryAndMessagePlanned_data() {
        QTest::addColumn<int>("kind");
        QTest::newRow("1K") << int(cards::CardKind::OneK);
        QTest::newRow("4K, with MAD2") << int(cards::CardKind::FourK);
    }
    void directoryAndMessagePlanned() {
        QFETCH(int, kind);
        const auto card = static_cast<cards::CardKind>(kind);
        ProfileFiles files;
        const auto loaded = issuing::LoadProfile(files.Write(kContents));
        if (const auto* error = std::get_if<ProfileError>(&loaded))
            QFAIL(error->message.c_str());
        const issuing::Profile& profile = std::get<issuing::Profile>(loaded);
        QCOMPARE(profile.ndef->sectors, (std::vector<int>{1, 2}));
        const issuing::CardPlan plan = issuing::PlanCard(profile, card, Uid(), std::nullopt);
        const bool fourK = card == cards::CardKind::FourK;
        QCOMPARE(plan.sectors, fourK ? (std::set<int>{0, 1, 2, 16}) : (std::set<int>{0, 1, 2}));
        QVERIFY(!plan.dump.Known(0));
        const auto mad = cards::DecodeMad(plan.dump, card);
        QVERIFY(mad);
        QCOMPARE(mad->directories.size(), std::size_t(fourK ? 2 : 1));
        for (const cards::MadDirectory& directory : mad->directories)
            QCOMPARE(int(directory.state), int(cards::DirectoryState::Valid));
        QCOMPARE(mad->SectorsWith(cards::kNdefAid), (std::vector<int>{1, 2}));
        QCOMPARE(mad->AidOf(5), std::optional<std::uint16_t>(0x4801));
        QCOMPARE(mad->AidOf(fourK ? 39 : 15), std::optional<std::uint16_t>(cards::kFreeAid));
        QCOMPARE(cards::HexText(plan.dump.Block(3)).substr(0, 18),
                 std::string("A0A1A2A3A4A5787788"));
        QCOMPARE(cards::HexText(plan.dump.Block(3)).substr(20), std::string("B0B1B2B3B4B5"));
        if (fourK)
            QCOMPARE(cards::HexText(plan.dump.Block(67)).substr(0, 18),
                     std::string("A0A1A2A3A4A5787788"));
        const auto ndef = cards::DecodeNdef(plan.dump, *mad, card);
        QVERIFY(ndef && ndef->messages.size() == 1);
        const auto& records = ndef->messages[0].records;
        QCOMPARE(records.size(), std::size_t(2));
        QCOMPARE(records[0].uri, std::optional<std::string>("https://vessaro.example/门禁"));
        QCOMPARE(records[1].text, std::optional<std::string>("一号楼门禁卡，丢失请交前台"));
        QCOMPARE(records[1].language, std::optional<std::string>("zh"));
        QVERIFY(ndef->findings.empty());
        for (int trailer : {7, 11})
            QCOMPARE(cards::HexText(plan.dump.Block(trailer)),
                     std::string("D3F7D3F7D3F77F078840C0C1C2C3C4C5"));
        // Every data block of the message's sectors is written, the rest of them 00.
        for (int block : {4, 5, 6, 8, 9, 10})
            QVERIFY(plan.dump.Known(block));
        // The keys the card will answer to, for issuing it again or reading it.
        const auto keys = issuing::CardKeys(profile, Uid());
        for (const cards::Key& key : {cards::kMadKeyA, cards::kNdefKeyA})
            QVERIFY(std::ranges::find(keys, key) != keys.end());
    }

    void transportPlan() {
        const issuing::CardPlan plan = issuing::PlanTransport(cards::CardKind::OneK, {0, 5});
        QCOMPARE(plan.sectors, (std::set<int>{0, 5}));
        QVERIFY(!plan.dump.Known(0));
        QCOMPARE(cards::HexText(plan.dump.Block(1)), std::string(32, '0'));
        QCOMPARE(cards::HexText(plan.dump.Block(23)),
                 std::string("FFFFFFFFFFFFFF078069FFFFFFFFFFFF"));
        QVERIFY(!plan.dump.Known(4));
    }
};

QTEST_APPLESS_MAIN(TestCardProfile)
#include "test_card_profile.moc"
