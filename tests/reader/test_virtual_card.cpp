// SPDX-License-Identifier: GPL-3.0-or-later
// The virtual card behind a private pcscd, driven by raw SCard* calls: the reader tests trust it
// to hold the card's rules, so here each rule is shown to hold on the wire.
#include <QtTest>

#include <sstream>
#include <winscard.h>

#include "pcsc_fixture.h"
#include "rules/access_rights.h"

using namespace vessaro::testing::pcsc;
using Bytes = std::vector<std::uint8_t>;

// Checks a virtual smart card by sending it real command APDUs through the PC/SC service and
// comparing both the answers and the card image saved afterwards. The data-driven access test
// turns text scripts into APDUs, sends each over a Session and then inspects the removed card's
// blocks; the other tests send commands directly to cover power cycles, faults, card removal and
// loss of the service. They share one fixture, which owns the service and the readers, so a card
// goes in through the fixture before a Session can connect to it. CardImage is registered as a Qt
// metatype so that it can be a test data column.
Q_DECLARE_METATYPE(vessaro::testing::pcsc::CardImage)

namespace {

std::string Hex(const Bytes& bytes) {
    return ToHex(bytes.data(), bytes.size());
}
std::string Hex(const Block& block) {
    return ToHex(block.data(), block.size());
}

// One card connection of this process.
class Session {
public:
    // Connects in two steps and stops at the first failure, leaving its code in result_. The
    // constructor does not throw, so a test learns of a failed connection by asking Ok() before it
    // relies on the card.
    explicit Session(const std::string& reader) {
        result_ = SCardEstablishContext(SCARD_SCOPE_SYSTEM, nullptr, nullptr, &context_);
        if (result_ == SCARD_S_SUCCESS)
            result_ = SCardConnect(context_, reader.c_str(), SCARD_SHARE_SHARED,
                                   SCARD_PROTOCOL_T0 | SCARD_PROTOCOL_T1, &card_, &protocol_);
    }
    // Undoes the constructor in reverse order, skipping a handle that was not obtained.
    // SCARD_LEAVE_CARD closes the connection without resetting or powering down the card.
    ~Session() {
        if (card_)
            SCardDisconnect(card_, SCARD_LEAVE_CARD);
        if (context_)
            SCardReleaseContext(context_);
    }
    // Speaks for the latest PC/SC call, not for the session as a whole: Transmit, Reconnect and
    // Atr each overwrite result_. Ask right after the call in question.
    bool Ok() const { return result_ == SCARD_S_SUCCESS; }
    const char* Error() const { return pcsc_stringify_error(result_); }

