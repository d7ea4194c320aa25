/*
 * Checks how hunting time is drawn from kill times: pauses up to a limit count in full, longer
 * ones not at all. Each data row gives pauses in milliseconds, which Kills adds up into moments
 * from a fixed start; the tests then hand these to HuntingTimeMs for the whole time or to
 * RecentHunting for the last stretch of it.
 */
#include "core/views/HuntingTime.h"

#include <QTest>

namespace {

constexpr qint64 Second = 1000;
constexpr qint64 Minute = 60 * Second;
// The longest pause that still counts as hunting. The rows below test it on both sides: exactly
// Limit counts, one millisecond more does not.
constexpr qint64 Limit = 5 * Minute;
constexpr qint64 Start = 1'700'000'000'000;

// Kill times from pauses: the first one after the start, each next one after the kill
// before.
std::vector<qint64> Kills(const QList<qint64>& pauses)
{
    std::vector<qint64> times;
    qint64 at = Start;
    for (const qint64 pause : pauses) {
        at += pause;
        times.push_back(at);
    }
    return times;
}

} // namespace

Q_DECLARE_METATYPE(QList<qint64>)

class TestHuntingTime : public QObject
{
    Q_OBJECT

private slots:
    void huntingTime_data();
    void huntingTime();
    void recentHunting_data();
    void recentHunting();
};

void TestHuntingTime::huntingTime_data()
{
    QTest::addColumn<QList<qint64>>("pauses");
    QTest::addColumn<qint64>("sinceLastKill");
    QTest::addColumn<qint64>("hunting");

    QTest::newRow("no kills, now at the start") << QList<qint64>{} << qint64(0) << qint64(0);
    QTest::newRow("no kills yet, two minutes in") << QList<qint64>{} << 2 * Minute << 2 * Minute;
    QTest::newRow("pauses below the limit")
        << QList<qint64>{Minute, 2 * Minute, 3 * Minute} << qint64(0) << 6 * Minute;
    QTest::newRow("a pause at the limit is hunting")
        << QList<qint64>{Minute, Limit, Minute} << qint64(0) << 7 * Minute;
    // The long pause is dropped whole and not cut down to the limit: 1 + 0 + 1 minutes, where
    // capping would give 7.
    QTest::newRow("a pause just above the limit is not")
        << QList<qint64>{Minute, Limit + 1, Minute} << qint64(0) << 2 * Minute;
    QTest::newRow("a night away is not")
        << QList<qint64>{Minute, 10 * 60 * Minute, Minute} << qint64(0) << 2 * Minute;
    QTest::newRow("the time since the last kill, within the limit")
        << QList<qint64>{Minute} << 4 * Minute << 5 * Minute;
    QTest::newRow("the time since the last kill, at the limit")
        << QList<qint64>{Minute} << Limit << Minute + Limit;
    // The open stretch after the last kill follows the same rule as a pause between kills: one
    // second over the limit and only the first minute is left.
    QTest::newRow("the time since the last kill, beyond the limit")
        << QList<qint64>{Minute} << Limit + Second << Minute;
    // The wait from the start to the first kill is a pause too, so here only the minute between
    // the two kills counts.
    QTest::newRow("a first kill long after the start")
        << QList<qint64>{Limit + 1, Minute} << qint64(0) << Minute;
    // Ten years ahead: counted as a kill, but no stretch of time.
    QTest::newRow("a kill stamped ten years ahead")
        << QList<qint64>{Minute, 10 * 365 * 24 * 60 * Minute} << qint64(0) << Minute;
}

void TestHuntingTime::huntingTime()
{
    QFETCH(QList<qint64>, pauses);
    QFETCH(qint64, sinceLastKill);
    QFETCH(qint64, hunting);
    const std::vector<qint64> kills = Kills(pauses);
    // The clock stands sinceLastKill after the last kill, or after the start when there is none. A
    // last kill more than a day after the start moves the clock back to the kill before it, so
    // such a row needs at least two pauses.
    qint64 now = (kills.empty() ? Start : kills.back()) + sinceLastKill;
    // The ahead-stamped kill is in the clock's future.
    if (!kills.empty() && kills.back() - Start > 24 * 60 * Minute)
        now = kills[kills.size() - 2];
    QCOMPARE(HuntingTimeMs(kills, Start, now, Limit), hunting);
}

void TestHuntingTime::recentHunting_data()
{
    QTest::addColumn<QList<qint64>>("pauses");
    QTest::addColumn<qint64>("kills");
    QTest::addColumn<qint64>("hunting");

    QTest::newRow("less than the window: all of it")
        << QList<qint64>{Minute, Minute, Minute} << qint64(3) << 3 * Minute;
    // Twenty kills a minute apart: the last fifteen minutes hold the last fifteen kills.
    QTest::newRow("more than the window") << QList<qint64>(20, Minute) << qint64(15) << 15 * Minute;
    // A break does not fill the window; the kill that ends it brings no hunting time.
    QTest::newRow("across a break") << (QList<qint64>(10, Minute) << Limit * 10 << Minute << Minute)
                                    << qint64(13) << 12 * Minute;
}

void TestHuntingTime::recentHunting()
{
    QFETCH(QList<qint64>, pauses);
    QFETCH(qint64, kills);
    QFETCH(qint64, hunting);
    const std::vector<qint64> times = Kills(pauses);
    // The clock is the last kill's own time, so a row must hold at least one kill. Across the
    // break the sum is 10 + 0 + 1 + 1 minutes, while all 13 kills count.
    const THuntingStretch stretch = RecentHunting(times, Start, times.back(), Limit);
    QCOMPARE(stretch.HuntingMs, hunting);
    QCOMPARE(stretch.Kills, kills);
}

QTEST_GUILESS_MAIN(TestHuntingTime)
#include "TestHuntingTime.moc"
