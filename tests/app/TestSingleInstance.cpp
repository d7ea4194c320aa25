/*
 * Checks that a set of data folders is held by one running program, and that a later start can ask
 * the holder to bring its window to the front. Many tests place several TSingleInstance objects in
 * one process: Claim comes first, and its result decides whether the lock names, the holder's
 * details or HandOver are of interest. Where a separate process is needed, this executable is
 * started again, and main sends the copy to HoldLock or CountKills by its first argument. Such a
 * copy reports on its standard output, where "held" means that its claim has succeeded.
 */
#include "app/SingleInstance.h"

#include "core/files/FileLayout.h"
#include "core/files/IniFile.h"
#include "core/service/DataService.h"

#include "TestFiles.h"

#include <QApplication>
#include <QDateTime>
#include <QDeadlineTimer>
#include <QFileInfo>
#include <QLocalServer>
#include <QProcess>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QWidget>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <sys/stat.h>

using TClaim = TSingleInstance::TClaim;

namespace {

// Starts this test program (the file, or a copy of it) as one that holds the lock on the
// folders until it is killed, and waits until it does.
bool StartHolder(QProcess& holder, const QString& program, const QStringList& folders)
{
    // The folders follow the switch, so HoldLock reads them from its third argument on.
    holder.start(program, QStringList{"--hold-lock"} + folders);
    if (!holder.waitForStarted())
        return false;
    QByteArray output;
    const QDeadlineTimer deadline(30000);
    // A copy whose claim fails ends by itself, and the loop ends with it instead of using up the
    // 30 seconds.
    while (!output.contains("held") && holder.state() == QProcess::Running &&
           !deadline.hasExpired()) {
        holder.waitForReadyRead(100);
        // Output is gathered because the word may arrive split over two reads.
        output += holder.readAllStandardOutput();
    }
    return output.contains("held");
}

// The first line the program writes on its standard output, without its end; what it wrote
// when it ends without one.
QString FirstLine(QProcess& program)
{
    // Text that arrives behind the first line is read and dropped, so a caller cannot get it
    // afterwards. The counting copy prints nothing between "held" and the line it waits for, so
    // its results are not lost this way.
    QByteArray output;
    const QDeadlineTimer deadline(60000);
    while (!output.contains('\n') && program.state() == QProcess::Running &&
           !deadline.hasExpired()) {
        program.waitForReadyRead(100);
        output += program.readAllStandardOutput();
    }
    // Picks up what came between the last read and the end of the program.
    output += program.readAllStandardOutput();
    return QString::fromLocal8Bit(output.left(output.indexOf('\n')));
}

// Sets exactly these bits, whereas the umask may take some away from the mode a folder is created
// with.
bool SetMode(const QString& path, mode_t mode)
{
    return ::chmod(QFile::encodeName(path).constData(), mode) == 0;
}

// The group id of -1 leaves the group as it is. Mode 0700 matters because a runtime folder open to
// others is not accepted, as runtimeFolder() checks.
bool GiveToOrdinaryUser(const QString& folder)
{
    return ::chown(QFile::encodeName(folder).constData(), TUnprivileged::UserId(), gid_t(-1)) ==
               0 &&
           SetMode(folder, 0700);
}

} // namespace

// The tests share the process environment. Whoever changes XDG_RUNTIME_DIR must put it back on
// each way out, or later tests would look for locks and sockets in a folder that may be gone.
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
    void readOnlyFolderIsHeldByItsFiles();
    void twoProgramsOnAReadOnlyFolderCountEveryKill();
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
    // The folder is reported as the second start spelt it.
    QCOMPARE(second.HeldFolder(), folder.path());
    QVERIFY(second.HandOver());
    // Counted without a further wait: the request has reached the first instance by the time
    // HandOver returns true. Only the window gets extra time, since its state may change later.
    QCOMPARE(handedOver.count(), 1);
    QTRY_VERIFY_WITH_TIMEOUT(!window.isMinimized() && window.isVisible(), 10000);
}

