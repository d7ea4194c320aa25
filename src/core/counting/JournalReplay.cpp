#include "core/counting/JournalReplay.h"

#include "core/Error.h"
#include "core/counting/KillJournal.h"
#include "core/data/KillCounts.h"

TJournalReplay ReapplyJournalToData(TKillJournal& journal, TKillCounts& data)
{
    TJournalReplay result;
    try {
        // Before the counts: those of the kills the cut merge took in are set aside by its
        // mark in the journal, and the local entries it was about to set to 0 must be 0.
        result.MergeFinished = data.FinishCutMerge();
        const auto counts = journal.CountsSinceLastMerge();
        if (!counts) {
            if (journal.IsOpen())
                result.Problem = QStringLiteral("The kill journal %1 could not be read; kills "
                                                "it holds that the data file lacks are not "
                                                "counted again.")
                                     .arg(journal.FileName());
            return result;
        }
        // One write of the data file, however many entries are behind.
        result.Reapplied = data.ApplyCounts(*counts);
    } catch (const TError& error) {
        result.Problem = error.Message();
    }
    return result;
}
