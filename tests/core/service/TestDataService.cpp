#include "CaseSeed.h"
#include "HeldService.h"
#include "TestFiles.h"
#include "core/backup/Backups.h"
#include "core/counting/JournalReplay.h"
#include "core/counting/KillJournal.h"
#include "core/data/CountsSnapshot.h"
#include "core/data/KillCounts.h"
#include "core/files/IniFile.h"
#include "core/service/DataService.h"

#include <QDateTime>
#include <QDir>
#include <QMap>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <future>
#include <limits>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

Q_DECLARE_METATYPE(TKillOutcome)
Q_DECLARE_METATYPE(TRestoreOutcome)
Q_DECLARE_METATYPE(TMergeOutcome)

namespace {

using TJobKind = TDataService::TJobKind;

// 10 March 2026, 08:00 UTC.
const qint64 Now = QDateTime(QDate(2026, 3, 10), QTime(8, 0), Qt::UTC).toMSecsSinceEpoch();

TJournalKill Kill(const QString& zone, const QString& creature)
{
    return {Now, "42", zone, creature, false};
}

// Holds the service's thread where it passes, the first time, until it is let go.
class TGate
{
public:
    TGate() : FGo(FRelease.get_future().share()) {}

    // On the service's thread.
    void Pass()
    {
        if (FPassed.exchange(true))
            return;
        FReached.set_value();
        FGo.wait();
    }
    void WaitUntilHeld() { FReached.get_future().wait(); }
    void Release()
    {
        if (!FReleased.exchange(true))
            FRelease.set_value();
    }

private:
    std::promise<void> FReached;
    std::promise<void> FRelease;
    std::shared_future<void> FGo;
    std::atomic<bool> FPassed{false};
    std::atomic<bool> FReleased{false};
};

// Per "zone/creature": kills.
using TCounts = QMap<QString, int>;

QString Entry(const QString& zone, const QString& creature)
{
    return zone + u'/' + creature;
}

int LocalCount(const TDataService& service, const QString& zone, const QString& creature)
{
    const TDataList* rows = service.Counts()->Zone(zone);
    if (!rows)
        return 0;
    for (int i = 0; i < rows->Count(); ++i) {
        if (rows->Items(i).CreatureName == creature)
            return rows->Items(i).LocalKills;
    }
    return 0;
}

// The local data file and the journal hold exactly the kills expected, entry by entry: the
// file's count, the journal's rows of the entry and the count its last row brought the entry
// to. The counts in memory say the same.
void VerifyFilesHold(const QString& program, const TCounts& expected, const TDataService& service)
{
    TCounts data;
    const TIniFile local(program + "_DataLocal.ini");
    for (const QString& zone : local.ReadSections()) {
        for (const QString& creature : local.ReadSection(zone))
            data[Entry(zone, creature)] = local.ReadInteger(zone, creature, -1);
    }
    TCounts rows;
    TCounts countsAfter;
    const TKillJournal journal(program);
    QCOMPARE(journal.OpenNote(), QString());
    QVERIFY(journal.ReadKills(0, std::numeric_limits<qint64>::max(), [&](const TJournalKill& kill) {
        const QString entry = Entry(kill.ZoneName, kill.CreatureName);
        ++rows[entry];
        countsAfter[entry] = std::max(countsAfter.value(entry), int(kill.CountAfter));
    }));
    QCOMPARE(data, expected);
    QCOMPARE(rows, expected);
    QCOMPARE(countsAfter, expected);
    for (auto entry = expected.begin(); entry != expected.end(); ++entry) {
        const QStringList names = entry.key().split(u'/');
        QCOMPARE(LocalCount(service, names[0], names[1]), entry.value());
    }
}

} // namespace

class TestDataService : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void openReplaysWhatTheDataFileLacks();
    void fullDiskKeepsEveryKillForTheNextOpen();
    void handEditsStayWithTheKillsCountedAfter_data();
    void handEditsStayWithTheKillsCountedAfter();
    void killsAreCountedInTheOrderAsked();
    void countsHoldAKillWhenItIsTold();
    void dayBackupFollowsTheKillsOutcome();
    void killsAroundARestoreLandInTheRestoredFiles();
    void killDuringAJobLandsOnce_data();
    void killDuringAJobLandsOnce();
    void countsHoldTheRestoreWhenItIsTold();
    void failedRestoreChangesNothing();
    void restoreOfABackupWithoutAFileRemovesIt_data();
    void restoreOfABackupWithoutAFileRemovesIt();
    void mergeTellsItsProgress();
    void cancelStopsTheMergeAfterAnEntry();
    void mergeIsNotStartedWithoutItsBackup();
    void backupsAreMadeAndListed();
    void backUpNowTellsABackupThatIsKept();
    void journalReadReachesOnlyALiveReceiver();
    void fileChangedBehindTheProgramsBackIsSeen_data();
    void fileChangedBehindTheProgramsBackIsSeen();
    void unreadableChangeIsTold();
    void ownWritesAreNotReadAgain();
    void destructionWritesTheKillsAndDropsTheRest();
    void closeWaitsOnlyForWhatMustFinish();
    void destructionCutsAMergeShort();

private:
    QString Program() const { return FFolder->filePath("QuillmoorLogger"); }
    TDataService& NewService(TDataService::TSeams seams = {});
    // Makes a backup of the files as they are now and returns its folder.
    QString BackUp();

    std::unique_ptr<QTemporaryDir> FFolder;
    std::unique_ptr<TDataService> FService;
};

