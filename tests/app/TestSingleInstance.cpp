#include "app/SingleInstance.h"

#include "TestFiles.h"

#include <QApplication>
#include <QDateTime>
#include <QDeadlineTimer>
#include <QFileInfo>
#include <QLocalServer>
#include <QProcess>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QWidget>

#include <cstdio>
#include <cstring>
#include <optional>
#include <sys/stat.h>

using TClaim = TSingleInstance::TClaim;

namespace {

// Starts this test program (the file, or a copy of it) as one that holds the lock on the
// folders until it is killed, and waits until it does.
bool StartHolder(QProcess& holder, const QString& program, const QStringList& folders)
{
    holder.start(program, QStringList{"--hold-lock"} + folders);
    if (!holder.waitForStarted())
        return false;
    QByteArray output;
    const QDeadlineTimer deadline(30000);
    while (!output.contains("held") && holder.state() == QProcess::Running &&
           !deadline.hasExpired()) {
        holder.waitForReadyRead(100);
        output += holder.readAllStandardOutput();
    }
    return output.contains("held");
}

bool SetMode(const QString& path, mode_t mode)
{
    return ::chmod(QFile::encodeName(path).constData(), mode) == 0;
}

bool GiveToOrdinaryUser(const QString& folder)
{
    return ::chown(QFile::encodeName(folder).constData(), TUnprivileged::UserId(), gid_t(-1)) ==
               0 &&
           SetMode(folder, 0700);
}

} // namespace

class TestSingleInstance : public QObject
{
    Q_OBJECT

private slots:
    void secondStartHandsOverToTheFirst();
    void otherFoldersAreOtherPrograms();
    void sameFilesHoweverSpelt_data();
    void sameFilesHoweverSpelt();
    void lockIsFreeAgainWhenTheProgramEnds();
    void lockOfAKilledProgramIsTakenOver();
    void readOnlyFolderIsLockedInTheRuntimeFolder();
    void runtimeFolder_data();
    void runtimeFolder();
    void noAnswerIsNoHandOver();
    void failedListenIsTold();
    void secondProgramEnds_data();
    void secondProgramEnds();
    void programWithoutLockEnds();
};

void TestSingleInstance::secondStartHandsOverToTheFirst()
{
    QTemporaryDir folder;
    QVERIFY(folder.isValid());
    TSingleInstance first({folder.path()});
    QCOMPARE(first.Claim(), TClaim::Claimed);
    QCOMPARE(first.Problem(), QString());
    QVERIFY(first.LockFileNames().contains(folder.filePath("QuillmoorLogger.lock")));
    for (const QString& lock : first.LockFileNames())
        QVERIFY2(QFileInfo::exists(lock), qPrintable(lock));
    QWidget window;
    window.showMinimized();
    first.BringToFrontOnHandOver(window);
    QSignalSpy handedOver(&first, &TSingleInstance::HandedOver);

    TSingleInstance second({folder.path()});
    QCOMPARE(second.Claim(), TClaim::HeldByOther);
    QCOMPARE(second.HeldFolder(), folder.path());
    QVERIFY(second.HandOver());
    QCOMPARE(handedOver.count(), 1);
    QTRY_VERIFY_WITH_TIMEOUT(!window.isMinimized() && window.isVisible(), 10000);
}

void TestSingleInstance::otherFoldersAreOtherPrograms()
{
    QTemporaryDir one;
    QTemporaryDir other;
    TSingleInstance first({one.path()});
    TSingleInstance second({other.path()});
    QCOMPARE(first.Claim(), TClaim::Claimed);
    QCOMPARE(second.Claim(), TClaim::Claimed);
}

void TestSingleInstance::sameFilesHoweverSpelt_data()
{
    QTest::addColumn<QStringList>("running");
    QTest::addColumn<QStringList>("starting");
    QTest::addColumn<bool>("held");

    // "config" and "data" are the folders of a program that keeps its settings apart from
    // its data; "alias" is a link to "config".
    const QStringList perUser{"config", "data"};
    QTest::newRow("settings folder of a per-user program")
        << perUser << QStringList{"config"} << true;
    QTest::newRow("data folder of a per-user program") << perUser << QStringList{"data"} << true;
    QTest::newRow("through a link") << perUser << QStringList{"alias"} << true;
    QTest::newRow("spelt with dots and slashes")
        << perUser << QStringList{"data/../config/./"} << true;
    QTest::newRow("one folder given twice")
        << QStringList{"config"} << QStringList{"alias", "config"} << true;
    QTest::newRow("a folder not made yet")
        << QStringList{"later/inside"} << QStringList{"later/./inside"} << true;
    QTest::newRow("another folder") << perUser << QStringList{"other"} << false;
}

