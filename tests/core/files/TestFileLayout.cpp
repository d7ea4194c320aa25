/*
 * Checks where TFileLayout puts the program's files and that TKillCounts follows that choice when
 * it reads and merges host data. Each test works in a fresh temporary tree with the XDG variables
 * pointing into it, so the per-user folders land there too. The data tables hold paths relative to
 * that tree, and Path() makes them absolute just before they are used or compared. The later tests
 * put a shipped host file in place, let TKillCounts count and merge, and compare the bytes on
 * disk. The application name has to be set before a layout is decided, because it becomes the last
 * part of the per-user folders.
 */
#include "core/files/FileLayout.h"

#include "TestFiles.h"
#include "core/Error.h"
#include "core/data/KillCounts.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>

#include <optional>
#include <sys/stat.h>

namespace {

// Serves as application name and as the name of the program file. The expected paths spell it out
// in full, so a change here needs the same change in every table below.
const QString ProgramName = QStringLiteral("QuillmoorLogger");

// Asks for the zone anew on each call and gives -1 when the creature has no row, so that a missing
// creature cannot pass for one with a count of 0.
int HostKills(const TKillCounts& data, const QString& zone, const QString& creature)
{
    TDataList rows;
    data.GetZoneData(rows, zone);
    const TDataRow* row = rows.GetItemByCreature(creature);
    return row ? row->HostKills : -1;
}

} // namespace

// QtTest calls init() and cleanup() around each data row as well as each plain test, so no row
// sees the files of another.
class TestFileLayout : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void decide_data();
    void decide();
    void fileNames_data();
    void fileNames();
    void writtenFilesLieInTheWritableFolders_data();
    void writtenFilesLieInTheWritableFolders();
    void hostDataReadFromTheInstallUntilTheFirstMerge();
    void mergeWithNothingToMergeCopiesNothing();
    void refusedCopyLeavesEveryFileAsItWas();
    void descriptionNamesTheLayoutAndTheFolders_data();
    void descriptionNamesTheLayoutAndTheFolders();

private:
    // Only joins names; nothing is created. It needs FRoot, so it can be used from init() until
    // cleanup() and not in the _data functions, which run outside that span.
    QString Path(const QString& relative) const { return FRoot->filePath(relative); }
    QString MakeProgram(const QString& folder);

    // Owns the tree on disk: resetting the pointer deletes the folder with all that is in it.
    std::unique_ptr<QTemporaryDir> FRoot;
};

void TestFileLayout::initTestCase()
{
    // The per-user folders are named after the program.
    QCoreApplication::setApplicationName(ProgramName);
}

void TestFileLayout::init()
{
    FRoot = std::make_unique<QTemporaryDir>();
    QVERIFY(FRoot->isValid());
    // Set again for each row because the temporary folder has a new name each time. The two
    // folders themselves are not created here, which lets tests check that nothing made them.
    qputenv("XDG_CONFIG_HOME", Path("config").toUtf8());
    qputenv("XDG_DATA_HOME", Path("data").toUtf8());
}

void TestFileLayout::cleanup()
{
    FRoot.reset();
}

// Creates the folder if need be and puts a small script there as the program. The script is never
// run; its path and the state of its folder are what count.
QString TestFileLayout::MakeProgram(const QString& folder)
{
    QDir().mkpath(Path(folder));
    const QString program = Path(folder + u'/' + ProgramName);
    WriteFileBytes(program, "#!/bin/sh\n");
    return program;
}

