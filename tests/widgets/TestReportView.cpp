/*
 * Checks a list view that shows a model kept outside it: colours, fonts and tooltips come from the
 * model's roles, while stripes, hidden columns and widths are the view's own. Each test fills a
 * fresh model through Fill, attaches it and then asks the view or sends it events. The model is
 * declared before the view, so it is destroyed after it.
 */
#include "widgets/ReportView.h"

#include "widgets/DesignScale.h"

#include <QApplication>
#include <QHeaderView>
#include <QHelpEvent>
#include <QSignalSpy>
#include <QStandardItemModel>
#include <QTest>
#include <QToolTip>

class TestReportView : public QObject
{
    Q_OBJECT

private slots:
    void stripesAndTheModelsColours();
    void columnsInDesignPixels();
    void headerClickIsReported();
    void cellShowsItsOwnTooltip();

private:
    static void Fill(QStandardItemModel& model);
};

void TestReportView::Fill(QStandardItemModel& model)
{
    model.setHorizontalHeaderLabels({"Zone", "Share", "Kills"});
    // appendRow hands the new items over to the model, which deletes them. Only the zone differs
    // between the rows.
    for (const char* zone : {"Glade", "Caves", "Forest"})
        model.appendRow(
            {new QStandardItem(zone), new QStandardItem("25.00"), new QStandardItem("40")});
}

void TestReportView::stripesAndTheModelsColours()
{
    QStandardItemModel model;
    Fill(model);
    // One cell gets a colour and another a bold font, so the checks can tell a cell's own style
    // from its row's.
    model.item(1, 1)->setData(QColor(0x20, 0x20, 0x60), Qt::BackgroundRole);
    QFont bold;
    bold.setBold(true);
    model.item(2, 0)->setData(bold, Qt::FontRole);
    TReportView view;
    view.setModel(&model);
    QCOMPARE(view.RowCount(), 3);
    QVERIFY(!view.rootIsDecorated());
    // The stripe by display position, where the model gives no colour of its own.
    QCOMPARE(view.CellStyle(0, 0).Background, QColor(0xF6, 0xF6, 0xF6));
    QCOMPARE(view.CellStyle(1, 0).Background, QColor(Qt::white));
    QCOMPARE(view.CellStyle(2, 2).Background, QColor(0xF6, 0xF6, 0xF6));
    // A dark colour of the model's gets light text.
    QCOMPARE(view.CellStyle(1, 1).Background, QColor(0x20, 0x20, 0x60));
    QCOMPARE(view.CellStyle(1, 1).Foreground, QColor(Qt::white));
    QVERIFY(view.CellStyle(2, 0).Bold);
    QVERIFY(!view.CellStyle(1, 0).Bold);
}

void TestReportView::columnsInDesignPixels()
{
    QStandardItemModel model;
    Fill(model);
    TReportView view;
    view.setModel(&model);
    // The columns come from the model, so widths are set after setModel. Width 0 hides Share,
    // which then drops out of the accessible description as well.
    view.SetColumnWidthOf(0, 140);
    view.SetColumnWidthOf(1, 0);
    view.SetColumnWidthOf(2, 60);
    QCOMPARE(view.ColumnCount(), 3);
    QCOMPARE(view.ColumnCaption(2), QString("Kills"));
    QCOMPARE(view.ColumnWidthOf(0), 140);
    QCOMPARE(view.ColumnWidthOf(1), 0);
    QCOMPARE(view.columnWidth(0), TDesignScale::Of(view).X(140));
    QVERIFY(view.isColumnHidden(1));
    QCOMPARE(view.accessibleDescription(), QString("Columns: Zone, Kills"));
    // The model's captions change: the description follows.
    model.setHorizontalHeaderLabels({"Place", "Share", "Kills"});
    QCOMPARE(view.accessibleDescription(), QString("Columns: Place, Kills"));

    // Set in screen pixels, and kept as such: the text holds 233 itself, with 0 for the hidden
    // column.
    view.setColumnWidth(0, 233);
    const QString kept = view.ColumnWidths();
    QCOMPARE(kept, QString("233,0,%1").arg(view.columnWidth(2)));
    TReportView other;
    other.setModel(&model);
    // The second view hides the same column first, so that the 0 kept for it agrees with what is
    // shown.
    other.SetColumnWidthOf(1, 0);
    other.SetColumnWidths(kept);
    QCOMPARE(other.columnWidth(0), 233);
}

void TestReportView::headerClickIsReported()
{
    QStandardItemModel model;
    Fill(model);
    TReportView view;
    view.setModel(&model);
    view.resize(400, 200);
    view.show();
    QVERIFY(QTest::qWaitForWindowExposed(&view));
    QSignalSpy clicked(&view, &TReportView::ColumnClicked);
    QHeaderView* header = view.header();
    // Five pixels inside the third section, in the coordinates of the header's viewport. The
    // signal carries the column's index, counted from 0.
    QTest::mouseClick(header->viewport(), Qt::LeftButton, {},
                      QPoint(header->sectionViewportPosition(2) + 5, header->height() / 2));
    QCOMPARE(clicked.count(), 1);
    QCOMPARE(clicked.first().first().toInt(), 2);
}

void TestReportView::cellShowsItsOwnTooltip()
{
    // Waits out a tooltip left from before, which would otherwise pass for this cell's.
    QToolTip::hideText();
    QTRY_VERIFY(!QToolTip::isVisible());
    QStandardItemModel model;
    Fill(model);
    model.item(0, 1)->setToolTip("10 of 40 kills");
    TReportView view;
    view.setModel(&model);
    // Wide columns leave "25.00" uncut, so the text expected below is the model's tooltip alone.
    view.SetColumnWidthOf(0, 200);
    view.SetColumnWidthOf(1, 200);
    view.resize(600, 200);
    view.show();
    QVERIFY(QTest::qWaitForWindowExposed(&view));
    const QRect cell = view.visualRect(model.index(0, 1));
    const QPoint inside(cell.left() + 5, cell.center().y());
    // visualRect answers in viewport coordinates, which the event needs along with the same point
    // on the screen.
    QHelpEvent help(QEvent::ToolTip, inside, view.viewport()->mapToGlobal(inside));
    QApplication::sendEvent(view.viewport(), &help);
    QTRY_VERIFY(QToolTip::isVisible());
    QCOMPARE(QToolTip::text(), QString("10 of 40 kills"));
}

QTEST_MAIN(TestReportView)
#include "TestReportView.moc"