    // The response, or an empty one when the transfer itself failed.
    Bytes Transmit(const Bytes& apdu) {
        // Room for the longest answer expected here, 16 data bytes and two status bytes, with
        // plenty to spare. length goes in as the capacity and comes back as the number of bytes
        // received.
        std::uint8_t answer[300];
        DWORD length = sizeof answer;
        // The protocol header must match what SCardConnect or SCardReconnect negotiated, hence the
        // stored protocol_.
        const SCARD_IO_REQUEST* pci = protocol_ == SCARD_PROTOCOL_T0 ? SCARD_PCI_T0 : SCARD_PCI_T1;
        result_ = SCardTransmit(card_, pci, apdu.data(), static_cast<DWORD>(apdu.size()), nullptr,
                                answer, &length);
        // An empty result means the transfer failed. A card that refuses a command still gives a
        // successful transfer, with its refusal in the two status bytes, so Ok() stays true after
        // 63 00.
        return result_ == SCARD_S_SUCCESS ? Bytes(answer, answer + length) : Bytes{};
    }
    // Keeps the same handle but starts the card afresh in the way initialization names, reset or
    // power off. protocol_ is refilled because the protocol is negotiated again. False means the
    // card did not come back.
    bool Reconnect(DWORD initialization) {
        result_ = SCardReconnect(card_, SCARD_SHARE_SHARED, SCARD_PROTOCOL_T0 | SCARD_PROTOCOL_T1,
                                 initialization, &protocol_);
        return Ok();
    }
    // Asks the service for the ATR through SCardStatus, so no APDU is sent to the card. The name,
    // state and protocol are fetched along with it and dropped.
    Bytes Atr() {
        char name[200];
        DWORD nameLength = sizeof name, state = 0, protocol = 0, atrLength = MAX_ATR_SIZE;
        std::uint8_t atr[MAX_ATR_SIZE];
        result_ = SCardStatus(card_, name, &nameLength, &state, &protocol, atr, &atrLength);
        return Ok() ? Bytes(atr, atr + atrLength) : Bytes{};
    }

private:
    SCARDCONTEXT context_ = 0;
    SCARDHANDLE card_ = 0;
    DWORD protocol_ = 0;
    LONG result_ = SCARD_S_SUCCESS;
};

// The 06 is the data length, so key must be exactly 12 hex digits. The key goes into the reader's
// key number 0 and is not checked against the card until an Auth.
Bytes Load(const std::string& key) {
    return FromHex("FF82000006" + key);
}
// Names a block, but the card opens the whole sector that holds it. The final 0x00 is the key
// number and must match the one Load fills. A kind other than 'A' selects key B. One byte is
// enough for the block, as the last one on a 4K card is 255.
Bytes Auth(char kind, int block) {
    return {0xFF,
            0x86,
            0x00,
            0x00,
            0x05,
            0x01,
            0x00,
            static_cast<std::uint8_t>(block),
            static_cast<std::uint8_t>(kind == 'A' ? 0x60 : 0x61),
            0x00};
}
// Asks for 0x10 bytes, one whole block. A successful answer is therefore 18 bytes long, the block
// followed by 90 00.
Bytes Read(int block) {
    return {0xFF, 0xB0, 0x00, static_cast<std::uint8_t>(block), 0x10};
}
// The length byte is fixed at 0x10, so hex32 must decode to exactly 16 bytes. Spaces may stand
// between the digits, as the trailer steps of the scripts have them.
Bytes Write(int block, const std::string& hex32) {
    Bytes apdu = {0xFF, 0xD6, 0x00, static_cast<std::uint8_t>(block), 0x10};
    const Bytes data = FromHex(hex32);
    apdu.insert(apdu.end(), data.begin(), data.end());
    return apdu;
}

// The reader's value APDU: op 00 store, 01 increment, 02 decrement, the value most significant
// byte first.
Bytes Value(int op, int block, std::int64_t value) {
    const auto bits = static_cast<std::uint32_t>(value);
    return {0xFF,
            0xD7,
            0x00,
            static_cast<std::uint8_t>(block),
            0x05,
            static_cast<std::uint8_t>(op),
            static_cast<std::uint8_t>(bits >> 24),
            static_cast<std::uint8_t>(bits >> 16),
            static_cast<std::uint8_t>(bits >> 8),
            static_cast<std::uint8_t>(bits)};
}
Bytes Copy(int from, int to) {
    return {0xFF,
            0xD7,
            0x00,
            static_cast<std::uint8_t>(from),
            0x02,
            0x03,
            static_cast<std::uint8_t>(to)};
}

// A step of a script: "load KEY12", "auth A|B BLOCK", "read BLOCK", "write BLOCK DATA32",
// "store|inc|dec BLOCK N", "copy FROM TO" or raw hex, then "=>" and the answer: OK (90 00), NO
// (63 00), "value N ADDRESS" (a value block read, 90 00) or its hex.
Bytes Command(const std::string& step) {
    std::istringstream in(step);
    std::string verb, argument, data;
    in >> verb >> argument;
    std::getline(in, data);
    if (verb == "load")
        return Load(argument);
    if (verb == "auth")
        return Auth(argument[0], std::stoi(data));
    if (verb == "read")
        return Read(std::stoi(argument));
    if (verb == "write")
        return Write(std::stoi(argument), data);
    if (verb == "store" || verb == "inc" || verb == "dec")
        return Value(verb == "store" ? 0
                     : verb == "inc" ? 1
                                     : 2,
                     std::stoi(argument), std::stoll(data));
    if (verb == "copy")
        return Copy(std::stoi(argument), std::stoi(data));
    return FromHex(step);
}

std::string Expected(std::string answer) {
    if (answer.starts_with("value ")) {
        std::istringstream in(answer.substr(6));
        std::int64_t value = 0;
        int address = 0;
        in >> value >> address;
        const Block block =
            ValueBlock(static_cast<std::int32_t>(value), static_cast<std::uint8_t>(address));
        return ToHex(block.data(), block.size()) + "9000";
    }
    std::erase(answer, ' ');
    return answer == "OK" ? "9000" : answer == "NO" ? "6300" : answer;
}

const std::string kTransport = "FFFFFFFFFFFF";
const std::string kKeyA = "A0A1A2A3A4A5";
const std::string kKeyB = "B0B1B2B3B4B5";
const std::string kZeros = "000000000000";
const std::string kNew = "0123456789ABCDEF0123456789ABCDEF";

// What a successful read of this block answers: its 16 bytes as the image holds them, then the
// status 90 00. It does not suit trailers, whose keys the card shows as zeros.
std::string Data(const CardImage& image, int block) {
    return Hex(image.BlockAt(block)) + "9000";
}

} // namespace

class TestVirtualCard : public QObject {
    Q_OBJECT

private:
    PcscFixture fx_;

    // Puts a card into a reader and connects to it. The Session is built in the return statement,
    // so it is created directly in the caller's variable and its handles are released once.
    // QVERIFY cannot be used here, as it returns without a value; a card that does not go in ends
    // the program through qFatal instead.
    Session Insert(const CardImage& image, const CardOptions& options = {}, int reader = 0) {
        if (!fx_.InsertCard(reader, image, options))
            qFatal("%s", fx_.Problem());
        return Session(PcscFixture::ReaderName(reader));
    }

private slots:
    // The images tests build must match the data sheet, or every reader test starts wrong.
    void accessBytes_data() {
        QTest::addColumn<QStringList>("conditions");
        QTest::addColumn<QString>("bytes");
        QTest::newRow("transport") << QStringList{"000", "000", "000", "001"} << "FF0780";
        QTest::newRow("key B writes") << QStringList{"000", "000", "000", "011"} << "7F0788";
        QTest::newRow("read A|B, write B") << QStringList{"100", "100", "100", "011"} << "787788";
        // Each condition reads C1 C2 C3 and group n takes bit n of a nibble. Here C1 is set in
        // groups 0 and 2, giving 5, while C2 and C3 are set in groups 1 to 3, giving E. The bytes
        // are ~C2 ~C1 = 1A, C1 ~C3 = 51 and C3 C2 = EE.
        QTest::newRow("mixed groups") << QStringList{"100", "011", "111", "011"} << "1A51EE";
    }