void TestDataService::initTestCase()
{
    qRegisterMetaType<TKillOutcome>();
    qRegisterMetaType<TRestoreOutcome>();
    qRegisterMetaType<TMergeOutcome>();
}

void TestDataService::init()
{
    FFolder = std::make_unique<QTemporaryDir>();
    QVERIFY(FFolder->isValid());
}

void TestDataService::cleanup()
{
    FService.reset();
    FFolder.reset();
}

TDataService& TestDataService::NewService(TDataService::TSeams seams)
{
    FService.reset();
    FService = std::make_unique<TDataService>(
        Program(), TFileLayout(), [] { return Now; }, std::move(seams));
    return *FService;
}

QString TestDataService::BackUp()
{
    QString folder;
    const QMetaObject::Connection made =
        connect(FService.get(), &TDataService::BackupMade,
                [&folder](const QString& backup) { folder = backup; });
    FService->BackUpNow();
    FService->Drain();
    disconnect(made);
    return folder;
}

// A kill the journal took before a crash let the data file take it is counted at the open.
void TestDataService::openReplaysWhatTheDataFileLacks()
{
    QVERIFY(WriteFileBytes(Program() + "_DataLocal.ini", "[Crypt]\nRat=2\n"));
    {
        TKillJournal journal(Program());
        QString note;
        for (qint64 count = 1; count <= 3; ++count) {
            QVERIFY(journal.Append({Now, "42", "Crypt", "Rat", false, count, true}, note));
            if (count < 3)
                QVERIFY(journal.MarkInDataFile());
        }
    }
    TDataService& service = NewService();
    QSignalSpy opened(&service, &TDataService::Opened);
    QSignalSpy changed(&service, &TDataService::CountsChanged);
    QVERIFY(opened.wait(10000));
    const QString added = "Kills the data file " + Program() +
                          "_DataLocal.ini lacked, added from the kill journal: 1.";
    QCOMPARE(opened[0][0].toString(), added);
    QCOMPARE(service.OpenNote(), added);
    QCOMPARE(changed.size(), 1);
    QCOMPARE(LocalCount(service, "Crypt", "Rat"), 3);
    QCOMPARE(TIniFile(Program() + "_DataLocal.ini").ReadInteger("Crypt", "Rat", 0), 3);
    // The replay's own write of the data file is not taken for a change behind its back.
    service.Drain();
    QVERIFY(service.Idle());
    QCOMPARE(changed.size(), 1);
}

// The journal takes the kills, the data file's rewrite does not: each kill says it waits,
// and the open after the disk has room adds every one of them once, and says so.
void TestDataService::fullDiskKeepsEveryKillForTheNextOpen()
{
    const QString localFile = Program() + "_DataLocal.ini";
    QByteArray local = "[Mire]\nToad=3\n";
    for (int zone = 0; zone < 20000; ++zone)
        local += "[Zone " + QByteArray::number(zone) + "]\nBeast=12\nGoo=4\nBat=7\n";
    QVERIFY(WriteFileBytes(localFile, local));
    {
        TDataService& service = NewService();
        QSignalSpy recorded(&service, &TDataService::KillRecorded);
        service.Drain();
        QCOMPARE(service.OpenNote(), QString());
        {
            // Past half the data file no file may grow.
            const TFileSizeLimit fullDisk(rlim_t(local.size() / 2));
            for (int i = 0; i < 5; ++i)
                service.AddKill(Kill("Mire", "Toad"));
            service.Drain();
        }
        QCOMPARE(recorded.size(), 5);
        for (int i = 0; i < 5; ++i) {
            const auto outcome = recorded[i][0].value<TKillOutcome>();
            QVERIFY(outcome.Journaled);
            QVERIFY(!outcome.Counted);
            QCOMPARE(outcome.Warning,
                     QString("The kill of Toad in Mire was not saved: Unable to write to %1 "
                             "Kills waiting in the kill journal to be written: %2; the counts "
                             "shown lack them until the data file takes them.")
                         .arg(localFile)
                         .arg(i + 1));
        }
        QCOMPARE(LocalCount(service, "Mire", "Toad"), 3);
    }
    QCOMPARE(ReadFileBytes(localFile), local);
    FService.reset();

    TDataService& service = NewService();
    service.Drain();
    QCOMPARE(service.OpenNote(),
             "Kills the data file " + localFile + " lacked, added from the kill journal: 5.");
    QCOMPARE(LocalCount(service, "Mire", "Toad"), 8);
    QCOMPARE(TIniFile(localFile).ReadInteger("Mire", "Toad", -1), 8);
    QCOMPARE(TIniFile(localFile).ReadInteger("Zone 7", "Beast", -1), 12);
    // Once: the next open has nothing to add.
    NewService().Drain();
    QCOMPARE(FService->OpenNote(), QString());
    QCOMPARE(TIniFile(localFile).ReadInteger("Mire", "Toad", -1), 8);
}

