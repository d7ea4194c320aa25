// Counts kills as the kill recorder does (the kill writer: the journal row, the data file,
// the journal's mark that the file took it), or merges the local counts into the host file, until the test
// kills it. After each completed kill it tells how many have completed. It runs under the
// slow-sync shim, whose slow disk it starts as it first tells: the test kills it from then on.
//
// killrecorder count <program file>
// killrecorder merge <program file>

#include "core/counting/JournalReplay.h"
#include "core/counting/KillJournal.h"
#include "core/counting/KillWriter.h"
#include "core/data/KillCounts.h"

#include <QCoreApplication>
#include <QString>

#include <cstdio>
#include <cstring>
#include <dlfcn.h>
#include <string>
#include <unistd.h>

namespace {

bool Tell(int completed)
{
    // Unbuffered: what was told must not die in a buffer with the process.
    const std::string line = std::to_string(completed) + "\n";
    return write(STDOUT_FILENO, line.data(), line.size()) == ssize_t(line.size());
}

// False when the shim is not in place: without its slow disk the kills would rarely land
// mid-write.
bool StartSlowDisk()
{
    using TStart = void (*)();
    const auto start = reinterpret_cast<TStart>(dlsym(RTLD_DEFAULT, "SlowSyncStart"));
    if (!start) {
        std::fprintf(stderr, "killrecorder: the slow-sync shim is not preloaded\n");
        return false;
    }
    start();
    return true;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 3 || (std::strcmp(argv[1], "count") != 0 && std::strcmp(argv[1], "merge") != 0)) {
        std::fprintf(stderr, "usage: killrecorder count|merge <program file>\n");
        return 2;
    }
    QCoreApplication::setApplicationName(QStringLiteral("QuillmoorLogger"));
    const QString programFile = QString::fromLocal8Bit(argv[2]);
    TKillCounts data(programFile);
    TKillJournal journal(programFile);
    if (!journal.OpenNote().isEmpty())
        return 1;
    if (!ReapplyJournalToData(journal, data).Problem.isEmpty())
        return 1;
    if (std::strcmp(argv[1], "merge") == 0) {
        if (!StartSlowDisk() || !Tell(0))
            return 1;
        data.DoMerge({}, [&journal] { return journal.MarkMerged(); });
        return Tell(1) ? 0 : 1;
    }
    const TKillWriter writer;
    const QString zones[] = {QStringLiteral("Crypt"), QString(), QStringLiteral("Swamp")};
    const QString creatures[] = {QStringLiteral("Rat"), QStringLiteral("Bat")};
    // A bound, so that a recorder whose test has gone away still ends.
    for (int completed = 1; completed <= 100000; ++completed) {
        const QString& zone = zones[completed % 3];
        const QString& creature = creatures[completed % 2];
        TJournalKill kill;
        kill.TimeMs = completed;
        kill.CharName = QStringLiteral("42");
        kill.ZoneName = zone;
        kill.CreatureName = creature;
        const TKillOutcome outcome = writer.Write(kill, data, journal);
        if (!outcome.Journaled || !outcome.Counted)
            return 1;
        if ((completed == 1 && !StartSlowDisk()) || !Tell(completed))
            return 1;
    }
    return 0;
}
