#include "core/counting/JournalReplay.h"

#include "CaseSeed.h"
#include "TestFiles.h"
#include "core/Error.h"
#include "core/counting/KillJournal.h"
#include "core/counting/KillWriter.h"
#include "core/data/KillCounts.h"
#include "core/files/IniFile.h"

#include <QFileInfo>
#include <QProcess>
#include <QProcessEnvironment>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>
#include <QVariant>

#include <array>
#include <chrono>
#include <map>
#include <memory>
#include <sys/inotify.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

using TEntryCounts = std::map<std::pair<QString, QString>, qint64>;

struct TKillCase
{
    QString Zone;
    QString Creature;
    qint64 CountAfter;
    bool InDataFile;
    // The data file took it, and the journal marked that it did.
    bool Marked;
};

// The crash tests keep this many sets of files, each going through its own rounds, and kill
// one recorder in each at once: the rounds' moments are waited out together.
constexpr int Folders = 10;
using TFolders = std::array<QTemporaryDir, Folders>;

QString ProgramFile(const QTemporaryDir& dir)
{
    return dir.filePath("QuillmoorLogger");
}

QString LocalFile(const QTemporaryDir& dir)
{
    return dir.filePath("QuillmoorLogger_DataLocal.ini");
}

QString HostFile(const QTemporaryDir& dir)
{
    return dir.filePath("QuillmoorLogger_Data.ini");
}

QProcessEnvironment SlowDiskEnvironment()
{
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert("LD_PRELOAD", SLOWSYNC_PATH);
    // A sanitized child wants its runtime first; the shim has nothing to check.
    environment.insert("ASAN_OPTIONS", "verify_asan_link_order=0");
    return environment;
}

// Starts a recorder on the slow disk in each folder, all at once, and kills each at its own
// moment after it has first told something. Returns what went wrong, empty when nothing did.
QString KillRecorders(const QString& mode, const TFolders& folders,
                      const std::array<std::chrono::microseconds, Folders>& killAfter)
{
    std::array<QString, Folders> problems;
    std::vector<std::unique_ptr<QThread>> threads;
    for (int i = 0; i < Folders; ++i) {
        // A thread each, so that every recorder is killed at its moment to the microsecond.
        threads.emplace_back(QThread::create([&, i] {
            QProcess recorder;
            // An environment of its own: copies of one share the values a start converts, with
            // no lock, and two starts at once have leaked them.
            recorder.setProcessEnvironment(SlowDiskEnvironment());
            recorder.start(KILLRECORDER_PATH, {mode, ProgramFile(folders[i])});
            if (!recorder.waitForStarted(10000)) {
                problems[i] = recorder.errorString();
                return;
            }
            if (!recorder.waitForReadyRead(20000)) {
                problems[i] = "the recorder told nothing: " +
                              QString::fromLocal8Bit(recorder.readAllStandardError());
                return;
            }
            std::this_thread::sleep_for(killAfter[i]);
            recorder.kill();
            if (!recorder.waitForFinished(10000))
                problems[i] = "the recorder did not end when killed";
        }));
        threads.back()->start();
    }
    QStringList found;
    for (int i = 0; i < Folders; ++i) {
        threads[i]->wait();
        if (!problems[i].isEmpty())
            found.append(QString("folder %1: %2").arg(i).arg(problems[i]));
    }
    return found.join('\n');
}

// Sees every write of one file in a folder the test may write, where each write ends in a
// rename onto the file's name. Both ends of a rename are watched: the kernel folds an event
// into the one before it while that is unread and the same.
class TWritesSeen
{
public:
    explicit TWritesSeen(const QString& file)
        : FName(QFile::encodeName(QFileInfo(file).fileName())),
          FFd(inotify_init1(IN_NONBLOCK | IN_CLOEXEC))
    {
        if (FFd >= 0 &&
            inotify_add_watch(FFd, QFile::encodeName(QFileInfo(file).absolutePath()).constData(),
                              IN_MOVED_FROM | IN_MOVED_TO) < 0) {
            close(FFd);
            FFd = -1;
        }
    }
    ~TWritesSeen()
    {
        if (FFd >= 0)
            close(FFd);
    }
    TWritesSeen(const TWritesSeen&) = delete;
    TWritesSeen& operator=(const TWritesSeen&) = delete;

