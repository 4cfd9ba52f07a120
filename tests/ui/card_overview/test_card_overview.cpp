// SPDX-License-Identifier: GPL-3.0-or-later
#include <QApplication>
#include <QClipboard>
#include <QDir>
#include <QHeaderView>
#include <QMenu>
#include <QTest>
#include <QToolTip>

#include "cards/dump_readers.h"
#include "cards/mad.h"
#include "cards/ndef.h"
#include "dump_builders.h"
#include "ui/card_overview/card_overview.h"

using namespace vessaro;
using namespace vessaro::testing;

namespace {

// Drives the card overview window with simulated mouse and key events and checks what it shows,
// sorts, copies and asks its owner to load. For each run a synthetic five-sector dump is written
// out as dump text, read back through the dump reader and handed to a new window. Clicks are aimed
// by asking the table or its header where a cell lies, so the window has to be exposed before a
// test acts. Load requests arrive by signal in a list shared by the tests and emptied before each
// run. Rows are addressed by their place on screen, which equals the sector number only while the
// table is sorted by sector.
CardFile Report(const std::string& content) {
    const cards::ReadResult read = cards::ReadDump(content);
    // std::get throws if the reader returned an error instead of a dump, so a malformed fixture
    // stops the test here. The path supplies the name that the window title is later compared
    // with.
    return MakeCardFile(QStringLiteral("/tmp/card.mct"), std::get<cards::Dump>(read));
}

// Reads the cells from top to bottom as displayed, so after a sort the Sector column spells out
// the row order, as in "12043". The cells must hold items, because item() gives null where none
// was set.
QStringList Column(const QTableWidget* table, int column) {
    QStringList cells;
    for (int row = 0; row < table->rowCount(); ++row)
        cells << table->item(row, column)->text();
    return cells;
}

void PutBlock(std::vector<std::uint8_t>& bytes, int block, std::span<const std::uint8_t> data) {
    std::copy(data.begin(), data.end(), bytes.begin() + block * 16);
}

// A 1K card whose directory gives sectors 1 and 2 to NDEF and sector 3 to access control, with
// the records in the NDEF sectors (none: the directory alone).
std::vector<std::uint8_t> CardWithNdef(const std::vector<cards::NdefRecordInput>& records) {
    auto bytes = FactoryCard(cards::CardKind::OneK);
    const cards::MadImage mad = cards::EncodeMad(
        cards::CardKind::OneK, {{1, cards::kNdefAid}, {2, cards::kNdefAid}, {3, 0x4801}});
    PutBlock(bytes, 1, mad.block1);
    PutBlock(bytes, 2, mad.block2);
    PutBlock(bytes, 3, cards::MadTrailer(mad.gpb, cards::Key{}).Block());
    if (!records.empty()) {
        const auto blocks = cards::NdefBlocks(cards::EncodeNdefTlv(records), {1, 2});
        for (const auto& [block, data] : *blocks)
            PutBlock(bytes, block, data);
    }
    return bytes;
}

} // namespace

class TestCardOverview : public QObject {
    Q_OBJECT

    std::unique_ptr<CardOverview> overview;
    // Sector numbers carried by LoadSectorAsked, in the order emitted; comparing the whole list
    // also catches a request sent twice.
    std::vector<int> loaded;

    // Clicks the middle of the row's Blocks cell. The event goes to the viewport because
    // visualItemRect answers in viewport coordinates, which leave out the headers.
    void ClickRow(int row) {
        QTableWidget* table = overview->Table();
        const QRect cell = table->visualItemRect(table->item(row, CardOverview::Blocks));
        QTest::mouseClick(table->viewport(), Qt::LeftButton, {}, cell.center());
    }

    // A right-click as the window system sends it, so that it becomes a context-menu event.
    QMenu* OpenRowMenu(int row) {
        QTableWidget* table = overview->Table();
        const QRect cell = table->visualItemRect(table->item(row, CardOverview::Access));
        // The click below is sent to the native window, so the cell's centre has to be translated
        // from the viewport to the overview widget first.
        const QPoint at = table->viewport()->mapTo(overview.get(), cell.center());
        QTest::mouseClick(overview->windowHandle(), Qt::RightButton, {}, at);
        QMenu* menu = nullptr;
        // QTRY_VERIFY contains a bare return, which does not compile in a function returning a
        // pointer, hence the void lambda. On a timeout the failure is recorded and menu stays
        // null, so callers check the result before using it.
        [&] { QTRY_VERIFY((menu = qobject_cast<QMenu*>(QApplication::activePopupWidget()))); }();
        return menu;
    }

