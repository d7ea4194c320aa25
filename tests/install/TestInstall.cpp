/*
 * Installs the built program into a temporary prefix and runs it from there as separate processes
 * against a small web server inside the test. The server's start page leads straight to a page
 * with one defeated goblinoid, so the kill data file tells how many starts were counted. The
 * install and the server are set up once; every test then gets a fresh home, and afterwards the
 * prefix is brought back to its installed file list. Tests that start the program must first write
 * settings naming the server's port. The merge test instead uses the kill data classes directly in
 * its own process.
 */
#include "TestFiles.h"
#include "core/data/KillCounts.h"
#include "core/files/FileLayout.h"

#include <QCoreApplication>
#include <QDirIterator>
#include <QHttpServer>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <csignal>

namespace {

// A start page that sends the browser on to a location page, so that every start of the
// program counts one kill without anyone clicking.
const QByteArray StartPage = "<!DOCTYPE html><html><head><title>Quillmoor</title></head><body>"
                             "<script>location.replace('/char/7/');</script></body></html>";
const QByteArray LocationPage =
    "<!DOCTYPE html><html><head><title>Mossy Hollow - Quillmoor</title></head><body>\n"
    "<div class=\"location\"><a class=\"locName\" href=\"/char/7/\">Mossy Hollow</a>"
    "<span> (1-5)</span></div>\n"
    "<h2 class=\"char name\">Adventurer 7</h2>\n"
    "<div class=\"encounter\"><h4>Level 3 Goblinoid</h4>\n"
    "<p>You defeat the goblinoid and gain 36 experience.</p></div>\n</body></html>";

constexpr int StartMs = 180000;

// Returns paths relative to the folder, so two listings can be compared directly. The cut assumes
// a folder without a trailing slash: for "/tmp/p" it drops 7 characters and "/tmp/p/bin/x" becomes
// "bin/x".
QStringList FilesUnder(const QString& folder)
{
    QStringList files;
    // Without QDir::Hidden, dot files left by a run would go unnoticed. Directories are not
    // listed, so an empty one does not show up as a difference.
    QDirIterator it(folder, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext())
        files << it.next().mid(folder.size() + 1);
    // The iterator promises no order, and the lists are compared element by element.
    files.sort();
    return files;
}

} // namespace

// The program as an install leaves it: installed into a prefix of its own and run from there,
// with the user's folders in a temporary home.
class TestInstall : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void perUserFilesAndOneProgramAtATime();
    void lockOfAKilledProgramIsTakenOver();
    void mergeCopiesTheInstalledHostFileFirst();
    void portableFileKeepsEverythingBesideTheProgram();

private:
    QString Program() const { return FPrefix.filePath("bin/QuillmoorLogger"); }
    // Valid between init and cleanup, while FHome is set; UserConfig and UserData depend on it
    // too.
    QString Home(const QString& relative) const { return FHome->filePath(relative); }
    QString UserConfig() const { return Home("config/QuillmoorLogger"); }
    QString UserData() const { return Home("data/QuillmoorLogger"); }
    QByteArray Settings() const;
    // Returns without waiting for the program to be up. The caller owns the process, and the
    // QProcess destructor kills it if a failed check leaves the test early.
    std::unique_ptr<QProcess> Start(const QStringList& arguments = {});
    static void Stop(QProcess& program);

    QTemporaryDir FPrefix;
    QStringList FInstalledFiles;
    QHttpServer FSite;
    quint16 FPort = 0;
    std::unique_ptr<QTemporaryDir> FHome;
};

void TestInstall::initTestCase()
{
    QVERIFY(FPrefix.isValid());
    QProcess install;
    // The prefix given here overrides the one configured in the build folder, so nothing is
    // installed into the system.
    install.start(QUILLMOOR_CMAKE, {"--install", QUILLMOOR_BUILD_DIR, "--prefix", FPrefix.path()});
    QVERIFY(install.waitForFinished(120000));
    QVERIFY2(install.exitCode() == 0, install.readAllStandardError().constData());
    // Has to be taken before the first program start: cleanup deletes whatever is not in this
    // list.
    FInstalledFiles = FilesUnder(FPrefix.path());
    QVERIFY(FInstalledFiles.contains("bin/QuillmoorLogger"));
    QVERIFY(FInstalledFiles.contains("share/quillmoor-logger/QuillmoorLogger_Data.ini"));

    // The handlers run in this process's event loop, so the program gets its pages only while a
    // test keeps that loop turning.
    FSite.route("/", [] { return QHttpServerResponse("text/html", StartPage); });
    FSite.route("/char/7/", [] { return QHttpServerResponse("text/html", LocationPage); });
    // Port 0 lets the system pick a free one; a result of 0 means that listening failed.
    FPort = FSite.listen(QHostAddress::LocalHost, 0);
    QVERIFY(FPort != 0);
    // Qt's per-application folders end in this name, which would otherwise be the test
    // executable's. The merge test expects its files under data/QuillmoorLogger.
    QCoreApplication::setApplicationName("QuillmoorLogger");
}