void TestSingleInstance::sameFilesHoweverSpelt()
{
    QFETCH(QStringList, running);
    QFETCH(QStringList, starting);
    QFETCH(bool, held);
    QTemporaryDir root;
    for (const char* name : {"config", "data", "other"})
        QVERIFY(QDir(root.path()).mkdir(name));
    QVERIFY(QFile::link(root.filePath("config"), root.filePath("alias")));
    const auto inRoot = [&](const QStringList& names) {
        QStringList paths;
        for (const QString& name : names)
            paths << root.path() + u'/' + name;
        return paths;
    };

    TSingleInstance first(inRoot(running));
    QCOMPARE(first.Claim(), TClaim::Claimed);
    TSingleInstance second(inRoot(starting));
    QCOMPARE(second.Claim(), held ? TClaim::HeldByOther : TClaim::Claimed);
    // A start that found the files held holds nothing of its own.
    if (held)
        QCOMPARE(second.LockFileNames(), QStringList());
}

void TestSingleInstance::lockIsFreeAgainWhenTheProgramEnds()
{
    QTemporaryDir folder;
    QStringList locks;
    {
        TSingleInstance first({folder.path()});
        QCOMPARE(first.Claim(), TClaim::Claimed);
        locks = first.LockFileNames();
        QCOMPARE(locks.size(), 2);
    }
    for (const QString& lock : locks)
        QVERIFY2(!QFileInfo::exists(lock), qPrintable(lock));
    TSingleInstance next({folder.path()});
    QCOMPARE(next.Claim(), TClaim::Claimed);
}

void TestSingleInstance::lockOfAKilledProgramIsTakenOver()
{
    QTemporaryDir folder;
    QProcess holder;
    QVERIFY2(StartHolder(holder, QCoreApplication::applicationFilePath(), {folder.path()}),
             holder.readAllStandardError().constData());
    {
        // However old its lock, a running program keeps it.
        const QString lock = folder.filePath("QuillmoorLogger.lock");
        QFile lockFile(lock);
        QVERIFY(lockFile.open(QIODevice::ReadWrite));
        QVERIFY(lockFile.setFileTime(QDateTime::currentDateTime().addDays(-1),
                                     QFileDevice::FileModificationTime));
        lockFile.close();
        TSingleInstance whileRunning({folder.path()});
        QCOMPARE(whileRunning.Claim(), TClaim::HeldByOther);
    }
    holder.kill();
    QVERIFY(holder.waitForFinished());
    QVERIFY(QFileInfo::exists(folder.filePath("QuillmoorLogger.lock")));

    TSingleInstance next({folder.path()});
    QCOMPARE(next.Claim(), TClaim::Claimed);
    QWidget window;
    next.BringToFrontOnHandOver(window);
    QSignalSpy handedOver(&next, &TSingleInstance::HandedOver);
    // The killed program's socket is gone with it: the new holder is the one that answers.
    TSingleInstance later({folder.path()});
    QCOMPARE(later.Claim(), TClaim::HeldByOther);
    QVERIFY(later.HandOver());
    QCOMPARE(handedOver.count(), 1);
}