    // Matches by the beginning of the text because entries may end in a mnemonic or an ellipsis,
    // as "复制完整密码块(&T)…" does. Gives null when nothing matches, which callers have to check.
    static QAction* Entry(QMenu* menu, const QString& start) {
        for (QAction* action : menu->actions()) {
            if (action->text().startsWith(start))
                return action;
        }
        return nullptr;
    }

    void ClickHeader(int column) {
        QHeaderView* header = overview->Table()->horizontalHeader();
        // The middle of the section keeps the click off its edges, where a press would start a
        // resize. A section at 100 that is 60 wide is clicked at 130.
        const int x = header->sectionViewportPosition(column) + header->sectionSize(column) / 2;
        QTest::mouseClick(header->viewport(), Qt::LeftButton, {}, QPoint(x, header->height() / 2));
    }

private slots:
    void init() {
        // A phone-app dump: sector 1 blocked, sector 2 frozen, sector 3 unread.
        auto bytes = FactoryCard(cards::CardKind::Mini);
        // Each access bit is stored once plain and once inverted. With all zeros both copies are
        // 0, so they contradict each other and the sector counts as blocked.
        SetAccess(bytes, 1, "00000000");
        // Bytes 07 88 7F give the trailer C1=1, C2=1, C3=0, under which neither the keys nor the
        // access bytes can be written again. The copies agree, so the text is valid and earns a
        // warning, not a danger.
        SetAccess(bytes, 2, "07887F69");
        overview = std::make_unique<CardOverview>();
        loaded.clear();
        // The connection ends with the overview, which cleanup destroys, so a window from an
        // earlier run cannot add to the list.
        QObject::connect(overview.get(), &CardOverview::LoadSectorAsked,
                         [this](const cards::SectorReport& s) { loaded.push_back(s.sector); });
        overview->ShowCard(Report(Mct(bytes, {3})));
        overview->show();
        // Until the window is exposed, the cell rectangles and the native window handle the
        // helpers use are not dependable.
        QVERIFY(QTest::qWaitForWindowExposed(overview.get()));
    }
    void cleanup() { overview.reset(); }

    void rowsSayWhatTheReportSays() {
        const QTableWidget* table = overview->Table();
        QCOMPARE(overview->windowTitle(), QStringLiteral("卡片数据 - card.mct"));
        QCOMPARE(overview->CardLine()->text(),
                 QStringLiteral("Mini 卡，UID 1A2B3C4D（按 4 字节读取），格式 mct"));
        QCOMPARE(overview->BccLine()->text(), QStringLiteral("BCC 正确"));
        QCOMPARE(Column(table, CardOverview::Blocks),
                 (QStringList{"0–3", "4–7", "8–11", "12–15", "16–19"}));
        // Sector 3 has no access bytes in the dump, so its cell reads 未知 and does not show a
        // made-up value.
        QCOMPARE(Column(table, CardOverview::Access),
                 (QStringList{"FF078069", "00000000", "07887F69", "未知", "FF078069"}));
        QCOMPARE(Column(table, CardOverview::Verdict),
                 (QStringList{"有效", "锁死", "有效", "未知", "有效"}));
        QCOMPARE(table->item(3, CardOverview::KeyA)->text(), QStringLiteral("未知"));
        QVERIFY(table->item(1, CardOverview::Findings)
                    ->text()
                    .startsWith(QStringLiteral("[危险] 控制字无效")));
        // The keys under the main window's names, and the frozen sector's warning with one label.
        QCOMPARE(table->horizontalHeaderItem(CardOverview::KeyA)->text(), QStringLiteral("A密码"));
        QCOMPARE(table->horizontalHeaderItem(CardOverview::KeyB)->text(), QStringLiteral("B密码"));
        QCOMPARE(table->item(2, CardOverview::Findings)->text(),
                 QStringLiteral("[警告] 写入后密码和控制字节都将无法再更改。"));
        // 说明 takes what the other columns leave, and the whole of it is on every cell.
        const QHeaderView* header = table->horizontalHeader();
        // Left edge plus width equals the viewport width only if the last column ends exactly at
        // the right border, with no gap and nothing to scroll to.
        QCOMPARE(header->sectionViewportPosition(CardOverview::Findings) +
                     header->sectionSize(CardOverview::Findings),
                 table->viewport()->width());
        const QString whole = table->item(1, CardOverview::Findings)->text();
        // The tooltip puts findings on separate lines and the cell joins them with spaces; once
        // the newlines are replaced the two must be equal, whichever column is hovered.
        for (int column = 0; column < CardOverview::ColumnCount; ++column)
            QCOMPARE(table->item(1, column)->toolTip().replace(u'\n', u' '), whole);
        // Column 0 stands for the row's colour: red for the danger in sector 1, and on the next
        // line brown for the warning in sector 2.
        QCOMPARE(table->item(1, 0)->foreground().color(), QColor(0xC0, 0x00, 0x00));
        QCOMPARE(table->item(2, 0)->foreground().color(), QColor(0xA6, 0x53, 0x00));
        QCOMPARE(table->currentRow(), 0);
        // The screenshot goes to the folder named in the environment, or to the temporary folder
        // when the variable is unset. Saving it fails the test if it cannot be written.
        const QString dir = qEnvironmentVariable("VESSARO_TEST_OUTPUT", QDir::tempPath());
        QDir().mkpath(dir);
        QVERIFY(overview->grab().save(dir + "/card-overview.png"));
    }

