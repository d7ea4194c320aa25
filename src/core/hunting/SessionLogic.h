#pragma once

#include "core/journal/KillJournal.h"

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
TSlotLayout ChartSlotLayout(const TSpanRange& range);
// A slot's count as kills per ten minutes.
double KillsPerTenMinutes(qint64 kills, qint64 slotMs);

// kills / hours of the duration as "0.00"; a duration under a minute counts as a minute, so
// the first kill of a session does not read as thousands per hour.
QString FormatKillsPerHour(qint64 kills, qint64 durationMs);
// "h:mm:ss", hours unbounded.
QString FormatDuration(qint64 durationMs);

// The kills of one span, per zone and creature and per chart slot.
class TSessionTally
{
public:
    // Reads the span's kills from the journal.
    void Load(const TKillJournal& journal, const TSpanRange& range);
    // A kill just counted; kills before the span are left out.
    void Add(const TJournalKill& kill);
    // The span now ends here; slots are added as time passes.
    void ExtendTo(qint64 nowMs);

    const TSpanRange& Range() const { return FRange; }
    const TSlotLayout& Layout() const { return FLayout; }
    // Rows in the order they were first seen.
    const std::vector<TZoneCreatureKills>& Rows() const { return FRows; }
    const std::vector<qint64>& Slots() const { return FSlots; }
    qint64 TotalKills() const { return FTotal; }
    // The zone of the latest kill added, or of the row with the most kills after a load.
    const QString& LatestZone() const { return FLatestZone; }
    // The creatures of one zone with their kills, most first.
    std::vector<std::pair<QString, qint64>> ZoneShares(const QString& zoneName) const;

private:
    void Count(const QString& zone, const QString& creature, qint64 kills);
    void SizeSlots();

    TSpanRange FRange;
    TSlotLayout FLayout;
    std::vector<TZoneCreatureKills> FRows;
    QHash<std::pair<QString, QString>, size_t> FRowIndex;
    std::vector<qint64> FSlots;
    qint64 FTotal = 0;
    QString FLatestZone;
};

// The list's columns: 0 zone, 1 creature (text ignoring the case of A to Z, A first), 2
// kills and 3 kills per hour (by the kills, most first: one span, one duration). Negative
// when a is to stand before b.
int CompareSessionRows(const QStringList& a, const QStringList& b, int column, bool descending);

// The span's journal rows as export lines, header first: local time, UTC time, character,
// zone, creature and the soul note flag, each field followed by ";". Raises TError when the
// journal could not give every row, rather than export a part of them as the whole.
QStringList JournalExportLines(const TKillJournal& journal, const TSpanRange& range);
