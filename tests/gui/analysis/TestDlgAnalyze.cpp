/*
 * Drives the data analysis window as a user would, with real ini files in a temporary directory.
 * For each test init writes the zone, host and local files and Open builds settings, zone
 * catalogue and counts over them; NewWindow then makes a window that fetches a fresh snapshot
 * whenever it looks at the counts. Tests change settings or controls, refresh, and compare the
 * rows, colours or saved entries. The window works on the test's settings object and saves through
 * it when destroyed, so a window has to go before Open replaces that object.
 */
#include "MemorySecretStore.h"
#include "ModalWindows.h"
#include "TestFiles.h"
#include "core/data/CountsSnapshot.h"
#include "core/data/KillCounts.h"
#include "core/data/ZoneCatalogue.h"
#include "core/files/IniFile.h"
#include "core/settings/Settings.h"
#include "gui/analysis/DlgAnalyze.h"
#include "gui/analysis/DlgWhereToHunt.h"
#include "widgets/ListView.h"
#include "widgets/ReportView.h"

#include <QCheckBox>
#include <QComboBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QWindow>

#include <memory>

namespace {

// Keys other than Lvl name sub zones with their levels. Unknown has no Lvl, and the window shows
// its levels as "?".
const QByteArray Zones = "[Forest]\nLvl=1-5\nGlade=3-4\n"
                         "[Beer Dragon Realms]\nLvl=12-15\nBrewery=13-14\n"
                         "[Caves]\nLvl=5-8\n"
                         "[Unknown]\n";
// Glade: Beast 30 and Undead 10 host and local together. Caves: 25 kills, one spelled beast.
const QByteArray HostData = "[Glade]\nBeast=20\nUndead=4\n"
                            "[Brewery]\nFae=26\n"
                            "[Caves]\nbeast=20\nUndead=5\n";
const QByteArray LocalData = "[Glade]\nBeast=10\nUndead=6\n";

// Reads through the list's model, so the row is the one on display after sorting and filtering.
QString Text(const TReportView& list, int row, int column)
{
    return list.model()->index(row, column).data().toString();
}

QStringList RowTexts(const TReportView& list, int row)
{
    QStringList texts;
    for (int column = 0; column < list.ColumnCount(); ++column)
        texts.append(Text(list, row, column));
    return texts;
}

} // namespace

class TestDlgAnalyze : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void creatureColumns();
    void bestColumns();
    void shareRangesAndUncertainBest();
    void whereToHunt();
    void beerDragonRealms();
    void columnsFollowTheSettings();
    void rowFilter();
    void filterControlStates();
    void headerClicksSort();
    void cellColours();
    void cellStylesEndWithTheWindow();
    void closeBoxSavesAndReopenKeepsState();
    void closeButtonAndEscapeHide();
    void destructionSaves();
    void filterEditedByHand();
    void oddCreatureLists();
    void newSnapshotRefreshesTheCells();

private:
    void Open();
    std::unique_ptr<TDlgAnalyze> NewWindow();
    // The directory is a new one for each test, so no settings file is there until a test or a
    // window writes it.
    QString Path(const QString& name) const { return FDir->filePath(name); }
    QStringList Row(const TDlgAnalyze& window, const QString& zone, const QString& subZone) const;
    int DisplayRow(const TDlgAnalyze& window, const QString& zone, const QString& subZone) const;
    QStringList Captions(const TDlgAnalyze& window) const;
    void ClickHeader(TDlgAnalyze& window, int column);
    QString SettingsEntry(const QString& section, const QString& key) const;

    // Held by pointers so that Open can replace them within a test, which stands for the program's
    // next run.
    std::unique_ptr<QTemporaryDir> FDir;
    TMemorySecretStore FSecrets;
    std::unique_ptr<TSettings> FSettings;
    std::unique_ptr<TZoneCatalogue> FZones;
    std::unique_ptr<TKillCounts> FData;
};

// The files have to be in place before Open, which builds the objects that work on them.
void TestDlgAnalyze::init()
{
    FDir = std::make_unique<QTemporaryDir>();
    QVERIFY(FDir->isValid());
    QVERIFY(WriteFileBytes(Path("QuillmoorLogger_Zones.ini"), Zones));
    QVERIFY(WriteFileBytes(Path("QuillmoorLogger_Data.ini"), HostData));
    QVERIFY(WriteFileBytes(Path("QuillmoorLogger_DataLocal.ini"), LocalData));
    Open();
}

void TestDlgAnalyze::Open()
{
    const QString program = Path("QuillmoorLogger");
    FSettings = std::make_unique<TSettings>(program, FSecrets);
    FSettings->ReadValues();
    // Set after ReadValues, so that the tests have these three columns whatever the file or the
    // defaults say.
    FSettings->AnalyzeCreatures = "Beast,Undead,Fae";
    FZones = std::make_unique<TZoneCatalogue>(program);
    FData = std::make_unique<TKillCounts>(program);
}

// Takes the objects down in the reverse order of their making; the directory goes last because
// resetting it deletes the files the others were built on.
void TestDlgAnalyze::cleanup()
{
    ForgetModalAnswers();
    FData.reset();
    FZones.reset();
    FSettings.reset();
    FDir.reset();
}