    bool Works() const { return FFd >= 0; }
    // The writes seen since the last call; the events of a finished write are all queued.
    int Count()
    {
        int writes = 0;
        alignas(inotify_event) char buffer[64 * 1024];
        for (ssize_t got; (got = read(FFd, buffer, sizeof buffer)) > 0;) {
            for (ssize_t at = 0; at < got;) {
                const auto* event = reinterpret_cast<const inotify_event*>(buffer + at);
                if ((event->mask & IN_MOVED_TO) && event->len > 0 && FName == event->name)
                    ++writes;
                at += ssize_t(sizeof(inotify_event) + event->len);
            }
        }
        return writes;
    }

private:
    QByteArray FName;
    int FFd;
};

} // namespace

class TestJournalReplay : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void replayAddsTheKillsTheDataFileLacks_data();
    void replayAddsTheKillsTheDataFileLacks();
    void killsMergedAreNotAppliedAgain();
    void killsWaitingThroughAMergeAreAddedAfterIt();
    void entriesBehindTakeOneWrite();
    void countsAgreeAfterKillsAtRandomMoments();
    void mergeKilledAtRandomMomentsKeepsEveryTotal();

private:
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
    FDir.reset();
    FLocalData.reset();
}

void TestJournalReplay::replayAddsTheKillsTheDataFileLacks_data()
{
    QTest::addColumn<QByteArray>("local");
    QTest::addColumn<QList<TKillCase>>("kills");
    QTest::addColumn<QByteArray>("expected");
    QTest::addColumn<int>("reapplied");

    QTest::newRow("file took every kill")
        << QByteArray("[Crypt]\nRat=2\n")
        << QList<TKillCase>{{"Crypt", "Rat", 1, true, true}, {"Crypt", "Rat", 2, true, true}}
        << QByteArray("[Crypt]\nRat=2\n") << 0;
    QTest::newRow("cut off before the file's write")
        << QByteArray("[Crypt]\nRat=1\n")
        << QList<TKillCase>{{"Crypt", "Rat", 1, true, true}, {"Crypt", "Rat", 2, true, false}}
        << QByteArray("[Crypt]\nRat=2\n") << 1;
    QTest::newRow("cut off after the file's write, before the mark")
        << QByteArray("[Crypt]\nRat=2\n")
        << QList<TKillCase>{{"Crypt", "Rat", 1, true, true}, {"Crypt", "Rat", 2, true, false}}
        << QByteArray("[Crypt]\nRat=2\n") << 0;
    QTest::newRow("entry and file missing")
        << QByteArray() << QList<TKillCase>{{"Crypt", "Rat", 1, true, false}}
        << QByteArray("[Crypt]\nRat=1\n") << 1;
    QTest::newRow("refused writes") << QByteArray("[Crypt]\nRat=3\n")
                                    << QList<TKillCase>{{"Crypt", "Rat", 4, true, false},
                                                        {"Crypt", "Rat", 5, true, false},
                                                        {"Crypt", "Rat", 6, true, false}}
                                    << QByteArray("[Crypt]\nRat=6\n") << 3;
    QTest::newRow("lowered by hand while kills wait")
        << QByteArray("[Crypt]\nRat=1\n")
        << QList<TKillCase>{{"Crypt", "Rat", 4, true, false}, {"Crypt", "Rat", 5, true, false}}
        << QByteArray("[Crypt]\nRat=3\n") << 2;
    QTest::newRow("lowered by hand after the file took them")
        << QByteArray("[Crypt]\nRat=1\n")
        << QList<TKillCase>{{"Crypt", "Rat", 4, true, true}, {"Crypt", "Rat", 5, true, true}}
        << QByteArray("[Crypt]\nRat=1\n") << 0;
    QTest::newRow("zone whose name reads empty")
        << QByteArray() << QList<TKillCase>{{QString(), "Bat", 1, true, false}}
        << QByteArray("[]\nBat=1\n") << 1;
    QTest::newRow("kill the file cannot hold is not put in")
        << QByteArray("[Crypt]\nRat=1\n")
        << QList<TKillCase>{{"Crypt", "Rat", 1, true, true},
                            {"Crypt", "[Elite] Orc", 1, false, false}}
        << QByteArray("[Crypt]\nRat=1\n") << 0;
    QTest::newRow("names differing in case are one entry")
        << QByteArray("[Crypt]\nRat=1\n")
        << QList<TKillCase>{{"Crypt", "rat", 2, true, false}, {"crypt", "Rat", 3, true, false}}
        << QByteArray("[Crypt]\nRat=3\n") << 2;
    QTest::newRow("names differing in case, cut off after the write")
        << QByteArray("[Crypt]\nRat=3\n")
        << QList<TKillCase>{{"Crypt", "rat", 2, true, false}, {"crypt", "Rat", 3, true, false}}
        << QByteArray("[Crypt]\nRat=3\n") << 0;
}