void TestSingleInstance::readOnlyFolderIsLockedInTheRuntimeFolder()
{
    QTemporaryDir root;
    const QString files = root.filePath("files");
    const QString runtime = root.filePath("runtime");
    QVERIFY(QDir(root.path()).mkdir("files"));
    QVERIFY(QDir(root.path()).mkdir("runtime"));
    QVERIFY(SetMode(root.path(), 0755));
    QVERIFY(SetMode(files, 0555));
    QVERIFY(GiveToOrdinaryUser(runtime));
    const QByteArray ownRuntime = qgetenv("XDG_RUNTIME_DIR");
    qputenv("XDG_RUNTIME_DIR", QFile::encodeName(runtime));
    {
        TUnprivileged unprivileged;
        if (!unprivileged.Works()) {
            qputenv("XDG_RUNTIME_DIR", ownRuntime);
            QSKIP("running as root without the right to act as another user");
        }
        TSingleInstance first({files});
        TSingleInstance second({files});
        const TClaim firstClaim = first.Claim();
        const QStringList firstLocks = first.LockFileNames();
        const TClaim secondClaim = second.Claim();
        qputenv("XDG_RUNTIME_DIR", ownRuntime);
        QCOMPARE(firstClaim, TClaim::Claimed);
        QCOMPARE(firstLocks.size(), 1);
        QVERIFY2(firstLocks.constFirst().startsWith(runtime + u'/'), qPrintable(firstLocks[0]));
        QCOMPARE(secondClaim, TClaim::HeldByOther);
    }
    QCOMPARE(FolderEntries(files), QStringList());
}

void TestSingleInstance::runtimeFolder_data()
{
    QTest::addColumn<QString>("given"); // XDG_RUNTIME_DIR, made with the mode below
    QTest::addColumn<int>("givenMode");
    QTest::addColumn<int>("fallbackMode"); // of the fallback made beforehand; 0: none
    QTest::addColumn<QString>("expected"); // "given", "fallback" or "" (none usable)

    QTest::newRow("private runtime folder") << "run" << 0700 << 0 << "given";
    QTest::newRow("unset") << "" << 0 << 0 << "fallback";
    QTest::newRow("open to others") << "run" << 0755 << 0 << "fallback";
    QTest::newRow("missing") << "missing" << 0 << 0 << "fallback";
    QTest::newRow("fallback already made") << "" << 0 << 0700 << "fallback";
    QTest::newRow("fallback open to others") << "run" << 0777 << 0777 << "";
}

void TestSingleInstance::runtimeFolder()
{
    QFETCH(QString, given);
    QFETCH(int, givenMode);
    QFETCH(int, fallbackMode);
    QFETCH(QString, expected);
    QTemporaryDir root;
    const QString givenPath = given.isEmpty() ? QString() : root.filePath(given);
    if (givenMode != 0) {
        QVERIFY(QDir().mkdir(givenPath));
        QVERIFY(SetMode(givenPath, mode_t(givenMode)));
    }
    QVERIFY(QDir(root.path()).mkdir("tmp"));
    const QString fallback =
        root.filePath("tmp") + QStringLiteral("/QuillmoorLogger-runtime-%1").arg(geteuid());
    if (fallbackMode != 0) {
        QVERIFY(QDir().mkdir(fallback));
        QVERIFY(SetMode(fallback, mode_t(fallbackMode)));
    }
    const QByteArray ownRuntime = qgetenv("XDG_RUNTIME_DIR");
    const QByteArray ownTemp = qgetenv("TMPDIR");
    qputenv("XDG_RUNTIME_DIR", QFile::encodeName(givenPath));
    qputenv("TMPDIR", QFile::encodeName(root.filePath("tmp")));
    QString problem;
    const QString folder = TSingleInstance::RuntimeFolder(problem);
    TSingleInstance instance({root.path()});
    const TClaim claim = instance.Claim();
    qputenv("XDG_RUNTIME_DIR", ownRuntime);
    qputenv("TMPDIR", ownTemp);

    if (expected.isEmpty()) {
        QCOMPARE(folder, QString());
        QVERIFY2(problem.contains(fallback), qPrintable(problem));
        // Without a private folder, no lock: the program does not start.
        QCOMPARE(claim, TClaim::Failed);
        QCOMPARE(instance.Problem(), problem);
        return;
    }
    QCOMPARE(problem, QString());
    QCOMPARE(folder, expected == "given" ? givenPath : fallback);
    struct stat info = {};
    QVERIFY(::lstat(QFile::encodeName(folder).constData(), &info) == 0);
    QCOMPARE(info.st_mode & 0777, mode_t(0700));
    QCOMPARE(claim, TClaim::Claimed);
    QVERIFY(instance.LockFileNames().constFirst().startsWith(folder + u'/'));
}

