/*
 * Checks the logic behind the session view against a real kill journal in a temporary directory.
 * Kills are appended to the journal, SessionSpanRange turns a span and the clock into a range, and
 * TSessionTally loads that range or is kept up to date kill by kill; the tests compare its totals,
 * rows, chart slots and clock notes. Much of it is about time that misbehaves: daylight-saving
 * changes, clocks set ahead or back, and sessions told apart by journal row instead of by stamp.
 * Durations, row sorting and the CSV export are checked as well.
 */
#include "core/views/SessionLogic.h"

#include "CsvReader.h"
#include "TestFiles.h"
#include "core/text/CsvText.h"
#include "core/views/CsvExport.h"

#include <QDateTime>
#include <QLocale>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>
#include <ctime>
#include <limits>
#include <memory>

namespace {

constexpr qint64 MinuteMs = 60000;
constexpr qint64 HourMs = 60 * MinuteMs;

// A moment given in UTC.
qint64 Utc(int year, int month, int day, int hour, int minute, int second = 0, int ms = 0)
{
    // Without the explicit UTC the constructor would take local time, and the moments would shift
    // with the time zone set in initTestCase.
    return QDateTime(QDate(year, month, day), QTime(hour, minute, second, ms), Qt::UTC)
        .toMSecsSinceEpoch();
}

} // namespace

class TestSessionLogic : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void spanRanges_data();
    void spanRanges();
    void killsAroundMidnight();
    void chartSlots_data();
    void chartSlots();
    void tallyKeptByAddMatchesALoad();
    void killsBeforeTheSpanStayOut();
    void zoneShares();
    void clockJumps();
    void sessionHoldsTheKillsCountedSinceItBegan();
    void killsShownWhenCounted_data();
    void killsShownWhenCounted();
    void durations_data();
    void durations();
    void compareRows_data();
    void compareRows();
    void exportRows();

private:
    void Append(const TJournalKill& kill);

    // Declared before the journal so that it outlives it: members are destroyed in reverse order,
    // and the journal lives inside this directory.
    std::unique_ptr<QTemporaryDir> FDir;
    std::unique_ptr<TKillJournal> FJournal;
};

void TestSessionLogic::initTestCase()
{
    // Local time with both daylight-saving changes; the journal keeps UTC.
    qputenv("TZ", "Europe/Berlin");
    // tzset reads TZ from the environment, so it has to follow the qputenv. The midnights expected
    // in spanRanges_data hold only in this zone.
    tzset();
    QLocale::setDefault(QLocale::c());
}

// QTest runs this before each test function and again before each data row, so every row starts
// with an empty journal and row numbers start afresh.
void TestSessionLogic::init()
{
    FDir = std::make_unique<QTemporaryDir>();
    FJournal = std::make_unique<TKillJournal>(FDir->filePath("QuillmoorLogger"));
    // An empty note means the journal opened with nothing to report; otherwise the test stops
    // before it uses it.
    QCOMPARE(FJournal->OpenNote(), QString());
}

void TestSessionLogic::cleanup()
{
    // The journal goes first, while the directory it lies in still exists.
    FJournal.reset();
    FDir.reset();
}

// Adds one kill to the journal and expects no note about it. A kill's fields are its time,
// character, zone, creature and soul note, as the header in exportRows shows. A failed check
// returns only from this helper: the test is marked as failed, but the caller runs on.
void TestSessionLogic::Append(const TJournalKill& kill)
{
    QString note;
    QVERIFY(FJournal->Append(kill, note));
    QCOMPARE(note, QString());
}