// The first five columns describe the situation, the last two the expected answer. shippedFolder
// stays empty in the portable rows, where decide() does not use it. The kind travels as an int, so
// the enum needs no metatype declaration.
void TestFileLayout::decide_data()
{
    QTest::addColumn<bool>("installed");
    QTest::addColumn<bool>("markerFile");
    QTest::addColumn<bool>("readOnlyFolder");
    QTest::addColumn<bool>("forcePortable");
    QTest::addColumn<QString>("settingsDir");
    QTest::addColumn<int>("kind");
    QTest::addColumn<QString>("shippedFolder");

    using K = TFileLayout::TKind;
    // A writable folder with no share folder beside it: everything lies next to the program.
    QTest::newRow("build folder") << false << false << false << false << QString()
                                  << int(K::Portable) << QString();
    // Nothing can be written next to the program, so the user's own folders are taken, while the
    // shipped files are still read from bin.
    QTest::newRow("read-only folder")
        << false << false << true << false << QString() << int(K::PerUser) << "bin";
    // The folder share/quillmoor-logger beside bin marks an install. It decides for the per-user
    // folders even though bin is writable in this row.
    QTest::newRow("install") << true << false << false << false << QString() << int(K::PerUser)
                             << "share/quillmoor-logger";
    // The marker file next to the program outweighs the signs of an install.
    QTest::newRow("install, marker file")
        << true << true << false << false << QString() << int(K::Portable) << QString();
    QTest::newRow("install, --portable")
        << true << false << false << true << QString() << int(K::Portable) << QString();
    // A given folder takes the written files only; what was shipped is still read from the share
    // folder.
    QTest::newRow("install, --settings-dir")
        << true << false << false << false << "mine" << int(K::Folder) << "share/quillmoor-logger";
    // The marker file is present here as well, so this row also shows that a given folder goes
    // before it. Without a share folder the shipped files come from bin.
    QTest::newRow("build folder, --settings-dir")
        << false << true << false << false << "mine" << int(K::Folder) << "bin";
}

// Builds the tree the row describes, decides under the rights the row asks for, and then checks
// one name of each sort: the settings, a data file that is written and a file that is only
// shipped.
void TestFileLayout::decide()
{
    QFETCH(bool, installed);
    QFETCH(bool, markerFile);
    QFETCH(bool, readOnlyFolder);
    QFETCH(bool, forcePortable);
    QFETCH(QString, settingsDir);
    QFETCH(int, kind);
    QFETCH(QString, shippedFolder);

    const QString program = MakeProgram("bin");
    if (installed)
        QVERIFY(QDir().mkpath(Path("share/quillmoor-logger")));
    if (markerFile)
        QVERIFY(WriteFileBytes(Path("bin/QuillmoorLogger.portable"), {}));
    // A QTemporaryDir is open to its owner alone. Without this the ordinary user of the read-only
    // row could not even reach bin.
    QVERIFY(chmod(QFile::encodeName(FRoot->path()).constData(), 0755) == 0);
    // Comes after the program and the marker file are written, because mode 0555 takes away the
    // right to create files in bin.
    if (readOnlyFolder)
        QVERIFY(chmod(QFile::encodeName(Path("bin")).constData(), 0555) == 0);

    TFileLayout layout;
    {
        // Root may write into a folder of mode 0555, so the read-only row has to decide as an
        // ordinary user. The block ends that before the checks run; the other rows keep their
        // rights.
        std::optional<TUnprivileged> player;
        if (readOnlyFolder)
            player.emplace();
        // Without the change of user the row would prove nothing, so it is skipped and not failed.
        if (player && !player->Works())
            QSKIP("cannot act as an ordinary user");
        // No folder given is passed on as a null string. Path() of an empty name would yield the
        // root of the tree and look like a folder the user had chosen.
        layout = TFileLayout::Decide(program, forcePortable,
                                     settingsDir.isEmpty() ? QString() : Path(settingsDir));
    }
    QCOMPARE(int(layout.Kind()), kind);
    const QString settings = layout.FileName(program, ".ini");
    const QString local = layout.FileName(program, "_DataLocal.ini");
    const QString zones = layout.FileName(program, "_Zones.ini");
    switch (layout.Kind()) {
    case TFileLayout::TKind::Portable:
        QCOMPARE(settings, Path("bin/QuillmoorLogger.ini"));
        QCOMPARE(local, Path("bin/QuillmoorLogger_DataLocal.ini"));
        QCOMPARE(zones, Path("bin/QuillmoorLogger_Zones.ini"));
        break;
    // The program's name appears twice in these paths: first as the folder, taken from the
    // application name, then as the start of the file name, taken from the program's path.
    case TFileLayout::TKind::PerUser:
        QCOMPARE(settings, Path("config/QuillmoorLogger/QuillmoorLogger.ini"));
        QCOMPARE(local, Path("data/QuillmoorLogger/QuillmoorLogger_DataLocal.ini"));
        QCOMPARE(zones, Path(shippedFolder + "/QuillmoorLogger_Zones.ini"));
        break;
    case TFileLayout::TKind::Folder:
        QCOMPARE(settings, Path(settingsDir + "/QuillmoorLogger.ini"));
        QCOMPARE(local, Path(settingsDir + "/QuillmoorLogger_DataLocal.ini"));
        QCOMPARE(zones, Path(shippedFolder + "/QuillmoorLogger_Zones.ini"));
        break;
    }
}