// As the main window opens it the first time; each look at the counts reads the files.
std::unique_ptr<TDlgAnalyze> TestDlgAnalyze::NewWindow()
{
    // The lambda goes through FData at the time of each call and reads the files again, so a test
    // can rewrite a file and see the change at the next fill. The caller owns the window, and
    // resetting the pointer runs the destructor, which saves.
    return std::make_unique<TDlgAnalyze>(
        *FSettings, *FZones, [this] { return TCountsSnapshot::Read(*FData); }, nullptr);
}

// Gives the position in the current order, or -1 if no such row is shown; a main zone is found
// with an empty sub zone.
int TestDlgAnalyze::DisplayRow(const TDlgAnalyze& window, const QString& zone,
                               const QString& subZone) const
{
    const TReportView& list = *window.LvAnalyze;
    for (int row = 0; row < list.RowCount(); ++row) {
        if (Text(list, row, 0) == zone && Text(list, row, 1) == subZone)
            return row;
    }
    return -1;
}

// An absent row gives an empty list, so a comparison fails with a message instead of reading row
// -1.
QStringList TestDlgAnalyze::Row(const TDlgAnalyze& window, const QString& zone,
                                const QString& subZone) const
{
    const int row = DisplayRow(window, zone, subZone);
    return row < 0 ? QStringList() : RowTexts(*window.LvAnalyze, row);
}

// Lists the rows from top to bottom as zone/sub zone, which lets a test check order and filtering
// in one comparison. A main zone ends in a bare slash.
QStringList TestDlgAnalyze::Captions(const TDlgAnalyze& window) const
{
    QStringList captions;
    for (int row = 0; row < window.LvAnalyze->RowCount(); ++row)
        captions.append(Text(*window.LvAnalyze, row, 0) + u'/' + Text(*window.LvAnalyze, row, 1));
    return captions;
}

// The mouse event goes to the header's viewport, the widget that receives clicks, and
// sectionViewportPosition gives the column's left edge there even when the list is scrolled
// sideways.
void TestDlgAnalyze::ClickHeader(TDlgAnalyze& window, int column)
{
    QHeaderView* header = window.LvAnalyze->header();
    const QPoint place(header->sectionViewportPosition(column) + 5, header->height() / 2);
    QTest::mouseClick(header->viewport(), Qt::LeftButton, {}, place);
}

// Opens the file anew, so it sees what was saved and not what the settings hold in memory.
// "<missing>" tells an absent key from an empty value.
QString TestDlgAnalyze::SettingsEntry(const QString& section, const QString& key) const
{
    return TIniFile(FSettings->FileName()).ReadString(section, key, "<missing>");
}

void TestDlgAnalyze::creatureColumns()
{
    FSettings->BestHuntingColumns = false;
    auto window = NewWindow();
    QCOMPARE(window->windowTitle(), QString("Data analysis"));
    QStringList captions;
    for (int i = 0; i < window->LvAnalyze->ColumnCount(); ++i)
        captions.append(window->LvAnalyze->ColumnCaption(i));
    QCOMPARE(captions,
             QStringList({"Zone", "Sub Zone", "Levels", "Total kills", "Beast", "Undead", "Fae"}));
    QCOMPARE(window->LvAnalyze->ColumnWidthOf(4), 90);

    // Glade has 20 + 10 Beast and 4 + 6 Undead, so 30 and 10 of 40. It has no row for Fae, and
    // that shows as a bare "0".
    QCOMPARE(Row(*window, "Forest", "Glade"),
             QStringList({"Forest", "Glade", "3-4", "40", "75.00", "25.00", "0"}));
    // A zone without rows, and one the data files do not know: total 0, cells "0".
    QCOMPARE(Row(*window, "Forest", ""), QStringList({"Forest", "", "1-5", "0", "0", "0", "0"}));
    QCOMPARE(Row(*window, "Unknown", ""), QStringList({"Unknown", "", "?", "0", "0", "0", "0"}));
    // The row spelled beast counts in the total only.
    QCOMPARE(Row(*window, "Caves", ""), QStringList({"Caves", "", "5-8", "25", "0", "20.00", "0"}));

    // Glade's 40 kills are below the minimum: the total stays, but the shares are shown as "0".
    FSettings->AnalyzeMinimumKills = 50;
    window->BtnRefresh->click();
    QCOMPARE(Row(*window, "Forest", "Glade"),
             QStringList({"Forest", "Glade", "3-4", "40", "0", "0", "0"}));

    // No minimum and rows that all hold 0 (local counts alone of a host-only zone).
    FSettings->AnalyzeMinimumKills = 0;
    FSettings->IncludeHostData = false;
    window->BtnRefresh->click();
    // Caves still has a row for Undead, now with count 0, and shows "0.00"; for Beast it has no
    // row and shows "0". A total of 0 must not lead to a division by zero.
    QCOMPARE(Row(*window, "Caves", ""), QStringList({"Caves", "", "5-8", "0", "0", "0.00", "0"}));
    // The local file alone gives Glade 10 Beast and 6 Undead: 62.50 and 37.50 % of 16.
    QCOMPARE(Row(*window, "Forest", "Glade"),
             QStringList({"Forest", "Glade", "3-4", "16", "62.50", "37.50", "0"}));
}

