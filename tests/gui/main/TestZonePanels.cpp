/*
 * Drives the zone panels through real widgets and real data files in a temporary folder, and
 * compares what the title, the combo and the two lists show. The fixture writes the files first,
 * then loads the zone list and gives TZonePanels the controls together with callbacks for the
 * counts and the character's name. ShowZone fills the active list, RefreshDataView fills the data
 * view from the combo's choice, and CountsChanged makes both use newly read counts. Settings are
 * shared: the tests change them after construction, and the panels store the user's choices in
 * them.
 */
#include "gui/main/ZonePanels.h"

#include "MemorySecretStore.h"
#include "core/data/CountsSnapshot.h"
#include "core/data/KillCounts.h"
#include "core/data/ZoneCatalogue.h"
#include "core/settings/Settings.h"
#include "widgets/ListView.h"

#include <QComboBox>
#include <QFile>
#include <QHeaderView>
#include <QLabel>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <atomic>
#include <chrono>
#include <fcntl.h>
#include <memory>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace {

// Swamp has no Lvl line, which the combo shows as a question mark. Thicket appears here but in
// neither data file, so it is a known area without counts.
const char* const ZonesFile = "[Forest]\n"
                              "Lvl=1-5\n"
                              "Glade=3-4\n"
                              "Thicket=4-5\n"
                              "[Swamp]\n"
                              "Bog=2-6\n";
// Glade has A and B tied at 5 behind C with 7, which tests the choice of the second best. Bog has
// creatures but no kills. Crypt is absent from the zones file and holds a name that is the
// beginning of another.
const char* const HostFile = "[Forest]\n"
                             "Beast=10\n"
                             "Undead=3\n"
                             "[Glade]\n"
                             "A=5\n"
                             "B=5\n"
                             "C=7\n"
                             "[Bog]\n"
                             "Frog=0\n"
                             "Toad=0\n"
                             "[Crypt]\n"
                             "Undead=1\n"
                             "Undead Horde=2\n"
                             "Ghoul=3\n";
// Added to the host counts this gives Undead 3 + 4 = 7 and Forest 10 + 7 = 17 kills.
const char* const LocalFile = "[Forest]\n"
                              "Undead=4\n";

// The files of a temporary folder, written before anything reads them.
struct TPanelsFiles
{
    // Being the base class is what fixes the order: it is finished before the settings, counts and
    // catalogue of the derived fixture are constructed on the same path.
    explicit TPanelsFiles(const QByteArray& zones) : ProgramFile(Dir.filePath("QuillmoorLogger"))
    {
        Write("_Zones.ini", zones);
        Write("_Data.ini", HostFile);
        Write("_DataLocal.ini", LocalFile);
    }

    void Write(const QString& suffix, const QByteArray& content)
    {
        QFile file(ProgramFile + suffix);
        QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        QCOMPARE(file.write(content), content.size());
    }

    QTemporaryDir Dir;
    QString ProgramFile;
};

// Everything the main window hands the panels, on files in a temporary folder.
struct TPanelsFixture : TPanelsFiles
{
    explicit TPanelsFixture(const QByteArray& zones = ZonesFile)
        : TPanelsFiles(zones), Settings(ProgramFile, Secrets), Data(ProgramFile), Zones(ProgramFile)
    {
        Zones.GetZoneObjects(ZoneNames, true);
        Settings.DynamicDataview = true;
        Settings.IncludeHostData = true;
        Settings.HostLocalDataColumns = true;
        // The main window builds both lists with these columns.
        for (TListView* list : {&LvActiveZoneData, &LvDataView}) {
            // The rows with counts carry one value more than there are columns: the fourth
            // sub-item, 1 for the creature just met and 0 otherwise, has no header.
            list->AddColumn("Name", 110);
            list->AddColumn("Host", 48, Qt::AlignRight);
            list->AddColumn("Local", 48, Qt::AlignRight);
            list->AddColumn("Total", 50, Qt::AlignRight);
        }
        // The counts are read from the files whenever the callback runs, and the name is whatever
        // CharName holds at that time.
        Panels = std::make_unique<TZonePanels>(
            TZonePanels::TControls{LblCurZoneTitle, LvActiveZoneData, CbxShow, LvDataView},
            TZonePanels::TSources{Settings, [this] { return TCountsSnapshot::Read(Data); }, Zones,
                                  ZoneNames, [this] { return CharName; }});
    }

    // A data file changed and its counts published, as the data service does after a job.
    void Publish(const QString& suffix, const QByteArray& content)
    {
        Write(suffix, content);
        // Writing alone leaves the panels on the counts they already hold; this call makes them
        // fetch the new ones and refill the lists.
        Panels->CountsChanged();
    }