void TestSessionLogic::spanRanges_data()
{
    // The span travels as an int, which needs no metatype declaration to be a column; spanRanges
    // casts it back.
    QTest::addColumn<int>("span");
    QTest::addColumn<qint64>("now");
    QTest::addColumn<qint64>("from");
    const int session = int(TSessionSpan::Session);
    const int today = int(TSessionSpan::Today);
    const int week = int(TSessionSpan::Last7Days);
    const int all = int(TSessionSpan::AllTime);

    // Berlin is UTC+1 in winter, UTC+2 in summer (from 29 March and up to 25 October 2026).
    QTest::newRow("today, just after midnight")
        << today << Utc(2026, 3, 9, 23, 0, 0, 1) << Utc(2026, 3, 9, 23, 0);
    // Two milliseconds earlier than the row above, it is still 9 March in Berlin, so the day began
    // at 23:00 UTC on the 8th.
    QTest::newRow("today, just before midnight")
        << today << Utc(2026, 3, 9, 22, 59, 59, 999) << Utc(2026, 3, 8, 23, 0);
    QTest::newRow("today, at midnight itself")
        << today << Utc(2026, 3, 9, 23, 0) << Utc(2026, 3, 9, 23, 0);
    // The day's midnight came before the change and is still UTC+1, though the clock at 10:00 UTC
    // already runs at UTC+2. Using the current offset would put the start an hour too early.
    QTest::newRow("today, the day the clocks go forward")
        << today << Utc(2026, 3, 29, 10, 0) << Utc(2026, 3, 28, 23, 0);
    QTest::newRow("today, the day after the clocks went forward")
        << today << Utc(2026, 3, 30, 10, 0) << Utc(2026, 3, 29, 22, 0);
    // The reverse case: midnight was still UTC+2, so the day began at 22:00 UTC and lasts 25
    // hours.
    QTest::newRow("today, the day the clocks go back")
        << today << Utc(2026, 10, 25, 12, 0) << Utc(2026, 10, 24, 22, 0);
    // Seven calendar days with today as the last: 25 to 31 March, from local midnight on the 25th,
    // which is 23:00 UTC the evening before.
    QTest::newRow("7 days across the spring change")
        << week << Utc(2026, 3, 31, 10, 0) << Utc(2026, 3, 24, 23, 0);
    // From 21 October, when summer time still held. Taking six times 24 hours from the midnight of
    // the 27th would land on 23:00 UTC, an hour late.
    QTest::newRow("7 days across the autumn change")
        << week << Utc(2026, 10, 27, 11, 0) << Utc(2026, 10, 20, 22, 0);
    QTest::newRow("7 days over the new year")
        << week << Utc(2027, 1, 2, 8, 0) << Utc(2026, 12, 26, 23, 0);
    // These two spans don't look at midnights: the session starts where spanRanges says it began,
    // and all time starts at the first kill's time passed there.
    QTest::newRow("session") << session << Utc(2026, 3, 10, 1, 0) << Utc(2026, 3, 9, 21, 0);
    QTest::newRow("all time") << all << Utc(2026, 3, 10, 1, 0) << Utc(2025, 1, 2, 3, 4);
}

void TestSessionLogic::spanRanges()
{
    QFETCH(int, span);
    QFETCH(qint64, now);
    QFETCH(qint64, from);
    // The third argument is the session's start and the fourth the journal's first kill; the rows
    // for today and 7 days must come out the same whatever these are.
    const TSpanRange range =
        SessionSpanRange(TSessionSpan(span), now, Utc(2026, 3, 9, 21, 0), Utc(2025, 1, 2, 3, 4));
    QCOMPARE(range.FromMs, from);
    QCOMPARE(range.ToMs, now);
}

void TestSessionLogic::killsAroundMidnight()
{
    // 23:59:59.999 and 00:00 local time on the night into 10 March.
    Append({Utc(2026, 3, 9, 22, 59, 59, 999), "42", "Darkwood", "Beast", false});
    Append({Utc(2026, 3, 9, 23, 0), "42", "Darkwood", "Goo", false});
    const qint64 now = Utc(2026, 3, 10, 8, 0);
    TSessionTally tally;
    // Today begins at 23:00 UTC on 9 March, so the kill one millisecond earlier falls to yesterday
    // and only the Goo is left. The start itself belongs to the span.
    tally.Load(*FJournal, SessionSpanRange(TSessionSpan::Today, now, now, std::nullopt));
    QCOMPARE(tally.TotalKills(), 1);
    QCOMPARE(tally.Rows().size(), size_t(1));
    QCOMPARE(tally.Rows()[0].CreatureName, QString("Goo"));
    tally.Load(*FJournal, SessionSpanRange(TSessionSpan::Last7Days, now, now, std::nullopt));
    QCOMPARE(tally.TotalKills(), 2);
    // With no session kill and no journal row the spans are empty, not negative.
    const qint64 sessionRow = FJournal->LastRow().value_or(-1);
    // Rows in a fresh journal count from 1, so after two kills the last row is 2. Passed as the
    // session row below, it leaves out the kills up to and including it.
    QCOMPARE(sessionRow, 2);
    tally.Load(*FJournal,
               SessionSpanRange(TSessionSpan::Session, now, now, std::nullopt, sessionRow));
    QCOMPARE(tally.TotalKills(), 0);
    // A kill at the very moment the span ends is counted.
    Append({now, "42", "Darkwood", "Goo", false});
    // The new kill is row 3, past the session row, and its stamp equals both ends of the range, so
    // the range has to include its end.
    tally.Load(*FJournal,
               SessionSpanRange(TSessionSpan::Session, now, now, std::nullopt, sessionRow));
    QCOMPARE(tally.TotalKills(), 1);
}

