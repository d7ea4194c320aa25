#pragma once

#include <QtGlobal>

#include <vector>

// How long the player was hunting: the time between kills, where a pause longer than the
// idle limit (a break, an evening left open) is not hunting time. The start of the span
// counts as a kill would, so the first kill of a session has the time it took; the time from
// the last kill up to now counts while it is within the limit.

// A kill stamped more than this ahead of now comes from a clock that was wrong at the time:
// it is counted, but measures no time.
inline constexpr qint64 AheadOfClockMs = 60000;
// The rolling rate looks at this much of the latest hunting.
inline constexpr qint64 RecentHuntingMs = 15 * 60000;

struct THuntingStretch
{
    qint64 Kills = 0;
    qint64 HuntingMs = 0;
};

// killTimes sorted, oldest first; those before startMs are left out.
qint64 HuntingTimeMs(const std::vector<qint64>& killTimes, qint64 startMs, qint64 nowMs,
                     qint64 idleLimitMs);

// The latest windowMs of hunting time (or all of it, when there was less) and the kills in
// it.
THuntingStretch RecentHunting(const std::vector<qint64>& killTimes, qint64 startMs, qint64 nowMs,
                              qint64 idleLimitMs, qint64 windowMs = RecentHuntingMs);
