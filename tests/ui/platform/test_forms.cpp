// SPDX-License-Identifier: GPL-3.0-or-later
#include <QApplication>
#include <QClipboard>
#include <QFontDatabase>
#include <QListView>
#include <QTest>

#include "ui/platform/application.h"
#include "ui/platform/control_array.h"
#include "ui/platform/controls.h"
#include "ui/platform/form.h"
#include "ui/platform/units.h"

using namespace vessaro::forms;

namespace {

// A small window with a few controls of each kind, placed the way the real windows place theirs.
class DemoForm : public Form {
public:
    // Sizes and positions are in twips, 15 to the pixel, so the window is 400 by 240 pixels. The
    // controls belong to their Qt parents; the member pointers only refer to them and are valid as
    // long as the form lives.
    DemoForm()
        : Form(QStringLiteral("平台演示"), 6000, 3600, BorderStyle::FixedDialog,
               Placement::CentreScreen) {
        // The lists start at 240 and 1800 twips, that is at pixels 16 and 120.
        for (int i = 0; i < 2; ++i)
            lists.Add(i, new ComboBox(this, {240 + i * 1560, 240, 1335, 300}));
        // Width and height are 0 because an AutoSize label takes its size from its text.
        caption =
            new Label(this, {240, 840, 0, 0}, QStringLiteral("数据块："), Label::Sizing::AutoSize);
        caption->setFont(FormFont(QStringLiteral("宋体"), 9, true));
        frame = new Frame(this, {240, 1200, 2800, 1200}, QStringLiteral("非法选项"));
        inFrame = new Label(frame, {360, 480, 0, 0}, QStringLiteral("非法选项，请更改。"),
                            Label::Sizing::AutoSize);
        bar = new Frame(this, {3300, 1200, 135, 1800}, {}, StoredColour(0x000080FF));
        button = new CommandButton(this, {3600, 1200, 1455, 495}, QStringLiteral("生成控制字"));
        box = new TextBox(this, {3600, 1800, 2000, 495}, QStringLiteral("FF078069"));
        // The starting text already has 8 characters, so the box is full from the beginning.
        box->SetMaxLength(8);
        note = new Label(this, {3600, 2500, 2200, 600},
                         QStringLiteral("注：此软件可根据条件生成控制字节，前三个字节是控制位。"),
                         Label::Sizing::Wrap);
    }

    ControlArray<ComboBox> lists;
    Label* caption;
    Frame* frame;
    Label* inFrame;
    Frame* bar;
    CommandButton* button;
    TextBox* box;
    Label* note;
    int loads = 0;
    // Starts as true, so the check for false passes only if Load has run and found the window
    // hidden.
    bool visibleAtLoad = true;
    QList<MouseArgs> moves;

protected:
    // Fills both lists with the same three entries, so valid positions run from 0 to 2. The cases
    // that choose entries depend on this count.
    void Load() override {
        ++loads;
        visibleAtLoad = isVisible();
        for (int i = 0; i < 2; ++i)
            for (const char* entry : {"KeyA|KeyB", "KeyB", "Never"})
                lists[i]->AddItem(QString::fromLatin1(entry));
    }
    void MouseMove(const MouseArgs& args) override { moves.append(args); }
};

// mapTo works through any depth of nesting, so this also serves the label inside the frame.
QPoint CentreOf(QWidget* control, QWidget* form) {
    return control->mapTo(form, control->rect().center());
}

} // namespace

// Each case gets a new form, already shown, and an empty click log. The cases act through input
// events or by writing to the controls, then compare the log or the state of the controls.
class TestForms : public QObject {
    Q_OBJECT

    std::unique_ptr<DemoForm> form;
    // One entry for each Click raised, in order, with the position the list had at that moment.
    QStringList clicks;

private slots:
    void init() {
        form = std::make_unique<DemoForm>();
        clicks.clear();
        // The handler is set before Show, so a Click raised while Load fills the lists would land
        // in the log. addingEntriesSelectsNothingAndRaisesNoClick relies on that. A case that
        // calls OnClick again replaces this handler.
        form->lists.OnClick([this](int index) {
            clicks
                << QStringLiteral("list %1 at %2").arg(index).arg(form->lists[index]->ListIndex());
        });
        form->Show();
        // The cases that send pointer events to the native window need it to be on screen.
        QVERIFY(QTest::qWaitForWindowExposed(form.get()));
    }
    void cleanup() { form.reset(); }

    void loadIsRaisedOnceBeforeTheFirstDisplay() {
        QCOMPARE(form->loads, 1);
        QVERIFY(!form->visibleAtLoad);
        // Showing the window again, whether it is open or hidden, must not fill the lists a second
        // time.
        form->Show();
        form->hide();
        form->Show();
        QCOMPARE(form->loads, 1);
    }

