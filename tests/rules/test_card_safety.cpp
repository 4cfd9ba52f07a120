// SPDX-License-Identifier: GPL-3.0-or-later
#include <QTest>

#include "rules/access_rights.h"
#include "rules/access_text.h"
#include "rules/card_safety.h"
#include "rules/hex.h"
#include "sector_settings.h"

using namespace vessaro;

namespace {

using Verdict = AccessTextCheck::Verdict;

// Takes the text as a QString and hands it on as UTF-16, so rows can also hold characters outside
// ASCII.
AccessTextCheck Check(const QString& text) {
    return CheckAccessText(text.toStdU16String());
}

// Runs the check first and then asks for the message that belongs to its result; a valid text
// gives an empty string.
QString Warning(const QString& text) {
    return QString::fromStdString(AccessTextWarning(Check(text)));
}

// Reads three characters as C1, C2, C3. There must be three of them, and anything other than 1
// counts as 0.
AccessBits Triple(const QString& bits) {
    return {std::int16_t(bits[0] == '1'), std::int16_t(bits[1] == '1'),
            std::int16_t(bits[2] == '1')};
}

// Spells the parser's answer for comparison. A refusal becomes "refused", while an accepted but
// empty input becomes an empty string, so the two stay distinct.
QString HexOf(const std::optional<std::vector<std::uint8_t>>& bytes) {
    if (!bytes)
        return QStringLiteral("refused");
    QString hex;
    for (std::uint8_t byte : *bytes)
        hex += QStringLiteral("%1").arg(byte, 2, 16, QChar('0')).toUpper();
    return hex;
}

// Which keys the rights grant: "A", "B", "AB" or "-".
template <typename May> QString Keys(May may) {
    // Asks the callable once for A and once for B, in that order, so a right held by both keys is
    // always spelled "AB".
    QString keys;
    for (KeyKind key : {KeyKind::A, KeyKind::B}) {
        if (may(key))
            keys += key == KeyKind::A ? u'A' : u'B';
    }
    return keys.isEmpty() ? QStringLiteral("-") : keys;
}

// Flips one bit of the generated text. Bytes are counted as on the card, 6 to 9, and position 0 is
// the lowest bit. Flipping bit 3 of byte 7 in FF078069 turns 07 into 0F and gives FF0F8069.
QString WithByteBitFlipped(const std::string& text, int byte, int position) {
    const int at = (byte - 6) * 2;
    bool ok = false;
    int value = QString::fromStdString(text.substr(at, 2)).toInt(&ok, 16) ^ (1 << position);
    QString flipped = QString::fromStdString(text);
    // The padding to two digits matters: 07 written as a bare 7 would shorten the text and shift
    // the bytes after it.
    flipped.replace(at, 2, QStringLiteral("%1").arg(value, 2, 16, QChar('0')).toUpper());
    return flipped;
}

} // namespace

// Lets the verdict travel through the row data. The macro has to stand at global scope, outside
// the unnamed namespace above.
Q_DECLARE_METATYPE(AccessTextCheck::Verdict)

