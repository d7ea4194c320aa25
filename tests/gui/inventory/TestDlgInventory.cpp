/*
 * Drives the inventory dialog with hand-made items and compares its labels, buttons, row texts,
 * tick marks and sort order with fixed expectations. Each test starts from new settings in a
 * temporary folder; Open() turns short item tuples into list entries and builds the dialog over
 * the shared settings, items and URL list. The tests then click or tick through small helpers and
 * read the outcome from the widgets, the URL list or the settings. Sort column, charge limit and
 * window placement are therefore put into the settings before Open() is called.
 */
#include "MemorySecretStore.h"
#include "core/settings/Settings.h"
#include "core/site/InventoryPage.h"
#include "gui/inventory/DlgInventory.h"
#include "widgets/ListView.h"

#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QWindow>

namespace {

// Filled by position, so the field order matters: {"A", 1, 10, 4} is name A, rarity 1, value 10
// and weight 4.
struct TItem
{
    QString Name;
    // The list shows 1 as C, 2 as R, 3 as E and 0 as a question mark; see rowTexts_data().
    int Rarity;
    int Value;
    int Weight;
};

} // namespace

class TestDlgInventory : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    // Qt Test runs init() and cleanup() around each test function, and for data-driven tests
    // around each row, so no row sees the ticks or settings of the one before.
    void init();
    void cleanup();

    void cubeModeCountsTicksAndWarns();
    void plainModeListsWhatIsCarried();
    void emptyListDisablesOk();
    void rowTexts_data();
    void rowTexts();
    void selectByWeight_data();
    void selectByWeight();
    void commonButtonIsNeverLimited();
    void opensSortedAsStored();
    void namesShowDecoded();
    void headerClicksSortAndPersist();
    void portalItCollectsTickedRowsInDisplayOrder();
    void cancelLeavesUrlsEmpty();
    void placementStoredAndApplied();

private:
    // A dialog set up as the recycle run sets it up, over items named A, B, C, ... with the
    // URL /<name>/, sorted by name unless the test says otherwise.
    void Open(const QList<TItem>& items, int curCharges, int maxCharges);
    QLabel* Label(const char* name) const { return FDialog->findChild<QLabel*>(name); }
    QPushButton* Button(const char* name) const { return FDialog->findChild<QPushButton*>(name); }
    TListView* List() const { return FDialog->findChild<TListView*>("LvInventory"); }
    // Names and TickedNames follow the rows from top to bottom, so comparing them with a list
    // checks the sort order as well as the content.
    QStringList Names() const;
    QStringList TickedNames() const;
    void Tick(const QString& name, bool ticked);
    void ClickHeader(int column);

    std::unique_ptr<QTemporaryDir> FFolder;
    std::unique_ptr<TMemorySecretStore> FSecrets;
    std::unique_ptr<TSettings> FSettings;
    // Open() adds to this list without emptying it; init() clears it. A second Open() in the same
    // test therefore still has the earlier items.
    TInvItemList FItems;
    QStringList FUrls;
    // Declared last, so it is destroyed first: the dialog is built on references to the settings,
    // items and URLs above.
    std::unique_ptr<TDlgInventory> FDialog;
};

void TestDlgInventory::initTestCase()
{
    // Value per weight uses the user's decimal separator; the expectations are written with a
    // point.
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
}

void TestDlgInventory::init()
{
    FFolder = std::make_unique<QTemporaryDir>();
    QVERIFY(FFolder->isValid());
    FSecrets = std::make_unique<TMemorySecretStore>();
    // The settings are built on a reference to the secret store, which has to exist first and stay
    // alive as long as they do.
    FSettings = std::make_unique<TSettings>(FFolder->filePath("QuillmoorLogger"), *FSecrets);
    FSettings->ReadValues();
    // Reading from the empty folder leaves the default sort, value per weight. Sorting by name
    // instead puts item A in row 0, B in row 1 and so on, which the tests rely on when they
    // address rows by number.
    FSettings->InventoryScreenSortColumn = 0;
    FSettings->InventoryScreenSortDescending = false;
    FItems.Clear();
    FUrls.clear();
}

