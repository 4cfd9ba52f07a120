// SPDX-License-Identifier: GPL-3.0-or-later
// The PN532 emulator driven by libnfc itself, no program code in between: the reader tests over
// libnfc trust it to carry the card's value commands as a PN532 does (InDataExchange with the
// MIFARE commands, the PN532 taking care of their two steps).
#include <QtTest>

#include <nfc/nfc.h>
#include <sstream>

#include "pn532_fixture.h"

using namespace vessaro::testing::pcsc;
using vessaro::testing::pn532::BoardOptions;
using vessaro::testing::pn532::Pn532Fixture;
using Bytes = std::vector<std::uint8_t>;

Q_DECLARE_METATYPE(vessaro::testing::pcsc::CardImage)

namespace {

// One libnfc device on the board, its card selected.
class Device {
public:
    explicit Device(const std::string& connstring) {
        nfc_init(&context_);
        if (context_)
            device_ = nfc_open(context_, connstring.c_str());
        if (device_ && nfc_initiator_init(device_) >= 0) {
            nfc_device_set_property_bool(device_, NP_INFINITE_SELECT, false);
            nfc_device_set_property_bool(device_, NP_AUTO_ISO14443_4, false);
            ready_ = Select();
        }
    }
    ~Device() {
        if (device_)
            nfc_close(device_);
        if (context_)
            nfc_exit(context_);
    }
    bool Ready() const { return ready_; }

    bool Select() {
        const nfc_modulation typeA = {NMT_ISO14443A, NBR_106};
        if (nfc_initiator_select_passive_target(device_, typeA, nullptr, 0, &target_) <= 0)
            return false;
        uid_.assign(target_.nti.nai.abtUid, target_.nti.nai.abtUid + target_.nti.nai.szUidLen);
        return true;
    }
    const Bytes& Uid() const { return uid_; }

    // The answer's bytes, nullopt for an error; a card that failed a command is selected again,
    // as it went back to idle.
    std::optional<Bytes> Exchange(const Bytes& command) {
        std::uint8_t answer[32];
        const int length = nfc_initiator_transceive_bytes(device_, command.data(), command.size(),
                                                          answer, sizeof answer, 1000);
        if (length < 0) {
            Select();
            return std::nullopt;
        }
        return Bytes(answer, answer + length);
    }

private:
    nfc_context* context_ = nullptr;
    nfc_device* device_ = nullptr;
    nfc_target target_{};
    Bytes uid_;
    bool ready_ = false;
};

std::string Hex(const Bytes& bytes) {
    return ToHex(bytes.data(), bytes.size());
}

Bytes Operand(std::int64_t value) {
    const auto bits = static_cast<std::uint32_t>(value);
    return {static_cast<std::uint8_t>(bits), static_cast<std::uint8_t>(bits >> 8),
            static_cast<std::uint8_t>(bits >> 16), static_cast<std::uint8_t>(bits >> 24)};
}

// A step: "auth A|B BLOCK KEY12", "read BLOCK", "inc|dec BLOCK N", "restore BLOCK",
// "transfer BLOCK", then "=>" and OK (done, nothing answered), NO (an error), "value N ADDRESS"
// (a value block read) or the hex answered.
Bytes Command(const std::string& step, const Bytes& uid) {
    std::istringstream in(step);
    std::string verb;
    int block = 0;
    in >> verb >> block;
    const auto code = [&](std::uint8_t c) { return Bytes{c, static_cast<std::uint8_t>(block)}; };
    if (verb == "auth") {
        std::string kind, key;
        in.clear();
        in.seekg(0);
        in >> verb >> kind >> block >> key;
        Bytes command = code(kind == "A" ? 0x60 : 0x61);
        const Bytes keyBytes = FromHex(key);
        command.insert(command.end(), keyBytes.begin(), keyBytes.end());
        command.insert(command.end(), uid.end() - 4, uid.end());
        return command;
    }
    if (verb == "read")
        return code(0x30);
    if (verb == "transfer")
        return code(0xB0);
    std::int64_t value = 0;
    in >> value;
    Bytes command = code(verb == "inc" ? 0xC1 : verb == "dec" ? 0xC0 : 0xC2);
    const Bytes operand = Operand(value);
    command.insert(command.end(), operand.begin(), operand.end());
    return command;
}

std::string Expected(const std::string& answer) {
    if (answer == "OK")
        return "";
    if (answer.starts_with("value ")) {
        std::istringstream in(answer.substr(6));
        std::int64_t value = 0;
        int address = 0;
        in >> value >> address;
        const Block block =
            ValueBlock(static_cast<std::int32_t>(value), static_cast<std::uint8_t>(address));
        return ToHex(block.data(), block.size());
    }
    return answer;
}

} // namespace

