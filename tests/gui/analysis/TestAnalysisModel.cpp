/*
 * Checks the model that serves the analysis table to a view: texts, alignment, fonts, tool tips
 * and colours of the cells, and what sorting does to an index that a view holds. Before each test
 * init writes counts for 2000 zones and loads them into a snapshot; Table then builds the rows
 * from that snapshot, the zone list and the settings. The model is given the same settings object,
 * so a later change to it shows in the colours without a new table.
 */
#include "gui/analysis/AnalysisModel.h"

#include "MemorySecretStore.h"
#include "TestFiles.h"
#include "core/data/CountsSnapshot.h"
#include "core/data/KillCounts.h"
#include "core/data/ZoneCatalogue.h"
#include "core/settings/Settings.h"

#include <QColor>
#include <QFont>
#include <QPersistentModelIndex>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

namespace {

// Zone i has Beast i % 100 of its 100 kills.
constexpr int LongListZones = 2000;

QString ZoneName(int zone)
{
    return QStringLiteral("Zone %1").arg(zone);
}

} // namespace

class TestAnalysisModel : public QObject
{
    Q_OBJECT

private slots:
    void init();

    void rolesOfTheCells();
    void coloursDeepInALongList();
    void sortKeepsTheCurrentRowOnItsZone();

private:
    TAnalysisTable Table(bool bestColumns);

    QTemporaryDir FDir;
    TMemorySecretStore FSecrets;
    std::unique_ptr<TSettings> FSettings;
    std::shared_ptr<const TCountsSnapshot> FCounts;
    TZoneList FZones;
};

// Runs before each test. The directory is shared by all tests and its files are written anew,
// while the settings are a new object, so that changes such as a minimum of 101 kills do not reach
// the next test.
void TestAnalysisModel::init()
{
    const QString program = FDir.filePath("QuillmoorLogger");
    QByteArray data;
    for (int zone = 0; zone < LongListZones; ++zone)
        data += QStringLiteral("[%1]\nBeast=%2\nUndead=%3\n")
                    .arg(ZoneName(zone))
                    .arg(zone % 100)
                    .arg(100 - zone % 100)
                    .toUtf8();
    QVERIFY(WriteFileBytes(FDir.filePath("QuillmoorLogger_Data.ini"), data));
    QVERIFY(WriteFileBytes(FDir.filePath("QuillmoorLogger_DataLocal.ini"), ""));
    FSettings = std::make_unique<TSettings>(program, FSecrets);
    FSettings->ReadValues();
    FSettings->AnalyzeCreatures = "Beast,Undead";
    FCounts = TCountsSnapshot::Read(TKillCounts(program));
    // The list is a member and outlives a test; without clearing, each test would add another 2000
    // zones.
    FZones.Clear();
    for (int zone = 0; zone < LongListZones; ++zone) {
        TZoneObj entry;
        entry.Name = ZoneName(zone);
        entry.LevelRange = QStringLiteral("1-5");
        FZones.Add(entry);
    }
}

TAnalysisTable TestAnalysisModel::Table(bool bestColumns)
{
    // Has to be set before the table is built: it decides whether columns 4 and 5 are Best and 2nd
    // Best or one column each for Beast and Undead.
    FSettings->BestHuntingColumns = bestColumns;
    return TAnalysisTable(*FCounts, FZones, *FSettings, {}, false);
}

