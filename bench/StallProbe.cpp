/*
 * Measures event loop stalls as the longest time between ticks of a precise 1 ms timer, and
 * reports those of an idle window as a benchmark.
 */
#include "StallProbe.h"

#include "HuntingWindow.h"

#include <benchmark/benchmark.h>

#include <algorithm>

TStallProbe::TStallProbe()
{
    FTicker.setTimerType(Qt::PreciseTimer);
    FTicker.setInterval(1);
    QObject::connect(&FTicker, &QTimer::timeout, [this] {
        const qint64 now = FClock.nsecsElapsed();
        FLongest = std::max(FLongest, now - FLastTick);
        FLastTick = now;
    });
}

void TStallProbe::Start()
{
    FLastTick = 0;
    FLongest = 0;
    FClock.start();
    FTicker.start();
}

qint64 TStallProbe::LongestNs() const
{
    // A gap still open has no tick to record it: with the last tick at 2 ms, a call at 50 ms
    // counts 48 ms.
    return std::max(FLongest, FClock.nsecsElapsed() - FLastTick);
}

void MeasureIdleStalls(benchmark::State& state)
{
    double worstMs = 0;
    for (auto _ : state) {
        TStallProbe probe;
        probe.Start();
        THuntingWindow::RunEventsFor(1000);
        const double stallMs = probe.LongestMs();
        worstMs = std::max(worstMs, stallMs);
        // Iteration times are in seconds: 2.5 ms becomes 0.0025.
        state.SetIterationTime(stallMs / 1e3);
    }
    state.counters["worst_stall_ms"] = worstMs;
}
