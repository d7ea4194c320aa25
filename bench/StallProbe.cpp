#include "StallProbe.h"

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
    return std::max(FLongest, FClock.nsecsElapsed() - FLastTick);
}