    TMemorySecretStore Secrets;
    TSettings Settings;
    TKillCounts Data;
    TZoneCatalogue Zones;
    TZoneList ZoneNames;
    QString CharName = "hero42";
    QLabel LblCurZoneTitle{"..."};
    TListView LvActiveZoneData;
    QComboBox CbxShow;
    TListView LvDataView;
    // Declared last so that it is destroyed first, while the widgets, settings and data it works
    // on still exist.
    std::unique_ptr<TZonePanels> Panels;
};

QStringList ComboTexts(const QComboBox& combo)
{
    QStringList texts;
    for (int i = 0; i < combo.count(); ++i)
        texts.append(combo.itemText(i));
    return texts;
}

// Each row as caption and sub-items joined with "|".
QStringList Rows(const TListView& view)
{
    QStringList rows;
    for (int i = 0; i < view.RowCount(); ++i) {
        QStringList cells{view.Row(i)->text(0)};
        // The caption is column 0, so sub-item s belongs to column s + 1: in Undead|3|4|7|0
        // sub-item 1 is the local count 4.
        for (int s = 0; s < TListView::SubItemCount(*view.Row(i)); ++s)
            cells.append(TListView::SubItem(*view.Row(i), s));
        rows.append(cells.join('|'));
    }
    return rows;
}

QStringList BoldRows(const TListView& view)
{
    QStringList rows;
    for (int i = 0; i < view.RowCount(); ++i) {
        if (view.CellStyle(*view.Row(i), 0).Bold)
            rows.append(view.Row(i)->text(0));
    }
    return rows;
}

// The point is in the coordinates of the header's viewport, which therefore receives the click.
// The middle of the section keeps it clear of the edges, where a press would start resizing. The
// view has to be shown first, so that the header has its geometry.
void ClickHeader(TListView& view, int column)
{
    QHeaderView* header = view.header();
    const QPoint at(header->sectionViewportPosition(column) + header->sectionSize(column) / 2,
                    header->height() / 2);
    QTest::mouseClick(header->viewport(), Qt::LeftButton, {}, at);
}

} // namespace

class TestZonePanels : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void showComboInBothModes();
    void comboPositionBehindTheListFallsBackToNone();
    void userChoiceRefreshesAndIsStored();
    void totalsFollowIncludeHostData_data();
    void totalsFollowIncludeHostData();
    void creatureJustMetIsBoldByPrefix();
    void tavernRows();
    void tavernNameInOtherCaseGetsNoTavernRows();
    void zoneWithoutData();
    void pageWithoutZone_data();
    void pageWithoutZone();
    void sharesShowTheirRanges();
    void activeZoneDataViewFollowsCharacter();
    void killModeDataView();
    void headerClicksSortAndPersist();
    void columnLayouts_data();
    void columnLayouts();
    void sameLayoutAgainLeavesTheColumns();
    void namesFromPagesShowAsPlainText_data();
    void namesFromPagesShowAsPlainText();
    void publishedCountsReachBothLists_data();
    void publishedCountsReachBothLists();
    void publishedCountsKeepTheListsPlace();

private:
    std::unique_ptr<TPanelsFixture> F;
};

// Qt Test calls this before each test function and again for each data row, so changes to settings
// or files stay within one row.
void TestZonePanels::init()
{
    F = std::make_unique<TPanelsFixture>();
    QVERIFY(F->Dir.isValid());
}

void TestZonePanels::cleanup()
{
    F.reset();
}

void TestZonePanels::showComboInBothModes()
{
    F->Settings.DataViewItemIndex = 2;
    F->Panels->FillShowCombo();
    QCOMPARE(ComboTexts(F->CbxShow),
             (QStringList{"- None -", "- Active Zone -", " Forest 1-5", " Swamp ?"}));
    QCOMPARE(F->CbxShow.currentIndex(), 2);

    F->Settings.DynamicDataview = false;
    F->Panels->FillShowCombo();
    QCOMPARE(ComboTexts(F->CbxShow), (QStringList{"- None -", " Forest 1-5", " - Glade 3-4",
                                                  " - Thicket 4-5", " Swamp ?", " - Bog 2-6"}));
    // The stored index 2 is kept across the modes but means another entry: here the active-zone
    // entry is gone and the areas inside the zones are listed, so it lands on Glade instead of
    // Forest.
    QCOMPARE(F->CbxShow.currentText(), QString(" - Glade 3-4"));
    // Filling alone does not show anything.
    QCOMPARE(F->LvDataView.RowCount(), 0);
    QCOMPARE(F->Settings.DataViewItemIndex, 2);
}

