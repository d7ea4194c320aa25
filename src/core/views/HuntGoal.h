#pragma once

#include "core/counting/KillJournal.h"

#include <QString>

#include <optional>
#include <vector>

// A hunt goal: so many kills of one creature type, in one zone or anywhere, counted in the
// session window's span, with the time it should take at the hunting rate so far.

struct THuntGoal
{
    QString CreatureName;
    // Empty: any zone.
    QString ZoneName;
    qint64 Count = 0;

    bool IsSet() const { return Count > 0 && !CreatureName.isEmpty(); }
};

// The goal's kills among the span's rows.
qint64 GoalKills(const THuntGoal& goal, const std::vector<TZoneCreatureKills>& rows);

// How long the rest should take, in hunting time, from the goal's kills over the hunting so
// far: the expected time and its 95% range (the ends from the rate's range). No estimate
// before the first kill; no latest end while the rate's range reaches down to nothing.
struct TGoalFinish
{
    qint64 Remaining = 0;
    std::optional<qint64> ExpectedMs;
    std::optional<qint64> SoonestMs;
    std::optional<qint64> LatestMs;
};
TGoalFinish ExpectedFinish(const THuntGoal& goal, qint64 goalKills, qint64 huntingMs);

// "about 40 min, 30–55", "about 2.5 h, 1.8–3.9", "reached", "no estimate yet".
QString FormatGoalFinish(const TGoalFinish& finish);

// "Goal: 12 of 50 Beast in Darkwood, about 40 min, 30–55"; names decoded for showing.
QString GoalProgressText(const THuntGoal& goal, qint64 goalKills, const TGoalFinish& finish);
