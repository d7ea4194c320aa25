#include "TestFiles.h"
#include "core/counting/JournalReplay.h"
#include "core/counting/KillJournal.h"
#include "core/counting/KillWriter.h"
#include "core/data/KillCounts.h"
#include "core/files/IniFile.h"

#include <QTemporaryDir>
#include <QTest>

#include <new>
#include <stdexcept>
#include <vector>

class TestKillWriter : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void throwWhileWritingIsToldAndTheNextKillCounted_data();
    void throwWhileWritingIsToldAndTheNextKillCounted();
    void refusedWritesWaitForTheNextWriteThatHasRoom();

private:
    std::unique_ptr<QTemporaryDir> FFolder;
    // Base path for the file names, as in QuillmoorLogger_DataLocal.ini; no test creates a file of
    // this name itself.
    QString FProgram;
};

void TestKillWriter::init()
{
    FFolder = std::make_unique<QTemporaryDir>();
    QVERIFY(FFolder->isValid());
    FProgram = FFolder->filePath("QuillmoorLogger");
}

void TestKillWriter::cleanup()
{
    FFolder.reset();
}

void TestKillWriter::throwWhileWritingIsToldAndTheNextKillCounted_data()
{
    QTest::addColumn<QString>("thrown");
    QTest::addColumn<QString>("told");
    // The text of bad_alloc differs between standard libraries, so the expected value is asked of
    // the library.
    QTest::newRow("out of memory") << "bad_alloc" << std::bad_alloc().what();
    QTest::newRow("a standard exception") << "runtime_error"
                                          << "the disk went away";
    QTest::newRow("no standard exception at all") << "int"
                                                  << "an unexpected error";
}

void TestKillWriter::throwWhileWritingIsToldAndTheNextKillCounted()
{
    QFETCH(QString, thrown);
    QFETCH(QString, told);
    int writes = 0;
    // The callable takes the place of the step that adds kills to the data file. Its call counter
    // is captured by reference, so the first write throws and the second really adds.
    const TKillWriter writer([&](TKillCounts& data, const std::vector<TEntryCount>& kills) {
        if (writes++ == 0) {
            if (thrown == "bad_alloc")
                throw std::bad_alloc();
            if (thrown == "runtime_error")
                throw std::runtime_error("the disk went away");
            throw 42;
        }
        data.AddKills(kills);
    });
    std::vector<TKillOutcome> outcomes;
    {
        // The block closes both before the checks below open them afresh from disk.
        TKillCounts data(FProgram);
        TKillJournal journal(FProgram);
        outcomes.push_back(writer.Write({1000, "42", "Crypt", "Ghoul", false}, data, journal));
        outcomes.push_back(writer.Write({2000, "42", "Crypt", "Ghoul", false}, data, journal));
    }

    // The player is told, and the journal keeps the kill for the next write to add.
    const TKillOutcome& failed = outcomes[0];
    QCOMPARE(failed.Warning, "The kill of Ghoul in Crypt was not saved: " + told +
                                 " Kills waiting in the kill journal to be written: 1; the "
                                 "counts shown lack them until the data file takes them.");
    QVERIFY(!failed.Counted);
    QVERIFY(!failed.Kill.InDataFile);
    QVERIFY(failed.Journaled);
    QCOMPARE(failed.Waiting, qint64(1));

    // The writer goes on with the next kill, whose write takes the one that waited.
    const TKillOutcome& next = outcomes[1];
    QCOMPARE(next.Warning, QString());
    QVERIFY(next.Counted);
    QVERIFY(next.Journaled);
    QCOMPARE(next.Kill.TimeMs, qint64(2000));
    // The waiting kill and this one make 2, while CaughtUp counts just the earlier one.
    QCOMPARE(next.Kill.CountAfter, qint64(2));
    QCOMPARE(next.Waiting, qint64(0));
    QCOMPARE(next.CaughtUp, qint64(1));

    const TKillCounts data(FProgram);
    QCOMPARE(data.LocalValue("Crypt", "Ghoul"), 2);
    const TKillJournal journal(FProgram);
    int rows = 0;
    QVERIFY(journal.ReadKills(0, 3000, [&rows](const TJournalKill&) { ++rows; }));
    QCOMPARE(rows, 2);
}

// A full disk: the journal takes the kills, the data file's rewrite does not. Each kill
// says how many wait; once there is room, the next kill's write takes them all, once.
void TestKillWriter::refusedWritesWaitForTheNextWriteThatHasRoom()
{
    const QString localFile = FFolder->filePath("QuillmoorLogger_DataLocal.ini");
    QByteArray local = "[Mire]\nToad=3\n";
    // These zones bring the file to 668904 bytes, so half of it, 334452, still leaves the journal
    // room to grow.
    for (int zone = 0; zone < 20000; ++zone)
        local += "[Zone " + QByteArray::number(zone) + "]\nBeast=12\nGoo=4\nBat=7\n";
    QVERIFY(WriteFileBytes(localFile, local));
    const TKillWriter writer;
    TKillCounts data(FProgram);
    TKillJournal journal(FProgram);
    QCOMPARE(journal.OpenNote(), QString());
    std::vector<TKillOutcome> refused;
    {
        // Past half the data file no file may grow: its rewrite is refused, the journal fits.
        const TFileSizeLimit fullDisk(rlim_t(local.size() / 2));
        // All five kills name one entry, so the waiting ones pile up on it.
        for (qint64 time = 1; time <= 5; ++time)
            refused.push_back(writer.Write({time, "42", "Mire", "Toad", false}, data, journal));
    }
    for (size_t i = 0; i < refused.size(); ++i) {
        const TKillOutcome& outcome = refused[i];
        QVERIFY2(outcome.Journaled, qPrintable(outcome.Warning));
        QVERIFY(!outcome.Counted);
        QCOMPARE(outcome.Waiting, qint64(i + 1));
        // The count includes the kills still waiting: for the fifth, 3 in the file + 4 waiting + 1
        // = 8.
        QCOMPARE(outcome.Kill.CountAfter, qint64(3 + i + 1));
        QCOMPARE(outcome.Warning,
                 QString("The kill of Toad in Mire was not saved: Unable to write to %1 Kills "
                         "waiting in the kill journal to be written: %2; the counts shown lack "
                         "them until the data file takes them.")
                     .arg(localFile)
                     .arg(i + 1));
    }
    QCOMPARE(ReadFileBytes(localFile), local);

    // Another zone and creature: the write must take the waiting kills of other entries too,
    // giving Toad 3 + 5 = 8.
    const TKillOutcome next = writer.Write({6, "42", "Fen", "Frog", false}, data, journal);
    QCOMPARE(next.Warning, QString());
    QVERIFY(next.Counted);
    QCOMPARE(next.CaughtUp, qint64(5));
    QCOMPARE(next.Waiting, qint64(0));
    const TIniFile file(localFile);
    QCOMPARE(file.ReadInteger("Mire", "Toad", -1), 8);
    QCOMPARE(file.ReadInteger("Fen", "Frog", -1), 1);
    // Nothing waits any more: an open adds nothing.
    QCOMPARE(ReapplyJournalToData(journal, data).Reapplied, 0);
    // A replay that added the five kills again would show 13 here.
    QCOMPARE(TIniFile(localFile).ReadInteger("Mire", "Toad", -1), 8);
}

QTEST_GUILESS_MAIN(TestKillWriter)
#include "TestKillWriter.moc"
