/*
 * Checks the table that joins zones, kill counts and settings into rows which can be sorted,
 * filtered and read as text. Before each data row init writes the count files, reads them into a
 * snapshot and builds a list of four zones. Table makes a table from these, and Zones lists its
 * first column, which is enough to tell the rows apart. Settings are changed before the table is
 * built from them.
 */
#include "core/views/AnalysisTable.h"

#include "MemorySecretStore.h"
#include "TestFiles.h"
#include "core/data/CountsSnapshot.h"
#include "core/data/KillCounts.h"
#include "core/data/ZoneCatalogue.h"
#include "core/settings/Settings.h"

#include <QLocale>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

namespace {

// A parent makes the zone a sub-zone. Its row then shows the parent in column 0 and its own name
// in column 1, so Zone("x", "5-8", "d") is listed as d.
TZoneObj Zone(const QString& name, const QString& levels, const QString& parent = QString())
{
    TZoneObj zone;
    zone.Name = name;
    zone.LevelRange = levels;
    zone.Parent = parent;
    zone.AmSubZone = !parent.isEmpty();
    return zone;
}

} // namespace

class TestAnalysisTable : public QObject
{
    Q_OBJECT

private slots:
    void init();
    // Needed after sortOrder, which sets a German default locale; cleanup also runs when a
    // comparison fails and leaves the test early.
    void cleanup() { QLocale::setDefault(QLocale::c()); }

    void sortOrder_data();
    void sortOrder();
    void sortStartsFromTheOrderShown();
    void cellsAndTheirTypes();

private:
    TAnalysisTable Table(const TAnalysisFilter& filter = {}) const;
    static QStringList Zones(const TAnalysisTable& table);

    QTemporaryDir FDir;
    TMemorySecretStore FSecrets;
    std::unique_ptr<TSettings> FSettings;
    std::shared_ptr<const TCountsSnapshot> FCounts;
    TZoneList FZones;
};

// The totals are 1000, 400, 4 and 200 for x, z, c and y, chosen so that sorting by total differs
// from catalogue order.
void TestAnalysisTable::init()
{
    QLocale::setDefault(QLocale::c());
    const QString program = FDir.filePath("QuillmoorLogger");
    // Beast's shares: 9.50 in y, 10.25 in z, 75.00 in c, none in x; as texts "10.25" would
    // stand before "9.50".
    QVERIFY(WriteFileBytes(FDir.filePath("QuillmoorLogger_Data.ini"),
                           "[x]\nGoo=1000\n[z]\nBeast=41\nUndead=359\n"
                           "[c]\nBeast=3\nUndead=1\n[y]\nBeast=19\nUndead=181\n"));
    // The local file is empty, so the counts come from the first file alone.
    QVERIFY(WriteFileBytes(FDir.filePath("QuillmoorLogger_DataLocal.ini"), ""));
    FSettings = std::make_unique<TSettings>(program, FSecrets);
    FSettings->ReadValues();
    // Set after ReadValues, so that reading cannot replace them. A minimum of 0 lets c keep its
    // shares with only 4 kills.
    FSettings->AnalyzeCreatures = "Beast,Undead";
    FSettings->AnalyzeMinimumKills = 0;
    FCounts = TCountsSnapshot::Read(TKillCounts(program));
    // Catalogue order: d, B, c, a (the zone captions), each of one row.
    FZones.Clear();
    // The list lives as long as the test object; without the Clear above, each data row would add
    // the four zones again.
    FZones.Add(Zone("x", "5-8", "d"));
    FZones.Add(Zone("z", "12-15", "B"));
    FZones.Add(Zone("c", "?"));
    FZones.Add(Zone("y", "5-8", "a"));
}

// The last argument leaves the ranges out of the cell texts.
TAnalysisTable TestAnalysisTable::Table(const TAnalysisFilter& filter) const
{
    return TAnalysisTable(*FCounts, FZones, *FSettings, filter, false);
}

QStringList TestAnalysisTable::Zones(const TAnalysisTable& table)
{
    QStringList zones;
    for (int row = 0; row < table.RowCount(); ++row)
        zones.append(table.Text(row, 0));
    return zones;
}