void TestInstall::init()
{
    FHome = std::make_unique<QTemporaryDir>();
    QVERIFY(FHome->isValid());
}

void TestInstall::cleanup()
{
    QFile::remove(FPrefix.filePath("bin/QuillmoorLogger.portable"));
    // Deletes added files but cannot restore changed ones, so a test must leave the contents of
    // the installed files as they were.
    for (const QString& file : FilesUnder(FPrefix.path())) {
        if (!FInstalledFiles.contains(file))
            QFile::remove(FPrefix.filePath(file));
    }
    FHome.reset();
}

QByteArray TestInstall::Settings() const
{
    const QByteArray site = QStringLiteral("http://127.0.0.1:%1/").arg(FPort).toUtf8();
    return "[Globals]\nSiteBaseURL=" + site + "\nForumsBaseURL=" + site +
           "forums/\n[Customization]\nReferrerID=\n";
}

std::unique_ptr<QProcess> TestInstall::Start(const QStringList& arguments)
{
    auto program = std::make_unique<QProcess>();
    // Starts from the real environment to keep the likes of library paths and display, then
    // redirects each folder that belongs to the user.
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert("HOME", Home("home"));
    // The temporary home is the user's alone: its locks and socket stay with this test.
    environment.insert("XDG_RUNTIME_DIR", FHome->path());
    // This and the data folder must agree with UserConfig and UserData, where the tests look for
    // the files.
    environment.insert("XDG_CONFIG_HOME", Home("config"));
    environment.insert("XDG_DATA_HOME", Home("data"));
    environment.insert("XDG_CACHE_HOME", Home("cache"));
    environment.insert("XDG_STATE_HOME", Home("state"));
    // No keyring: the password simply stays unset.
    environment.remove("DBUS_SESSION_BUS_ADDRESS");
    program->setProcessEnvironment(environment);
    program->start(Program(), arguments);
    return program;
}

// The checks in here return from Stop alone when they fail; the calling test is marked as failed
// but runs on.
void TestInstall::Stop(QProcess& program)
{
    // As when the session ends: the window closes through its normal shut-down.
    program.terminate();
    QVERIFY(program.waitForFinished(60000));
    // A program that simply died from the signal would be reported as CrashExit.
    QCOMPARE(program.exitStatus(), QProcess::NormalExit);
    QCOMPARE(program.exitCode(), 0);
}

void TestInstall::perUserFilesAndOneProgramAtATime()
{
    QVERIFY(QDir().mkpath(UserConfig()));
    // Must be in place before the first start, since it holds the address of the test's site.
    QVERIFY(WriteFileBytes(UserConfig() + "/QuillmoorLogger.ini", Settings()));
    const QString local = UserData() + "/QuillmoorLogger_DataLocal.ini";

    const auto first = Start();
    // The macro polls while running the event loop, which lets FSite answer the program. A
    // blocking wait here would starve it of its pages.
    QTRY_VERIFY_WITH_TIMEOUT(ReadFileBytes(local).contains("Goblinoid=1"), StartMs);
    QVERIFY(QFileInfo::exists(UserData() + "/QuillmoorLogger.lock"));

    // Asked while the first program holds the lock: the help must still be printed.
    const auto help = Start({"--help"});
    QVERIFY(help->waitForFinished(60000));
    const QString text = QString::fromLocal8Bit(help->readAllStandardOutput());
    QVERIFY2(text.contains("Files: per user. Settings in " + UserConfig() + "; kill data in " +
                           UserData() + "; zones from " +
                           FPrefix.filePath("share/quillmoor-logger") + "; host data from " +
                           FPrefix.filePath("share/quillmoor-logger") + "."),
             qPrintable(text));

    const auto second = Start();
    QVERIFY(second->waitForFinished(60000));
    QCOMPARE(second->exitCode(), 0);
    QVERIFY(second->readAllStandardOutput().contains("brought to the front"));
    QCOMPARE(first->state(), QProcess::Running);
    // Still one kill, so the second start never got as far as counting the start page's encounter.
    QVERIFY(ReadFileBytes(local).contains("Goblinoid=1"));

    Stop(*first);
    // Read after the stop. Settings() writes neither key, so finding them shows that the program
    // saved its own values.
    const QByteArray saved = ReadFileBytes(UserConfig() + "/QuillmoorLogger.ini");
    QVERIFY2(saved.contains("MainScreen_Width=") && saved.contains("LastStartedVersion=1.0.9"),
             saved.constData());
    QCOMPARE(FilesUnder(FPrefix.path()), FInstalledFiles);
}

