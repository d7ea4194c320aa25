#include "app/Application.h"
#include "app/CommandLine.h"
#include "app/KeychainSecretStore.h"
#include "app/ProgramRun.h"
#include "app/SignalCloser.h"
#include "app/SingleInstance.h"
#include "core/Error.h"
#include "core/Workspace.h"
#include "core/files/FileLayout.h"
#include "core/files/FileSizeLimit.h"
#include "core/settings/Settings.h"
#include "gui/main/MainWindow.h"
#include "web/BrowserEngine.h"

#include <QDir>
#include <QWebEngineProfile>

#include <cstdio>
#include <optional>

namespace {

// The run, with its exit codes: 0 when it ran and ended, answered --help or --version, or
// handed over to the program that already runs on the same files; 1 when it cannot hold its
// files (held by one that does not answer or cannot be reached, or no lock); 2 for a command
// line or a settings folder it cannot use. An error that ends it instead gives ExitCodeError
// (3), in main.
int Run(int argc, char* argv[])
{
    RefuseWritesPastFileSizeLimit();
    // Also names the per-user folders, so it is set before any of them is asked for.
    QCoreApplication::setApplicationName(QStringLiteral("QuillmoorLogger"));

    QStringList arguments;
    for (int i = 0; i < argc; ++i)
        arguments << QString::fromLocal8Bit(argv[i]);
    // Answered before any application object exists: no window system, no browser engine.
    const TCommandLine line = ParseCommandLine(arguments);
    if (!line.Error.isEmpty()) {
        Print(
            stderr,
            QStringLiteral("QuillmoorLogger: %1\nTry 'QuillmoorLogger --help'.\n").arg(line.Error));
        return 2;
    }
    if (line.Version) {
        Print(stdout, QStringLiteral("Quillmoor Logger %1\n").arg(ProgramVersion));
        return 0;
    }
    if (line.Help) {
        // Only for the program's own path: a core application opens no window.
        const QCoreApplication core(argc, argv);
        const QString programFile = QCoreApplication::applicationFilePath();
        Print(stdout, CommandLineHelp() + u'\n' +
                          TFileLayout::Decide(programFile, line.Portable, line.SettingsFolder)
                              .Description(programFile) +
                          u'\n');
        return 0;
    }

    if (!line.SettingsFolder.isEmpty()) {
        const QString problem = PrepareSettingsFolder(line.SettingsFolder);
        if (!problem.isEmpty()) {
            Print(stderr, QStringLiteral("QuillmoorLogger: %1\n").arg(problem));
            return 2;
        }
    }

    PrepareBrowserEngine();
    TApplication app(argc, argv);
    QGuiApplication::setDesktopFileName(QStringLiteral("io.github.quillmoor.QuillmoorLogger"));

    const QString programFile = QCoreApplication::applicationFilePath();
    const TFileLayout layout = TFileLayout::Decide(programFile, line.Portable, line.SettingsFolder);
    // A folder that cannot be made shows at the first write, as "Unable to write to ...".
    for (const QString& folder : layout.WritableFolders(programFile))
        QDir().mkpath(folder);

    TSingleInstance instance(layout.WritableFolders(programFile), layout.WrittenFiles(programFile));
    switch (instance.Claim()) {
    case TSingleInstance::TClaim::Claimed:
        if (!instance.Problem().isEmpty())
            Print(stderr, QStringLiteral("Quillmoor Logger: %1.\n").arg(instance.Problem()));
        break;
    case TSingleInstance::TClaim::HeldByOther:
        if (instance.HandOver()) {
            Print(stdout, QStringLiteral("Quillmoor Logger already runs on the files in %1; "
                                         "its window has been brought to the front.\n")
                              .arg(instance.HeldFolder()));
            return 0;
        }
        if (!instance.HeldFile().isEmpty()) {
            Print(stderr,
                  QStringLiteral("Quillmoor Logger already runs on the files in %1: %2 holds %3, "
                                 "and this start cannot bring its window to the front (it runs "
                                 "with another runtime folder, for another user or on another "
                                 "computer).\n")
                      .arg(instance.HeldFolder(), instance.Holder(), instance.HeldFile()));
            return 1;
        }
        Print(stderr, QStringLiteral("Quillmoor Logger already runs on the files in %1 but does "
                                     "not answer. If no such program runs, remove %2.\n")
                          .arg(instance.HeldFolder(), instance.HeldLockFileName()));
        return 1;
    case TSingleInstance::TClaim::Failed:
        // Without the lock a second program could write the same files and lose counts.
        Print(stderr, QStringLiteral("Quillmoor Logger cannot lock its files: %1.\n")
                          .arg(instance.Problem()));
        return 1;
    }

    // A named profile keeps cookies and cache under the user's data folder, so the player
    // stays logged in between runs as in any desktop browser. It outlives the window's page.
    QWebEngineProfile profile(QStringLiteral("QuillmoorLogger"));
    TKeychainSecretStore secrets;
    TWorkspace workspace(programFile, layout, secrets);
    TMainWindow window(workspace, &profile);
    // Without them the program still does its work; only those signals end it at once then,
    // as they end any program that does not handle them, so the user is told at the start.
    std::optional<TSignalCloser> closer;
    try {
        closer.emplace(window);
    } catch (const TError& error) {
        Print(stderr, QStringLiteral("Quillmoor Logger: %1; it runs on, but SIGTERM, SIGINT and "
                                     "SIGHUP end it at once, without the close that saves its "
                                     "settings.\n")
                          .arg(error.Message()));
    }
    instance.BringToFrontOnHandOver(window);
    window.show();
    return app.exec();
}

} // namespace

int main(int argc, char* argv[])
{
    return RunProgram([argc, argv] { return Run(argc, argv); }, stderr);
}
