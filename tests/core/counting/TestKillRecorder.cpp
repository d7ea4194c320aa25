/*
 * Runs a kill recorder end to end on real files in a temporary folder. Each test hands page text
 * and document details to ReadPage, lets the service finish through Drain or the event loop, then
 * compares the KillRecorded outcomes with the local data file and the journal. Those two are read
 * through separate store objects opened on the same program path, so the checks see what reached
 * the disk. Time comes from a field the tests set themselves, which makes time stamps exact.
 */
#include "HeldService.h"
#include "MemorySecretStore.h"
#include "TestFiles.h"
#include "core/counting/JournalReplay.h"
#include "core/counting/KillJournal.h"
#include "core/counting/KillRecorder.h"
#include "core/data/KillCounts.h"
#include "core/files/IniFile.h"
#include "core/service/DataService.h"
#include "core/settings/Settings.h"

#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>

// QSignalSpy keeps signal arguments as QVariant; this lets the tests take the outcome back out
// with value<TKillOutcome>().
Q_DECLARE_METATYPE(TKillOutcome)

namespace {

// Builds a page that counts as one kill. Both names go in unescaped, so a test can pass "[Elite]
// Orc" as it is, but a name with markup characters would change the page's structure. The
// two-argument arg() fills both places in one pass, so a percent sign in the zone is not taken for
// a placeholder.
QString LocationPage(const QString& zone, const QString& creature)
{
    return QStringLiteral("<HTML><BODY><DIV class=location><A class=locName "
                          "href=\"/char/42/\">%1</A><SPAN> (11-20)</SPAN></DIV>"
                          "<H4>Level 30 %2</H4></BODY></HTML>")
        .arg(zone, creature);
}

const QString PageUrl = QStringLiteral("http://127.0.0.1/char/42/");

} // namespace

// Qt Test runs init and cleanup around each test function and, for those with a _data partner,
// around each row. Every row therefore starts with an empty folder, new stores and no loads seen.
class TestKillRecorder : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void countsOnceForEachLoad_data();
    void countsOnceForEachLoad();
    void pageWithoutKillWritesNothing();
    void journalHoldsTheKillBeforeTheDataFile();
    void refusedDataFileStillJournals();
    void nameTheDataFileCannotHoldIsJournaledOnly_data();
    void nameTheDataFileCannotHoldIsJournaledOnly();
    void readingAPageDoesNotWaitForTheFiles();
    void readersSeeTheKillWhenItIsReported();
    void killsAreWrittenInTheOrderSeen();

private:
    int LocalCount(const QString& zone, const QString& creature) const;
    qint64 JournalRows() const;

    std::unique_ptr<QTemporaryDir> FFolder;
    QString FProgram;
    std::unique_ptr<TMemorySecretStore> FSecrets;
    std::unique_ptr<TSettings> FSettings;
    std::unique_ptr<TKillCounts> FData;
    std::unique_ptr<TKillJournal> FJournal;
    std::unique_ptr<TDataService> FService;
    std::unique_ptr<TKillRecorder> FRecorder;
    // Read through the lambdas given to the service and the recorder at each call, so changing
    // this field moves the clock for both.
    qint64 FNow = 1'000'000;
};

void TestKillRecorder::init()
{
    // Done before any spy or connection exists, because a queued signal needs the registered type
    // to copy its argument.
    qRegisterMetaType<TKillOutcome>();
    FFolder = std::make_unique<QTemporaryDir>();
    QVERIFY(FFolder->isValid());
    FProgram = FFolder->filePath("QuillmoorLogger");
    FSecrets = std::make_unique<TMemorySecretStore>();
    FSettings = std::make_unique<TSettings>(FProgram, *FSecrets);
    FSettings->ReadValues();
    // Opened on the same path as the service below, so these two look at the files the service
    // writes without going through it.
    FData = std::make_unique<TKillCounts>(FProgram);
    FJournal = std::make_unique<TKillJournal>(FProgram);
    QCOMPARE(FJournal->OpenNote(), QString());
    FService = std::make_unique<TDataService>(FProgram, TFileLayout(), [this] { return FNow; });
    FRecorder = std::make_unique<TKillRecorder>(*FSettings, *FService, [this] { return FNow; });
}

