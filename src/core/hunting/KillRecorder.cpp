#include "core/hunting/KillRecorder.h"

#include "core/data/Config.h"
#include "core/data/DataConfig.h"

#include <exception>
#include <limits>

TKillRecorder::TKillRecorder(const TConfig& config, TDataConfig& data, TKillJournal& journal,
                             TClock clock, QObject* parent)
    : QObject(parent), FConfig(config), FData(data), FJournal(journal), FClock(std::move(clock))
{}

std::optional<TLocationPageScan> TKillRecorder::ReadPage(const TPageRead& text,
                                                         const TPageDocument& document)
{
    // A frame's completion names the frame, but the text is the top page's, which its own
    // completion reads; and a text taken after the document was replaced is another page's.
    if (!document.TopDocument || document.LoadId == 0 || text.LoadId != document.LoadId)
        return std::nullopt;
    TLocationPageScan scan =
        ScanLocationPage(text.Text, FConfig.LogEventCreatures, FConfig.DetectSoulStatus);
    if (scan.CountKill && document.LoadId == FCountedLoad)
        scan.CountKill = false;
    if (scan.CountKill) {
        FCountedLoad = document.LoadId;
        emit KillRecorded(Count(scan));
    }
    return scan;
}

TKillOutcome TKillRecorder::Count(const TLocationPageScan& scan)
{
    TKillOutcome outcome;
    TJournalKill& kill = outcome.Kill;
    kill.TimeMs = FClock();
    kill.CharName = scan.CharName;
    kill.ZoneName = scan.ZoneName;
    kill.CreatureName = scan.CreatureName;
    kill.SoulPage = scan.SoulPage;
    const int before = FData.LocalValue(scan.ZoneName, scan.CreatureName);
    kill.CountAfter = before < std::numeric_limits<int>::max() ? qint64(before) + 1 : before;

    // The journal first: a program ended between the two writes leaves a row the next open
    // finds missing from the data file, never a count the journal does not know.
    QString journalNote;
    outcome.Journaled = FJournal.Append(kill, journalNote);
    try {
        FData.AddValue(scan.ZoneName, scan.CreatureName);
        outcome.Counted = true;
    } catch (const std::exception& error) {
        outcome.Warning =
            tr("The kill of %1 in %2 was not saved: %3")
                .arg(scan.CreatureName, scan.ZoneName, QString::fromUtf8(error.what()));
    }
    kill.InDataFile = outcome.Counted;
    if (outcome.Warning.isEmpty())
        outcome.Warning = journalNote;
    return outcome;
}
