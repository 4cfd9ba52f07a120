// SPDX-License-Identifier: GPL-3.0-or-later
#include <QDir>
#include <QHeaderView>
#include <QTest>

#include "cards/dump_readers.h"
#include "dump_builders.h"
#include "ui/card_overview/card_overview.h"

using namespace vessaro;
using namespace vessaro::testing;

namespace {

CardFile Report(const std::string& content) {
    const cards::ReadResult read = cards::ReadDump(content);
    return {QStringLiteral("/tmp/card.mct"), cards::ReportDump(std::get<cards::Dump>(read))};
}

QStringList Column(const QTableWidget* table, int column) {
    QStringList cells;
    for (int row = 0; row < table->rowCount(); ++row)
        cells << table->item(row, column)->text();
    return cells;
}

} // namespace

class TestCardOverview : public QObject {
    Q_OBJECT

    std::unique_ptr<CardOverview> overview;
    std::vector<int> loaded;

    void ClickHeader(int column) {
        QHeaderView* header = overview->Table()->horizontalHeader();
        const int x = header->sectionViewportPosition(column) + header->sectionSize(column) / 2;
        QTest::mouseClick(header->viewport(), Qt::LeftButton, {}, QPoint(x, header->height() / 2));
    }

private slots:
    void init() {
        // A phone-app dump: sector 1 blocked, sector 2 frozen, sector 3 unread.
        auto bytes = FactoryCard(cards::CardKind::Mini);
        SetAccess(bytes, 1, "00000000");
        SetAccess(bytes, 2, "07887F69");
        overview = std::make_unique<CardOverview>();
        loaded.clear();
        overview->OnLoadSector(
            [this](const cards::SectorReport& s) { loaded.push_back(s.sector); });
        overview->ShowCard(Report(Mct(bytes, {3})));
        overview->show();
        QVERIFY(QTest::qWaitForWindowExposed(overview.get()));
    }
    void cleanup() { overview.reset(); }

    void rowsSayWhatTheReportSays() {
        const QTableWidget* table = overview->Table();
        QCOMPARE(overview->windowTitle(), QStringLiteral("卡片数据 - card.mct"));
        QCOMPARE(overview->CardLine()->text(),
                 QStringLiteral("Mini 卡，UID 1A2B3C4D（按 4 字节读取），格式 mct，BCC 正确"));
        QCOMPARE(Column(table, CardOverview::Blocks),
                 (QStringList{"0–3", "4–7", "8–11", "12–15", "16–19"}));
        QCOMPARE(Column(table, CardOverview::Access),
                 (QStringList{"FF078069", "00000000", "07887F69", "未知", "FF078069"}));
        QCOMPARE(Column(table, CardOverview::Verdict),
                 (QStringList{"有效", "锁死", "有效", "未知", "有效"}));
        QCOMPARE(table->item(3, CardOverview::KeyA)->text(), QStringLiteral("未知"));
        QVERIFY(table->item(1, CardOverview::Findings)
                    ->text()
                    .startsWith(QStringLiteral("[危险] 控制字无效")));
        QCOMPARE(table->item(1, 0)->foreground().color(), QColor(0xC0, 0x00, 0x00));
        QCOMPARE(table->item(2, 0)->foreground().color(), QColor(0xA6, 0x53, 0x00));
        QCOMPARE(table->currentRow(), 0);
        const QString dir = qEnvironmentVariable("VESSARO_TEST_OUTPUT", QDir::tempPath());
        QDir().mkpath(dir);
        QVERIFY(overview->grab().save(dir + "/card-overview.png"));
    }

    void onlyTheSectorColumnSorts() {
        QTableWidget* table = overview->Table();
        ClickHeader(CardOverview::Sector);
        QCOMPARE(Column(table, CardOverview::Sector), (QStringList{"4", "3", "2", "1", "0"}));
        ClickHeader(CardOverview::Access);
        QCOMPARE(Column(table, CardOverview::Sector), (QStringList{"4", "3", "2", "1", "0"}));
        ClickHeader(CardOverview::Sector);
        QCOMPARE(Column(table, CardOverview::Sector), (QStringList{"0", "1", "2", "3", "4"}));
    }

    void enterAndDoubleClickLoadAKnownSector() {
        QTableWidget* table = overview->Table();
        table->setFocus();
        QTest::keyClick(table, Qt::Key_Down);
        QTest::keyClick(table, Qt::Key_Return);
        const QRect row4 = table->visualItemRect(table->item(4, CardOverview::Access));
        // A double-click is a click and then a second press the window system marks as double.
        QTest::mouseClick(table->viewport(), Qt::LeftButton, {}, row4.center());
        QTest::mouseDClick(table->viewport(), Qt::LeftButton, {}, row4.center());
        QCOMPARE(loaded, (std::vector<int>{1, 4}));
    }

    void anUnknownSectorSaysWhyItCannotLoad() {
        QTableWidget* table = overview->Table();
        table->setFocus();
        for (int i = 0; i < 3; ++i)
            QTest::keyClick(table, Qt::Key_Down);
        QTest::keyClick(table, Qt::Key_Return);
        QVERIFY(loaded.empty());
        QCOMPARE(overview->Notice()->text(),
                 QStringLiteral("扇区 3 的控制字节未知（文件中为占位符），不能载入主窗口。"));
    }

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
