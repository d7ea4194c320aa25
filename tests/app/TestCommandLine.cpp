/*
 * Runs the built program as a child process and checks how it ends, what it prints on each stream
 * and, for refused folders, what it leaves on disk. Each test slot runs once for every row its
 * _data slot adds, with a new process each time. The first pair covers plain answers, which end
 * with 0, and usage errors, which end with 2; the second hands over settings folders that cannot
 * serve and expects 2 as well.
 */
#include "TestFiles.h"

#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

// The program's own command line, answered before any window or browser engine is made: the
// platform plugin is one that does not exist, so anything that made an application object
// with a window system would end with Qt's own fatal error instead of the answer.
class TestCommandLine : public QObject
{
    Q_OBJECT

private slots:
    void answers_data();
    void answers();
    void settingsFolderRefused_data();
    void settingsFolderRefused();
};

void TestCommandLine::answers_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<int>("exitCode");
    // Pieces that must each occur somewhere in the standard output; an empty list demands that
    // nothing is printed there. The error output, in contrast, is compared whole, line ends
    // included.
    QTest::addColumn<QStringList>("output");
    QTest::addColumn<QString>("errorOutput");

    QTest::newRow("--version") << QStringList{"--version"} << 0
                               << QStringList{"Quillmoor Logger 1.0.9\n"} << QString();
    QTest::newRow("-v") << QStringList{"-v"} << 0 << QStringList{"Quillmoor Logger 1.0.9\n"}
                        << QString();
    QTest::newRow("--help") << QStringList{"--help"} << 0
                            << QStringList{"Usage: ", "--portable", "--settings-dir <dir>",
                                           "--version", "Files: portable, all beside the program"}
                            << QString();
    // The help text depends on the options given with it: here it has to name the chosen folder
    // instead of the portable layout.
    QTest::newRow("--help --settings-dir")
        << QStringList{"--help", "--settings-dir", "/tmp/chosen"} << 0
        << QStringList{"Files: in the folder given by --settings-dir",
                       "Settings in /tmp/chosen; kill data in /tmp/chosen;"}
        << QString();
    QTest::newRow("unknown option")
        << QStringList{"--bogus"} << 2 << QStringList{}
        << "QuillmoorLogger: Unknown option 'bogus'.\nTry 'QuillmoorLogger --help'.\n";
    QTest::newRow("folder missing") << QStringList{"--settings-dir"} << 2 << QStringList{}
                                    << "QuillmoorLogger: Missing value after "
                                       "'--settings-dir'.\nTry 'QuillmoorLogger --help'.\n";
    // The equals sign supplies a value, though an empty one, so this takes another message than
    // the row above, where the value is absent.
    QTest::newRow("empty folder") << QStringList{"--settings-dir="} << 2 << QStringList{}
                                  << "QuillmoorLogger: Option 'settings-dir' needs a folder.\n"
                                     "Try 'QuillmoorLogger --help'.\n";
    QTest::newRow("both layouts") << QStringList{"--portable", "--settings-dir", "/tmp/x"} << 2
                                  << QStringList{}
                                  << "QuillmoorLogger: Options 'portable' and 'settings-dir' "
                                     "exclude each other.\nTry 'QuillmoorLogger --help'.\n";
    QTest::newRow("stray argument")
        << QStringList{"page.html"} << 2 << QStringList{}
        << "QuillmoorLogger: Unexpected argument 'page.html'.\nTry 'QuillmoorLogger --help'.\n";
}

void TestCommandLine::answers()
{
    QFETCH(QStringList, arguments);
    QFETCH(int, exitCode);
    QFETCH(QStringList, output);
    QFETCH(QString, errorOutput);

    QProcess program;
    // A copy of the test's own environment with one variable replaced, so the program still finds
    // whatever else it needs there.
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert("QT_QPA_PLATFORM", "no-such-platform");
    program.setProcessEnvironment(environment);
    program.start(QUILLMOOR_PROGRAM, arguments);
    // False after a minute without an end, and also when the program could not be started at all.
    QVERIFY(program.waitForFinished(60000));
    const QString standardOutput = QString::fromLocal8Bit(program.readAllStandardOutput());
    const QString standardError = QString::fromLocal8Bit(program.readAllStandardError());
    // Checked before the exit code, which means nothing after a crash.
    QCOMPARE(program.exitStatus(), QProcess::NormalExit);
    QVERIFY2(program.exitCode() == exitCode, qPrintable(standardError));
    QCOMPARE(standardError, errorOutput);
    // The loop below checks nothing for an empty list, so silence has to be tested on its own.
    if (output.isEmpty())
        QCOMPARE(standardOutput, QString());
    for (const QString& text : output)
        QVERIFY2(standardOutput.contains(text), qPrintable(standardOutput));
    if (arguments.constFirst().startsWith("-v"))
        QCOMPARE(standardOutput, output.constFirst());
}

