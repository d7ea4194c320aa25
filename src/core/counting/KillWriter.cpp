#include "core/counting/KillWriter.h"

#include "core/data/KillCounts.h"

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

void AddToDataFile(TKillCounts& data, const TJournalKill& kill)
{
    data.AddValue(kill.ZoneName, kill.CreatureName);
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
    // The outcome tells whether the data file took the kill; a row that still says the file
    // can hold it has it tried again at the next open.
    outcome.Kill.InDataFile = outcome.Counted;
    return outcome;
}

void TKillWriter::Count(TKillOutcome& outcome, TKillCounts& data, TKillJournal& journal) const
{
    TJournalKill& kill = outcome.Kill;
    // A name the data file cannot hold is known before anything is written: the journal
    // keeps that kill, marked so, and the next open does not try it again.
    const QString unstorable = TKillCounts::UnstorableReason(kill.ZoneName, kill.CreatureName);
    kill.InDataFile = unstorable.isEmpty();
    const int before = data.LocalValue(kill.ZoneName, kill.CreatureName);
    kill.CountAfter = before < std::numeric_limits<int>::max() ? qint64(before) + 1 : before;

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
        // A refusal throws, and becomes the warning where every failure of a kill does.
        FAddToData(data, kill);
        outcome.Counted = true;
    }
    if (outcome.Warning.isEmpty())
        outcome.Warning = journalNote;
}