void TestZonePanels::comboPositionBehindTheListFallsBackToNone()
{
    F->Settings.DataViewItemIndex = 9;
    F->Panels->FillShowCombo();
    // Index 9 is beyond the four entries, and QComboBox answers an index out of range by selecting
    // nothing. RefreshDataView then turns -1 into the first entry and clears the old rows.
    QCOMPARE(F->CbxShow.currentIndex(), -1);
    F->LvDataView.AddRow("left over");

    F->Panels->RefreshDataView();
    QCOMPARE(F->CbxShow.currentIndex(), 0);
    QCOMPARE(F->CbxShow.currentText(), QString("- None -"));
    QCOMPARE(F->LvDataView.RowCount(), 0);
}

void TestZonePanels::userChoiceRefreshesAndIsStored()
{
    F->Panels->FillShowCombo();
    F->CbxShow.show();
    QVERIFY(QTest::qWaitForWindowExposed(&F->CbxShow));
    // Real key presses are used because the combo reports them as the user's choice; tests that
    // set the index in code call RefreshDataView themselves. Two steps lead from the first entry
    // over the active-zone entry to Forest.
    QTest::keyClick(&F->CbxShow, Qt::Key_Down);
    QTest::keyClick(&F->CbxShow, Qt::Key_Down);

    QCOMPARE(F->CbxShow.currentText(), QString(" Forest 1-5"));
    QCOMPARE(F->Settings.DataViewItemIndex, 2);
    // A row gives an area with its best and second-best creature: Forest has Beast 10 before
    // Undead 7, Glade has C 7 and then A, which wins the tie with B at 5. Thicket has no counts
    // and gets no row.
    QCOMPARE(Rows(F->LvDataView), (QStringList{"Forest|Beast|Undead", "Glade (3-4)|C|A"}));
}

void TestZonePanels::totalsFollowIncludeHostData_data()
{
    QTest::addColumn<bool>("includeHost");
    QTest::addColumn<QStringList>("rows");
    QTest::newRow("host included") << true << QStringList{"Beast|10|0|10|0", "Undead|3|4|7|0"};
    // The host column keeps its 3 while the total drops to the local 4: the setting affects the
    // sum, not the columns.
    QTest::newRow("local only") << false << QStringList{"Beast|10|0|0|0", "Undead|3|4|4|0"};
}

void TestZonePanels::totalsFollowIncludeHostData()
{
    QFETCH(bool, includeHost);
    QFETCH(QStringList, rows);
    F->Settings.IncludeHostData = includeHost;
    F->Panels->ShowZone("Forest", "");
    QCOMPARE(Rows(F->LvActiveZoneData), rows);
    QCOMPARE(F->LblCurZoneTitle.text(), QString("Forest"));
    QCOMPARE(F->Panels->CurrentZone(), QString("Forest"));
    // No creature was passed. An empty text is a prefix of any name, so without a case of its own
    // it would turn the whole list bold.
    QVERIFY(BoldRows(F->LvActiveZoneData).isEmpty());
}

void TestZonePanels::creatureJustMetIsBoldByPrefix()
{
    F->Panels->ShowZone("Crypt", "Undead");
    QCOMPARE(F->LvActiveZoneData.RowCount(), 3);
    // The match is case-sensitive and on the beginning of the name, so meeting Undead marks Undead
    // Horde too, while undead marks nothing.
    QCOMPARE(BoldRows(F->LvActiveZoneData), (QStringList{"Undead", "Undead Horde"}));
    F->Panels->ShowZone("Crypt", "undead");
    QVERIFY(BoldRows(F->LvActiveZoneData).isEmpty());
    F->Panels->ShowZone("Crypt", "Undead");

    const QColor grey(0xF6, 0xF6, 0xF6);
    // The stripes go by position, whether a row is bold or not: sorted by name, Ghoul in row 0 and
    // Undead Horde in row 2 are grey, Undead between them is white.
    QCOMPARE(F->LvActiveZoneData.CellStyle(*F->LvActiveZoneData.Row(0), 2).Background, grey);
    QCOMPARE(F->LvActiveZoneData.CellStyle(*F->LvActiveZoneData.Row(1), 0).Background,
             QColor(Qt::white));
    QCOMPARE(F->LvActiveZoneData.CellStyle(*F->LvActiveZoneData.Row(2), 0).Background, grey);
}