void TestSessionLogic::chartSlots_data()
{
    QTest::addColumn<qint64>("from");
    QTest::addColumn<qint64>("to");
    QTest::addColumn<qint64>("origin");
    QTest::addColumn<qint64>("slot");
    const qint64 from = Utc(2026, 3, 10, 8, 17, 5);
    QTest::newRow("an hour") << from << from + HourMs << from << 10 * MinuteMs;
    // The longest span here that keeps ten-minute slots: 48 hours are 288 of them.
    QTest::newRow("two days exactly") << from << from + 48 * HourMs << from << 10 * MinuteMs;
    // Longer spans take slots of whole hours, and the origin moves back from 08:17:05 to the full
    // hour.
    QTest::newRow("a week") << from << from + 7 * 24 * HourMs << Utc(2026, 3, 10, 8, 0) << HourMs;
    // 730 days are 17,520 hours, and 17,520 / 61 leaves 287 whole slots.
    QTest::newRow("two years") << from << from + 730 * 24 * HourMs << Utc(2026, 3, 10, 8, 0)
                               << 61 * HourMs;
}

void TestSessionLogic::chartSlots()
{
    QFETCH(qint64, from);
    QFETCH(qint64, to);
    const TSlotLayout layout = ChartSlotLayout({from, to});
    QTEST(layout.OriginMs, "origin");
    QTEST(layout.SlotMs, "slot");
    // The division gives the index of the slot that holds the end, so a chart may have
    // MaxChartSlots + 1 slots, the bound clockJumps uses.
    QVERIFY((to - layout.OriginMs) / layout.SlotMs <= MaxChartSlots);
}

