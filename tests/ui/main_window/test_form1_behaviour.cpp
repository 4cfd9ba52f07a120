// SPDX-License-Identifier: GPL-3.0-or-later
#include <QTest>

#include "form1_driver.h"

using namespace vessaro;
using namespace vessaro::testing;

// Plays short scripts of pointer moves, choices, typing and clicks on a fresh main window, then
// compares the bits, conditions and indicators, joined in one State string, and the text box. The
// state that matters is the flag BitsDriveConditions: the pointer sets it by crossing a
// background, and it decides whether a choice in a list carries over from the bits to the
// conditions or the other way. So a script names its side before it chooses. The big table of
// scripts runs through Act; smaller tests check the flag itself, the entries of the lists and the
// limit on typed text.
Q_DECLARE_METATYPE(vessaro::testing::Hand)

class TestForm1Behaviour : public QObject {
    Q_OBJECT

    std::unique_ptr<Form1> form;
    // Declared after form, so that even plain member destruction drops the driver before the
    // window it holds.
    std::unique_ptr<Form1Driver> driver;

    // Runs a script of what a person does: "bits" / "conds" move the pointer over that side's
    // background, "b.i=e" chooses entry e in list i of block b, "type:TEXT" types into the
    // text box, "generate" and "interpret" click the buttons, "interpret-key" presses the
    // interpret button with the keyboard, "over:b.i" moves the pointer onto a list.
    void Act(const QString& script, Hand hand) {
        // A blank separates the steps, so no step, and no text after "type:", can contain one.
        for (const QString& step : script.split(' ', Qt::SkipEmptyParts)) {
            if (step == "bits")
                driver->PointerTo(Side::Bits);
            else if (step == "conds")
                driver->PointerTo(Side::Conditions);
            else if (step == "generate")
                driver->Generate();
            else if (step == "interpret")
                driver->Interpret();
            else if (step == "interpret-key") {
                // The key goes straight to the button and no mouse event is sent, so the side the
                // pointer last crossed stays in force while interpreting.
                form->Command4->setFocus();
                QTest::keyClick(form->Command4, Qt::Key_Space);
            } else if (step.startsWith("type:"))
                driver->TypeAccessText(step.mid(5));
            else if (step.startsWith("over:"))
                driver->PointerOver(driver->List(step[5].digitValue(), step[7].digitValue()));
            else {
                // A choice is exactly five characters with one digit each for block, list and
                // entry: "3.8=1" is block 3, list 8, entry 1. A misspelt step of another length
                // fails here instead of choosing something by accident.
                QCOMPARE(step.size(), 5);
                driver->Choose(step[0].digitValue(), step[2].digitValue(), step[4].digitValue(),
                               hand);
            }
        }
    }

private slots:
    void initTestCase() { QApplication::setDoubleClickInterval(60); }

    // Unlike Form1Fixture, this start leaves the pointer alone. The first test needs the flag as
    // the window sets it, and each script that chooses says for itself which side it is on.
    void init() { QVERIFY(ShowForm1(form, driver)); }
    void cleanup() {
        driver.reset();
        form.reset();
    }

    void opensInTheTransportConfiguration() {
        QCOMPARE(driver->State(), QString(kStartState));
        QCOMPARE(form->Text1->Text(), QStringLiteral("FF078069"));
        // Before the pointer has crossed any background the conditions drive the bits.
        QCOMPARE(form->BitsDriveConditions, false);
        QCOMPARE(form->Cb3[3]->currentText(), QStringLiteral("Never"));
        QCOMPARE(form->Cb0[3]->currentText(), QStringLiteral("KeyA|KeyB"));
        QCOMPARE(form->Cb0[0]->currentText(), QStringLiteral("0"));
    }

    void listsHoldTheirEntries() {
        for (int block = 0; block < 4; ++block) {
            // Lists 0 to 2 of a block are its bits C1 to C3, the others its conditions: four for a
            // data block, six for block 3, hence 7 and 9.
            for (int index = 0; index < (block == 3 ? 9 : 7); ++index) {
                QComboBox* list = driver->List(block, index);
                QStringList entries;
                for (int i = 0; i < list->count(); ++i)
                    entries << list->itemText(i);
                // The order counts as much as the words: scripts choose by entry number, and the
                // condition digits in State are these numbers, 0 for KeyA|KeyB, 1 for KeyB, 2 for
                // Never.
                const QStringList expected =
                    index < 3 ? QStringList{"0", "1"} : QStringList{"KeyA|KeyB", "KeyB", "Never"};
                QCOMPARE(entries, expected);
            }
        }
    }

