#include "core/counting/KillRecorder.h"

#include "core/settings/Settings.h"

TKillRecorder::TKillRecorder(const TSettings& config, const QString& programFile,
                             const TFileLayout& layout, TClock clock, QObject* parent)
    : QObject(parent), FSettings(config), FClock(std::move(clock))
{
    FWriter = std::make_unique<TKillWriter>(programFile, layout, [this] {
        QMetaObject::invokeMethod(this, &TKillRecorder::ReportOutcomes, Qt::QueuedConnection);
    });
}

TKillRecorder::~TKillRecorder()
{
    FWriter.reset();
}

std::optional<TLocationPageScan> TKillRecorder::ReadPage(const TPageRead& text,
                                                         const TPageDocument& document)
{
    // A frame's completion names the frame, but the text is the top page's, which its own
    // completion reads; and a text taken after the document was replaced is another page's.
    if (!document.TopDocument || document.LoadId == 0 || text.LoadId != document.LoadId)
        return std::nullopt;
    TLocationPageScan scan =
        ScanLocationPage(text.Text, FSettings.LogEventCreatures, FSettings.DetectSoulStatus);
    if (scan.CountKill && document.LoadId == FCountedLoad)
        scan.CountKill = false;
    if (scan.CountKill) {
        FCountedLoad = document.LoadId;
        TJournalKill kill;
        kill.TimeMs = FClock();
        kill.CharName = scan.CharName;
        kill.ZoneName = scan.ZoneName;
        kill.CreatureName = scan.CreatureName;
        kill.SoulPage = scan.SoulPage;
        ++FInFlight;
        FWriter->Add(kill);
    }
    return scan;
}

void TKillRecorder::Drain()
{
    FWriter->WaitUntilWritten();
    ReportOutcomes();
}

void TKillRecorder::ReportOutcomes()
{
    for (const TKillOutcome& outcome : FWriter->TakeOutcomes()) {
        --FInFlight;
        emit KillRecorded(outcome);
    }
}