void TestDlgAnalyze::bestColumns()
{
    // The best columns are the default, which the tests that do not set this rely on.
    QVERIFY(FSettings->BestHuntingColumns);
    auto window = NewWindow();
    QCOMPARE(window->LvAnalyze->ColumnCount(), 6);
    QCOMPARE(window->LvAnalyze->ColumnCaption(4), QString("Best"));
    QCOMPARE(window->LvAnalyze->ColumnCaption(5), QString("2nd Best"));
    QCOMPARE(window->LvAnalyze->ColumnWidthOf(5), 110);
    QCOMPARE(Row(*window, "Forest", "Glade").mid(3),
             QStringList({"40", "Beast (75.00)", "Undead (25.00)"}));
    // With nothing to rank the name is empty but the share stays, so the text begins with a blank.
    // In Caves the 20 kills spelled beast are no candidate, and Undead wins with 5 of 25.
    QCOMPARE(Row(*window, "Forest", "").mid(3), QStringList({"0", " (0.00)", " (0.00)"}));
    QCOMPARE(Row(*window, "Caves", "").mid(3), QStringList({"25", "Undead (20.00)", " (0.00)"}));
}

void TestDlgAnalyze::shareRangesAndUncertainBest()
{
    auto window = NewWindow();
    const QAbstractItemModel& model = *window->LvAnalyze->model();
    const int glade = DisplayRow(*window, "Forest", "Glade");
    QVERIFY(glade >= 0);
    QCOMPARE(model.index(glade, 4).data(Qt::ToolTipRole).toString(),
             QString("75.00 % (59.8–85.8 %) of 40 kills"));
    QCOMPARE(model.index(glade, 5).data(Qt::ToolTipRole).toString(),
             QString("25.00 % (14.2–40.2 %) of 40 kills"));
    // Beast's range starts at 59.8 and Undead's ends at 40.2, so they do not overlap and the best
    // is certain.
    QVERIFY(!model.index(glade, 4).data(Qt::FontRole).value<QFont>().italic());
    // 5 of 25 is no certain best over 0 of 25: marked, its text as it was.
    const int caves = DisplayRow(*window, "Caves", "");
    QCOMPARE(Text(*window->LvAnalyze, caves, 4), QString("Undead (20.00)"));
    // The range of 5 of 25 starts near 8.9 %, while that of 0 of 25 reaches up to about 13.3 %, so
    // the two overlap.
    QVERIFY(model.index(caves, 4).data(Qt::FontRole).value<QFont>().italic());
    QVERIFY(model.index(caves, 4).data(Qt::ToolTipRole).toString().contains("Not yet certain"));

    // The caption may contain an ampersand that marks its shortcut key; it is taken out before
    // comparing.
    QCOMPARE(window->ChkShowRanges->text().remove('&'), QString("Show 95% ranges"));
    // Ticking the box rewrites the cells at once, with no click on Refresh.
    window->ChkShowRanges->setChecked(true);
    QCOMPARE(Row(*window, "Forest", "Glade").mid(4),
             QStringList({"Beast (75.00) [59.8–85.8]", "Undead (25.00) [14.2–40.2]"}));
    // Sorting and colours read the share, not the range.
    FSettings->OrderByCreature = false;
    ClickHeader(*window, 4);
    QCOMPARE(Text(*window->LvAnalyze, 0, 1), QString("Glade"));

    FSettings->BestHuntingColumns = false;
    window->FillAnalysis();
    // Even a creature never met there has a range: 0 of 40 kills still allows a share of up to
    // 3.84 / 43.84, or 8.76 %.
    QCOMPARE(Row(*window, "Forest", "Glade").mid(4),
             QStringList({"75.00 [59.8–85.8]", "25.00 [14.2–40.2]", "0 [0–8.76]"}));
}