void TestDataService::handEditsStayWithTheKillsCountedAfter_data()
{
    // Steps: "kill" (a Toad in Mire), "restart" (the service closed and opened anew), or what
    // the player writes into the data file with an editor: "set N" (Toad at N), "remove" (the
    // Toad line gone), "empty", "delete".
    QTest::addColumn<QStringList>("steps");
    QTest::addColumn<int>("toads");
    QTest::newRow("lowered between kills")
        << QStringList{"kill", "kill", "kill", "set 1", "kill", "restart"} << 2;
    QTest::newRow("lowered between runs")
        << QStringList{"kill", "kill", "kill", "restart", "set 1", "restart", "kill"} << 2;
    QTest::newRow("lowered after the last kill")
        << QStringList{"kill", "kill", "kill", "restart", "set 1"} << 1;
    QTest::newRow("line removed between kills")
        << QStringList{"kill", "kill", "remove", "kill", "restart"} << 1;
    QTest::newRow("line removed between runs")
        << QStringList{"kill", "kill", "restart", "remove", "restart", "kill"} << 1;
    QTest::newRow("file emptied between kills")
        << QStringList{"kill", "kill", "kill", "empty", "kill"} << 1;
    QTest::newRow("file emptied between runs")
        << QStringList{"kill", "kill", "restart", "empty", "restart"} << 0;
    QTest::newRow("file deleted between runs")
        << QStringList{"kill", "kill", "restart", "delete", "restart", "kill", "kill"} << 2;
    QTest::newRow("raised by hand") << QStringList{"kill", "set 10", "kill", "restart"} << 11;
}

// A count the player changed by hand stays as the player left it, plus the kills counted
// after, however often the program starts again.
void TestDataService::handEditsStayWithTheKillsCountedAfter()
{
    QFETCH(QStringList, steps);
    QFETCH(int, toads);
    const QString localFile = Program() + "_DataLocal.ini";
    QVERIFY(WriteFileBytes(localFile, "[Mire]\nFrog=2\n"));
    NewService().Drain();
    for (const QString& step : steps) {
        if (step == "kill") {
            FService->AddKill(Kill("Mire", "Toad"));
            FService->Drain();
        } else if (step == "restart") {
            NewService().Drain();
            QCOMPARE(FService->OpenNote(), QString());
        } else if (step.startsWith("set ")) {
            QVERIFY(
                WriteFileBytes(localFile, "[Mire]\nFrog=2\nToad=" + step.mid(4).toUtf8() + '\n'));
        } else if (step == "remove") {
            QVERIFY(WriteFileBytes(localFile, "[Mire]\nFrog=2\n"));
        } else if (step == "empty") {
            QVERIFY(WriteFileBytes(localFile, QByteArray()));
        } else {
            QCOMPARE(step, "delete");
            QVERIFY(QFile::remove(localFile));
        }
    }
    for (int restart = 0; restart < 3; ++restart) {
        NewService().Drain();
        QCOMPARE(FService->OpenNote(), QString());
        QCOMPARE(LocalCount(*FService, "Mire", "Toad"), toads);
        QCOMPARE(TIniFile(localFile).ReadInteger("Mire", "Toad", 0), toads);
    }
}

void TestDataService::killsAreCountedInTheOrderAsked()
{
    TDataService& service = NewService();
    QSignalSpy recorded(&service, &TDataService::KillRecorded);
    for (int i = 0; i < 10; ++i)
        service.AddKill(Kill("Crypt", i % 2 ? "Rat" : "Bat"));
    service.Drain();
    QVERIFY(service.Idle());
    QCOMPARE(recorded.size(), 10);
    for (int i = 0; i < 10; ++i) {
        const auto outcome = recorded[i][0].value<TKillOutcome>();
        QCOMPARE(outcome.Kill.CreatureName, QString(i % 2 ? "Rat" : "Bat"));
        QCOMPARE(outcome.Kill.CountAfter, qint64(i / 2 + 1));
        QVERIFY(outcome.Counted);
        QVERIFY(outcome.Journaled);
    }
    VerifyFilesHold(Program(), {{"Crypt/Bat", 5}, {"Crypt/Rat", 5}}, service);
}

// A window that hears of a kill reads counts that hold it.
void TestDataService::countsHoldAKillWhenItIsTold()
{
    TDataService& service = NewService();
    service.Drain();
    QStringList heard;
    connect(&service, &TDataService::CountsChanged, this, [&heard] { heard.append("counts"); });
    connect(&service, &TDataService::KillRecorded, this, [&](const TKillOutcome& outcome) {
        heard.append(QString::number(LocalCount(service, "Crypt", "Rat")) + " of " +
                     QString::number(outcome.Kill.CountAfter));
    });
    for (int i = 0; i < 3; ++i)
        service.AddKill(Kill("Crypt", "Rat"));
    QTRY_COMPARE_WITH_TIMEOUT(heard.size(), 6, 10000);
    QCOMPARE(heard, QStringList({"counts", "1 of 1", "counts", "2 of 2", "counts", "3 of 3"}));
}

// The day's first counted kill backs the files up, as a job after the kill: the kill is told
// while the backup still waits.
void TestDataService::dayBackupFollowsTheKillsOutcome()
{
    auto gate = std::make_shared<TGate>();
    const auto letGo = qScopeGuard([gate] { gate->Release(); });
    TDataService::TSeams seams;
    seams.JobStarting = [gate](TJobKind kind) {
        if (kind == TJobKind::DailyBackUp)
            gate->Pass();
    };
    TDataService& service = NewService(seams);
    QSignalSpy recorded(&service, &TDataService::KillRecorded);
    service.AddKill(Kill("Crypt", "Rat"));
    gate->WaitUntilHeld();
    QVERIFY(recorded.wait(10000));
    QVERIFY(!QDir(FFolder->filePath("Backups")).exists());
    gate->Release();
    service.Drain();
    QCOMPARE(FolderEntries(FFolder->filePath("Backups")).size(), 1);
    // Once a day.
    service.AddKill(Kill("Crypt", "Rat"));
    service.Drain();
    QCOMPARE(FolderEntries(FFolder->filePath("Backups")).size(), 1);
}