void TestKillRecorder::cleanup()
{
    // Reverse order of creation: the recorder was built on the service and settings, so it goes
    // first. The folder goes last, because its destructor deletes the files the stores work on.
    FRecorder.reset();
    FService.reset();
    FJournal.reset();
    FData.reset();
    FSettings.reset();
    FFolder.reset();
}

int TestKillRecorder::LocalCount(const QString& zone, const QString& creature) const
{
    // A new TIniFile for each call takes the count from the disk. A missing file or key gives 0,
    // so this cannot tell "never written" from "zero".
    return TIniFile(FData->LocalFileName()).ReadInteger(zone, creature, 0);
}

qint64 TestKillRecorder::JournalRows() const
{
    qint64 rows = 0;
    // The upper bound is one past the clock, so a kill stamped exactly FNow falls within the
    // range.
    FJournal->ReadKills(0, FNow + 1, [&rows](const TJournalKill&) { ++rows; });
    return rows;
}

// Each step is one completion: (load the text was read for, load of the document, top).
void TestKillRecorder::countsOnceForEachLoad_data()
{
    // The three lists run in parallel and must have equal length: the test loops over textLoads
    // and uses the same index in the others.
    QTest::addColumn<QList<quint64>>("textLoads");
    QTest::addColumn<QList<quint64>>("documentLoads");
    QTest::addColumn<QList<bool>>("topDocuments");
    QTest::addColumn<int>("kills");

    QTest::newRow("one load") << QList<quint64>{1} << QList<quint64>{1} << QList<bool>{true} << 1;
    // The text is identical both times; the new load number alone makes it a second kill.
    QTest::newRow("the same page on two loads")
        << QList<quint64>{1, 2} << QList<quint64>{1, 2} << QList<bool>{true, true} << 2;
    // The frame must not use up load 1, or the top document that follows would go uncounted.
    QTest::newRow("a frame first, then the top document")
        << QList<quint64>{1, 1} << QList<quint64>{1, 1} << QList<bool>{false, true} << 1;
    QTest::newRow("a frame that reloads itself after the top document")
        << QList<quint64>{1, 1, 1, 1} << QList<quint64>{1, 1, 1, 1}
        << QList<bool>{true, false, false, false} << 1;
    QTest::newRow("the top document reported twice")
        << QList<quint64>{1, 1} << QList<quint64>{1, 1} << QList<bool>{true, true} << 1;
    // Step one pairs text 0 with document 1 and is dropped; step two pairs 2 with 2 and counts.
    QTest::newRow("a text read once the document was replaced")
        << QList<quint64>{0, 2} << QList<quint64>{1, 2} << QList<bool>{true, true} << 1;
    // Text 2 against document 1 is dropped without marking load 2 as counted, so the matching pair
    // after it still counts.
    QTest::newRow("a text of the next load")
        << QList<quint64>{2, 2} << QList<quint64>{1, 2} << QList<bool>{true, true} << 1;
    // The two numbers match, yet nothing is counted: load 0 stands for no load, so equality alone
    // is not enough.
    QTest::newRow("no load") << QList<quint64>{0} << QList<quint64>{0} << QList<bool>{true} << 0;
}

void TestKillRecorder::countsOnceForEachLoad()
{
    QFETCH(QList<quint64>, textLoads);
    QFETCH(QList<quint64>, documentLoads);
    QFETCH(QList<bool>, topDocuments);
    QFETCH(int, kills);

    QSignalSpy recorded(FRecorder.get(), &TKillRecorder::KillRecorded);
    const QString page = LocationPage("Crypt", "Ghoul");
    for (qsizetype i = 0; i < textLoads.size(); ++i)
        FRecorder->ReadPage({page, textLoads[i]}, {PageUrl, documentLoads[i], topDocuments[i]});
    // Nothing below waits, so the checks rely on the writes being done and the signals delivered
    // once this returns.
    FRecorder->Drain();

    QCOMPARE(LocalCount("Crypt", "Ghoul"), kills);
    QCOMPARE(JournalRows(), qint64(kills));
    QCOMPARE(recorded.size(), kills);
    for (qsizetype i = 0; i < recorded.size(); ++i) {
        const auto outcome = recorded[i][0].value<TKillOutcome>();
        QVERIFY(outcome.Counted);
        QVERIFY(outcome.Journaled);
        QCOMPARE(outcome.Warning, QString());
        // The data file starts out absent, so reports number the kills from 1: two loads give 1,
        // then 2.
        QCOMPARE(outcome.Kill.CountAfter, qint64(i + 1));
        QVERIFY(outcome.Kill.InDataFile);
    }
}

