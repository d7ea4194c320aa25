/*
 * Checks the decisions behind the zone panel as plain functions, without any window: the entries
 * of the zone choice, the best and second best creature, the order of rows, the match of a row
 * with a met creature, the random number of bar patrons and the effect of header clicks. Most
 * tests are driven by a table from the _data slot of the same name. Inputs are built in memory, so
 * no files or settings are involved.
 */
#include "core/data/KillCounts.h"
#include "core/data/ZoneCatalogue.h"
#include "core/views/ZonePanelLogic.h"

#include <QTest>

using TCounts = QList<QPair<int, int>>;

class TestZonePanelLogic : public QObject
{
    Q_OBJECT

private slots:
    void showComboItems_data();
    void showComboItems();
    void bestHuntingPick_data();
    void bestHuntingPick();
    void compareRows_data();
    void compareRows();
    void metCreature_data();
    void metCreature();
    void barPatronsStayInRange();
    void headerClicks();
};

namespace {

// Builds a list entry; a zone counts as a sub zone exactly when a parent is named, so the flag and
// the parent cannot disagree.
TZoneObj Zone(const QString& name, const QString& levels, const QString& parent = {})
{
    return TZoneObj{name, levels, parent, !parent.isEmpty()};
}

} // namespace

void TestZonePanelLogic::showComboItems_data()
{
    QTest::addColumn<bool>("bestHunting");
    QTest::addColumn<QStringList>("texts");
    QTest::addColumn<QList<int>>("zoneIndexes");
    // Best hunting offers main zones only, after two fixed entries with index -1. The index points
    // into the full zone list, not into the entries shown: Swamp is 3 because Glade and Thicket
    // hold 1 and 2.
    QTest::newRow("best hunting") << true
                                  << QStringList{"- None -", "- Active Zone -", " Forest 1-5",
                                                 " Swamp ?"}
                                  << QList<int>{-1, -1, 0, 3};
    QTest::newRow("kill") << false << QStringList{"- None -",       " Forest 1-5", " - Glade 3-4",
                                                  " - Thicket 4-5", " Swamp ?",    " - Bog 2-6"}
                          << QList<int>{-1, 0, 1, 2, 3, 4};
}

void TestZonePanelLogic::showComboItems()
{
    QFETCH(bool, bestHunting);
    QFETCH(QStringList, texts);
    QFETCH(QList<int>, zoneIndexes);
    TZoneList zones;
    zones.Add(Zone("Forest", "1-5"));
    zones.Add(Zone("Glade", "3-4", "Forest"));
    zones.Add(Zone("Thicket", "4-5", "Forest"));
    zones.Add(Zone("Swamp", "?"));
    zones.Add(Zone("Bog", "2-6", "Swamp"));

    QStringList gotTexts;
    QList<int> gotIndexes;
    for (const TShowComboItem& item : ShowComboItems(zones, bestHunting)) {
        gotTexts.append(item.Text);
        gotIndexes.append(item.ZoneIndex);
    }
    QCOMPARE(gotTexts, texts);
    QCOMPARE(gotIndexes, zoneIndexes);
}

void TestZonePanelLogic::bestHuntingPick_data()
{
    QTest::addColumn<QStringList>("names");
    QTest::addColumn<TCounts>("counts");
    QTest::addColumn<bool>("includeHost");
    QTest::addColumn<QString>("best");
    QTest::addColumn<QString>("second");
    const QStringList abc{"A", "B", "C"};
    // C leads with 7; A and B tie at 5, and the one listed earlier takes second place.
    QTest::newRow("ties rank the earlier first")
        << abc << TCounts{{5, 0}, {5, 0}, {7, 0}} << true << "C"
        << "A";
    QTest::newRow("zeros never qualify")
        << QStringList{"A", "B"} << TCounts{{0, 0}, {0, 0}} << true << ""
        << "";
    QTest::newRow("one creature") << QStringList{"A"} << TCounts{{0, 3}} << true << "A"
                                  << "";
    // B holds second place with 1 until C comes with 4, so second place has to be replaced even
    // when the best stays.
    QTest::newRow("later second place") << abc << TCounts{{9, 0}, {1, 0}, {4, 0}} << true << "A"
                                        << "C";
    // The pairs are host count, then local count. Without the host A has 1, B 2 and C 0; with it,
    // in the next row, A has 51, B 2 and C 9.
    QTest::newRow("host counts left out") << abc << TCounts{{50, 1}, {0, 2}, {9, 0}} << false << "B"
                                          << "A";
    QTest::newRow("host and local summed") << abc << TCounts{{50, 1}, {0, 2}, {9, 0}} << true << "A"
                                           << "C";
    // A's two counts add up to 4294967294, which a 32-bit int cannot hold; the sum needs a wider
    // type or A would fall behind B.
    QTest::newRow("near the integer limit")
        << QStringList{"A", "B"} << TCounts{{2147483647, 2147483647}, {2147483647, 0}} << true
        << "A"
        << "B";
}

