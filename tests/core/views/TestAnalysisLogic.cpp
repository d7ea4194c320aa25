/*
 * Puts the calculations behind the analysis view through data tables: splitting the creature list,
 * working out a zone's cells, choosing shades, filtering rows and judging how sure a share is. A
 * _data slot names the columns and rows, and the slot of the same name fetches one row and
 * compares. Qt Test calls init and cleanup around each data row, so a test starts from new
 * settings and changes just the fields its function reads. Kill lists are built in memory, without
 * count files.
 */
#include "MemorySecretStore.h"
#include "core/data/KillCounts.h"
#include "core/data/ZoneCatalogue.h"
#include "core/settings/Settings.h"
#include "core/views/AnalysisLogic.h"

#include <QLocale>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

namespace {

// One row of a zone's kill list. The tables fill it by position as {creature, host, local}; the
// two numbers share a type, so swapping them would compile and only show in the local-only rows.
struct TKill
{
    QString Creature;
    int Host = 0;
    int Local = 0;
};
using TKills = QList<TKill>;

// Appends to the list without clearing it, so each test hands in a new one. The order of the rows
// is kept apart from the order of the creature list, which the tie row depends on.
void Fill(TDataList& list, const TKills& kills)
{
    for (const TKill& kill : kills)
        list.AddItem(kill.Creature, kill.Host, kill.Local);
}

// Beast 30 and Undead 10, host and local together.
const TKills ForestGlade = {{"Beast", 20, 10}, {"Undead", 4, 6}};

} // namespace

// addColumn and QFETCH pass values through Qt's metatype system, which has to know these types
// before the class below uses them. The macro specialises a Qt template and so stands outside the
// unnamed namespace.
Q_DECLARE_METATYPE(TKills)
Q_DECLARE_METATYPE(TAnalysisShade)

class TestAnalysisLogic : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup() { QLocale::setDefault(QLocale::c()); }

    void splitCommaText_data();
    void splitCommaText();
    void cells_data();
    void cells();
    void shareShade_data();
    void shareShade();
    void totalShadeAndColours();
    void rowFilter_data();
    void rowFilter();
    void beerRealm();
    void shareRanges();
    void bestUncertain_data();
    void bestUncertain();
    void levelsKey_data();
    void levelsKey();

private:
    // One folder and one secret store serve the whole run. FSettings is declared last and is
    // therefore destroyed first, while the folder and store it was built with still exist.
    QTemporaryDir FDir;
    TMemorySecretStore FSecrets;
    std::unique_ptr<TSettings> FSettings;
};

// Replaces the settings object before every data row, so a threshold or switch set by one row
// cannot reach the next. The C locale comes first because the expected texts use a decimal point.
void TestAnalysisLogic::init()
{
    QLocale::setDefault(QLocale::c());
    FSettings = std::make_unique<TSettings>(FDir.filePath("QuillmoorLogger"), FSecrets);
    FSettings->ReadValues();
}

void TestAnalysisLogic::splitCommaText_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QStringList>("items");

    QTest::newRow("default list") << "Beast,Construct,Undead"
                                  << QStringList{"Beast", "Construct", "Undead"};
    QTest::newRow("blanks split too") << "Beast Undead" << QStringList{"Beast", "Undead"};
    // Blanks next to a comma belong to that one separator: two items come out, with no empty ones
    // at the ends.
    QTest::newRow("blanks around commas") << "  Beast , Undead  " << QStringList{"Beast", "Undead"};
    // Quotes keep a blank or comma inside an item; without them "Giant kin" would become two
    // creatures.
    QTest::newRow("quoted blanks and commas")
        << "\"Giant kin\",\"Goo, green\",Fae" << QStringList{"Giant kin", "Goo, green", "Fae"};
    // Inside a quoted item two quotes stand for one, and the outer pair is dropped.
    QTest::newRow("doubled quote") << "\"The \"\"Old\"\" One\"" << QStringList{"The \"Old\" One"};
    // An open quote takes everything up to the end of the text, including the blank.
    QTest::newRow("quote left open") << "Beast,\"Goo green" << QStringList{"Beast", "Goo green"};
    // A quote opens an item only at its start; after other characters it is kept as an ordinary
    // character.
    QTest::newRow("quote inside a word") << "Go\"o,Fae" << QStringList{"Go\"o", "Fae"};
    // The closing quote ends the item by itself, so x starts a new one although no separator
    // stands between them.
    QTest::newRow("text after a closing quote") << "\"Goo\"x" << QStringList{"Goo", "x"};
    QTest::newRow("empty quotes") << "\"\",Fae" << QStringList{"", "Fae"};
    QTest::newRow("empty item between commas") << "Beast,,Fae" << QStringList{"Beast", "", "Fae"};
    // A comma promises a further item, so one at the end gives an empty last item, while the empty
    // text below gives no items.
    QTest::newRow("trailing comma") << "Beast," << QStringList{"Beast", ""};
    // Control characters separate like blanks. The escape \x01 ends before the G because G is no
    // hex digit; a letter from A to F there would be read as part of the number.
    QTest::newRow("tab and control characters")
        << "Beast\tFae\x01Goo" << QStringList{"Beast", "Fae", "Goo"};
    QTest::newRow("empty") << "" << QStringList{};
    QTest::newRow("blanks only") << "   " << QStringList{};
}