void TestSessionLogic::tallyKeptByAddMatchesALoad()
{
    const qint64 start = Utc(2026, 3, 10, 8, 0);
    // Five minutes before the start, so neither tally may count it: the totals below are 4, not 5.
    Append({start - 5 * MinuteMs, "42", "Darkwood", "Beast", false});
    Append({start + MinuteMs, "42", "Darkwood", "Beast", false});
    TSessionTally kept;
    kept.Load(*FJournal, {start, start + 2 * MinuteMs});
    const TJournalKill later[] = {
        {start + 12 * MinuteMs, "42", "Darkwood", "Goo", false},
        {start + 13 * MinuteMs, "42", "Spider Thicket", "Insect", true},
        {start + 95 * MinuteMs, "42", "Darkwood", "Beast", false},
    };
    for (const TJournalKill& kill : later) {
        Append(kill);
        // The kill's own time is passed as the clock, so none of them is ahead of it. Add returns
        // the index of the row it counted in, or nothing when it left the kill out.
        QVERIFY(kept.Add(kill, kill.TimeMs));
    }
    // Time without kills lengthens the chart as well: minute 100 falls in slot 10, which gives the
    // empty eleventh slot expected below.
    kept.ExtendTo(start + 100 * MinuteMs);

    TSessionTally loaded;
    loaded.Load(*FJournal, {start, start + 100 * MinuteMs});
    QCOMPARE(kept.TotalKills(), 4);
    QCOMPARE(loaded.TotalKills(), 4);
    QCOMPARE(kept.Slots(), loaded.Slots());
    // Minute 1 falls in slot 0, minutes 12 and 13 in slot 1 and minute 95 in slot 9.
    QCOMPARE(kept.Slots(), std::vector<qint64>({1, 2, 0, 0, 0, 0, 0, 0, 0, 1, 0}));
    QCOMPARE(kept.Rows().size(), loaded.Rows().size());
    for (const TZoneCreatureKills& row : loaded.Rows()) {
        // Rows are looked up by name, so the test does not ask that both tallies keep them in the
        // same order.
        const auto same = std::find_if(kept.Rows().begin(), kept.Rows().end(), [&](const auto& k) {
            return k.ZoneName == row.ZoneName && k.CreatureName == row.CreatureName;
        });
        QVERIFY(same != kept.Rows().end());
        QCOMPARE(same->Kills, row.Kills);
    }
    // Each row's range follows its count, kill by kill, as the total's does.
    for (const TSessionTally* tally : {&kept, &loaded}) {
        QCOMPARE(tally->RowRanges().size(), tally->Rows().size());
        for (size_t i = 0; i < tally->Rows().size(); ++i)
            QCOMPARE(tally->RowRanges()[i].High, PoissonCountRange(tally->Rows()[i].Kills).High);
        QCOMPARE(tally->TotalRange().Low, PoissonCountRange(4).Low);
    }
    // Cleared, the span is as long and holds nothing.
    loaded.Clear({start, start + 100 * MinuteMs});
    QCOMPARE(loaded.TotalKills(), 0);
    QVERIFY(loaded.Rows().empty() && loaded.RowRanges().empty() && loaded.KillTimes().empty());
    QCOMPARE(loaded.Slots(), std::vector<qint64>(11, 0));
    QCOMPARE(loaded.TotalRange().High, PoissonCountRange(0).High);
    QCOMPARE(kept.LatestZone(), QString("Darkwood"));
}

void TestSessionLogic::killsBeforeTheSpanStayOut()
{
    const qint64 start = Utc(2026, 3, 10, 8, 0);
    TSessionTally tally;
    tally.Load(*FJournal, {start, start});
    // One millisecond before the start is enough to be left out: no row index comes back and
    // nothing is counted.
    QCOMPARE(tally.Add({start - 1, "42", "Darkwood", "Beast", false}, start), std::nullopt);
    QCOMPARE(tally.TotalKills(), 0);
    QVERIFY(tally.Rows().empty());
    // The start itself is inside. The index 0 is that of the row just made for it.
    QCOMPARE(tally.Add({start, "42", "Darkwood", "Beast", false}, start), std::optional<size_t>(0));
    QCOMPARE(tally.TotalKills(), 1);
    // A span without length still has one slot, so a kill at its only moment can be charted.
    QCOMPARE(tally.Slots(), std::vector<qint64>({1}));

    // Kills reaching a tally that was never loaded are counted, without slots.
    TSessionTally unloaded;
    unloaded.Add({start, "42", "Darkwood", "Beast", false}, start);
    QCOMPARE(unloaded.TotalKills(), 1);
    QVERIFY(unloaded.Slots().empty());
}

void TestSessionLogic::zoneShares()
{
    const qint64 start = Utc(2026, 3, 10, 8, 0);
    TSessionTally tally;
    tally.Load(*FJournal, {start, start});
    for (const char* creature : {"Goo", "Beast", "Beast", "Goo", "Beast", "Insect"})
        tally.Add({start, "42", "Darkwood", creature, false}, start);
    tally.Add({start, "42", "Spider Thicket", "Insect", false}, start);
    using TShares = std::vector<std::pair<QString, qint64>>;
    // Shares come with the most kills first, whatever order the creatures turned up in, and count
    // only the zone asked for.
    QCOMPARE(tally.ZoneShares("Darkwood"), TShares({{"Beast", 3}, {"Goo", 2}, {"Insect", 1}}));
    QCOMPARE(tally.ZoneShares("Spider Thicket"), TShares({{"Insect", 1}}));
    // The zone must match by case, and a zone without kills gives an empty list.
    QCOMPARE(tally.ZoneShares("darkwood"), TShares());
    // All kills bear the same time, so the latest zone is that of the kill added last.
    QCOMPARE(tally.LatestZone(), QString("Spider Thicket"));
}