void TestDlgAnalyze::whereToHunt()
{
    // A zone with 3 of 3 beasts and one with 400 of 500: the surer share ranks first.
    QVERIFY(WriteFileBytes(Path("QuillmoorLogger_Zones.ini"),
                           "[Salt &amp; Pepper Caves]\nLvl=1-5\nTiny Den=2\n[Darkwood]\nLvl=3\n"));
    QVERIFY(WriteFileBytes(Path("QuillmoorLogger_Data.ini"),
                           "[Tiny Den]\nBeast=3\n[Darkwood]\nBeast=400\nUndead=100\n"));
    QVERIFY(WriteFileBytes(Path("QuillmoorLogger_DataLocal.ini"), ""));
    // init has already opened the first set of files, so the objects are built again for the new
    // zones.
    Open();
    auto window = NewWindow();
    // Column 3 holds the totals and belongs to no creature. A best column needs a row to name its
    // creature, while a creature column names it by itself, so further down -1 is enough as the
    // row.
    QCOMPARE(window->CreatureAt(3, -1), QString());
    QCOMPARE(window->CreatureAt(4, 0), QString("Beast"));
    FSettings->BestHuntingColumns = false;
    window->FillAnalysis();
    QCOMPARE(window->CreatureAt(5, -1), QString("Undead"));

    QStringList rows;
    QString title;
    QString apart;
    // Has to be set up before ShowWhereToHunt, which does not return until the dialog is closed.
    // The callback collects the texts while the dialog exists and then closes it; the checks
    // follow once the call is back.
    WhenModalOf<TDlgWhereToHunt>([&](TDlgWhereToHunt* dialog) {
        title = dialog->windowTitle();
        for (int i = 0; i < dialog->LvPlaces->RowCount(); ++i)
            rows.append(TListView::RowTexts(*dialog->LvPlaces->Row(i)).join(" | "));
        apart = dialog->LblTellApart->text();
        dialog->BtnClose->click();
    });
    window->ShowWhereToHunt("Beast");
    QCOMPARE(title, QString("Where to hunt Beast"));
    // The lower ends decide: 76.3 for 400 of 500 against 43.9 for 3 of 3, although the plain share
    // of the second is 100.
    QCOMPARE(rows, QStringList({"Darkwood | 80.00 | 76.3–83.3 | 400 of 500",
                                "Tiny Den (Salt & Pepper Caves) | 100.00 | 43.9–100 | 3 of 3"}));
    // The number of kills itself is left open; on failure the whole text is printed.
    QVERIFY2(apart.startsWith("About ") &&
                 apart.endsWith(" more kills in each of Darkwood and Tiny Den (Salt & Pepper "
                                "Caves) would tell them apart."),
             qPrintable(apart));
}

void TestDlgAnalyze::beerDragonRealms()
{
    FSettings->HideBeerRealm = true;
    auto window = NewWindow();
    // Hiding the realm takes its sub zone Brewery with it. A main zone stands directly before its
    // own sub zones.
    QCOMPARE(Captions(*window), QStringList({"Caves/", "Forest/", "Forest/Glade", "Unknown/"}));

    FSettings->HideBeerRealm = false;
    window->FillAnalysis();
    QCOMPARE(Captions(*window), QStringList({"Beer Dragon Realms/", "Beer Dragon Realms/Brewery",
                                             "Caves/", "Forest/", "Forest/Glade", "Unknown/"}));
    QCOMPARE(Row(*window, "Beer Dragon Realms", "Brewery").mid(2, 3),
             QStringList({"13-14", "26", "Fae (100.00)"}));
}

void TestDlgAnalyze::columnsFollowTheSettings()
{
    auto window = NewWindow();
    QCOMPARE(window->LvAnalyze->ColumnCount(), 6);
    // The preferences switch the best columns off while the window exists.
    FSettings->BestHuntingColumns = false;
    // Refresh and FillAnalysis both rebuild the columns as well as the rows, going from two best
    // columns to three creature columns and back.
    window->BtnRefresh->click();
    QCOMPARE(window->LvAnalyze->ColumnCount(), 7);
    QCOMPARE(window->LvAnalyze->ColumnCaption(6), QString("Fae"));
    QCOMPARE(Row(*window, "Forest", "Glade").size(), 7);
    FSettings->BestHuntingColumns = true;
    window->FillAnalysis();
    QCOMPARE(window->LvAnalyze->ColumnCount(), 6);
    QCOMPARE(Row(*window, "Forest", "Glade").value(4), QString("Beast (75.00)"));
}

void TestDlgAnalyze::rowFilter()
{
    auto window = NewWindow();
    QCOMPARE(window->CbxHideEnumerator->count(), 3);
    QCOMPARE(window->CbxHideEnumerator->itemText(0), QString("<="));
    QCOMPARE(window->CbxHideEnumerator->itemText(1), QString(">="));
    QCOMPARE(window->CbxHideEnumerator->itemText(2), QString("=="));
    QCOMPARE(window->EditHideItemsValue->text(), QString("25"));
    QCOMPARE(window->LvAnalyze->RowCount(), 4);

    // Totals: Caves 25, Forest 0, Glade 40, Unknown 0.
    window->ChkHideAnalyzeItems->setChecked(true);
    window->BtnRefresh->click();
    QCOMPARE(Captions(*window), QStringList({"Forest/Glade"}));
    window->CbxHideEnumerator->setCurrentIndex(1);
    window->BtnRefresh->click();
    QCOMPARE(Captions(*window), QStringList({"Forest/", "Unknown/"}));
    window->CbxHideEnumerator->setCurrentIndex(2);
    window->BtnRefresh->click();
    QCOMPARE(Captions(*window), QStringList({"Forest/", "Forest/Glade", "Unknown/"}));

    // An invalid number switches the filter off for fills made meanwhile.
    window->EditHideItemsValue->setText("abc");
    window->FillAnalysis();
    QCOMPARE(window->LvAnalyze->RowCount(), 4);
    // -99 is a whole number but counts as invalid like "abc", so the fill shows all four rows
    // although the filter is ticked.
    window->EditHideItemsValue->setText("-99");
    window->FillAnalysis();
    QCOMPARE(window->LvAnalyze->RowCount(), 4);
}