void TestAnalysisLogic::splitCommaText()
{
    QFETCH(QString, text);
    QFETCH(QStringList, items);
    QCOMPARE(SplitCommaText(text), items);
}

// Each row holds the expectation for both column modes: creatureCells has one text per listed
// type, in list order, and bestCells has two texts whatever the length of the list.
void TestAnalysisLogic::cells_data()
{
    QTest::addColumn<TKills>("kills");
    QTest::addColumn<QString>("creatures");
    QTest::addColumn<bool>("includeHost");
    QTest::addColumn<int>("minimum");
    QTest::addColumn<QStringList>("creatureCells");
    QTest::addColumn<QStringList>("bestCells");

    // Beast has 30 of 40 kills, so 75.00. Fae has no row in the zone and shows a bare "0", not
    // "0.00".
    QTest::newRow("shares") << ForestGlade << "Beast,Undead,Fae" << true << 25
                            << QStringList{"75.00", "25.00", "0"}
                            << QStringList{"Beast (75.00)", "Undead (25.00)"};
    // The total of 40 is under 50, so even creatures with kills show "0", and the best cells lose
    // their names.
    QTest::newRow("below minimum")
        << ForestGlade << "Beast,Undead,Fae" << true << 50 << QStringList{"0", "0", "0"}
        << QStringList{" (0.00)", " (0.00)"};
    // The minimum is inclusive: a total of exactly 40 still gives shares.
    QTest::newRow("at minimum") << ForestGlade << "Beast,Undead" << true << 40
                                << QStringList{"75.00", "25.00"}
                                << QStringList{"Beast (75.00)", "Undead (25.00)"};
    // Local alone: Beast 10 and Undead 6 of 16.
    QTest::newRow("local counts only")
        << ForestGlade << "Undead,Beast" << false << 10 << QStringList{"37.50", "62.50"}
        << QStringList{"Beast (62.50)", "Undead (37.50)"};
    // The total counts every row, listed or not; names match exactly.
    QTest::newRow("other spelling counts in the total only")
        << TKills{{"beast", 30, 0}, {"Undead", 10, 0}} << "Beast,Undead" << true << 25
        << QStringList{"0", "25.00"} << QStringList{"Undead (25.00)", " (0.00)"};
    // Each has 10 of 30. The creature list decides, not the order of the kill rows, in which Fae
    // comes first.
    QTest::newRow("ties go to the earlier listed")
        << TKills{{"Fae", 10, 0}, {"Beast", 10, 0}, {"Goo", 10, 0}} << "Goo,Fae,Beast" << true << 0
        << QStringList{"33.33", "33.33", "33.33"} << QStringList{"Goo (33.33)", "Fae (33.33)"};
    // Fae holds second place with 10 until Goo arrives with 40, so a filled second place must
    // still be replaceable.
    QTest::newRow("second overtaken by a later one")
        << TKills{{"Beast", 50, 0}, {"Fae", 10, 0}, {"Goo", 40, 0}} << "Beast,Fae,Goo" << true << 0
        << QStringList{"50.00", "10.00", "40.00"} << QStringList{"Beast (50.00)", "Goo (40.00)"};
    // Fae has a row, which gives "0.00" in its own column, but a count of 0 does not earn it
    // second place, even with no minimum.
    QTest::newRow("a count of 0 never qualifies")
        << TKills{{"Beast", 40, 0}, {"Fae", 0, 0}} << "Beast,Fae" << true << 0
        << QStringList{"100.00", "0.00"} << QStringList{"Beast (100.00)", " (0.00)"};
    // The total of 40 passes the minimum; the zeros come from the missing creatures alone.
    QTest::newRow("none of the listed types")
        << TKills{{"Goo", 40, 0}} << "Beast,Fae" << true << 25 << QStringList{"0", "0"}
        << QStringList{" (0.00)", " (0.00)"};
    QTest::newRow("zone without rows") << TKills{} << "Beast" << true << 25 << QStringList{"0"}
                                       << QStringList{" (0.00)", " (0.00)"};
    // Rows that all hold 0 (after a merge, local counts alone) with no minimum: no share of
    // nothing, and nothing fails.
    QTest::newRow("zone total of 0")
        << TKills{{"Beast", 30, 0}, {"Undead", 10, 0}} << "Beast,Undead" << false << 0
        << QStringList{"0.00", "0.00"} << QStringList{" (0.00)", " (0.00)"};
    // Without types there are no creature cells, yet the two best cells remain, so the number of
    // columns in that mode does not depend on the list.
    QTest::newRow("no creature types")
        << ForestGlade << "" << true << 25 << QStringList{} << QStringList{" (0.00)", " (0.00)"};
    QTest::newRow("quoted name") << TKills{{"Giant kin", 3, 0}, {"Goo", 1, 0}}
                                 << "\"Giant kin\",Goo" << true << 0
                                 << QStringList{"75.00", "25.00"}
                                 << QStringList{"Giant kin (75.00)", "Goo (25.00)"};
}