    void applicationsAndNdefRecordsShown() {
        // A 1K whose directory gives sectors 1 and 2 to NDEF: a URI and a Chinese text.
        auto bytes = FactoryCard(cards::CardKind::OneK);
        const auto put = [&](int block, const std::string& hex) {
            for (std::size_t i = 0; i < hex.size() / 2; ++i)
                bytes[static_cast<std::size_t>(block) * 16 + i] =
                    static_cast<std::uint8_t>(std::stoi(hex.substr(2 * i, 2), nullptr, 16));
        };
        put(1, "F30103E103E100000000000000000000");
        put(3, "A0A1A2A3A4A5787788C1B0B1B2B3B4B5");
        put(4, "031D91010C55046578616D706C652E63");
        put(5, "6F6D51010954027A68E4BDA0E5A5BDFE");
        overview->ShowCard(Report(Bin(bytes)));
        const QTableWidget* table = overview->Table();
        QCOMPARE(table->horizontalHeaderItem(CardOverview::Application)->text(),
                 QStringLiteral("应用"));
        const QStringList applications = Column(table, CardOverview::Application);
        QCOMPARE(applications.mid(0, 4), (QStringList{"应用目录（MAD1）", "E103（NFC Forum NDEF）",
                                                      "E103（NFC Forum NDEF）", "未登记"}));
        overview->Table()->setCurrentCell(2, CardOverview::Blocks);
        const QString pane = overview->SectorPane()->toPlainText();
        QVERIFY2(pane.contains(QStringLiteral("NDEF（扇区 1、2）：")), qPrintable(pane));
        QVERIFY2(pane.contains(QStringLiteral("消息 1 记录 1  URI https://example.com")),
                 qPrintable(pane));
        QVERIFY(pane.contains(QStringLiteral("消息 1 记录 2  文本（zh，UTF-8）：你好")));
        overview->Table()->setCurrentCell(3, CardOverview::Blocks);
        QVERIFY(!overview->SectorPane()->toPlainText().contains(QStringLiteral("NDEF")));
        const QString dir = qEnvironmentVariable("VESSARO_TEST_OUTPUT", QDir::tempPath());
        overview->Table()->setCurrentCell(1, CardOverview::Blocks);
        QVERIFY(overview->grab().save(dir + "/card-overview-ndef.png"));
    }

