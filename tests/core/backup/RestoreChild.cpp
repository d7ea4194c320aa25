// Restores a backup into a set of files, telling its parent on standard output when it
// starts, so that the parent can kill it at any moment of the restore.
#include "core/backup/Backups.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QStandardPaths>

#include <cstdio>

int main(int argc, char* argv[])
{
    QStandardPaths::setTestModeEnabled(true);
    QCoreApplication app(argc, argv);
    const QStringList arguments = app.arguments();
    if (arguments.size() != 4) {
        std::fputs("usage: BackupRestoreChild <program file> <journal file> <backup>\n", stderr);
        return 2;
    }
    TBackups backups(arguments[1], TFileLayout(), arguments[2],
                     [] { return QDateTime::currentMSecsSinceEpoch(); });
    std::fputs("ready\n", stdout);
    std::fflush(stdout);
    try {
        backups.Restore(arguments[3]);
    } catch (const std::exception& error) {
        std::fprintf(stderr, "%s\n", error.what());
        return 1;
    }
    return 0;
}
