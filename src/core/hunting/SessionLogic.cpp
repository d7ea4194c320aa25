/*
 * Turns kill journal rows into what a session view needs: time spans, a tally with chart slots,
 * rates, row order and export lines. A span from SessionSpanRange goes into TSessionTally::Load,
 * which fixes the slot layout and fills rows and slots from the journal. Add and ExtendTo then
 * carry the tally forward without reading the journal again. Rows, their index and the total
 * change together in Count, while SizeSlots keeps the slots reaching to the span's end.
 */
#include "core/hunting/SessionLogic.h"

#include "core/Error.h"
#include "core/text/AsciiText.h"
#include "core/text/NumberFormat.h"

#include <QDateTime>

#include <algorithm>

namespace {

constexpr qint64 MinuteMs = 60000;
constexpr qint64 TenMinutesMs = 10 * MinuteMs;
constexpr qint64 HourMs = 60 * MinuteMs;

qint64 LocalDayStart(qint64 nowMs, int daysBack)
{
    // Steps back by calendar days, since a day with a clock change is not 24 hours long.
    // startOfDay also copes with a day whose midnight is skipped.
    const QDate today = QDateTime::fromMSecsSinceEpoch(nowMs, Qt::LocalTime).date();
    return today.addDays(-daysBack).startOfDay(Qt::LocalTime).toMSecsSinceEpoch();
}

QString JournalExportLine(const TJournalKill& kill)
{
    // Both time fields come from the same instant; the UTC one still tells kills apart in the
    // local hour that repeats when clocks go back.
    const QDateTime time = QDateTime::fromMSecsSinceEpoch(kill.TimeMs, Qt::UTC);
    return time.toLocalTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")) + u';' +
           time.toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss.zzzZ")) + u';' + kill.CharName + u';' +
           kill.ZoneName + u';' + kill.CreatureName + u';' +
           (kill.SoulPage ? QStringLiteral("1") : QStringLiteral("0")) + u';';
}

} // namespace

TSpanRange SessionSpanRange(TSessionSpan span, qint64 nowMs, qint64 sessionStartMs,
                            std::optional<qint64> firstKillMs)
{
    qint64 from = nowMs;
    switch (span) {
    case TSessionSpan::Session:
        from = sessionStartMs;
        break;
    case TSessionSpan::Today:
        from = LocalDayStart(nowMs, 0);
        break;
    case TSessionSpan::Last7Days:
        from = LocalDayStart(nowMs, 6);
        break;
    case TSessionSpan::AllTime:
        from = firstKillMs.value_or(nowMs);
        break;
    }
    // A start later than now, as after the clock was set back, gives an empty span at now, never a
    // reversed one.
    return {std::min(from, nowMs), nowMs};
}

TSlotLayout ChartSlotLayout(const TSpanRange& range)
{
    const qint64 length = std::max<qint64>(range.ToMs - range.FromMs, 1);
    if (length <= MaxChartSlots * TenMinutesMs)
        return {range.FromMs, TenMinutesMs};
    // Rounding down may put the origin before FromMs, so Load passes both to the journal.
    const qint64 origin = range.FromMs - range.FromMs % HourMs;
    const qint64 hours = (range.ToMs - origin + HourMs - 1) / HourMs;
    // Rounds up to whole hours per slot: 300 hours give (300 + 287) / 288 = 2, so slots of two
    // hours.
    return {origin, (hours + MaxChartSlots - 1) / MaxChartSlots * HourMs};
}

double KillsPerTenMinutes(qint64 kills, qint64 slotMs)
{
    // 12 kills in a one-hour slot give 2.0; the zero width of a layout never loaded gives 0
    // instead of a division by zero.
    return slotMs > 0 ? double(kills) * double(TenMinutesMs) / double(slotMs) : 0.0;
}

QString FormatKillsPerHour(qint64 kills, qint64 durationMs)
{
    // One kill after five seconds reads as 60 per hour, not 720.
    const long double hours = (long double)(std::max(durationMs, MinuteMs)) / HourMs;
    return FormatNumber00((long double)(kills) / hours);
}

QString FormatDuration(qint64 durationMs)
{
    // Part seconds are dropped and a negative duration shows as zero: 3725999 ms becomes 1:02:05.
    const qint64 seconds = std::max<qint64>(durationMs, 0) / 1000;
    return QStringLiteral("%1:%2:%3")
        .arg(seconds / 3600)
        .arg(seconds / 60 % 60, 2, 10, QLatin1Char('0'))
        .arg(seconds % 60, 2, 10, QLatin1Char('0'));
}

