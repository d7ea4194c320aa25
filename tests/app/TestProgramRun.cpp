#include "app/ProgramRun.h"
#include "core/Error.h"

#include "TestFiles.h"

#include <QDeadlineTimer>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <cerrno>
#include <csignal>
#include <cstddef>
#include <cstdio>
#include <cstring>
#include <linux/audit.h>
#include <linux/filter.h>
#include <linux/seccomp.h>
#include <new>
#include <stdexcept>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/syscall.h>

namespace {

[[noreturn]] void Throw(int kind)
{
    if (kind == 0)
        throw TError(u"Unable to write to /tmp/\u00e9t\u00e9.ini"_qs);
    if (kind == 1)
        throw std::runtime_error("vector too long");
    if (kind == 2)
        throw std::bad_alloc();
    throw 42;
}

// What RunProgram wrote into a stream of its own.
QString RunAndRead(int& exitCode, const std::function<int()>& program)
{
    std::FILE* errors = std::tmpfile();
    if (!errors)
        return QStringLiteral("(no temporary file)");
    exitCode = RunProgram(program, errors);
    std::rewind(errors);
    QByteArray written;
    char buffer[256];
    size_t read = 0;
    while ((read = std::fread(buffer, 1, sizeof buffer, errors)) > 0)
        written.append(buffer, qsizetype(read));
    std::fclose(errors);
    return QString::fromLocal8Bit(written);
}

#if defined(__x86_64__)
constexpr quint32 OwnArchitecture = AUDIT_ARCH_X86_64;
#elif defined(__aarch64__)
constexpr quint32 OwnArchitecture = AUDIT_ARCH_AARCH64;
#else
constexpr quint32 OwnArchitecture = 0;
#endif

// In the started program, the one socket pair the signal handling asks for (a stream, closed
// on exec, not blocking; the browser engine asks for others) fails as when every file
// descriptor is taken. Everything else runs as ever.
bool RefuseSignalSocketPair()
{
    constexpr quint32 argumentOffset =
        offsetof(seccomp_data, args[1]) + (__BYTE_ORDER__ == __ORDER_BIG_ENDIAN__ ? 4 : 0);
    sock_filter filter[] = {
        BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, arch)),
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, OwnArchitecture, 1, 0),
        BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
        BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, nr)),
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, __NR_socketpair, 0, 3),
        BPF_STMT(BPF_LD | BPF_W | BPF_ABS, argumentOffset),
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0, 1),
        BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ERRNO | EMFILE),
        BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
    };
    const sock_fprog program{static_cast<unsigned short>(std::size(filter)), filter};
    return ::prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) == 0 &&
           ::syscall(__NR_seccomp, SECCOMP_SET_MODE_FILTER, 0, &program) == 0;
}

// The exit code of a started program that could not be given the filter.
constexpr int NoFilter = 125;

// Reads the program's error output until it holds text or the program ends.
QString WaitForErrorText(QProcess& program, const QString& text)
{
    QString errors;
    const QDeadlineTimer deadline(120000);
    while (!errors.contains(text) && program.state() == QProcess::Running &&
           !deadline.hasExpired()) {
        program.waitForReadyRead(1000);
        errors += QString::fromLocal8Bit(program.readAllStandardError());
    }
    return errors + QString::fromLocal8Bit(program.readAllStandardError());
}

} // namespace

// What ends a run: an error that nothing else caught ends it in main, told on the error
// output, and a run that cannot hear the closing signals still runs.
class TestProgramRun : public QObject
{
    Q_OBJECT

private slots:
    void errorEndsTheRunWithItsExitCode_data();
    void errorEndsTheRunWithItsExitCode();
    void runThatEndsWellKeepsItsExitCode();
    void programWithoutSignalHandlingRunsOn();
};

