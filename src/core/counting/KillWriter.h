#pragma once

#include "core/counting/KillJournal.h"

#include <QString>

#include <functional>

class TKillCounts;

// What became of a kill a page announced.
struct TKillOutcome
{
    TJournalKill Kill;
    // In the data file.
    bool Counted = false;
    // The journal holds the kill (and the session window may show it).
    bool Journaled = false;
    // For the player's warning line; empty when all went well.
    QString Warning;
};

// Counts one kill into the journal and the local data file: the journal row first, with the
// count the kill brings its entry to, then the data file. Whatever the writing meets becomes
// the outcome's warning, the journal keeping what it took: the caller goes on with the next
// kill.
class TKillWriter
{
public:
    // Puts a kill into the data file: TKillCounts::AddValue, unless a test gives a step that
    // fails as no file does.
    using TAddToData = std::function<void(TKillCounts& data, const TJournalKill& kill)>;

    explicit TKillWriter(TAddToData addToData = {});

    // The kill as seen: time, character, names and soul note; the writer works out the rest.
    TKillOutcome Write(const TJournalKill& kill, TKillCounts& data, TKillJournal& journal) const;

private:
    // Fills in the outcome of its kill; what it set before a throw stays.
    void Count(TKillOutcome& outcome, TKillCounts& data, TKillJournal& journal) const;

    TAddToData FAddToData;
};