// Both claims are made in one process, which shows that a claim is bound to the folders and not to
// the process or its executable.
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
    // The test does not create this folder, and a missing path has no canonical form to compare,
    // so the spelling itself has to be evened out.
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
    // Plain joining keeps a name such as "data/../config/./" as spelt; cleaning it here would
    // leave the claim nothing to recognise.
    const auto inRoot = [&](const QStringList& names) {
        QStringList paths;
        for (const QString& name : names)
            paths << root.path() + u'/' + name;
        return paths;
    };

    TSingleInstance first(inRoot(running));
    QCOMPARE(first.Claim(), TClaim::Claimed);
    TSingleInstance second(inRoot(starting));
    // Sharing one folder is enough to be refused: a start on "config" alone meets the program that
    // holds "config" and "data".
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
        // The names are copied because the instance is gone when they are checked.
        locks = first.LockFileNames();
        // A writable folder gives two locks: one in the folder itself and one in the runtime
        // folder.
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
        // Judged by its age alone, a lock a day old could pass for a leftover. The holder still
        // runs, so the claim below must be refused.
        QVERIFY(lockFile.setFileTime(QDateTime::currentDateTime().addDays(-1),
                                     QFileDevice::FileModificationTime));
        lockFile.close();
        TSingleInstance whileRunning({folder.path()});
        QCOMPARE(whileRunning.Claim(), TClaim::HeldByOther);
    }
    // The kill leaves the holder no chance to clean up, so its lock file stays behind. The check
    // below makes sure of that, as otherwise the next claim would have nothing to take over.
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
    // A temporary folder is made for its owner alone; the other user has to be able to pass
    // through it.
    QVERIFY(SetMode(root.path(), 0755));
    // Nobody may create files here by these bits, but root is not bound by them. That is why the
    // claims are made as an ordinary user.
    QVERIFY(SetMode(files, 0555));
    QVERIFY(GiveToOrdinaryUser(runtime));
    const QByteArray ownRuntime = qgetenv("XDG_RUNTIME_DIR");
    qputenv("XDG_RUNTIME_DIR", QFile::encodeName(runtime));
    {
        TUnprivileged unprivileged;
        if (!unprivileged.Works()) {
            // The skip returns at once, so the variable has to be restored before it.
            qputenv("XDG_RUNTIME_DIR", ownRuntime);
            QSKIP("running as root without the right to act as another user");
        }
        TSingleInstance first({files});
        TSingleInstance second({files});
        // The results are collected first and compared once the variable is back: a failed
        // comparison leaves the function and would leave the changed runtime folder to the tests
        // after it.
        const TClaim firstClaim = first.Claim();
        const QStringList firstLocks = first.LockFileNames();
        const TClaim secondClaim = second.Claim();
        qputenv("XDG_RUNTIME_DIR", ownRuntime);
        QCOMPARE(firstClaim, TClaim::Claimed);
        // One lock instead of two, as the folder itself takes none.
        QCOMPARE(firstLocks.size(), 1);
        QVERIFY2(firstLocks.constFirst().startsWith(runtime + u'/'), qPrintable(firstLocks[0]));
        QCOMPARE(secondClaim, TClaim::HeldByOther);
    }
    QCOMPARE(FolderEntries(files), QStringList());
}

