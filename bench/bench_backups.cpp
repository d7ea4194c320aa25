// Backups on a slow disk (every fdatasync and fsync 50 ms more: the preloaded shim built
// beside this program, which it puts in place itself) and the files of two years' play
// (5,000 zones of 15 creature types, a journal of 1,000,000 kills), with 11 backups kept (one
// on each of the last 7 days, one in each of the 4 weeks before): the restore window's
// opening, and the longest stall of the user-interface thread while "Back up now" and a
// restore run in the real main window, each beside its floor.

#include "BenchmarkRun.h"
#include "HuntingFiles.h"
#include "HuntingWindow.h"
#include "ModalWindows.h"
#include "SlowSyncPreload.h"
#include "StallProbe.h"
#include "core/Workspace.h"
#include "core/backup/Backups.h"
#include "core/counting/KillJournal.h"
#include "core/service/DataService.h"
#include "gui/dialogs/DlgRestoreBackup.h"

#include <benchmark/benchmark.h>

#include <QAbstractButton>
#include <QAction>
#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QElapsedTimer>
#include <QMessageBox>
#include <QStatusBar>
#include <QTreeWidget>

#include <algorithm>

namespace {

constexpr qint64 DayMs = 24 * 3600000LL;
constexpr int KeptBackups = 11;
// A job still running after this is a fault, not a figure.
constexpr int JobLimitMs = 120000;

// The files and their backups, made once per run, oldest backup first, each at its moment.
const THuntingFiles& FilesWithBackups()
{
    static const THuntingFiles files(5000, 1000000);
    [[maybe_unused]] static const bool backedUp = [] {
        qint64 now = 0;
        TBackups backups(files.ProgramFile(), TFileLayout(),
                         TKillJournal::FileNameFor(files.ProgramFile()), [&now] { return now; });
        for (const int daysAgo : {34, 27, 20, 13, 6, 5, 4, 3, 2, 1, 0}) {
            now = files.LastKillMs() - daysAgo * DayMs;
            backups.BackUp();
        }
        return true;
    }();
    return files;
}

bool SlowDisk(benchmark::State& state)
{
    if (SlowSyncCalls())
        return true;
    state.SkipWithError("the slow-sync shim is not preloaded");
    return false;
}

// Runs the event loop until done says so; false when it never did.
template <class TDone> bool RunEventsUntil(TDone done)
{
    const QDeadlineTimer limit(JobLimitMs);
    while (!done()) {
        if (limit.hasExpired())
            return false;
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 10);
    }
    return true;
}

// The restore window made and shown until its list holds every backup, painted; the time
// column is that, the counters the longest the window took to show and paint itself (its
// list may come later) and the longest stall meanwhile.
void BM_RestoreWindowOpen(benchmark::State& state)
{
    if (!SlowDisk(state))
        return;
    const THuntingFiles& files = FilesWithBackups();
    TMemorySecretStore secrets;
    TWorkspace workspace(files.ProgramFile(), TFileLayout(), secrets);
    workspace.Service().Drain();
    double worstStallMs = 0;
    double shownMs = 0;
    int listed = 0;
    for (auto _ : state) {
        TStallProbe probe;
        probe.Start();
        QElapsedTimer clock;
        clock.start();
        TDlgRestoreBackup window(workspace.Service());
        window.show();
        // Shown (exposed) before it can paint.
        QCoreApplication::processEvents();
        window.repaint();
        shownMs = std::max(shownMs, double(clock.nsecsElapsed()) / 1e6);
        if (!RunEventsUntil([&] { return window.LvBackups->topLevelItemCount() >= KeptBackups; })) {
            state.SkipWithError("the backups were never listed");
            return;
        }
        window.LvBackups->viewport()->repaint();
        worstStallMs = std::max(worstStallMs, probe.LongestMs());
        listed = window.LvBackups->topLevelItemCount();
    }
    state.counters["backups"] = listed;
    state.counters["worst_shown_ms"] = shownMs;
    state.counters["worst_stall_ms"] = worstStallMs;
}
BENCHMARK(BM_RestoreWindowOpen)->Unit(benchmark::kMillisecond)->Iterations(5);

