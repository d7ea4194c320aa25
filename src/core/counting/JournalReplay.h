#pragma once

#include "core/data/EntryCount.h"

#include <QString>

#include <optional>
#include <vector>

class TKillCounts;
class TKillJournal;

struct TJournalReplay
{
    // Kills the local data file lacked that were added to it.
    int Reapplied = 0;
    // Whether a merge cut off by a crash was finished first.
    bool MergeFinished = false;
    // For the player: how many kills were added; empty when none were.
    QString Added;
    // What went wrong, for the player; empty when all went well.
    QString Problem;
};

// The journal is the write-ahead record of each kill: its row, an increment of its entry, is
// committed before the data file is written, and after each write the file took the journal
// marks every kill so far as in it. The kills after that mark that the file lacks, per entry:
// all of an entry's, unless the entry reads the count the last of them brings it to (the
// write took them and was cut off before the mark). A count the player changed by hand is
// thus never set back: it gains only the kills the file never took. Nothing when the
// journal cannot be read.
std::optional<std::vector<TEntryCount>> KillsTheDataFileLacks(const TKillJournal& journal,
                                                              const TKillCounts& data);

// The player's line for kills that wait in the journal for the data file.
QString WaitingKillsNote(qint64 kills);

// Called after both are open, this finishes a merge a crash cut off, then adds to the data
// file, in one write, the kills it lacks (KillsTheDataFileLacks), and marks them in it. A
// kill added once is not added again, so it may run at every start.
TJournalReplay ReapplyJournalToData(TKillJournal& journal, TKillCounts& data);