// Checks the same kill list in both column modes. AnalysisCells gives the numbers and
// AnalysisCellText turns each into its text, with the same type list passed to both.
void TestAnalysisLogic::cells()
{
    QFETCH(TKills, kills);
    QFETCH(QString, creatures);
    QFETCH(bool, includeHost);
    QFETCH(int, minimum);
    QFETCH(QStringList, creatureCells);
    QFETCH(QStringList, bestCells);

    TDataList list;
    Fill(list, kills);
    FSettings->IncludeHostData = includeHost;
    FSettings->AnalyzeMinimumKills = minimum;
    const QStringList types = SplitCommaText(creatures);
    for (const bool best : {false, true}) {
        // Has to be set before AnalysisCells runs, which reads the mode from the settings;
        // AnalysisCellText gets it as an argument, and the two must agree.
        FSettings->BestHuntingColumns = best;
        QStringList texts;
        for (const TAnalysisCell& cell : AnalysisCells(list, types, *FSettings)) {
            const QString text = AnalysisCellText(cell, types, best);
            texts.append(text);
            // The share a cell sorts and is coloured by is the number it shows.
            const QString number = best ? text.mid(text.lastIndexOf(u'(') + 1).chopped(1) : text;
            // For "Beast (75.00)" the text after the last bracket is "75.00)", and chopping one
            // character leaves 75.00. QCOMPARE allows only a tiny relative difference for doubles,
            // so 10 of 30 must be stored as 33.33, not as 33.333 and so on.
            QCOMPARE(cell.Share, number.toDouble());
        }
        QCOMPARE(texts, best ? bestCells : creatureCells);
    }
}