    void everyColumnSortsAndKeepsTheSelection_data() {
        // Expected orders are the Sector column joined into one string. Rows that tie stay in
        // sector order in both directions: by access text, sectors 0 and 4 share FF078069, so
        // ascending is 12043 and descending 30421, not the plain reversal 34021.
        QTest::addColumn<int>("column");
        QTest::addColumn<QString>("ascending");
        QTest::addColumn<QString>("descending");
        // Sector 1 blocked (danger), 2 frozen and 3 unread (warnings), 0 and 4 factory.
        QTest::newRow("sector") << int(CardOverview::Sector) << "01234"
                                << "43210";
        QTest::newRow("blocks") << int(CardOverview::Blocks) << "01234"
                                << "43210";
        QTest::newRow("access, unknown last") << int(CardOverview::Access) << "12043"
                                              << "30421";
        // 有效 appears on sectors 0, 2 and 4, yet 2 sorts ahead of the others, so the order also
        // weighs the warning and not just the visible word.
        QTest::newRow("status, worst first") << int(CardOverview::Verdict) << "13204"
                                             << "04231";
        QTest::newRow("key A") << int(CardOverview::KeyA) << "01243"
                               << "30124";
        // Of the two warnings, "写入后…" before "控制字节未知…".
        QTest::newRow("findings, worst first") << int(CardOverview::Findings) << "12304"
                                               << "04321";
    }
    void everyColumnSortsAndKeepsTheSelection() {
        QFETCH(int, column);
        QFETCH(QString, ascending);
        QFETCH(QString, descending);
        QTableWidget* table = overview->Table();
        // The table is still in sector order here, so row 2 is sector 2. After the sorts below
        // that no longer holds, and the selection is checked by sector number.
        ClickRow(2);
        QCOMPARE(overview->SelectedSector(), 2);
        if (column == CardOverview::Sector) // already sorted by it: the first click turns it
            ClickHeader(CardOverview::KeyB);
        ClickHeader(column);
        QCOMPARE(Column(table, CardOverview::Sector).join(QString()), ascending);
        QCOMPARE(table->horizontalHeader()->sortIndicatorSection(), column);
        QCOMPARE(overview->SelectedSector(), 2);
        // The current row has to move along with the selection, or the keyboard would go on from a
        // different sector than the highlighted one.
        QCOMPARE(table->item(table->currentRow(), CardOverview::Sector)->text(), "2");
        ClickHeader(column);
        QCOMPARE(Column(table, CardOverview::Sector).join(QString()), descending);
        QCOMPARE(table->horizontalHeader()->sortIndicatorOrder(), Qt::DescendingOrder);
        QCOMPARE(overview->SelectedSector(), 2);
        // One item per column means that exactly one whole row is selected after two sorts.
        QCOMPARE(table->selectedItems().size(), int(CardOverview::ColumnCount));
    }

    void theBccLineIsColouredLikeItsFinding_data() {
        QTest::addColumn<bool>("broken");
        QTest::newRow("right BCC, plain text") << false;
        QTest::newRow("wrong BCC, red as its danger") << true;
    }
    void theBccLineIsColouredLikeItsFinding() {
        QFETCH(bool, broken);
        auto bytes = FactoryCard(cards::CardKind::Mini);
        // Byte 4 of block 0 is the BCC, the XOR of the four UID bytes: 1A^2B^3C^4D = 40. Flipping
        // its lowest bit gives 41 and breaks the check; XOR with 0 leaves it right.
        bytes[4] ^= broken ? 0x01 : 0x00;
        overview->ShowCard(Report(Mct(bytes)));
        QCOMPARE(overview->BccLine()->text().startsWith(QStringLiteral("BCC 错误")), broken);
        // The colour is looked for in the rendered label, so it counts however it was set. One
        // pixel of exactly the danger red is enough, and both loops stop at it.
        const QImage image = overview->BccLine()->grab().toImage();
        bool red = false;
        for (int y = 0; y < image.height() && !red; ++y) {
            for (int x = 0; x < image.width() && !red; ++x)
                red = QColor(image.pixel(x, y)) == QColor(0xC0, 0x00, 0x00);
        }
        QCOMPARE(red, broken);
    }

    void escCloses() {
        QTest::keyClick(overview->Table(), Qt::Key_Down);
        // The key goes to the table, which has the focus in ordinary use, so this also shows that
        // the table lets Escape through to the window.
        QTest::keyClick(overview->Table(), Qt::Key_Escape);
        QTRY_VERIFY(!overview->isVisible());
    }

    void theRowMenuCopiesWhatTheRowShows_data() {
        QTest::addColumn<int>("row");
        QTest::addColumn<QString>("entry");
        QTest::addColumn<QString>("clipboard");
        QTest::addColumn<QString>("notice");
        QTest::newRow("access text") << 2 << "复制控制字"
                                     << "07887F69"
                                     << "已复制扇区 2 的控制字 07887F69。";
        QTest::newRow("key A") << 4 << "复制 A密码"
                               << "FFFFFFFFFFFF"
                               << "已复制扇区 4 的 A密码。";
        QTest::newRow("key B") << 0 << "复制 B密码"
                               << "FFFFFFFFFFFF"
                               << "已复制扇区 0 的 B密码。";
        // Sector 1 holds a blocking text. The entry stays enabled, but choosing it leaves the
        // clipboard alone and puts the reason in the notice.
        QTest::newRow("a blocking text is not copied")
            << 1 << "复制控制字"
            << "untouched"
            << "扇区 1 的控制字 00000000 会锁死扇区，未复制。";
    }
    void theRowMenuCopiesWhatTheRowShows() {
        QFETCH(int, row);
        QFETCH(QString, entry);
        QFETCH(QString, clipboard);
        QFETCH(QString, notice);
        // A known starting text makes "nothing copied" visible, as the clipboard then still reads
        // "untouched".
        QGuiApplication::clipboard()->setText(QStringLiteral("untouched"));
        QMenu* menu = OpenRowMenu(row);
        QVERIFY(menu);
        // The right-click has to select the row as well, so that the menu and the highlighted
        // sector agree.
        QCOMPARE(overview->SelectedSector(), row);
        QAction* action = Entry(menu, entry);
        QVERIFY(action && action->isEnabled());
        QTest::mouseClick(menu, Qt::LeftButton, {}, menu->actionGeometry(action).center());
        QTRY_COMPARE(QGuiApplication::clipboard()->text(), clipboard);
        QCOMPARE(overview->Notice()->text(), notice);
    }

