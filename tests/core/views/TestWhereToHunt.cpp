/*
 * Checks how zones are ranked for hunting one creature and how the places to rank are gathered.
 * Two tests hand made-up counts straight to the ranking and to the estimate of further kills
 * needed; the other two gather places, once from ini files in a temporary directory and once from
 * a list of kill records. Gathering keeps a zone that has kills but none of the creature, while
 * ranking drops it. The tests share no state, so their order does not matter.
 */
#include "core/views/WhereToHunt.h"

#include "MemorySecretStore.h"
#include "TestFiles.h"
#include "core/data/CountsSnapshot.h"
#include "core/data/KillCounts.h"
#include "core/data/ZoneCatalogue.h"
#include "core/settings/Settings.h"

#include <QTemporaryDir>
#include <QTest>

class TestWhereToHunt : public QObject
{
    Q_OBJECT

private slots:
    void ranking();
    // Qt Test does not run a slot ending in _data as a test: it fills the table, and tellApart
    // then runs once for each row.
    void tellApart_data();
    void tellApart();
    void placesFromTheFiles();
    void placesFromASpan();
};

void TestWhereToHunt::ranking()
{
    // The order follows the lower end of the 95 % range, not the plain share: Darkwood 76.3, Glade
    // 59.8, Tiny Cave 43.9. Bog has no kill of the creature and drops out, so three of the four
    // remain.
    const std::vector<THuntingPlace> ranked = RankHuntingPlaces({
        {"Tiny Cave", "", 3, 3},
        {"Darkwood", "", 400, 500},
        {"Bog", "", 0, 50},
        {"Glade", "", 30, 40},
    });
    QCOMPARE(ranked.size(), size_t(3));
    // 3 of 3 is 100 %, but its range reaches down to 44 %; 400 of 500 is surely near 80 %.
    QCOMPARE(ranked[0].ZoneName, QString("Darkwood"));
    QCOMPARE(ranked[1].ZoneName, QString("Glade"));
    QCOMPARE(ranked[2].ZoneName, QString("Tiny Cave"));
}

void TestWhereToHunt::tellApart_data()
{
    QTest::addColumn<qint64>("count1");
    QTest::addColumn<qint64>("total1");
    QTest::addColumn<qint64>("count2");
    QTest::addColumn<qint64>("total2");
    QTest::addColumn<qint64>("more");
    QTest::newRow("apart already")
        << qint64(400) << qint64(500) << qint64(30) << qint64(300) << qint64(0);
    // No number of further kills parts two equal shares, so the result is empty; the table writes
    // that as -1, matching value_or(-1) in tellApart.
    QTest::newRow("equal shares never part")
        << qint64(5) << qint64(10) << qint64(50) << qint64(100) << qint64(-1);
    // 60 % against 50 %: the two half widths, about 1.96 √(p(1-p)/n) each, must add up to
    // less than the 10 % between them: n about 381, 371 more than the 10 of each.
    QTest::newRow("60 % and 50 %")
        << qint64(6) << qint64(10) << qint64(5) << qint64(10) << qint64(371);
    QTest::newRow("either order") << qint64(5) << qint64(10) << qint64(6) << qint64(10)
                                  << qint64(371);
}

void TestWhereToHunt::tellApart()
{
    QFETCH(qint64, count1);
    QFETCH(qint64, total1);
    QFETCH(qint64, count2);
    QFETCH(qint64, total2);
    QFETCH(qint64, more);
    const THuntingPlace first{"A", "", count1, total1};
    const THuntingPlace second{"B", "", count2, total2};
    const std::optional<qint64> kills = KillsToTellApart(first, second);
    QCOMPARE(kills.value_or(-1), more);
    // The shares 0.6 and 0.5 are written out here, so a new row that expects a positive number
    // must use the same two shares, or this check has to compute them from the row.
    if (more > 0) {
        // One kill fewer would not do.
        QVERIFY(WilsonRangeOfShare(0.6, double(total1 + more - 1)).Low <=
                WilsonRangeOfShare(0.5, double(total2 + more - 1)).High);
        QVERIFY(WilsonRangeOfShare(0.6, double(total1 + more)).Low >
                WilsonRangeOfShare(0.5, double(total2 + more)).High);
    }
}

void TestWhereToHunt::placesFromTheFiles()
{
    QTemporaryDir dir;
    const QString program = dir.filePath("QuillmoorLogger");
    QVERIFY(WriteFileBytes(dir.filePath("QuillmoorLogger_Zones.ini"),
                           "[Forest]\nLvl=1-5\nGlade=3-4\n[Caves]\nLvl=5-8\n[Empty]\nLvl=1\n"
                           "[Beer Dragon Realms]\nLvl=12\n"));
    // Host and local counts add up: Glade has 3 Beast here and 1 Goo in the local file, so 3 of 4.
    // Empty has no kills and yields no place, and the Beer Dragon Realms stay out in spite of
    // their 9000.
    QVERIFY(WriteFileBytes(dir.filePath("QuillmoorLogger_Data.ini"),
                           "[Glade]\nBeast=3\n[Caves]\nBeast=400\nGoo=100\n"
                           "[Beer Dragon Realms]\nBeast=9000\n"));
    QVERIFY(WriteFileBytes(dir.filePath("QuillmoorLogger_DataLocal.ini"), "[Glade]\nGoo=1\n"));
    TMemorySecretStore secrets;
    TSettings config(program, secrets);
    config.ReadValues();
    TZoneCatalogue zones(program);
    TKillCounts data(program);
    const std::vector<THuntingPlace> places =
        HuntingPlaces("Beast", config, zones, *TCountsSnapshot::Read(data));
    QCOMPARE(places.size(), size_t(2));
    QCOMPARE(places[0].SubZoneName, QString("Glade"));
    QCOMPARE(places[0].ZoneName, QString("Forest"));
    QCOMPARE(places[0].Count, 3);
    QCOMPARE(places[0].Total, 4);
    QCOMPARE(places[1].ZoneName, QString("Caves"));
    QCOMPARE(places[1].Count, 400);
    // Without the host file only Glade's one local Goo is left: Glade stays with 0 of 1, and Caves
    // has no kills any more and goes.
    config.IncludeHostData = false;
    const std::vector<THuntingPlace> local =
        HuntingPlaces("Beast", config, zones, *TCountsSnapshot::Read(data));
    QCOMPARE(local.size(), size_t(1));
    QCOMPARE(local[0].Count, 0);
}

void TestWhereToHunt::placesFromASpan()
{
    // Records of one zone are summed and names are matched with their case: Darkwood's total is 4
    // + 1 + 5 = 10, but "beast" does not add to the 4 of "Beast".
    const std::vector<THuntingPlace> places = HuntingPlaces("Beast", {{"Darkwood", "Beast", 4},
                                                                      {"Bog", "Goo", 2},
                                                                      {"Darkwood", "Goo", 1},
                                                                      {"Darkwood", "beast", 5}});
    QCOMPARE(places.size(), size_t(2));
    QCOMPARE(places[0].ZoneName, QString("Darkwood"));
    QCOMPARE(places[0].Count, 4);
    QCOMPARE(places[0].Total, 10);
    QCOMPARE(places[1].ZoneName, QString("Bog"));
    QCOMPARE(places[1].Count, 0);
    QCOMPARE(places[1].Total, 2);
}

QTEST_GUILESS_MAIN(TestWhereToHunt)
#include "TestWhereToHunt.moc"