    // In the expected state, the first part gives C1 C2 C3 of blocks 0 to 3, the second the entry
    // chosen in each condition list from index 3 on, and the third the indicators, 6 for Frame6
    // and 7 for Frame7, or a dash where one is hidden. The text changes only by typing or
    // generating, so a row without either expects FF078069 whatever its bits are.
    void people_data() {
        // A column of type Hand needs the Q_DECLARE_METATYPE above, which has to stand outside any
        // namespace.
        QTest::addColumn<Hand>("hand");
        QTest::addColumn<QString>("script");
        QTest::addColumn<QString>("state");
        QTest::addColumn<QString>("text");
        struct Case {
            const char *name, *script, *state, *text;
        };
        // The bits can be read off a text: the second byte holds C1 in its high digit, the third
        // C3 and then C2, with block 0 as the lowest bit of each. In EF078169 the second byte 07
        // gives C1 = 0, and 81 gives C3 = 8 and C2 = 1, so block 0 is 010 and block 3 is 001.
        const Case cases[] = {
            {"generate at once", "generate", kStartState, "FF078069"},
            {"bits side: C2 of block 0 gives read only", "bits 0.1=1 generate",
             "010 000 000 001 | 0222 0000 0000 200000 | --", "EF078169"},
            {"conditions side: write never alone matches no row", "conds 0.4=2",
             "000 000 000 001 | 0200 0000 0000 200000 | 6-", "FF078069"},
            {"conditions side: then increment never gives 001", "conds 0.4=2 0.5=2",
             "001 000 000 001 | 0220 0000 0000 200000 | --", "FF078069"},
            {"conditions side: then decrement never gives 010", "conds 0.4=2 0.5=2 0.6=2 generate",
             "010 000 000 001 | 0222 0000 0000 200000 | --", "EF078169"},
            {"conditions side: block 1 read KeyB shows the shared indicator", "conds 1.3=1",
             "000 000 000 001 | 0000 1000 0000 200000 | 6-", "FF078069"},
            {"conditions side: the block changed last decides the shared indicator",
             "conds 1.3=1 0.4=2 0.5=2", "001 000 000 001 | 0220 1000 0000 200000 | --", "FF078069"},
            {"conditions side: trailer key A write KeyB matches no row", "conds 3.4=1",
             "000 000 000 001 | 0000 0000 0000 210000 | -7", "FF078069"},
            {"conditions side: trailer still illegal before key B write", "conds 3.4=1 3.6=2 3.7=2",
             "000 000 000 001 | 0000 0000 0000 210220 | -7", "FF078069"},
            {"conditions side: trailer 210221 gives 100", "conds 3.4=1 3.6=2 3.7=2 3.8=1 generate",
             "000 000 000 100 | 0000 0000 0000 210221 | --", "F78F0069"},
            {"conditions side: trailer 220222 gives 110, never 111",
             "conds 3.4=2 3.6=2 3.7=2 3.8=2 generate",
             "000 000 000 110 | 0000 0000 0000 220222 | --", "778F0869"},
            {"conditions side: a bit change changes nothing else", "conds 0.1=1",
             "010 000 000 001 | 0000 0000 0000 200000 | --", "FF078069"},
            {"bits side: a condition change changes nothing else", "bits 0.4=2 3.8=2",
             "000 000 000 001 | 0200 0000 0000 200002 | --", "FF078069"},
            {"bits side: trailer 111 is reached from the bits", "bits 3.0=1 3.1=1 generate",
             "000 000 000 111 | 0000 0000 0000 220222 | --", "77878869"},
            {"bits side: interpret sets bits and conditions", "bits type:78778869 interpret",
             "100 100 100 011 | 0122 0122 0122 210121 | --", "78778869"},
            {"bits side: interpreted trailer 111 stays 111",
             "bits type:77878869 interpret generate",
             "000 000 000 111 | 0000 0000 0000 220222 | --", "77878869"},
            {"conditions side: interpret from the keyboard changes only bits",
             "conds type:78778869 interpret-key", "100 100 100 011 | 0000 0000 0000 200000 | --",
             "78778869"},
            {"a shown indicator stays shown after interpreting",
             "conds 0.4=2 bits type:FF078069 interpret",
             "000 000 000 001 | 0000 0000 0000 200000 | 6-", "FF078069"},
            {"generating after interpreting writes 69 as byte 9",
             "bits type:EF078112 interpret generate",
             "010 000 000 001 | 0222 0000 0000 200000 | --", "EF078169"},
            {"the pointer over a list keeps bits driving", "bits over:0.4 0.1=1",
             "010 000 000 001 | 0222 0000 0000 200000 | --", "FF078069"},
            {"the pointer over a list keeps conditions driving", "conds over:0.0 0.1=1",
             "010 000 000 001 | 0000 0000 0000 200000 | --", "FF078069"},
        };
        // Each script runs once by keyboard and once by mouse and must end the same; the hand in
        // the row's name keeps the two apart.
        for (Hand hand : {Hand::Keyboard, Hand::Mouse}) {
            for (const Case& c : cases) {
                // QtTest stores a const char* as a QString, which is why these pointers fit the
                // QString columns.
                QTest::addRow("%s, %s", hand == Hand::Keyboard ? "keyboard" : "mouse", c.name)
                    << hand << c.script << c.state << c.text;
            }
        }
    }
    void people() {
        QFETCH(Hand, hand);
        QFETCH(QString, script);
        QFETCH(QString, state);
        QFETCH(QString, text);
        Act(script, hand);
        QCOMPARE(driver->State(), state);
        QCOMPARE(form->Text1->Text(), text);
    }

