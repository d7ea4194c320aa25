#pragma once

#include "core/counting/KillJournal.h"
#include "core/views/HuntingTime.h"
#include "core/views/RateRange.h"

#include <QHash>
#include <QString>
#include <QStringList>

#include <optional>
#include <utility>
#include <vector>

// What the session window shows, without the window: the spans in local time, the kills of
// a span per zone and creature and per time slot, kept up to date kill by kill, the rates,
// and the journal's rows as export lines.

enum class TSessionSpan
{
    Session,
    Today,
    Last7Days,
    AllTime
};

// UTC milliseconds; the span runs from FromMs up to ToMs (now).
//
// A kill is shown at the moment it was counted, which is its stamp unless the stamp lies
// more than AheadOfClockMs ahead of now: a clock that ran fast, or one set back since. Such
// a kill was counted before every kill counted after it, so it is shown at the moment of the
// next kill counted after it (its stamp, or its own moment when ahead too), and at now when
// none was counted since. Nothing but the order of the journal's rows is needed for that, so
// it holds for the kills of earlier runs as for this one's, and the stamp stays in the
// journal as it was written. Of the two bounds a kill's moment has, the kills before and
// after it, the later one is taken: it is never ahead of the clock, and a clock that jumped
// ahead in an earlier run leaves the kills it stamped beside the kills counted once it was
// set right, not days before them.
struct TSpanRange
{
    qint64 FromMs = 0;
    qint64 ToMs = 0;
    // The session's span: the kills counted after this row of the journal, whatever their
    // stamps; FromMs then only begins the chart and the hunting time, no later than the
    // first of them. The other spans hold the kills shown at FromMs or later.
    std::optional<qint64> AfterRow = std::nullopt;
};

// Session: from sessionStartMs, the kills after the journal's row sessionRow (only a load
// reads it: a tally just cleared holds no row). Today: from this local day's first moment.
// Last 7 days: from the first moment of the local day six days before today, so it holds
// seven calendar days whatever daylight saving did in between. All time: from the first kill
// of the journal. None begins after now.
TSpanRange SessionSpanRange(TSessionSpan span, qint64 nowMs, qint64 sessionStartMs,
                            std::optional<qint64> firstKillMs, qint64 sessionRow = 0);

// Where the session begins in the journal: after its row before this run (the program's
// start), or after its last kill at the latest reset. Used on the service's thread alone,
// where the reads of the journal run one after the other among the kills, in the order asked
// for: a reset takes its place there.
class TSessionStart
{
public:
    // The row the session's kills come after.
    qint64 Row(const TKillJournal& journal) const;
    // The session begins after the journal's last kill; as at the program's start when that
    // cannot be read.
    void Reset(const TKillJournal& journal);
    // The session begins as at the program's start again: after a restore, whose rows up to
    // the reset may be other kills.
    void Forget();

private:
    std::optional<qint64> FResetRow;
    // The journal's row before this run at the reset: lowered since, the file is another
    // one (a fresh one, after a fault), whose rows up to the reset are new kills.
    qint64 FRunRowAtReset = 0;
};

// How the kills chart slices a span: slots of ten minutes while that gives at most
// MaxChartSlots, otherwise whole hours counted from the hour the span begins in.
struct TSlotLayout
{
    qint64 OriginMs = 0;
    qint64 SlotMs = 0;
};
inline constexpr int MaxChartSlots = 288;
// The clock moving on by more than this between two looks is a jump, not time passing: the
// window looks every ten seconds, and a machine asleep overnight wakes within a day.
inline constexpr qint64 ClockJumpMs = 24 * 3600000LL;
TSlotLayout ChartSlotLayout(const TSpanRange& range);

// "h:mm:ss", hours unbounded.
QString FormatDuration(qint64 durationMs);

