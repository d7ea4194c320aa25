/*
 * Checks a list widget through its public calls and through the Qt events a user would cause:
 * sorting and striping, header clicks, column widths, tooltips, palette colours and the replacing
 * of rows. Each test builds its own view on the stack, so rows and columns do not carry over. What
 * the tests do share belongs to the application, namely the palette and the tooltip, so the tests
 * that touch these save or clear them first. Slots ending in _data feed the slot of the same name,
 * which runs once for each of their rows.
 */
#include "widgets/ListView.h"

#include "widgets/DesignScale.h"

#include <QApplication>
#include <QHeaderView>
#include <QHelpEvent>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTest>
#include <QToolTip>

class TestListView : public QObject
{
    Q_OBJECT

private slots:
    void sortKeepsEqualRowsInOrderAndStripesFollowDisplay();
    void hiddenColumnsAndExtraSubItems();
    void headerClickIsReported();
    void widthsFollowTheFont();
    void fillColumnLeavesNoHorizontalScrollBar();
    void cutCellShowsItsTextAsTooltip_data();
    void cutCellShowsItsTextAsTooltip();
    void darkPaletteKeepsTextReadable();
    void columnWidthsRoundTrip_data();
    void columnWidthsRoundTrip();
    void replacedRowsChangeOnlyWhatDiffers();
    void widestCellOfManyTexts_data();
    void widestCellOfManyTexts();
};

void TestListView::sortKeepsEqualRowsInOrderAndStripesFollowDisplay()
{
    TListView view;
    view.AddColumn("Name", 100);
    view.AddColumn("Count", 50, Qt::AlignRight);
    view.AddRow("b", {"1"});
    view.AddRow("a", {"2"});
    view.AddRow("c", {"1"});
    // A negative result puts the first row ahead, zero leaves the two as they stood. SubItem
    // counts from the column after the first, so 0 is the count here.
    view.SetCompare([](const QTreeWidgetItem& a, const QTreeWidgetItem& b) {
        return TListView::SubItem(a, 0).toInt() - TListView::SubItem(b, 0).toInt();
    });
    // The callback looks only at the row's name and ignores the column, so the whole row turns
    // bold, column 1 as well as column 0.
    view.SetStyle([](const QTreeWidgetItem& item, int, int, TListView::TCellStyle& style) {
        style.Bold = item.text(0) == "a";
    });
    view.Sort();

    // The counts are b 1, a 2, c 1. b and c tie and keep the order they were added in, so the list
    // shows b, c, a. c was added third but is shown second and gets the white stripe: stripes go
    // by place shown, not by age.
    QCOMPARE(view.Row(0)->text(0), QString("b"));
    QCOMPARE(view.Row(1)->text(0), QString("c"));
    QCOMPARE(view.Row(2)->text(0), QString("a"));
    QCOMPARE(view.CellStyle(*view.Row(0), 0).Background, QColor(0xF6, 0xF6, 0xF6));
    QCOMPARE(view.CellStyle(*view.Row(1), 1).Background, QColor(Qt::white));
    QCOMPARE(view.CellStyle(*view.Row(2), 0).Background, QColor(0xF6, 0xF6, 0xF6));
    QVERIFY(view.CellStyle(*view.Row(2), 1).Bold);
    QVERIFY(!view.CellStyle(*view.Row(0), 1).Bold);

    // A comparison on the rows' texts takes its place and sorts the same way: by the count
    // here, equal counts in their order, with the current row kept.
    view.setCurrentItem(view.Row(1));
    // Here the lists hold the whole row, name first, so the count is at 1 and not at 0 as with
    // SubItem. Taking a from b turns the order round: a with 2 comes first, then b and c with 1
    // each.
    view.SetTextCompare([](const QStringList& a, const QStringList& b) {
        return b.at(1).toInt() - a.at(1).toInt();
    });
    view.Sort();
    QCOMPARE(view.Row(0)->text(0), QString("a"));
    QCOMPARE(view.Row(1)->text(0), QString("b"));
    QCOMPARE(view.Row(2)->text(0), QString("c"));
    QCOMPARE(view.currentItem()->text(0), QString("c"));
}

