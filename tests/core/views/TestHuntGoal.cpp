/*
 * Checks hunt goals: which kills count towards one, when it should be reached, and the text shown
 * for it. Rows of kill counts go through GoalKills; a goal with its kills and hunting time goes
 * through ExpectedFinish, whose result FormatGoalFinish and GoalProgressText turn into words. The
 * last test takes its hunting time from HuntingTimeMs instead of a fixed number, so it joins both
 * steps.
 */
#include "core/views/HuntGoal.h"

#include "core/views/HuntingTime.h"

#include <QLocale>
#include <QTest>

namespace {

constexpr qint64 Minute = 60000;

} // namespace

class TestHuntGoal : public QObject
{
    Q_OBJECT

private slots:
    // The expected texts have a decimal point, as in 2.0 h, so the locale must not depend on the
    // machine.
    void initTestCase() { QLocale::setDefault(QLocale::c()); }
    void goalKills();
    void finish_data();
    void finish();
    void onAFixedClock();
};

void TestHuntGoal::goalKills()
{
    const std::vector<TZoneCreatureKills> rows = {
        {"Darkwood", "Beast", 4}, {"Bog", "Beast", 3}, {"Darkwood", "Goo", 9}, {"Bog", "beast", 1}};
    // An empty zone takes in all zones: 4 from Darkwood and 3 from Bog. The row spelt beast stays
    // out, as names match by case.
    QCOMPARE(GoalKills({"Beast", "", 50}, rows), 7);
    QCOMPARE(GoalKills({"Beast", "Bog", 50}, rows), 3);
    QCOMPARE(GoalKills({"Ghoul", "", 50}, rows), 0);
    // A goal needs both a creature and a count above zero; the zone may stay empty, as in the
    // goals above.
    QVERIFY(!(THuntGoal{"Beast", "", 0}.IsSet()));
    QVERIFY(!(THuntGoal{"", "", 5}.IsSet()));
}

void TestHuntGoal::finish_data()
{
    QTest::addColumn<qint64>("count");
    QTest::addColumn<qint64>("kills");
    QTest::addColumn<qint64>("hunting");
    QTest::addColumn<QString>("text");
    // 10 kills in 20 minutes, 20 to go: 40 minutes; the rate's range 4.80–18.39 kills per
    // 20 minutes gives 21.8 to 83.4 minutes.
    QTest::newRow("ten kills, twenty to go")
        << qint64(30) << qint64(10) << 20 * Minute << "about 40 min, 22–83";
    // 100 kills an hour, 200 to go: two hours, 200 / 121.6 to 200 / 81.4 of them.
    QTest::newRow("hours") << qint64(300) << qint64(100) << 60 * Minute << "about 2.0 h, 1.6–2.5";
    QTest::newRow("no kill yet") << qint64(5) << qint64(0) << 20 * Minute << "no estimate yet";
    QTest::newRow("no hunting time") << qint64(5) << qint64(1) << qint64(0) << "no estimate yet";
    // Kills beyond the count, 6 of 5, read as reached and not as a negative remainder.
    QTest::newRow("reached") << qint64(5) << qint64(6) << 20 * Minute << "reached";
}

void TestHuntGoal::finish()
{
    QFETCH(qint64, count);
    QFETCH(qint64, kills);
    QFETCH(qint64, hunting);
    QTEST(FormatGoalFinish(ExpectedFinish({"Beast", "", count}, kills, hunting)), "text");
}

void TestHuntGoal::onAFixedClock()
{
    // Ten kills two minutes apart from 12:00, the clock at 12:20: twenty minutes of hunting.
    const qint64 start = 1'700'000'000'000;
    std::vector<qint64> times;
    for (int i = 1; i <= 10; ++i)
        times.push_back(start + 2 * i * Minute);
    const qint64 now = start + 20 * Minute;
    // The last kill falls on the clock itself, so ten pauses of two minutes, each within the limit
    // of five, make the 20 minutes.
    const qint64 hunting = HuntingTimeMs(times, start, now, 5 * Minute);
    QCOMPARE(hunting, 20 * Minute);
    const THuntGoal goal{"Salt &amp; Pepper Imp", "Darkwood", 30};
    const TGoalFinish finish = ExpectedFinish(goal, 10, hunting);
    QCOMPARE(finish.Remaining, 20);
    QCOMPARE(*finish.ExpectedMs, 40 * Minute);
    QVERIFY(*finish.SoonestMs < *finish.ExpectedMs && *finish.ExpectedMs < *finish.LatestMs);
    QCOMPARE(GoalProgressText(goal, 10, finish),
             QString("Goal: 10 of 30 Salt & Pepper Imp in Darkwood, about 40 min, 22–83"));
    // One kill gives an estimate too, and says how little it knows.
    QCOMPARE(FormatGoalFinish(ExpectedFinish(goal, 1, Minute)), QString("about 29 min, 5–1145"));
}

QTEST_GUILESS_MAIN(TestHuntGoal)
#include "TestHuntGoal.moc"