void TestDlgInventory::cleanup()
{
    // The dialog goes before the settings it refers to. Qt Test calls this after a failed test
    // too, so a test that returns early leaves no window behind.
    FDialog.reset();
    FSettings.reset();
}

void TestDlgInventory::Open(const QList<TItem>& items, int curCharges, int maxCharges)
{
    for (const TItem& item : items)
        FItems.AddItem("/" + item.Name + "/", item.Name, item.Rarity, item.Value, item.Weight);
    FDialog = std::make_unique<TDlgInventory>(*FSettings, FItems, FUrls);
    // The charges are handed over after construction, and UpdateSelection() then brings the labels
    // and buttons in line with them. Passing 0, 0 gives the plain list without check boxes.
    FDialog->SetCubeCurCharges(curCharges);
    FDialog->SetCubeMaxCharges(maxCharges);
    FDialog->UpdateSelection();
}

QStringList TestDlgInventory::Names() const
{
    QStringList names;
    for (int i = 0; i < List()->RowCount(); ++i)
        names << List()->Row(i)->text(0);
    return names;
}

QStringList TestDlgInventory::TickedNames() const
{
    QStringList names;
    for (int i = 0; i < List()->RowCount(); ++i) {
        // A row without a check box has no check state data, which Qt reports as unchecked, so the
        // result is empty in plain mode.
        if (List()->Row(i)->checkState(0) == Qt::Checked)
            names << List()->Row(i)->text(0);
    }
    return names;
}

void TestDlgInventory::Tick(const QString& name, bool ticked)
{
    const QList<QTreeWidgetItem*> rows = List()->findItems(name, Qt::MatchExactly, 0);
    // Guards first() against an empty result. A failed comparison leaves this helper but not its
    // caller, which runs on with the failure recorded.
    QCOMPARE(rows.size(), 1);
    // What a click on the check box does to the row.
    rows.first()->setCheckState(0, ticked ? Qt::Checked : Qt::Unchecked);
}

void TestDlgInventory::ClickHeader(int column)
{
    QHeaderView* header = List()->header();
    // Aims a little inside the section's left edge, because a press close to the border between
    // two sections can start a resize instead of a sort. The positions depend on the layout, so
    // the dialog has to be shown first.
    const QPoint at(header->sectionViewportPosition(column) + 5, header->height() / 2);
    // The header is a scroll area, so mouse events go to its viewport and not to the header widget
    // itself.
    QTest::mouseClick(header->viewport(), Qt::LeftButton, {}, at);
}

void TestDlgInventory::cubeModeCountsTicksAndWarns()
{
    Open({{"A", 1, 10, 1}, {"B", 1, 10, 1}, {"C", 1, 10, 1}, {"D", 1, 10, 1}, {"E", 1, 10, 1}}, 3,
         5);

    QCOMPARE(Button("BtnOK")->text(), QString("Portal it!"));
    QCOMPARE(Label("LblItemsSelected")->text(), QString("Items selected:"));
    QCOMPARE(Label("LblCubeCharges")->text(), QString("3/5"));
    // The dialog is never shown here, so isVisible() would be false for all its children.
    // isHidden() tells whether the widget itself was hidden explicitly.
    QVERIFY(!Label("LblCubeCharges")->isHidden());
    QVERIFY(!Label("LblCubeChargesCap")->isHidden());
    QVERIFY(!Label("LblSelectByWeight")->isHidden());
    QVERIFY(!Button("BtnSelectWeight12")->isHidden());
    // Valid check state data is what makes a row draw a check box.
    QVERIFY(List()->Row(0)->data(0, Qt::CheckStateRole).isValid());
    QCOMPARE(Label("LblItemsSelectedCount")->text(), QString("0"));
    QVERIFY(!Button("BtnOK")->isEnabled());
    QVERIFY(Label("LblChargesLeftWarning")->isHidden());

    // Three ticks use up exactly the three charges, which does not warn yet; the fourth tick below
    // does, and taking one away hides the warning again.
    for (const QString name : {"A", "B", "C"})
        Tick(name, true);
    QCOMPARE(Label("LblItemsSelectedCount")->text(), QString("3"));
    QVERIFY(Label("LblChargesLeftWarning")->isHidden());
    QVERIFY(Button("BtnOK")->isEnabled());

    Tick("E", true);
    QCOMPARE(Label("LblItemsSelectedCount")->text(), QString("4"));
    QCOMPARE(FDialog->GetCheckedCount(), 4);
    QVERIFY(!Label("LblChargesLeftWarning")->isHidden());

    Tick("B", false);
    QCOMPARE(Label("LblItemsSelectedCount")->text(), QString("3"));
    QVERIFY(Label("LblChargesLeftWarning")->isHidden());
}