void TestSingleInstance::noAnswerIsNoHandOver()
{
    QTemporaryDir folder;
    TSingleInstance first({folder.path()});
    QCOMPARE(first.Claim(), TClaim::Claimed);
    QSignalSpy handedOver(&first, &TSingleInstance::HandedOver);
    // Something else on the running program's socket takes the request and never answers.
    QString problem;
    const QString name =
        TSingleInstance::ServerName(TSingleInstance::RuntimeFolder(problem), folder.path());
    QVERIFY(QLocalServer::removeServer(name));
    QLocalServer silent;
    QVERIFY(silent.listen(name));

    TSingleInstance second({folder.path()});
    QCOMPARE(second.Claim(), TClaim::HeldByOther);
    QVERIFY(!second.HandOver());
    QCOMPARE(handedOver.count(), 0);
}

void TestSingleInstance::failedListenIsTold()
{
    QTemporaryDir folder;
    QString problem;
    const QString name =
        TSingleInstance::ServerName(TSingleInstance::RuntimeFolder(problem), folder.path());
    // Something that is no socket stands where the socket goes, and cannot be removed.
    QVERIFY(QDir().mkpath(name + "/inside"));
    TSingleInstance instance({folder.path()});
    const TClaim claim = instance.Claim();
    QVERIFY(QDir(name).removeRecursively());
    // The files are still held, but a later start cannot reach this program: it is told.
    QCOMPARE(claim, TClaim::Claimed);
    QVERIFY2(instance.Problem().startsWith(name + " cannot be listened on ("),
             qPrintable(instance.Problem()));
    QVERIFY(instance.Problem().endsWith("so a later start cannot bring this window to the front"));
}

void TestSingleInstance::secondProgramEnds_data()
{
    QTest::addColumn<bool>("readOnly");
    QTest::addColumn<QStringList>("held");      // folders the running program holds
    QTest::addColumn<QStringList>("arguments"); // of the program started second

    // The copy of the program in "files" runs portable there (a ".portable" file beside it).
    QTest::newRow("read-only folder") << true << QStringList{"files"} << QStringList{};
    QTest::newRow("settings folder of a per-user program")
        << false << QStringList{"config", "data"} << QStringList{"--settings-dir", "alias"};
}

void TestSingleInstance::secondProgramEnds()
{
    QFETCH(bool, readOnly);
    QFETCH(QStringList, held);
    QFETCH(QStringList, arguments);
    QTemporaryDir root;
    QDir dir(root.path());
    for (const char* name : {"files", "config", "data", "runtime"})
        QVERIFY(dir.mkdir(name));
    QVERIFY(QFile::link(root.filePath("config"), root.filePath("alias")));
    const QString program = root.filePath("files/QuillmoorLogger");
    QVERIFY(QFile::copy(QUILLMOOR_PROGRAM, program));
    QVERIFY(WriteFileBytes(root.filePath("files/QuillmoorLogger.portable"), ""));
    QVERIFY(SetMode(root.path(), 0755));
    for (const char* name : {"files", "config", "data"})
        QVERIFY(SetMode(root.filePath(name), readOnly ? 0555 : 0755));
    const QString runtime = root.filePath("runtime");
    QVERIFY(GiveToOrdinaryUser(runtime));
    {
        TUnprivileged probe;
        if (readOnly && !probe.Works())
            QSKIP("running as root without the right to act as another user");
    }
    for (QString& argument : arguments) {
        if (!argument.startsWith("--"))
            argument = root.filePath(argument);
    }
    QStringList heldPaths;
    for (const QString& name : held)
        heldPaths << root.filePath(name);

    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert("XDG_RUNTIME_DIR", runtime);
    environment.insert("QT_QPA_PLATFORM", "offscreen");
    const TReachableProgram holderProgram(QCoreApplication::applicationFilePath());
    QVERIFY(!holderProgram.Path().isEmpty());
    QProcess holder;
    holder.setProcessEnvironment(environment);
    if (readOnly)
        TUnprivileged::ApplyTo(holder);
    QVERIFY2(StartHolder(holder, holderProgram.Path(), heldPaths),
             holder.readAllStandardError().constData());
    const QStringList entriesBefore = FolderEntries(root.filePath(held.constFirst()));

    QProcess second;
    second.setProcessEnvironment(environment);
    if (readOnly)
        TUnprivileged::ApplyTo(second);
    second.start(program, arguments);
    const bool ended = second.waitForFinished(60000);
    if (!ended) {
        second.kill();
        second.waitForFinished();
    }
    // The second program wrote nothing beside the files.
    const QStringList entriesAfter = FolderEntries(root.filePath(held.constFirst()));
    holder.kill();
    holder.waitForFinished();
    const QString output = QString::fromLocal8Bit(second.readAllStandardOutput());
    QVERIFY2(ended, qPrintable(output));
    QCOMPARE(second.exitStatus(), QProcess::NormalExit);
    QVERIFY2(second.exitCode() == 0, second.readAllStandardError().constData());
    QVERIFY2(output.contains("Quillmoor Logger already runs on the files in ") &&
                 output.contains("its window has been brought to the front."),
             qPrintable(output));
    QCOMPARE(entriesAfter, entriesBefore);
    QVERIFY(!QFileInfo::exists(root.filePath("config/QuillmoorLogger.ini")));
}

