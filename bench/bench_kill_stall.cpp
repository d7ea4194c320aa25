// How long the user-interface thread stands still while kills are counted on a slow disk:
// every fdatasync and fsync takes 50 ms more (the preloaded shim built beside this program,
// which it puts in place itself). The figure is the largest gap between the ticks of a 1 ms
// timer on the event loop while 20 kills, one page load every 10 ms, go through the recorder.

#include "MemorySecretStore.h"
#include "core/Workspace.h"
#include "core/counting/KillRecorder.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTemporaryDir>
#include <QTimer>

#include <dlfcn.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

constexpr int Kills = 20;
constexpr int PageIntervalMs = 10;

const std::atomic<long>* SyncCalls()
{
    return static_cast<const std::atomic<long>*>(dlsym(RTLD_DEFAULT, "QlSlowSyncCalls"));
}

QString LocationPage(int kill)
{
    return QStringLiteral("<HTML><BODY><DIV class=location><A class=locName "
                          "href=\"/char/42/\">Zone %1</A><SPAN> (11-20)</SPAN></DIV>"
                          "<H4>Level 30 Ghoul</H4></BODY></HTML>")
        .arg(kill % 5);
}

void BM_KillStallOnSlowDisk(benchmark::State& state)
{
    const std::atomic<long>* syncs = SyncCalls();
    if (!syncs) {
        state.SkipWithError("the slow-sync shim is not preloaded");
        return;
    }
    qint64 worstStallNs = 0;
    long syncsCounted = 0;
    for (auto _ : state) {
        QTemporaryDir dir;
        TMemorySecretStore secrets;
        TWorkspace workspace(dir.filePath(QStringLiteral("QuillmoorLogger")), TFileLayout(),
                             secrets);
        TKillRecorder& recorder = workspace.Recorder();
        QEventLoop loop;
        int recorded = 0;
        QObject::connect(&recorder, &TKillRecorder::KillRecorded, &loop, [&] {
            if (++recorded == Kills)
                loop.quit();
        });

        QElapsedTimer clock;
        qint64 lastTick = 0;
        qint64 stallNs = 0;
        QTimer ticker;
        ticker.setTimerType(Qt::PreciseTimer);
        ticker.setInterval(1);
        QObject::connect(&ticker, &QTimer::timeout, &loop, [&] {
            const qint64 now = clock.nsecsElapsed();
            stallNs = std::max(stallNs, now - lastTick);
            lastTick = now;
        });
        int loaded = 0;
        QTimer pages;
        pages.setInterval(PageIntervalMs);
        QObject::connect(&pages, &QTimer::timeout, &loop, [&] {
            ++loaded;
            recorder.ReadPage({LocationPage(loaded), quint64(loaded)},
                              {QStringLiteral("http://127.0.0.1/char/42/"), quint64(loaded), true});
            if (loaded == Kills)
                pages.stop();
        });
        const long syncsBefore = syncs->load();
        clock.start();
        ticker.start();
        pages.start();
        loop.exec();
        // The gap up to the last kill's report, not the quiet after it.
        stallNs = std::max(stallNs, clock.nsecsElapsed() - lastTick);
        ticker.stop();
        syncsCounted += syncs->load() - syncsBefore;
        worstStallNs = std::max(worstStallNs, stallNs);
    }
    state.counters["worst_stall_ms"] = double(worstStallNs) / 1e6;
    state.counters["syncs_per_kill"] =
        double(syncsCounted) / double(Kills) / double(state.iterations());
}
BENCHMARK(BM_KillStallOnSlowDisk)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

// Puts the shim in place and starts this program again, once.
void PreloadShim(char** argv)
{
    if (SyncCalls())
        return;
    const char* loaded = std::getenv("LD_PRELOAD");
    std::string preload = QL_SLOW_SYNC_SHIM;
    if (loaded && *loaded) {
        if (std::strstr(loaded, QL_SLOW_SYNC_SHIM))
            return; // preloaded but not found: the benchmark says so
        preload += ':';
        preload += loaded;
    }
    setenv("LD_PRELOAD", preload.c_str(), 1);
    execv("/proc/self/exe", argv);
}

} // namespace

int main(int argc, char** argv)
{
    PreloadShim(argv);
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
