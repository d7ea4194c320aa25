#include "core/views/HuntingTime.h"

#include <algorithm>

namespace {

// The moments that bound hunting: the start, every kill not ahead of the clock, and now.
std::vector<qint64> Moments(const std::vector<qint64>& killTimes, qint64 startMs, qint64 nowMs)
{
    std::vector<qint64> moments{startMs};
    const auto first = std::lower_bound(killTimes.begin(), killTimes.end(), startMs);
    const auto last = std::upper_bound(first, killTimes.end(), nowMs + AheadOfClockMs);
    moments.insert(moments.end(), first, last);
    moments.push_back(nowMs);
    return moments;
}

// The part of a pause that is hunting: all of it within the limit, none of it beyond. A
// pause that runs backwards (a kill a little ahead of the clock) is none either.
qint64 HuntedPart(qint64 fromMs, qint64 toMs, qint64 idleLimitMs)
{
    const qint64 pause = toMs - fromMs;
    return pause > 0 && pause <= idleLimitMs ? pause : 0;
}

} // namespace

qint64 HuntingTimeMs(const std::vector<qint64>& killTimes, qint64 startMs, qint64 nowMs,
                     qint64 idleLimitMs)
{
    const std::vector<qint64> moments = Moments(killTimes, startMs, nowMs);
    qint64 hunting = 0;
    for (size_t i = 1; i < moments.size(); ++i)
        hunting += HuntedPart(moments[i - 1], moments[i], idleLimitMs);
    return hunting;
}

THuntingStretch RecentHunting(const std::vector<qint64>& killTimes, qint64 startMs, qint64 nowMs,
                              qint64 idleLimitMs, qint64 windowMs)
{
    const std::vector<qint64> moments = Moments(killTimes, startMs, nowMs);
    THuntingStretch stretch;
    // From now backwards: each kill is counted with the pause that led up to it, until the
    // pauses fill the window. The last moment is now and the first the start: neither a kill.
    for (size_t i = moments.size() - 1; i > 0 && stretch.HuntingMs < windowMs; --i) {
        if (i < moments.size() - 1)
            ++stretch.Kills;
        const qint64 part = HuntedPart(moments[i - 1], moments[i], idleLimitMs);
        stretch.HuntingMs += std::min(part, windowMs - stretch.HuntingMs);
    }
    return stretch;
}