void TestSingleInstance::readOnlyFolderIsHeldByItsFiles()
{
    // Two programs, each with a runtime folder of its own, on a folder that takes no lock
    // file but whose data file is written in place.
    QTemporaryDir root;
    QDir dir(root.path());
    for (const char* name : {"files", "one", "other"})
        QVERIFY(dir.mkdir(name));
    const QString files = root.filePath("files");
    const QString data = root.filePath("files/QuillmoorLogger_DataLocal.ini");
    QVERIFY(WriteFileBytes(data, "[Swamp]\nToad=3\n"));
    // Writable for everyone, although the folder around it takes no new file.
    QVERIFY(SetMode(data, 0666));
    QVERIFY(SetMode(root.path(), 0755));
    QVERIFY(SetMode(files, 0555));
    QVERIFY(GiveToOrdinaryUser(root.filePath("one")));
    QVERIFY(GiveToOrdinaryUser(root.filePath("other")));
    // With this list the claim also knows the files the program writes, and can hold an existing
    // one where no lock file can be made.
    const QStringList written = TFileLayout().WrittenFiles(files + "/QuillmoorLogger");
    const QByteArray ownRuntime = qgetenv("XDG_RUNTIME_DIR");
    // The checks below may leave the function at several points; the guard restores the variable
    // on each of them.
    const auto restoreRuntime = qScopeGuard([&] { qputenv("XDG_RUNTIME_DIR", ownRuntime); });
    TUnprivileged unprivileged;
    if (!unprivileged.Works())
        QSKIP("running as root without the right to act as another user");
    TSingleInstance first({files}, written);
    // Each claim is made under a runtime folder of its own, so the lock files there cannot meet.
    // The data file is the only thing both can run into.
    qputenv("XDG_RUNTIME_DIR", QFile::encodeName(root.filePath("one")));
    QCOMPARE(first.Claim(), TClaim::Claimed);
    TSingleInstance second({files}, written);
    qputenv("XDG_RUNTIME_DIR", QFile::encodeName(root.filePath("other")));
    QCOMPARE(second.Claim(), TClaim::HeldByOther);
    QCOMPARE(second.HeldFolder(), files);
    QCOMPARE(second.HeldFile(), data);
    // Both instances live in this process, so the holder named is this process's own id.
    QVERIFY2(second.Holder().startsWith(QStringLiteral("process %1 (").arg(getpid())),
             qPrintable(second.Holder()));
    // The refusal came from the data file, so there is no lock file to name.
    QCOMPARE(second.HeldLockFileName(), QString());
    // Its socket is in a runtime folder this one does not know.
    QVERIFY(!second.HandOver());
    QCOMPARE(second.LockFileNames(), QStringList());
    QCOMPARE(FolderEntries(files), QStringList{"QuillmoorLogger_DataLocal.ini"});
}