    // The first three conditions are for the data block groups and the fourth is for the trailer,
    // so a row must list exactly four.
    void accessBytes() {
        QFETCH(QStringList, conditions);
        QFETCH(QString, bytes);
        std::array<std::string, 4> text;
        for (std::size_t i = 0; i < 4; ++i)
            text[i] = conditions[static_cast<int>(i)].toStdString();
        const auto access = AccessBytes({text[0], text[1], text[2], text[3]});
        QCOMPARE(QString::fromStdString(ToHex(access.data(), access.size())), bytes);
    }

    void transportImage() {
        const CardImage card = CardImage::Transport(CardKind::FourK, {0xC1, 0x55, 0x0A, 0x7E});
        // A 4K card has 32 sectors of 4 blocks and then 8 of 16.
        QCOMPARE(card.SectorCount(), 40);
        // Four UID bytes, then their XOR: C1 ^ 55 ^ 0A ^ 7E = E0. The two bytes after it are fixed
        // by this check as well.
        QCOMPARE(Hex(card.BlockAt(0)).substr(0, 14), std::string("C1550A7EE01802"));
        // Either side of the change in sector size: 31 * 4 + 3 = 127, then 128 + 15 = 143, and for
        // the last sector 128 + 7 * 16 + 15 = 255.
        QCOMPARE(CardImage::TrailerBlock(31), 127);
        QCOMPARE(CardImage::TrailerBlock(32), 143);
        QCOMPARE(CardImage::TrailerBlock(39), 255);
        for (const int block : {3, 127, 143, 255})
            QCOMPARE(Hex(card.BlockAt(block)), std::string("FFFFFFFFFFFFFF078069FFFFFFFFFFFF"));
        // Five sectors of four 16-byte blocks, 5 * 4 * 16 = 320.
        QCOMPARE(CardImage::Transport(CardKind::Mini).Bytes().size(), std::size_t{320});
    }