void TestZonePanelLogic::bestHuntingPick()
{
    QFETCH(QStringList, names);
    QFETCH(TCounts, counts);
    QFETCH(bool, includeHost);
    QFETCH(QString, best);
    QFETCH(QString, second);
    TDataList rows;
    for (int i = 0; i < names.size(); ++i)
        rows.AddItem(names.at(i), counts.at(i).first, counts.at(i).second);
    const TBestHunting pick = PickBestHunting(rows, includeHost);
    QCOMPARE(pick.Best, best);
    QCOMPARE(pick.Second, second);
}

void TestZonePanelLogic::compareRows_data()
{
    QTest::addColumn<QStringList>("a");
    QTest::addColumn<QStringList>("b");
    QTest::addColumn<int>("column");
    QTest::addColumn<int>("ascending");
    const QStringList beast{"Beast", "10", "0", "10", "0"};
    const QStringList undead{"undead", "3", "4", "7", "0"};
    QTest::newRow("names A to Z") << beast << undead << 0 << -1;
    QTest::newRow("names ignore case") << QStringList{"beast"} << QStringList{"BEAST"} << 0 << 0;
    // é and É stay different because case is folded for A to Z alone; é has the higher code (E9
    // against C9) and so comes after.
    QTest::newRow("names only fold A to Z")
        << QStringList{"\u00e9"} << QStringList{"\u00c9"} << 0 << 1;
    // Number columns put the larger value first even in ascending order, the reverse of the name
    // column: 10 before 7 gives -1.
    QTest::newRow("larger number first") << beast << undead << 3 << -1;
    QTest::newRow("smaller number after") << undead << beast << 3 << 1;
    QTest::newRow("equal numbers") << beast << undead << 4 << 0;
    // Compared as text, "9" would be larger than "10" and come first; as a number it comes after.
    QTest::newRow("numbers not text") << QStringList{"x", "9"} << QStringList{"y", "10"} << 1 << 1;
    QTest::newRow("non-integer counts 0")
        << QStringList{"x", "Beast"} << QStringList{"y", "1"} << 1 << 1;
    QTest::newRow("names in number column equal")
        << QStringList{"x", "Beast"} << QStringList{"y", "Undead"} << 1 << 0;
    // A row such as "No data" has no cell to compare, so it counts as equal to any other row,
    // whichever side it is on.
    QTest::newRow("first lacks the column") << QStringList{"No data"} << beast << 3 << 0;
    QTest::newRow("second lacks the column") << beast << QStringList{"No data"} << 3 << 0;
}

void TestZonePanelLogic::compareRows()
{
    QFETCH(QStringList, a);
    QFETCH(QStringList, b);
    QFETCH(int, column);
    QFETCH(int, ascending);
    QCOMPARE(CompareZoneRows(a, b, column, false), ascending);
    // Descending is the exact negative of ascending, so equal rows give 0 both ways.
    QCOMPARE(CompareZoneRows(a, b, column, true), -ascending);
}

void TestZonePanelLogic::metCreature_data()
{
    QTest::addColumn<QString>("row");
    QTest::addColumn<QString>("creature");
    QTest::addColumn<bool>("met");
    QTest::newRow("same name") << "Undead"
                               << "Undead" << true;
    // The row has to begin with the creature's name, so extra words after it are allowed but words
    // before it are not.
    QTest::newRow("longer name") << "Undead Horde"
                                 << "Undead" << true;
    QTest::newRow("other case") << "undead"
                                << "Undead" << false;
    QTest::newRow("shorter name") << "Und"
                                  << "Undead" << false;
    // Any text begins with the empty text, so a missing creature needs its own check or every row
    // would match.
    QTest::newRow("no creature") << "Undead"
                                 << "" << false;
    QTest::newRow("inside the name") << "Lesser Undead"
                                     << "Undead" << false;
}

void TestZonePanelLogic::metCreature()
{
    QFETCH(QString, row);
    QFETCH(QString, creature);
    QFETCH(bool, met);
    QCOMPARE(IsMetCreature(row, creature), met);
}

void TestZonePanelLogic::barPatronsStayInRange()
{
    QSet<int> seen;
    // The draw is random, so the limits 2 and 71 are checked over many draws; the count of
    // different values below catches a draw that got stuck on a few numbers.
    for (int i = 0; i < 2000; ++i) {
        const int patrons = DrawBarPatrons();
        QVERIFY2(patrons >= 2 && patrons <= 71, qPrintable(QString::number(patrons)));
        seen.insert(patrons);
    }
    QVERIFY(seen.size() > 10);
}

void TestZonePanelLogic::headerClicks()
{
    // Both variables are read and changed by the call. A click on another column selects it and
    // goes back to ascending; a click on the current column turns the direction round.
    int column = 0;
    bool descending = false;
    ApplyHeaderClick(3, column, descending);
    QCOMPARE(column, 3);
    QCOMPARE(descending, false);
    ApplyHeaderClick(3, column, descending);
    QCOMPARE(descending, true);
    ApplyHeaderClick(0, column, descending);
    QCOMPARE(column, 0);
    QCOMPARE(descending, false);
    ApplyHeaderClick(0, column, descending);
    QCOMPARE(descending, true);
}

QTEST_GUILESS_MAIN(TestZonePanelLogic)
#include "TestZonePanelLogic.moc"
