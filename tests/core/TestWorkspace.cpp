/*
 * Runs a TWorkspace against real files in a temporary folder and checks that its settings, zones,
 * journal, recorder and data service work on one set of files and one clock. The tests write the
 * files, open the workspace, drive it through Service() or Recorder(), then compare its accessors
 * or open the files again with separate stores. Work given to the service is compared only after
 * Drain(), after a wait for its signal, or once the workspace is gone. Restores are followed
 * through the notes and counts a player would see, including one cut short before the workspace
 * opened.
 */
#include "HeldService.h"
#include "MemorySecretStore.h"
#include "TestFiles.h"
#include "core/Workspace.h"
#include "core/backup/Backups.h"
#include "core/counting/KillJournal.h"
#include "core/counting/KillRecorder.h"
#include "core/data/CountsSnapshot.h"
#include "core/data/KillCounts.h"
#include "core/data/ZoneCatalogue.h"
#include "core/service/DataService.h"
#include "core/settings/Settings.h"

#include <QFileInfo>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <chrono>
#include <optional>
#include <thread>

class TestWorkspace : public QObject
{
    Q_OBJECT

private slots:
    void everyStoreUsesTheLayoutGiven();
    void recorderCountsIntoTheWorkspacesFiles();
    void journalNoteIsKeptForTheWindow();
    void settingsAreReadAgainBeforeAWindowHearsOfARestore();
    void restoreCutShortIsToldAtTheStart_data();
    void restoreCutShortIsToldAtTheStart();
    void lastKillIsWrittenBeforeTheWorkspaceGoes();
};

// Config, data, shipped files and program each have a folder of their own, and each file lies in
// one of them. A store that looked in the wrong folder would miss its value: CubeDelay 1234, the
// zone list, or the 2 toads.
void TestWorkspace::everyStoreUsesTheLayoutGiven()
{
    QTemporaryDir root;
    QVERIFY(root.isValid());
    const QString program = root.filePath("bin/QuillmoorLogger");
    const TFileLayout layout =
        TFileLayout::PerUser(root.filePath("config"), root.filePath("data"), root.filePath("ship"));
    QVERIFY(QDir().mkpath(root.filePath("config")));
    QVERIFY(QDir().mkpath(root.filePath("data")));
    QVERIFY(QDir().mkpath(root.filePath("ship")));
    QVERIFY(WriteFileBytes(root.filePath("config/QuillmoorLogger.ini"),
                           "[Customization]\nCubeDelay=1234\n"));
    QVERIFY(WriteFileBytes(root.filePath("ship/QuillmoorLogger_Zones.ini"), "[Mire]\nLvl=1-5\n"));
    QVERIFY(
        WriteFileBytes(root.filePath("data/QuillmoorLogger_DataLocal.ini"), "[Mire]\nToad=2\n"));
    TMemorySecretStore secrets;
    // The fixed clock makes the session start a known number.
    TWorkspace workspace(program, layout, secrets, [] { return qint64(5000); });

    QCOMPARE(workspace.ProgramFile(), program);
    QCOMPARE(workspace.Layout().Kind(), TFileLayout::TKind::PerUser);
    QCOMPARE(&workspace.Secrets(), &secrets);
    QCOMPARE(workspace.Settings().CubeDelay, 1234);
    QCOMPARE(workspace.Settings().FileName(), root.filePath("config/QuillmoorLogger.ini"));
    QCOMPARE(workspace.Zones().FileName(), root.filePath("ship/QuillmoorLogger_Zones.ini"));
    QCOMPARE(workspace.SessionStart(), qint64(5000));
    QCOMPARE(workspace.Clock()(), qint64(5000));
    // The service counts from the files of the same layout.
    workspace.Service().Drain();
    QCOMPARE(workspace.JournalNote(), QString());
    // No journal was written above, so this one was made by the workspace, in the data folder.
    QVERIFY(QFileInfo::exists(root.filePath("data/QuillmoorLogger_Journal.sqlite")));
    const TDataList* mire = workspace.Service().Counts()->Zone("Mire");
    QVERIFY(mire);
    QCOMPARE(mire->Items(0).LocalKills, 2);
}