void TestListView::hiddenColumnsAndExtraSubItems()
{
    TListView view;
    view.AddColumn("Name", 110);
    view.AddColumn("Host", 48);
    // Two sub-items for one column beyond the name: "10" falls under Host, "flag" has no column
    // and stays with the row as hidden data without adding one. Asking past the last sub-item
    // gives an empty string.
    QTreeWidgetItem* row = view.AddRow("Beast", {"10", "flag"});
    QCOMPARE(TListView::SubItemCount(*row), 2);
    QCOMPARE(TListView::SubItem(*row, 1), QString("flag"));
    QCOMPARE(TListView::SubItem(*row, 2), QString());
    QCOMPARE(view.columnCount(), 2);

    // Width 0 hides the column but its caption is still taken. A later width brings it back.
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
    // The position is in the coordinates of the header's viewport, which is why the click goes
    // there and not to the header itself. Ten pixels in keeps clear of the section's edge, where a
    // press can start a resize instead.
    const QPoint total(header->sectionViewportPosition(1) + 10, header->height() / 2);
    QTest::mouseClick(header->viewport(), Qt::LeftButton, {}, total);
    QCOMPARE(clicks.count(), 1);
    QCOMPARE(clicks.at(0).at(0).toInt(), 1);
}

// Widths are given in design pixels and shown in pixels of the font in use.
void TestListView::widthsFollowTheFont()
{
    TListView view;
    // The font comes before the columns, so that their widths and the scale read below rest on the
    // same font.
    view.setFont(QFont("DejaVu Sans", 9));
    view.AddColumn("Name", 110);
    view.AddColumn("Total kills", 20);
    const TDesignScale scale = TDesignScale::Of(view);
    // Guards the checks below: at a ratio of 1, design and screen pixels would be equal and an
    // unscaled width would pass too. Above 1.1, the 110 becomes at least 121 on screen while
    // ColumnWidthOf still answers 110.
    QVERIFY(scale.XRatio() > 1.1);
    QCOMPARE(view.ColumnWidthOf(0), 110);
    QCOMPARE(view.columnWidth(0), scale.X(110));
    // A column never narrower than its caption.
    QVERIFY(view.columnWidth(1) > view.header()->fontMetrics().horizontalAdvance("Total kills"));
}

// 256 design pixels of columns in a list a little narrower: the fill column gives way.
void TestListView::fillColumnLeavesNoHorizontalScrollBar()
{
    TListView view;
    view.AddColumn("Name", 110);
    view.AddColumn("Host", 48, Qt::AlignRight);
    view.AddColumn("Local", 48, Qt::AlignRight);
    view.AddColumn("Total", 50, Qt::AlignRight);
    view.SetFillColumn(0);
    // Forty rows cannot fit in a height of 200, so the vertical scroll bar appears and takes its
    // width from the columns as well.
    for (int i = 0; i < 40; ++i)
        view.AddRow(QString("Creature %1").arg(i), {"1", "2", "3"});
    const TDesignScale scale = TDesignScale::Of(view);
    view.resize(scale.X(254), 200);
    view.show();
    QVERIFY(QTest::qWaitForWindowExposed(&view));
    QTRY_VERIFY(view.verticalScrollBar()->isVisible());
    QVERIFY(!view.horizontalScrollBar()->isVisible());
    // Equality checks both sides: a larger sum would need scrolling, a smaller one would leave a
    // gap at the right.
    QCOMPARE(view.columnWidth(1) + view.columnWidth(2) + view.columnWidth(3) + view.columnWidth(0),
             view.viewport()->width());
}

void TestListView::cutCellShowsItsTextAsTooltip_data()
{
    QTest::addColumn<int>("designWidth");
    QTest::addColumn<QString>("ownTip");
    QTest::addColumn<QString>("shown");
    const QString text = "Quillmoor Sewers (1-5)";
    // An empty last value means that no tooltip may appear.
    QTest::newRow("cut by a narrow column") << 40 << QString() << text;
    QTest::newRow("shown whole") << 300 << QString() << QString();
    QTest::newRow("its own tooltip") << 300 << "12 of 40 kills"
                                     << "12 of 40 kills";
    // The cut text comes first, the row's own tooltip on the line below it.
    QTest::newRow("cut, with its own tooltip")
        << 40 << "12 of 40 kills" << text + "\n12 of 40 kills";
}