// Kills handed over right before a restore, while it is held at its start and after it: the
// restored files hold the backup's counts and exactly the kills asked for after the restore
// was, the data file and the journal agreeing entry by entry, also after a restart.
void TestDataService::killsAroundARestoreLandInTheRestoredFiles()
{
    TCaseSeed seed;
    QRandomGenerator& random = seed.Generator();
    const QString zones[] = {"Crypt", "Swamp"};
    const QString creatures[] = {"Rat", "Bat"};
    for (int round = 0; round < 8; ++round) {
        init();
        auto gate = std::make_shared<TGate>();
        const auto letGo = qScopeGuard([gate] { gate->Release(); });
        const bool held = random.bounded(2) == 1;
        TDataService::TSeams seams;
        seams.JobStarting = [gate, held](TJobKind kind) {
            if (held && kind == TJobKind::Restore)
                gate->Pass();
        };
        TDataService& service = NewService(seams);
        TCounts expected;
        // Each kill of a random entry, now and then waiting for the files (never while the
        // restore is held: it waits for the wait).
        bool mayWait = true;
        const auto kills = [&](int count, bool counted) {
            for (int i = 0; i < count; ++i) {
                const QString& zone = zones[random.bounded(2)];
                const QString& creature = creatures[random.bounded(2)];
                service.AddKill(Kill(zone, creature));
                if (counted)
                    ++expected[Entry(zone, creature)];
                if (mayWait && random.bounded(4) == 0)
                    service.Drain();
            }
        };
        // A backup holds a local data file only once a kill has made one.
        kills(1 + random.bounded(5), true);
        const QString backup = BackUp();
        QVERIFY(!backup.isEmpty());
        // Undone by the restore.
        kills(random.bounded(6), false);
        std::optional<TRestoreOutcome> restored;
        connect(&service, &TDataService::RestoreFinished,
                [&restored](const TRestoreOutcome& outcome) { restored = outcome; });
        // Every kill counted and journaled without a word, into the journal restored too.
        QStringList troubles;
        connect(&service, &TDataService::KillRecorded, [&troubles](const TKillOutcome& outcome) {
            if (!outcome.Counted || !outcome.Journaled || !outcome.Warning.isEmpty())
                troubles.append(outcome.Warning);
        });
        service.Restore(backup);
        if (held)
            gate->WaitUntilHeld();
        const int during = random.bounded(6);
        const int releasedAfter = random.bounded(during + 1);
        for (int i = 0; i < during; ++i) {
            if (i == releasedAfter)
                gate->Release();
            mayWait = !held || i >= releasedAfter;
            kills(1, true);
        }
        gate->Release();
        mayWait = true;
        kills(random.bounded(4), true);
        service.Drain();
        QVERIFY(restored);
        QCOMPARE(restored->Failure, QString());
        QCOMPARE(restored->JournalNote, QString());
        QCOMPARE(troubles, QStringList());
        VerifyFilesHold(Program(), expected, service);
        if (QTest::currentTestFailed())
            return;

        TDataService& restarted = NewService();
        restarted.Drain();
        QCOMPARE(restarted.OpenNote(), QString());
        VerifyFilesHold(Program(), expected, restarted);
        if (QTest::currentTestFailed())
            return;
        cleanup();
    }
}

void TestDataService::killDuringAJobLandsOnce_data()
{
    QTest::addColumn<int>("job");
    QTest::newRow("a backup") << int(TJobKind::BackUp);
    QTest::newRow("a merge") << int(TJobKind::Merge);
    QTest::newRow("a restore") << int(TJobKind::Restore);
}

void TestDataService::killDuringAJobLandsOnce()
{
    QFETCH(int, job);
    const auto kind = TJobKind(job);
    auto gate = std::make_shared<TGate>();
    const auto letGo = qScopeGuard([gate] { gate->Release(); });
    std::atomic<bool> holding{false};
    TDataService::TSeams seams;
    seams.JobStarting = [gate, kind, &holding](TJobKind starting) {
        if (holding && starting == kind)
            gate->Pass();
    };
    TDataService& service = NewService(seams);
    service.AddKill(Kill("Crypt", "Rat"));
    service.AddKill(Kill("Crypt", "Rat"));
    const QString backup = BackUp();
    holding = true;
    if (kind == TJobKind::BackUp)
        service.BackUpNow();
    else if (kind == TJobKind::Merge)
        service.Merge();
    else
        service.Restore(backup);
    gate->WaitUntilHeld();
    service.AddKill(Kill("Crypt", "Rat"));
    gate->Release();
    service.Drain();

    const TIniFile local(Program() + "_DataLocal.ini");
    const TIniFile host(Program() + "_Data.ini");
    int rows = 0;
    {
        const TKillJournal journal(Program());
        QVERIFY(journal.ReadKills(0, Now + 1, [&rows](const TJournalKill&) { ++rows; }));
    }
    QCOMPARE(rows, 3);
    if (kind == TJobKind::Merge) {
        // The kill after the merge, in the local file; the two before it in the host file.
        QCOMPARE(host.ReadInteger("Crypt", "Rat", 0), 2);
        QCOMPARE(local.ReadInteger("Crypt", "Rat", 0), 1);
        QCOMPARE(LocalCount(service, "Crypt", "Rat"), 1);
    } else {
        VerifyFilesHold(Program(), {{"Crypt/Rat", 3}}, service);
    }
    // A restart applies nothing twice.
    const QByteArray before = ReadFileBytes(Program() + "_DataLocal.ini");
    NewService().Drain();
    QCOMPARE(ReadFileBytes(Program() + "_DataLocal.ini"), before);
}