    void addingEntriesSelectsNothingAndRaisesNoClick() {
        QCOMPARE(form->lists[0]->count(), 3);
        QCOMPARE(form->lists[0]->ListIndex(), -1);
        QCOMPARE(form->lists[0]->currentText(), QString());
        QVERIFY(clicks.isEmpty());
    }

    void writingListIndexRaisesClickOnceAndNested() {
        // A handler that writes another list sees that list's Click inside its own.
        form->lists.OnClick([this](int index) {
            clicks << QStringLiteral("begin %1").arg(index);
            // Only list 0 writes to the other list, so the nesting stops at depth two.
            if (index == 0)
                form->lists[1]->SetListIndex(2);
            clicks << QStringLiteral("end %1 sees %2").arg(index).arg(form->lists[1]->ListIndex());
        });
        // The write returns only after the handlers have finished: list 0 begins, list 1 begins
        // and ends inside it, list 0 ends, and "returned" comes last.
        form->lists[0]->SetListIndex(1);
        clicks << QStringLiteral("returned");
        QCOMPARE(clicks,
                 (QStringList{"begin 0", "begin 1", "end 1 sees 2", "end 0 sees 2", "returned"}));
    }

    void doEventsInsideAProgrammaticClickWaitsForTheOuterHandler() {
        // Posted work stands for pending window events: a repaint, a pointer move.
        int ran = 0;
        // A queued call runs only when events are processed, so ran shows whether DoEvents really
        // let them through.
        const auto post = [&ran] {
            QMetaObject::invokeMethod(
                qApp, [&ran] { ++ran; }, Qt::QueuedConnection);
        };
        // -1 stands for a handler that was never reached, which neither expected value would
        // match.
        int seenInside = -1;
        form->lists.OnClick([&](int index) {
            if (index == 1) {
                post();
                DoEvents();
                seenInside = ran;
            } else {
                form->lists[1]->SetListIndex(0); // nested, as list synchronisation does
                DoEvents();
            }
        });
        form->lists[0]->SetListIndex(0); // the outer handler itself is programmatic too
        // The work was posted just before the inner DoEvents and was still waiting after it.
        QCOMPARE(seenInside, 0);
        // No handler is open any more, so this call must run what is left. One post gives a count
        // of 1, with nothing lost or run twice.
        DoEvents();
        QCOMPARE(ran, 1);

        // A user's choice is the outermost handler: its DoEvents runs the events at once.
        ran = 0;
        form->lists.OnClick([&](int) {
            post();
            DoEvents();
            seenInside = ran;
        });
        form->lists[0]->setFocus();
        // The list stands at 0, so Down moves it to 1 and raises Click as a user's choice does.
        QTest::keyClick(form->lists[0], Qt::Key_Down);
        QCOMPARE(seenInside, 1);
    }

    void writingListIndexOutOfRangeChangesNothing() {
        form->lists[0]->SetListIndex(1);
        // With three entries, 3 is the first position out of range. It leaves the selection at 1
        // and raises no Click, so the log below has only two entries. -1 is a valid position that
        // clears the selection.
        form->lists[0]->SetListIndex(3);
        QCOMPARE(form->lists[0]->ListIndex(), 1);
        form->lists[0]->SetListIndex(-1);
        QCOMPARE(form->lists[0]->ListIndex(), -1);
        QCOMPARE(clicks, (QStringList{"list 0 at 1", "list 0 at -1"}));
    }

    void keyboardChoicesRaiseClick_data() {
        QTest::addColumn<int>("startAt");
        QTest::addColumn<int>("key");
        QTest::addColumn<QStringList>("expected");
        QTest::newRow("down from no selection")
            << -1 << int(Qt::Key_Down) << QStringList{"list 0 at 0"};
        QTest::newRow("down to the next entry")
            << 0 << int(Qt::Key_Down) << QStringList{"list 0 at 1"};
        // A key that can't move the selection raises no Click, unlike a mouse choice of the
        // selected entry.
        QTest::newRow("up on the first entry moves nowhere")
            << 0 << int(Qt::Key_Up) << QStringList{};
        QTest::newRow("down on the last entry moves nowhere")
            << 2 << int(Qt::Key_Down) << QStringList{};
        QTest::newRow("end jumps to the last entry")
            << 0 << int(Qt::Key_End) << QStringList{"list 0 at 2"};
    }
    void keyboardChoicesRaiseClick() {
        QFETCH(int, startAt);
        QFETCH(int, key);
        QFETCH(QStringList, expected);
        // Sets the start through Qt's own setter, which must not raise Click: the expected logs
        // hold only what the key causes.
        form->lists[0]->setCurrentIndex(startAt);
        form->lists[0]->setFocus();
        QTest::keyClick(form->lists[0], Qt::Key(key));
        QCOMPARE(clicks, expected);
    }