void TestSessionLogic::clockJumps()
{
    const qint64 start = Utc(2026, 3, 10, 8, 0);
    const qint64 tenYears = 10 * 365 * 24 * HourMs;
    Append({start + MinuteMs, "42", "Darkwood", "Beast", false});
    TSessionTally tally;
    tally.Load(*FJournal, {start, start + 70 * MinuteMs});
    // Minute 70 opens an eighth ten-minute slot, number 7, the one the later kills fall into.
    QCOMPARE(tally.Slots().size(), size_t(8));
    QCOMPARE(tally.ClockNote(), QString());

    // A machine that started with its clock ten years ahead, then set it right.
    const TJournalKill ahead{start + tenYears, "42", "Darkwood", "Goo", false};
    Append(ahead);
    // Here the clock itself reads ten years ahead, so the kill agrees with it and the note speaks
    // of a jump, not of a kill ahead of the clock. The span now covers ten years, and the slots
    // must widen to stay within their bound.
    tally.Add(ahead, ahead.TimeMs);
    QCOMPARE(tally.ClockNote(), QString("the clock jumped ahead"));
    QVERIFY(tally.Slots().size() <= size_t(MaxChartSlots) + 1);
    // The clock is back at minute 71. The earlier kill now lies ahead of it, and the span's end
    // must come back too instead of staying ten years out.
    tally.Add({start + 71 * MinuteMs, "42", "Darkwood", "Beast", false}, start + 71 * MinuteMs);
    QCOMPARE(tally.TotalKills(), 3);
    QCOMPARE(tally.Rows().size(), size_t(2));
    QCOMPARE(tally.Range().ToMs, start + 71 * MinuteMs);
    // The kill the clock left ahead of it is shown where the clock went back to, and the
    // chart stays as long as the span.
    QCOMPARE(tally.Slots(), std::vector<qint64>({1, 0, 0, 0, 0, 0, 0, 2}));
    QCOMPARE(tally.KillTimes().back(), start + 71 * MinuteMs);
    // The note keeps all that was seen while the tally ran: the kill now ahead, the step back and
    // the jump before it.
    QCOMPARE(tally.ClockNote(), QString("1 kill stamped ahead of the clock; the clock went back; "
                                        "the clock jumped ahead"));
    // Within a minute ahead is a clock's jitter, not a jump.
    tally.Add({start + 72 * MinuteMs, "42", "Darkwood", "Goo", false}, start + 71 * MinuteMs + 1);
    QCOMPARE(tally.AheadKills(), 1);
    QCOMPARE(tally.Slots().back(), 3);

    // Read back at the right time, the ahead kill is shown at the kill counted next after it
    // and stretches nothing.
    TSessionTally loaded;
    // The first tally got these two kills directly; the journal gets them only now, behind the
    // kill stamped ten years ahead, which is the order in which they were counted.
    Append({start + 71 * MinuteMs, "42", "Darkwood", "Beast", false});
    Append({start + 72 * MinuteMs, "42", "Darkwood", "Goo", false});
    loaded.Load(*FJournal, {start, start + 72 * MinuteMs});
    QCOMPARE(loaded.TotalKills(), 2 + 2);
    QCOMPARE(loaded.AheadKills(), 1);
    // Minute 1 is in slot 0; the ahead kill, shown at minute 71, shares slot 7 with the kills of
    // minutes 71 and 72.
    QCOMPARE(loaded.Slots(), std::vector<qint64>({1, 0, 0, 0, 0, 0, 0, 3}));
    // Compare the longer note above: a load has only the stamps to go by, so it reports the kill
    // but not the clock's moves.
    QCOMPARE(loaded.ClockNote(), QString("1 kill stamped ahead of the clock"));
    // This time the clock is right and only the stamp is off, so the kill is shown at minute 73
    // and the chart keeps its eight slots.
    loaded.Add({start + tenYears, "42", "Darkwood", "Goo", false}, start + 73 * MinuteMs);
    QCOMPARE(loaded.Slots().size(), size_t(8));
    QCOMPARE(loaded.Slots().back(), 4);
    QCOMPARE(loaded.ClockNote(), QString("2 kills stamped ahead of the clock"));
    QCOMPARE(loaded.KillTimes().back(), start + 73 * MinuteMs);
}

