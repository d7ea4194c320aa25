#pragma once

#include <QElapsedTimer>
#include <QTimer>

namespace benchmark {
class State;
}

// How long the event loop of the thread that made it stood still: the largest gap between
// the ticks of a 1 ms timer on that loop, from Start on. Whatever runs on the loop in
// between (a handler, a paint, a wait for the disk) shows as a gap that long.
class TStallProbe
{
public:
    TStallProbe();

    // Forgets the gaps so far and starts ticking.
    void Start();
    // The largest gap since Start, the one still open counted.
    qint64 LongestNs() const;
    double LongestMs() const { return double(LongestNs()) / 1e6; }

private:
    QTimer FTicker;
    QElapsedTimer FClock;
    qint64 FLastTick = 0;
    qint64 FLongest = 0;
};

// The floor of a stall figure: each iteration's time is the longest gap the probe sees while
// the window the caller made has nothing to do for a second; the worst of them is the counter
// worst_stall_ms.
void MeasureIdleStalls(benchmark::State& state);
