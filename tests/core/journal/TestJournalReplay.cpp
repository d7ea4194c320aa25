/*
 * Tests that the kill journal and the data files agree again after a program was cut off between
 * two writes. ReapplyJournalToData compares the journal with the local data file and raises the
 * counts that are too low. The first tests set up such states by hand; the last two start a
 * separate recorder process, kill it at a random moment and then open its files as the next start
 * of the program would. The recorder works on the same paths as the test, so it must have ended
 * before the test reads them.
 */
#include "core/journal/JournalReplay.h"

#include "TestFiles.h"
#include "core/data/DataConfig.h"
#include "core/files/IniFile.h"
#include "core/journal/KillJournal.h"

#include <QProcess>
#include <QProcessEnvironment>
#include <QRandomGenerator>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QTest>
#include <QVariant>

#include <chrono>
#include <map>
#include <memory>
#include <thread>

namespace {

using TEntryCounts = std::map<std::pair<QString, QString>, qint64>;

// One journaled kill. CountAfter is the count its entry in the data file has once the kill is in,
// so replay can compare it with what the file holds. InDataFile is false for a kill the data file
// did not take.
struct TKillCase
{
    QString Zone;
    QString Creature;
    qint64 CountAfter;
    bool InDataFile;
};

} // namespace

class TestJournalReplay : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void reapplyRaisesWhatTheDataFileLacks_data();
    void reapplyRaisesWhatTheDataFileLacks();
    void killsMergedAreNotAppliedAgain();
    void countsAgreeAfterKillsAtRandomMoments();
    void mergeKilledAtRandomMomentsKeepsEveryTotal();

private:
    // The journal and both data files are found from this one path, which is also handed to the
    // recorder. These helpers work only between init and cleanup, while FDir is set.
    QString ProgramFile() const { return FDir->filePath("QuillmoorLogger"); }
    QString LocalFile() const { return FDir->filePath("QuillmoorLogger_DataLocal.ini"); }
    QString HostFile() const { return FDir->filePath("QuillmoorLogger_Data.ini"); }
    // Started on the slow disk; false when it did not start.
    bool StartRecorder(QProcess& recorder, const QString& mode) const;
    // Waits until the recorder has told something, then kills it after up to maxDelayUs.
    void KillAtRandomMoment(QProcess& recorder, int maxDelayUs) const;

    std::unique_ptr<QTemporaryDir> FDir;
    std::unique_ptr<TLocalDataFolder> FLocalData;
};

void TestJournalReplay::initTestCase()
{
    // As the program names itself: the child finds the same merge records.
    QCoreApplication::setApplicationName("QuillmoorLogger");
}

void TestJournalReplay::init()
{
    FLocalData = std::make_unique<TLocalDataFolder>();
    FDir = std::make_unique<QTemporaryDir>();
    QVERIFY(FDir->isValid());
}

void TestJournalReplay::cleanup()
{
    // Taken down in the reverse order of init.
    FDir.reset();
    FLocalData.reset();
}

bool TestJournalReplay::StartRecorder(QProcess& recorder, const QString& mode) const
{
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // Linux loads this library into the recorder ahead of the others. Only the child gets this
    // environment, so the test's own writes are not slowed.
    environment.insert("LD_PRELOAD", SLOWSYNC_PATH);
    // A sanitized child wants its runtime first; the shim has nothing to check.
    environment.insert("ASAN_OPTIONS", "verify_asan_link_order=0");
    recorder.setProcessEnvironment(environment);
    recorder.start(KILLRECORDER_PATH, {mode, ProgramFile()});
    return recorder.waitForStarted(10000);
}

void TestJournalReplay::KillAtRandomMoment(QProcess& recorder, int maxDelayUs) const
{
    // The first output shows that the recorder is at work; a kill during its startup would test
    // nothing.
    QVERIFY(recorder.waitForReadyRead(20000));
    // The bound itself is not drawn: 120000 gives 0 to 119,999 microseconds.
    const auto delay = std::chrono::microseconds(QRandomGenerator::global()->bounded(maxDelayUs));
    std::this_thread::sleep_for(delay);
    // On Unix this sends SIGKILL, so the recorder cannot finish a write or close its files.
    recorder.kill();
    // Without waiting for the end, the test could open the files while the recorder still holds
    // them. A failed check here returns only to the calling test, which runs on.
    QVERIFY(recorder.waitForFinished(10000));
}