void TestSessionLogic::sessionHoldsTheKillsCountedSinceItBegan()
{
    const qint64 start = Utc(2026, 3, 10, 8, 0);
    Append({start + MinuteMs, "42", "Darkwood", "Beast", false});
    Append({start + 2 * MinuteMs, "42", "Darkwood", "Beast", false});
    // The program starts again, its clock set back a day: the kills it counts are stamped
    // before those of the run before.
    const TKillJournal run(FDir->filePath("QuillmoorLogger"));
    // A second journal object on the same directory stands for the new run. It remembers row 2 as
    // the last one before it, and below it also sees the kills appended through FJournal.
    QCOMPARE(run.RowBeforeRun(), 2);
    TSessionStart session;
    const qint64 now = start - 24 * HourMs + 10 * MinuteMs;
    // Loads afresh at each call, so that it picks up both the kills appended since and the row the
    // session currently starts after.
    const auto load = [&] {
        TSessionTally tally;
        tally.Load(run, SessionSpanRange(TSessionSpan::Session, now, now - 10 * MinuteMs,
                                         std::nullopt, session.Row(run)));
        return tally;
    };
    // Both earlier kills are stamped later than this session's start, so only their row numbers
    // keep them out.
    QCOMPARE(load().TotalKills(), 0);
    Append({now - 5 * MinuteMs, "42", "Crypt", "Ghoul", false});
    Append({now - 4 * MinuteMs, "42", "Crypt", "Ghoul", false});
    TSessionTally tally = load();
    QCOMPARE(tally.TotalKills(), 2);
    QCOMPARE(tally.Rows().size(), size_t(1));
    QCOMPARE(tally.Rows()[0].ZoneName, QString("Crypt"));
    QCOMPARE(tally.Range().FromMs, now - 10 * MinuteMs);

    // After a reset the kills counted before it stay out, whatever their stamps, and those
    // counted after it are in, whatever theirs: this one is shown at the clock.
    session.Reset(run);
    // Reset moves the session's start to the last row at that moment: 2 from the earlier run and 2
    // from the Crypt.
    QCOMPARE(session.Row(run), 4);
    Append({start + 3 * MinuteMs, "42", "Darkwood", "Goo", false});
    tally = load();
    QCOMPARE(tally.TotalKills(), 1);
    QCOMPARE(tally.KillTimes(), std::vector<qint64>({now}));
    // The stamp is nearly a day later than the clock, which was set back, so the kill counts as
    // ahead and is shown at now.
    QCOMPARE(tally.AheadKills(), 1);
    // Forgotten, as after a restore: the session is the run's again.
    session.Forget();
    // The start falls back to row 2, which leaves rows 3, 4 and 5: the two in the Crypt and the
    // one after the reset.
    QCOMPARE(load().TotalKills(), 3);
}

void TestSessionLogic::killsShownWhenCounted_data()
{
    // Stamps and the clock in minutes from 10 March 2026 08:00 UTC; the kills in the order
    // counted.
    QTest::addColumn<QList<qint64>>("stamps");
    QTest::addColumn<qint64>("now");
    QTest::addColumn<QList<qint64>>("shown");
    QTest::addColumn<int>("ahead");
    const qint64 day = 24 * 60;
    const qint64 year = 365 * day;
    QTest::newRow("a clock that behaved")
        << QList<qint64>{1, 2, 3} << qint64(10) << QList<qint64>{1, 2, 3} << 0;
    // Minute 11 with the clock at 10 is exactly one minute ahead, which still counts as jitter, so
    // the stamp is shown as it is.
    QTest::newRow("within a minute ahead is jitter")
        << QList<qint64>{1, 11} << qint64(10) << QList<qint64>{1, 11} << 0;
    // The first three stamps are a day later than the fourth, so they are shown at the fourth's
    // time; the others keep their own.
    QTest::newRow("set back a day after three kills")
        << QList<qint64>{1, 2, 3, 4 - day, 5 - day, 6 - day} << 10 - day
        << QList<qint64>{4 - day, 4 - day, 4 - day, 4 - day, 5 - day, 6 - day} << 3;
    // No later kill tells when these two were counted, so they are shown at the clock, minute 10.
    QTest::newRow("a year ahead, set right, nothing counted since")
        << QList<qint64>{1, 2 + year, 3 + year} << qint64(10) << QList<qint64>{1, 10, 10} << 2;
    QTest::newRow("a year ahead, set right, counted on")
        << QList<qint64>{1 + year, 2 + year, 5, 6} << qint64(10) << QList<qint64>{5, 5, 5, 6} << 2;
    // Each ahead kill takes the time of the next right one, not of the last: the first goes to
    // minute 2, the second to minute 3.
    QTest::newRow("ahead twice, each followed by a right one")
        << QList<qint64>{year, 2, year + 5, 3} << qint64(10) << QList<qint64>{2, 2, 3, 3} << 2;
}