void TestProgramRun::errorEndsTheRunWithItsExitCode_data()
{
    QTest::addColumn<int>("kind");
    QTest::addColumn<QString>("told");
    QTest::newRow("program error")
        << 0 << u"Quillmoor Logger: Unable to write to /tmp/\u00e9t\u00e9.ini\n"_qs;
    QTest::newRow("standard exception") << 1 << u"Quillmoor Logger: vector too long\n"_qs;
    QTest::newRow("no memory") << 2 << u"Quillmoor Logger: std::bad_alloc\n"_qs;
    QTest::newRow("anything else") << 3 << u"Quillmoor Logger: An unknown error occurred.\n"_qs;
}

void TestProgramRun::errorEndsTheRunWithItsExitCode()
{
    QFETCH(int, kind);
    QFETCH(QString, told);
    int exitCode = 0;
    const QString errors = RunAndRead(exitCode, [kind]() -> int { Throw(kind); });
    QCOMPARE(errors, told);
    QCOMPARE(exitCode, ExitCodeError);
}

void TestProgramRun::runThatEndsWellKeepsItsExitCode()
{
    for (const int code : {0, 1, 2}) {
        int exitCode = -1;
        QCOMPARE(RunAndRead(exitCode, [code] { return code; }), QString());
        QCOMPARE(exitCode, code);
    }
}

void TestProgramRun::programWithoutSignalHandlingRunsOn()
{
    if (OwnArchitecture == 0)
        QSKIP("no system call filter for this processor");
    QTemporaryDir root;
    const QString files = root.filePath("files");
    QVERIFY(QDir().mkpath(files));
    // A site that answers nothing: the run never reaches beyond this machine.
    QVERIFY(WriteFileBytes(files + "/QuillmoorLogger.ini",
                           "[Globals]\nSiteBaseURL=http://127.0.0.1:9/\n"
                           "ForumsBaseURL=http://127.0.0.1:9/forums/\n"));
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert("HOME", root.path());
    environment.insert("XDG_RUNTIME_DIR", root.path());
    environment.insert("XDG_CACHE_HOME", root.filePath("cache"));
    environment.insert("XDG_DATA_HOME", root.filePath("data"));
    environment.insert("QT_QPA_PLATFORM", "offscreen");
    environment.remove("DBUS_SESSION_BUS_ADDRESS");
    const QStringList arguments{"--settings-dir", files};

    QProcess program;
    program.setProcessEnvironment(environment);
    program.setChildProcessModifier([] {
        if (!RefuseSignalSocketPair())
            _exit(NoFilter);
    });
    program.start(QUILLMOOR_PROGRAM, arguments);
    QVERIFY(program.waitForStarted());
    const QString told = "Quillmoor Logger: Unable to create the signal socket pair: " +
                         QString::fromLocal8Bit(std::strerror(EMFILE)) +
                         "; it runs on, but SIGTERM, SIGINT and SIGHUP end it at once, without "
                         "the close that saves its settings.\n";
    const QString errors = WaitForErrorText(program, told);
    if (program.state() != QProcess::Running && program.exitStatus() == QProcess::NormalExit &&
        program.exitCode() == NoFilter)
        QSKIP("system call filters are not allowed here");
    QVERIFY2(errors.contains(told), qPrintable(errors));
    QCOMPARE(program.state(), QProcess::Running);

    // It still does its work: a second start on its files finds it answering.
    QProcess second;
    second.setProcessEnvironment(environment);
    second.start(QUILLMOOR_PROGRAM, arguments);
    QVERIFY(second.waitForFinished(60000));
    QVERIFY2(second.readAllStandardOutput().contains("its window has been brought to the front"),
             second.readAllStandardError().constData());
    QCOMPARE(second.exitCode(), 0);
    QCOMPARE(program.state(), QProcess::Running);

    // As it said: the signal ends it at once.
    program.terminate();
    QVERIFY(program.waitForFinished(60000));
    QCOMPARE(program.exitStatus(), QProcess::CrashExit);
    QCOMPARE(program.exitCode(), SIGTERM);
}

QTEST_GUILESS_MAIN(TestProgramRun)
#include "TestProgramRun.moc"
