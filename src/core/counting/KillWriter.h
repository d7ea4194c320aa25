#pragma once

#include "core/counting/KillJournal.h"

#include <QString>

#include <functional>
#include <vector>

class TKillCounts;

// What became of a kill a page announced.
struct TKillOutcome
{
    TJournalKill Kill;
    // In the data file.
    bool Counted = false;
    // The journal holds the kill (and the session window may show it).
    bool Journaled = false;
    // Kills the journal holds that the data file lacks after this one (its write was
    // refused): the next write of the file or the next open adds them.
    qint64 Waiting = 0;
    // Kills that waited in the journal that this kill's write added to the data file with it.
    qint64 CaughtUp = 0;
    // For the player's warning line; empty when all went well.
    QString Warning;
};

// Counts one kill into the journal and the local data file: the journal row first, with the
// count the kill brings its entry to, then the data file, which takes with it the kills that
// wait in the journal since a write it refused; then the journal's mark that the file holds
// them all. Whatever the writing meets becomes the outcome's warning, the journal keeping
// what it took: the caller goes on with the next kill.
class TKillWriter
{
public:
    // Puts kills into the data file in one write: TKillCounts::AddKills, unless a test gives
    // a step that fails as no file does.
    using TAddToData =
        std::function<void(TKillCounts& data, const std::vector<TEntryCount>& kills)>;

    explicit TKillWriter(TAddToData addToData = {});

    // The kill as seen: time, character, names and soul note; the writer works out the rest.
    TKillOutcome Write(const TJournalKill& kill, TKillCounts& data, TKillJournal& journal) const;

private:
    // Fills in the outcome of its kill; what it set before a throw stays.
    void Count(TKillOutcome& outcome, TKillCounts& data, TKillJournal& journal) const;

    TAddToData FAddToData;
};