void TestZonePanels::tavernRows()
{
    F->Panels->ShowZone("Quillmoor", "Bar");
    const QStringList rows = Rows(F->LvActiveZoneData);
    // The data files know no Quillmoor, so these three rows come from the panels themselves, the
    // last one from the character name callback.
    QCOMPARE(rows.size(), 3);
    QCOMPARE(rows.at(1), QString("Bar wench|0|1|1|0"));
    QCOMPARE(rows.at(2), QString("hero42|0|1|1|0"));
    const QStringList patrons = rows.at(0).split('|');
    QCOMPARE(patrons.at(0), QString("Bar patrons"));
    QCOMPARE(patrons.at(1), QString("0"));
    const int n = patrons.at(2).toInt();
    QVERIFY2(n >= 2 && n <= 71, qPrintable(rows.at(0)));
    QCOMPARE(patrons.at(3), patrons.at(2));
    // Bar is the beginning of two of the names, yet the added rows are not marked.
    QVERIFY(BoldRows(F->LvActiveZoneData).isEmpty());

    // With data of its own the tavern lists it beside the three rows, all sorted.
    F->Publish("_Data.ini", "[Quillmoor]\nDrunk=100\n");
    // Sorting by total gives a fixed order although the number of patrons varies between 2 and 71:
    // Drunk with 100 is above the highest, and the lowest is still above the wench and the hero
    // with 1 each.
    F->Settings.ZoneViewSortColumn = 3;
    F->Panels->ShowZone("Quillmoor", "Drunk");
    QStringList names;
    for (int i = 0; i < F->LvActiveZoneData.RowCount(); ++i)
        names.append(F->LvActiveZoneData.Row(i)->text(0));
    QCOMPARE(names, (QStringList{"Drunk", "Bar patrons", "Bar wench", "hero42"}));
    QCOMPARE(BoldRows(F->LvActiveZoneData), QStringList{"Drunk"});
}

void TestZonePanels::tavernNameInOtherCaseGetsNoTavernRows()
{
    // The added rows need the exact spelling of the name, whereas the lookup of counts ignores
    // case: quillmoor still finds the section Quillmoor below.
    F->Panels->ShowZone("QUILLMOOR", "");
    QCOMPARE(Rows(F->LvActiveZoneData), QStringList{"No data available for this zone (yet)"});
    F->Publish("_Data.ini", "[Quillmoor]\nDrunk=2\n");
    F->Panels->ShowZone("quillmoor", "");
    QCOMPARE(Rows(F->LvActiveZoneData), QStringList{"Drunk|2|0|2|0"});
}

void TestZonePanels::zoneWithoutData()
{
    F->Panels->ShowZone("Nowhere", "Ghost");
    QCOMPARE(Rows(F->LvActiveZoneData), QStringList{"No data available for this zone (yet)"});
    QCOMPARE(F->Panels->CurrentZone(), QString("Nowhere"));
}

void TestZonePanels::pageWithoutZone_data()
{
    QTest::addColumn<bool>("lazy");
    QTest::newRow("zone view follows") << false;
    QTest::newRow("lazy zone view") << true;
}

void TestZonePanels::pageWithoutZone()
{
    QFETCH(bool, lazy);
    F->Settings.LazyZoneview = lazy;
    // Entry 1 is the active zone, so the data view follows ShowZone: Glade brings the two rows of
    // its parent zone Forest.
    F->Settings.DataViewItemIndex = 1;
    F->Panels->FillShowCombo();
    F->Panels->ShowZone("Glade", "A");
    QCOMPARE(F->LvDataView.RowCount(), 2);

    F->Panels->ShowZone("", "");
    // An empty zone name leaves the zone view alone when it is lazy and otherwise resets it to a
    // placeholder. The data view is emptied in both cases.
    if (lazy) {
        QCOMPARE(F->LblCurZoneTitle.text(), QString("Glade"));
        QCOMPARE(F->LvActiveZoneData.RowCount(), 3);
        QCOMPARE(F->Panels->CurrentZone(), QString("Glade"));
    } else {
        QCOMPARE(F->LblCurZoneTitle.text(), QString("Unknown"));
        QCOMPARE(Rows(F->LvActiveZoneData), QStringList{"No data"});
        QCOMPARE(F->Panels->CurrentZone(), QString());
    }
    QCOMPARE(F->LvDataView.RowCount(), 0);
    QCOMPARE(F->Panels->CurrentDataZone(), QString());

    // Clears the view whatever the lazy setting says, and leaves no placeholder row.
    F->Panels->ResetActiveZone("Character selection");
    QCOMPARE(F->LblCurZoneTitle.text(), QString("Character selection"));
    QCOMPARE(F->LvActiveZoneData.RowCount(), 0);
}

