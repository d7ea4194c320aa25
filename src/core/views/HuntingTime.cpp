#include "core/views/HuntingTime.h"

#include <algorithm>
#include <utility>

namespace {

// The kills that bound hunting, with the start before them and now after them: those from
// the start on that are not ahead of the clock. The times are walked where they lie: a
// journal of a million kills is not copied at every tick.
std::pair<std::vector<qint64>::const_iterator, std::vector<qint64>::const_iterator>
BoundingKills(const std::vector<qint64>& killTimes, qint64 startMs, qint64 nowMs)
{
    const auto first = std::lower_bound(killTimes.begin(), killTimes.end(), startMs);
    return {first, std::upper_bound(first, killTimes.end(), nowMs + AheadOfClockMs)};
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
    const auto [first, last] = BoundingKills(killTimes, startMs, nowMs);
    qint64 hunting = 0;
    qint64 previous = startMs;
    for (auto kill = first; kill != last; ++kill) {
        hunting += HuntedPart(previous, *kill, idleLimitMs);
        previous = *kill;
    }
    return hunting + HuntedPart(previous, nowMs, idleLimitMs);
}

THuntingStretch RecentHunting(const std::vector<qint64>& killTimes, qint64 startMs, qint64 nowMs,
                              qint64 idleLimitMs, qint64 windowMs)
{
    const auto [first, last] = BoundingKills(killTimes, startMs, nowMs);
    THuntingStretch stretch;
    // From now backwards: each kill is counted with the pause that led up to it, until the
    // pauses fill the window. Now and the start bound the pauses but are no kills.
    auto kill = last;
    qint64 later = nowMs;
    while (stretch.HuntingMs < windowMs) {
        if (kill != last)
            ++stretch.Kills;
        const qint64 earlier = kill == first ? startMs : *(kill - 1);
        const qint64 part = HuntedPart(earlier, later, idleLimitMs);
        stretch.HuntingMs += std::min(part, windowMs - stretch.HuntingMs);
        if (kill == first)
            break;
        later = *--kill;
    }
    return stretch;
}