void TestWorkspace::recorderCountsIntoTheWorkspacesFiles()
{
    QTemporaryDir root;
    QVERIFY(root.isValid());
    TMemorySecretStore secrets;
    qint64 now = 7000;
    // The clock reads now by reference. With a default TFileLayout the files lie beside the
    // program file, which is where the fresh stores below look for them.
    TWorkspace workspace(root.filePath("QuillmoorLogger"), TFileLayout(), secrets,
                         [&now] { return now; });
    QSignalSpy recorded(&workspace.Recorder(), &TKillRecorder::KillRecorded);
    const QString page = "<HTML><BODY><DIV class=location><A class=locName href=\"/char/42/\">"
                         "Mire</A><SPAN> (1-5)</SPAN></DIV><H4>Level 3 Toad</H4></BODY></HTML>";
    QVERIFY(workspace.Recorder().ReadPage({page, 1}, {"http://127.0.0.1/char/42/", 1, true}));
    // ReadPage() returns before the kill is reported, so the event loop has to run, here for up to
    // 10 seconds, until the signal has come.
    QTRY_COMPARE_WITH_TIMEOUT(recorded.size(), 1, 10000);
    // A new TKillCounts reads the file itself, so a count kept only in the workspace's memory
    // would not pass.
    QCOMPARE(TKillCounts(root.filePath("QuillmoorLogger")).LocalValue("Mire", "Toad"), 1);
    qint64 journaled = 0;
    TKillJournal(root.filePath("QuillmoorLogger"))
        .ReadKills(0, now + 1, [&journaled](const TJournalKill& kill) {
            // A failed comparison leaves only this callback. The kill is then not counted, and the
            // total compared after the read fails too.
            QCOMPARE(kill.TimeMs, qint64(7000));
            ++journaled;
        });
    QCOMPARE(journaled, qint64(1));
}

// A file that is no journal is set aside when the workspace opens it; the window shows why.
void TestWorkspace::journalNoteIsKeptForTheWindow()
{
    QTemporaryDir root;
    QVERIFY(root.isValid());
    // 22 bytes a hundred times are 2200 bytes of plain text, longer than SQLite's 100-byte file
    // header and without the mark that header starts with.
    QVERIFY(WriteFileBytes(root.filePath("QuillmoorLogger_Journal.sqlite"),
                           QByteArray("not a database at all ").repeated(100)));
    TMemorySecretStore secrets;
    TWorkspace workspace(root.filePath("QuillmoorLogger"), TFileLayout(), secrets);
    workspace.Service().Drain();
    QVERIFY(!workspace.JournalNote().isEmpty());
    // A fresh journal took the file's place.
    QCOMPARE(TKillJournal(root.filePath("QuillmoorLogger")).OpenNote(), QString());
}

// What the windows close with is written back: once they hear of a restore, the settings in
// use are the restored ones.
void TestWorkspace::settingsAreReadAgainBeforeAWindowHearsOfARestore()
{
    QTemporaryDir root;
    QVERIFY(root.isValid());
    const QString program = root.filePath("QuillmoorLogger");
    QVERIFY(WriteFileBytes(program + ".ini", "[Customization]\nCubeDelay=700\n"));
    TMemorySecretStore secrets;
    TWorkspace workspace(program, TFileLayout(), secrets, [] { return qint64(86400000); });
    QString backup;
    QObject::connect(&workspace.Service(), &TDataService::BackupMade,
                     [&backup](const QString& folder) { backup = folder; });
    workspace.Service().BackUpNow();
    workspace.Service().Drain();
    QVERIFY(!backup.isEmpty());
    // The new value goes into the object in use and into the file. A listener that ran before the
    // settings were read again would find 900, not the 700 in the backup.
    workspace.Settings().CubeDelay = 900;
    workspace.Settings().WriteValues(false);

    QList<int> heard;
    QObject::connect(&workspace.Service(), &TDataService::RestoreFinished,
                     [&](const TRestoreOutcome& outcome) {
                         QCOMPARE(outcome.Failure, QString());
                         heard.append(workspace.Settings().CubeDelay);
                     });
    workspace.Service().Restore(backup);
    workspace.Service().Drain();
    // One entry also shows that the signal came once.
    QCOMPARE(heard, QList<int>{700});
}