void TestJournalReplay::reapplyRaisesWhatTheDataFileLacks_data()
{
    QTest::addColumn<QByteArray>("local");
    QTest::addColumn<QList<TKillCase>>("kills");
    QTest::addColumn<QByteArray>("expected");
    QTest::addColumn<int>("reapplied");

    QTest::newRow("file holds every kill")
        << QByteArray("[Crypt]\nRat=2\n")
        << QList<TKillCase>{{"Crypt", "Rat", 1, true}, {"Crypt", "Rat", 2, true}}
        << QByteArray("[Crypt]\nRat=2\n") << 0;
    // The journal says the count should be 2 and the file has 1, so one entry is raised. This is
    // the state after a cut between the journal's write and the file's.
    QTest::newRow("last kill not in the file")
        << QByteArray("[Crypt]\nRat=1\n")
        << QList<TKillCase>{{"Crypt", "Rat", 1, true}, {"Crypt", "Rat", 2, true}}
        << QByteArray("[Crypt]\nRat=2\n") << 1;
    QTest::newRow("entry and file missing")
        << QByteArray() << QList<TKillCase>{{"Crypt", "Rat", 1, true}}
        << QByteArray("[Crypt]\nRat=1\n") << 1;
    // Counts are only raised, never lowered: the file may hold kills the journal knows nothing of.
    QTest::newRow("file holds more than the journal")
        << QByteArray("[Crypt]\nRat=9\n") << QList<TKillCase>{{"Crypt", "Rat", 3, true}}
        << QByteArray("[Crypt]\nRat=9\n") << 0;
    QTest::newRow("zone whose name reads empty")
        << QByteArray() << QList<TKillCase>{{QString(), "Bat", 1, true}}
        << QByteArray("[]\nBat=1\n") << 1;
    // The Orc is journaled with InDataFile false, so replay must not add an entry for it, although
    // the file has none.
    QTest::newRow("kill the file refused is not put in")
        << QByteArray("[Crypt]\nRat=1\n")
        << QList<TKillCase>{{"Crypt", "[Elite] Orc", 1, false}, {"Crypt", "Rat", 1, true}}
        << QByteArray("[Crypt]\nRat=1\n") << 0;
    // Both kills belong to the entry Rat in Crypt. The highest count, 3, wins and raises it from 1
    // in a single step, and the file keeps its own spelling.
    QTest::newRow("names differing in case are one entry")
        << QByteArray("[Crypt]\nRat=1\n")
        << QList<TKillCase>{{"Crypt", "rat", 3, true}, {"crypt", "Rat", 2, true}}
        << QByteArray("[Crypt]\nRat=3\n") << 1;
}

void TestJournalReplay::reapplyRaisesWhatTheDataFileLacks()
{
    QFETCH(QByteArray, local);
    QFETCH(QList<TKillCase>, kills);
    QFETCH(QByteArray, expected);
    QFETCH(int, reapplied);
    // An empty value leaves the file out altogether, so these rows also cover a replay that has to
    // create it.
    if (!local.isEmpty())
        QVERIFY(WriteFileBytes(LocalFile(), local));
    TKillJournal journal(ProgramFile());
    QCOMPARE(journal.Initialize(), QString());
    for (const TKillCase& kill : kills) {
        QString note;
        // All kills carry the same time, 1 ms, so these results do not rest on time stamps.
        QVERIFY(journal.Append(
            {1, "42", kill.Zone, kill.Creature, false, kill.CountAfter, kill.InDataFile}, note));
    }
    TDataConfig data(ProgramFile());
    data.Initialize();
    // Replay must come after both have been initialized, since it compares what they have read.
    const TJournalReplay result = ReapplyJournalToData(journal, data);
    QCOMPARE(result.Problem, QString());
    QCOMPARE(result.Reapplied, reapplied);
    // Read from disk, so this shows that the raised counts were written and not just kept in
    // memory.
    QCOMPARE(ReadFileBytes(LocalFile()), expected);
    // As often as it runs: each count is applied once.
    QCOMPARE(ReapplyJournalToData(journal, data).Reapplied, 0);
    QCOMPARE(ReadFileBytes(LocalFile()), expected);
}

void TestJournalReplay::killsMergedAreNotAppliedAgain()
{
    TKillJournal journal(ProgramFile());
    QCOMPARE(journal.Initialize(), QString());
    TDataConfig data(ProgramFile());
    data.Initialize();
    QString note;
    for (int count = 1; count <= 3; ++count) {
        // Journal first and data file second, so a cut between the two leaves a kill that replay
        // can still put in.
        QVERIFY(journal.Append({count, "42", "Crypt", "Rat", false, count, true}, note));
        data.AddValue("Crypt", "Rat");
    }
    // The merge moves the 3 local kills to the host file and has the journal mark them as merged.
    // Without the mark, replay would raise the local count to 3 again and the kills would count
    // twice.
    data.DoMerge({}, [&journal] { return journal.MarkMerged(); });
    // One kill after the merge, journaled but cut off before the data file took it.
    QVERIFY(journal.Append({4, "42", "Crypt", "Rat", false, 1, true}, note));
    // The local count started again at 0 after the merge, which is why the new kill was journaled
    // with a count of 1. Only that one is missing.
    const TJournalReplay result = ReapplyJournalToData(journal, data);
    QCOMPARE(result.Problem, QString());
    QCOMPARE(result.Reapplied, 1);
    // The default of -1 tells a missing entry from one that holds 0.
    QCOMPARE(TIniFile(HostFile()).ReadInteger("Crypt", "Rat", -1), 3);
    QCOMPARE(TIniFile(LocalFile()).ReadInteger("Crypt", "Rat", -1), 1);
}