// Every window shows the restored counts as soon as it hears of the restore.
void TestDataService::countsHoldTheRestoreWhenItIsTold()
{
    TDataService& service = NewService();
    service.AddKill(Kill("Crypt", "Rat"));
    service.AddKill(Kill("Crypt", "Rat"));
    const QString backup = BackUp();
    for (int i = 0; i < 3; ++i)
        service.AddKill(Kill("Crypt", "Rat"));
    service.AddKill(Kill("Swamp", "Bat"));
    service.Drain();
    QCOMPARE(LocalCount(service, "Crypt", "Rat"), 5);
    QList<int> heard;
    connect(&service, &TDataService::RestoreFinished, this, [&](const TRestoreOutcome& outcome) {
        QVERIFY(outcome.Restored.contains(Program() + "_DataLocal.ini"));
        heard << LocalCount(service, "Crypt", "Rat") << LocalCount(service, "Swamp", "Bat");
    });
    service.Restore(backup);
    QTRY_COMPARE_WITH_TIMEOUT(heard, (QList<int>{2, 0}), 10000);
    QVERIFY(!service.Counts()->Zone("Swamp"));
}

void TestDataService::failedRestoreChangesNothing()
{
    TDataService& service = NewService();
    service.AddKill(Kill("Crypt", "Rat"));
    QSignalSpy finished(&service, &TDataService::RestoreFinished);
    service.Restore(FFolder->filePath("no backup"));
    service.AddKill(Kill("Crypt", "Rat"));
    service.Drain();
    QCOMPARE(finished.size(), 1);
    const auto outcome = finished[0][0].value<TRestoreOutcome>();
    QVERIFY2(outcome.Failure.startsWith("Nothing was restored"), qPrintable(outcome.Failure));
    QVERIFY(outcome.Restored.isEmpty());
    // The journal was opened again and took the next kill.
    VerifyFilesHold(Program(), {{"Crypt/Rat", 2}}, service);
}

void TestDataService::restoreOfABackupWithoutAFileRemovesIt_data()
{
    QTest::addColumn<bool>("journalLacking");
    QTest::addColumn<bool>("agreed");
    QTest::newRow("no data file, its removal agreed to") << false << true;
    QTest::newRow("no data file, its removal not agreed to") << false << false;
    QTest::newRow("no journal, its removal agreed to") << true << true;
}

// A backup made before the first kill holds no data file (one of an older version may hold no
// journal): restored, the file in use goes when the player agreed, and its kills with it. The
// next kill is counted without a word: the journal the restore replaced or removed is the
// program's own doing.
void TestDataService::restoreOfABackupWithoutAFileRemovesIt()
{
    QFETCH(bool, journalLacking);
    QFETCH(bool, agreed);
    const QString local = Program() + "_DataLocal.ini";
    const QString journal = TKillJournal::FileNameFor(Program());
    QString early;
    if (journalLacking) {
        QVERIFY(WriteFileBytes(local, "[Crypt]\nRat=2\n"));
        early = TBackups(Program(), TFileLayout(), journal, [] { return Now; }).BackUp();
    }
    TDataService& service = NewService();
    service.Drain();
    if (!journalLacking)
        early = BackUp();
    for (int i = 0; i < 5; ++i)
        service.AddKill(Kill("Crypt", "Rat"));
    std::vector<TBackupInfo> listed;
    connect(&service, &TDataService::BackupsListed, this,
            [&listed](const std::vector<TBackupInfo>& backups, const TBackupInfo&) {
                listed = backups;
            });
    service.ListBackups();
    service.Drain();
    const auto backup = std::find_if(listed.begin(), listed.end(),
                                     [&](const TBackupInfo& info) { return info.Folder == early; });
    QVERIFY(backup != listed.end());
    const QString lacking = journalLacking ? journal : local;
    QCOMPARE(backup->NotHeld, QStringList{lacking});

    QSignalSpy restored(&service, &TDataService::RestoreFinished);
    QSignalSpy recorded(&service, &TDataService::KillRecorded);
    service.Restore(early, agreed ? backup->NotHeld : QStringList());
    service.AddKill(Kill("Crypt", "Rat"));
    service.Drain();
    QCOMPARE(restored.size(), 1);
    const auto outcome = restored[0][0].value<TRestoreOutcome>();
    QCOMPARE(recorded.size(), 1);
    const auto kill = recorded[0][0].value<TKillOutcome>();
    QCOMPARE(kill.Warning, QString());
    QVERIFY(kill.Counted && kill.Journaled);
    if (!agreed) {
        QVERIFY2(outcome.Failure.startsWith("Nothing was restored: the backup holds no copy of " +
                                            lacking),
                 qPrintable(outcome.Failure));
        VerifyFilesHold(Program(), {{"Crypt/Rat", 6}}, service);
        return;
    }
    QCOMPARE(outcome.Failure, QString());
    QCOMPARE(outcome.JournalNote, QString());
    QCOMPARE(outcome.Restored, QStringList{journalLacking ? local : journal});
    QCOMPARE(outcome.Removed, QStringList{lacking});
    const int rats = journalLacking ? 3 : 1;
    for (int run = 0; run < 2; ++run) {
        QCOMPARE(LocalCount(*FService, "Crypt", "Rat"), rats);
        QCOMPARE(TIniFile(local).ReadInteger("Crypt", "Rat", 0), rats);
        QList<qint64> countsAfter;
        const TKillJournal reader(Program());
        QVERIFY(reader.ReadKills(0, Now + 1, [&countsAfter](const TJournalKill& row) {
            countsAfter.append(row.CountAfter);
        }));
        QCOMPARE(countsAfter, QList<qint64>{rats});
        // The next start changes nothing.
        NewService().Drain();
        QCOMPARE(FService->OpenNote(), QString());
    }
}