void TestKillRecorder::pageWithoutKillWritesNothing()
{
    QSignalSpy recorded(FRecorder.get(), &TKillRecorder::KillRecorded);
    // Differs from LocationPage by the extra block between the location and the creature heading;
    // with it the page is still scanned but is no kill.
    const QString page = "<HTML><BODY><DIV class=location><A class=locName href=\"/char/42/\">"
                         "Crypt</A><SPAN> (11-20)</SPAN></DIV><DIV><SPAN class=gold>Double XP"
                         "</SPAN></DIV><H4>Level 30 Ghoul</H4></BODY></HTML>";
    const auto scan = FRecorder->ReadPage({page, 1}, {PageUrl, 1, true});
    QVERIFY(scan);
    QCOMPARE(scan->CharName, QString("42"));
    QVERIFY(!scan->CountKill);
    // Asked before Drain, since a zero afterwards would not show that nothing had been queued.
    QCOMPARE(FRecorder->KillsInFlight(), 0);
    FRecorder->Drain();
    // Checks for the file itself, because a count of 0 would also come from a file created for
    // nothing.
    QVERIFY(!QFile::exists(FData->LocalFileName()));
    QCOMPARE(JournalRows(), qint64(0));
    QCOMPARE(recorded.size(), 0);
}

// The journal's row carries the count the data file is brought to next, so it is written
// while the data file still holds the count before.
void TestKillRecorder::journalHoldsTheKillBeforeTheDataFile()
{
    // Gives the file a count the recorder did not write, so the 7 expected below shows that it
    // adds to what the file holds: 6 + 1.
    TIniFile(FData->LocalFileName()).WriteInteger("Crypt", "Ghoul", 6);
    QSignalSpy recorded(FRecorder.get(), &TKillRecorder::KillRecorded);
    FRecorder->ReadPage({LocationPage("Crypt", "Ghoul"), 3}, {PageUrl, 3, true});
    FRecorder->Drain();
    QCOMPARE(recorded.size(), 1);
    const auto outcome = recorded[0][0].value<TKillOutcome>();
    QCOMPARE(outcome.Kill.CountAfter, qint64(7));
    QCOMPARE(outcome.Kill.TimeMs, FNow);
    QCOMPARE(outcome.Kill.CharName, QString("42"));
    QCOMPARE(LocalCount("Crypt", "Ghoul"), 7);
}

void TestKillRecorder::refusedDataFileStillJournals()
{
    // A folder where the local data file should be: every write to it is refused.
    QVERIFY(QDir().mkdir(FData->LocalFileName()));
    QSignalSpy recorded(FRecorder.get(), &TKillRecorder::KillRecorded);
    FRecorder->ReadPage({LocationPage("Crypt", "Ghoul"), 1}, {PageUrl, 1, true});
    FRecorder->Drain();
    QCOMPARE(recorded.size(), 1);
    const auto outcome = recorded[0][0].value<TKillOutcome>();
    // Counting and journaling succeed or fail separately: the kill is kept in the journal although
    // the data file took nothing.
    QVERIFY(!outcome.Counted);
    QVERIFY(outcome.Journaled);
    QVERIFY(!outcome.Kill.InDataFile);
    // The warning has to name the creature, the zone and the file. The first two are wrapped in
    // QString because a braced list in a range for needs a single element type.
    for (const QString& part :
         {QString("Ghoul"), QString("Crypt"), "Unable to write to " + FData->LocalFileName()})
        QVERIFY2(outcome.Warning.contains(part), qPrintable(outcome.Warning));
    QCOMPARE(JournalRows(), qint64(1));
}