// Its floor: the backups' folders listed and a plain list of as many rows, of the window's
// size, shown and painted.
void BM_RestoreWindowOpen_Floor(benchmark::State& state)
{
    if (!SlowDisk(state))
        return;
    const THuntingFiles& files = FilesWithBackups();
    TMemorySecretStore secrets;
    TWorkspace workspace(files.ProgramFile(), TFileLayout(), secrets);
    workspace.Service().Drain();
    QSize size;
    {
        TDlgRestoreBackup window(workspace.Service());
        size = window.size();
    }
    int listed = 0;
    for (auto _ : state) {
        QTreeWidget list;
        list.setHeaderLabels({QStringLiteral("Date")});
        for (const QString& name :
             QDir(files.BackupsFolder())
                 .entryList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name | QDir::Reversed))
            list.addTopLevelItem(new QTreeWidgetItem({name}));
        list.resize(size);
        list.show();
        QCoreApplication::processEvents();
        list.viewport()->repaint();
        listed = list.topLevelItemCount();
    }
    state.counters["backups"] = listed;
}
BENCHMARK(BM_RestoreWindowOpen_Floor)->Unit(benchmark::kMillisecond)->Iterations(5);

// "Back up now" in the main window, until its status bar says where the backup went; the
// time column is the longest stall meanwhile.
void BM_BackUpNowStall(benchmark::State& state)
{
    if (!SlowDisk(state))
        return;
    THuntingWindow hunting(FilesWithBackups());
    QStatusBar& statusBar = *hunting.Window().statusBar();
    QAction& backUpNow = *hunting.Window().findChild<QAction*>(QStringLiteral("ActBackUpNow"));
    double worstMs = 0;
    for (auto _ : state) {
        bool made = false;
        const QMetaObject::Connection told =
            QObject::connect(&statusBar, &QStatusBar::messageChanged, [&made](const QString& text) {
                made = made || text.startsWith(QStringLiteral("Backed up to"));
            });
        TStallProbe probe;
        probe.Start();
        backUpNow.trigger();
        const bool done = RunEventsUntil([&made] { return made; });
        QObject::disconnect(told);
        if (!done) {
            state.SkipWithError("the backup was never made");
            return;
        }
        const double stallMs = probe.LongestMs();
        worstMs = std::max(worstMs, stallMs);
        state.SetIterationTime(stallMs / 1e3);
    }
    state.counters["worst_stall_ms"] = worstMs;
}
BENCHMARK(BM_BackUpNowStall)->Unit(benchmark::kMillisecond)->Iterations(3)->UseManualTime();

// A restore of the second newest backup from the main window's restore window: from the
// player's Yes until the report of what was restored shows; the time column is the longest
// stall meanwhile.
void BM_RestoreStall(benchmark::State& state)
{
    if (!SlowDisk(state))
        return;
    THuntingWindow hunting(FilesWithBackups());
    QAction& restore = *hunting.Window().findChild<QAction*>(QStringLiteral("ActRestoreBackup"));
    double worstMs = 0;
    for (auto _ : state) {
        TStallProbe probe;
        double stallMs = -1;
        WhenModalOf<TDlgRestoreBackup>([&](TDlgRestoreBackup* window) {
            WhenModalOf<QMessageBox>([&](QMessageBox* question) {
                WhenModalOf<QMessageBox>([&](QMessageBox* report) {
                    stallMs = probe.LongestMs();
                    report->button(QMessageBox::Ok)->click();
                });
                probe.Start();
                question->button(QMessageBox::Yes)->click();
            });
            // The list fills when the backups are read.
            if (!RunEventsUntil([window] { return window->LvBackups->topLevelItemCount() > 1; })) {
                window->reject();
                return;
            }
            window->LvBackups->setCurrentItem(window->LvBackups->topLevelItem(1));
            window->BtnRestoreClick();
        });
        restore.trigger();
        ForgetModalAnswers();
        if (stallMs < 0) {
            state.SkipWithError("the restore never reported");
            return;
        }
        worstMs = std::max(worstMs, stallMs);
        state.SetIterationTime(stallMs / 1e3);
    }
    state.counters["worst_stall_ms"] = worstMs;
}
BENCHMARK(BM_RestoreStall)->Unit(benchmark::kMillisecond)->Iterations(3)->UseManualTime();

// The floor of both stalls: the longest gap the probe sees in the same window with nothing
// to do for a second.
void BM_BackUpAndRestoreStall_Floor(benchmark::State& state)
{
    if (!SlowDisk(state))
        return;
    THuntingWindow hunting(FilesWithBackups());
    MeasureIdleStalls(state);
}
BENCHMARK(BM_BackUpAndRestoreStall_Floor)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3)
    ->UseManualTime();

} // namespace

int main(int argc, char** argv)
{
    PreloadSlowSyncShim(argv);
    return RunWindowBenchmarks(argc, argv);
}