    void accessAndKeys_data() {
        QTest::addColumn<CardImage>("image");
        QTest::addColumn<QStringList>("script");
        // Blocks of the image as the card saved them afterwards, "BLOCK=HEX32".
        QTest::addColumn<QStringList>("after");

        const CardImage transport = CardImage::Filled(CardKind::OneK);
        const QString dataBlock5 = QString::fromStdString(Data(transport, 5));
        QTest::newRow("transport: key A reads data, the trailer shows zeros for key A")
            << transport
            << QStringList{"load " + QString::fromStdString(kTransport) + " => OK",
                           "auth A 6 => OK", "read 5 => " + dataBlock5,
                           "read 7 => 000000000000 FF078069 FFFFFFFFFFFF 9000",
                           "write 6 " + QString::fromStdString(kNew) + " => OK"}
            << QStringList{"6=" + QString::fromStdString(kNew)};
        QTest::newRow("a wrong key fails and leaves the sector closed")
            << transport
            << QStringList{"load 112233445566 => OK", "auth A 4 => NO", "read 4 => NO",
                           "auth B 4 => NO"}
            << QStringList{};
        QTest::newRow("a readable key B authenticates but opens nothing")
            << transport
            << QStringList{"load FFFFFFFFFFFF => OK",
                           "auth B 4 => OK",
                           "read 4 => NO",
                           "auth B 4 => OK",
                           "write 4 " + QString::fromStdString(kNew) + " => NO",
                           "auth B 4 => OK",
                           "read 7 => NO"}
            << QStringList{"4=" + QString::fromStdString(Hex(transport.BlockAt(4)))};
        QTest::newRow("one authentication opens one sector; a refusal closes it")
            << transport
            << QStringList{"load FFFFFFFFFFFF => OK",
                           "auth A 4 => OK",
                           "read 8 => NO",
                           "read 4 => NO",
                           "auth A 7 => OK",
                           "read 4 => " + QString::fromStdString(Data(transport, 4))}
            << QStringList{};
        QTest::newRow("block 0 is read-only even where the bits allow writing")
            << transport
            << QStringList{"load FFFFFFFFFFFF => OK", "auth A 0 => OK",
                           "read 0 => " + QString::fromStdString(Data(transport, 0)),
                           "write 0 " + QString::fromStdString(kNew) + " => NO", "read 1 => NO"}
            << QStringList{"0=" + QString::fromStdString(Hex(transport.BlockAt(0)))};

        // Sector 1: block 4 100 (read A|B, write B), block 5 011 (key B only), block 6 111
        // (never), trailer 011 (key B writes keys and bits; key B not readable).
        CardImage mixed = CardImage::Filled(CardKind::OneK);
        mixed.SetTrailer(1, KeyFromHex(kKeyA), "1A51EE69", KeyFromHex(kKeyB));
        const auto data = [&](int block) { return QString::fromStdString(Data(mixed, block)); };
        const QString fresh = QString::fromStdString(kNew);
        QTest::newRow("key A under 100, 011 and 111")
            << mixed
            << QStringList{"load " + QString::fromStdString(kKeyA) + " => OK",
                           "auth A 4 => OK",
                           "read 4 => " + data(4),
                           "write 4 " + fresh + " => NO",
                           "auth A 4 => OK",
                           "read 5 => NO",
                           "auth A 4 => OK",
                           "read 6 => NO",
                           "auth A 4 => OK",
                           "read 7 => 000000000000 1A51EE69 000000000000 9000",
                           "write 7 A0A1A2A3A4A5 1A51EE69 B0B1B2B3B4B5 => NO"}
            << QStringList{"4=" + QString::fromStdString(Hex(mixed.BlockAt(4))),
                           "7=A0A1A2A3A4A51A51EE69B0B1B2B3B4B5"};
        QTest::newRow("key B under 100, 011 and 111")
            << mixed
            << QStringList{"load " + QString::fromStdString(kKeyB) + " => OK",
                           "auth B 5 => OK",
                           "write 4 " + fresh + " => OK",
                           "read 4 => " + fresh + "9000",
                           "read 5 => " + data(5),
                           "write 5 " + fresh + " => OK",
                           "read 6 => NO",
                           "auth B 5 => OK",
                           "write 6 " + fresh + " => NO",
                           "auth B 5 => OK",
                           "write 7 C0C1C2C3C4C5 7F078869 D0D1D2D3D4D5 => OK",
                           "load D0D1D2D3D4D5 => OK",
                           "auth B 4 => OK",
                           "read 7 => 000000000000 7F078869 000000000000 9000"}
            << QStringList{"4=" + fresh, "5=" + fresh,
                           "6=" + QString::fromStdString(Hex(mixed.BlockAt(6))),
                           "7=C0C1C2C3C4C57F078869D0D1D2D3D4D5"};

        // Trailer 100: key B changes the keys but never the bits; trailer 111 is frozen.
        CardImage frozen = CardImage::Filled(CardKind::OneK);
        frozen.SetTrailer(1, KeyFromHex(kKeyA), "F78F0069", KeyFromHex(kKeyB));
        frozen.SetTrailer(2, KeyFromHex(kKeyA), "77878869", KeyFromHex(kKeyB));
        QTest::newRow("a trailer part the bits protect cannot change")
            << frozen
            << QStringList{"load " + QString::fromStdString(kKeyB) + " => OK",
                           "auth B 4 => OK",
                           "write 7 A0A1A2A3A4A5 7F078869 B0B1B2B3B4B5 => NO",
                           "auth B 4 => OK",
                           "write 7 E0E1E2E3E4E5 F78F0069 E6E7E8E9EAEB => OK",
                           "auth B 8 => OK",
                           "write 11 A0A1A2A3A4A5 77878869 B0B1B2B3B4B5 => NO",
                           "load " + QString::fromStdString(kKeyA) + " => OK",
                           "auth A 8 => OK",
                           "write 11 A0A1A2A3A4A5 77878869 B0B1B2B3B4B5 => NO"}
            << QStringList{"7=E0E1E2E3E4E5F78F0069E6E7E8E9EAEB",
                           "11=A0A1A2A3A4A577878869B0B1B2B3B4B5"};

        QTest::newRow("writing disagreeing inverted copies blocks the sector for good")
            << transport << QStringList{"load FFFFFFFFFFFF => OK",
                                        "auth A 4 => OK",
                                        "write 7 FFFFFFFFFFFF FF078169 FFFFFFFFFFFF => OK",
                                        "auth A 4 => NO",
                                        "auth B 7 => NO",
                                        "auth A 8 => OK"}
            << QStringList{"7=FFFFFFFFFFFFFF078169FFFFFFFFFFFF"};
        CardImage blocked = CardImage::Filled(CardKind::OneK);
        blocked.SetTrailer(3, "FFFFFFFFFFFF FF0F8069 FFFFFFFFFFFF");
        QTest::newRow("a blocked sector in the image stays shut")
            << blocked
            << QStringList{"load FFFFFFFFFFFF => OK", "auth A 12 => NO", "auth A 15 => NO",
                           "auth B 13 => NO", "auth A 11 => OK"}
            << QStringList{};

        // Sector 32 of a 4K card: groups of five blocks; group 0 000, group 1 111, group 2 011,
        // trailer 011.
        CardImage large = CardImage::Filled(CardKind::FourK);
        large.SetTrailer(32, KeyFromHex(kKeyA), "1D21EE69", KeyFromHex(kKeyB));
        const auto big = [&](int block) { return QString::fromStdString(Data(large, block)); };
        QTest::newRow("4K large sector: groups of five blocks")
            << large
            << QStringList{"load " + QString::fromStdString(kKeyA) + " => OK",
                           "auth A 140 => OK",
                           "read 128 => " + big(128),
                           "read 132 => " + big(132),
                           "read 133 => NO",
                           "auth A 128 => OK",
                           "read 137 => NO",
                           "auth A 128 => OK",
                           "read 138 => NO",
                           "load " + QString::fromStdString(kKeyB) + " => OK",
                           "auth B 143 => OK",
                           "read 138 => " + big(138),
                           "write 142 " + fresh + " => OK",
                           "read 143 => 000000000000 1D21EE69 000000000000 9000",
                           "read 144 => NO",
                           "load FFFFFFFFFFFF => OK",
                           "auth A 127 => OK",
                           "read 124 => " + big(124),
                           "auth A 255 => OK",
                           "read 240 => " + big(240)}
            << QStringList{"142=" + fresh};
        // Sector 1 with the transport bits: every key may do every value command.
        CardImage purse = CardImage::Filled(CardKind::OneK);
        purse.SetValue(4, 100);
        purse.SetValue(5, 7);
        QTest::newRow("value commands: increment, decrement, store, restore and transfer")
            << purse
            << QStringList{"load FFFFFFFFFFFF => OK", "auth A 4 => OK",      "inc 4 5 => OK",
                           "read 4 => value 105 4",   "dec 4 106 => OK",     "read 4 => value -1 4",
                           "copy 5 6 => OK",          "read 6 => value 7 5", "store 6 -2 => OK",
                           "read 6 => value -2 6",    "inc 6 2 => OK",       "copy 6 4 => OK",
                           "read 4 => value 0 6"}
            << QStringList{"4=" + QString::fromStdString(Hex(ValueBlock(0, 6))),
                           "6=" + QString::fromStdString(Hex(ValueBlock(0, 6)))};
        CardImage edges = purse;
        edges.SetValue(1, 5);
        edges.SetValue(8, INT32_MAX);
        edges.SetValue(9, INT32_MIN);
        QTest::newRow("what a value command refuses closes the sector and changes nothing")
            << edges
            << QStringList{"load FFFFFFFFFFFF => OK",
                           "auth A 4 => OK",
                           "inc 6 1 => NO", // block 6 is no value block
                           "read 4 => NO",
                           "auth A 4 => OK",
                           "inc 7 1 => NO", // a trailer takes none
                           "auth A 4 => OK",
                           "copy 4 8 => NO", // another sector's block
                           "auth A 4 => OK",
                           "copy 6 5 => NO",
                           "auth A 8 => OK",
                           "inc 8 1 => NO", // past the 32-bit range
                           "auth A 8 => OK",
                           "dec 9 1 => NO",
                           "auth A 8 => OK",
                           "read 8 => value 2147483647 8",
                           "read 9 => value -2147483648 9",
                           "inc 4 1 => NO", // the sector was left
                           "FF D7 01 04 05 01 00 00 00 01 => 6A86",
                           "auth A 0 => OK",
                           "copy 1 0 => NO"} // block 0 stays as it is
            << QStringList{"4=" + QString::fromStdString(Hex(ValueBlock(100, 4))),
                           "5=" + QString::fromStdString(Hex(ValueBlock(7, 5))),
                           "6=" + QString::fromStdString(Hex(purse.BlockAt(6))),
                           "8=" + QString::fromStdString(Hex(ValueBlock(INT32_MAX, 8)))};
        QTest::newRow("a Mini card has five sectors")
            << CardImage::Filled(CardKind::Mini)
            << QStringList{"load FFFFFFFFFFFF => OK", "auth A 19 => OK", "auth A 20 => NO"}
            << QStringList{};
    }

