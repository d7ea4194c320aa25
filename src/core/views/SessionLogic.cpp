#include "core/views/SessionLogic.h"

#include "core/Error.h"
#include "core/text/AsciiText.h"
#include "core/text/CharacterReferences.h"

#include <QDateTime>

#include <algorithm>
#include <limits>

namespace {

constexpr qint64 MinuteMs = 60000;
constexpr qint64 TenMinutesMs = 10 * MinuteMs;
constexpr qint64 HourMs = 60 * MinuteMs;

qint64 LocalDayStart(qint64 nowMs, int daysBack)
{
    const QDate today = QDateTime::fromMSecsSinceEpoch(nowMs, Qt::LocalTime).date();
    return today.addDays(-daysBack).startOfDay(Qt::LocalTime).toMSecsSinceEpoch();
}

QStringList JournalExportRow(const TJournalKill& kill)
{
    const QDateTime time = QDateTime::fromMSecsSinceEpoch(kill.TimeMs, Qt::UTC);
    return {time.toOffsetFromUtc(time.toLocalTime().offsetFromUtc()).toString(Qt::ISODateWithMs),
            time.toString(Qt::ISODateWithMs),
            kill.CharName,
            DecodeCharacterReferences(kill.ZoneName),
            DecodeCharacterReferences(kill.CreatureName),
            kill.SoulPage ? QStringLiteral("1") : QStringLiteral("0")};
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
    return {std::min(from, nowMs), nowMs};
}

TSlotLayout ChartSlotLayout(const TSpanRange& range)
{
    const qint64 length = std::max<qint64>(range.ToMs - range.FromMs, 1);
    if (length <= MaxChartSlots * TenMinutesMs)
        return {range.FromMs, TenMinutesMs};
    const qint64 origin = range.FromMs - range.FromMs % HourMs;
    const qint64 hours = (range.ToMs - origin + HourMs - 1) / HourMs;
    return {origin, (hours + MaxChartSlots - 1) / MaxChartSlots * HourMs};
}

QString FormatDuration(qint64 durationMs)
{
    const qint64 seconds = std::max<qint64>(durationMs, 0) / 1000;
    return QStringLiteral("%1:%2:%3")
        .arg(seconds / 3600)
        .arg(seconds / 60 % 60, 2, 10, QLatin1Char('0'))
        .arg(seconds % 60, 2, 10, QLatin1Char('0'));
}

void TSessionTally::Clear(const TSpanRange& range)
{
    FRange = range;
    FRows.clear();
    FRowIndex.clear();
    FRowRanges.clear();
    FTotal = 0;
    FTotalRange = PoissonCountRange(0);
    FLatestZone.clear();
    FKillTimes.clear();
    FClockWentBack = false;
    FClockJumpedAhead = false;
    Rebuild();
}

void TSessionTally::Load(const TKillJournal& journal, const TSpanRange& range)
{
    Clear(range);
    // Kills stamped after now are listed too: their clock was wrong, the kills were not.
    constexpr qint64 end = std::numeric_limits<qint64>::max();
    for (const TZoneCreatureKills& row : journal.KillsByZoneCreature(range.FromMs, end))
        Count(row.ZoneName, row.CreatureName, row.Kills);
    FRowRanges.reserve(FRows.size());
    for (const TZoneCreatureKills& row : FRows)
        FRowRanges.push_back(PoissonCountRange(row.Kills));
    FTotalRange = PoissonCountRange(FTotal);
    FKillTimes = journal.KillTimes(range.FromMs, end);
    const auto most = std::max_element(
        FRows.begin(), FRows.end(),
        [](const TZoneCreatureKills& a, const TZoneCreatureKills& b) { return a.Kills < b.Kills; });
    if (most != FRows.end())
        FLatestZone = most->ZoneName;
    Rebuild();
}

void TSessionTally::Rebuild()
{
    FLayout = ChartSlotLayout(FRange);
    FSlots.assign(SlotsUpTo(FRange.ToMs), 0);
    FAheadKills = 0;
    for (const qint64 time : FKillTimes) {
        if (AheadOfClock(time))
            ++FAheadKills;
        else
            CountSlot(time);
    }
}

size_t TSessionTally::SlotsUpTo(qint64 timeMs) const
{
    // The slot that holds the moment is the last one.
    return size_t((std::max(timeMs, FLayout.OriginMs) - FLayout.OriginMs) / FLayout.SlotMs + 1);
}

void TSessionTally::CountSlot(qint64 timeMs)
{
    // A kill a little ahead of the clock may need the next slot before the clock does.
    const size_t slot = SlotsUpTo(timeMs) - 1;
    if (FSlots.size() <= slot)
        FSlots.resize(slot + 1, 0);
    ++FSlots[slot];
}

std::optional<size_t> TSessionTally::Add(const TJournalKill& kill, qint64 nowMs)
{
    ExtendTo(nowMs);
    if (kill.TimeMs < FRange.FromMs)
        return std::nullopt;
    const size_t row = Count(kill.ZoneName, kill.CreatureName, 1);
    const TValueRange range = PoissonCountRange(FRows[row].Kills);
    if (row < FRowRanges.size())
        FRowRanges[row] = range;
    else
        FRowRanges.push_back(range);
    FTotalRange = PoissonCountRange(FTotal);
    FLatestZone = kill.ZoneName;
    FKillTimes.insert(std::upper_bound(FKillTimes.begin(), FKillTimes.end(), kill.TimeMs),
                      kill.TimeMs);
    if (AheadOfClock(kill.TimeMs))
        ++FAheadKills;
    else if (FLayout.SlotMs > 0) // a tally never loaded has no slots
        CountSlot(kill.TimeMs);
    return row;
}

void TSessionTally::ExtendTo(qint64 nowMs)
{
    // A tally never loaded only keeps its end.
    if (FLayout.SlotMs <= 0) {
        FRange.ToMs = std::max(FRange.ToMs, nowMs);
        return;
    }
    if (nowMs + AheadOfClockMs < FRange.ToMs) {
        // The span ends at the clock again; what was counted after it is ahead of it now.
        FClockWentBack = true;
        FRange.ToMs = std::max(nowMs, FRange.FromMs);
        Rebuild();
    } else if (nowMs - FRange.ToMs > ClockJumpMs) {
        FClockJumpedAhead = true;
        FRange.ToMs = nowMs;
        Rebuild();
    } else if (nowMs > FRange.ToMs) {
        FRange.ToMs = nowMs;
        if (SlotsUpTo(nowMs) > size_t(MaxChartSlots) + 1)
            Rebuild(); // the slots grow wider rather than more
        else if (FSlots.size() < SlotsUpTo(nowMs))
            FSlots.resize(SlotsUpTo(nowMs), 0);
    }
}

bool TSessionTally::AheadOfClock(qint64 timeMs) const
{
    return timeMs > FRange.ToMs + AheadOfClockMs;
}

QString TSessionTally::ClockNote() const
{
    QStringList notes;
    if (FAheadKills == 1)
        notes.append(QStringLiteral("1 kill stamped ahead of the clock"));
    else if (FAheadKills > 1)
        notes.append(QStringLiteral("%1 kills stamped ahead of the clock").arg(FAheadKills));
    if (FClockWentBack)
        notes.append(QStringLiteral("the clock went back"));
    if (FClockJumpedAhead)
        notes.append(QStringLiteral("the clock jumped ahead"));
    return notes.join(QStringLiteral("; "));
}

size_t TSessionTally::Count(const QString& zone, const QString& creature, qint64 kills)
{
    FTotal += kills;
    const std::pair<QString, QString> key{zone, creature};
    const auto found = FRowIndex.constFind(key);
    if (found != FRowIndex.constEnd()) {
        FRows[*found].Kills += kills;
        return *found;
    }
    FRowIndex.insert(key, FRows.size());
    FRows.push_back({zone, creature, kills});
    return FRows.size() - 1;
}

std::vector<std::pair<QString, qint64>> TSessionTally::ZoneShares(const QString& zoneName) const
{
    std::vector<std::pair<QString, qint64>> shares;
    for (const TZoneCreatureKills& row : FRows) {
        if (row.ZoneName == zoneName && row.Kills > 0)
            shares.emplace_back(row.CreatureName, row.Kills);
    }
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
        const qint64 first = a.value(2).toLongLong();
        const qint64 second = b.value(2).toLongLong();
        result = first < second ? 1 : first > second ? -1 : 0;
    }
    return descending ? -result : result;
}

std::vector<QStringList> JournalExportRows(const TKillJournal& journal, const TSpanRange& range)
{
    std::vector<QStringList> rows{{QStringLiteral("Local time"), QStringLiteral("UTC time"),
                                   QStringLiteral("Character"), QStringLiteral("Zone"),
                                   QStringLiteral("Creature"), QStringLiteral("Soul note")}};
    if (!journal.ReadKills(range.FromMs, range.ToMs + 1, [&rows](const TJournalKill& kill) {
            rows.push_back(JournalExportRow(kill));
        }))
        throw TError(QStringLiteral("The kill journal %1 could not be read whole; nothing was "
                                    "exported.")
                         .arg(journal.FileName()));
    return rows;
}