class TestPn532Emulator : public QObject {
    Q_OBJECT

private slots:
    void valueCommands_data() {
        QTest::addColumn<CardImage>("image");
        QTest::addColumn<QString>("magic");
        QTest::addColumn<QStringList>("script");
        QTest::addColumn<QStringList>("after"); // "BLOCK=value N ADDRESS" as the card saved it

        CardImage purse = CardImage::Filled(CardKind::OneK);
        purse.SetValue(4, 100);
        purse.SetValue(5, 7);
        QTest::newRow("increment, decrement, restore, each transferred where it is asked")
            << purse << "none"
            << QStringList{"auth A 4 FFFFFFFFFFFF => OK",
                           "inc 4 5 => OK",
                           "read 4 => value 100 4", // nothing changes before the transfer
                           "transfer 4 => OK",
                           "read 4 => value 105 4",
                           "dec 4 5 => OK",
                           "transfer 6 => OK", // into another block, its address along
                           "read 6 => value 100 4",
                           "restore 5 => OK",
                           "transfer 4 => OK",
                           "transfer 6 => OK", // the buffer stays for another transfer
                           "read 4 => value 7 5"}
            << QStringList{"4=value 7 5", "5=value 7 5", "6=value 7 5"};

        CardImage refusals = purse;
        refusals.SetValue(8, INT32_MAX);
        QTest::newRow("a NAK leaves the card idle and its buffer empty")
            << refusals << "none"
            << QStringList{"auth A 4 FFFFFFFFFFFF => OK",
                           "transfer 4 => NO", // nothing in the buffer
                           "auth A 4 FFFFFFFFFFFF => OK",
                           "inc 6 1 => NO", // no value block
                           "auth A 4 FFFFFFFFFFFF => OK",
                           "inc 7 1 => NO", // the trailer
                           "auth A 4 FFFFFFFFFFFF => OK",
                           "inc 4 1 => OK",
                           "transfer 8 => NO", // another sector
                           "read 4 => NO",     // the card went idle
                           "auth A 8 FFFFFFFFFFFF => OK",
                           "inc 8 1 => NO", // past the 32-bit range
                           "auth A 8 FFFFFFFFFFFF => OK",
                           "dec 8 1 => OK",
                           "auth A 8 FFFFFFFFFFFF => OK", // a new authentication empties it
                           "transfer 8 => NO"}
            << QStringList{"4=value 100 4", "8=value 2147483647 8"};

        // Sector 1 under 110 (increment key B; decrement, transfer, restore either key) and
        // sector 2 under 001 (decrement only), both keeping key B secret.
        CardImage rights = CardImage::Filled(CardKind::OneK);
        rights.SetTrailer(1, KeyFromHex("A0A1A2A3A4A5"), AccessHex("110", "110", "110", "011"),
                          KeyFromHex("B0B1B2B3B4B5"));
        rights.SetTrailer(2, KeyFromHex("A0A1A2A3A4A5"), AccessHex("001", "001", "001", "011"),
                          KeyFromHex("B0B1B2B3B4B5"));
        rights.SetValue(4, 50);
        rights.SetValue(8, 50);
        rights.SetValue(9, 0);
        QTest::newRow("the rights of each key, command by command")
            << rights << "none"
            << QStringList{"auth A 4 A0A1A2A3A4A5 => OK",
                           "inc 4 1 => NO",
                           "auth A 4 A0A1A2A3A4A5 => OK",
                           "dec 4 1 => OK",
                           "transfer 4 => OK",
                           "auth B 4 B0B1B2B3B4B5 => OK",
                           "inc 4 10 => OK",
                           "transfer 4 => OK",
                           "auth B 8 B0B1B2B3B4B5 => OK",
                           "inc 8 1 => NO",
                           "auth A 8 A0A1A2A3A4A5 => OK",
                           "dec 8 20 => OK",
                           "transfer 9 => OK",
                           "restore 8 => OK",
                           "transfer 8 => OK"}
            << QStringList{"4=value 59 4", "8=value 50 8", "9=value 30 8"};

        QTest::newRow("a gen1a card takes value commands as any card does")
            << purse << "gen1a"
            << QStringList{"auth B 5 FFFFFFFFFFFF => OK", // key B readable: opens nothing
                           "dec 5 8 => NO",
                           "auth A 5 FFFFFFFFFFFF => OK",
                           "dec 5 8 => OK",
                           "transfer 5 => OK",
                           "read 5 => value -1 5"}
            << QStringList{"5=value -1 5"};
    }

    void valueCommands() {
        QFETCH(CardImage, image);
        QFETCH(QString, magic);
        QFETCH(QStringList, script);
        QFETCH(QStringList, after);
        Pn532Fixture board;
        BoardOptions options;
        options.magic = magic.toStdString();
        QVERIFY2(board.Start(image, options), board.Problem());
        {
            Device device(board.Connstring());
            QVERIFY2(device.Ready(), "libnfc did not select the card on the board");
            for (const QString& step : script) {
                const QStringList parts = step.split(" => ");
                const auto answer = device.Exchange(Command(parts[0].toStdString(), device.Uid()));
                const QString got = answer ? QString::fromStdString(Hex(*answer)) : "NO";
                const QString wanted = QString::fromStdString(Expected(parts[1].toStdString()));
                QCOMPARE(got + "  after " + step, wanted + "  after " + step);
            }
        }
        QVERIFY2(board.Finish(), board.Problem());
        const CardImage saved = board.SavedImage();
        for (const QString& check : after) {
            const QStringList parts = check.split('=');
            const Block block = saved.BlockAt(parts[0].toInt());
            QCOMPARE(QString::fromStdString(ToHex(block.data(), block.size())),
                     QString::fromStdString(Expected(parts[1].toStdString())));
        }
    }
};

QTEST_GUILESS_MAIN(TestPn532Emulator)
#include "test_pn532_emulator.moc"