    // Runs one script on a freshly inserted card, one APDU for each step, then compares chosen
    // blocks of the image the card leaves behind. The steps share one session, so keys and open
    // sectors carry over from step to step.
    void accessAndKeys() {
        VESSARO_PCSC_START_OR_SKIP(fx_);
        QFETCH(CardImage, image);
        QFETCH(QStringList, script);
        QFETCH(QStringList, after);
        Session session = Insert(image);
        QVERIFY2(session.Ok(), session.Error());
        for (const QString& step : script) {
            const QStringList parts = step.split(" => ");
            const Bytes answer = session.Transmit(Command(parts[0].toStdString()));
            QVERIFY2(session.Ok(), session.Error());
            // The step is added to both sides so that a mismatch names the command it came from;
            // it does not affect the result.
            QCOMPARE(QString::fromStdString(Hex(answer)) + "  after " + step,
                     QString::fromStdString(Expected(parts[1].toStdString())) + "  after " + step);
        }
        // The card is taken out first, so that the image examined is the one it saved at the end
        // of its run.
        QVERIFY2(fx_.RemoveCard(0), fx_.Problem());
        const CardImage saved = fx_.SavedImage(0);
        QVERIFY(!saved.Empty());
        for (const QString& check : after) {
            const QStringList parts = check.split('=');
            QCOMPARE(QString::fromStdString(Hex(saved.BlockAt(parts[0].toInt()))), parts[1]);
        }
        // Holds only if each step reached the card as exactly one APDU, with nothing repeated or
        // added on the way.
        QCOMPARE(fx_.ApduCount(0), script.size());
    }