void TestDataService::mergeTellsItsProgress()
{
    const int total = 500;
    QByteArray local = "[Glade]\n";
    for (int creature = 0; creature < total; ++creature)
        local += "Creature" + QByteArray::number(creature) + "=2\n";
    QVERIFY(WriteFileBytes(Program() + "_DataLocal.ini", local));
    TDataService& service = NewService();
    service.Drain();
    QList<std::pair<int, int>> steps;
    connect(&service, &TDataService::MergeProgress, this, [&steps](int done, int all) {
        steps.append({done, all});
    });
    QSignalSpy finished(&service, &TDataService::MergeFinished);
    service.Merge();
    service.Drain();
    QCOMPARE(finished.size(), 1);
    const auto outcome = finished[0][0].value<TMergeOutcome>();
    QCOMPARE(outcome.Failure, QString());
    QVERIFY(!outcome.Cancelled);
    QVERIFY(!outcome.NotStarted);
    // The start, the end, and in between no more than a progress bar can show: not one
    // report an entry.
    QVERIFY(steps.size() >= 2);
    QCOMPARE(steps.first(), std::make_pair(0, total));
    QCOMPARE(steps.last(), std::make_pair(total, total));
    QVERIFY2(steps.size() < total / 2, qPrintable(QString::number(steps.size())));
    for (qsizetype i = 1; i < steps.size(); ++i)
        QVERIFY(steps[i].first > steps[i - 1].first);
    // The merged counts are in memory when the merge is told.
    const TDataList* glade = service.Counts()->Zone("Glade");
    QVERIFY(glade);
    QCOMPARE(glade->Count(), total);
    QCOMPARE(glade->Items(0).HostKills, 2);
    QCOMPARE(glade->Items(0).LocalKills, 0);
}

void TestDataService::cancelStopsTheMergeAfterAnEntry()
{
    const int total = 50;
    constexpr int doneAtCancel = 20;
    QByteArray local = "[Glade]\n";
    for (int creature = 0; creature < total; ++creature)
        local += "Creature" + QByteArray::number(creature) + "=2\n";
    QVERIFY(WriteFileBytes(Program() + "_DataLocal.ini", local));
    auto gate = std::make_shared<TGate>();
    const auto letGo = qScopeGuard([gate] { gate->Release(); });
    TDataService::TSeams seams;
    seams.MergeStep = [gate](int done, int) {
        if (done == doneAtCancel)
            gate->Pass();
    };
    TDataService& service = NewService(seams);
    QList<std::pair<int, int>> steps;
    connect(&service, &TDataService::MergeProgress, this, [&steps](int done, int all) {
        steps.append({done, all});
    });
    QSignalSpy finished(&service, &TDataService::MergeFinished);
    service.Merge();
    gate->WaitUntilHeld();
    service.CancelMerge();
    gate->Release();
    service.Drain();
    QCOMPARE(finished.size(), 1);
    const auto outcome = finished[0][0].value<TMergeOutcome>();
    QVERIFY(outcome.Cancelled);
    QCOMPARE(outcome.Failure, QString());
    QCOMPARE(steps.last(), std::make_pair(doneAtCancel, total));
    const TIniFile host(Program() + "_Data.ini");
    const TIniFile localIni(Program() + "_DataLocal.ini");
    for (int creature = 0; creature < total; ++creature) {
        const QString name = "Creature" + QString::number(creature);
        const bool merged = creature < doneAtCancel;
        QCOMPARE(host.ReadInteger("Glade", name, 0), merged ? 2 : 0);
        QCOMPARE(localIni.ReadInteger("Glade", name, -1), merged ? 0 : 2);
    }
    // The counts of a merge cut short are in memory too.
    QCOMPARE(service.Counts()->Zone("Glade")->Items(0).HostKills, 2);
}

void TestDataService::mergeIsNotStartedWithoutItsBackup()
{
    const QByteArray local = "[Glade]\nBoar=2\n";
    QVERIFY(WriteFileBytes(Program() + "_DataLocal.ini", local));
    // No folder can be made where the backups go.
    QVERIFY(WriteFileBytes(FFolder->filePath("Backups"), "not a folder"));
    TDataService& service = NewService();
    QSignalSpy progress(&service, &TDataService::MergeProgress);
    QSignalSpy finished(&service, &TDataService::MergeFinished);
    service.Merge();
    service.Drain();
    QCOMPARE(finished.size(), 1);
    const auto outcome = finished[0][0].value<TMergeOutcome>();
    QVERIFY(outcome.NotStarted);
    QCOMPARE(outcome.Failure, "Unable to write to " + FFolder->filePath("Backups"));
    QCOMPARE(progress.size(), 0);
    QCOMPARE(ReadFileBytes(Program() + "_DataLocal.ini"), local);
    QVERIFY(!QFile::exists(Program() + "_Data.ini"));
}