void TestListView::cutCellShowsItsTextAsTooltip()
{
    QFETCH(int, designWidth);
    QFETCH(QString, ownTip);
    QFETCH(QString, shown);
    // The tooltip is one for the whole application and may be left from the data row before.
    // Hiding it can take a moment, so the test waits until it is gone.
    QToolTip::hideText();
    QTRY_VERIFY(!QToolTip::isVisible());
    TListView view;
    view.AddColumn("Name", designWidth);
    view.AddColumn("Best", 68);
    const QString text = "Quillmoor Sewers (1-5)";
    view.AddRow(text, {"Goo"})->setToolTip(0, ownTip);
    view.resize(600, 200);
    view.show();
    QVERIFY(QTest::qWaitForWindowExposed(&view));
    const QRect cell = view.visualItemRect(view.Row(0));
    const QPoint inside(cell.left() + 5, cell.center().y());
    // Sent by hand, so the test need not wait for the pointer to rest on the cell. The event wants
    // the point twice, within the viewport and on the screen.
    QHelpEvent help(QEvent::ToolTip, inside, view.viewport()->mapToGlobal(inside));
    QApplication::sendEvent(view.viewport(), &help);
    if (!shown.isEmpty()) {
        QTRY_VERIFY(QToolTip::isVisible());
        QCOMPARE(QToolTip::text(), shown);
    } else {
        QVERIFY(!QToolTip::isVisible());
    }
}

void TestListView::darkPaletteKeepsTextReadable()
{
    // The palette is set for the whole application, so the old one is kept to be put back below.
    const QPalette previous = QApplication::palette();
    QPalette dark = previous;
    dark.setColor(QPalette::Base, QColor(0x20, 0x20, 0x20));
    dark.setColor(QPalette::Text, QColor(0xEE, 0xEE, 0xEE));
    QApplication::setPalette(dark);
    TListView view;
    view.AddColumn("Name", 100);
    view.AddColumn("Share", 50);
    view.AddRow("a", {"75.00"});
    view.AddRow("b", {"1.00"});
    // Only the background is set here. The foreground is left for the view to choose, which is
    // what the check on the green cell is about.
    view.SetStyle([](const QTreeWidgetItem& item, int, int column, TListView::TCellStyle& style) {
        if (column == 1 && item.text(0) == "a")
            style.Background = QColor(0xBB, 0xEE, 0xBB);
    });
    // Plain rows take the palette's dark base, the text stays the palette's light text.
    const TListView::TCellStyle plain = view.CellStyle(*view.Row(1), 0);
    QVERIFY(plain.Background.lightness() < 128);
    QCOMPARE(plain.Foreground, QColor(0xEE, 0xEE, 0xEE));
    // A light colour cell gets dark text.
    const TListView::TCellStyle green = view.CellStyle(*view.Row(0), 1);
    QCOMPARE(green.Background, QColor(0xBB, 0xEE, 0xBB));
    QCOMPARE(green.Foreground, QColor(Qt::black));
    // The view is still alive when the palette changes back, so the last check shows that
    // CellStyle follows the palette in use and does not hold on to the dark colours.
    QApplication::setPalette(previous);
    QCOMPARE(view.CellStyle(*view.Row(1), 0).Background, QColor(Qt::white));
}