void TestDlgInventory::plainModeListsWhatIsCarried()
{
    // Added as B, A, C so that the URLs at the end can show they follow the sorted rows and not
    // the order of adding.
    Open({{"B", 1, 10, 1}, {"A", 2, 10, 1}, {"C", 3, 10, 1}}, 0, 0);

    QCOMPARE(Button("BtnOK")->text(), QString("OK"));
    QCOMPARE(Label("LblItemsSelected")->text(), QString("Items carried:"));
    QCOMPARE(Label("LblItemsSelectedCount")->text(), QString("3"));
    // Without check boxes there is nothing to tick, so OK is enabled as soon as the list has rows.
    QVERIFY(Button("BtnOK")->isEnabled());
    QVERIFY(Label("LblCubeCharges")->isHidden());
    QVERIFY(Label("LblCubeChargesCap")->isHidden());
    QVERIFY(Label("LblSelectByWeight")->isHidden());
    QVERIFY(Label("LblChargesLeftWarning")->isHidden());
    for (const char* name :
         {"BtnSelectItemsCommon", "BtnSelectWeight9", "BtnSelectWeight10", "BtnSelectWeight11",
          "BtnSelectWeight12", "BtnSelectWeight13", "BtnUnselectAll"})
        QVERIFY2(Button(name)->isHidden(), name);
    for (int i = 0; i < List()->RowCount(); ++i)
        QVERIFY(!List()->Row(i)->data(0, Qt::CheckStateRole).isValid());

    // A selection started some other way draws no check boxes and keeps the count.
    FDialog->SelectByWeight(1);
    QVERIFY(!List()->Row(0)->data(0, Qt::CheckStateRole).isValid());
    QCOMPARE(Label("LblItemsSelectedCount")->text(), QString("3"));

    // Seeded so that the final comparison also proves that accepting replaces the old content
    // instead of adding to it.
    FUrls << "left over";
    QTest::mouseClick(Button("BtnOK"), Qt::LeftButton);
    QCOMPARE(FDialog->result(), int(QDialog::Accepted));
    QCOMPARE(FUrls, QStringList({"/A/", "/B/", "/C/"}));
}

void TestDlgInventory::emptyListDisablesOk()
{
    Open({}, 3, 5);
    QCOMPARE(List()->RowCount(), 0);
    QCOMPARE(Label("LblItemsSelectedCount")->text(), QString("0"));
    QVERIFY(!Button("BtnOK")->isEnabled());

    // Setting the maximum to 0 turns the same dialog into the plain list. OK stays disabled there
    // as well, since there are no rows.
    FDialog->SetCubeMaxCharges(0);
    FDialog->UpdateSelection();
    QCOMPARE(Label("LblItemsSelectedCount")->text(), QString("0"));
    QVERIFY(!Button("BtnOK")->isEnabled());
}