// Lets one counter hold the files while the real program and a second counter are refused, then
// has another 200 kills counted after the first 200. If two programs ever wrote the data file at
// the same time, counts could get lost and the total would fall short.
void TestSingleInstance::twoProgramsOnAReadOnlyFolderCountEveryKill()
{
    QTemporaryDir root;
    QDir dir(root.path());
    for (const char* name : {"files", "one", "other"})
        QVERIFY(dir.mkdir(name));
    const QString files = root.filePath("files");
    const QString program = root.filePath("files/QuillmoorLogger");
    const QString data = root.filePath("files/QuillmoorLogger_DataLocal.ini");
    QVERIFY(QFile::copy(QUILLMOOR_PROGRAM, program));
    QVERIFY(WriteFileBytes(root.filePath("files/QuillmoorLogger.portable"), ""));
    // The data file must exist beforehand, since none can be created in the folder later. Being
    // empty, it starts the count at 0.
    QVERIFY(WriteFileBytes(data, ""));
    QVERIFY(SetMode(data, 0666));
    QVERIFY(SetMode(root.path(), 0755));
    QVERIFY(SetMode(files, 0555));
    QVERIFY(GiveToOrdinaryUser(root.filePath("one")));
    QVERIFY(GiveToOrdinaryUser(root.filePath("other")));
    {
        // Only a trial, in a block of its own, so that the test is back to its own user before it
        // goes on.
        TUnprivileged probe;
        if (!probe.Works())
            QSKIP("running as root without the right to act as another user");
    }
    // Listed after the last preparation; the folder must hold exactly these entries at the end.
    const QStringList entries = FolderEntries(files);
    // The writes in place keep their pending copies here.
    const TLocalDataFolder localData;
    const TReachableProgram driver(QCoreApplication::applicationFilePath());
    QVERIFY(!driver.Path().isEmpty());
    const auto environment = [&](const char* runtime) {
        QProcessEnvironment variables = QProcessEnvironment::systemEnvironment();
        variables.insert("XDG_RUNTIME_DIR", root.filePath(runtime));
        variables.insert("QT_QPA_PLATFORM", "offscreen");
        return variables;
    };
    const auto start = [&](QProcess& process, const char* runtime, const QString& file,
                           const QStringList& arguments) {
        // Environment and user have to be set before the start, as a running process keeps what it
        // was started with.
        process.setProcessEnvironment(environment(runtime));
        TUnprivileged::ApplyTo(process);
        process.start(file, arguments);
        return process.waitForStarted();
    };
    // With the program name in front these make four arguments, the number main asks for before it
    // counts kills.
    const QStringList countKills{"--count-kills", program, "200"};
    // Ends a process that hangs, so that its output can still be read and shown. For one that has
    // already ended, the second wait returns at once.
    const auto finish = [](QProcess& process) {
        if (!process.waitForFinished(60000))
            process.kill();
        process.waitForFinished();
        return QString::fromLocal8Bit(process.readAllStandardOutput() +
                                      process.readAllStandardError());
    };

    QProcess first;
    QVERIFY(start(first, "one", driver.Path(), countKills));
    // From here on the first counter holds the files and waits for its input, so both starts below
    // meet a live holder.
    QCOMPARE(FirstLine(first), QString("held"));
    // The holder is named by its process id and its executable with links resolved, so the
    // expected text needs the canonical path.
    const QString holder = QStringLiteral("process %1 (%2)")
                               .arg(first.processId())
                               .arg(QFileInfo(driver.Path()).canonicalFilePath());

    // The program, started with another runtime folder, is told who holds which file.
    QProcess refused;
    QVERIFY(start(refused, "other", program, {}));
    const QString told = finish(refused);
    QCOMPARE(refused.exitStatus(), QProcess::NormalExit);
    // A refusal without a hand-over ends with 1; secondProgramEnds() expects 0 where the running
    // program could be reached.
    QVERIFY2(refused.exitCode() == 1, qPrintable(told));
    QVERIFY2(told.contains("Quillmoor Logger already runs on the files in " + files + ": " +
                           holder + " holds " + data +
                           ", and this start cannot bring its window to the front (it runs with "
                           "another runtime folder, for another user or on another computer)."),
             qPrintable(told));

    // A second counter tries while the first counts; it may count only once the first is done.
    QProcess second;
    QVERIFY(start(second, "other", driver.Path(), countKills));
    // The second counter's answer is read before the first one gets its "go". In the other order
    // the first could be done already, and the second would rightly be let in.
    const QString secondLine = FirstLine(second);
    first.write("go\n");
    // Should both hold the files, both are set counting at once, so the total below can show the
    // damage.
    if (secondLine == "held")
        second.write("go\n");
    const QString firstOutput = finish(first);
    const QString secondOutput = finish(second);
    QString laterOutput = secondOutput;
    // The expected way: the second was refused, so a new counter starts after the first has ended
    // and finds the files free.
    if (secondLine != "held") {
        QProcess later;
        QVERIFY(start(later, "other", driver.Path(), countKills));
        QCOMPARE(FirstLine(later), QString("held"));
        later.write("go\n");
        laterOutput = finish(later);
    }

    // Two runs of 200 kills each: 400 only if the second run went on from what the first had
    // stored.
    QCOMPARE(TIniFile(data).ReadInteger("Swamp", "Toad", 0), 400);
    QVERIFY2(secondLine.startsWith("refused: " + holder + " holds " + data),
             qPrintable(secondLine + '\n' + secondOutput));
    for (const QString& output : {firstOutput, laterOutput}) {
        QVERIFY2(output.contains("counted 200\n"), qPrintable(output));
        // No journal can be made there: told once, at the open, not with every kill.
        QVERIFY2(output.count("The kill journal ") == 1, qPrintable(output));
    }
    // Neither locks nor copies nor journals may stay behind beside the files.
    QCOMPARE(FolderEntries(files), entries);
}