    void theRowMenuLoadsAndOpensTheTrailer() {
        std::vector<int> trailers;
        QObject::connect(
            overview.get(), &CardOverview::CopyTrailerAsked,
            [&trailers](const cards::SectorReport& s) { trailers.push_back(s.sector); });
        for (const char* entry : {"载入主窗口", "复制完整密码块"}) {
            QMenu* menu = OpenRowMenu(4);
            QVERIFY(menu);
            QAction* action = Entry(menu, QString::fromUtf8(entry));
            QVERIFY(action);
            QTest::mouseClick(menu, Qt::LeftButton, {}, menu->actionGeometry(action).center());
            // The old popup must be gone before the next round, or OpenRowMenu would find it and
            // return it as the new menu.
            QTRY_VERIFY(QApplication::activePopupWidget() == nullptr);
        }
        // One entry each: loading does not ask for the trailer, and asking for the trailer does
        // not send a load request of its own.
        QCOMPARE(loaded, std::vector<int>{4});
        QCOMPARE(trailers, std::vector<int>{4});
    }

    void anUnreadRowOffersNothingToCopy() {
        QMenu* menu = OpenRowMenu(3);
        QVERIFY(menu);
        QStringList enabled;
        for (QAction* action : menu->actions()) {
            if (!action->isSeparator() && action->isEnabled())
                enabled << action->text();
        }
        // The card's numbers are the card's, whichever row asks.
        QCOMPARE(enabled, QStringList{QStringLiteral("复制卡号(&N)")});
        menu->close();
    }

    // UID A1B2C3D4: every form in the card line's tooltip, each copied from the row menu.
    void cardNumbersInTheTooltipAndTheRowMenu_data() {
        QTest::addColumn<QString>("entry");
        QTest::addColumn<QString>("clipboard");
        QTest::newRow("hex") << "十六进制（卡片顺序）"
                             << "A1B2C3D4";
        QTest::newRow("hex reversed") << "十六进制（反序）"
                                      << "D4C3B2A1";
        QTest::newRow("8H10D") << "十位十进制（8H10D，卡片顺序）"
                               << "2712847316";
        QTest::newRow("8H10D reversed") << "十位十进制（8H10D，反序）"
                                        << "3569595041";
        QTest::newRow("6H8D") << "八位十进制（6H8D，卡片顺序）"
                              << "11715540";
        QTest::newRow("Wiegand 26") << "韦根 26（设施码,卡号，卡片顺序）"
                                    << "178,50132";
    }
    void cardNumbersInTheTooltipAndTheRowMenu() {
        QFETCH(QString, entry);
        QFETCH(QString, clipboard);
        auto bytes = FactoryCard(cards::CardKind::Mini);
        const std::uint8_t uid[5] = {0xA1, 0xB2, 0xC3, 0xD4, 0x04};
        std::copy(std::begin(uid), std::end(uid), bytes.begin());
        overview->ShowCard(Report(Mct(bytes)));
        const QStringList tip = overview->CardLine()->toolTip().split(u'\n');
        QCOMPARE(tip.size(), 1 + 10);
        QVERIFY2(tip.contains(entry + u' ' + clipboard) ||
                     tip.filter(entry + u' ' + clipboard + QStringLiteral("（字节 ")).size() == 1,
                 qPrintable(tip.join(u'\n')));
        QGuiApplication::clipboard()->setText(QStringLiteral("untouched"));
        QMenu* menu = OpenRowMenu(2);
        QVERIFY(menu);
        QAction* numbers = Entry(menu, QStringLiteral("复制卡号"));
        QVERIFY(numbers && numbers->menu() && numbers->isEnabled());
        QAction* form = Entry(numbers->menu(), entry + u' ');
        QVERIFY(form);
        QCOMPARE(form->text(), entry + u' ' + clipboard);
        // Into the submenu as a person goes: over its entry, then a click on the form.
        QTest::mouseMove(menu, menu->actionGeometry(numbers).center());
        QTest::mouseClick(menu, Qt::LeftButton, {}, menu->actionGeometry(numbers).center());
        QTRY_VERIFY(numbers->menu()->isVisible());
        if (QTest::currentDataTag() == QByteArray("8H10D")) {
            const QString dir = qEnvironmentVariable("VESSARO_TEST_OUTPUT", QDir::tempPath());
            QDir().mkpath(dir);
            QVERIFY(numbers->menu()->grab().save(dir + "/card-numbers-menu.png"));
            QToolTip::showText(overview->CardLine()->mapToGlobal(QPoint(4, 4)),
                               overview->CardLine()->toolTip(), overview->CardLine());
            QWidget* tipWindow = nullptr;
            for (QWidget* shown : QApplication::topLevelWidgets())
                if (shown->inherits("QTipLabel") && shown->isVisible())
                    tipWindow = shown;
            QVERIFY(tipWindow);
            QVERIFY(tipWindow->grab().save(dir + "/card-numbers-tooltip.png"));
            QToolTip::hideText();
        }
        QTest::mouseClick(numbers->menu(), Qt::LeftButton, {},
                          numbers->menu()->actionGeometry(form).center());
        QTRY_COMPARE(QGuiApplication::clipboard()->text(), clipboard);
        QCOMPARE(overview->Notice()->text(),
                 QStringLiteral("已复制卡号 %1（%2）。").arg(clipboard, entry));
    }