    void mouseChoiceRaisesClickEvenForTheSelectedEntry() {
        ComboBox* list = form->lists[1];
        // The second round picks the entry that is already selected. The position doesn't change,
        // but the choice must still raise Click.
        for (int pick : {2, 2}) {
            QTest::mouseClick(list, Qt::LeftButton);
            QAbstractItemView* view = list->view();
            QTRY_VERIFY(view->isVisible());
            // The popup ignores a release that comes within a double-click time of opening it.
            QTest::qWait(QApplication::doubleClickInterval() + 50);
            // visualRect gives viewport coordinates, so the click goes to the viewport and not to
            // the view itself.
            const QRect item = view->visualRect(view->model()->index(pick, 0));
            QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, item.center());
            QTRY_VERIFY(!view->isVisible());
        }
        QCOMPARE(clicks, (QStringList{"list 1 at 2", "list 1 at 2"}));
    }

    void pointerMovesOverTheBackgroundReachTheFormInTwips() {
        // The point lies above the lists, which begin at pixel 16. At 15 twips to the pixel, 200
        // and 10 become 3000 and 150.
        QTest::mouseMove(form->windowHandle(), QPoint(200, 10));
        QCOMPARE(form->moves.size(), 1);
        QCOMPARE(form->moves.last().x, 3000.0f);
        QCOMPARE(form->moves.last().y, 150.0f);
        QCOMPARE(form->moves.last().button, 0);
    }

    void pointerMovesOverControlsNeverReachTheForm() {
        // A move over the background comes first and is counted, so a count that stays at 1 means
        // the controls kept their moves, not that moves fail to arrive.
        QTest::mouseMove(form->windowHandle(), QPoint(210, 12));
        QCOMPARE(form->moves.size(), 1);
        const QList<QWidget*> controls = {form->caption, form->frame,   form->inFrame,
                                          form->bar,     form->button,  form->box,
                                          form->note,    form->lists[0]};
        for (QWidget* control : controls) {
            QTest::mouseMove(form->windowHandle(), CentreOf(control, form.get()));
            QVERIFY2(form->moves.size() == 1, qPrintable(control->metaObject()->className()));
        }
    }

    void listsShowTheSelectedEntryInTheCurrentFontAndState() {
        ComboBox* list = form->lists[0];
        // Takes a new picture of the list at each call, so the cases below compare what is really
        // drawn.
        const auto shot = [list] { return list->grab().toImage(); };
        const QImage empty = shot();
        list->SetListIndex(0);
        const QImage first = shot();
        list->SetListIndex(2);
        const QImage last = shot();
        list->SetListIndex(0);
        QVERIFY(first != empty);
        QVERIFY(first != last);
        // Going back to the first entry must give the same pixels, with no trace of the last one.
        QCOMPARE(shot(), first);
        // Another list with the same entry draws it the same way.
        form->lists[1]->SetListIndex(0);
        QCOMPARE(form->lists[1]->grab().toImage(), first);
        list->setFont(FormFont(QStringLiteral("宋体"), 9, true));
        QVERIFY(shot() != first);
        // The font is put back first, so bold text can't account for the difference that disabling
        // must make.
        list->setFont(DefaultFormFont());
        list->setEnabled(false);
        QVERIFY(shot() != first);
    }

    void controlsArePlacedInTwips() {
        // 1800, 240, 1335 and 300 twips divided by 15 give 120, 16, 89 and 20.
        QCOMPARE(form->lists[1]->geometry(), QRect(120, 16, 89, 20));
        QCOMPARE(form->inFrame->pos(), QPoint(24, 32)); // relative to its frame
        QCOMPARE(form->size(), QSize(400, 240));
        // Negative positions convert in the same way: -120 twips become -8 pixels.
        QCOMPARE(TwipsRect(5040, -120, 135, 5535), QRect(336, -8, 9, 369));
    }

    void hidingAFrameHidesWhatItHolds() {
        QVERIFY(form->inFrame->isVisible());
        // Only the frame is hidden. Qt reports a child as not visible while its parent is hidden,
        // and showing the frame brings the child back.
        form->frame->setVisible(false);
        QVERIFY(!form->inFrame->isVisible());
        form->frame->setVisible(true);
        QVERIFY(form->inFrame->isVisible());
    }

    void typingStopsAtMaxLength() {
        form->box->setFocus();
        form->box->end(false);
        // The box is full, so both letters are refused and the text stays as it was.
        QTest::keyClicks(form->box, QStringLiteral("AB"));
        QCOMPARE(form->box->Text(), QStringLiteral("FF078069"));
        form->box->clear();
        // Of nine digits the ninth is refused.
        QTest::keyClicks(form->box, QStringLiteral("123456789"));
        QCOMPARE(form->box->Text(), QStringLiteral("12345678"));
    }

    void pastingIsCutToMaxLengthAndFiltered() {
        form->box->setFocus();
        // With the old text selected, the paste has room for 8 characters and keeps the first 8 of
        // 10.
        form->box->selectAll();
        QGuiApplication::clipboard()->setText(QStringLiteral("ABCDEF0123"));
        QTest::keyClick(form->box, Qt::Key_V, Qt::ControlModifier);
        QCOMPARE(form->box->Text(), QStringLiteral("ABCDEF01"));
        // The clipboard still holds the same ten characters, so the result shows that the filter's
        // output is cut to the limit as well.
        form->box->SetPasteFilter([](const QString& text) {
            return PastedText{text.toLower(), false};
        });
        form->box->selectAll();
        QTest::keyClick(form->box, Qt::Key_V, Qt::ControlModifier);
        QCOMPARE(form->box->Text(), QStringLiteral("abcdef01"));
        form->box->SetPasteFilter({});
    }

    void aPasteIsNeverCutInsideASurrogatePair() {
        int cuts = 0;
        form->box->OnPasteCut([&cuts] { ++cuts; });
        form->box->setFocus();
        // Seven characters leave room for one UTF-16 unit, but the pasted character needs two.
        // Half of it would fit, so the whole of it has to be dropped, and this counts as one cut.
        form->box->setText(QStringLiteral("ABCDEF0"));
        form->box->end(false);
        QGuiApplication::clipboard()->setText(QStringLiteral("\U0001F600"));
        QTest::keyClick(form->box, Qt::Key_V, Qt::ControlModifier);
        QCOMPARE(form->box->Text(), QStringLiteral("ABCDEF0"));
        QCOMPARE(cuts, 1);
        // The handler refers to the local counter, so it is removed before the counter goes out of
        // scope.
        form->box->OnPasteCut({});
    }

    void buttonsClickByMouseSpaceAndEnter() {
        int presses = 0;
        form->button->OnClick([&presses] { ++presses; });
        QTest::mouseClick(form->button, Qt::LeftButton);
        form->button->setFocus();
        QTest::keyClick(form->button, Qt::Key_Space);
        QTest::keyClick(form->button, Qt::Key_Return);
        QCOMPARE(presses, 3);
    }

    void songFaceResolvesToAChineseFont() {
        // QFontInfo describes the font really used, which may be a substitute if the named face
        // isn't installed.
        const QFontInfo info(FormFont(QStringLiteral("宋体"), 9, true));
        QVERIFY2(
            QFontDatabase::writingSystems(info.family()).contains(QFontDatabase::SimplifiedChinese),
            qPrintable(info.family()));
        // 9 points at 96 dots per inch are 9 × 96 / 72 = 12 pixels.
        QCOMPARE(info.pixelSize(), 12);
        QVERIFY(info.bold());
    }

    void storedColoursAreBlueGreenRed() {
        // The lowest byte is red: in 0x0080C0FF red is FF, green C0 and blue 80.
        QCOMPARE(StoredColour(0x0080C0FF), QColor(0xFF, 0xC0, 0x80));
        QCOMPARE(StoredColour(0x000080FF), QColor(0xFF, 0x80, 0x00));
        // The bar is 9 by 120 pixels, so this point is in its middle column, well away from the
        // ends.
        QCOMPARE(form->bar->grab().toImage().pixelColor(4, 50), QColor(0xFF, 0x80, 0x00));
    }

    void wrappingLabelKeepsItsLinesInsideItsBox() {
        QCOMPARE(form->note->LinePitch(), 13);
        // The box is 600 twips or 40 pixels high, so at 13 pixels a line at most three lines fit,
        // using 39.
        QVERIFY(form->note->LineCount() * form->note->LinePitch() <= form->note->height());
        QVERIFY(form->note->LineCount() >= 2);
        // An AutoSize label with one line is exactly as high as that line.
        QCOMPARE(form->caption->height(), form->caption->LinePitch());
    }

    void demoRendersToPng() {
        const QString dir = qEnvironmentVariable("VESSARO_TEST_OUTPUT", QDir::tempPath());
        // Creates the folder with any missing parents, because save doesn't create folders.
        QDir().mkpath(dir);
        QVERIFY(form->grab().save(dir + "/platform-demo.png"));
    }
};

QTEST_MAIN(TestForms)
#include "test_forms.moc"