// The suffix decides the folder. With ".ini" the per-user layout answers from config, with
// "_Journal.sqlite" from data and with "_Zones.ini" from the shipped files; a single given folder
// replaces the first two only.
void TestFileLayout::fileNames_data()
{
    QTest::addColumn<QString>("suffix");
    QTest::addColumn<QString>("perUser");
    QTest::addColumn<QString>("inFolder");

    QTest::newRow("settings") << ".ini"
                              << "config/QuillmoorLogger.ini"
                              << "mine/QuillmoorLogger.ini";
    QTest::newRow("local data") << "_DataLocal.ini"
                                << "data/QuillmoorLogger_DataLocal.ini"
                                << "mine/QuillmoorLogger_DataLocal.ini";
    QTest::newRow("journal") << "_Journal.sqlite"
                             << "data/QuillmoorLogger_Journal.sqlite"
                             << "mine/QuillmoorLogger_Journal.sqlite";
    QTest::newRow("zones") << "_Zones.ini"
                           << "ship/QuillmoorLogger_Zones.ini"
                           << "ship/QuillmoorLogger_Zones.ini";
    // No copy of the host data exists in the writable folder in this test, so the name leads to
    // the shipped file in both layouts.
    QTest::newRow("host data before a merge") << "_Data.ini"
                                              << "ship/QuillmoorLogger_Data.ini"
                                              << "ship/QuillmoorLogger_Data.ini";
}

// Works on names alone: neither the program nor one of the folders exists while the layouts
// answer.
void TestFileLayout::fileNames()
{
    QFETCH(QString, suffix);
    QFETCH(QString, perUser);
    QFETCH(QString, inFolder);

    const QString program = Path("bin/QuillmoorLogger");
    const TFileLayout user = TFileLayout::PerUser(Path("config"), Path("data"), Path("ship"));
    QCOMPARE(user.FileName(program, suffix), Path(perUser));
    const TFileLayout folder = TFileLayout::InFolder(Path("mine"), Path("ship"));
    QCOMPARE(folder.FileName(program, suffix), Path(inFolder));
    // A layout made without arguments is the portable one. Its expected name is simply the
    // program's path plus the suffix, so it needs no column.
    QCOMPARE(TFileLayout().FileName(program, suffix), Path("bin/QuillmoorLogger" + suffix));
}

// The lists are compared element by element, so each row has to keep the order in which
// WrittenFiles() names the files.
void TestFileLayout::writtenFilesLieInTheWritableFolders_data()
{
    QTest::addColumn<int>("kind");
    QTest::addColumn<QStringList>("written"); // settings, local data, host data, journal

    QTest::newRow("portable") << int(TFileLayout::TKind::Portable)
                              << QStringList({"bin/QuillmoorLogger.ini",
                                              "bin/QuillmoorLogger_DataLocal.ini",
                                              "bin/QuillmoorLogger_Data.ini",
                                              "bin/QuillmoorLogger_Journal.sqlite"});
    // The host data where the first merge copies it, though it is read from the install.
    QTest::newRow("per user") << int(TFileLayout::TKind::PerUser)
                              << QStringList({"config/QuillmoorLogger.ini",
                                              "data/QuillmoorLogger_DataLocal.ini",
                                              "data/QuillmoorLogger_Data.ini",
                                              "data/QuillmoorLogger_Journal.sqlite"});
    QTest::newRow("folder") << int(TFileLayout::TKind::Folder)
                            << QStringList({"mine/QuillmoorLogger.ini",
                                            "mine/QuillmoorLogger_DataLocal.ini",
                                            "mine/QuillmoorLogger_Data.ini",
                                            "mine/QuillmoorLogger_Journal.sqlite"});
}

