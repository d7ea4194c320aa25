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

private:
    std::unique_ptr<QTemporaryDir> FFolder;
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
    const TKillWriter writer([&](TKillCounts& data, const TJournalKill& kill) {
        if (writes++ == 0) {
            if (thrown == "bad_alloc")
                throw std::bad_alloc();
            if (thrown == "runtime_error")
                throw std::runtime_error("the disk went away");
            throw 42;
        }
        data.AddValue(kill.ZoneName, kill.CreatureName);
    });
    std::vector<TKillOutcome> outcomes;
    {
        TKillCounts data(FProgram);
        TKillJournal journal(FProgram);
        outcomes.push_back(writer.Write({1000, "42", "Crypt", "Ghoul", false}, data, journal));
        outcomes.push_back(writer.Write({2000, "42", "Crypt", "Ghoul", false}, data, journal));
    }

    // The player is told, and the journal keeps the kill for the next open to apply.
    const TKillOutcome& failed = outcomes[0];
    QCOMPARE(failed.Warning, "The kill of Ghoul in Crypt was not saved: " + told);
    QVERIFY(!failed.Counted);
    QVERIFY(!failed.Kill.InDataFile);
    QVERIFY(failed.Journaled);

    // The writer goes on with the next kill.
    const TKillOutcome& next = outcomes[1];
    QCOMPARE(next.Warning, QString());
    QVERIFY(next.Counted);
    QVERIFY(next.Journaled);
    QCOMPARE(next.Kill.TimeMs, qint64(2000));

    const TKillCounts data(FProgram);
    QCOMPARE(data.LocalValue("Crypt", "Ghoul"), 1);
    const TKillJournal journal(FProgram);
    int rows = 0;
    QVERIFY(journal.ReadKills(0, 3000, [&rows](const TJournalKill&) { ++rows; }));
    QCOMPARE(rows, 2);
}

QTEST_GUILESS_MAIN(TestKillWriter)
#include "TestKillWriter.moc"