void TestDlgAnalyze::filterControlStates()
{
    auto window = NewWindow();
    QVERIFY(!window->ChkHideAnalyzeItems->isChecked());
    QVERIFY(!window->CbxHideEnumerator->isEnabled());
    QVERIFY(!window->EditHideItemsValue->isEnabled());
    QVERIFY(!window->LblHideItemsTotalKills->isEnabled());
    QVERIFY(window->BtnRefresh->isEnabled());
    // While the filter is off its number does not matter, so even a wrong one leaves Refresh
    // usable.
    window->EditHideItemsValue->setText("abc");
    QVERIFY(window->BtnRefresh->isEnabled());

    window->ChkHideAnalyzeItems->setChecked(true);
    QVERIFY(window->CbxHideEnumerator->isEnabled());
    QVERIFY(window->EditHideItemsValue->isEnabled());
    QVERIFY(window->LblHideItemsTotalKills->isEnabled());
    // Ticking the box checks the text already there, so "abc" disables Refresh without a further
    // edit.
    QVERIFY(!window->BtnRefresh->isEnabled());
    window->EditHideItemsValue->setText("-99");
    QVERIFY(!window->BtnRefresh->isEnabled());
    // The smallest number accepted, one above the invalid -99; an empty field is refused as well.
    window->EditHideItemsValue->setText("-98");
    QVERIFY(window->BtnRefresh->isEnabled());
    window->EditHideItemsValue->setText("");
    QVERIFY(!window->BtnRefresh->isEnabled());
}

void TestDlgAnalyze::headerClicksSort()
{
    FSettings->HideBeerRealm = false;
    FSettings->BestHuntingColumns = false;
    auto window = NewWindow();
    window->show();
    QVERIFY(QTest::qWaitForWindowExposed(window.get()));

    // Levels are compared as numbers, highest first: 13-14, 12-15, 5-8, 3-4, 1-5, with "?" at the
    // end. As text, "5-8" would stand ahead of "13-14".
    ClickHeader(*window, 2);
    QCOMPARE(FSettings->AnalyzeScreenSortColumn, 2);
    QCOMPARE(FSettings->AnalyzeScreenSortDescending, false);
    QCOMPARE(Captions(*window), QStringList({"Beer Dragon Realms/Brewery", "Beer Dragon Realms/",
                                             "Caves/", "Forest/Glade", "Forest/", "Unknown/"}));
    ClickHeader(*window, 2);
    QCOMPARE(FSettings->AnalyzeScreenSortDescending, true);
    QCOMPARE(Captions(*window), QStringList({"Unknown/", "Forest/", "Forest/Glade", "Caves/",
                                             "Beer Dragon Realms/", "Beer Dragon Realms/Brewery"}));

    // Another column: ascending again, largest total first.
    ClickHeader(*window, 3);
    QCOMPARE(FSettings->AnalyzeScreenSortColumn, 3);
    QCOMPARE(FSettings->AnalyzeScreenSortDescending, false);
    // Forest, Unknown and the Beer Dragon Realms themselves all have 0 kills, so only the three
    // rows with different totals, 40, 26 and 25, are compared.
    QCOMPARE(Captions(*window).mid(0, 3),
             QStringList({"Forest/Glade", "Beer Dragon Realms/Brewery", "Caves/"}));

    // Creature column by its share.
    ClickHeader(*window, 5);
    QCOMPARE(Captions(*window).mid(0, 2), QStringList({"Forest/Glade", "Caves/"}));

    // The sort order survives a refresh.
    window->BtnRefresh->click();
    QCOMPARE(Captions(*window).mid(0, 2), QStringList({"Forest/Glade", "Caves/"}));

    // Best columns: by share, or by the text with OrderByCreature.
    FSettings->BestHuntingColumns = true;
    FSettings->OrderByCreature = false;
    // Written to the settings without a click; Refresh sorts by what the settings say. The best
    // shares are 100 for Brewery, 75 for Glade and 20 for Caves.
    FSettings->AnalyzeScreenSortColumn = 4;
    FSettings->AnalyzeScreenSortDescending = false;
    window->BtnRefresh->click();
    QCOMPARE(Captions(*window).mid(0, 3),
             QStringList({"Beer Dragon Realms/Brewery", "Forest/Glade", "Caves/"}));
    FSettings->OrderByCreature = true;
    window->BtnRefresh->click();
    // " (0.00)" sorts before any name.
    QCOMPARE(Captions(*window).mid(3),
             QStringList({"Forest/Glade", "Beer Dragon Realms/Brewery", "Caves/"}));
}

