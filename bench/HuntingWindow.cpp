#include "HuntingWindow.h"

#include "HuntingFiles.h"
#include "core/counting/KillRecorder.h"

#include <QTimer>

namespace {

// Every kill's outcome is back long before this; a run past it is a fault, not a figure.
constexpr int OutcomeLimitMs = 120000;
// Long enough for the window's start (the failed start page, the first paints) to be over.
constexpr int SettleMs = 1000;

} // namespace

THuntingWindow::THuntingWindow(const THuntingFiles& files)
    : FFiles(files), FWorkspace(files.ProgramFile(), TFileLayout(), FSecrets), FWindow(FWorkspace)
{
    FWindow.show();
    // Connected after the window's own handler, so this runs once the window has done all
    // it does with a kill.
    QObject::connect(&FWorkspace.Recorder(), &TKillRecorder::KillRecorded, &FLoop,
                     [this] { FLoop.quit(); });
    RunEventsFor(SettleMs);
}

bool THuntingWindow::Kill(int zone, int creature)
{
    ++FLoadId;
    FWindow.ReadLocationPage({FFiles.LocationPage(zone, creature), FLoadId},
                             {THuntingFiles::CharacterPageUrl(), FLoadId, true});
    QTimer limit;
    limit.setSingleShot(true);
    bool late = false;
    QObject::connect(&limit, &QTimer::timeout, &FLoop, [&] {
        late = true;
        FLoop.quit();
    });
    limit.start(OutcomeLimitMs);
    FLoop.exec();
    return !late;
}

void THuntingWindow::RunEventsFor(int ms)
{
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}