    // Each bit triple of a data block against the program's rights query: what the card lets
    // each key do is what the program will have asked before it sends a command. Sector s
    // (1 to 8) has the triple s - 1 on its first block, a value block, and a trailer that keeps
    // key B secret.
    void valueRightsAsTheRightsQuerySays() {
        VESSARO_PCSC_START_OR_SKIP(fx_);
        CardImage card = CardImage::Filled(CardKind::OneK);
        const char* triples[8] = {"000", "001", "010", "011", "100", "101", "110", "111"};
        for (int sector = 1; sector <= 8; ++sector) {
            card.SetTrailer(sector, KeyFromHex(kKeyA),
                            AccessHex(triples[sector - 1], "000", "000", "011"), KeyFromHex(kKeyB));
            card.SetValue(CardImage::FirstBlock(sector), 1000);
        }
        Session session = Insert(card);
        QVERIFY2(session.Ok(), session.Error());
        QStringList wrong;
        for (const char kind : {'A', 'B'}) {
            const vessaro::KeyKind key = kind == 'A' ? vessaro::KeyKind::A : vessaro::KeyKind::B;
            QCOMPARE(Hex(session.Transmit(Load(kind == 'A' ? kKeyA : kKeyB))), std::string("9000"));
            for (int sector = 1; sector <= 8; ++sector) {
                const std::string_view triple = triples[sector - 1];
                vessaro::SectorBits bits{};
                bits[0] = {static_cast<std::int16_t>(triple[0] - '0'),
                           static_cast<std::int16_t>(triple[1] - '0'),
                           static_cast<std::int16_t>(triple[2] - '0')};
                bits[3] = {0, 1, 1};
                const auto may = [&](vessaro::Operation operation) {
                    return vessaro::MayOnData(bits, 0, operation, key);
                };
                const int block = CardImage::FirstBlock(sector);
                const Block now = card.BlockAt(block);
                const std::pair<const char*, std::pair<Bytes, bool>> steps[] = {
                    {"read", {Read(block), may(vessaro::Operation::Read)}},
                    {"write", {Write(block, Hex(now)), may(vessaro::Operation::Write)}},
                    // The reader's increment transfers the result back, a decrement's right.
                    {"increment",
                     {Value(1, block, 1),
                      may(vessaro::Operation::Increment) && may(vessaro::Operation::Decrement)}},
                    {"decrement", {Value(2, block, 1), may(vessaro::Operation::Decrement)}},
                    {"restore", {Copy(block, block), may(vessaro::Operation::Decrement)}},
                };
                for (const auto& [name, step] : steps) {
                    QCOMPARE(Hex(session.Transmit(Auth(kind, block))), std::string("9000"));
                    const std::string answer = Hex(session.Transmit(step.first));
                    const bool done = answer.ends_with("9000");
                    if (done != step.second || (!done && answer != "6300"))
                        wrong << QString("%1 by key %2 under %3: card %4")
                                     .arg(name)
                                     .arg(kind)
                                     .arg(QString::fromLatin1(triple.data(), 3))
                                     .arg(QString::fromStdString(answer));
                }
            }
        }
        QVERIFY2(wrong.isEmpty(), qPrintable(wrong.join("; ")));
    }

    void readerWithoutValueCommands() {
        VESSARO_PCSC_START_OR_SKIP(fx_);
        CardImage card = CardImage::Filled(CardKind::OneK);
        card.SetValue(4, 100);
        CardOptions options;
        options.noValueCommands = true;
        Session session = Insert(card, options);
        QCOMPARE(Hex(session.Transmit(Load(kTransport))), std::string("9000"));
        QCOMPARE(Hex(session.Transmit(Auth('A', 4))), std::string("9000"));
        QCOMPARE(Hex(session.Transmit(Value(1, 4, 1))), std::string("6D00"));
        QCOMPARE(Hex(session.Transmit(Copy(4, 5))), std::string("6D00"));
        // Nothing happened: the sector is still open.
        QCOMPARE(Hex(session.Transmit(Read(4))), Hex(card.BlockAt(4)) + "9000");
    }

    void atrNamesTheKind_data() {
        QTest::addColumn<CardImage>("image");
        QTest::addColumn<int>("name");
        QTest::newRow("Mini") << CardImage::Transport(CardKind::Mini) << 0x26;
        QTest::newRow("1K") << CardImage::Transport(CardKind::OneK) << 0x01;
        QTest::newRow("4K") << CardImage::Transport(CardKind::FourK) << 0x02;
    }

    void atrNamesTheKind() {
        VESSARO_PCSC_START_OR_SKIP(fx_);
        QFETCH(CardImage, image);
        QFETCH(int, name);
        Session session = Insert(image);
        const Bytes atr = session.Atr();
        QCOMPARE(atr.size(), std::size_t{20});
        // These 14 bytes are the same for the three kinds; the byte after them is what tells them
        // apart.
        QCOMPARE(Hex(Bytes(atr.begin(), atr.begin() + 14)),
                 std::string("3B8F8001804F0CA0000003060300"));
        QCOMPARE(int{atr[14]}, name);
        // The last ATR byte is chosen so that everything after the first byte XORs to zero. For a
        // 1K card the bytes up to the name give 6A, so the final byte has to be 6A.
        std::uint8_t check = 0;
        for (std::size_t i = 1; i < atr.size(); ++i)
            check ^= atr[i];
        QCOMPARE(int{check}, 0);
        const Bytes uid = session.Transmit(FromHex("FFCA000000"));
        // The UID that Transport() uses when the caller passes none, followed by 90 00.
        QCOMPARE(Hex(uid), Hex(Bytes{0xC1, 0x55, 0x0A, 0x7E, 0x90, 0x00}));
    }

    void anotherAtr() {
        VESSARO_PCSC_START_OR_SKIP(fx_);
        CardOptions options;
        // Differs from the standard 1K answer in the name byte, 03 for 01, and so in the check
        // byte: 6A ^ 01 ^ 03 = 68. The test expects the given bytes back unchanged.
        options.atrHex = "3B 8F 80 01 80 4F 0C A0 00 00 03 06 03 00 03 00 00 00 00 68";
        Session session = Insert(CardImage::Transport(CardKind::OneK), options);
        QCOMPARE(Hex(session.Atr()), std::string("3B8F8001804F0CA00000030603000300000000") + "68");
    }