// A shipped host file is put in place first, so that FileName() would have it to read from.
// WrittenFiles() must still name the place a merge writes to.
void TestFileLayout::writtenFilesLieInTheWritableFolders()
{
    QFETCH(int, kind);
    QFETCH(QStringList, written);
    QVERIFY(QDir().mkpath(Path("ship")));
    QVERIFY(WriteFileBytes(Path("ship/QuillmoorLogger_Data.ini"), "[Mire]\nGoblin=5\n"));
    // The portable row matches neither branch below and keeps this default layout.
    TFileLayout layout;
    if (kind == int(TFileLayout::TKind::PerUser))
        layout = TFileLayout::PerUser(Path("config"), Path("data"), Path("ship"));
    else if (kind == int(TFileLayout::TKind::Folder))
        layout = TFileLayout::InFolder(Path("mine"), Path("ship"));
    const QString program = Path("bin/QuillmoorLogger");
    QStringList expected;
    for (const QString& file : written)
        expected << Path(file);
    const QStringList files = layout.WrittenFiles(program);
    QCOMPARE(files, expected);
    // Each written file must lie directly in one of these folders: QFileInfo::path() cuts the file
    // name off, so data/QuillmoorLogger_Data.ini has to find data in the list.
    const QStringList folders = layout.WritableFolders(program);
    for (const QString& file : files)
        QVERIFY2(folders.contains(QFileInfo(file).path()), qPrintable(file));
    // Named, not made.
    for (const QString& folder : folders)
        QVERIFY2(!QFileInfo::exists(folder), qPrintable(folder));
}

// Follows one count through its life: 5 as shipped, 6 after an upgrade, 8 in the user's copy once
// two local kills are merged, and still 8 when a later upgrade ships 100.
void TestFileLayout::hostDataReadFromTheInstallUntilTheFirstMerge()
{
    const QString program = Path("bin/QuillmoorLogger");
    const QString shipped = Path("ship/QuillmoorLogger_Data.ini");
    const QString copy = Path("data/QuillmoorLogger_Data.ini");
    QVERIFY(QDir().mkpath(Path("ship")));
    QVERIFY(QDir().mkpath(Path("data")));
    QVERIFY(WriteFileBytes(shipped, "[Mire]\nGoblin=5\n"));
    // Read-only, as a file of an install is for the player, to show that reading and counting need
    // no write access to it.
    QVERIFY(QFile::setPermissions(shipped, QFileDevice::ReadOwner | QFileDevice::ReadOther));
    const TFileLayout layout = TFileLayout::PerUser(Path("config"), Path("data"), Path("ship"));

    TKillCounts data(program, layout);
    QCOMPARE(data.HostFileName(), shipped);
    QCOMPARE(HostKills(data, "Mire", "Goblin"), 5);
    // The two kills go to the local file. The host count does not show them until DoMerge() adds
    // them.
    data.AddValue("Mire", "Goblin");
    data.AddValue("Mire", "Goblin");
    QCOMPARE(data.LocalFileName(), Path("data/QuillmoorLogger_DataLocal.ini"));
    // A package upgrade before the first merge: the newer counts are seen.
    QVERIFY(QFile::setPermissions(shipped, QFileDevice::ReadOwner | QFileDevice::WriteOwner));
    QVERIFY(WriteFileBytes(shipped, "[Mire]\nGoblin=6\n"));
    QCOMPARE(HostKills(data, "Mire", "Goblin"), 6);

    // The merge adds the 2 local kills to the 6 now shipped and writes 8 to the copy; the shipped
    // file keeps its bytes.
    data.DoMerge();
    QCOMPARE(ReadFileBytes(shipped), QByteArray("[Mire]\nGoblin=6\n"));
    QCOMPARE(ReadFileBytes(copy), QByteArray("[Mire]\nGoblin=8\n"));
    // Later merges write to this copy, so its owner needs the right to do so.
    QVERIFY(QFileInfo(copy).permissions().testFlag(QFileDevice::WriteOwner));
    // The local file is still there after the merge, and no temporary file lies beside the two.
    QCOMPARE(FolderEntries(Path("data")),
             QStringList({"QuillmoorLogger_Data.ini", "QuillmoorLogger_DataLocal.ini"}));

    // From now on the user's copy is the host data: a later upgrade leaves the counts alone.
    QVERIFY(WriteFileBytes(shipped, "[Mire]\nGoblin=100\n"));
    QCOMPARE(HostKills(data, "Mire", "Goblin"), 8);
    // A second object, as after a restart, finds the copy too: the choice rests on what is on disk
    // and not on what the first object remembers.
    TKillCounts next(program, layout);
    QCOMPARE(next.HostFileName(), copy);
    QCOMPARE(HostKills(next, "Mire", "Goblin"), 8);
}

