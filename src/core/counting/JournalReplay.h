#pragma once

#include <QString>

class TKillCounts;
class TKillJournal;

struct TJournalReplay
{
    // Entries of the local data file raised to the count the journal holds for them.
    int Reapplied = 0;
    // Whether a merge cut off by a crash was finished first.
    bool MergeFinished = false;
    // What went wrong, for the player; empty when all went well.
    QString Problem;
};

// The journal is the write-ahead record of each kill: its row, with the count it brings its
// entry to, is committed before the data file is written. Called after both are open, this
// finishes a merge a crash cut off, then raises every local entry to the highest count the
// journal holds for it since the last merge, in one write of the data file. A count applied
// twice is applied once, so it may run at every start.
TJournalReplay ReapplyJournalToData(TKillJournal& journal, TKillCounts& data);
