// Opens the kill journal of a program file as on a system without Qt's SQL drivers (no
// plugin folder to find them in) and prints what the player is told.
//
// journalopener <program file>

#include "core/counting/KillJournal.h"

#include <QCoreApplication>

#include <cstdio>

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: journalopener <program file>\n");
        return 2;
    }
    QCoreApplication::setLibraryPaths({});
    QCoreApplication app(argc, argv);
    TKillJournal journal(QString::fromLocal8Bit(argv[1]));
    std::printf("%s\n", journal.OpenNote().toLocal8Bit().constData());
    const bool open = journal.IsOpen();
    return open ? 1 : 0;
}