    void powerCycleForgetsAuthentication_data() {
        QTest::addColumn<int>("initialization");
        QTest::newRow("reset") << int{SCARD_RESET_CARD};
        QTest::newRow("power off") << int{SCARD_UNPOWER_CARD};
    }

    void powerCycleForgetsAuthentication() {
        VESSARO_PCSC_START_OR_SKIP(fx_);
        QFETCH(int, initialization);
        const CardImage image = CardImage::Filled(CardKind::OneK);
        Session session = Insert(image);
        QCOMPARE(Hex(session.Transmit(Load(kTransport))), std::string("9000"));
        QCOMPARE(Hex(session.Transmit(Auth('A', 4))), std::string("9000"));
        QVERIFY2(session.Reconnect(static_cast<DWORD>(initialization)), session.Error());
        // The sector was open before the power cycle, so this refusal shows that the
        // authentication is gone. The next Auth succeeds without a new Load, because the loaded
        // key outlives the power cycle.
        QCOMPARE(Hex(session.Transmit(Read(4))), std::string("6300"));
        QCOMPARE(Hex(session.Transmit(Auth('A', 4))), std::string("9000"));
        QCOMPARE(Hex(session.Transmit(Read(4))), Data(image, 4));
    }

    void uidChangeableCardDiesOfABadBcc() {
        VESSARO_PCSC_START_OR_SKIP(fx_);
        CardOptions options;
        options.block0Writable = true;
        Session session = Insert(CardImage::Transport(CardKind::OneK), options);
        QCOMPARE(Hex(session.Transmit(Load(kTransport))), std::string("9000"));
        QCOMPARE(Hex(session.Transmit(Auth('A', 0))), std::string("9000"));
        // The XOR of 01 02 03 04 is 04, but the fifth byte is FF. The card accepts the block and
        // even reads it back, since the check byte matters only when a card is selected.
        const std::string badBcc = "01020304FF080400626364656667686A";
        QCOMPARE(Hex(session.Transmit(Write(0, badBcc))), std::string("9000"));
        QCOMPARE(Hex(session.Transmit(Read(0))), badBcc + "9000");
        // Gone at the next power-up, as a reader cannot select it any more.
        QVERIFY(!session.Reconnect(SCARD_UNPOWER_CARD));
        QVERIFY2(fx_.WaitCardGone(0), fx_.Problem());
        const CardImage dead = fx_.SavedImage(0);
        QCOMPARE(Hex(dead.BlockAt(0)), badBcc);
        // The saved image keeps the bad block, so the fixture must refuse to insert it again and
        // say why.
        QVERIFY(!fx_.InsertCard(0, dead, options));
        QVERIFY2(QByteArray(fx_.Problem()).contains("wrong BCC"), fx_.Problem());
    }

    void reselectAfterFailedAuthentication() {
        VESSARO_PCSC_START_OR_SKIP(fx_);
        CardOptions options;
        // With this option a failed authentication blocks all later ones until the card is reset,
        // even with the right key. Without it a correct authentication can follow at once, as the
        // script with the blocked sector shows.
        options.reselectAfterFailedAuth = true;
        Session session = Insert(CardImage::Filled(CardKind::OneK), options);
        QCOMPARE(Hex(session.Transmit(Load(kKeyA))), std::string("9000"));
        QCOMPARE(Hex(session.Transmit(Auth('A', 4))), std::string("6300"));
        QCOMPARE(Hex(session.Transmit(Load(kTransport))), std::string("9000"));
        QCOMPARE(Hex(session.Transmit(Auth('A', 4))), std::string("6300"));
        QVERIFY2(session.Reconnect(SCARD_RESET_CARD), session.Error());
        // The right key was loaded before the reset and is not loaded again, so only the reset can
        // have made the difference.
        QCOMPARE(Hex(session.Transmit(Auth('A', 4))), std::string("9000"));
    }

    void shortResponseOnce() {
        VESSARO_PCSC_START_OR_SKIP(fx_);
        CardOptions options;
        // Commands count from 1: Load is the first and Auth the second, whose answer is cut to one
        // byte. The transfer itself still succeeds, so a client has to check the length of an
        // answer as well as the result code.
        options.shortResponseAt = 2;
        Session session = Insert(CardImage::Filled(CardKind::OneK), options);
        QCOMPARE(Hex(session.Transmit(Load(kTransport))), std::string("9000"));
        QCOMPARE(session.Transmit(Auth('A', 4)).size(), std::size_t{1});
        QVERIFY2(session.Ok(), session.Error());
        // The command was carried out; only its answer was lost.
        QCOMPARE(Hex(session.Transmit(Read(5))).substr(32), std::string("9000"));
    }

    void pullAfterApdus_data() {
        QTest::addColumn<bool>("refuseWhenPulled");
        QTest::newRow("the link just closes") << false;
        QTest::newRow("63 00 first, as many readers answer") << true;
    }