void TestDlgInventory::rowTexts_data()
{
    QTest::addColumn<int>("rarity");
    QTest::addColumn<int>("value");
    QTest::addColumn<int>("weight");
    // The texts behind the name: rarity letter, weight, value, value per weight and URL. Sub-item
    // i belongs to column i + 1.
    QTest::addColumn<QStringList>("texts");

    QTest::newRow("common") << 1 << 10 << 4 << QStringList{"C", "4", "10", "2.50", "/A/"};
    // 12345 / 3 is 4115.00, without a thousands separator although the default locale is US
    // English.
    QTest::newRow("rare, no separators")
        << 2 << 12345 << 3 << QStringList{"R", "3", "12345", "4115.00", "/A/"};
    QTest::newRow("exotic") << 3 << 1 << 3 << QStringList{"E", "3", "1", "0.33", "/A/"};
    QTest::newRow("unknown rarity") << 0 << 2 << 1 << QStringList{"?", "1", "2", "2.00", "/A/"};
    // The ratio is 1 / 4 = 0.25, while the value column still shows the real 0.
    QTest::newRow("value 0 counts as 1")
        << 1 << 0 << 4 << QStringList{"C", "4", "0", "0.25", "/A/"};
    // A weightless item is shown as if it weighed 1, the least a weighed item can weigh.
    QTest::newRow("weight 0") << 1 << 10 << 0 << QStringList{"C", "0", "10", "10.00", "/A/"};
    QTest::newRow("value and weight 0") << 1 << 0 << 0 << QStringList{"C", "0", "0", "1.00", "/A/"};
    // Only a weight of 0 is replaced by 1; a negative one is divided as it stands, 7 / -2 = -3.50.
    QTest::newRow("negative weight") << 1 << 7 << -2 << QStringList{"C", "-2", "7", "-3.50", "/A/"};
}

void TestDlgInventory::rowTexts()
{
    QFETCH(int, rarity);
    QFETCH(int, value);
    QFETCH(int, weight);
    QFETCH(QStringList, texts);

    Open({{"A", rarity, value, weight}}, 1, 1);
    const QTreeWidgetItem& row = *List()->Row(0);
    QCOMPARE(row.text(0), QString("A"));
    QStringList subItems;
    for (int i = 0; i < TListView::SubItemCount(row); ++i)
        subItems << TListView::SubItem(row, i);
    QCOMPARE(subItems, texts);
    // Five columns hold the name and the first four sub-items, so the URL in sub-item 4 is carried
    // by the row without a column of its own.
    QCOMPARE(List()->columnCount(), 5);
}