void TestListView::columnWidthsRoundTrip_data()
{
    // In the expected widths, -1 stands for the width the column had before and 0 for the hidden
    // column.
    QTest::addColumn<QString>("kept");
    QTest::addColumn<QList<int>>("expected");
    // Four columns: a wide one, a hidden one, one that fills the list, and a last one.
    QTest::newRow("as kept") << "130,0,999,77" << QList<int>{130, 0, -1, 77};
    QTest::newRow("blanks around numbers") << " 130 , 0 , 999 , 77 " << QList<int>{130, 0, -1, 77};
    QTest::newRow("nothing kept") << "" << QList<int>{-1, 0, -1, -1};
    // Kept widths are taken all together or not at all: three numbers for four columns do not fit,
    // so even the 130 is dropped. The rows below do the same for one bad entry, and for zeros that
    // disagree with which columns are hidden.
    QTest::newRow("another set of columns") << "130,90,77" << QList<int>{-1, 0, -1, -1};
    QTest::newRow("not numbers") << "130,x,999,77" << QList<int>{-1, 0, -1, -1};
    QTest::newRow("made while other columns were shown") << "-5,0,0,0" << QList<int>{-1, 0, -1, -1};
    QTest::newRow("made while the hidden one was shown")
        << "130,50,999,77" << QList<int>{-1, 0, -1, -1};
}

void TestListView::columnWidthsRoundTrip()
{
    QFETCH(QString, kept);
    QFETCH(QList<int>, expected);
    TListView list;
    list.AddColumn("Name", 110);
    list.AddColumn("Host", 0);
    list.AddColumn("Zone", 60);
    list.AddColumn("Total", 50);
    list.SetFillColumn(2);
    list.resize(500, 200);
    list.show();
    QVERIFY(QTest::qWaitForWindowExposed(&list));
    // Read once the window is up, because the filling column gets its width from the layout.
    const QList<int> before = {list.columnWidth(0), 0, list.columnWidth(2), list.columnWidth(3)};
    list.SetColumnWidths(kept);
    for (int column = 0; column < 4; ++column) {
        // For "130,0,999,77" the first column must be 130 screen pixels, with no scaling from
        // design pixels. For "130,x,999,77" it must still be before.at(0).
        const int want = expected.at(column) < 0 ? before.at(column) : expected.at(column);
        if (column == 1)
            QVERIFY(list.isColumnHidden(1));
        else if (column == 2) // takes what the others leave, whatever was kept for it
            QCOMPARE(list.header()->sectionResizeMode(2), QHeaderView::Stretch);
        else
            QCOMPARE(list.columnWidth(column), want);
    }
    // What is shown is what is kept: another list of the same columns takes it as it stands.
    const QString shown = list.ColumnWidths();
    QCOMPARE(shown.split(u',').size(), 4);
    QCOMPARE(shown.split(u',').at(1), QString("0"));
    TListView other;
    // Column 1 is hidden here too, so the 0 kept for it agrees. The others start from 40 instead
    // of their widths in the first list, so a match below comes from the kept text.
    for (int column = 0; column < 4; ++column)
        other.AddColumn(list.ColumnCaption(column), column == 1 ? 0 : 40);
    other.SetColumnWidths(shown);
    QCOMPARE(other.columnWidth(0), list.columnWidth(0));
    QCOMPARE(other.columnWidth(3), list.columnWidth(3));
}