// The kills of one span, per zone and creature and per chart slot.
class TSessionTally
{
public:
    // The span with no kill counted yet: what a window shows until the journal's answer.
    void Clear(const TSpanRange& range);
    // Reads the span's kills from the journal, each at the moment it was counted: their
    // times, and their counts per zone and creature (as the journal sums them, for a span of
    // time).
    void Load(const TKillJournal& journal, const TSpanRange& range);
    // A kill just counted, the clock now at nowMs; a kill stamped ahead of the clock by more
    // than AheadOfClockMs is shown at now. Kills shown before a span of time are left out;
    // the session holds every one (it was counted since the session began). Returns the
    // index of the row that counted it; nothing when it was left out.
    std::optional<size_t> Add(const TJournalKill& kill, qint64 nowMs);
    // The span now ends here; slots are added as time passes. A clock that went back is
    // noted, and the kills it leaves ahead of it are shown at now: counted before every
    // kill to come.
    void ExtendTo(qint64 nowMs);

    const TSpanRange& Range() const { return FRange; }
    const TSlotLayout& Layout() const { return FLayout; }
    // Rows in the order they were first seen.
    const std::vector<TZoneCreatureKills>& Rows() const { return FRows; }
    // Each row's count range (PoissonCountRange), in the order of Rows(), and the total's:
    // worked out as a count changes, so a rate that only moves with the time takes its
    // range from here.
    const std::vector<TValueRange>& RowRanges() const { return FRowRanges; }
    const TValueRange& TotalRange() const { return FTotalRange; }
    const std::vector<qint64>& Slots() const { return FSlots; }
    qint64 TotalKills() const { return FTotal; }
    // The moments the span's kills are shown at, oldest first.
    const std::vector<qint64>& KillTimes() const { return FKillTimes; }
    // Kills stamped ahead of the clock by more than AheadOfClockMs, shown at an earlier
    // moment.
    qint64 AheadKills() const { return FAheadKills; }
    bool ClockWentBack() const { return FClockWentBack; }
    // What the clock did to the span, for the player: empty while it behaved.
    QString ClockNote() const;
    // The zone of the latest kill added, or of the row with the most kills after a load.
    const QString& LatestZone() const { return FLatestZone; }
    // The creatures of one zone with their kills, most first.
    std::vector<std::pair<QString, qint64>> ZoneShares(const QString& zoneName) const;

private:
    // The row's index.
    size_t Count(const QString& zone, const QString& creature, qint64 kills);
    // After the kills' rows: their ranges, the zone with the most, the slots.
    void Finish();
    // Lays the slots out for the span and counts every kill again.
    void Rebuild();
    size_t SlotsUpTo(qint64 timeMs) const;
    void CountSlot(qint64 timeMs);

    TSpanRange FRange;
    TSlotLayout FLayout;
    std::vector<TZoneCreatureKills> FRows;
    std::vector<TValueRange> FRowRanges;
    TValueRange FTotalRange;
    QHash<std::pair<QString, QString>, size_t> FRowIndex;
    std::vector<qint64> FSlots;
    qint64 FTotal = 0;
    std::vector<qint64> FKillTimes;
    qint64 FAheadKills = 0;
    bool FClockWentBack = false;
    bool FClockJumpedAhead = false;
    QString FLatestZone;
};

// The list's columns: 0 zone, 1 creature (text ignoring the case of A to Z, A first), 2
// kills and 3 kills per hour (by the kills, most first: one span, one duration). Negative
// when a is to stand before b.
int CompareSessionRows(const QStringList& a, const QStringList& b, int column, bool descending);

// The span's journal rows for the span export (ToMs is now), oldest first after the
// header: local time and UTC time (of the moment each kill was counted) in ISO 8601 with
// their offsets, character, zone and creature with their character references decoded, and
// the soul note flag. Raises TError when the journal could not give every row, rather than
// export a part of them as the whole.
std::vector<QStringList> JournalExportRows(const TKillJournal& journal, const TSpanRange& range);