void TestCommandLine::settingsFolderRefused_data()
{
    QTest::addColumn<QString>("folder"); // within a temporary folder holding the file "plain"
    QTest::addColumn<bool>("readOnly");  // that folder is read-only
    // %1 stands for the full path handed to the program, filled in when the message is compared.
    QTest::addColumn<QString>("errorOutput");

    QTest::newRow("a file") << "plain" << false << "%1 is a file, not a folder.";
    // The parent is a regular file, so making the folder fails whatever the permissions are.
    QTest::newRow("a folder inside a file")
        << "plain/settings" << false << "the folder %1 cannot be made.";
    QTest::newRow("a folder that cannot be made")
        << "settings" << true << "the folder %1 cannot be made.";
    QTest::newRow("a folder that cannot be written")
        << "" << true << "the folder %1 cannot be written.";
}

void TestCommandLine::settingsFolderRefused()
{
    QFETCH(QString, folder);
    QFETCH(bool, readOnly);
    QFETCH(QString, errorOutput);
    QTemporaryDir root;
    const QString plain = root.filePath("plain");
    // Written while the folder still takes new files; the permissions are cut only afterwards. The
    // name also serves as the file that two of the rows point into.
    QVERIFY(WriteFileBytes(plain, "[Options]\n"));
    const QString path = folder.isEmpty() ? root.path() : root.filePath(folder);
    // Without the write right nothing can be created in the folder. Others keep reading and
    // entering it, so a program run as another user can still reach the path.
    if (readOnly)
        QVERIFY(QFile::setPermissions(root.path(), QFileDevice::ReadOwner | QFileDevice::ExeOwner |
                                                       QFileDevice::ReadOther |
                                                       QFileDevice::ExeOther));
    {
        // Root may write to a read-only folder regardless of its permissions, so the read-only
        // rows prove something only when the program runs without root's rights. Where that cannot
        // be arranged the row is skipped. The braces end the probe before the folder is listed and
        // the program started.
        TUnprivileged probe;
        if (readOnly && !probe.Works())
            QSKIP("running as root without the right to act as another user");
    }
    // Taken after the setup and compared once the program has ended, so a folder or trial file
    // left behind by a refused start fails the test.
    const QStringList entriesBefore = FolderEntries(root.path());
    // It ends before it reads any file, the zones beside it among them.
    const TReachableProgram logger(QUILLMOOR_PROGRAM);
    QVERIFY(!logger.Path().isEmpty());

    QProcess program;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert("QT_QPA_PLATFORM", "no-such-platform");
    program.setProcessEnvironment(environment);
    if (readOnly)
        TUnprivileged::ApplyTo(program);
    program.start(logger.Path(), {"--settings-dir", path});
    QVERIFY(program.waitForFinished(60000));
    const QString standardError = QString::fromLocal8Bit(program.readAllStandardError());
    QCOMPARE(program.exitStatus(), QProcess::NormalExit);
    QVERIFY2(program.exitCode() == 2, qPrintable(standardError));
    // For the row "a file" the path ends in "plain", and the line reads "--settings-dir: ", that
    // path, then " is a file, not a folder." and a line end.
    QCOMPARE(standardError, "QuillmoorLogger: --settings-dir: " + errorOutput.arg(path) + "\n");
    QCOMPARE(program.readAllStandardOutput(), QByteArray());
    QCOMPARE(FolderEntries(root.path()), entriesBefore);
    QCOMPARE(ReadFileBytes(plain), QByteArray("[Options]\n"));
    // Deleting an entry needs the write right on its folder, so it is given back before
    // QTemporaryDir removes the folder at the end of the scope.
    QVERIFY(QFile::setPermissions(root.path(), QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                                   QFileDevice::ExeOwner));
}

// Makes a QCoreApplication only, so the test itself needs no display either.
QTEST_GUILESS_MAIN(TestCommandLine)
#include "TestCommandLine.moc"