// The highest threshold gives green and the high one blue. Row names such as "40/25" give them in
// that order, and a threshold is reached by a share equal to it.
void TestAnalysisLogic::shareShade_data()
{
    QTest::addColumn<bool>("useHighest");
    QTest::addColumn<int>("highest");
    QTest::addColumn<bool>("useHigh");
    QTest::addColumn<int>("high");
    QTest::addColumn<double>("share");
    QTest::addColumn<TAnalysisShade>("shade");

    const auto plain = TAnalysisShade::Plain;
    const auto blue = TAnalysisShade::Blue;
    const auto green = TAnalysisShade::Green;
    QTest::newRow("40/25: 75 green") << true << 40 << true << 25 << 75.0 << green;
    QTest::newRow("40/25: 40 green") << true << 40 << true << 25 << 40.0 << green;
    QTest::newRow("40/25: 39.99 blue") << true << 40 << true << 25 << 39.99 << blue;
    QTest::newRow("40/25: 25 blue") << true << 40 << true << 25 << 25.0 << blue;
    QTest::newRow("40/25: 24.99 plain") << true << 40 << true << 25 << 24.99 << plain;
    // The larger threshold's colour wins when both pass.
    QTest::newRow("20/30: 75 blue") << true << 20 << true << 30 << 75.0 << blue;
    // 25 reaches 20 but not 30, so only green applies. The row above reaches both and takes the
    // blue of 30.
    QTest::newRow("20/30: 25 green") << true << 20 << true << 30 << 25.0 << green;
    QTest::newRow("20/30: 19 plain") << true << 20 << true << 30 << 19.0 << plain;
    QTest::newRow("equal: blue wins") << true << 30 << true << 30 << 30.0 << blue;
    QTest::newRow("green only: 40") << true << 40 << false << 25 << 40.0 << green;
    // 30 would reach the blue threshold of 25, but that one is switched off and must not count.
    QTest::newRow("green only: 30") << true << 40 << false << 25 << 30.0 << plain;
    QTest::newRow("blue only: 75") << false << 40 << true << 25 << 75.0 << blue;
    QTest::newRow("blue only: 24") << false << 40 << true << 25 << 24.0 << plain;
    QTest::newRow("neither") << false << 40 << false << 25 << 90.0 << plain;
    // 0 is at least 0, so a threshold of 0 shades even zones without that creature.
    QTest::newRow("threshold 0 takes a 0") << false << 40 << true << 0 << 0.0 << blue;
}

// Sets all four fields because the shade depends on both switches and both numbers together.
void TestAnalysisLogic::shareShade()
{
    QFETCH(bool, useHighest);
    QFETCH(int, highest);
    QFETCH(bool, useHigh);
    QFETCH(int, high);
    QFETCH(double, share);
    QFETCH(TAnalysisShade, shade);
    FSettings->UseAnalyzeHighest = useHighest;
    FSettings->AnalyzeHighestPercent = highest;
    FSettings->UseAnalyzeHigh = useHigh;
    FSettings->AnalyzeHighPercent = high;
    QCOMPARE(ShareShade(share, *FSettings), shade);
}

// Covers the red mark for small totals and the colour values. A total is red only when strictly
// below the minimum, so 49 is red and 50 is plain, and only while the setting is on.
void TestAnalysisLogic::totalShadeAndColours()
{
    FSettings->AnalyzeMinimumKills = 50;
    FSettings->ColorBelowMinimumKills = true;
    QCOMPARE(TotalShade(49, *FSettings), TAnalysisShade::Red);
    QCOMPARE(TotalShade(0, *FSettings), TAnalysisShade::Red);
    QCOMPARE(TotalShade(50, *FSettings), TAnalysisShade::Plain);
    FSettings->ColorBelowMinimumKills = false;
    QCOMPARE(TotalShade(0, *FSettings), TAnalysisShade::Plain);

    // The second argument picks one of two tones: even numbers give the darker one and odd numbers
    // the lighter, as 0 and 3 do here. The expected value is wrapped in an optional because
    // QCOMPARE wants the same type on both sides.
    QCOMPARE(ShadeColor(TAnalysisShade::Red, 0), std::optional<quint32>(0xF69C9C));
    QCOMPARE(ShadeColor(TAnalysisShade::Red, 3), std::optional<quint32>(0xFFAAAA));
    QCOMPARE(ShadeColor(TAnalysisShade::Green, 2), std::optional<quint32>(0xBBEEBB));
    QCOMPARE(ShadeColor(TAnalysisShade::Green, 1), std::optional<quint32>(0xCCFFCC));
    QCOMPARE(ShadeColor(TAnalysisShade::Blue, 0), std::optional<quint32>(0xBBBBEE));
    QCOMPARE(ShadeColor(TAnalysisShade::Blue, 5), std::optional<quint32>(0xCCCCFF));
    // Plain has no colour of its own, for even or odd numbers, and is reported as an empty
    // optional.
    QVERIFY(!ShadeColor(TAnalysisShade::Plain, 4));
    QVERIFY(!ShadeColor(TAnalysisShade::Plain, 1));
}