void TestJournalReplay::replayAddsTheKillsTheDataFileLacks()
{
    QFETCH(QByteArray, local);
    QFETCH(QList<TKillCase>, kills);
    QFETCH(QByteArray, expected);
    QFETCH(int, reapplied);
    if (!local.isEmpty())
        QVERIFY(WriteFileBytes(LocalFile(*FDir), local));
    TKillJournal journal(ProgramFile(*FDir));
    QCOMPARE(journal.OpenNote(), QString());
    for (const TKillCase& kill : kills) {
        QString note;
        QVERIFY(journal.Append(
            {1, "42", kill.Zone, kill.Creature, false, kill.CountAfter, kill.InDataFile}, note));
        if (kill.Marked)
            QVERIFY(journal.MarkInDataFile());
    }
    TKillCounts data(ProgramFile(*FDir));
    const TJournalReplay result = ReapplyJournalToData(journal, data);
    QCOMPARE(result.Problem, QString());
    QCOMPARE(result.Reapplied, reapplied);
    QCOMPARE(result.Added, reapplied == 0 ? QString()
                                          : QString("Kills the data file %1 lacked, added from "
                                                    "the kill journal: %2.")
                                                .arg(LocalFile(*FDir))
                                                .arg(reapplied));
    QCOMPARE(ReadFileBytes(LocalFile(*FDir)), expected);
    // As often as it runs, and whatever the player does to the file since: each kill is
    // added once.
    QCOMPARE(ReapplyJournalToData(journal, data).Reapplied, 0);
    QCOMPARE(ReadFileBytes(LocalFile(*FDir)), expected);
    QVERIFY(WriteFileBytes(LocalFile(*FDir), "[Crypt]\nRat=0\n"));
    QCOMPARE(ReapplyJournalToData(journal, data).Reapplied, 0);
}

void TestJournalReplay::killsMergedAreNotAppliedAgain()
{
    TKillJournal journal(ProgramFile(*FDir));
    QCOMPARE(journal.OpenNote(), QString());
    TKillCounts data(ProgramFile(*FDir));
    const TKillWriter writer;
    for (qint64 time = 1; time <= 3; ++time)
        QVERIFY(writer.Write({time, "42", "Crypt", "Rat", false}, data, journal).Counted);
    data.DoMerge({}, [&journal] { return journal.MarkMerged(); });
    // One kill after the merge, journaled but cut off before the data file took it.
    QString note;
    QVERIFY(journal.Append({4, "42", "Crypt", "Rat", false, 1, true}, note));
    const TJournalReplay result = ReapplyJournalToData(journal, data);
    QCOMPARE(result.Problem, QString());
    QCOMPARE(result.Reapplied, 1);
    QCOMPARE(TIniFile(HostFile(*FDir)).ReadInteger("Crypt", "Rat", -1), 3);
    QCOMPARE(TIniFile(LocalFile(*FDir)).ReadInteger("Crypt", "Rat", -1), 1);
}