void TestKillRecorder::nameTheDataFileCannotHoldIsJournaledOnly_data()
{
    QTest::addColumn<QString>("creature");
    // Written as a key, this would give the line "Orc=Chief=1", which splits at the first equals
    // sign into key "Orc" and value "Chief=1".
    QTest::newRow("an equals sign") << "Orc=Chief";
    QTest::newRow("a section header") << "[Elite] Orc";
    QTest::newRow("a comment") << ";Orc";
}

void TestKillRecorder::nameTheDataFileCannotHoldIsJournaledOnly()
{
    QFETCH(QString, creature);
    // An existing entry in the same zone, compared byte for byte later, so that even a rewrite
    // that kept Ghoul at 3 but changed the layout would fail.
    const QByteArray before = "[Crypt]\nGhoul=3\n";
    QVERIFY(WriteFileBytes(FData->LocalFileName(), before));
    QSignalSpy recorded(FRecorder.get(), &TKillRecorder::KillRecorded);
    FRecorder->ReadPage({LocationPage("Crypt", creature), 1}, {PageUrl, 1, true});
    FRecorder->Drain();
    QCOMPARE(recorded.size(), 1);
    const auto outcome = recorded[0][0].value<TKillOutcome>();
    QVERIFY(!outcome.Counted);
    QVERIFY(outcome.Journaled);
    // Why, not a refused write.
    QVERIFY2(outcome.Warning.contains(TKillCounts::UnstorableReason("Crypt", creature)),
             qPrintable(outcome.Warning));
    QVERIFY2(!outcome.Warning.contains("Unable to write"), qPrintable(outcome.Warning));
    QCOMPARE(ReadFileBytes(FData->LocalFileName()), before);
    // Kept in the journal, marked so: the next open does not try it again.
    QList<TJournalKill> rows;
    FJournal->ReadKills(0, FNow + 1, [&rows](const TJournalKill& kill) { rows.append(kill); });
    QCOMPARE(rows.size(), 1);
    QCOMPARE(rows[0].CreatureName, creature);
    QVERIFY(!rows[0].InDataFile);
    // Replays the journal at once against the same data file. The returned number and the file's
    // bytes are both checked, so a write that went unreported would show too.
    QCOMPARE(ReapplyJournalToData(*FJournal, *FData).Reapplied, 0);
    QCOMPARE(ReadFileBytes(FData->LocalFileName()), before);
}

// While the service is held (as a slow disk holds it), the page is still read and the kill
// waits for the service: the caller never does.
void TestKillRecorder::readingAPageDoesNotWaitForTheFiles()
{
    QSignalSpy recorded(FRecorder.get(), &TKillRecorder::KillRecorded);
    {
        // Holds the service until the end of this block. That makes the checks inside exact: the
        // kill cannot finish between ReadPage and the look at KillsInFlight.
        const THeldService held(*FService);
        const auto scan =
            FRecorder->ReadPage({LocationPage("Crypt", "Ghoul"), 1}, {PageUrl, 1, true});
        QVERIFY(scan);
        QVERIFY(scan->CountKill);
        QCOMPARE(FRecorder->KillsInFlight(), 1);
        QCOMPARE(LocalCount("Crypt", "Ghoul"), 0);
        QCOMPARE(JournalRows(), qint64(0));
        QCOMPARE(recorded.size(), 0);
    }
    // Runs the event loop while waiting, so that the outcome can be delivered to this thread;
    // false after ten seconds without a signal.
    QVERIFY(recorded.wait(10000));
    QCOMPARE(FRecorder->KillsInFlight(), 0);
    QCOMPARE(LocalCount("Crypt", "Ghoul"), 1);
    QCOMPARE(JournalRows(), qint64(1));
}