void TestDlgAnalyze::cellColours()
{
    FSettings->BestHuntingColumns = false;
    FSettings->AnalyzeMinimumKills = 30;
    // The list sets the order of the columns, so here Undead is column 4 and Beast column 5.
    FSettings->AnalyzeCreatures = "Undead,Beast,Fae";
    auto window = NewWindow();
    // Caves (25 kills, below 30) stands first and so at an even row, Glade at an odd one.
    QCOMPARE(Captions(*window), QStringList({"Caves/", "Forest/", "Forest/Glade", "Unknown/"}));
    const TReportView& list = *window->LvAnalyze;
    // Rows 0 and 2 take the darker shade and row 1 the lighter: F69C9C against FFAAAA for a total
    // below the minimum, F6F6F6 against white for a plain cell.
    const int caves = 0;
    const int forest = 1;
    const int glade = 2;
    QCOMPARE(list.CellStyle(caves, 3).Background, QColor(0xF6, 0x9C, 0x9C));
    QCOMPARE(list.CellStyle(forest, 3).Background, QColor(0xFF, 0xAA, 0xAA));
    QCOMPARE(list.CellStyle(glade, 3).Background, QColor(0xF6, 0xF6, 0xF6));
    // Thresholds 40 and 25: Beast 75.00 green, Undead 25.00 blue, Fae "0" plain.
    QCOMPARE(list.CellStyle(glade, 4).Background, QColor(0xBB, 0xBB, 0xEE));
    QCOMPARE(list.CellStyle(glade, 5).Background, QColor(0xBB, 0xEE, 0xBB));
    QCOMPARE(list.CellStyle(glade, 6).Background, QColor(0xF6, 0xF6, 0xF6));
    QCOMPARE(list.CellStyle(glade, 0).Background, QColor(0xF6, 0xF6, 0xF6));
    QCOMPARE(list.CellStyle(forest, 4).Background, QColor(0xFF, 0xFF, 0xFF));

    // Thresholds 20 and 30: 75.00 blue, 25.00 green; colours follow the settings at once.
    FSettings->AnalyzeHighestPercent = 20;
    FSettings->AnalyzeHighPercent = 30;
    QCOMPARE(list.CellStyle(glade, 4).Background, QColor(0xBB, 0xEE, 0xBB));
    QCOMPARE(list.CellStyle(glade, 5).Background, QColor(0xBB, 0xBB, 0xEE));
    // Caves still has too few kills, but its total goes back to the plain stripe.
    FSettings->ColorBelowMinimumKills = false;
    QCOMPARE(list.CellStyle(caves, 3).Background, QColor(0xF6, 0xF6, 0xF6));

    // Best mode reads the share inside the brackets.
    FSettings->BestHuntingColumns = true;
    // The columns now hold the best creatures instead of the list's order, so Beast with 75.00
    // moves to column 4 and takes its blue along.
    window->BtnRefresh->click();
    QCOMPARE(Text(list, glade, 4), QString("Beast (75.00)"));
    QCOMPARE(list.CellStyle(glade, 4).Background, QColor(0xBB, 0xBB, 0xEE));
    QCOMPARE(Text(list, glade, 5), QString("Undead (25.00)"));
    QCOMPARE(list.CellStyle(glade, 5).Background, QColor(0xBB, 0xEE, 0xBB));
}

void TestDlgAnalyze::closeBoxSavesAndReopenKeepsState()
{
    auto window = NewWindow();
    window->show();
    QVERIFY(QTest::qWaitForWindowExposed(window.get()));
    window->move(130, 140);
    window->resize(700, 450);
    window->ChkHideAnalyzeItems->setChecked(true);
    window->CbxHideEnumerator->setCurrentIndex(1);
    window->EditHideItemsValue->setText("10");
    // Moving, resizing and changing the filter write nothing; the first save comes with the close
    // box.
    QVERIFY(!QFile::exists(FSettings->FileName()));

    // The outer size is what is kept: the client area and the frame around it.
    const QRect frame = window->frameGeometry();
    QVERIFY(frame.width() >= 700 && frame.height() >= 450);
    // close() returns false because the window refuses the close event and hides itself instead,
    // so it stays alive to be shown again.
    QVERIFY(!window->close());
    QVERIFY(!window->isVisible());
    QCOMPARE(SettingsEntry("Options", "AnalyzeScreen_Left"), QString("130"));
    QCOMPARE(SettingsEntry("Options", "AnalyzeScreen_Top"), QString("140"));
    QCOMPARE(SettingsEntry("Options", "AnalyzeScreen_Width"), QString::number(frame.width()));
    QCOMPARE(SettingsEntry("Options", "AnalyzeScreen_Height"), QString::number(frame.height()));
    QCOMPARE(SettingsEntry("Customization", "FilterAnalyzer"), QString("1"));
    QCOMPARE(SettingsEntry("Customization", "FilterAnalyzerIndex"), QString("1"));
    QCOMPARE(SettingsEntry("Customization", "FilterAnalyzerValue"), QString("10"));
    // Only the analysis part is written.
    QCOMPARE(SettingsEntry("Customization", "CubeDelay"), QString("<missing>"));

    // Reopened through the main window's action: the same window, rows rebuilt.
    QVERIFY(WriteFileBytes(Path("QuillmoorLogger_DataLocal.ini"), "[Forest]\nGoo=3\n"));
    window->FillAnalysis();
    window->show();
    QCOMPARE(window->pos(), QPoint(130, 140));
    QCOMPARE(window->size(), QSize(700, 450));
    QCOMPARE(Row(*window, "Forest", "").value(3), QString("3"));

    // The next run: a new window from the saved settings.
    window.reset();
    Open();
    auto next = NewWindow();
    next->show();
    QVERIFY(QTest::qWaitForWindowExposed(next.get()));
    // The frame stands where it stood, as the window system has it, once it has framed it.
    QTRY_COMPARE_WITH_TIMEOUT(next->windowHandle()->frameGeometry().topLeft(), QPoint(130, 140),
                              5000);
    // What was saved is the outer size, so the frame has to be taken off again; otherwise the
    // window would grow by its frame at each run.
    QCOMPARE(next->size(), QSize(700, 450));
    QVERIFY(next->ChkHideAnalyzeItems->isChecked());
    QCOMPARE(next->CbxHideEnumerator->currentIndex(), 1);
    QCOMPARE(next->EditHideItemsValue->text(), QString("10"));
}