// Kills whose write was refused are in neither file when the local counts are merged: the
// open after the merge adds them to the local file.
void TestJournalReplay::killsWaitingThroughAMergeAreAddedAfterIt()
{
    TKillJournal journal(ProgramFile(*FDir));
    QCOMPARE(journal.OpenNote(), QString());
    TKillCounts data(ProgramFile(*FDir));
    int writes = 0;
    const TKillWriter writer([&writes](TKillCounts& file, const std::vector<TEntryCount>& kills) {
        if (++writes > 3)
            throw TError("Unable to write to the data file");
        file.AddKills(kills);
    });
    for (qint64 time = 1; time <= 5; ++time)
        writer.Write({time, "42", "Crypt", "Rat", false}, data, journal);
    QCOMPARE(data.LocalValue("Crypt", "Rat"), 3);
    data.DoMerge({}, [&journal] { return journal.MarkMerged(); });
    const TJournalReplay result = ReapplyJournalToData(journal, data);
    QCOMPARE(result.Problem, QString());
    QCOMPARE(result.Reapplied, 2);
    QCOMPARE(TIniFile(HostFile(*FDir)).ReadInteger("Crypt", "Rat", -1), 3);
    QCOMPARE(TIniFile(LocalFile(*FDir)).ReadInteger("Crypt", "Rat", -1), 2);
}

void TestJournalReplay::entriesBehindTakeOneWrite()
{
    // A data file of many zones, behind the journal in a hundred of its entries.
    QByteArray local;
    for (int zone = 0; zone < 300; ++zone)
        local += "[Zone " + QByteArray::number(zone) + "]\nBeast=5\nGoo=2\n";
    QVERIFY(WriteFileBytes(LocalFile(*FDir), local));
    TKillJournal journal(ProgramFile(*FDir));
    QCOMPARE(journal.OpenNote(), QString());
    QString note;
    qint64 time = 1;
    // Kills of a hundred entries whose write was refused or cut off.
    for (int zone = 0; zone < 100; ++zone) {
        for (qint64 count = 6; count <= 6 + zone % 3; ++count)
            QVERIFY(journal.Append(
                {time++, "42", "Zone " + QString::number(zone), "Beast", false, count, true},
                note));
    }
    // Kills the file took before the journal could mark them, and one it cannot hold.
    for (int zone = 100; zone < 110; ++zone)
        QVERIFY(journal.Append(
            {time++, "42", "Zone " + QString::number(zone), "Goo", false, 2, true}, note));
    QVERIFY(journal.Append({time++, "42", "Zone 1", "[Elite] Orc", false, 1, false}, note));

    TKillCounts data(ProgramFile(*FDir));
    TWritesSeen writes(LocalFile(*FDir));
    QVERIFY(writes.Works());
    const TJournalReplay result = ReapplyJournalToData(journal, data);
    QCOMPARE(result.Problem, QString());
    QCOMPARE(result.Reapplied, 199);
    QCOMPARE(writes.Count(), 1);
    const TIniFile file(LocalFile(*FDir));
    for (int zone = 0; zone < 110; ++zone) {
        const QString section = "Zone " + QString::number(zone);
        QCOMPARE(file.ReadInteger(section, "Beast", -1), zone < 100 ? 6 + zone % 3 : 5);
        QCOMPARE(file.ReadInteger(section, "Goo", -1), 2);
    }
    QCOMPARE(file.ReadSection("Zone 1"), QStringList({"Beast", "Goo"}));
    // Nothing behind: no write at all.
    QCOMPARE(ReapplyJournalToData(journal, data).Reapplied, 0);
    QCOMPARE(writes.Count(), 0);
}