void TestInstall::lockOfAKilledProgramIsTakenOver()
{
    QVERIFY(QDir().mkpath(UserConfig()));
    QVERIFY(WriteFileBytes(UserConfig() + "/QuillmoorLogger.ini", Settings()));
    const QString local = UserData() + "/QuillmoorLogger_DataLocal.ini";

    const auto killed = Start();
    QTRY_VERIFY_WITH_TIMEOUT(ReadFileBytes(local).contains("Goblinoid=1"), StartMs);
    // A hard kill gives the program no chance to clean up, which is why its lock file is still
    // there afterwards.
    killed->kill();
    QVERIFY(killed->waitForFinished(60000));
    QVERIFY(QFileInfo::exists(UserData() + "/QuillmoorLogger.lock"));

    const auto next = Start();
    // The count goes from 1 to 2 only if the new program got past the old lock and also kept the
    // kill already on disk.
    QTRY_VERIFY_WITH_TIMEOUT(ReadFileBytes(local).contains("Goblinoid=2"), StartMs);
    Stop(*next);
    QVERIFY(!QFileInfo::exists(UserData() + "/QuillmoorLogger.lock"));
}

void TestInstall::mergeCopiesTheInstalledHostFileFirst()
{
    // Changes this process's own environment, because the layout is decided here and not in a
    // started program. Later tests are unaffected, as Start sets both variables anew.
    qputenv("XDG_CONFIG_HOME", Home("config").toUtf8());
    qputenv("XDG_DATA_HOME", Home("data").toUtf8());
    const QString shipped = FPrefix.filePath("share/quillmoor-logger/QuillmoorLogger_Data.ini");
    const QByteArray shippedBytes = ReadFileBytes(shipped);
    const TFileLayout layout = TFileLayout::Decide(Program(), false, QString());
    QCOMPARE(layout.Kind(), TFileLayout::TKind::PerUser);

    TKillCounts data(Program(), layout);
    // The user's folder has no host file yet, so the installed one is in use.
    QCOMPARE(data.HostFileName(), shipped);
    QVERIFY(QDir().mkpath(UserData()));
    data.AddValue("Mossy Hollow", "Goblinoid");
    data.DoMerge();

    QCOMPARE(ReadFileBytes(shipped), shippedBytes);
    const QByteArray copy = ReadFileBytes(UserData() + "/QuillmoorLogger_Data.ini");
    // The copy must be the shipped file byte for byte with the new section added behind it, in
    // either line ending.
    QVERIFY(copy.startsWith(shippedBytes));
    QVERIFY(copy.endsWith("[Mossy Hollow]\nGoblinoid=1\n") ||
            copy.endsWith("[Mossy Hollow]\r\nGoblinoid=1\r\n"));
}

void TestInstall::portableFileKeepsEverythingBesideTheProgram()
{
    // The presence of this file beside the program selects the portable layout; it needs no
    // content.
    QVERIFY(WriteFileBytes(FPrefix.filePath("bin/QuillmoorLogger.portable"), {}));
    QVERIFY(WriteFileBytes(FPrefix.filePath("bin/QuillmoorLogger.ini"), Settings()));
    const QString local = FPrefix.filePath("bin/QuillmoorLogger_DataLocal.ini");

    const auto program = Start();
    QTRY_VERIFY_WITH_TIMEOUT(ReadFileBytes(local).contains("Goblinoid=1"), StartMs);
    QVERIFY(QFileInfo::exists(FPrefix.filePath("bin/QuillmoorLogger.lock")));
    Stop(*program);
    QVERIFY(
        ReadFileBytes(FPrefix.filePath("bin/QuillmoorLogger.ini")).contains("MainScreen_Width="));
    // The settings folder must not even be created, whereas the data folder may exist for the
    // browser.
    QVERIFY(!QFileInfo::exists(UserConfig()));
    // The browser keeps its cookies in the user's data folder; none of the program's files.
    QCOMPARE(QDir(UserData()).entryList({"QuillmoorLogger*"}, QDir::Files), QStringList());
}

QTEST_GUILESS_MAIN(TestInstall)
#include "TestInstall.moc"