class TestCardSafety : public QObject {
    Q_OBJECT

private slots:
    // Malformed means that the text is not exactly eight ASCII hex digits. InversionMismatch means
    // that it is, but the plain and the inverted copies contradict each other.
    void verdicts_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<Verdict>("verdict");
        QTest::newRow("transport") << "FF078069" << Verdict::Valid;
        QTest::newRow("lower case") << "ff078069" << Verdict::Valid;
        // Byte 9 has no inverted copy, so its value cannot make a text invalid.
        QTest::newRow("byte 9 is free") << "FF0780AB" << Verdict::Valid;
        QTest::newRow("read only block 0") << "EF078169" << Verdict::Valid;
        QTest::newRow("data 100 trailer 011") << "78778869" << Verdict::Valid;
        QTest::newRow("empty") << "" << Verdict::Malformed;
        QTest::newRow("seven digits") << "FF07806" << Verdict::Malformed;
        QTest::newRow("nine digits") << "FF0780690" << Verdict::Malformed;
        QTest::newRow("a letter past F") << "FF07806G" << Verdict::Malformed;
        QTest::newRow("a blank") << "FF 78069" << Verdict::Malformed;
        QTest::newRow("full-width digits") << u"ＦＦ078069"_qs << Verdict::Malformed;
        QTest::newRow("byte 6 cleared") << "00078069" << Verdict::InversionMismatch;
        QTest::newRow("all ones") << "FFFFFFFF" << Verdict::InversionMismatch;
        // Zeros contradict themselves as ones do: an inverted 0 stands for a set bit, while the
        // plain copy says that the bit is clear.
        QTest::newRow("all zeros") << "00000000" << Verdict::InversionMismatch;
    }
    // Besides the verdict this pins that a warning appears exactly when the text is not valid.
    void verdicts() {
        QFETCH(QString, text);
        QFETCH(Verdict, verdict);
        QCOMPARE(Check(text).verdict, verdict);
        QCOMPARE(Warning(text).isEmpty(), verdict == Verdict::Valid);
    }

    // Ties the generator to the check: whatever GenerateAccessText writes must have matching
    // inverted copies. On a failure the text itself is printed.
    void everyGeneratedTextIsValid() {
        for (int n = 0; n < testing::kSettingCount; ++n) {
            const std::string text = GenerateAccessText(testing::Setting(n));
            const std::u16string wide(text.begin(), text.end());
            QVERIFY2(CheckAccessText(wide).verdict == Verdict::Valid, text.c_str());
        }
    }

    void everySingleFlipNamesItsBlockAndBit() {
        // A flip in byte 6 or the low half of byte 7 spoils an inverted copy, one in byte 8 or
        // the high half of byte 7 a plain copy: either way exactly that block's bit is named.
        struct Flip {
            // Holds the flipped place and the flaw expected from it. byte runs from 6 to 8,
            // position from 0 to 7, block from 0 to 3 and bit from 1 to 3 for C1 to C3.
            int byte, position, block, bit;
        };
        std::vector<Flip> flips;
        // Six entries for each of the four blocks make 24, one for each bit of bytes 6 to 8. The
        // low half of a byte holds block k at position k, the high half at position 4 + k.
        for (int block = 0; block < 4; ++block) {
            flips.push_back({6, block, block, 1});
            flips.push_back({6, 4 + block, block, 2});
            flips.push_back({7, block, block, 3});
            flips.push_back({7, 4 + block, block, 1});
            flips.push_back({8, block, block, 2});
            flips.push_back({8, 4 + block, block, 3});
        }
        for (int n = 0; n < testing::kSettingCount; ++n) {
            const std::string text = GenerateAccessText(testing::Setting(n));
            for (const Flip& flip : flips) {
                // With FF078069 and bit 0 of byte 8 flipped the text is FF078169. Plain C2 of
                // block 0 now says 1 while its inverted copy still says 0, so the one flaw is
                // block 0, bit 2.
                const AccessTextCheck check =
                    Check(WithByteBitFlipped(text, flip.byte, flip.position));
                QCOMPARE(check.verdict, Verdict::InversionMismatch);
                QCOMPARE(check.flaws.size(), std::size_t(1));
                // The parentheses keep the comma inside the braces from splitting the macro's
                // arguments.
                QCOMPARE(check.flaws[0], (BitFlaw{flip.block, flip.bit}));
            }
        }
    }

    // The byte-level check and reading agree with the text's for every setting and every flip.
    void accessBytesAgreeWithTheText() {
        for (int n = 0; n < testing::kSettingCount; ++n) {
            const std::string text = GenerateAccessText(testing::Setting(n));
            // -1 stands for the untouched bytes, 0 to 23 for one flipped bit each. Flip 11, for
            // example, is bit 3 of the second byte, which is byte 7 of the block.
            for (int flip = -1; flip < 24; ++flip) {
                // Parsed afresh in each round, so that exactly one bit differs and flips do not
                // pile up. value() relies on the generated text being valid hex.
                auto bytes = ParseHexArray<4>(text).value();
                if (flip >= 0)
                    bytes[static_cast<std::size_t>(flip / 8)] ^= std::uint8_t(1 << (flip % 8));
                // The byte check sees only the three bytes that carry access bits; the span points
                // into the array, which lives to the end of the round.
                const std::span<const std::uint8_t, 3> first3(bytes.data(), 3);
                // The text side gets all four bytes, as it demands eight digits. toHex writes
                // lower case, which the check accepts as well.
                const AccessTextCheck fromText = Check(QString::fromStdString(
                    QByteArray(reinterpret_cast<const char*>(bytes.data()), 4)
                        .toHex()
                        .toStdString()));
                const AccessTextCheck fromBytes = CheckAccessBytes(first3);
                QCOMPARE(fromBytes.verdict, fromText.verdict);
                QCOMPARE(fromBytes.flaws, fromText.flaws);
            }
            // The array of the loop is gone and was altered, so the text is parsed once more. Only
            // here are the bits compared, because a setting can be expected back just from
            // unaltered bytes.
            const auto bytes = ParseHexArray<4>(text).value();
            QCOMPARE(AccessBitsOfBytes(std::span<const std::uint8_t, 3>(bytes.data(), 3)),
                     testing::Setting(n));
        }
    }

    // The trailer rows of the data sheet: who may write each part, and whether key B shows.
    void trailerRights_data() {
        // The three text columns name the keys that may write the part. frozen is true wherever
        // the access column is "-", since no key can then change the access bits again.
        QTest::addColumn<QString>("bits");
        QTest::addColumn<QString>("keyA");
        QTest::addColumn<QString>("access");
        QTest::addColumn<QString>("keyB");
        QTest::addColumn<bool>("keyBReadable");
        QTest::addColumn<bool>("frozen");
        QTest::newRow("000") << "000"
                             << "A"
                             << "-"
                             << "A" << true << true;
        QTest::newRow("010") << "010"
                             << "-"
                             << "-"
                             << "-" << true << true;
        // Frozen refers to the access bits alone: key B can still replace both keys.
        QTest::newRow("100") << "100"
                             << "B"
                             << "-"
                             << "B" << false << true;
        QTest::newRow("110") << "110"
                             << "-"
                             << "-"
                             << "-" << false << true;
        // The condition table gives KeyA|KeyB for these writes, but key B is readable here and
        // therefore holds no rights, which leaves A.
        QTest::newRow("001 transport") << "001"
                                       << "A"
                                       << "A"
                                       << "A" << true << false;
        QTest::newRow("011") << "011"
                             << "B"
                             << "B"
                             << "B" << false << false;
        // The reverse of 100: neither key can be rewritten, yet key B may still change the access
        // bits, so the sector is not frozen.
        QTest::newRow("101") << "101"
                             << "-"
                             << "B"
                             << "-" << false << false;
        QTest::newRow("111") << "111"
                             << "-"
                             << "-"
                             << "-" << false << true;
    }
    void trailerRights() {
        QFETCH(QString, bits);
        QFETCH(QString, keyA);
        QFETCH(QString, access);
        QFETCH(QString, keyB);
        QFETCH(bool, keyBReadable);
        QFETCH(bool, frozen);
        // The data blocks stay at 000, so what varies between the rows is the trailer triple
        // alone.
        SectorBits sector = {AccessBits{0, 0, 0}, AccessBits{0, 0, 0}, AccessBits{0, 0, 0},
                             Triple(bits)};
        const auto writes = [&](TrailerPart part) {
            return Keys(
                [&](KeyKind key) { return MayOnTrailer(sector, part, Operation::Write, key); });
        };
        QCOMPARE(writes(TrailerPart::KeyA), keyA);
        QCOMPARE(writes(TrailerPart::Access), access);
        QCOMPARE(writes(TrailerPart::KeyB), keyB);
        QCOMPARE(KeyBReadable(sector), keyBReadable);
        QCOMPARE(AccessFrozen(sector), frozen);
        // Key A always reads the access bits; key B only while it is secret.
        QCOMPARE(Keys([&](KeyKind key) {
                     // A readable key B grants nothing, so only A is left; a hidden one reads the
                     // access bits as well.
                     return MayOnTrailer(sector, TrailerPart::Access, Operation::Read, key);
                 }),
                 keyBReadable ? QStringLiteral("A") : QStringLiteral("AB"));
    }

    // A data block's conditions, with key B losing its rights while it is readable.
    void dataRights_data() {
        // rights lists four groups in the order read, write, increment, decrement, each spelled as
        // Keys does it.
        QTest::addColumn<QString>("data");
        QTest::addColumn<QString>("trailer");
        QTest::addColumn<QString>("rights"); // read, write, increment, decrement
        QTest::newRow("transport") << "000"
                                   << "001"
                                   << "A A A A";
        QTest::newRow("key B writes") << "100"
                                      << "011"
                                      << "AB B - -";
        // Same data bits as the row before, but trailer 001 makes key B readable. Reading falls
        // from AB to A, and writing, which needed key B, is left to nobody.
        QTest::newRow("key B readable writes nothing") << "100"
                                                       << "001"
                                                       << "A - - -";
        QTest::newRow("value block") << "110"
                                     << "011"
                                     << "AB B B AB";
        QTest::newRow("never") << "111"
                               << "011"
                               << "- - - -";
    }
    void dataRights() {
        QFETCH(QString, data);
        QFETCH(QString, trailer);
        QFETCH(QString, rights);
        // All three data blocks get the same bits, so asking about block 1 below is enough.
        SectorBits sector = {Triple(data), Triple(data), Triple(data), Triple(trailer)};
        QStringList got;
        // This order has to match the order of the groups in the rights column, because the
        // results are joined in sequence.
        for (Operation operation :
             {Operation::Read, Operation::Write, Operation::Increment, Operation::Decrement})
            got << Keys([&](KeyKind key) { return MayOnData(sector, 1, operation, key); });
        QCOMPARE(got.join(u' '), rights);
    }

    // fewest and most count bytes, not digits; a text passes only if it holds a whole number of
    // bytes within both limits.
    void hexIsReadOneWay_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("fewest");
        QTest::addColumn<int>("most");
        QTest::addColumn<QString>("bytes");
        QTest::newRow("either case") << "a0B1c2" << 3 << 3 << "A0B1C2";
        QTest::newRow("too few") << "A0B1" << 3 << 3 << "refused";
        QTest::newRow("too many") << "A0B1C2D3" << 3 << 3 << "refused";
        // Three digits lie between the two and four that one and two bytes need, but half a byte
        // is refused rather than padded.
        QTest::newRow("odd count") << "A0B" << 1 << 2 << "refused";
        QTest::newRow("within a range") << "FF0780" << 3 << 16 << "FF0780";
        // With a minimum of 0 an empty text is a valid answer of no bytes, not a refusal.
        QTest::newRow("empty within a range") << "" << 0 << 10 << "";
        QTest::newRow("a blank") << "A0 B1" << 2 << 2 << "refused";
        QTest::newRow("0x prefix") << "0xA0" << 2 << 2 << "refused";
        QTest::newRow("a letter past F") << "A0G1" << 2 << 2 << "refused";
        QTest::newRow("full-width digits") << u"０７"_qs << 1 << 1 << "refused";
        QTest::newRow("Arabic-Indic digits") << u"١٢"_qs << 1 << 1 << "refused";
    }
    void hexIsReadOneWay() {
        QFETCH(QString, text);
        QFETCH(int, fewest);
        QFETCH(int, most);
        QFETCH(QString, bytes);
        const HexBytes count{std::size_t(fewest), std::size_t(most)};
        QCOMPARE(HexOf(ParseHex(text.toStdU16String(), count)), bytes);
        // The two conversions agree only for ASCII text. Just then do the narrow and the wide
        // string spell the same input, so the narrow overload is tried with those rows alone.
        if (text.toLatin1() == text.toUtf8())
            QCOMPARE(HexOf(ParseHex(text.toStdString(), count)), bytes);
    }

    // What the windows take: cleaned as a paste is, then the one parser; a digit of another
    // script is refused, never read as some other byte.
    void typedHexIsCleanedFirst_data() {
        // Here separators, prefixes and full-width characters are removed or translated before
        // parsing, whereas ParseHex itself refuses them.
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("key");
        QTest::newRow("plain") << "a0a1a2a3a4a5"
                               << "A0A1A2A3A4A5";
        QTest::newRow("reader bytes") << "A0 A1:A2-A3 0xA4 0xa5"
                                      << "A0A1A2A3A4A5";
        QTest::newRow("full-width digits keep their value")
            << u"１２３４５６７８９０ＡＢ"_qs << "1234567890AB";
        QTest::newRow("Arabic-Indic digits are refused") << u"١٢٣٤٥٦٧٨٩٠١٢"_qs << "refused";
        // Cleaning does not complete a short key: eleven digits are five and a half bytes, and six
        // are required.
        QTest::newRow("eleven digits") << "A0A1A2A3A4A"
                                       << "refused";
    }
    void typedHexIsCleanedFirst() {
        QFETCH(QString, typed);
        QFETCH(QString, key);
        const auto bytes = ParseTypedHex(typed.toStdU16String(), HexBytes::Exactly(6));
        QCOMPARE(HexOf(bytes), key);
        // The array version must accept and refuse the same texts as the vector version; only
        // acceptance is compared here.
        const auto fixed = ParseTypedHexArray<6>(typed.toStdU16String());
        QCOMPARE(fixed.has_value(), bytes.has_value());
    }

    // The messages are compared word for word, so a change of wording has to be made here too.
    void warningsNameTheDisagreeingBits_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("warning");
        QTest::newRow("valid says nothing") << "FF078069"
                                            << "";
        QTest::newRow("malformed") << "FF07"
                                   << "控制字应为 8 位十六进制数字，已按现有字符解释。";
        // In 7E the 7 stands for C2 set in block 3 and the E for C1 set in block 0, while the
        // plain copies have neither. The 6 in byte 7 claims C3 for blocks 0 and 3, but byte 8 has
        // it only for block 3. That leaves C1 and C3 of block 0 and C2 of block 3, grouped by
        // block.
        QTest::newRow("two blocks")
            << "7E068069"
            << "控制字无效：取反位与控制位不一致（块0 C1 C3、块3 C2），写入卡片将永久锁死该扇区！";
        // Zeros in byte 6 claim C1 and C2 set in all four blocks while the plain copies have none.
        // C3 agrees, as its copies lie in bytes 7 and 8.
        QTest::newRow("byte 6 cleared")
            << "00078069"
            << "控制字无效：取反位与控制位不一致（块0 C1 C2、块1 C1 C2、块2 C1 C2、块3 C1 C2），"
               "写入卡片将永久锁死该扇区！";
    }
    void warningsNameTheDisagreeingBits() {
        QFETCH(QString, text);
        QFETCH(QString, warning);
        QCOMPARE(Warning(text), warning);
    }

    // Crosses the eight trailer settings with data blocks that do or do not rely on key B. The
    // note about KeyB is expected only for 000, 001 and 010, where key B is readable.
    void notes_data() {
        QTest::addColumn<QString>("trailer");
        QTest::addColumn<bool>("dataUseKeyB");
        QTest::addColumn<QStringList>("notes");
        const QString accessLocked = "注意：写入后控制字节将无法再更改。";
        // Takes the place of the note above instead of joining it: a trailer that locks the keys
        // and the access bits gets this one alone.
        const QString allLocked = "注意：写入后密码和控制字节都将无法再更改。";
        const QString keyBVoid = "注意：B密码可读，块0、块2 的 KeyB 条件无效。";
        const struct {
            const char* trailer;
            QStringList withoutKeyB, withKeyB;
        } rows[] = {
            {"000", {accessLocked}, {accessLocked, keyBVoid}},
            {"001", {}, {keyBVoid}},
            {"010", {allLocked}, {allLocked, keyBVoid}},
            {"011", {}, {}},
            {"100", {accessLocked}, {accessLocked}},
            {"101", {}, {}},
            {"110", {allLocked}, {allLocked}},
            {"111", {allLocked}, {allLocked}},
        };
        for (const auto& row : rows) {
            // addRow formats its name like printf, so each of the eight trailers gives two rows
            // with distinct names.
            QTest::addRow("trailer %s, data without KeyB", row.trailer)
                << row.trailer << false << row.withoutKeyB;
            QTest::addRow("trailer %s, blocks 0 and 2 with KeyB", row.trailer)
                << row.trailer << true << row.withKeyB;
        }
    }
    void notes() {
        QFETCH(QString, trailer);
        QFETCH(bool, dataUseKeyB);
        // With key B, 100 needs it for writing and 011 for reading and writing, while 010 in block
        // 1 does not ask for it. That is why the expected note names blocks 0 and 2 only.
        QFETCH(QStringList, notes);
        // Without KeyB: 000, 001, 010 and 111 grant key B nothing of its own. With: 100 and 011.
        const SectorBits bits =
            dataUseKeyB ? SectorBits{Triple("100"), Triple("010"), Triple("011"), Triple(trailer)}
                        : SectorBits{Triple("001"), Triple("010"), Triple("111"), Triple(trailer)};
        QStringList found;
        for (const std::string& note : ConfigurationNotes(bits))
            found << QString::fromStdString(note);
        // The comparison includes the order: a note about locking comes before the one about KeyB.
        QCOMPARE(found, notes);
    }

    // Cleaning removes separators and 0x prefixes, turns full-width characters into ASCII and cuts
    // the access bytes out of a whole trailer. It does not validate; what it cannot interpret
    // stays for the later check to report.
    void pastedTextIsCleaned_data() {
        QTest::addColumn<QString>("pasted");
        QTest::addColumn<QString>("cleaned");
        QTest::newRow("blanks between bytes") << "FF 07 80 69"
                                              << "FF078069";
        // Letters keep their case, since the check and the parser accept both.
        QTest::newRow("colons, case kept") << "ff:07:80:69"
                                           << "ff078069";
        QTest::newRow("dashes, tabs, line break") << "FF-07\t80-69\r\n"
                                                  << "FF078069";
        // Exactly 32 hex digits count as a trailer block: 12 for key A, 8 for the access bytes and
        // 12 for key B. The middle eight are kept.
        QTest::newRow("whole trailer block") << "A0A1A2A3A4A5FF078069B0B1B2B3B4B5"
                                             << "FF078069";
        QTest::newRow("whole trailer block with blanks")
            << "A0 A1 A2 A3 A4 A5 78 77 88 69 B0 B1 B2 B3 B4 B5"
            << "78778869";
        // One digit short of a block, so the text is left whole instead of being cut at a guessed
        // place.
        QTest::newRow("31 digits are no block") << "A0A1A2A3A4A5FF078069B0B1B2B3B4B"
                                                << "A0A1A2A3A4A5FF078069B0B1B2B3B4B";
        QTest::newRow("32 characters that are not all hex") << "A0A1A2A3A4A5FF078069B0B1B2B3B4BZ"
                                                            << "A0A1A2A3A4A5FF078069B0B1B2B3B4BZ";
        QTest::newRow("other characters stay") << "FF.07"
                                               << "FF.07";
        QTest::newRow("0x prefixes and commas") << "0xFF, 0x07, 0x80, 0x69"
                                                << "FF078069";
        QTest::newRow("0X prefixes and semicolons") << "0XFF;0X07;0X80;0X69"
                                                    << "FF078069";
        // A 0 is dropped only as part of a 0x prefix; here another digit follows it, so it belongs
        // to the byte.
        QTest::newRow("a 0 that is a digit stays") << "00 07 80 69"
                                                   << "00078069";
        QTest::newRow("0x glued to the bytes") << "0xFF078069"
                                               << "FF078069";
        QTest::newRow("full-width digits and letters") << u"ＦＦ０７８０６９"_qs << "FF078069";
        QTest::newRow("full-width and no-break spaces")
            << u"FF\u300007\u00A080\u202F69"_qs << "FF078069";
        QTest::newRow("full-width colons") << u"ＦＦ：０７：８０：６９"_qs << "FF078069";
    }
    void pastedTextIsCleaned() {
        QFETCH(QString, pasted);
        QFETCH(QString, cleaned);
        QCOMPARE(QString::fromStdU16String(CleanPastedAccessText(pasted.toStdU16String())),
                 cleaned);
    }

    // A key is cleaned as an access text is; a whole trailer gives the key it holds.
    void pastedKeysAreCleaned_data() {
        // key is 0 for key A and 1 for key B, and matters only when a whole trailer is pasted.
        QTest::addColumn<QString>("pasted");
        QTest::addColumn<int>("key");
        QTest::addColumn<QString>("cleaned");
        // The last byte keeps its lower case a, because cleaning a key does not change the case
        // either.
        QTest::newRow("reader bytes") << "A0 A1:A2-A3 0xA4 0xa5" << 0 << "A0A1A2A3A4a5";
        QTest::newRow("full width") << u"ＦＦＦＦＦＦ：ＦＦＦＦＦＦ"_qs << 1 << "FFFFFFFFFFFF";
        QTest::newRow("trailer, key A")
            << "A0A1A2A3A4A5 FF078069 B0B1B2B3B4B5" << 0 << "A0A1A2A3A4A5";
        // Key B is the last twelve digits of the block; the same paste gives the first twelve when
        // key A is asked for.
        QTest::newRow("trailer, key B")
            << "A0A1A2A3A4A5 FF078069 B0B1B2B3B4B5" << 1 << "B0B1B2B3B4B5";
        // Eight digits are neither a key nor a trailer, so they come back unchanged and are not a
        // complete key.
        QTest::newRow("an access text stays") << "FF078069" << 1 << "FF078069";
    }
    void pastedKeysAreCleaned() {
        QFETCH(QString, pasted);
        QFETCH(int, key);
        QFETCH(QString, cleaned);
        const auto which = key == 0 ? TrailerKey::A : TrailerKey::B;
        const std::u16string got = CleanPastedKey(pasted.toStdU16String(), which);
        QCOMPARE(QString::fromStdU16String(got), cleaned);
        // A length of twelve is a sufficient yardstick here because the twelve-character results
        // in these rows consist of hex digits only.
        QCOMPARE(IsCompleteKey(got), cleaned.size() == 12);
    }
};

// No application object is created; the functions under test work on plain strings and bytes.
QTEST_APPLESS_MAIN(TestCardSafety)
#include "test_card_safety.moc"