// A filter hides the rows that match it. The comparison is an index: 0 is <=, 1 is >= and 2 is ==.
void TestAnalysisLogic::rowFilter_data()
{
    QTest::addColumn<bool>("filterOn");
    QTest::addColumn<int>("comparison");
    QTest::addColumn<QString>("value");
    QTest::addColumn<int>("total");
    QTest::addColumn<bool>("hidden");

    QTest::newRow("<= 25: 25") << true << 0 << "25" << 25 << true;
    QTest::newRow("<= 25: 0") << true << 0 << "25" << 0 << true;
    QTest::newRow("<= 25: 26") << true << 0 << "25" << 26 << false;
    QTest::newRow(">= 25: 25") << true << 1 << "25" << 25 << true;
    QTest::newRow(">= 25: 24") << true << 1 << "25" << 24 << false;
    QTest::newRow("== 25: 25") << true << 2 << "25" << 25 << true;
    QTest::newRow("== 25: 24") << true << 2 << "25" << 24 << false;
    QTest::newRow("== 25: 26") << true << 2 << "25" << 26 << false;
    // With -1, no entry chosen, the filter works as == and does not switch off.
    QTest::newRow("nothing selected is ==") << true << -1 << "25" << 25 << true;
    QTest::newRow("nothing selected, other total") << true << -1 << "25" << 20 << false;
    // 0 >= -5 holds, so a negative number is accepted as a value.
    QTest::newRow("negative number") << true << 1 << "-5" << 0 << true;
    // 0 <= 25 would hide the row, so the result shows that the switch alone decides here.
    QTest::newRow("filter off") << false << 0 << "25" << 0 << false;
    // An invalid number switches the filter off.
    QTest::newRow("-99") << true << 0 << "-99" << -100 << false;
    // In this row and the three after it a total of 0 would be hidden if the text were read as 0
    // or by its leading digits. The last value is one more than a 32-bit int can hold.
    QTest::newRow("letters") << true << 0 << "abc" << 0 << false;
    QTest::newRow("empty") << true << 0 << "" << 0 << false;
    QTest::newRow("number and letters") << true << 0 << "25x" << 0 << false;
    QTest::newRow("past 32 bits") << true << 0 << "2147483648" << 0 << false;
}

void TestAnalysisLogic::rowFilter()
{
    QFETCH(bool, filterOn);
    QFETCH(int, comparison);
    QFETCH(QString, value);
    QFETCH(int, total);
    QFETCH(bool, hidden);
    QCOMPARE(RowHiddenByFilter(filterOn, comparison, value, total), hidden);
}

// The realm is recognised by name without regard to case, and its zones are hidden only while the
// flag is true.
void TestAnalysisLogic::beerRealm()
{
    TZoneObj main;
    main.Name = "Beer Dragon Realms";
    TZoneObj otherCase;
    otherCase.Name = "BEER dragon realms";
    TZoneObj sub;
    sub.Name = "Brewery";
    sub.Parent = "beer Dragon Realms";
    sub.AmSubZone = true;
    // A sub-zone is judged by its parent, not by its own name.
    TZoneObj namedLikeIt;
    namedLikeIt.Name = "Beer Dragon Realms";
    namedLikeIt.Parent = "Forest";
    namedLikeIt.AmSubZone = true;
    TZoneObj forest;
    forest.Name = "Forest";

    for (const TZoneObj* zone : {&main, &otherCase, &sub}) {
        QVERIFY(HiddenBeerRealm(*zone, true));
        QVERIFY(!HiddenBeerRealm(*zone, false));
    }
    QVERIFY(!HiddenBeerRealm(namedLikeIt, true));
    QVERIFY(!HiddenBeerRealm(forest, true));
}