// Without local kills there is no reason to copy. A copy made all the same would hide later
// shipped counts, as the test above shows, so not even the data folder may appear.
void TestFileLayout::mergeWithNothingToMergeCopiesNothing()
{
    QVERIFY(QDir().mkpath(Path("ship")));
    QVERIFY(WriteFileBytes(Path("ship/QuillmoorLogger_Data.ini"), "[Mire]\nGoblin=5\n"));
    const TFileLayout layout = TFileLayout::PerUser(Path("config"), Path("data"), Path("ship"));

    TKillCounts data(Path("bin/QuillmoorLogger"), layout);
    data.DoMerge();
    QVERIFY(!QFileInfo::exists(Path("data")));
}

void TestFileLayout::refusedCopyLeavesEveryFileAsItWas()
{
    QVERIFY(QDir().mkpath(Path("ship")));
    // 7 bytes of header and 200 lines of 9 bytes make 1807 bytes, far more than the 256 the limit
    // below lets through, so the copy is sure to be refused part-way.
    const QByteArray shippedBytes = "[Mire]\n" + QByteArray("Goblin=5\n").repeated(200);
    QVERIFY(WriteFileBytes(Path("ship/QuillmoorLogger_Data.ini"), shippedBytes));
    const TFileLayout layout = TFileLayout::PerUser(Path("config"), Path("data"), Path("ship"));
    TKillCounts data(Path("bin/QuillmoorLogger"), layout);
    // Made beforehand, so that the size limit is the one thing that stands in the way of the copy.
    QVERIFY(QDir().mkpath(Path("data")));
    data.AddValue("Mire", "Goblin");
    const QByteArray localBytes = ReadFileBytes(Path("data/QuillmoorLogger_DataLocal.ini"));

    QString message;
    {
        // Holds for the merge alone. If no error is thrown, message stays empty and the comparison
        // after the block fails.
        const TFileSizeLimit fullDisk(256);
        try {
            data.DoMerge();
        } catch (const TError& error) {
            message = error.Message();
        }
    }
    QCOMPARE(message, "Unable to write to " + Path("data/QuillmoorLogger_Data.ini"));
    // Neither a part of the copy nor a temporary file may remain. The kill still waits in the
    // local file, ready for another merge.
    QCOMPARE(FolderEntries(Path("data")), QStringList({"QuillmoorLogger_DataLocal.ini"}));
    QCOMPARE(ReadFileBytes(Path("data/QuillmoorLogger_DataLocal.ini")), localBytes);
    QCOMPARE(ReadFileBytes(Path("ship/QuillmoorLogger_Data.ini")), shippedBytes);
    // Since no copy came into being, the shipped file goes on being the host data.
    QCOMPARE(data.HostFileName(), Path("ship/QuillmoorLogger_Data.ini"));
}

// The portable description has to name one folder; the others must also name the one the shipped
// files are read from.
void TestFileLayout::descriptionNamesTheLayoutAndTheFolders_data()
{
    QTest::addColumn<int>("kind");
    QTest::addColumn<QString>("heading");
    QTest::addColumn<QStringList>("folders");

    QTest::newRow("portable") << int(TFileLayout::TKind::Portable) << "Files: portable"
                              << QStringList({"bin"});
    QTest::newRow("per user") << int(TFileLayout::TKind::PerUser) << "Files: per user"
                              << QStringList({"config", "data", "ship"});
    QTest::newRow("folder") << int(TFileLayout::TKind::Folder)
                            << "Files: in the folder given by --settings-dir"
                            << QStringList({"mine", "ship"});
}

void TestFileLayout::descriptionNamesTheLayoutAndTheFolders()
{
    QFETCH(int, kind);
    QFETCH(QString, heading);
    QFETCH(QStringList, folders);

    TFileLayout layout;
    if (kind == int(TFileLayout::TKind::PerUser))
        layout = TFileLayout::PerUser(Path("config"), Path("data"), Path("ship"));
    else if (kind == int(TFileLayout::TKind::Folder))
        layout = TFileLayout::InFolder(Path("mine"), Path("ship"));
    const QString text = layout.Description(Path("bin/QuillmoorLogger"));
    QVERIFY2(text.startsWith(heading), qPrintable(text));
    // The folder must be followed by a semicolon or a full stop. Otherwise a longer path that
    // merely begins with it, such as database for data, would count as a match.
    for (const QString& folder : folders)
        QVERIFY2(text.contains(Path(folder) + u';') || text.contains(Path(folder) + u'.'),
                 qPrintable(text));
}

// Runs the tests with a QCoreApplication, so no display is needed.
QTEST_GUILESS_MAIN(TestFileLayout)
#include "TestFileLayout.moc"
