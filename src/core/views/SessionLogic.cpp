#include "core/views/SessionLogic.h"

#include "core/Error.h"
#include "core/text/AsciiText.h"
#include "core/text/CharacterReferences.h"

#include <QDateTime>

#include <algorithm>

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

// Kills in the order counted, each with the stamp of the kill counted next after it: every
// one more than AheadOfClockMs ahead of nowMs is moved to the moment it was counted (see
// TSpanRange). A kill whose next one is ahead too must be followed by it here. Returns how
// many were moved.
qint64 PlaceAtCounting(std::vector<std::pair<TJournalKill, std::optional<qint64>>>& kills,
                       qint64 nowMs)
{
    const qint64 limit = nowMs + AheadOfClockMs;
    qint64 moved = 0;
    // The moment of the kill after the one at hand, as placed.
    qint64 later = nowMs;
    for (auto kill = kills.rbegin(); kill != kills.rend(); ++kill) {
        auto& [counted, next] = *kill;
        if (counted.TimeMs > limit) {
            counted.TimeMs = !next ? nowMs : *next > limit ? later : *next;
            ++moved;
        }
        later = counted.TimeMs;
    }
    return moved;
}

// The kills after the row, each at the moment it was counted, in the order counted.
bool ReadSessionKills(const TKillJournal& journal, qint64 afterRow, qint64 nowMs,
                      std::vector<TJournalKill>& kills, qint64& moved)
{
    std::vector<std::pair<TJournalKill, std::optional<qint64>>> rows;
    const bool whole = journal.ReadKillsAfterRow(afterRow, [&rows](const TJournalKill& kill) {
        if (!rows.empty())
            rows.back().second = kill.TimeMs;
        rows.emplace_back(kill, std::nullopt);
    });
    // A part of them is not taken for the whole.
    if (!whole)
        rows.clear();
    moved = PlaceAtCounting(rows, nowMs);
    kills.reserve(kills.size() + rows.size());
    for (auto& row : rows)
        kills.push_back(std::move(row.first));
    return whole;
}

// The kills stamped ahead of the clock whose counting puts them at fromMs or later, at that
// moment, in the order counted.
bool ReadAheadKills(const TKillJournal& journal, qint64 fromMs, qint64 nowMs,
                    std::vector<TJournalKill>& kills, qint64& moved)
{
    bool whole = false;
    auto ahead = journal.KillsStampedAfter(nowMs + AheadOfClockMs, &whole);
    PlaceAtCounting(ahead, nowMs);
    moved = 0;
    for (auto& [kill, next] : ahead) {
        if (kill.TimeMs >= fromMs) {
            kills.push_back(std::move(kill));
            ++moved;
        }
    }
    return whole;
}

// The span's kills, each at the moment it was counted, oldest first (in the order counted
// where two share a moment); ToMs is now. False when the journal could not give every kill.
bool ReadSpanKills(const TKillJournal& journal, const TSpanRange& range,
                   std::vector<TJournalKill>& kills)
{
    qint64 ahead = 0;
    bool whole = false;
    if (range.AfterRow) {
        whole = ReadSessionKills(journal, *range.AfterRow, range.ToMs, kills, ahead);
    } else {
        // Those ahead first, in the order counted: each was counted before the kills whose
        // moment it shares.
        whole = ReadAheadKills(journal, range.FromMs, range.ToMs, kills, ahead) &&
                journal.ReadKills(range.FromMs, range.ToMs + AheadOfClockMs + 1,
                                  [&kills](const TJournalKill& kill) { kills.push_back(kill); });
    }
    std::stable_sort(kills.begin(), kills.end(), [](const TJournalKill& a, const TJournalKill& b) {
        return a.TimeMs < b.TimeMs;
    });
    return whole;
}

} // namespace