    void aCardWithoutAUidHasNoNumbers() {
        // Block 0 unknown: no UID, so nothing to copy, and the tooltip says why.
        overview->ShowCard(Report(Mct(FactoryCard(cards::CardKind::Mini), {0})));
        QCOMPARE(overview->CardLine()->toolTip(), QStringLiteral("UID 未知，算不出卡号。"));
        QMenu* menu = OpenRowMenu(1);
        QVERIFY(menu);
        QAction* numbers = Entry(menu, QStringLiteral("复制卡号"));
        QVERIFY(numbers && !numbers->isEnabled());
        menu->close();
    }

    void aSevenByteUidsNumbersAreOfItsLastBytes() {
        auto bytes = FactoryCard(cards::CardKind::OneK);
        // A double-size UID 04 11 22 33 44 55 66, SAK 08 at byte 7, ATQA 44 00.
        const std::uint8_t block0[10] = {0x04, 0x11, 0x22, 0x33, 0x44,
                                         0x55, 0x66, 0x08, 0x44, 0x00};
        std::copy(std::begin(block0), std::end(block0), bytes.begin());
        overview->ShowCard(Report(Mct(bytes)));
        const QString tip = overview->CardLine()->toolTip();
        QVERIFY2(tip.contains(QStringLiteral("十六进制（卡片顺序） 04112233445566")),
                 qPrintable(tip));
        QVERIFY2(
            tip.contains(QStringLiteral(
                "十位十进制（8H10D，卡片顺序，取 UID 的后 4 字节） 0860116326（字节 33445566）")),
            qPrintable(tip));
    }

    void enterAndDoubleClickLoadAKnownSector() {
        QTableWidget* table = overview->Table();
        table->setFocus();
        // The current row starts at 0, so one Down reaches sector 1 and Return asks to load it.
        QTest::keyClick(table, Qt::Key_Down);
        QTest::keyClick(table, Qt::Key_Return);
        const QRect row4 = table->visualItemRect(table->item(4, CardOverview::Access));
        // A double-click is a click and then a second press the window system marks as double.
        QTest::mouseClick(table->viewport(), Qt::LeftButton, {}, row4.center());
        QTest::mouseDClick(table->viewport(), Qt::LeftButton, {}, row4.center());
        // Exactly two entries: the single click before the double-click asks for nothing, and the
        // double-click asks once.
        QCOMPARE(loaded, (std::vector<int>{1, 4}));
    }

    void anUnknownSectorSaysWhyItCannotLoad() {
        QTableWidget* table = overview->Table();
        table->setFocus();
        // Three steps down from row 0 reach sector 3, the unread one.
        for (int i = 0; i < 3; ++i)
            QTest::keyClick(table, Qt::Key_Down);
        QTest::keyClick(table, Qt::Key_Return);
        QVERIFY(loaded.empty());
        QCOMPARE(overview->Notice()->text(),
                 QStringLiteral("扇区 3 的控制字节未知（文件中为占位符），不能载入主窗口。"));
    }

