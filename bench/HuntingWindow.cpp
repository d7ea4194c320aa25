#include "HuntingWindow.h"

#include "HuntingFiles.h"
#include "core/counting/KillRecorder.h"
#include "core/service/DataService.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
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
    WaitUntilServiceIdle();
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

bool THuntingWindow::WaitUntilServiceIdle()
{
    const QDeadlineTimer limit(OutcomeLimitMs);
    while (!FWorkspace.Service().Idle()) {
        if (limit.hasExpired())
            return false;
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 10);
    }
    // The last job's outcome is handed over by a queued call.
    QCoreApplication::processEvents();
    return true;
}

void THuntingWindow::RunEventsFor(int ms)
{
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}