// The windows read through stores of their own, on their own thread, as soon as the outcome
// arrives: by then the journal row is committed and the data file replaced.
void TestKillRecorder::readersSeeTheKillWhenItIsReported()
{
    // Per report: the kill's count, what the reader's data file holds, what its journal holds.
    QList<qint64> countsAfter;
    QList<qint64> counts;
    QList<qint64> rows;
    QList<bool> onThisThread;
    // Passing this as the context makes the lambda run on the test object's thread, which
    // onThisThread confirms. The stores are read inside the lambda, at the moment of the report,
    // because a look after the loop would only show the final state.
    connect(FRecorder.get(), &TKillRecorder::KillRecorded, this, [&](const TKillOutcome& outcome) {
        countsAfter.append(outcome.Kill.CountAfter);
        counts.append(FData->LocalValue("Crypt", "Ghoul"));
        qint64 kills = 0;
        // Sums over all zone and creature pairs; with a single pair in this test, the sum is the
        // number of kills in the journal.
        for (const TZoneCreatureKills& entry : FJournal->KillsByZoneCreature(0, FNow + 1))
            kills += entry.Kills;
        rows.append(kills);
        onThisThread.append(QThread::currentThread() == thread());
    });
    // The three pages go in without a Drain between them, so later kills can be in progress while
    // the first is being reported.
    for (quint64 load = 1; load <= 3; ++load)
        FRecorder->ReadPage({LocationPage("Crypt", "Ghoul"), load}, {PageUrl, load, true});
    QTRY_COMPARE_WITH_TIMEOUT(countsAfter.size(), 3, 10000);
    QCOMPARE(countsAfter, QList<qint64>({1, 2, 3}));
    // Later kills may be written already; the one reported always is.
    for (qsizetype i = 0; i < countsAfter.size(); ++i) {
        // The report with count 1 may find 1, 2 or 3 in the file, but finding 0 would mean it was
        // sent before the write.
        QVERIFY2(counts[i] >= countsAfter[i], qPrintable(QString::number(i)));
        QVERIFY2(rows[i] >= countsAfter[i], qPrintable(QString::number(i)));
    }
    QCOMPARE(onThisThread, QList<bool>({true, true, true}));
}

void TestKillRecorder::killsAreWrittenInTheOrderSeen()
{
    QSignalSpy recorded(FRecorder.get(), &TKillRecorder::KillRecorded);
    const int kills = 20;
    for (int i = 0; i < kills; ++i) {
        // Gives each kill its own time, 1'000'001 to 1'000'020, so that any swap in order shows.
        ++FNow;
        const quint64 load = quint64(i + 1);
        FRecorder->ReadPage({LocationPage("Crypt", i % 2 ? "Ghoul" : "Wight"), load},
                            {PageUrl, load, true});
    }
    FRecorder->Drain();
    QCOMPARE(recorded.size(), kills);
    QList<qint64> times;
    FJournal->ReadKills(0, FNow + 1,
                        [&times](const TJournalKill& kill) { times.append(kill.TimeMs); });
    QCOMPARE(times.size(), kills);
    for (int i = 0; i < kills; ++i) {
        const auto outcome = recorded[i][0].value<TKillOutcome>();
        // The clock moves on while earlier kills may still be waiting, so this holds only if the
        // time is taken when the page is read, not when the kill is written.
        QCOMPARE(outcome.Kill.TimeMs, qint64(1'000'001 + i));
        QCOMPARE(outcome.Kill.CreatureName, QString(i % 2 ? "Ghoul" : "Wight"));
        // Each creature has its own count and they alternate, Wight first: i = 0 and 1 both give
        // 1, i = 2 gives 2, and i = 19 gives 10.
        QCOMPARE(outcome.Kill.CountAfter, qint64(i / 2 + 1));
        QCOMPARE(times[i], qint64(1'000'001 + i));
    }
    QCOMPARE(LocalCount("Crypt", "Ghoul"), kills / 2);
    QCOMPARE(LocalCount("Crypt", "Wight"), kills / 2);
}

// Supplies a main with a QCoreApplication, whose event loop the waiting tests need, and no GUI.
// The moc output is included after it because the Q_OBJECT class is defined in a source file.
QTEST_GUILESS_MAIN(TestKillRecorder)
#include "TestKillRecorder.moc"