void TestDlgInventory::selectByWeight_data()
{
    // The limit goes into the settings, the names in "ticked" are ticked by hand, and then the
    // buttons are pressed in the order given.
    QTest::addColumn<bool>("limit");
    QTest::addColumn<int>("curCharges");
    QTest::addColumn<QList<int>>("weights");
    QTest::addColumn<QStringList>("ticked");
    QTest::addColumn<QStringList>("buttons");
    QTest::addColumn<QStringList>("expected");

    const QList<int> twelves{12, 12, 12, 12, 12};
    QTest::newRow("limited to the charges")
        << true << 2 << twelves << QStringList{} << QStringList{"BtnSelectWeight12"}
        << QStringList{"A", "B"};
    // The first press ticks A and B for the two charges. The second finds ticks already there, so
    // the limit no longer applies and C, D and E follow.
    QTest::newRow("second press not limited")
        << true << 2 << twelves << QStringList{}
        << QStringList{"BtnSelectWeight12", "BtnSelectWeight12"}
        << QStringList{"A", "B", "C", "D", "E"};
    QTest::newRow("no charges, nothing ticked") << true << 0 << twelves << QStringList{}
                                                << QStringList{"BtnSelectWeight9"} << QStringList{};
    QTest::newRow("without the limit")
        << false << 2 << twelves << QStringList{} << QStringList{"BtnSelectWeight12"}
        << QStringList{"A", "B", "C", "D", "E"};
    // A takes the first charge, B at weight 5 is passed over without using one, C takes the
    // second, and D is left out.
    QTest::newRow("limit skips light rows without counting them")
        << true << 2 << QList<int>{12, 5, 12, 12} << QStringList{}
        << QStringList{"BtnSelectWeight10"} << QStringList{"A", "C"};
    // A is ticked by hand although it is too light for the button. That one tick lifts the limit
    // of 1, so B, C and D are all added.
    QTest::newRow("limit off once something is ticked")
        << true << 1 << QList<int>{1, 10, 11, 12} << QStringList{"A"}
        << QStringList{"BtnSelectWeight10"} << QStringList{"A", "B", "C", "D"};
    QTest::newRow("13 takes 13 and above")
        << false << 5 << QList<int>{12, 13, 14} << QStringList{} << QStringList{"BtnSelectWeight13"}
        << QStringList{"B", "C"};
    QTest::newRow("9+") << false << 5 << QList<int>{8, 9, 20} << QStringList{}
                        << QStringList{"BtnSelectWeight9"} << QStringList{"B", "C"};
    QTest::newRow("10+") << false << 5 << QList<int>{9, 10, 11} << QStringList{}
                         << QStringList{"BtnSelectWeight10"} << QStringList{"B", "C"};
    QTest::newRow("11+") << false << 5 << QList<int>{10, 11, 0} << QStringList{}
                         << QStringList{"BtnSelectWeight11"} << QStringList{"B"};
    QTest::newRow("ticks add to what is ticked")
        << false << 5 << QList<int>{1, 12} << QStringList{"A"} << QStringList{"BtnSelectWeight12"}
        << QStringList{"A", "B"};
    QTest::newRow("unselect all") << false << 5 << QList<int>{1, 12} << QStringList{"A"}
                                  << QStringList{"BtnSelectWeight12", "BtnUnselectAll"}
                                  << QStringList{};
}

void TestDlgInventory::selectByWeight()
{
    QFETCH(bool, limit);
    QFETCH(int, curCharges);
    QFETCH(QList<int>, weights);
    QFETCH(QStringList, ticked);
    QFETCH(QStringList, buttons);

    FSettings->LimitInvCubeCharges = limit;
    QList<TItem> items;
    // Names follow the position in the weights: index 0 becomes A, index 1 becomes B.
    for (int i = 0; i < weights.size(); ++i)
        items.append({QString(QChar(u'A' + i)), 1, 10, weights.at(i)});
    Open(items, curCharges, 5);
    for (const QString& name : ticked)
        Tick(name, true);
    // The temporary byte array lives until the end of the full expression, so the pointer stays
    // valid while Button() looks up the name.
    for (const QString& button : buttons)
        QTest::mouseClick(Button(button.toLatin1().constData()), Qt::LeftButton);

    QFETCH(QStringList, expected);
    QCOMPARE(TickedNames(), expected);
    QCOMPARE(Label("LblItemsSelectedCount")->text(), QString::number(expected.size()));
}

void TestDlgInventory::commonButtonIsNeverLimited()
{
    FSettings->LimitInvCubeCharges = true;
    // A and C have rarity 1. Both get ticked although the limit is on and there is one charge, so
    // two ticks against one charge bring up the warning.
    Open({{"A", 1, 1, 1}, {"B", 2, 1, 1}, {"C", 1, 1, 1}, {"D", 3, 1, 1}, {"E", 0, 1, 1}}, 1, 5);
    QTest::mouseClick(Button("BtnSelectItemsCommon"), Qt::LeftButton);
    QCOMPARE(TickedNames(), QStringList({"A", "C"}));
    QVERIFY(!Label("LblChargesLeftWarning")->isHidden());
}