void TestSessionLogic::killsShownWhenCounted()
{
    QFETCH(QList<qint64>, stamps);
    QFETCH(qint64, now);
    QFETCH(QList<qint64>, shown);
    QFETCH(int, ahead);
    const qint64 start = Utc(2026, 3, 10, 8, 0);
    for (const qint64 stamp : stamps)
        Append({start + stamp * MinuteMs, "42", "Darkwood", "Beast", false});
    const qint64 nowMs = start + now * MinuteMs;
    std::vector<qint64> expected;
    for (const qint64 minute : shown)
        expected.push_back(start + minute * MinuteMs);

    // All of time holds every kill, each at the moment it was counted; the journal keeps
    // the stamps.
    const TSpanRange all =
        SessionSpanRange(TSessionSpan::AllTime, nowMs, nowMs, FJournal->FirstKillTime());
    TSessionTally tally;
    tally.Load(*FJournal, all);
    QCOMPARE(tally.TotalKills(), qint64(stamps.size()));
    QCOMPARE(tally.KillTimes(), expected);
    QCOMPARE(tally.AheadKills(), ahead);
    // The slots must add up to the number of kills, so that moving a kill to another moment
    // neither loses it from the chart nor counts it twice.
    qint64 charted = 0;
    for (const qint64 slot : tally.Slots())
        charted += slot;
    QCOMPARE(charted, qint64(stamps.size()));
    const std::vector<QStringList> rows = JournalExportRows(*FJournal, all);
    QCOMPARE(rows.size(), size_t(stamps.size()) + 1);
    // Row 0 is the header, so kill i is in row i + 1, and column 1 holds the UTC time. The export
    // gives the moment shown, not the stamp.
    for (size_t i = 0; i < expected.size(); ++i)
        QCOMPARE(QDateTime::fromString(rows[i + 1].at(1), Qt::ISODateWithMs).toMSecsSinceEpoch(),
                 expected[i]);
    std::vector<qint64> stamped;
    for (const qint64 stamp : stamps)
        stamped.push_back(start + stamp * MinuteMs);
    // KillTimes on the journal returns the untouched stamps by time, not in the order counted, so
    // the expected ones are sorted first.
    std::sort(stamped.begin(), stamped.end());
    QCOMPARE(FJournal->KillTimes(0, std::numeric_limits<qint64>::max()), stamped);
}

void TestSessionLogic::durations_data()
{
    QTest::addColumn<qint64>("duration");
    QTest::addColumn<QString>("text");
    QTest::newRow("zero") << qint64(0) << "0:00:00";
    // Part seconds are cut off, not rounded: 999 ms is still zero.
    QTest::newRow("under a second") << qint64(999) << "0:00:00";
    QTest::newRow("mixed") << 3 * HourMs + 7 * MinuteMs + 9000 << "3:07:09";
    // Hours run on past 24 instead of turning into days.
    QTest::newRow("past a day") << 30 * HourMs << "30:00:00";
    // A negative duration, as after a clock set back, reads as zero.
    QTest::newRow("clock set back") << qint64(-5000) << "0:00:00";
}

void TestSessionLogic::durations()
{
    QFETCH(qint64, duration);
    QTEST(FormatDuration(duration), "text");
}

