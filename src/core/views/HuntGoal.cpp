/*
 * Measures how far a hunt goal has come, estimates the hunting time left and words both for
 * display. The sum from GoalKills goes with the hunting time into ExpectedFinish, and
 * GoalProgressText joins that result, worded by FormatGoalFinish, to the count and the names. The
 * functions hold no state, so a caller repeats the chain when kills or time change.
 */
#include "core/views/HuntGoal.h"

#include "core/text/CharacterReferences.h"
#include "core/views/RateRange.h"

#include <QLocale>

#include <algorithm>
#include <cmath>

namespace {

constexpr double MinuteMs = 60000.0;
// Up to an hour and a half reads best in minutes.
constexpr double LongestInMinutesMs = 90 * MinuteMs;

} // namespace

qint64 GoalKills(const THuntGoal& goal, const std::vector<TZoneCreatureKills>& rows)
{
    qint64 kills = 0;
    for (const TZoneCreatureKills& row : rows) {
        if (row.CreatureName == goal.CreatureName &&
            (goal.ZoneName.isEmpty() || row.ZoneName == goal.ZoneName))
            kills += row.Kills;
    }
    return kills;
}

TGoalFinish ExpectedFinish(const THuntGoal& goal, qint64 goalKills, qint64 huntingMs)
{
    TGoalFinish finish;
    finish.Remaining = std::max<qint64>(goal.Count - goalKills, 0);
    // Tested before the missing-data case below, so a reached goal reads as reached even with no
    // hunting time.
    if (finish.Remaining == 0) {
        finish.ExpectedMs = finish.SoonestMs = finish.LatestMs = 0;
        return finish;
    }
    if (goalKills <= 0 || huntingMs <= 0)
        return finish;
    // Time per kill is hunting / kills; the rate's range gives the range of the time.
    const double remaining = double(finish.Remaining);
    const double hunting = double(huntingMs);
    // More kills in the same time mean a faster rate, so the high end gives the soonest finish.
    // With 10 kills in 60 minutes and 40 to go, 240 minutes are expected; the range of about 4.8
    // to 18.4 kills gives about 500 and 130.
    const TValueRange kills = PoissonCountRange(goalKills);
    finish.ExpectedMs = qint64(std::llround(remaining * hunting / double(goalKills)));
    finish.SoonestMs = qint64(std::llround(remaining * hunting / kills.High));
    if (kills.Low > 0)
        finish.LatestMs = qint64(std::llround(remaining * hunting / kills.Low));
    return finish;
}

QString FormatGoalFinish(const TGoalFinish& finish)
{
    if (finish.Remaining == 0)
        return QStringLiteral("reached");
    if (!finish.ExpectedMs)
        return QStringLiteral("no estimate yet");
    // The expected time picks one unit for all three numbers, so a latest end of 200 minutes stays
    // in minutes beside an expected 80. Exactly 90 minutes already reads as 1.5 h.
    const bool minutes = double(*finish.ExpectedMs) < LongestInMinutesMs;
    const QLocale locale;
    const auto number = [&](qint64 ms) {
        return minutes ? QString::number(std::llround(double(ms) / MinuteMs))
                       : locale.toString(double(ms) / (60 * MinuteMs), 'f', 1);
    };
    const QString unit = minutes ? QStringLiteral("min") : QStringLiteral("h");
    const QString latest = finish.LatestMs ? number(*finish.LatestMs) : QStringLiteral("?");
    return QStringLiteral("about %1 %2, %3–%4")
        .arg(number(*finish.ExpectedMs), unit, number(*finish.SoonestMs), latest);
}

QString GoalProgressText(const THuntGoal& goal, qint64 goalKills, const TGoalFinish& finish)
{
    QString what = DecodeCharacterReferences(goal.CreatureName);
    if (!goal.ZoneName.isEmpty())
        what += QStringLiteral(" in ") + DecodeCharacterReferences(goal.ZoneName);
    // Kills beyond the goal show as "50 of 50". The names and the finish text go in with one arg
    // call, so a "%4" inside a name is not replaced.
    return QStringLiteral("Goal: %1 of %2 %3, %4")
        .arg(std::min(goalKills, goal.Count))
        .arg(goal.Count)
        .arg(what, FormatGoalFinish(finish));
}