TSpanRange SessionSpanRange(TSessionSpan span, qint64 nowMs, qint64 sessionStartMs,
                            std::optional<qint64> firstKillMs, qint64 sessionRow)
{
    qint64 from = nowMs;
    std::optional<qint64> afterRow;
    switch (span) {
    case TSessionSpan::Session:
        from = sessionStartMs;
        afterRow = sessionRow;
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
    return {std::min(from, nowMs), nowMs, afterRow};
}

qint64 TSessionStart::Row(const TKillJournal& journal) const
{
    return FResetRow && FRunRowAtReset == journal.RowBeforeRun() ? *FResetRow
                                                                 : journal.RowBeforeRun();
}

void TSessionStart::Reset(const TKillJournal& journal)
{
    FResetRow = journal.LastRow();
    FRunRowAtReset = journal.RowBeforeRun();
}

void TSessionStart::Forget()
{
    FResetRow.reset();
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
    FAheadKills = 0;
    FClockWentBack = false;
    FClockJumpedAhead = false;
    Rebuild();
}

void TSessionTally::Load(const TKillJournal& journal, const TSpanRange& range)
{
    Clear(range);
    std::vector<TJournalKill> placed;
    if (range.AfterRow) {
        // A session is a few thousand kills at most: each is read.
        ReadSessionKills(journal, *range.AfterRow, range.ToMs, placed, FAheadKills);
    } else {
        // Summed by the journal up to the clock; those ahead of it come one by one.
        const qint64 end = range.ToMs + AheadOfClockMs + 1;
        for (const TZoneCreatureKills& row : journal.KillsByZoneCreature(range.FromMs, end))
            Count(row.ZoneName, row.CreatureName, row.Kills);
        FKillTimes = journal.KillTimes(range.FromMs, end);
        ReadAheadKills(journal, range.FromMs, range.ToMs, placed, FAheadKills);
    }
    for (const TJournalKill& kill : placed) {
        Count(kill.ZoneName, kill.CreatureName, 1);
        FKillTimes.push_back(kill.TimeMs);
    }
    std::sort(FKillTimes.begin(), FKillTimes.end());
    if (!FKillTimes.empty())
        FRange.FromMs = std::min(FRange.FromMs, FKillTimes.front());
    Finish();
}

void TSessionTally::Finish()
{
    FRowRanges.reserve(FRows.size());
    for (const TZoneCreatureKills& row : FRows)
        FRowRanges.push_back(PoissonCountRange(row.Kills));
    FTotalRange = PoissonCountRange(FTotal);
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
    for (const qint64 time : FKillTimes)
        CountSlot(time);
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
    const bool ahead = kill.TimeMs > FRange.ToMs + AheadOfClockMs;
    const qint64 time = ahead ? FRange.ToMs : kill.TimeMs;
    const bool before = time < FRange.FromMs;
    if (before && !FRange.AfterRow)
        return std::nullopt;
    const size_t row = Count(kill.ZoneName, kill.CreatureName, 1);
    const TValueRange range = PoissonCountRange(FRows[row].Kills);
    if (row < FRowRanges.size())
        FRowRanges[row] = range;
    else
        FRowRanges.push_back(range);
    FTotalRange = PoissonCountRange(FTotal);
    FLatestZone = kill.ZoneName;
    FKillTimes.insert(std::upper_bound(FKillTimes.begin(), FKillTimes.end(), time), time);
    if (ahead)
        ++FAheadKills;
    if (FLayout.SlotMs <= 0) // a tally never loaded has no slots
        return row;
    if (before) {
        // A session's kill stamped before its start: the clock went back. The chart and the
        // hunting time begin with it.
        FRange.FromMs = time;
        Rebuild();
    } else {
        CountSlot(time);
    }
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
        // The span ends at the clock again. A session goes back with it; a span of time that
        // now begins after the clock is read anew by the window.
        FClockWentBack = true;
        if (FRange.AfterRow)
            FRange.FromMs = std::min(FRange.FromMs, nowMs);
        FRange.ToMs = std::max(nowMs, FRange.FromMs);
        const auto ahead =
            std::upper_bound(FKillTimes.begin(), FKillTimes.end(), FRange.ToMs + AheadOfClockMs);
        const auto moved = FKillTimes.end() - ahead;
        FAheadKills += moved;
        FKillTimes.erase(ahead, FKillTimes.end());
        FKillTimes.insert(std::upper_bound(FKillTimes.begin(), FKillTimes.end(), FRange.ToMs),
                          size_t(moved), FRange.ToMs);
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
    std::vector<TJournalKill> kills;
    if (!ReadSpanKills(journal, range, kills))
        throw TError(QStringLiteral("The kill journal %1 could not be read whole; nothing was "
                                    "exported.")
                         .arg(journal.FileName()));
    rows.reserve(kills.size() + 1);
    for (const TJournalKill& kill : kills)
        rows.push_back(JournalExportRow(kill));
    return rows;
}