    void thePaneShowsTheSelectedSectorsBytes() {
        // Sector 1 of a Mini card: block 4 a value block of -2 at address 07, block 5 text,
        // its keys unknown in the file.
        auto bytes = FactoryCard(cards::CardKind::Mini);
        // The value is stored three times, little-endian: FE FF FF FF is -2, 01 00 00 00 is its
        // complement, then the value again. The address follows as 07 F8 07 F8, plain and inverted
        // in turn.
        const std::uint8_t value[16] = {0xFE, 0xFF, 0xFF, 0xFF, 0x01, 0x00, 0x00, 0x00,
                                        0xFE, 0xFF, 0xFF, 0xFF, 0x07, 0xF8, 0x07, 0xF8};
        std::copy(std::begin(value), std::end(value), bytes.begin() + 4 * 16);
        // Thirteen printable characters and two control bytes fill 15 of the 16 bytes; the last
        // stays 00 from the factory card. The pane shows those three as dots.
        const std::string text = "Vessaro test!\x01\x7F";
        std::copy(text.begin(), text.end(), bytes.begin() + 5 * 16);
        SetAccess(bytes, 2, "07887F69"); // frozen
        SetAccess(bytes, 4, "00000000"); // blocked
        // Sector 3 is unread as a whole, while the last argument names block 7, sector 1's
        // trailer, whose keys alone become placeholders.
        overview->ShowCard(Report(Mct(bytes, {3}, {}, {7})));
        QTableWidget* table = overview->Table();
        QTest::mouseClick(table->viewport(), Qt::LeftButton, {},
                          table->visualItemRect(table->item(1, CardOverview::Blocks)).center());
        const QStringList lines = overview->SectorPane()->toPlainText().split(u'\n');
        QCOMPARE(lines.value(0),
                 QStringLiteral("块   4  FE FF FF FF 01 00 00 00 FE FF FF FF 07 F8 07 F8    "
                                "................"));
        QCOMPARE(lines.value(1), QStringLiteral("块   5  56 65 73 73 61 72 6F 20 74 65 73 74 21 "
                                                "01 7F 00    Vessaro test!..."));
        QCOMPARE(lines.value(3), QStringLiteral("块   7  ?? ?? ?? ?? ?? ??  FF 07 80 69  ?? ?? ?? "
                                                "?? ?? ??  ······...i······"));
        QCOMPARE(lines.value(4),
                 QStringLiteral("密码块：A密码 未知，控制字节 FF078069，B密码 未知"));
        QCOMPARE(lines.value(5), QStringLiteral("块 4 是值块：值 -2，地址 07"));
        // Four block lines, one for the trailer and one for the value block; block 5 holds plain
        // text and gets no explanation.
        QCOMPARE(lines.size(), 6);
        const QString dir = qEnvironmentVariable("VESSARO_TEST_OUTPUT", QDir::tempPath());
        QDir().mkpath(dir);
        QVERIFY(overview->grab().save(dir + "/card-overview-sector.png"));
        // An unread sector is all placeholders.
        QTest::mouseClick(table->viewport(), Qt::LeftButton, {},
                          table->visualItemRect(table->item(3, CardOverview::Blocks)).center());
        QVERIFY(overview->SectorPane()->toPlainText().startsWith(
            QStringLiteral("块  12  ?? ?? ?? ?? ?? ?? ?? ?? ?? ?? ?? ?? ?? ?? ?? ??    "
                           "················")));
    }

    void theApplicationColumnNamesEachSectorsOwner() {
        overview->ShowCard(Report(Mct(CardWithNdef({}))));
        QTableWidget* table = overview->Table();
        QCOMPARE(table->horizontalHeaderItem(CardOverview::Application)->text(),
                 QStringLiteral("应用"));
        const QStringList cells = Column(table, CardOverview::Application);
        QCOMPARE(cells.mid(0, 5),
                 (QStringList{"应用目录（MAD1）", "E103（NFC Forum NDEF）",
                              "E103（NFC Forum NDEF）", "4801（门禁与安防）", "未登记"}));
        QCOMPARE(cells.count(QStringLiteral("未登记")), 12);
        // Sorted, the directory's applications come first, in their order; then the rest.
        QTest::mouseClick(table->viewport(), Qt::LeftButton, {},
                          table->visualItemRect(table->item(3, CardOverview::Blocks)).center());
        ClickHeader(CardOverview::Application);
        QCOMPARE(Column(table, CardOverview::Sector).mid(0, 5),
                 (QStringList{"3", "1", "2", "0", "4"}));
        QCOMPARE(overview->SelectedSector(), 3);
        // Without a directory the column is empty; one byte unknown leaves its entry unknown.
        overview->ShowCard(Report(Mct(FactoryCard(cards::CardKind::OneK))));
        QCOMPARE(Column(table, CardOverview::Application).join(QString()), QString());
        auto unknown = CardWithNdef({});
        std::string mct = Mct(unknown);
        // Sector 0's block 1, bytes 4 and 5: the entry of sector 2, as placeholders.
        const auto line = mct.find(BlockHex(unknown, 1));
        QVERIFY(line != std::string::npos);
        mct.replace(line + 8, 4, "----");
        overview->ShowCard(Report(mct));
        QCOMPARE(Column(table, CardOverview::Application).mid(1, 3),
                 (QStringList{"E103（NFC Forum NDEF）", "未知", "4801（门禁与安防）"}));
    }