void TestSingleInstance::runtimeFolder_data()
{
    QTest::addColumn<QString>("given"); // XDG_RUNTIME_DIR, made with the mode below
    QTest::addColumn<int>("givenMode");
    QTest::addColumn<int>("fallbackMode"); // of the fallback made beforehand; 0: none
    QTest::addColumn<QString>("expected"); // "given", "fallback" or "" (none usable)

    // A mode of 0 means that the folder is not made, so "missing" names a path that does not
    // exist. In the last row both folders exist but are open to others, which leaves none to use.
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
    // The fallback carries the effective user id, so each user gets a folder of their own: for
    // user 1000 its name ends in "-runtime-1000".
    const QString fallback =
        root.filePath("tmp") + QStringLiteral("/QuillmoorLogger-runtime-%1").arg(geteuid());
    if (fallbackMode != 0) {
        QVERIFY(QDir().mkdir(fallback));
        QVERIFY(SetMode(fallback, mode_t(fallbackMode)));
    }
    // Both variables are changed only for the two calls below and are restored before the first
    // check, because a failed check leaves the function.
    const QByteArray ownRuntime = qgetenv("XDG_RUNTIME_DIR");
    const QByteArray ownTemp = qgetenv("TMPDIR");
    qputenv("XDG_RUNTIME_DIR", QFile::encodeName(givenPath));
    qputenv("TMPDIR", QFile::encodeName(root.filePath("tmp")));
    QString problem;
    const QString folder = TSingleInstance::RuntimeFolder(problem);
    // The claim has to come to the same folder, or the same problem, as the direct call above.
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
    // lstat does not follow links, so a link standing in for the folder would not pass with the
    // mode of its target.
    QVERIFY(::lstat(QFile::encodeName(folder).constData(), &info) == 0);
    // Holds for both outcomes: a fallback that had to be made must be private from the start, like
    // one that was given.
    QCOMPARE(info.st_mode & 0777, mode_t(0700));
    QCOMPARE(claim, TClaim::Claimed);
    // The lock in the runtime folder comes first in the list.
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
    // Removes the name of the first instance's socket, so that another server can take its place.
    // The first one keeps its lock, and the second start is therefore still refused.
    QVERIFY(QLocalServer::removeServer(name));
    QLocalServer silent;
    QVERIFY(silent.listen(name));

    TSingleInstance second({folder.path()});
    QCOMPARE(second.Claim(), TClaim::HeldByOther);
    // Reaching a socket is not enough: without an answer, HandOver must give up and say so.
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
    // Cleared away before the checks, so that a failed one does not leave the obstacle in the
    // runtime folder shared by the tests.
    QVERIFY(QDir(name).removeRecursively());
    // The files are still held, but a later start cannot reach this program: it is told.
    QCOMPARE(claim, TClaim::Claimed);
    // A claim can succeed and still report a problem, so callers cannot take the text alone for a
    // failure.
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
    // The holder was given "config" and "data", while the second program comes to "config" through
    // a link.
    QTest::newRow("settings folder of a per-user program")
        << false << QStringList{"config", "data"} << QStringList{"--settings-dir", "alias"};
}

// Runs the real program against a copy of this one that holds the folders. It must hand over, end
// with 0 and leave the files alone.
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
    // Comes after the program and its marker are in place, since nothing can be added to "files"
    // once it is read-only.
    for (const char* name : {"files", "config", "data"})
        QVERIFY(SetMode(root.filePath(name), readOnly ? 0555 : 0755));
    const QString runtime = root.filePath("runtime");
    QVERIFY(GiveToOrdinaryUser(runtime));
    {
        TUnprivileged probe;
        // The writable row needs no other user, so it runs even where the trial fails.
        if (readOnly && !probe.Works())
            QSKIP("running as root without the right to act as another user");
    }
    // Switches stay as they are and bare names become paths below the root: "--settings-dir",
    // "alias" turns into "--settings-dir", "<root>/alias".
    for (QString& argument : arguments) {
        if (!argument.startsWith("--"))
            argument = root.filePath(argument);
    }
    QStringList heldPaths;
    for (const QString& name : held)
        heldPaths << root.filePath(name);

    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // Holder and second program get the same runtime folder, which lets the second find the socket
    // of the first.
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
    // Taken while the holder runs, so its own lock file, where it could make one, is part of the
    // list and does not count as a change.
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
    // The holder has no window at all. The answer to the request is what makes the second program
    // report this, not a window that really moved.
    QVERIFY2(output.contains("Quillmoor Logger already runs on the files in ") &&
                 output.contains("its window has been brought to the front."),
             qPrintable(output));
    QCOMPARE(entriesAfter, entriesBefore);
    QVERIFY(!QFileInfo::exists(root.filePath("config/QuillmoorLogger.ini")));
}

