// The user-interface thread while the player hunts, in the real main window on the files of
// two years' play: how long it stands still across the day's first kill on a slow disk
// (every fdatasync and fsync 50 ms more: the preloaded shim built beside this program, which
// it puts in place itself), and what each kill costs it while hunting. The kills reach the
// window as its page-load handler hands a location page over; what follows (the kill's
// outcome, the zone panel's refresh, the day's backup after it) is the program's own doing.

#include "BenchmarkRun.h"
#include "HuntingFiles.h"
#include "HuntingWindow.h"
#include "SlowSyncPreload.h"
#include "StallProbe.h"
#include "core/data/CountsSnapshot.h"
#include "core/data/KillCounts.h"
#include "core/site/LocationPage.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QTreeWidget>

#include <algorithm>
#include <atomic>
#include <memory>
#include <time.h>

namespace {

// Kills in one zone before the hunter moves on.
constexpr int KillsPerZone = 20;

// 5,000 zones of 15 creature types and a journal of 1,000,000 kills since the last merge,
// made once per run.
const THuntingFiles& LongPlayFiles()
{
    static const THuntingFiles files(5000, 1000000);
    return files;
}

// The day's first kill: the longest gap between the probe's ticks from the page's hand-over
// until the window has dealt with the kill's outcome and the day's backup is made and told.
// The time column is that gap.
void BM_FirstKillStall(benchmark::State& state)
{
    const std::atomic<long>* syncs = SlowSyncCalls();
    if (!syncs) {
        state.SkipWithError("the slow-sync shim is not preloaded");
        return;
    }
    const THuntingFiles& files = LongPlayFiles();
    double worstMs = 0;
    long syncsCounted = 0;
    for (auto _ : state) {
        THuntingWindow hunting(files);
        // Each round's kill is the day's first.
        QDir(files.BackupsFolder()).removeRecursively();
        TStallProbe probe;
        const long syncsBefore = syncs->load();
        probe.Start();
        if (!hunting.Kill(0, 0) || !hunting.WaitUntilServiceIdle()) {
            state.SkipWithError("the kill's outcome or the day's backup never came");
            return;
        }
        const double stallMs = probe.LongestMs();
        syncsCounted += syncs->load() - syncsBefore;
        worstMs = std::max(worstMs, stallMs);
        state.SetIterationTime(stallMs / 1e3);
    }
    state.counters["worst_stall_ms"] = worstMs;
    state.counters["syncs"] = double(syncsCounted) / double(state.iterations());
}
BENCHMARK(BM_FirstKillStall)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3)
    ->UseManualTime()
    ->Name("BM_FirstKillStall/5000_zones/1M_journal");

// The floor of the stall: the longest gap the probe sees in the same window, on the same
// files, with nothing to do for as long.
void BM_FirstKillStall_Floor(benchmark::State& state)
{
    const THuntingFiles& files = LongPlayFiles();
    THuntingWindow hunting(files);
    MeasureIdleStalls(state);
}
BENCHMARK(BM_FirstKillStall_Floor)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3)
    ->UseManualTime()
    ->Name("BM_FirstKillStall_Floor/idle_window");

// The user-interface thread's CPU time so far.
double UiThreadCpuMs()
{
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return double(now.tv_sec) * 1e3 + double(now.tv_nsec) / 1e6;
}

// A kill while hunting (the day's backup made before): the CPU column is what the
// user-interface thread spends on it, from the page's hand-over through the outcome and the
// panel's refresh to its paint; the time column also holds the wait for the disk, which
// another thread does. The idle window's own share of the CPU column (the browser's work on
// that thread while the kill is written) is the counter idle_window_ui_ms: the thread's time
// in the same window with nothing to do, for as long as a kill took.
void BM_KillUiCost(benchmark::State& state)
{
    const THuntingFiles& files = THuntingFiles::WithoutJournal(int(state.range(0)));
    THuntingWindow hunting(files);
    const int creatures = int(files.CreatureTypes().size());
    int kill = 0;
    // The day's backup is made before the figure.
    if (!hunting.Kill(0, 0) || !hunting.WaitUntilServiceIdle()) {
        state.SkipWithError("the kill's outcome or the day's backup never came");
        return;
    }
    QElapsedTimer clock;
    clock.start();
    for (auto _ : state) {
        ++kill;
        if (!hunting.Kill(kill / KillsPerZone % files.HuntedZones(), kill * 7 % creatures)) {
            state.SkipWithError("the kill's outcome never came");
            return;
        }
        // The panel's paint.
        QCoreApplication::processEvents();
    }
    const double killMs = double(clock.elapsed()) / double(state.iterations());
    const int idleKills = int(std::min<qint64>(state.iterations(), 20));
    const double idleFrom = UiThreadCpuMs();
    THuntingWindow::RunEventsFor(int(killMs * idleKills));
    state.counters["idle_window_ui_ms"] = (UiThreadCpuMs() - idleFrom) / idleKills;
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_KillUiCost)->Arg(5000)->Arg(50000)->ArgName("zones")->Unit(benchmark::kMillisecond);

// The floor of a kill's cost to the user-interface thread: the page read, the zone's rows
// found in counts held in memory, and a plain list of the active zone list's size filled
// with them and painted.
void BM_KillUiCost_Floor(benchmark::State& state)
{
    const THuntingFiles& files = THuntingFiles::WithoutJournal(int(state.range(0)));
    const std::shared_ptr<const TCountsSnapshot> counts =
        TCountsSnapshot::Read(TKillCounts(files.ProgramFile()));
    QSize listSize;
    {
        THuntingWindow hunting(files);
        listSize =
            hunting.Window().findChild<QTreeWidget*>(QStringLiteral("LvActiveZoneData"))->size();
    }
    QTreeWidget list;
    list.setColumnCount(3);
    list.resize(listSize);
    list.show();
    // Shown (exposed) before it can paint.
    QCoreApplication::processEvents();
    const int creatures = int(files.CreatureTypes().size());
    int kill = 0;
    for (auto _ : state) {
        ++kill;
        const TLocationPageScan scan = ScanLocationPage(
            files.LocationPage(kill / KillsPerZone % files.HuntedZones(), kill * 7 % creatures),
            false, true);
        const TDataList* rows = counts->Zone(scan.ZoneName);
        list.clear();
        for (int row = 0; rows && row < rows->Count(); ++row) {
            const TDataRow& kills = rows->Items(row);
            list.addTopLevelItem(
                new QTreeWidgetItem({kills.CreatureName, QString::number(kills.HostKills),
                                     QString::number(kills.LocalKills)}));
        }
        list.viewport()->repaint();
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_KillUiCost_Floor)
    ->Arg(5000)
    ->Arg(50000)
    ->ArgName("zones")
    ->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    PreloadSlowSyncShim(argv);
    return RunWindowBenchmarks(argc, argv);
}