    void theSectorPaneShowsTheNdefRecords() {
        overview->ShowCard(Report(Mct(CardWithNdef(
            {{cards::NdefRecordInput::Kind::Uri, "https://vessaro.example/门禁", "en"},
             {cards::NdefRecordInput::Kind::Text, "一号楼门禁卡，丢失请交前台", "zh"}}))));
        QTableWidget* table = overview->Table();
        for (int row : {1, 2}) { // a message over two sectors shows in both
            QTest::mouseClick(
                table->viewport(), Qt::LeftButton, {},
                table->visualItemRect(table->item(row, CardOverview::Blocks)).center());
            const QStringList lines = overview->SectorPane()->toPlainText().split(u'\n');
            const auto first = lines.indexOf(QStringLiteral("NDEF（扇区 1、2）："));
            QVERIFY2(first > 0, qPrintable(lines.join(u'\n')));
            QCOMPARE(
                lines.mid(first + 1),
                (QStringList{"  消息 1 记录 1  URI https://vessaro.example/门禁",
                             "  消息 1 记录 2  文本（zh，UTF-8）：一号楼门禁卡，丢失请交前台"}));
        }
        // Sector 3 is another application's: its pane says nothing of NDEF.
        QTest::mouseClick(table->viewport(), Qt::LeftButton, {},
                          table->visualItemRect(table->item(3, CardOverview::Blocks)).center());
        QVERIFY(!overview->SectorPane()->toPlainText().contains(QStringLiteral("NDEF")));
    }

    void aMimeRecordAndAMessageCutShort_data() {
        QTest::addColumn<QString>("tlv");
        QTest::addColumn<QString>("record");
        // 03 12: an NDEF message of 18 bytes, one short MIME record "text/plain", "hello".
        QTest::newRow("MIME type and length") << "0312D20A05746578742F706C61696E68656C6C6FFE"
                                              << "  消息 1 记录 1  MIME 类型 text/plain，5 字节";
        // The record says 200 bytes of payload; the two sectors hold 96 in all.
        QTest::newRow("past the end")
            << "03FFFFFFD20AC8746578742F706C61696E68656C6C6F"
            << "  消息 1 记录 1  MIME 类型 text/plain，200 字节（不完整：只有";
    }
    void aMimeRecordAndAMessageCutShort() {
        QFETCH(QString, tlv);
        QFETCH(QString, record);
        auto bytes = CardWithNdef({});
        const QByteArray data = QByteArray::fromHex(tlv.toLatin1());
        std::copy(data.begin(), data.end(), bytes.begin() + 4 * 16);
        overview->ShowCard(Report(Mct(bytes)));
        QTableWidget* table = overview->Table();
        QTest::mouseClick(table->viewport(), Qt::LeftButton, {},
                          table->visualItemRect(table->item(1, CardOverview::Blocks)).center());
        const QString pane = overview->SectorPane()->toPlainText();
        QVERIFY2(pane.contains(record), qPrintable(pane));
    }

    // The heading works back from the trailer. A small sector has 4 blocks, so trailer 15 gives
    // 12–15. A large one has 16, so trailer 191 starts at 176, and its 15 data blocks fall into
    // three groups of five, each sharing one set of access bits.
    void headingsOfSmallAndLargeSectors() {
        cards::SectorReport small, large;
        small.sector = 3;
        small.trailerBlock = 15;
        large.sector = 35;
        large.trailerBlock = 191;
        QCOMPARE(SectorHeading(small), QStringLiteral("扇区 3（块 12–15）"));
        QCOMPARE(SectorHeading(large),
                 QStringLiteral("扇区 35（大扇区：块 176–180、181–185、186–190 各按一行设置）"));
    }
};

QTEST_MAIN(TestCardOverview)
#include "test_card_overview.moc"
