/*
 * Checks a list view without user input: rows and columns are added in code, then order, cell
 * styles, column widths and a simulated header click are read back through the view's own methods.
 * Each test builds its own view, so the tests share no state.
 */
#include "views/ListView.h"

#include <QHeaderView>
#include <QSignalSpy>
#include <QTest>

class TestListView : public QObject
{
    Q_OBJECT

private slots:
    void sortKeepsEqualRowsInOrderAndStripesFollowDisplay();
    void hiddenColumnsAndExtraSubItems();
    void headerClickIsReported();
};

void TestListView::sortKeepsEqualRowsInOrderAndStripesFollowDisplay()
{
    TListView view;
    view.AddColumn("Name", 100);
    view.AddColumn("Count", 50, Qt::AlignRight);
    view.AddRow("b", {"1"});
    view.AddRow("a", {"2"});
    view.AddRow("c", {"1"});
    // Sub-item 0 is the text of column 1. The counts are b=1, a=2, c=1, so b and c tie and must
    // keep their order: b, c, a.
    view.SetCompare([](const QTreeWidgetItem& a, const QTreeWidgetItem& b) {
        return TListView::SubItem(a, 0).toInt() - TListView::SubItem(b, 0).toInt();
    });
    view.SetStyle([](const QTreeWidgetItem& item, int, int, TListView::TCellStyle& style) {
        style.Bold = item.text(0) == "a";
    });
    view.Sort();

    QCOMPARE(view.Row(0)->text(0), QString("b"));
    QCOMPARE(view.Row(1)->text(0), QString("c"));
    QCOMPARE(view.Row(2)->text(0), QString("a"));
    QCOMPARE(view.CellStyle(*view.Row(0), 0).Background, QColor(0xF6, 0xF6, 0xF6));
    // Row 1 shows c, which was added third. A stripe fixed by insertion order would be grey here.
    QCOMPARE(view.CellStyle(*view.Row(1), 1).Background, QColor(Qt::white));
    QCOMPARE(view.CellStyle(*view.Row(2), 0).Background, QColor(0xF6, 0xF6, 0xF6));
    QVERIFY(view.CellStyle(*view.Row(2), 1).Bold);
    QVERIFY(!view.CellStyle(*view.Row(0), 1).Bold);
}

void TestListView::hiddenColumnsAndExtraSubItems()
{
    TListView view;
    view.AddColumn("Name", 110);
    view.AddColumn("Host", 48);
    QTreeWidgetItem* row = view.AddRow("Beast", {"10", "flag"});
    QCOMPARE(TListView::SubItemCount(*row), 2);
    // With two columns, sub-item 1 has no column to show it, yet it is stored and readable; index
    // 2 is past the end and gives an empty string.
    QCOMPARE(TListView::SubItem(*row, 1), QString("flag"));
    QCOMPARE(TListView::SubItem(*row, 2), QString());
    QCOMPARE(view.columnCount(), 2);

    view.SetColumn(1, "Best", 0);
    QCOMPARE(view.ColumnWidthOf(1), 0);
    QCOMPARE(view.ColumnCaption(1), QString("Best"));
    view.SetColumn(1, "Host", 48);
    QCOMPARE(view.ColumnWidthOf(1), 48);
}

void TestListView::headerClickIsReported()
{
    TListView view;
    view.AddColumn("Name", 100);
    view.AddColumn("Total", 50);
    view.show();
    QSignalSpy clicks(&view, &TListView::ColumnClicked);
    QHeaderView* header = view.header();
    // Ten pixels inside section 1, so the click cannot land on the border with section 0.
    const QPoint total(header->sectionViewportPosition(1) + 10, header->height() / 2);
    QTest::mouseClick(header->viewport(), Qt::LeftButton, {}, total);
    QCOMPARE(clicks.count(), 1);
    QCOMPARE(clicks.at(0).at(0).toInt(), 1);
}

QTEST_MAIN(TestListView)
#include "TestListView.moc"