void TestDlgAnalyze::closeButtonAndEscapeHide()
{
    auto window = NewWindow();
    QCOMPARE(window->BtnCancel->text(), QString("Close"));
    // As the default button it also answers the Return key, even with the focus in the list, as
    // the last part checks.
    QVERIFY(window->BtnCancel->isDefault());
    window->show();
    QVERIFY(QTest::qWaitForWindowExposed(window.get()));
    QTest::mouseClick(window->BtnCancel, Qt::LeftButton);
    QVERIFY(!window->isVisible());

    window->show();
    QVERIFY(QTest::qWaitForWindowExposed(window.get()));
    // The key goes to the list, which has to pass it on for the dialog to act on it.
    QTest::keyClick(window->LvAnalyze, Qt::Key_Escape);
    QVERIFY(!window->isVisible());

    window->show();
    QVERIFY(QTest::qWaitForWindowExposed(window.get()));
    QTest::keyClick(window->LvAnalyze, Qt::Key_Return);
    QVERIFY(!window->isVisible());
    // "Close" only hides; the settings are saved by the close box and at shut-down.
    QVERIFY(!QFile::exists(FSettings->FileName()));
}

namespace {

// Notes the style of one cell each time the list is hidden.
class THideWatch : public QObject
{
public:
    // A filter on the list sees its hide event before the list does, at the moment when the rows
    // must still be readable.
    explicit THideWatch(TReportView& list) : FList(list) { list.installEventFilter(this); }

    QList<QColor> Backgrounds;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        // Cell 0, 3 exists only if there is a row, so an emptied list adds nothing and the
        // comparison in the test fails instead of reading past the end.
        if (watched == &FList && event->type() == QEvent::Hide && FList.RowCount() > 0)
            Backgrounds << FList.CellStyle(0, 3).Background;
        // The event is only watched; returning true would keep it from the list.
        return false;
    }

private:
    // Refers to a list owned by the window and may be used only while that window exists; after
    // that the watch merely holds its colours.
    TReportView& FList;
};

} // namespace

// QDialog's destructor hides the window after the analysis window's own part is gone; the
// list may be asked for its cell styles then, and its rows must still be there to answer.
void TestDlgAnalyze::cellStylesEndWithTheWindow()
{
    FSettings->BestHuntingColumns = false;
    // Caves has 25 kills, which gives the cell a colour that can be told from a plain one.
    FSettings->AnalyzeMinimumKills = 30;
    auto window = NewWindow();
    window->show();
    QVERIFY(QTest::qWaitForWindowExposed(window.get()));
    QCOMPARE(Captions(*window).value(0), QString("Caves/"));
    QCOMPARE(window->LvAnalyze->CellStyle(0, 3).Background, QColor(0xF6, 0x9C, 0x9C));

    // Declared outside the window so that it outlives it and keeps what it noted during
    // destruction.
    THideWatch watch(*window->LvAnalyze);
    window.reset();
    // Exactly one entry: the list was hidden once, and its cell still had the colour it had on
    // screen.
    QCOMPARE(watch.Backgrounds, QList<QColor>({QColor(0xF6, 0x9C, 0x9C)}));
}

void TestDlgAnalyze::destructionSaves()
{
    auto window = NewWindow();
    // The text goes into the file as a number, so it has to be turned into one when saving.
    window->EditHideItemsValue->setText("not a number");
    window->CbxHideEnumerator->setCurrentIndex(2);
    FSettings->AnalyzeScreenSortColumn = 3;
    FSettings->AnalyzeScreenSortDescending = true;
    // The window was never shown or closed, so this save comes from the destructor alone.
    window.reset();
    // Text that is no integer is stored as 25.
    QCOMPARE(SettingsEntry("Customization", "FilterAnalyzerValue"), QString("25"));
    QCOMPARE(SettingsEntry("Customization", "FilterAnalyzerIndex"), QString("2"));
    QCOMPARE(SettingsEntry("Options", "AnalyzeScreenSortColumn"), QString("3"));
    QCOMPARE(SettingsEntry("Options", "AnalyzeScreenSortDescending"), QString("1"));
    QCOMPARE(SettingsEntry("Options", "MainScreen_Top"), QString("<missing>"));
}