void TestWorkspace::restoreCutShortIsToldAtTheStart_data()
{
    // planWritten chooses where the restore is cut, told is the whole note expected, and toads
    // tells the two sets of files apart: 5 was in use, 2 is in the backup.
    QTest::addColumn<bool>("planWritten");
    QTest::addColumn<QString>("told");
    QTest::addColumn<int>("toads");
    QTest::newRow("before its plan")
        << false
        << "A restore that was cut short before it replaced any file was rolled back: the files "
           "in use are as they were before it."
        << 5;
    QTest::newRow("after its plan") << true
                                    << "A restore that was cut short was finished: the files in "
                                       "use are those of the backup it restored."
                                    << 2;
}

// The program ended in the middle of a restore: the next start finishes it or undoes it before
// it reads a file, and the player hears which with the rest of what the opening tells.
void TestWorkspace::restoreCutShortIsToldAtTheStart()
{
    QFETCH(bool, planWritten);
    QFETCH(QString, told);
    QFETCH(int, toads);
    QTemporaryDir root;
    QVERIFY(root.isValid());
    const QString program = root.filePath("QuillmoorLogger");
    const QString journal = TKillJournal::FileNameFor(program);
    QVERIFY(WriteFileBytes(program + "_DataLocal.ini", "[Mire]\nToad=2\n"));
    const QString backup =
        TBackups(program, TFileLayout(), journal, [] { return qint64(86400000); }).BackUp();
    QVERIFY(WriteFileBytes(program + "_DataLocal.ini", "[Mire]\nToad=5\n"));
    // TCut derives from nothing, so a handler for std::exception lets it pass.
    struct TCut
    {
    };
    // The restore calls this at its steps. Without planWritten the first call ends it; with it,
    // calls pass until the plan file exists.
    const auto cut = [&] {
        if (!planWritten || QFileInfo::exists(program + "_RestorePlan.txt"))
            throw TCut();
    };
    TBackups backups(
        program, TFileLayout(), journal, [] { return qint64(2 * 86400000); }, cut);
    QVERIFY_THROWS_EXCEPTION(TCut, backups.Restore(backup));

    TMemorySecretStore secrets;
    // Backup, restore and this start are each a day apart by their clocks. Opening the workspace
    // is what deals with the restore that was cut.
    TWorkspace workspace(program, TFileLayout(), secrets, [] { return qint64(3 * 86400000); });
    workspace.Service().Drain();
    QCOMPARE(workspace.JournalNote(), told);
    const TDataList* mire = workspace.Service().Counts()->Zone("Mire");
    QVERIFY(mire);
    QCOMPARE(mire->Items(0).LocalKills, toads);
}

// The program ends right after a kill while the disk is slow: the kill still reaches both files.
void TestWorkspace::lastKillIsWrittenBeforeTheWorkspaceGoes()
{
    QTemporaryDir root;
    QVERIFY(root.isValid());
    const QString program = root.filePath("QuillmoorLogger");
    TMemorySecretStore secrets;
    // Declared outside the block because the thread releases it while the workspace is being
    // destroyed; optional because the service it holds exists only inside the block.
    std::optional<THeldService> held;
    std::thread later;
    {
        TWorkspace workspace(program, TFileLayout(), secrets, [] { return qint64(7000); });
        held.emplace(workspace.Service());
        const QString page = "<HTML><BODY><DIV class=location><A class=locName "
                             "href=\"/char/42/\">Mire</A><SPAN> (1-5)</SPAN></DIV><H4>Level 3 "
                             "Toad</H4></BODY></HTML>";
        QVERIFY(workspace.Recorder().ReadPage({page, 1}, {"http://127.0.0.1/char/42/", 1, true}));
        // With the service held the kill cannot be written yet, so it still counts as in flight.
        QCOMPARE(workspace.Recorder().KillsInFlight(), 1);
        // The disk lets go only once the workspace is already going.
        later = std::thread([&held] {
            // The 200 milliseconds let this block end first, so that the workspace's destructor
            // meets a write still waiting.
            std::this_thread::sleep_for(std::chrono::milliseconds(200));
            held->Release();
        });
    }
    // The thread uses held by reference and must be joined before either goes out of scope.
    later.join();
    TKillCounts data(program);
    QCOMPARE(data.LocalValue("Mire", "Toad"), 1);
    TKillJournal journal(program);
    QCOMPARE(journal.OpenNote(), QString());
    // The range from 0 to 8000 takes in the kill at 7000; one entry means one pair of zone and
    // creature.
    QCOMPARE(journal.KillsByZoneCreature(0, 8000).size(), size_t(1));
}

QTEST_GUILESS_MAIN(TestWorkspace)
#include "TestWorkspace.moc"