void TestDlgInventory::opensSortedAsStored()
{
    // The stored defaults: ascending value per weight, the cheapest load on top.
    FSettings->ReadValues();
    QCOMPARE(FSettings->InventoryScreenSortColumn, 4);
    // For the number columns the flag works the other way round than for names: set, the smallest
    // number is on top; cleared, the largest is.
    QVERIFY(FSettings->InventoryScreenSortDescending);
    Open({{"A", 1, 100, 10}, {"B", 1, 5, 1}, {"C", 1, 0, 8}, {"D", 1, 30, 20}}, 1, 5);
    // The ratios are C 1 / 8 = 0.125 (its value 0 counts as 1), D 30 / 20 = 1.5, B 5 / 1 = 5 and A
    // 100 / 10 = 10.
    QCOMPARE(Names(), QStringList({"C", "D", "B", "A"}));
}

void TestDlgInventory::namesShowDecoded()
{
    FSettings->InventoryScreenSortColumn = 0;
    FSettings->InventoryScreenSortDescending = false;
    // Open() builds each URL from the name as written here, entities included, so the link and the
    // shown name differ.
    Open({{"Salt &amp; Pepper", 1, 20, 3}, {"&lt;b&gt;Orb", 1, 5, 1}, {"Ol&#39; Boot", 1, 5, 1}}, 1,
         5);
    // Sorted by the shown names: "<" before "O" before "S".
    QCOMPARE(Names(), QStringList({"<b>Orb", "Ol' Boot", "Salt & Pepper"}));
    // The recycle link stays the page's.
    QCOMPARE(TListView::SubItem(*List()->Row(2), 4), QString("/Salt &amp; Pepper/"));
}

void TestDlgInventory::headerClicksSortAndPersist()
{
    // Starts on another column than the first one clicked. By ratio, cherry and Date (both 5)
    // stand above banana (about 6.67) and Apple (150), so Date is ahead of banana when the clicks
    // begin.
    FSettings->InventoryScreenSortColumn = 4;
    FSettings->InventoryScreenSortDescending = true;
    Open({{"banana", 1, 20, 3}, {"Apple", 3, 300, 2}, {"cherry", 0, 5, 1}, {"Date", 2, 20, 4}}, 1,
         5);
    FDialog->show();
    QVERIFY(QTest::qWaitForWindowExposed(FDialog.get()));

    ClickHeader(3);
    QCOMPARE(FSettings->InventoryScreenSortColumn, 3);
    QVERIFY(!FSettings->InventoryScreenSortDescending);
    // The most valuable first; equal values keep the order they had.
    QCOMPARE(Names(), QStringList({"Apple", "Date", "banana", "cherry"}));

    // A second click on the same column flips the direction. It is a new stable sort and not a
    // reversal of the rows: Date and banana, both 20, keep their order.
    ClickHeader(3);
    QVERIFY(FSettings->InventoryScreenSortDescending);
    QCOMPARE(Names(), QStringList({"cherry", "Date", "banana", "Apple"}));

    // Another column starts over with the flag cleared. Names compare without regard to case;
    // otherwise Date would come before banana.
    ClickHeader(0);
    QCOMPARE(FSettings->InventoryScreenSortColumn, 0);
    QVERIFY(!FSettings->InventoryScreenSortDescending);
    QCOMPARE(Names(), QStringList({"Apple", "banana", "cherry", "Date"}));

    ClickHeader(1);
    // Sorted by the letter shown and not by the rarity number: ?, C, E, R stand for 0, 1, 3, 2.
    QCOMPARE(Names(), QStringList({"cherry", "banana", "Apple", "Date"}));

    ClickHeader(2);
    QCOMPARE(Names(), QStringList({"Date", "banana", "Apple", "cherry"}));
}