void TestZonePanels::sharesShowTheirRanges()
{
    // Replaces the fixture from init, since the zones file has to be there before the catalogue is
    // constructed. The new one is complete, in a folder of its own, before the old one is
    // destroyed.
    F = std::make_unique<TPanelsFixture>("[Salt &amp; Pepper]\nLvl=1-5\n");
    F->Publish("_DataLocal.ini", "[Salt &amp; Pepper]\nOl&#39; Grim=412\nGoo=1372\n"
                                 "[Tiny]\nBeast=3\nGoo=2\n");
    F->Panels->ShowZone("Salt &amp; Pepper", "");
    QCOMPARE(F->LblCurZoneTitle.text(), QString("Salt & Pepper"));
    const QTreeWidgetItem* grim = nullptr;
    for (int i = 0; i < F->LvActiveZoneData.RowCount(); ++i) {
        if (F->LvActiveZoneData.Row(i)->text(0) == "Ol' Grim")
            grim = F->LvActiveZoneData.Row(i);
    }
    QVERIFY(grim);
    // 412 of 412 + 1372 = 1784 kills are 23.09 %. The counts of the section Tiny stay out of the
    // sum.
    QCOMPARE(grim->toolTip(0), QString("23.09 % (21.2–25.1 %) of 1784 kills"));
    QCOMPARE(grim->toolTip(3), grim->toolTip(0));

    // The data view follows the zone of the decoded title, as the files spell it.
    F->Settings.DataViewItemIndex = 1;
    F->Panels->FillShowCombo();
    F->Panels->RefreshDataView();
    QCOMPARE(Rows(F->LvDataView).value(0).section('|', 0, 0), QString("Salt & Pepper"));
}

void TestZonePanels::activeZoneDataViewFollowsCharacter()
{
    F->Settings.DataViewItemIndex = 1;
    F->Panels->FillShowCombo();
    // Nothing followed yet: the data view takes the zone from the title.
    F->LblCurZoneTitle.setText("Thicket");
    F->Panels->RefreshDataView();
    const QStringList forest{"Forest|Beast|Undead", "Glade (3-4)|C|A"};
    QCOMPARE(Rows(F->LvDataView), forest);
    QCOMPARE(BoldRows(F->LvDataView), QStringList{"Forest"});
    // The best two with their shares' ranges; 10 of 17 is no certain best yet.
    QVERIFY(F->LvDataView.Row(0)->toolTip(1).startsWith("58.82 % (36.0–78.4 %) of 17 kills"));
    QVERIFY(F->LvDataView.Row(0)->toolTip(1).contains("Not yet certain"));
    QVERIFY(!F->LvDataView.Row(0)->toolTip(2).isEmpty());

    F->Panels->ShowZone("Bog", "Frog");
    QCOMPARE(F->Panels->CurrentDataZone(), QString("Bog"));
    // Bog has creatures with zero kills, so its row is there but names no best one.
    QCOMPARE(Rows(F->LvDataView), QStringList{"Bog (2-6)||"});

    F->Panels->ShowZone("Glade", "A");
    QCOMPARE(Rows(F->LvDataView), forest);
    // The tavern changes the current zone but not the zone that the data view follows. Here the
    // spelling does not matter: both calls leave Glade in place.
    F->Panels->ShowZone("Quillmoor", "Bar wench");
    F->Panels->ShowZone("quillmoor", "");
    QCOMPARE(Rows(F->LvDataView), forest);
    QCOMPARE(F->Panels->CurrentDataZone(), QString("Glade"));
    QCOMPARE(F->Panels->CurrentZone(), QString("quillmoor"));

    // A zone that the catalogue does not know leaves the data view empty.
    F->Panels->ShowZone("Nowhere", "");
    QCOMPARE(F->LvDataView.RowCount(), 0);
    QCOMPARE(F->Panels->CurrentDataZone(), QString("Nowhere"));

    // On another combo item the data view stays put.
    F->CbxShow.setCurrentIndex(3);
    F->Panels->RefreshDataView();
    QCOMPARE(Rows(F->LvDataView), QStringList{"Bog (2-6)||"});
    F->Panels->ShowZone("Glade", "A");
    QCOMPARE(Rows(F->LvDataView), QStringList{"Bog (2-6)||"});
    // The followed zone is updated only while the active-zone entry is selected, so it still names
    // the zone from before.
    QCOMPARE(F->Panels->CurrentDataZone(), QString("Nowhere"));
}

void TestZonePanels::killModeDataView()
{
    F->Settings.DynamicDataview = false;
    F->Settings.DataViewItemIndex = 1;
    F->Panels->FillShowCombo();
    F->Panels->RefreshDataView();
    // In kill mode the view lists the creatures of the one zone chosen, with their counts. Entry 1
    // is Forest here, as there is no active-zone entry, and entry 3 is Thicket.
    QCOMPARE(Rows(F->LvDataView), (QStringList{"Beast|10|0|10|0", "Undead|3|4|7|0"}));
    QVERIFY(BoldRows(F->LvDataView).isEmpty());

    F->CbxShow.setCurrentIndex(3);
    F->Panels->RefreshDataView();
    QCOMPARE(Rows(F->LvDataView), QStringList{"No data available for this zone (yet)"});
}