// With no private runtime folder the program must refuse to run with exit code 1, and write
// neither beside its files nor into the fallback it rejected.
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
    // Taken after the program and its marker are in place, so that any further entry must come
    // from the run.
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
    // Starts at 2, behind the program name and the switch.
    for (int i = 2; i < argc; ++i)
        folders << QString::fromLocal8Bit(argv[i]);
    TSingleInstance instance(folders);
    if (instance.Claim() != TClaim::Claimed) {
        std::fprintf(stderr, "not held: %s\n", qPrintable(instance.Problem()));
        return 1;
    }
    std::puts("held");
    // Output into a pipe is held back in a buffer; without the flush the waiting test would not
    // see the word while this program runs on.
    std::fflush(stdout);
    // The event loop keeps the program alive and lets the instance answer hand-over requests.
    return app.exec();
}

// Started by the tests above as a program on the files beside a program file: it claims them
// as the program does and says so ("held", or "refused: <who> holds <file>"); once held, it
// waits for a line on its input, counts that many kills through the data service, prints
// "counted <kills>" and each line it was told, and ends.
static int CountKills(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
    const QString programFile = QString::fromLocal8Bit(argv[2]);
    const int kills = std::atoi(argv[3]);
    const TFileLayout layout;
    // Names both the folders and the written files, so that a read-only folder can still be held
    // through its data file.
    TSingleInstance instance(layout.WritableFolders(programFile), layout.WrittenFiles(programFile));
    switch (instance.Claim()) {
    case TClaim::Claimed:
        break;
    case TClaim::HeldByOther:
        std::printf("refused: %s holds %s\n", qPrintable(instance.Holder()),
                    qPrintable(instance.HeldFile()));
        // A code of its own tells a refusal from the failures, which end with 1.
        return 4;
    case TClaim::Failed:
        std::printf("not held: %s\n", qPrintable(instance.Problem()));
        return 1;
    }
    std::puts("held");
    // The test sends its line only after it has seen this word, so it must not wait in the buffer.
    std::fflush(stdout);
    char line[16];
    // Holds the files without touching them until the test allows it. The content of the line does
    // not matter, but an input that ends without one stops the program before it counts.
    if (!std::fgets(line, sizeof line, stdin))
        return 1;
    int counted = 0;
    QStringList told;
    TDataService service(programFile, layout, {});
    // Both connections are made before the first kill is added, so no outcome goes unheard.
    QObject::connect(&service, &TDataService::Opened, [&](const QString& note) {
        if (!note.isEmpty())
            told << note;
    });
    QObject::connect(&service, &TDataService::KillRecorded, [&](const TKillOutcome& outcome) {
        // Only kills reported as counted are added up, so "counted 200" means that none of the 200
        // was turned down.
        counted += outcome.Counted ? 1 : 0;
        if (!outcome.Warning.isEmpty())
            told << outcome.Warning;
    });
    for (int kill = 0; kill < kills; ++kill)
        service.AddKill({QDateTime::currentMSecsSinceEpoch(), "42", "Swamp", "Toad", false});
    // Outcomes come back through the signal and not from AddKill, so the totals are printed only
    // after this call.
    service.Drain();
    std::printf("counted %d\n", counted);
    for (const QString& text : told)
        std::printf("told: %s\n", qPrintable(text));
    return 0;
}

// Not the usual test macro, because the two helper roles have to branch off before any test setup.
// They must also keep the XDG_RUNTIME_DIR they were started with: in a folder of their own they
// would not meet the locks and sockets of the test that started them.
int main(int argc, char* argv[])
{
    if (argc >= 3 && std::strcmp(argv[1], "--hold-lock") == 0)
        return HoldLock(argc, argv);
    if (argc == 4 && std::strcmp(argv[1], "--count-kills") == 0)
        return CountKills(argc, argv);
    // A runtime folder of this run's own, so that test programs running at once never meet.
    QTemporaryDir runtime;
    qputenv("XDG_RUNTIME_DIR", QFile::encodeName(runtime.path()));
    // A full QApplication, since some tests show real windows.
    QApplication app(argc, argv);
    TestSingleInstance test;
    return QTest::qExec(&test, argc, argv);
}

#include "TestSingleInstance.moc"