void TestJournalReplay::countsAgreeAfterKillsAtRandomMoments()
{
    TCaseSeed seed;
    const TFolders folders;
    for (const QTemporaryDir& folder : folders)
        QVERIFY(folder.isValid());
    for (int round = 0; round * Folders < 200; ++round) {
        std::array<std::chrono::microseconds, Folders> killAfter;
        // A kill takes a synced write of the data file, some 50 ms on this disk.
        for (auto& moment : killAfter)
            moment = std::chrono::microseconds(seed.Generator().bounded(120000));
        const QString problem = KillRecorders("count", folders, killAfter);
        QVERIFY2(problem.isEmpty(), qPrintable(problem));

        for (int i = 0; i < Folders; ++i) {
            const QString where = QString("folder %1, round %2").arg(i).arg(round);
            TKillJournal journal(ProgramFile(folders[i]));
            QCOMPARE(journal.OpenNote(), QString());
            TKillCounts data(ProgramFile(folders[i]));
            QCOMPARE(ReapplyJournalToData(journal, data).Problem, QString());
            // Every kill journaled is in the data file once, and nothing else is.
            TEntryCounts journaled;
            journal.ReadKills(0, 1LL << 40, [&journaled](const TJournalKill& kill) {
                ++journaled[{kill.ZoneName, kill.CreatureName}];
            });
            TEntryCounts stored;
            TIniFile local(LocalFile(folders[i]));
            for (const QString& zone : local.ReadSections()) {
                for (const auto& [creature, count] : local.ReadSectionValues(zone))
                    stored[{zone, creature}] = count.toLongLong();
            }
            QVERIFY2(journaled == stored, qPrintable(where));
            journal.ClosedWhile([&] {
                {
                    QSqlDatabase db = QSqlDatabase::addDatabase("QSQLITE", "check");
                    db.setDatabaseName(journal.FileName());
                    QVERIFY(db.open());
                    QSqlQuery query(db);
                    QVERIFY(query.exec("PRAGMA integrity_check") && query.next());
                    const QString integrity = query.value(0).toString();
                    QVERIFY2(integrity == "ok", qPrintable(where + ": " + integrity));
                }
                QSqlDatabase::removeDatabase("check");
            });
        }
    }
}

void TestJournalReplay::mergeKilledAtRandomMomentsKeepsEveryTotal()
{
    TCaseSeed seed;
    const TFolders folders;
    for (const QTemporaryDir& folder : folders)
        QVERIFY(folder.isValid());
    // Each round adds local counts to a growing set of entries and merges them.
    std::array<TEntryCounts, Folders> totals;
    for (int round = 0; round * Folders < 100; ++round) {
        std::array<std::chrono::microseconds, Folders> killAfter;
        for (int i = 0; i < Folders; ++i) {
            TIniFile local(LocalFile(folders[i]));
            local.WriteBatch([&] {
                for (int entry = 0; entry < 300; ++entry) {
                    const QString zone = "Zone " + QString::number(entry % 30);
                    const QString creature = "Creature " + QString::number(entry);
                    const int kills = seed.Generator().bounded(1, 50);
                    local.WriteInteger(zone, creature,
                                       local.ReadInteger(zone, creature, 0) + kills);
                    totals[i][{zone, creature}] += kills;
                }
            });
            // The journal's mark, the record, the host file and the local file are each a
            // synced write: the merge takes some 250 ms on this disk.
            killAfter[i] = std::chrono::microseconds(seed.Generator().bounded(400000));
        }
        const QString problem = KillRecorders("merge", folders, killAfter);
        QVERIFY2(problem.isEmpty(), qPrintable(problem));

        for (int i = 0; i < Folders; ++i) {
            // The next open finishes what was cut.
            TKillJournal journal(ProgramFile(folders[i]));
            QCOMPARE(journal.OpenNote(), QString());
            TKillCounts data(ProgramFile(folders[i]));
            QCOMPARE(ReapplyJournalToData(journal, data).Problem, QString());
            const TIniFile host(HostFile(folders[i]));
            const TIniFile local(LocalFile(folders[i]));
            // Nothing writes the files meanwhile: one look at each serves all the reads.
            const auto hostOnce = host.ReadOnce();
            const auto localOnce = local.ReadOnce();
            for (const auto& [entry, total] : totals[i]) {
                const qint64 found = host.ReadInteger(entry.first, entry.second, 0) +
                                     local.ReadInteger(entry.first, entry.second, 0);
                QVERIFY2(found == total, qPrintable(QString("folder %1, round %2, %3 %4: %5 of %6")
                                                        .arg(i)
                                                        .arg(round)
                                                        .arg(entry.first, entry.second)
                                                        .arg(found)
                                                        .arg(total)));
            }
        }
    }
}

QTEST_GUILESS_MAIN(TestJournalReplay)
#include "TestJournalReplay.moc"