// Rows shown again with a count or two changed, as the lists are at every kill: the view hears
// only of the cells whose texts changed, keeps its rows, selection and scroll place, and
// repaints nothing for a tooltip. Other rows, or rows in another order, fill it anew.
void TestListView::replacedRowsChangeOnlyWhatDiffers()
{
    TListView view;
    view.AddColumn("Name", 100);
    view.AddColumn("Count", 50);
    view.SetTextCompare([](const QStringList& a, const QStringList& b) {
        return b.at(1).toInt() - a.at(1).toInt();
    });
    // Each list holds name, count, hidden flag and tooltip. mid(1, 2) passes count and flag as
    // sub-items, and with two columns the flag is never shown.
    const auto rows = [&view](const QList<QStringList>& texts) {
        std::vector<TListView::TMadeRow> made;
        for (const QStringList& row : texts) {
            made.push_back(view.MakeRow(row.at(0), row.mid(1, 2)));
            made.back().Item->setToolTip(0, row.value(3));
        }
        return made;
    };
    view.resize(300, 60);
    // True means that the list was filled anew. The rows come unsorted and are shown by falling
    // count: Toad 9, Rat 5, Imp 2, Bat 1, Elk 0.
    QVERIFY(view.ReplaceRows(rows({{"Imp", "2", "0", "a"},
                                   {"Toad", "9", "0", "b"},
                                   {"Rat", "5", "0", "c"},
                                   {"Bat", "1", "0", "d"},
                                   {"Elk", "0", "0", "e"}})));
    QCOMPARE(view.Row(0)->text(0), QString("Toad"));
    view.show();
    QVERIFY(QTest::qWaitForWindowExposed(&view));
    view.setCurrentItem(view.Row(2));
    // Scrolled after the current row is set, since making a row current can itself move the view.
    view.verticalScrollBar()->setValue(view.verticalScrollBar()->maximum());
    const int scrolled = view.verticalScrollBar()->value();
    QVERIFY(scrolled > 0);
    QTreeWidgetItem* const imp = view.Row(2);
    QSignalSpy changed(view.model(), &QAbstractItemModel::dataChanged);
    QSignalSpy reset(view.model(), &QAbstractItemModel::rowsRemoved);

    // Imp's count and its hidden flag change, Rat's tooltip, nothing else.
    QVERIFY(!view.ReplaceRows(rows({{"Imp", "3", "1", "a"},
                                    {"Toad", "9", "0", "b"},
                                    {"Rat", "5", "0", "c2"},
                                    {"Bat", "1", "0", "d"},
                                    {"Elk", "0", "0", "e"}})));
    QCOMPARE(reset.count(), 0);
    QCOMPARE(changed.count(), 1);
    // The single change reported is Imp's count cell. The flag and Rat's tooltip are stored too,
    // as checked below, but without a signal.
    QCOMPARE(changed.at(0).at(0).toModelIndex(), view.indexFromItem(imp, 1));
    QCOMPARE(view.Row(2), imp);
    QCOMPARE(TListView::RowTexts(*imp), QStringList({"Imp", "3", "1"}));
    QCOMPARE(view.Row(1)->toolTip(0), QString("c2"));
    QCOMPARE(view.currentItem(), imp);
    QCOMPARE(view.verticalScrollBar()->value(), scrolled);

    // Imp overtakes Rat: the order shown changes, so the rows are new.
    QVERIFY(view.ReplaceRows(rows({{"Imp", "6", "1", "a"},
                                   {"Toad", "9", "0", "b"},
                                   {"Rat", "5", "0", "c2"},
                                   {"Bat", "1", "0", "d"},
                                   {"Elk", "0", "0", "e"}})));
    QCOMPARE(view.Row(1)->text(0), QString("Imp"));
    QCOMPARE(view.Row(2)->text(0), QString("Rat"));
    QCOMPARE(view.RowCount(), 5);
    // So are rows fewer in number.
    QVERIFY(view.ReplaceRows(rows({{"Imp", "6", "1", "a"}})));
    QCOMPARE(view.RowCount(), 1);
}

void TestListView::widestCellOfManyTexts_data()
{
    QTest::addColumn<QStringList>("texts");
    QTest::addColumn<bool>("bold");
    // With no texts the width is 0, the value the loop in the test starts from.
    QTest::newRow("none") << QStringList() << false;
    // The row of Ws has the fewest letters, so picking the longest string would pick wrongly.
    QTest::newRow("wide letters beat many narrow ones")
        << QStringList({"iiiiiiiiiiiiiiii", "WWWWWWWW", "lllllllllllllll"}) << false;
    QTest::newRow("bold, the widest last")
        << QStringList({"Forest 1-5", "Glade", "Ol' Grim's Swamp of Sorrows"}) << true;
    QTest::newRow("letters beyond Latin-1")
        << QStringList({"Zone", "Höhle der Ëulen", "Пещера"}) << false;
}

// The panel's width for thousands of zones: what the widest of them needs, whichever it is.
void TestListView::widestCellOfManyTexts()
{
    QFETCH(QStringList, texts);
    QFETCH(bool, bold);
    TListView view;
    int widest = 0;
    for (const QString& text : texts)
        widest = std::max(widest, view.CellWidthNeeded(text, bold));
    // The texts measured one by one give the reference. The match is exact, so a quicker way of
    // finding the widest may not round or estimate.
    QCOMPARE(view.WidestCellWidthNeeded(texts, bold), widest);
}

QTEST_MAIN(TestListView)
#include "TestListView.moc"