void TSessionTally::Load(const TKillJournal& journal, const TSpanRange& range)
{
    FRange = range;
    FLayout = ChartSlotLayout(range);
    FRows.clear();
    FRowIndex.clear();
    FTotal = 0;
    FLatestZone.clear();
    for (const TZoneCreatureKills& row : journal.KillsByZoneCreature(range.FromMs, range.ToMs + 1))
        Count(row.ZoneName, row.CreatureName, row.Kills);
    const auto most = std::max_element(
        FRows.begin(), FRows.end(),
        [](const TZoneCreatureKills& a, const TZoneCreatureKills& b) { return a.Kills < b.Kills; });
    if (most != FRows.end())
        FLatestZone = most->ZoneName;
    // The end is passed as ToMs + 1 so that a kill in the span's last millisecond is counted,
    // matching the slot SizeSlots keeps for it.
    FSlots = journal.KillsPerSlot(FLayout.OriginMs, range.FromMs, range.ToMs + 1, FLayout.SlotMs);
    SizeSlots();
}

void TSessionTally::Add(const TJournalKill& kill)
{
    if (kill.TimeMs < FRange.FromMs)
        return;
    Count(kill.ZoneName, kill.CreatureName, 1);
    FLatestZone = kill.ZoneName;
    // Must come before the slot is counted up: a kill later than the span's end may need a slot
    // that does not exist yet.
    ExtendTo(std::max(FRange.ToMs, kill.TimeMs));
    // A tally never loaded has no slots.
    if (FLayout.SlotMs > 0)
        ++FSlots[size_t((kill.TimeMs - FLayout.OriginMs) / FLayout.SlotMs)];
}

void TSessionTally::ExtendTo(qint64 nowMs)
{
    FRange.ToMs = std::max(FRange.ToMs, nowMs);
    SizeSlots();
}

void TSessionTally::SizeSlots()
{
    if (FLayout.SlotMs <= 0)
        return;
    // The slot that holds the span's last moment is the last one.
    const size_t count = size_t((FRange.ToMs - FLayout.OriginMs) / FLayout.SlotMs + 1);
    // Only grows, filling with zeros. With slots of 600000 ms, an end 1250000 ms after the origin
    // needs 1250000 / 600000 + 1 = 3.
    if (FSlots.size() < count)
        FSlots.resize(count, 0);
}

void TSessionTally::Count(const QString& zone, const QString& creature, qint64 kills)
{
    const std::pair<QString, QString> key{zone, creature};
    const auto found = FRowIndex.constFind(key);
    if (found != FRowIndex.constEnd()) {
        FRows[*found].Kills += kills;
    } else {
        // The index holds positions, which stay valid when the vector reallocates; rows must
        // therefore not be sorted or erased in place. The size is taken before push_back, so it is
        // the new row's position.
        FRowIndex.insert(key, FRows.size());
        FRows.push_back({zone, creature, kills});
    }
    FTotal += kills;
}

std::vector<std::pair<QString, qint64>> TSessionTally::ZoneShares(const QString& zoneName) const
{
    std::vector<std::pair<QString, qint64>> shares;
    for (const TZoneCreatureKills& row : FRows) {
        if (row.ZoneName == zoneName && row.Kills > 0)
            shares.emplace_back(row.CreatureName, row.Kills);
    }
    // Stable, so creatures with equal kills keep the order they were first seen in.
    std::stable_sort(shares.begin(), shares.end(),
                     [](const auto& a, const auto& b) { return a.second > b.second; });
    return shares;
}

int CompareSessionRows(const QStringList& a, const QStringList& b, int column, bool descending)
{
    int result = 0;
    if (column <= 1) {
        const int c = std::max(column, 0);
        const int order = CompareTextAscii(a.value(c), b.value(c));
        result = order < 0 ? -1 : order > 0 ? 1 : 0;
    } else {
        // Needs plain digits in column 2: text that is no number, or a missing cell, compares as
        // 0.
        const qint64 first = a.value(2).toLongLong();
        const qint64 second = b.value(2).toLongLong();
        // Reversed on purpose: 5 kills against 3 gives -1, so the larger count stands first unless
        // descending flips it.
        result = first < second ? 1 : first > second ? -1 : 0;
    }
    return descending ? -result : result;
}

QStringList JournalExportLines(const TKillJournal& journal, const TSpanRange& range)
{
    QStringList lines{QStringLiteral("Local time;UTC time;Character;Zone;Creature;Soul note;")};
    if (!journal.ReadKills(range.FromMs, range.ToMs + 1, [&lines](const TJournalKill& kill) {
            lines.append(JournalExportLine(kill));
        }))
        throw TError(QStringLiteral("The kill journal %1 could not be read whole; nothing was "
                                    "exported.")
                         .arg(journal.FileName()));
    return lines;
}