// Not descending means the usual first order of a column: A to Z for names, but highest first for
// levels, totals and shares.
void TestAnalysisTable::sortOrder_data()
{
    QTest::addColumn<int>("column");
    QTest::addColumn<bool>("bestColumns");
    QTest::addColumn<bool>("orderByCreature");
    QTest::addColumn<QStringList>("order");
    // Rows that compare equal keep their order in both directions.
    QTest::addColumn<QStringList>("descendingOrder");

    QTest::newRow("zone A to Z, case ignored")
        << 0 << false << false << QStringList{"a", "B", "c", "d"}
        << QStringList{"d", "c", "B", "a"};
    // c is no sub-zone, so its empty text comes first.
    QTest::newRow("sub-zone A to Z") << 1 << false << false << QStringList{"c", "d", "a", "B"}
                                     << QStringList{"B", "a", "d", "c"};
    // The level keys are 12 for B, 5 for d and a, and -1 for the "?" of c. Since d and a tie, the
    // descending order is not simply the reverse.
    QTest::newRow("levels highest first") << 2 << false << false << QStringList{"B", "d", "a", "c"}
                                          << QStringList{"c", "d", "a", "B"};
    QTest::newRow("totals highest first") << 3 << false << false << QStringList{"d", "B", "a", "c"}
                                          << QStringList{"c", "a", "B", "d"};
    QTest::newRow("creature column by number")
        << 4 << false << false << QStringList{"c", "B", "a", "d"}
        << QStringList{"d", "a", "B", "c"};
    // The second best shares are 25.00 in c, 10.25 in B, 9.50 in a and none in d.
    QTest::newRow("best column by share")
        << 5 << true << false << QStringList{"c", "B", "a", "d"} << QStringList{"d", "a", "B", "c"};
    // " (0.00)" before "Beast (10.25)" before "Beast (9.50)" before "Undead (25.00)".
    QTest::newRow("best column by creature")
        << 5 << true << true << QStringList{"d", "B", "a", "c"} << QStringList{"c", "a", "B", "d"};
    // The columns are 0 to 5. In column 6 the rows compare equal, so catalogue order stays.
    QTest::newRow("a column the rows lack")
        << 6 << true << false << QStringList{"d", "B", "c", "a"} << QStringList{"d", "B", "c", "a"};
}

void TestAnalysisTable::sortOrder()
{
    QFETCH(int, column);
    QFETCH(bool, bestColumns);
    QFETCH(bool, orderByCreature);
    QFETCH(QStringList, order);
    QFETCH(QStringList, descendingOrder);

    FSettings->BestHuntingColumns = bestColumns;
    // Numbers compare as numbers whatever the texts look like.
    for (const QLocale& locale : {QLocale::c(), QLocale(QLocale::German, QLocale::Germany)}) {
        QLocale::setDefault(locale);
        for (const bool descending : {false, true}) {
            // Sort starts from the order a table already has, so a reused table would carry its
            // ties over from the previous round.
            TAnalysisTable table = Table();
            table.Sort(column, descending, orderByCreature);
            QCOMPARE(Zones(table), descending ? descendingOrder : order);
        }
    }
}

void TestAnalysisTable::sortStartsFromTheOrderShown()
{
    TAnalysisTable table = Table();
    table.Sort(0, false, false);
    // a and d tie on their levels: they keep the order the zone sort gave them.
    table.Sort(2, false, false);
    QCOMPARE(Zones(table), QStringList({"B", "a", "d", "c"}));
    QCOMPARE(table.Text(1, 1), QString("y"));
    // The row id is the zone's position in the catalogue, counted from 0: y was added fourth and
    // keeps 3 wherever sorting moves it.
    QCOMPARE(table.RowId(1), 3);
}

void TestAnalysisTable::cellsAndTheirTypes()
{
    FSettings->BestHuntingColumns = true;
    FSettings->AnalyzeMinimumKills = 10;
    // Hides totals of 1000 or more.
    TAnalysisTable table = Table({true, 1, "1000"});
    // The filter hid x (1000 kills); c is below the minimum.
    QCOMPARE(Zones(table), QStringList({"B", "c", "a"}));
    QCOMPARE(table.ColumnCount(), 6);
    QCOMPARE(table.Caption(3), QString("Total kills"));
    QCOMPARE(table.Caption(5), QString("2nd Best"));
    QCOMPARE(table.Text(0, 4), QString("Undead (89.75)"));
    QCOMPARE(table.Text(0, 3), QString("400"));
    // c has 4 kills, under the minimum of 10, so its best cell names no creature.
    QCOMPARE(table.Text(1, 4), QString(" (0.00)"));
    // Cells starts after the four fixed columns, so index 1 is column 5. Beast has 41 of 400
    // there.
    QCOMPARE(table.Row(0).Cells[1].Share, 10.25);
    QCOMPARE(table.CreatureAt(0, 5), QString("Beast"));
    QCOMPARE(table.CreatureAt(1, 4), QString());
    // Row -1 stands for the header. A best column has no single creature, while a creature column,
    // checked further down, names its own.
    QCOMPARE(table.CreatureAt(-1, 4), QString());
    QCOMPARE(table.CreatureAt(0, 3), QString());
    QCOMPARE(table.ToolTip(0, 5), ShareRangeToolTip({41, 400}));
    QCOMPARE(table.ToolTip(0, 2), QString());

    FSettings->BestHuntingColumns = false;
    // Built without a filter, so x is back as row 0, and with ranges in the texts.
    table = TAnalysisTable(*FCounts, FZones, *FSettings, {}, true);
    QCOMPARE(table.Caption(4), QString("Beast"));
    QCOMPARE(table.CreatureAt(-1, 5), QString("Undead"));
    // x has no Beast among its 1000 kills, which still gives a range: the count is 0 but the total
    // is not.
    QCOMPARE(table.Text(0, 4), CellWithRange("0", {0, 1000}));
    QCOMPARE(table.Text(3, 4), CellWithRange("9.50", {19, 200}));
}

QTEST_GUILESS_MAIN(TestAnalysisTable)
#include "TestAnalysisTable.moc"