void TestSingleInstance::programWithoutLockEnds()
{
    QTemporaryDir root;
    QDir dir(root.path());
    for (const char* name : {"files", "open", "tmp"})
        QVERIFY(dir.mkdir(name));
    const QString program = root.filePath("files/QuillmoorLogger");
    QVERIFY(QFile::copy(QUILLMOOR_PROGRAM, program));
    QVERIFY(WriteFileBytes(root.filePath("files/QuillmoorLogger.portable"), ""));
    // Neither the runtime folder nor the fallback one is this user's alone.
    const QString fallback =
        root.filePath("tmp") + QStringLiteral("/QuillmoorLogger-runtime-%1").arg(geteuid());
    QVERIFY(dir.mkdir(fallback));
    QVERIFY(SetMode(root.filePath("open"), 0777));
    QVERIFY(SetMode(fallback, 0777));
    const QStringList entriesBefore = FolderEntries(root.filePath("files"));

    QProcess second;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert("XDG_RUNTIME_DIR", root.filePath("open"));
    environment.insert("TMPDIR", root.filePath("tmp"));
    environment.insert("QT_QPA_PLATFORM", "offscreen");
    second.setProcessEnvironment(environment);
    second.start(program);
    const bool ended = second.waitForFinished(60000);
    if (!ended) {
        second.kill();
        second.waitForFinished();
    }
    const QString errors = QString::fromLocal8Bit(second.readAllStandardError());
    QVERIFY2(ended, qPrintable(errors));
    QCOMPARE(second.exitStatus(), QProcess::NormalExit);
    QCOMPARE(second.exitCode(), 1);
    QVERIFY2(errors.contains("Quillmoor Logger cannot lock its files: no runtime folder of this "
                             "user alone"),
             qPrintable(errors));
    QCOMPARE(FolderEntries(root.filePath("files")), entriesBefore);
    QCOMPARE(FolderEntries(fallback), QStringList());
}

// Started by the tests above as a program that holds the lock until it is killed.
static int HoldLock(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
    QStringList folders;
    for (int i = 2; i < argc; ++i)
        folders << QString::fromLocal8Bit(argv[i]);
    TSingleInstance instance(folders);
    if (instance.Claim() != TClaim::Claimed) {
        std::fprintf(stderr, "not held: %s\n", qPrintable(instance.Problem()));
        return 1;
    }
    std::puts("held");
    std::fflush(stdout);
    return app.exec();
}

int main(int argc, char* argv[])
{
    if (argc >= 3 && std::strcmp(argv[1], "--hold-lock") == 0)
        return HoldLock(argc, argv);
    // A runtime folder of this run's own, so that test programs running at once never meet.
    QTemporaryDir runtime;
    qputenv("XDG_RUNTIME_DIR", QFile::encodeName(runtime.path()));
    QApplication app(argc, argv);
    TestSingleInstance test;
    return QTest::qExec(&test, argc, argv);
}

#include "TestSingleInstance.moc"
