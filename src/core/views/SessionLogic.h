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
struct TSpanRange
{
    qint64 FromMs = 0;
    qint64 ToMs = 0;
};

// Session: from sessionStartMs. Today: from this local day's first moment. Last 7 days: from
// the first moment of the local day six days before today, so it holds seven calendar days
// whatever daylight saving did in between. All time: from the first kill of the journal.
TSpanRange SessionSpanRange(TSessionSpan span, qint64 nowMs, qint64 sessionStartMs,
                            std::optional<qint64> firstKillMs);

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
    // Reads the span's kills from the journal: their times, and their counts per zone and
    // creature as the journal sums them.
    void Load(const TKillJournal& journal, const TSpanRange& range);
    // A kill just counted, the clock now at nowMs; kills before the span are left out. A
    // kill stamped ahead of the clock by more than AheadOfClockMs is listed, but takes no
    // chart slot: a clock set ten years ahead must not grow the chart by half a million.
    // Returns the index of the row that counted it; nothing when it was left out.
    std::optional<size_t> Add(const TJournalKill& kill, qint64 nowMs);
    // The span now ends here; slots are added as time passes. A clock that went back is
    // noted, never taken as the span's end.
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
    // The span's kill times, oldest first, those ahead of the clock included.
    const std::vector<qint64>& KillTimes() const { return FKillTimes; }
    // Kills stamped ahead of the clock by more than AheadOfClockMs.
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
    bool AheadOfClock(qint64 timeMs) const;
    // Lays the slots out for the span and counts every kill not ahead of the clock again.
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

// The span's journal rows for the span export, header first: local time and UTC time in
// ISO 8601 with their offsets, character, zone and creature with their character references
// decoded, and the soul note flag. Raises TError when the journal could not give every row,
// rather than export a part of them as the whole.
std::vector<QStringList> JournalExportRows(const TKillJournal& journal, const TSpanRange& range);
