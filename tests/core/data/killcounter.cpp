// Counts kills into the local data file until it is killed, telling after each completed
// count how many calls have completed: the store test kills it at random moments and checks
// that the file always holds every completed count.
//
// killcounter <program file> <zone> <creature>
//
// A count that cannot be written ends it with the error on standard error and exit code 3,
// as the program refuses it.

#include "core/Error.h"
#include "core/data/KillCounts.h"
#include "core/files/FileSizeLimit.h"

#include <QCoreApplication>
#include <QString>

#include <cstdio>
#include <string>
#include <unistd.h>

int main(int argc, char** argv)
{
    if (argc != 4) {
        std::fprintf(stderr, "usage: killcounter <program file> <zone> <creature>\n");
        return 2;
    }
    RefuseWritesPastFileSizeLimit();
    // As the program names itself, so that a write cut off here is finished by the test.
    QCoreApplication::setApplicationName(QStringLiteral("QuillmoorLogger"));
    TKillCounts store(QString::fromLocal8Bit(argv[1]));
    const QString zone = QString::fromLocal8Bit(argv[2]);
    const QString creature = QString::fromLocal8Bit(argv[3]);
    // A bound, so that a counter whose test has gone away still ends.
    for (int completed = 1; completed <= 100000; ++completed) {
        try {
            store.AddValue(zone, creature);
        } catch (const TError& error) {
            std::fprintf(stderr, "%s\n", error.Message().toLocal8Bit().constData());
            return 3;
        }
        // Unbuffered: what was told must not die in a buffer with the process.
        const std::string line = std::to_string(completed) + "\n";
        if (write(STDOUT_FILENO, line.data(), line.size()) != ssize_t(line.size()))
            return 1;
    }
    return 0;
}