void TestJournalReplay::countsAgreeAfterKillsAtRandomMoments()
{
    // The rounds share one folder, because init runs once for the whole function. Each recorder
    // goes on from the files the last one left, so an error in any round stays visible.
    for (int round = 0; round < 200; ++round) {
        QProcess recorder;
        QVERIFY2(StartRecorder(recorder, "count"), qPrintable(recorder.errorString()));
        // A kill takes a synced write of the data file, some 50 ms on this disk.
        KillAtRandomMoment(recorder, 120000);

        TKillJournal journal(ProgramFile());
        QCOMPARE(journal.Initialize(), QString());
        TDataConfig data(ProgramFile());
        data.Initialize();
        QCOMPARE(ReapplyJournalToData(journal, data).Problem, QString());
        // Every kill journaled is in the data file once, and nothing else is.
        TEntryCounts journaled;
        // The upper bound is 2^40 ms, about 1.1 * 10^12, which as a Unix time lies in 2004. The
        // recorder's kills must be stamped below it, or they would be missing from this side.
        journal.ReadKills(0, 1LL << 40, [&journaled](const TJournalKill& kill) {
            ++journaled[{kill.ZoneName, kill.CreatureName}];
        });
        TEntryCounts stored;
        // A fresh reader on the file, so the comparison is with the disk and not with what the
        // data object remembers.
        TIniFile local(LocalFile());
        for (const QString& zone : local.ReadSections()) {
            for (const auto& [creature, count] : local.ReadSectionValues(zone))
                stored[{zone, creature}] = count.toLongLong();
        }
        QVERIFY2(journaled == stored, qPrintable(QString("round %1").arg(round)));
        // The journal is done with the database before a second connection opens the same file.
        journal.Cleanup();
        {
            // The block ends the query and the connection object before removeDatabase; Qt warns
            // about a connection still in use if either of them is alive.
            QSqlDatabase db = QSqlDatabase::addDatabase("QSQLITE", "check");
            db.setDatabaseName(journal.FileName());
            QVERIFY(db.open());
            QSqlQuery query(db);
            // SQLite answers with a single row "ok" when it finds no damage.
            QVERIFY(query.exec("PRAGMA integrity_check") && query.next());
            QCOMPARE(query.value(0).toString(), "ok");
        }
        QSqlDatabase::removeDatabase("check");
    }
}

void TestJournalReplay::mergeKilledAtRandomMomentsKeepsEveryTotal()
{
    // Each round adds local counts to a growing set of entries and merges them.
    TEntryCounts totals;
    for (int round = 0; round < 100; ++round) {
        {
            TIniFile local(LocalFile());
            // 300 entries spread over 30 zones, ten in each: entry 31 is Creature 31 in Zone 1.
            // The counts are added to what the file holds, since local counts may still be there
            // from the last round.
            local.WriteBatch([&] {
                for (int entry = 0; entry < 300; ++entry) {
                    const QString zone = "Zone " + QString::number(entry % 30);
                    const QString creature = "Creature " + QString::number(entry);
                    // The upper bound is not included, so each entry gains 1 to 49 kills a round.
                    const int kills = QRandomGenerator::global()->bounded(1, 50);
                    local.WriteInteger(zone, creature,
                                       local.ReadInteger(zone, creature, 0) + kills);
                    totals[{zone, creature}] += kills;
                }
            });
        }
        QProcess recorder;
        QVERIFY2(StartRecorder(recorder, "merge"), qPrintable(recorder.errorString()));
        // The journal's mark, the record, the host file and the local file are each a synced
        // write: the merge takes some 250 ms on this disk.
        KillAtRandomMoment(recorder, 400000);

        // The next open finishes what was cut.
        TKillJournal journal(ProgramFile());
        // The journal and the data object live for one round only, so each round begins with a new
        // open of whatever the kill left behind.
        QCOMPARE(journal.Initialize(), QString());
        TDataConfig data(ProgramFile());
        data.Initialize();
        QCOMPARE(ReapplyJournalToData(journal, data).Problem, QString());
        const TIniFile host(HostFile());
        const TIniFile local(LocalFile());
        for (const auto& [entry, total] : totals) {
            // A kill may be in either file, but in one only. With 100 in the host file and 20
            // local, the sum is 120 before the merge and after it; a host file written without the
            // local one cleared would give 140.
            const qint64 found = host.ReadInteger(entry.first, entry.second, 0) +
                                 local.ReadInteger(entry.first, entry.second, 0);
            QVERIFY2(found == total, qPrintable(QString("round %1, %2 %3: %4 of %5")
                                                    .arg(round)
                                                    .arg(entry.first, entry.second)
                                                    .arg(found)
                                                    .arg(total)));
        }
    }
}

// QProcess needs an application object for its events, and the guiless main provides one without a
// display.
QTEST_GUILESS_MAIN(TestJournalReplay)
#include "TestJournalReplay.moc"
