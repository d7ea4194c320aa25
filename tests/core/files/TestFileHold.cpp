#include "core/files/FileHold.h"

#include "core/files/IniFile.h"

#include "TestFiles.h"

#include <QCoreApplication>
#include <QTemporaryDir>
#include <QTest>

#include <cstdio>
#include <sys/stat.h>
#include <unistd.h>

class TestFileHold : public QObject
{
    Q_OBJECT

private slots:
    void secondHoldIsRefusedAndTold();
    void holdFollowsTheFileAtItsName_data();
    void holdFollowsTheFileAtItsName();
    void sameFileNamedTwiceIsOneHold();
};

void TestFileHold::secondHoldIsRefusedAndTold()
{
    QTemporaryDir folder;
    const QString data = folder.filePath("QuillmoorLogger_DataLocal.ini");
    const QString missing = folder.filePath("QuillmoorLogger.ini");
    QVERIFY(WriteFileBytes(data, "[Swamp]\nToad=3\n"));
    const QStringList files{missing, data};
    const QStringList entries = FolderEntries(folder.path());
    {
        TFileHold first;
        QVERIFY(first.Take(files));
        TFileHold second;
        QVERIFY(!second.Take(files));
        QCOMPARE(second.HeldFile(), data);
        // The holder named by its process and its program file.
        QCOMPARE(second.Holder(),
                 QStringLiteral("process %1 (%2)")
                     .arg(getpid())
                     .arg(QFileInfo(QCoreApplication::applicationFilePath()).canonicalFilePath()));
        // What the holder writes is not held up.
        TIniFile ini(data);
        ini.WriteInteger("Swamp", "Toad", 4);
        QCOMPARE(TIniFile(data).ReadInteger("Swamp", "Toad", 0), 4);
        first.Release();
        QVERIFY(second.Take(files));
        QVERIFY(!first.Take(files));
    }
    // Let go with their holders, and no file of their own left.
    TFileHold next;
    QVERIFY(next.Take(files));
    QCOMPARE(FolderEntries(folder.path()), entries);
}

void TestFileHold::holdFollowsTheFileAtItsName_data()
{
    QTest::addColumn<bool>("there"); // the file is there when the hold is taken
    QTest::addColumn<QString>("change");

    QTest::newRow("replaced by a write") << true << "write";
    QTest::newRow("made by the first write") << false << "write";
    QTest::newRow("removed, then made again") << true << "remove";
    QTest::newRow("renamed over by a restore") << true << "rename";
}

void TestFileHold::holdFollowsTheFileAtItsName()
{
    QFETCH(bool, there);
    QFETCH(QString, change);
    QTemporaryDir folder;
    const QString data = folder.filePath("QuillmoorLogger_DataLocal.ini");
    if (there)
        QVERIFY(WriteFileBytes(data, "[Swamp]\nToad=3\n"));
    TFileHold holder;
    QVERIFY(holder.Take({data}));

    for (int round = 0; round < 3; ++round) {
        const ino_t before = InodeOf(data);
        if (change == "remove")
            QVERIFY(QFile::remove(data));
        if (change == "rename") {
            const QString staged = folder.filePath(".QuillmoorLogger_DataLocal.ini.qmrestore");
            QVERIFY(WriteFileBytes(staged, "[Swamp]\nToad=1\n"));
            TFileHold::TReplacement held(data, staged);
            QCOMPARE(
                rename(QFile::encodeName(staged).constData(), QFile::encodeName(data).constData()),
                0);
            held.Renamed();
        } else {
            TIniFile(data).WriteInteger("Swamp", "Toad", 10 + round);
        }
        // Another file at the name (one made after a removal may get the old number back).
        if (change != "remove")
            QVERIFY(InodeOf(data) != before);
        TFileHold second;
        QVERIFY2(!second.Take({data}), qPrintable(QString("round %1").arg(round)));
        QCOMPARE(second.HeldFile(), data);
    }
    QCOMPARE(FolderEntries(folder.path()), QStringList{"QuillmoorLogger_DataLocal.ini"});
    holder.Release();
    TFileHold after;
    QVERIFY(after.Take({data}));
}

void TestFileHold::sameFileNamedTwiceIsOneHold()
{
    QTemporaryDir root;
    QVERIFY(QDir(root.path()).mkdir("files"));
    QVERIFY(QFile::link(root.filePath("files"), root.filePath("alias")));
    QVERIFY(WriteFileBytes(root.filePath("files/QuillmoorLogger_DataLocal.ini"), ""));
    QVERIFY(QFile::link(root.filePath("files/QuillmoorLogger_DataLocal.ini"),
                        root.filePath("files/link.ini")));
    const QStringList names{root.filePath("files/QuillmoorLogger_DataLocal.ini"),
                            root.filePath("alias/QuillmoorLogger_DataLocal.ini"),
                            root.filePath("files/link.ini")};
    TFileHold holder;
    QVERIFY(holder.Take(names));
    // However it is named, it is the one file.
    for (const QString& name : names) {
        TFileHold second;
        QVERIFY2(!second.Take({name}), qPrintable(name));
    }
}

QTEST_GUILESS_MAIN(TestFileHold)
#include "TestFileHold.moc"
