#pragma once

#include <QElapsedTimer>
#include <QTimer>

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