void TestDataService::backupsAreMadeAndListed()
{
    TDataService& service = NewService();
    service.AddKill(Kill("Crypt", "Rat"));
    const QString folder = BackUp();
    QVERIFY(QFileInfo(folder).isDir());
    std::vector<TBackupInfo> listed;
    TBackupInfo current;
    connect(&service, &TDataService::BackupsListed, this,
            [&](const std::vector<TBackupInfo>& backups, const TBackupInfo& now) {
                listed = backups;
                current = now;
            });
    service.AddKill(Kill("Crypt", "Rat"));
    service.ListBackups();
    service.Drain();
    QCOMPARE(listed.size(), size_t(1));
    QCOMPARE(QFileInfo(listed[0].Folder).canonicalFilePath(),
             QFileInfo(folder).canonicalFilePath());
    QCOMPARE(listed[0].DataKills, std::optional<qint64>(1));
    QCOMPARE(current.DataKills, std::optional<qint64>(2));

    // A backup that cannot be made says why.
    QVERIFY(QDir(FFolder->filePath("Backups")).removeRecursively());
    QVERIFY(WriteFileBytes(FFolder->filePath("Backups"), "not a folder"));
    QSignalSpy failed(&service, &TDataService::BackupFailed);
    service.BackUpNow();
    service.Drain();
    QCOMPARE(failed.size(), 1);
    QCOMPARE(failed[0][0].toString(), "Unable to write to " + FFolder->filePath("Backups"));
}

// However far ahead of the clock the backups before it were dated.
void TestDataService::backUpNowTellsABackupThatIsKept()
{
    constexpr qint64 DayMs = 86400000;
    QVERIFY(WriteFileBytes(Program() + "_DataLocal.ini", "[Crypt]\nRat=1\n"));
    qint64 ahead = Now + 365 * DayMs;
    TBackups early(Program(), TFileLayout(), TKillJournal::FileNameFor(Program()),
                   [&ahead] { return ahead; });
    // Seven days and four weeks a year ahead: backups of every day and week the rule keeps.
    for (const int day : {-28, -21, -14, -7, 0, 1, 2, 3, 4, 5, 6}) {
        ahead = Now + (365 + day) * DayMs;
        early.BackUp();
    }
    NewService();
    const QString folder = BackUp();
    QVERIFY(!folder.isEmpty());
    QVERIFY(QFileInfo(folder).isDir());
    QCOMPARE(early.List().front().Folder, folder);
}

void TestDataService::journalReadReachesOnlyALiveReceiver()
{
    TDataService& service = NewService();
    service.AddKill(Kill("Crypt", "Rat"));
    auto receiver = std::make_unique<QObject>();
    QThread* const here = QThread::currentThread();
    bool elsewhere = false;
    int rows = 0;
    int delivered = 0;
    const auto read = [&](const TKillJournal& journal) {
        elsewhere = QThread::currentThread() != here;
        journal.ReadKills(0, Now + 1, [&rows](const TJournalKill&) { ++rows; });
        return std::function<void()>([&] { delivered += QThread::currentThread() == here; });
    };
    service.ReadJournal(receiver.get(), read);
    service.Drain();
    QVERIFY(elsewhere);
    QCOMPARE(rows, 1);
    QCOMPARE(delivered, 1);

    {
        THeldService held(service);
        service.ReadJournal(receiver.get(), read);
        receiver.reset();
    }
    service.Drain();
    QCOMPARE(rows, 2);
    QCOMPARE(delivered, 1);
}

void TestDataService::fileChangedBehindTheProgramsBackIsSeen_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<bool>("inPlace");
    QTest::newRow("the local file replaced") << "_DataLocal.ini" << false;
    QTest::newRow("the local file written in place") << "_DataLocal.ini" << true;
    QTest::newRow("the host file replaced") << "_Data.ini" << false;
}

void TestDataService::fileChangedBehindTheProgramsBackIsSeen()
{
    QFETCH(QString, file);
    QFETCH(bool, inPlace);
    const QString path = Program() + file;
    QVERIFY(WriteFileBytes(path, "[Glade]\nBoar=1\n"));
    TDataService& service = NewService();
    service.Drain();
    const bool local = file == "_DataLocal.ini";
    const auto count = [&] {
        const TDataList* glade = service.Counts()->Zone("Glade");
        return glade ? (local ? glade->Items(0).LocalKills : glade->Items(0).HostKills) : -1;
    };
    QCOMPARE(count(), 1);
    QSignalSpy changed(&service, &TDataService::CountsChanged);
    // Of another size: a file written in place in the same moment as before, to the same
    // size, is the one change no look at it can tell.
    if (inPlace)
        QVERIFY(WriteFileBytes(path, "[Glade]\nBoar=17\n"));
    else
        TIniFile(path).WriteInteger("Glade", "Boar", 17);
    QTRY_COMPARE_WITH_TIMEOUT(count(), 17, 10000);
    QVERIFY(changed.size() >= 1);

    // Still watched after the change: the next one is seen too.
    TIniFile(path).WriteInteger("Glade", "Boar", 9);
    QTRY_COMPARE_WITH_TIMEOUT(count(), 9, 10000);
}

// A data file that cannot be read any more is told; the counts shown stay those it held.
void TestDataService::unreadableChangeIsTold()
{
    const QString path = Program() + "_DataLocal.ini";
    QVERIFY(WriteFileBytes(path, "[Glade]\nBoar=3\n"));
    TDataService& service = NewService();
    service.Drain();
    QSignalSpy noted(&service, &TDataService::FilesNote);
    // Replaced at once by something no file reader can read: a link to a folder.
    QVERIFY(QDir().mkdir(FFolder->filePath("folder")));
    QVERIFY(QFile::link(FFolder->filePath("folder"), FFolder->filePath("link")));
    QVERIFY(rename(QFile::encodeName(FFolder->filePath("link")).constData(),
                   QFile::encodeName(path).constData()) == 0);
    QTRY_COMPARE_WITH_TIMEOUT(noted.size(), 1, 10000);
    QVERIFY2(noted[0][0].toString().contains(path), qPrintable(noted[0][0].toString()));
    QCOMPARE(LocalCount(service, "Glade", "Boar"), 3);
}