void TestZonePanels::headerClicksSortAndPersist()
{
    // The local file still adds 4, so the totals are Beast 10, Undead 7 and ant 1. The lower-case
    // name tells a sort that ignores case from one by character code, which would put ant last.
    F->Publish("_Data.ini", "[Forest]\nBeast=10\nant=1\nUndead=3\n");
    F->Panels->ApplyColumnLayout();
    F->LvActiveZoneData.resize(300, 200);
    F->LvActiveZoneData.show();
    QVERIFY(QTest::qWaitForWindowExposed(&F->LvActiveZoneData));
    F->Panels->ShowZone("Forest", "");
    auto names = [this] {
        QStringList names;
        for (int i = 0; i < F->LvActiveZoneData.RowCount(); ++i)
            names.append(F->LvActiveZoneData.Row(i)->text(0));
        return names;
    };
    QCOMPARE(names(), (QStringList{"ant", "Beast", "Undead"}));

    ClickHeader(F->LvActiveZoneData, 3);
    // The first click on a count column puts the largest first and stores false: the flag means
    // the reverse of a column's first order, not falling numbers. A second click on the same
    // column flips it, and a click on another column starts at false again.
    QCOMPARE(names(), (QStringList{"Beast", "Undead", "ant"}));
    QCOMPARE(F->Settings.ZoneViewSortColumn, 3);
    QCOMPARE(F->Settings.ZoneViewSortDescending, false);

    ClickHeader(F->LvActiveZoneData, 3);
    QCOMPARE(names(), (QStringList{"ant", "Undead", "Beast"}));
    QCOMPARE(F->Settings.ZoneViewSortDescending, true);

    ClickHeader(F->LvActiveZoneData, 0);
    QCOMPARE(names(), (QStringList{"ant", "Beast", "Undead"}));
    QCOMPARE(F->Settings.ZoneViewSortColumn, 0);
    QCOMPARE(F->Settings.ZoneViewSortDescending, false);

    // The data view keeps its own order.
    QCOMPARE(F->Settings.DataViewSortColumn, 0);
    // The data view is not shown here, so its signal is emitted directly instead of clicking a
    // header without geometry.
    emit F->LvDataView.ColumnClicked(2);
    QCOMPARE(F->Settings.DataViewSortColumn, 2);
    QCOMPARE(F->Settings.ZoneViewSortColumn, 0);

    // A new fill sorts by the stored order at once.
    F->Settings.ZoneViewSortColumn = 3;
    F->Panels->ShowZone("Forest", "");
    QCOMPARE(names(), (QStringList{"Beast", "Undead", "ant"}));
}

void TestZonePanels::columnLayouts_data()
{
    QTest::addColumn<bool>("dynamic");
    QTest::addColumn<bool>("hostLocal");
    QTest::addColumn<QList<int>>("activeWidths");
    QTest::addColumn<QList<int>>("dataWidths");
    QTest::addColumn<QStringList>("dataCaptions");
    QTest::newRow("kill mode, host and local")
        << false << true << QList<int>{110, 48, 48, 50} << QList<int>{110, 48, 48, 50}
        << QStringList{"Name", "Host", "Local", "Total"};
    // Without the host and local columns their widths go to the names: 110 + 48 + 48 = 206, so the
    // sum stays 256. The best-hunting layout keeps that sum with 120 + 68 + 68. A column out of
    // use gets width 0 but stays in place, so the column numbers hold.
    QTest::newRow("kill mode, totals only")
        << false << false << QList<int>{206, 0, 0, 50} << QList<int>{206, 0, 0, 50}
        << QStringList{"Name", "Host", "Total", "Total"};
    QTest::newRow("best hunting") << true << true << QList<int>{110, 48, 48, 50}
                                  << QList<int>{120, 68, 68, 0}
                                  << QStringList{"Name", "Best", "2nd Best", "Total"};
}

void TestZonePanels::columnLayouts()
{
    QFETCH(bool, dynamic);
    QFETCH(bool, hostLocal);
    QFETCH(QList<int>, activeWidths);
    QFETCH(QList<int>, dataWidths);
    QFETCH(QStringList, dataCaptions);
    // Start from the other mode, so that every column has to change.
    F->Settings.DynamicDataview = !dynamic;
    F->Settings.HostLocalDataColumns = !hostLocal;
    F->Panels->ApplyColumnLayout();
    F->Settings.DynamicDataview = dynamic;
    F->Settings.HostLocalDataColumns = hostLocal;
    F->Panels->ApplyColumnLayout();

    QList<int> active, data;
    QStringList activeCaptions, captions;
    for (int column = 0; column < 4; ++column) {
        active.append(F->LvActiveZoneData.ColumnWidthOf(column));
        data.append(F->LvDataView.ColumnWidthOf(column));
        activeCaptions.append(F->LvActiveZoneData.ColumnCaption(column));
        captions.append(F->LvDataView.ColumnCaption(column));
    }
    QCOMPARE(active, activeWidths);
    QCOMPARE(data, dataWidths);
    QCOMPARE(activeCaptions, (QStringList{"Name", "Host", "Local", "Total"}));
    QCOMPARE(captions, dataCaptions);
}