void TestDlgAnalyze::filterEditedByHand()
{
    // Written before Open, so that the new settings read it the way they would read a file edited
    // between two runs.
    QVERIFY(WriteFileBytes(FSettings->FileName(), "[Customization]\nFilterAnalyzer=1\n"
                                                  "FilterAnalyzerValue=-99\n"
                                                  "FilterAnalyzerIndex=7\n"));
    Open();
    auto window = NewWindow();
    QCOMPARE(window->EditHideItemsValue->text(), QString("-99"));
    QVERIFY(window->ChkHideAnalyzeItems->isChecked());
    QVERIFY(!window->BtnRefresh->isEnabled());
    // The filter is off while its number is invalid.
    QCOMPARE(window->LvAnalyze->RowCount(), 4);
    // A position the list lacks selects nothing, which filters as "==".
    QCOMPARE(window->CbxHideEnumerator->currentIndex(), -1);
    // The position is still -1, so only the total of exactly 25, Caves, is hidden.
    window->EditHideItemsValue->setText("25");
    window->BtnRefresh->click();
    QCOMPARE(Captions(*window), QStringList({"Forest/", "Forest/Glade", "Unknown/"}));

    // Closing the program saves the window's settings; then the file is edited again.
    window.reset();
    QVERIFY(WriteFileBytes(FSettings->FileName(), "[Customization]\nFilterAnalyzer=1\n"
                                                  "FilterAnalyzerValue=12abc\n"));
    Open();
    window = NewWindow();
    // "12abc" is read as no number at all, not as 12, and falls back to 25. The missing index
    // becomes 0, which is "<=", and the filter applies from the first fill.
    QCOMPARE(window->EditHideItemsValue->text(), QString("25"));
    QCOMPARE(window->CbxHideEnumerator->currentIndex(), 0);
    QCOMPARE(Captions(*window), QStringList({"Forest/Glade"}));
}

void TestDlgAnalyze::oddCreatureLists()
{
    FSettings->BestHuntingColumns = false;
    FSettings->AnalyzeCreatures = "";
    auto window = NewWindow();
    // With no creatures the four fixed columns remain, while the best mode below keeps its two
    // columns and fills them with an empty name.
    QCOMPARE(window->LvAnalyze->ColumnCount(), 4);
    QCOMPARE(Row(*window, "Forest", "Glade"), QStringList({"Forest", "Glade", "3-4", "40"}));
    FSettings->BestHuntingColumns = true;
    window->BtnRefresh->click();
    QCOMPARE(Row(*window, "Forest", "Glade").mid(4), QStringList({" (0.00)", " (0.00)"}));

    // A quote left open takes the rest of the text as one name.
    FSettings->BestHuntingColumns = false;
    // The space ends a name just as a comma does, which gives two creatures: Undead, and
    // "Beast,Fae", which no zone has.
    FSettings->AnalyzeCreatures = "Undead \"Beast,Fae";
    window->BtnRefresh->click();
    QCOMPARE(window->LvAnalyze->ColumnCount(), 6);
    QCOMPARE(window->LvAnalyze->ColumnCaption(5), QString("Beast,Fae"));
    QCOMPARE(Row(*window, "Forest", "Glade").mid(4), QStringList({"25.00", "0"}));
}

void TestDlgAnalyze::newSnapshotRefreshesTheCells()
{
    FSettings->BestHuntingColumns = false;
    // The lambda refers to this variable, so assigning a new snapshot changes what the window gets
    // at its next look. It and the counter are declared before the window and so outlive it.
    std::shared_ptr<const TCountsSnapshot> counts = TCountsSnapshot::Read(*FData);
    int looks = 0;
    TDlgAnalyze window(
        *FSettings, *FZones,
        [&] {
            ++looks;
            return counts;
        },
        nullptr);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    QCOMPARE(Row(window, "Forest", "Glade").mid(3), QStringList({"40", "75.00", "25.00", "0"}));

    // The files change and a newer snapshot says so: the rows follow it, without a refresh.
    QVERIFY(WriteFileBytes(Path("QuillmoorLogger_DataLocal.ini"), "[Glade]\nFae=60\n"));
    counts = TCountsSnapshot::Read(*FData);
    // How often the window looked while opening is left open; the checks count from here.
    const int before = looks;
    window.CountsChanged();
    QCOMPARE(looks, before + 1);
    // Host and new local counts: 20 Beast, 4 Undead and 60 Fae make 84, so 23.81, 4.76 and 71.43
    // %.
    QCOMPARE(Row(window, "Forest", "Glade").mid(3), QStringList({"84", "23.81", "4.76", "71.43"}));

    // Hidden, it waits for its next showing.
    window.hide();
    QVERIFY(WriteFileBytes(Path("QuillmoorLogger_DataLocal.ini"), "[Glade]\nBeast=1\n"));
    counts = TCountsSnapshot::Read(*FData);
    window.CountsChanged();
    // No look while hidden: the change is only remembered, and showing the window then costs one
    // look.
    QCOMPARE(looks, before + 1);
    window.show();
    QCOMPARE(looks, before + 2);
    // 20 + 1 Beast and 4 Undead make 25, so 84.00 and 16.00 %; the Fae went with the replaced
    // local file.
    QCOMPARE(Row(window, "Forest", "Glade").mid(3), QStringList({"25", "84.00", "16.00", "0"}));
}

// The tests create real widgets, so they need the full application object that this main sets up.
QTEST_MAIN(TestDlgAnalyze)
#include "TestDlgAnalyze.moc"