// The service's own writes (kills, a merge, a backup, a restore) read no file again: only a
// change made by another program does.
void TestDataService::ownWritesAreNotReadAgain()
{
    QVERIFY(WriteFileBytes(Program() + "_Data.ini", "[Glade]\nBoar=1\n"));
    std::mutex lock;
    int reloads = 0;
    TDataService::TSeams seams;
    seams.JobStarting = [&](TJobKind kind) {
        const std::lock_guard<std::mutex> guard(lock);
        reloads += kind == TJobKind::Reload;
    };
    TDataService& service = NewService(seams);
    for (int i = 0; i < 5; ++i) {
        service.AddKill(Kill("Crypt", "Rat"));
        service.Drain();
    }
    service.Merge();
    service.Drain();
    service.AddKill(Kill("Crypt", "Rat"));
    const QString backup = BackUp();
    service.AddKill(Kill("Crypt", "Rat"));
    service.Restore(backup);
    service.Drain();

    // A change behind the program's back, once every event of the service's own writes has
    // come: the one read again.
    TIniFile(Program() + "_Data.ini").WriteInteger("Glade", "Boar", 4);
    QTRY_COMPARE_WITH_TIMEOUT(service.Counts()->Zone("Glade")->Items(0).HostKills, 4, 10000);
    FService.reset();
    QCOMPARE(reloads, 1);
}

// What need not finish is dropped; the kills asked for are written before the service has
// gone.
void TestDataService::destructionWritesTheKillsAndDropsTheRest()
{
    std::optional<THeldService> held;
    TDataService::TSeams seams;
    seams.Stopping = [&held] { held->Release(); };
    TDataService& service = NewService(seams);
    held.emplace(service);
    service.AddKill(Kill("Crypt", "Rat"));
    service.BackUpNow();
    service.Merge();
    service.ListBackups();
    service.AddKill(Kill("Crypt", "Rat"));
    QVERIFY(!service.Idle());
    FService.reset();

    QCOMPARE(TIniFile(Program() + "_DataLocal.ini").ReadInteger("Crypt", "Rat", 0), 2);
    int rows = 0;
    const TKillJournal journal(Program());
    QVERIFY(journal.ReadKills(0, Now + 1, [&rows](const TJournalKill&) { ++rows; }));
    QCOMPARE(rows, 2);
    // Neither the backup (nor the day's) nor the merge ran.
    QVERIFY(!QFileInfo::exists(FFolder->filePath("Backups")));
    QVERIFY(!QFileInfo::exists(Program() + "_Data.ini"));
}

// A close waits for the kills and a restore, never for a backup, a listing or a read that
// has not begun; what was dropped never answers, and the service goes on afterwards.
void TestDataService::closeWaitsOnlyForWhatMustFinish()
{
    TDataService& service = NewService();
    service.AddKill(Kill("Crypt", "Rat"));
    const QString backup = BackUp();
    QSignalSpy recorded(&service, &TDataService::KillRecorded);
    QSignalSpy restored(&service, &TDataService::RestoreFinished);
    QSignalSpy made(&service, &TDataService::BackupMade);
    QSignalSpy listed(&service, &TDataService::BackupsListed);
    bool read = false;
    {
        THeldService held(service);
        service.AddKill(Kill("Crypt", "Rat"));
        service.BackUpNow();
        service.ListBackups();
        service.ReadJournal(this, [&read](const TKillJournal&) {
            read = true;
            return std::function<void()>();
        });
        service.Restore(backup);
        service.AddKill(Kill("Crypt", "Bat"));
        service.DropWhatNeedNotFinish();
    }
    service.Drain();
    QCOMPARE(recorded.size(), 2);
    QCOMPARE(restored.size(), 1);
    QCOMPARE(made.size(), 0);
    QCOMPARE(listed.size(), 0);
    QVERIFY(!read);
    // The restored file holds the one kill of the backup, then the kill after the restore.
    QCOMPARE(TIniFile(Program() + "_DataLocal.ini").ReadInteger("Crypt", "Rat", 0), 1);
    QCOMPARE(TIniFile(Program() + "_DataLocal.ini").ReadInteger("Crypt", "Bat", 0), 1);
    service.BackUpNow();
    service.Drain();
    QCOMPARE(made.size(), 1);
}

void TestDataService::destructionCutsAMergeShort()
{
    const int total = 30;
    QByteArray local = "[Glade]\n";
    for (int creature = 0; creature < total; ++creature)
        local += "Creature" + QByteArray::number(creature) + "=2\n";
    QVERIFY(WriteFileBytes(Program() + "_DataLocal.ini", local));
    auto gate = std::make_shared<TGate>();
    const auto letGo = qScopeGuard([gate] { gate->Release(); });
    TDataService::TSeams seams;
    seams.MergeStep = [gate](int done, int) {
        if (done == 10)
            gate->Pass();
    };
    seams.Stopping = [gate] { gate->Release(); };
    TDataService& service = NewService(seams);
    service.Merge();
    gate->WaitUntilHeld();
    FService.reset();
    const TIniFile host(Program() + "_Data.ini");
    QCOMPARE(host.ReadSection("Glade").size(), 10);
}

QTEST_GUILESS_MAIN(TestDataService)
#include "TestDataService.moc"