    void pullAfterApdus() {
        VESSARO_PCSC_START_OR_SKIP(fx_);
        QFETCH(bool, refuseWhenPulled);
        CardOptions options;
        // Load, Auth and Write are the three commands still answered in full. With
        // refuseWhenPulled the next one gets 63 00 before the link closes, so a client cannot take
        // that status as proof that the card is still there.
        options.pullAfterApdus = 3;
        options.refuseWhenPulled = refuseWhenPulled;
        Session session = Insert(CardImage::Filled(CardKind::OneK), options);
        QCOMPARE(Hex(session.Transmit(Load(kTransport))), std::string("9000"));
        QCOMPARE(Hex(session.Transmit(Auth('A', 4))), std::string("9000"));
        QCOMPARE(Hex(session.Transmit(Write(5, kNew))), std::string("9000"));
        if (refuseWhenPulled)
            QCOMPARE(Hex(session.Transmit(Read(5))), std::string("6300"));
        const Bytes lost = session.Transmit(Read(5));
        // The loss may show as a failed transfer or as an answer too short to hold the two status
        // bytes; either counts.
        QVERIFY2(!session.Ok() || lost.size() < 2, "a card pulled still answered");
        QVERIFY2(fx_.WaitCardGone(0), fx_.Problem());
        QVERIFY(!fx_.CardPresent(0));
        // The write was acknowledged before the card left, so it must be in the saved image.
        QCOMPARE(Hex(fx_.SavedImage(0).BlockAt(5)), kNew);
    }

    void pulledDuringAWrite() {
        VESSARO_PCSC_START_OR_SKIP(fx_);
        CardOptions options;
        // Both options name the third command, the write. It is carried out, one byte of its
        // answer arrives and the card is gone, so the client cannot tell from the answer that the
        // block was changed.
        options.shortResponseAt = 3;
        options.pullAfterApdus = 3;
        Session session = Insert(CardImage::Filled(CardKind::OneK), options);
        QCOMPARE(Hex(session.Transmit(Load(kTransport))), std::string("9000"));
        QCOMPARE(Hex(session.Transmit(Auth('A', 4))), std::string("9000"));
        QCOMPARE(session.Transmit(Write(5, kNew)).size(), std::size_t{1});
        QVERIFY2(fx_.WaitCardGone(0), fx_.Problem());
        QCOMPARE(Hex(fx_.SavedImage(0).BlockAt(5)), kNew);
    }

    void pullBySignal() {
        VESSARO_PCSC_START_OR_SKIP(fx_);
        Session session = Insert(CardImage::Filled(CardKind::OneK));
        QCOMPARE(Hex(session.Transmit(Load(kTransport))), std::string("9000"));
        // Removes the card from outside, between two commands, instead of after a set number of
        // APDUs. Waiting until it has gone keeps the next Transmit from racing with the removal.
        fx_.PullCard(0);
        QVERIFY2(fx_.WaitCardGone(0), fx_.Problem());
        const Bytes lost = session.Transmit(Auth('A', 4));
        QVERIFY2(!session.Ok() || lost.size() < 2, "a card pulled still answered");
        // Loading a key changes nothing on the card, so the image must equal a newly filled one.
        QCOMPARE(fx_.SavedImage(0), CardImage::Filled(CardKind::OneK));
    }

    // Different UIDs and kinds show that each session talks to its own reader. Removing the second
    // card must leave the first in place.
    void twoReaders() {
        VESSARO_PCSC_START_OR_SKIP(fx_);
        Session first =
            Insert(CardImage::Transport(CardKind::OneK, {0x01, 0x02, 0x03, 0x04}), {}, 0);
        Session second =
            Insert(CardImage::Transport(CardKind::FourK, {0x0A, 0x0B, 0x0C, 0x0D}), {}, 1);
        QCOMPARE(Hex(first.Transmit(FromHex("FFCA000000"))), std::string("010203049000"));
        QCOMPARE(Hex(second.Transmit(FromHex("FFCA000000"))), std::string("0A0B0C0D9000"));
        QCOMPARE(int{second.Atr().at(14)}, 0x02);
        QVERIFY2(fx_.RemoveCard(1), fx_.Problem());
        QVERIFY(fx_.CardPresent(0));
        QVERIFY(!fx_.CardPresent(1));
    }

    // Last: the service goes away under a client, and comes back for whatever follows.
    void pcscdStopped() {
        VESSARO_PCSC_START_OR_SKIP(fx_);
        Session session = Insert(CardImage::Filled(CardKind::OneK));
        QVERIFY2(fx_.StopPcscd(), fx_.Problem());
        // Transmit runs first and sets the result that Ok() then reports, so the order of the two
        // operands matters.
        QVERIFY(!session.Transmit(Read(4)).size() || !session.Ok());
        SCARDCONTEXT context = 0;
        // A new client is told that the service is missing, which is a different error from a
        // missing reader or card.
        QCOMPARE(SCardEstablishContext(SCARD_SCOPE_SYSTEM, nullptr, nullptr, &context),
                 LONG{SCARD_E_NO_SERVICE});
        QVERIFY2(fx_.Start(), fx_.Problem());
        // The old session is not used again after the restart; a new card and a new connection
        // show that the service works.
        Session again = Insert(CardImage::Filled(CardKind::OneK));
        QVERIFY2(again.Ok(), again.Error());
    }
};

// Runs the slots in the order they are declared, which is what keeps pcscdStopped last, and needs
// no display. The .moc include below is required because a Q_OBJECT class is defined in this
// source file.
QTEST_GUILESS_MAIN(TestVirtualCard)
#include "test_virtual_card.moc"