void TestAnalysisModel::rolesOfTheCells()
{
    TAnalysisModel model(*FSettings);
    model.SetTable(Table(true));
    QCOMPARE(model.rowCount(), LongListZones);
    QCOMPARE(model.columnCount(), 6);
    QCOMPARE(model.headerData(4, Qt::Horizontal).toString(), QString("Best"));
    QCOMPARE(model.headerData(2, Qt::Horizontal, Qt::TextAlignmentRole).value<Qt::Alignment>(),
             Qt::AlignRight | Qt::AlignVCenter);
    QCOMPARE(model.index(0, 1).data(Qt::TextAlignmentRole).value<Qt::Alignment>(),
             Qt::AlignLeft | Qt::AlignVCenter);
    // Zone 49: Undead 51 against Beast 49 of 100, too close to tell apart.
    const QModelIndex best = model.index(49, 4);
    QCOMPARE(best.data().toString(), QString("Undead (51.00)"));
    QVERIFY(best.data(Qt::FontRole).value<QFont>().italic());
    QVERIFY(best.data(Qt::ToolTipRole).toString().contains("Not yet certain"));
    // The mark for an uncertain best belongs to the Best column alone; an invalid value leaves the
    // view's own font in place.
    QVERIFY(!model.index(49, 5).data(Qt::FontRole).isValid());
    QVERIFY(!model.index(49, 0).data(Qt::ToolTipRole).isValid());
    // Zone 1: Undead 99 of 100 is sure.
    QVERIFY(!model.index(1, 4).data(Qt::FontRole).isValid());
    // Plain cells have no colour of their own: the list stripes them.
    QVERIFY(!model.index(1, 0).data(Qt::BackgroundRole).isValid());
    QVERIFY(!model.index(1, 5).data(Qt::BackgroundRole).isValid());
}

void TestAnalysisModel::coloursDeepInALongList()
{
    TAnalysisModel model(*FSettings);
    TAnalysisTable table = Table(false);
    // Beast's share largest first: 20 rows of 99, then 20 of 98, ... and 20 of 0 at the end.
    table.Sort(4, false, false);
    model.SetTable(std::move(table));
    QCOMPARE(model.index(1480, 4).data().toString(), QString("25.00"));
    // Exactly 25.00 and 40.00 still get their colours, so the limits are inclusive. Even rows take
    // the darker shade, BBBBEE, and odd ones the lighter, CCCCFF.
    QCOMPARE(model.index(1480, 4).data(Qt::BackgroundRole).value<QColor>(), QColor(0xBBBBEE));
    QCOMPARE(model.index(1481, 4).data(Qt::BackgroundRole).value<QColor>(), QColor(0xCCCCFF));
    QCOMPARE(model.index(1180, 4).data().toString(), QString("40.00"));
    QCOMPARE(model.index(1180, 4).data(Qt::BackgroundRole).value<QColor>(), QColor(0xBBEEBB));
    QCOMPARE(model.index(1499, 4).data().toString(), QString("25.00"));
    QCOMPARE(model.index(1500, 4).data().toString(), QString("24.00"));
    QVERIFY(!model.index(1500, 4).data(Qt::BackgroundRole).isValid());
    QCOMPARE(model.index(1999, 4).data().toString(), QString("0.00"));

    // The colours follow the settings when they are asked for.
    FSettings->AnalyzeMinimumKills = 101;
    QCOMPARE(model.index(1999, 3).data(Qt::BackgroundRole).value<QColor>(), QColor(0xFFAAAA));
    QCOMPARE(model.index(1998, 3).data(Qt::BackgroundRole).value<QColor>(), QColor(0xF69C9C));
}

void TestAnalysisModel::sortKeepsTheCurrentRowOnItsZone()
{
    TAnalysisModel model(*FSettings);
    model.SetTable(Table(false));
    // A persistent index follows its cell only if the model moves it while sorting, as a view
    // needs for its current row.
    const QPersistentModelIndex current = model.index(37, 2);
    QCOMPARE(current.data().toString(), QString("1-5"));
    model.Sort(4, true, false);
    // Smallest share first now: the 20 zones of 0, then those of 1, ... zone 37 among the 37s.
    QCOMPARE(current.column(), 2);
    QCOMPARE(model.index(current.row(), 0).data().toString(), ZoneName(37));
    // Twenty zones share 37 %, rows 740 to 759; the test leaves their order among themselves open.
    QVERIFY(current.row() >= 37 * 20 && current.row() < 38 * 20);
}

// The font role answers with a QFont, which needs a GUI application object, so the guiless main
// will not do.
QTEST_MAIN(TestAnalysisModel)
#include "TestAnalysisModel.moc"