void TestDlgInventory::portalItCollectsTickedRowsInDisplayOrder()
{
    FSettings->InventoryScreenSortColumn = 3;
    FSettings->InventoryScreenSortDescending = false;
    Open({{"A", 1, 10, 1}, {"B", 1, 40, 1}, {"C", 1, 30, 1}, {"D", 1, 20, 1}}, 4, 5);
    QCOMPARE(Names(), QStringList({"B", "C", "D", "A"}));
    // Ticked as A, C, B while the rows stand as B, C, D, A; the URLs have to come out in row
    // order, without the unticked D.
    Tick("A", true);
    Tick("C", true);
    Tick("B", true);
    FUrls << "left over";

    QTest::mouseClick(Button("BtnOK"), Qt::LeftButton);
    QCOMPARE(FDialog->result(), int(QDialog::Accepted));
    QCOMPARE(FUrls, QStringList({"/B/", "/C/", "/A/"}));
}

void TestDlgInventory::cancelLeavesUrlsEmpty()
{
    Open({{"A", 1, 10, 1}, {"B", 1, 40, 1}}, 4, 5);
    Tick("A", true);
    Tick("B", true);
    QTest::mouseClick(Button("BtnCancel"), Qt::LeftButton);
    QCOMPARE(FDialog->result(), int(QDialog::Rejected));
    QVERIFY(FUrls.isEmpty());
}

void TestDlgInventory::placementStoredAndApplied()
{
    // Nothing stored: the window opens where it opens by itself.
    Open({{"A", 1, 10, 1}}, 0, 0);
    FDialog->show();
    QVERIFY(QTest::qWaitForWindowExposed(FDialog.get()));
    // pos() includes the window frame and size() does not, so designSize is the inner size.
    const QPoint ownPlace = FDialog->pos();
    const QSize designSize = FDialog->size();
    // Destroyed before the settings change, so this window cannot write its own place over the
    // values set next.
    FDialog.reset();

    // 0 is a place like any other: the screen's left edge.
    FSettings->InventoryScreen.Left = 0;
    // Shifted by 40 so that the stored place can be told apart from the one the window takes by
    // itself.
    FSettings->InventoryScreen.Top = ownPlace.y() + 40;
    // A width and height of -1 mean that no size is stored; the dialog then keeps its design size.
    FSettings->InventoryScreen.Width = -1;
    FSettings->InventoryScreen.Height = -1;
    Open({}, 0, 0);
    FDialog->show();
    QVERIFY(QTest::qWaitForWindowExposed(FDialog.get()));
    QCOMPARE(FDialog->pos(), QPoint(0, ownPlace.y() + 40));
    QCOMPARE(FDialog->size(), designSize);
    FDialog.reset();

    // The stored size is the outer one, frame included.
    FSettings->InventoryScreen.Left = 30;
    FSettings->InventoryScreen.Top = 40;
    FSettings->InventoryScreen.Width = designSize.width() + 100;
    FSettings->InventoryScreen.Height = designSize.height() + 50;
    Open({}, 0, 0);
    FDialog->show();
    QVERIFY(QTest::qWaitForWindowExposed(FDialog.get()));
    // The frame as the window system has it, once it has framed the window.
    QTRY_COMPARE_WITH_TIMEOUT(FDialog->windowHandle()->frameGeometry(),
                              QRect(30, 40, designSize.width() + 100, designSize.height() + 50),
                              5000);

    // move() places the frame's corner, while resize() sets the inner size. The outer size is
    // measured before closing, while the window still has its frame.
    FDialog->move(50, 60);
    FDialog->resize(designSize.width() + 20, designSize.height() + 30);
    const QSize outer = FDialog->frameGeometry().size();
    // Closing is what stores the placement, so the settings can be read right after it.
    FDialog->close();
    QCOMPARE(FSettings->InventoryScreen.Left, 50);
    QCOMPARE(FSettings->InventoryScreen.Top, 60);
    QCOMPARE(FSettings->InventoryScreen.Width, outer.width());
    QCOMPARE(FSettings->InventoryScreen.Height, outer.height());
}

// Creates the application object the widgets need, then runs the private slots in the order they
// are declared.
QTEST_MAIN(TestDlgInventory)
#include "TestDlgInventory.moc"