// Every page asks for the layout again; only a change of what it follows touches the columns,
// since each width set anew repaints both lists, and the player's widths are kept throughout.
void TestZonePanels::sameLayoutAgainLeavesTheColumns()
{
    F->Panels->ApplyColumnLayout();
    // Stands for a player who widened the name column by 30 and had the widths stored; the layout
    // has to take them from the settings.
    QStringList widths = F->LvActiveZoneData.ColumnWidths().split(',');
    widths[0] = QString::number(widths[0].toInt() + 30);
    F->Settings.ZoneViewColumns = widths.join(',');
    F->Panels->ApplyColumnLayout();
    QCOMPARE(F->LvActiveZoneData.ColumnWidths(), F->Settings.ZoneViewColumns);

    QSignalSpy activeResized(F->LvActiveZoneData.header(), &QHeaderView::sectionResized);
    QSignalSpy dataResized(F->LvDataView.header(), &QHeaderView::sectionResized);
    F->Panels->ApplyColumnLayout();
    QCOMPARE(activeResized.count(), 0);
    QCOMPARE(dataResized.count(), 0);

    F->Settings.HostLocalDataColumns = !F->Settings.HostLocalDataColumns;
    F->Panels->ApplyColumnLayout();
    QVERIFY(activeResized.count() > 0);
    QVERIFY(F->LvActiveZoneData.ColumnWidths() != widths.join(','));
}

void TestZonePanels::namesFromPagesShowAsPlainText_data()
{
    QTest::addColumn<QString>("zone");
    QTest::addColumn<QString>("creature");
    QTest::addColumn<QString>("shownZone");
    QTest::addColumn<QString>("shownCreature");
    QTest::newRow("bold markup") << "Dark<B>wood</B>"
                                 << "Forged <B>Beast</B>"
                                 << "Dark<B>wood</B>"
                                 << "Forged <B>Beast</B>";
    // Decoded for the player, and still no markup.
    QTest::newRow("character reference") << "&lt;3 Woods"
                                         << "Imp &amp; Co"
                                         << "<3 Woods"
                                         << "Imp & Co";
    // A rich-text label opens the image's file on the user-interface thread; a named pipe
    // that nobody writes to keeps it there for good.
    // (A data file's key cannot hold "=", so the creature carries other markup.)
    QTest::newRow("image from a named pipe") << "Dark<IMG src=\"%1\">wood"
                                             << "<I>Beast</I>"
                                             << "Dark<IMG src=\"%1\">wood"
                                             << "<I>Beast</I>";
}