    void choosingTheSelectedBitAgainReappliesItsRow() {
        // With the conditions edited on the bits side, picking the same bit re-applies the row.
        Act("bits 0.4=2", Hand::Mouse);
        // Block 0 stands at 000, so entry 0 is already selected and the index does not change.
        // QComboBox reports such a pick through activated but not through currentIndexChanged; a
        // reaction to index changes alone would leave write at Never.
        Form1Driver::ChooseByMouse(form->Cb0[0], 0);
        QCOMPARE(driver->State(), QString(kStartState));
    }

    void pointerOverControlsLeavesTheFlag_data() {
        QTest::addColumn<bool>("bitsSide");
        QTest::newRow("after the bits side") << true;
        QTest::newRow("after the conditions side") << false;
    }
    void pointerOverControlsLeavesTheFlag() {
        QFETCH(bool, bitsSide);
        driver->PointerTo(bitsSide ? Side::Bits : Side::Conditions);
        QCOMPARE(form->BitsDriveConditions, bitsSide);
        // A mix of frames, labels, buttons, the text box and lists from both halves of the window:
        // only a background may decide the side. The flag is compared after each one, so a failure
        // comes at the control that caused it.
        const QList<QWidget*> controls = {form->Frame2,    form->Frame3[0], form->Frame4,
                                          form->Frame5[1], form->Label1[0], form->Label4,
                                          form->Command1,  form->Command2,  form->Text1,
                                          form->Cb0[0],    form->Cb3[5],    form->Label1[16]};
        for (QWidget* control : controls) {
            driver->PointerOver(control);
            QCOMPARE(form->BitsDriveConditions, bitsSide);
        }
    }

    // A pixel is 15 twips here, so no whole pixel hits 5000 exactly; 333 and 334 are the nearest
    // on either side of it.
    void theThresholdIs5000Twips_data() {
        QTest::addColumn<int>("x");
        QTest::addColumn<bool>("bitsDrive");
        QTest::newRow("333 px is 4995 twips") << 333 << true;
        QTest::newRow("334 px is 5010 twips") << 334 << false;
        QTest::newRow("far right") << 900 << false;
        QTest::newRow("far left") << 2 << true;
    }
    void theThresholdIs5000Twips() {
        QFETCH(int, x);
        QFETCH(bool, bitsDrive);
        // Starting from the opposite value makes the move prove itself: a move that did nothing
        // would otherwise pass whenever the flag already happened to be right.
        form->BitsDriveConditions = !bitsDrive;
        driver->MovePointer(QPoint(x, 200));
        QCOMPARE(form->BitsDriveConditions, bitsDrive);
    }

    // The first eight characters stay and the ninth is dropped; it replaces nothing.
    void aNinthTypedCharacterIsRefused() {
        driver->TypeAccessText("123456789");
        QCOMPARE(form->Text1->Text(), QStringLiteral("12345678"));
    }
};

// A class with Q_OBJECT in a .cpp file needs moc's output included in that same file, after the
// class.
QTEST_MAIN(TestForm1Behaviour)
#include "test_form1_behaviour.moc"
