#include "core/counting/KillRecorder.h"

#include "core/service/DataService.h"
#include "core/settings/Settings.h"

TKillRecorder::TKillRecorder(const TSettings& config, TDataService& service, TClock clock,
                             QObject* parent)
    : QObject(parent), FSettings(config), FService(service), FClock(std::move(clock))
{
    connect(&service, &TDataService::KillRecorded, this, [this](const TKillOutcome& outcome) {
        --FInFlight;
        emit KillRecorded(outcome);
    });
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
        FService.AddKill(kill);
    }
    return scan;
}

void TKillRecorder::Drain()
{
    FService.Drain();
}
