#include "core/counting/KillWriter.h"

#include "core/counting/JournalReplay.h"
#include "core/data/KillCounts.h"
#include "core/files/IniFile.h"
#include "core/text/AsciiText.h"

#include <QCoreApplication>

#include <exception>
#include <limits>
#include <utility>

namespace {

QString NotSaved(const TJournalKill& kill, const QString& why)
{
    return QCoreApplication::translate("TKillRecorder", "The kill of %1 in %2 was not saved: %3")
        .arg(kill.CreatureName, kill.ZoneName, why);
}

void AddToDataFile(TKillCounts& data, const std::vector<TEntryCount>& kills)
{
    data.AddKills(kills);
}

bool SameEntry(const TEntryCount& entry, const TJournalKill& kill)
{
    return SameTextAscii(TIniFile::LookupName(entry.ZoneName),
                         TIniFile::LookupName(kill.ZoneName)) &&
           SameTextAscii(TIniFile::LookupName(entry.CreatureName),
                         TIniFile::LookupName(kill.CreatureName));
}

} // namespace

TKillWriter::TKillWriter(TAddToData addToData)
    : FAddToData(addToData ? std::move(addToData) : TAddToData(&AddToDataFile))
{}

TKillOutcome TKillWriter::Write(const TJournalKill& kill, TKillCounts& data,
                                TKillJournal& journal) const
{
    TKillOutcome outcome;
    outcome.Kill = kill;
    // Nothing may stop the next kill: the player is told, and the journal keeps what it took.
    try {
        Count(outcome, data, journal);
    } catch (const std::exception& error) {
        outcome.Warning = NotSaved(outcome.Kill, QString::fromUtf8(error.what()));
    } catch (...) {
        outcome.Warning = NotSaved(
            outcome.Kill, QCoreApplication::translate("TKillRecorder", "an unexpected error"));
    }
    if (outcome.Waiting > 0)
        outcome.Warning += u' ' + WaitingKillsNote(outcome.Waiting);
    // The outcome tells whether the data file took the kill; its row says whether the file
    // can hold it.
    outcome.Kill.InDataFile = outcome.Counted;
    return outcome;
}

void TKillWriter::Count(TKillOutcome& outcome, TKillCounts& data, TKillJournal& journal) const
{
    TJournalKill& kill = outcome.Kill;
    // A name the data file cannot hold is known before anything is written: the journal
    // keeps that kill, marked so, and nothing tries it again.
    const QString unstorable = TKillCounts::UnstorableReason(kill.ZoneName, kill.CreatureName);
    kill.InDataFile = unstorable.isEmpty();
    // Kills whose write the file refused before go in with this one; a journal that cannot
    // be read holds none that could.
    std::vector<TEntryCount> kills =
        KillsTheDataFileLacks(journal, data).value_or(std::vector<TEntryCount>());
    qint64 before = data.LocalValue(kill.ZoneName, kill.CreatureName);
    for (const TEntryCount& waiting : kills) {
        outcome.Waiting += waiting.Count;
        if (SameEntry(waiting, kill))
            before += waiting.Count;
    }
    kill.CountAfter = qMin<qint64>(before + 1, std::numeric_limits<int>::max());

    // The journal first: a program ended between the two writes leaves a row the next open
    // finds missing from the data file, never a count the journal does not know.
    QString journalNote;
    outcome.Journaled = journal.Append(kill, journalNote);
    if (!kill.InDataFile) {
        outcome.Warning = QCoreApplication::translate("TKillRecorder",
                                                      "The kill of %1 in %2 is kept in the journal "
                                                      "only, as the data file cannot hold it: %3")
                              .arg(kill.CreatureName, kill.ZoneName, unstorable);
    } else {
        kills.push_back({kill.ZoneName, kill.CreatureName, 1});
        const qint64 waitingBefore = outcome.Waiting;
        // Should the write be refused, this kill waits too, when the journal holds it.
        if (outcome.Journaled)
            ++outcome.Waiting;
        // A refusal throws, and becomes the warning where every failure of a kill does.
        FAddToData(data, kills);
        outcome.Counted = true;
        outcome.Waiting = 0;
        outcome.CaughtUp = waitingBefore;
        // A mark the journal cannot record leaves these kills looking as waiting: the next
        // look finds their entries at their counts.
        journal.MarkInDataFile();
    }
    if (outcome.Warning.isEmpty())
        outcome.Warning = journalNote;
}