// Checks the counts kept behind the cells and the texts that give a share's likely range.
void TestAnalysisLogic::shareRanges()
{
    TDataList list;
    Fill(list, ForestGlade);
    FSettings->AnalyzeMinimumKills = 50;
    // Below the minimum the cells show "0", but their counts stay for the range.
    FSettings->BestHuntingColumns = false;
    // The cells follow the list passed in, not the order of the kill rows: Undead 10, Fae 0, Beast
    // 30, each with the zone total of 40.
    const std::vector<TAnalysisCell> counts =
        AnalysisCells(list, {"Undead", "Fae", "Beast"}, *FSettings);
    QCOMPARE(counts.size(), size_t(3));
    QCOMPARE(counts[0].Count.Count, 10);
    QCOMPARE(counts[1].Count.Count, 0);
    QCOMPARE(counts[2].Count.Count, 30);
    QCOMPARE(counts[2].Count.Total, 40);
    FSettings->BestHuntingColumns = true;
    // Best cells are ordered by count, so Beast with 30 comes first although Undead is listed
    // first.
    const std::vector<TAnalysisCell> best = AnalysisCells(list, {"Undead", "Beast"}, *FSettings);
    QCOMPARE(best.size(), size_t(2));
    QCOMPARE(best[0].Count.Count, 30);
    QCOMPARE(best[1].Count.Count, 10);

    // The bounds agree with a 95 % Wilson score interval. For 30 of 40 it runs from 59.8 to 85.8,
    // not evenly around 75, and with no kills it covers everything from 0 to 100.
    QCOMPARE(ShareRangeToolTip({412, 1784}), QString("23.09 % (21.2–25.1 %) of 1784 kills"));
    QCOMPARE(CellWithRange("Beast (75.00)", {30, 40}), QString("Beast (75.00) [59.8–85.8]"));
    QCOMPARE(CellWithRange("0", {0, 0}), QString("0 [0–100]"));
}

// The results fit a test for overlapping ranges. 30 and 10 of 40 give 59.8–85.8 and 14.2–40.2,
// which are apart; 5 and 0 of 25 give about 8.9–39.1 and 0–13.3, which overlap.
void TestAnalysisLogic::bestUncertain_data()
{
    QTest::addColumn<qint64>("best");
    QTest::addColumn<qint64>("second");
    QTest::addColumn<qint64>("total");
    QTest::addColumn<bool>("uncertain");
    // The casts are needed because a value must have exactly the type of its column; a plain int
    // does not match qint64.
    QTest::newRow("30 and 10 of 40") << qint64(30) << qint64(10) << qint64(40) << false;
    QTest::newRow("3 and 2 of 5") << qint64(3) << qint64(2) << qint64(5) << true;
    QTest::newRow("412 and 380 of 1784") << qint64(412) << qint64(380) << qint64(1784) << true;
    QTest::newRow("900 and 700 of 1784") << qint64(900) << qint64(700) << qint64(1784) << false;
    // Five of 25 and nothing else: the others may still have been unlucky.
    QTest::newRow("5 and none of 25") << qint64(5) << qint64(0) << qint64(25) << true;
    QTest::newRow("20 and none of 25") << qint64(20) << qint64(0) << qint64(25) << false;
    // Both ranges would be 0–100 and overlap fully, but without kills there is no best creature to
    // doubt.
    QTest::newRow("nothing at all") << qint64(0) << qint64(0) << qint64(0) << false;
}

void TestAnalysisLogic::bestUncertain()
{
    QFETCH(qint64, best);
    QFETCH(qint64, second);
    QFETCH(qint64, total);
    // QTEST compares with the named column directly, so the expected value needs no QFETCH. Both
    // counts are taken of the same total.
    QTEST(BestUncertain({best, total}, {second, total}), "uncertain");
}

// The key is the number at the start of the levels text, used for ordering. Text without one gives
// -1, below the real levels.
void TestAnalysisLogic::levelsKey_data()
{
    QTest::addColumn<QString>("levels");
    QTest::addColumn<int>("key");
    QTest::newRow("two digits") << "12-15" << 12;
    QTest::newRow("one digit") << "5-8" << 5;
    QTest::newRow("unknown") << "?" << -1;
    QTest::newRow("empty") << "" << -1;
    // At most two digits are read, so 120 becomes 12 and not 120.
    QTest::newRow("three digits") << "120-125" << 12;
    QTest::newRow("one digit only") << "7" << 7;
}

void TestAnalysisLogic::levelsKey()
{
    QFETCH(QString, levels);
    QFETCH(int, key);
    QCOMPARE(LevelsKey(levels), key);
}

// Starts the tests with a QCoreApplication, so no display is needed. The moc file is included
// below because the Q_OBJECT class is defined in this source file.
QTEST_GUILESS_MAIN(TestAnalysisLogic)
#include "TestAnalysisLogic.moc"