void TestSessionLogic::compareRows_data()
{
    QTest::addColumn<QStringList>("a");
    QTest::addColumn<QStringList>("b");
    QTest::addColumn<int>("column");
    QTest::addColumn<bool>("descending");
    QTest::addColumn<int>("result");
    const QStringList darkwoodBeast = {"Darkwood", "Beast", "12", "6.00"};
    const QStringList cryptGoo = {"crypt", "goo", "3", "1.50"};
    // By case the capital D would sort before the small c; ignoring it, crypt comes first and the
    // result is 1.
    QTest::newRow("zone, A first, ignoring case") << darkwoodBeast << cryptGoo << 0 << false << 1;
    QTest::newRow("zone, descending") << darkwoodBeast << cryptGoo << 0 << true << -1;
    QTest::newRow("creature") << darkwoodBeast << cryptGoo << 1 << false << -1;
    // For the number columns the plain direction puts the larger first, so 12 kills come before 3.
    // The rate column below does the same: 1.50 goes after 6.00.
    QTest::newRow("kills, most first") << darkwoodBeast << cryptGoo << 2 << false << -1;
    QTest::newRow("rate follows the kills") << cryptGoo << darkwoodBeast << 3 << false << 1;
    QTest::newRow("equal") << darkwoodBeast << darkwoodBeast << 2 << false << 0;
}

void TestSessionLogic::compareRows()
{
    QFETCH(QStringList, a);
    QFETCH(QStringList, b);
    QFETCH(int, column);
    QFETCH(bool, descending);
    QTEST(CompareSessionRows(a, b, column, descending), "result");
}

void TestSessionLogic::exportRows()
{
    // Summer time in Berlin: two hours ahead of UTC. The rows come oldest first, names as
    // the player reads them.
    Append({Utc(2026, 7, 1, 10, 0, 1, 250), "42", "Salt &amp; Pepper Caves", "Ghoul <b>", true});
    // Appended second but stamped earlier, so it becomes the first row. The comma in the zone and
    // the quotes in the creature need quoting in the file, which the reading back at the end
    // tests.
    Append({Utc(2026, 7, 1, 9, 59), "Алиса", "Caf&eacute;, Ruins", "Ol&#39; \"Grim\"", false});
    Append({Utc(2026, 7, 2, 0, 0), "42", "Darkwood", "Beast", false});
    // Winter: one hour.
    Append({Utc(2026, 12, 1, 8, 0), "42", "Darkwood", "Beast", false});
    // Before the span.
    Append({Utc(2026, 6, 30, 21, 59), "42", "Darkwood", "Beast", false});
    const std::vector<QStringList> rows =
        JournalExportRows(*FJournal, {Utc(2026, 7, 1, 0, 0), Utc(2026, 12, 1, 9, 0)});
    // The entities in the names are decoded, while the plain <b> stays as it is. Local times carry
    // their offset, +02:00 in July and +01:00 in December, and the soul note is written as 1 or 0.
    const QList<QStringList> expected = {
        {"Local time", "UTC time", "Character", "Zone", "Creature", "Soul note"},
        {"2026-07-01T11:59:00.000+02:00", "2026-07-01T09:59:00.000Z", "Алиса", "Café, Ruins",
         "Ol' \"Grim\"", "0"},
        {"2026-07-01T12:00:01.250+02:00", "2026-07-01T10:00:01.250Z", "42", "Salt & Pepper Caves",
         "Ghoul <b>", "1"},
        {"2026-07-02T02:00:00.000+02:00", "2026-07-02T00:00:00.000Z", "42", "Darkwood", "Beast",
         "0"},
        {"2026-12-01T09:00:00.000+01:00", "2026-12-01T08:00:00.000Z", "42", "Darkwood", "Beast",
         "0"},
    };
    QCOMPARE(QList<QStringList>(rows.begin(), rows.end()), expected);

    // What a spreadsheet reads back from the file is what the rows say.
    const QString file = FDir->filePath("journal.csv");
    WriteExportBytes(file, CsvFileBytes(rows));
    // Python's reader is independent of the code that writes the file, so a mistake in the quoting
    // can't cancel itself out. Without python3 the rest is skipped, but the rows have been
    // compared by then.
    const auto read = ReadCsvByPython(file);
    if (!read)
        QSKIP("No python3 to read the file with");
    QCOMPARE(*read, expected);
}

QTEST_GUILESS_MAIN(TestSessionLogic)
#include "TestSessionLogic.moc"