void TestZonePanels::namesFromPagesShowAsPlainText()
{
    QFETCH(QString, zone);
    QFETCH(QString, creature);
    QFETCH(QString, shownZone);
    QFETCH(QString, shownCreature);
    const QString pipe = F->Dir.filePath("pipe");
    QCOMPARE(::mkfifo(QFile::encodeName(pipe).constData(), 0600), 0);
    zone = zone.arg(pipe);
    creature = creature.arg(pipe);
    F->Publish("_DataLocal.ini", "[" + zone.toUtf8() + "]\n" + creature.toUtf8() + "=2\n");

    // Whoever opens the pipe to read it is let go at once, and that it happened is noted.
    std::atomic<bool> done = false;
    std::atomic<bool> pipeOpened = false;
    std::thread watch([&] {
        while (!done) {
            // Opening the write end without blocking fails while nobody has the pipe open for
            // reading, so success means that a widget went for the image. Closing it right away
            // gives that reader the end of the file, so that the test does not hang.
            const int fd = ::open(QFile::encodeName(pipe).constData(), O_WRONLY | O_NONBLOCK);
            if (fd >= 0) {
                pipeOpened = true;
                ::close(fd);
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
    });
    F->Panels->ShowZone(zone, creature);
    F->LblCurZoneTitle.show();
    F->LvActiveZoneData.show();
    F->LblCurZoneTitle.adjustSize();
    // Painting into a pixmap makes the widgets lay out and draw their text, by which point rich
    // text would have asked for its image.
    F->LblCurZoneTitle.grab();
    F->LvActiveZoneData.grab();
    // The thread has to be stopped and joined before the first check: a failing check returns at
    // once, and destroying a thread that is still joinable ends the program.
    done = true;
    watch.join();

    QVERIFY(!pipeOpened);
    QCOMPARE(F->LblCurZoneTitle.textFormat(), Qt::PlainText);
    QCOMPARE(F->LblCurZoneTitle.text(), shownZone.arg(pipe));
    QCOMPARE(Rows(F->LvActiveZoneData), QStringList({shownCreature + "|0|2|2|1"}));
}

void TestZonePanels::publishedCountsReachBothLists_data()
{
    QTest::addColumn<bool>("dynamic");
    QTest::addColumn<QStringList>("before");
    QTest::addColumn<QStringList>("after");
    QTest::addColumn<QStringList>("withoutZone");
    QTest::newRow("kill mode") << false << QStringList{"Beast|10|0|10|0", "Undead|3|4|7|0"}
                               << QStringList{"Beast|10|0|10|0", "Undead|3|9|12|0", "Wolf|0|2|2|0"}
                               << QStringList{"No data available for this zone (yet)"};
    // Local Undead 9 plus host 3 makes 12 and overtakes Beast with 10, so the two change places.
    // Once Forest has no counts its row disappears, while Glade's stays.
    QTest::newRow("best hunting") << true << QStringList{"Forest|Beast|Undead", "Glade (3-4)|C|A"}
                                  << QStringList{"Forest|Undead|Beast", "Glade (3-4)|C|A"}
                                  << QStringList{"Glade (3-4)|C|A"};
}

void TestZonePanels::publishedCountsReachBothLists()
{
    QFETCH(bool, dynamic);
    QFETCH(QStringList, before);
    QFETCH(QStringList, after);
    QFETCH(QStringList, withoutZone);
    F->Settings.DynamicDataview = dynamic;
    F->Settings.DataViewItemIndex = dynamic ? 2 : 1; // " Forest 1-5"
    F->Panels->FillShowCombo();
    F->Panels->RefreshDataView();
    F->Panels->ShowZone("Forest", "Beast");
    QCOMPARE(Rows(F->LvDataView), before);

    // The files alone change nothing shown: the lists read the counts published.
    F->Write("_DataLocal.ini", "[Forest]\nUndead=9\nWolf=2\n");
    F->Panels->ShowZone("Forest", "Beast");
    F->Panels->RefreshDataView();
    QCOMPARE(Rows(F->LvActiveZoneData), (QStringList{"Beast|10|0|10|1", "Undead|3|4|7|0"}));
    QCOMPARE(Rows(F->LvDataView), before);

    // The refill keeps the mark on Beast, the creature passed to the last ShowZone, although it is
    // not passed again.
    F->Panels->CountsChanged();
    QCOMPARE(Rows(F->LvActiveZoneData),
             (QStringList{"Beast|10|0|10|1", "Undead|3|9|12|0", "Wolf|0|2|2|0"}));
    QCOMPARE(Rows(F->LvDataView), after);

    F->Write("_Data.ini", "[Glade]\nA=5\nB=5\nC=7\n");
    F->Publish("_DataLocal.ini", "");
    QCOMPARE(Rows(F->LvActiveZoneData), QStringList{"No data available for this zone (yet)"});
    QCOMPARE(Rows(F->LvDataView), withoutZone);

    // A list that a page without a zone emptied stays empty.
    F->Panels->ResetActiveZone("...");
    F->Publish("_DataLocal.ini", LocalFile);
    QCOMPARE(F->LvActiveZoneData.RowCount(), 0);
}

void TestZonePanels::publishedCountsKeepTheListsPlace()
{
    QByteArray many = "[Forest]\n";
    // Two-digit numbers make the order by name equal the order by number. The rows have to exceed
    // the height set below, or there would be no scroll position to keep.
    for (int i = 0; i < 60; ++i)
        many += QByteArray("C") + QByteArray::number(i).rightJustified(2, '0') + "=1\n";
    F->Publish("_DataLocal.ini", many);
    F->Panels->ShowZone("Forest", "");
    TListView& list = F->LvActiveZoneData;
    list.resize(300, 150);
    list.show();
    QVERIFY(QTest::qWaitForWindowExposed(&list));
    // Looks the row up by name at the time of the call, so no pointer to a row is kept across a
    // refill.
    const auto row = [&](const QString& name) {
        return list.findItems(name, Qt::MatchExactly).value(0);
    };
    list.setCurrentItem(row("C40"));
    // Scrolls to C50 and not to the current C40, so the position of the view and the selected row
    // are two separate things to restore.
    list.scrollToItem(row("C50"));
    const int scrolled = list.verticalScrollBar()->value();
    QVERIFY(scrolled > 0);

    // Only the count of C40 differs, and in the order by name the row keeps its place, so the same
    // scroll value is the right one to expect.
    F->Publish("_DataLocal.ini", many.replace("C40=1", "C40=5"));
    QVERIFY(list.currentItem());
    QCOMPARE(list.currentItem()->text(0), QString("C40"));
    QVERIFY(list.currentItem()->isSelected());
    // Sub-item 1 is the local column; the 5 shows that the rows were refilled and not just left
    // alone.
    QCOMPARE(TListView::SubItem(*list.currentItem(), 1), QString("5"));
    QCOMPARE(list.verticalScrollBar()->value(), scrolled);
}

QTEST_MAIN(TestZonePanels)
#include "TestZonePanels.moc"
