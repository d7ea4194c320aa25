/*
 * Works out one zone's row of the kill analysis as numbers, turns them into texts, tooltips and
 * shades, and decides which zones are left out. AnalysisCells picks one of two layouts by
 * BestHuntingColumns, and the text and range functions then work from its cells. A cell knows its
 * creature only by position, so its text must be made with the same creature list and the same
 * layout flag. Nothing is kept between calls.
 */
#include "core/views/AnalysisLogic.h"

#include "core/data/KillCounts.h"
#include "core/data/ZoneCatalogue.h"
#include "core/settings/Settings.h"
#include "core/text/AsciiText.h"
#include "core/text/NumberFormat.h"
#include "core/views/RateRange.h"
#include "core/views/ZonePanelLogic.h"

namespace {

bool IsBlank(QChar c)
{
    // Control characters count as blanks as well, NUL included, so that none of them can
    // stop the split from moving on.
    return c.unicode() <= u' ';
}

} // namespace

// Takes one item per round, then at most one comma with the blanks around it. `a, "b c",` gives
// three items: a, then b c with its blank kept, then an empty one for the closing comma. The loop
// ends because a round always moves on: an opening quote is stepped over, and a bare item stops
// only at a blank or comma, which is then skipped.
QStringList SplitCommaText(const QString& text)
{
    QStringList items;
    const qsizetype length = text.size();
    qsizetype i = 0;
    const auto skipBlanks = [&] {
        while (i < length && IsBlank(text.at(i)))
            ++i;
    };
    skipBlanks();
    while (i < length) {
        QString item;
        if (text.at(i) == u'"') {
            for (++i; i < length; ++i) {
                if (text.at(i) == u'"') {
                    if (i + 1 < length && text.at(i + 1) == u'"') {
                        item += u'"';
                        ++i;
                        continue;
                    }
                    ++i;
                    break;
                }
                item += text.at(i);
            }
        } else {
            // On a comma this takes nothing, which is how `a,,b` gets its empty middle item. A
            // quote inside a bare item is an ordinary character.
            const qsizetype start = i;
            while (i < length && !IsBlank(text.at(i)) && text.at(i) != u',')
                ++i;
            item = text.mid(start, i - start);
        }
        items.append(item);
        skipBlanks();
        if (i < length && text.at(i) == u',') {
            // A comma at the very end still closes an (empty) item.
            if (i + 1 == length)
                items.append(QString());
            ++i;
            skipBlanks();
        }
    }
    return items;
}

qint64 CreatureKills(const TDataList& kills, const QString& creature, bool includeHostData)
{
    const TDataRow* row = kills.GetItemByCreature(creature);
    return row ? KillTotal(*row, includeHostData) : 0;
}

namespace {

struct TBestTwo
{
    qint64 Total = 0;
    qint64 Best = 0;
    qint64 Second = 0;
    // Positions in the creature list; -1 for none.
    int BestCreature = -1;
    int SecondCreature = -1;
};

// Below AnalyzeMinimumKills too: the counts stay for the ranges.
TBestTwo BestTwo(const TDataList& kills, const QStringList& creatures, const TSettings& config)
{
    TBestTwo two;
    two.Total = kills.GetTotalKills(config.IncludeHostData);
    for (int i = 0; i < creatures.size(); ++i) {
        const TDataRow* row = kills.GetItemByCreature(creatures.at(i));
        if (!row)
            continue;
        const qint64 count = KillTotal(*row, config.IncludeHostData);
        // Strictly greater, so a tie stays with the type listed first and a count of 0 never gets
        // in. With counts of 5, 8 and 8 the first 8 moves the 5 down to second, and the next 8
        // then replaces that 5.
        if (count > two.Best) {
            two.Second = two.Best;
            two.SecondCreature = two.BestCreature;
            two.Best = count;
            two.BestCreature = i;
        } else if (count > two.Second) {
            two.Second = count;
            two.SecondCreature = i;
        }
    }
    return two;
}

std::vector<TAnalysisCell> CreatureCells(const TDataList& kills, const QStringList& creatures,
                                         const TSettings& config)
{
    const int total = kills.GetTotalKills(config.IncludeHostData);
    const bool shown = total >= config.AnalyzeMinimumKills;
    std::vector<TAnalysisCell> cells;
    cells.reserve(size_t(creatures.size()));
    for (int i = 0; i < creatures.size(); ++i) {
        const TDataRow* found = kills.GetItemByCreature(creatures.at(i));
        const qint64 count = found ? KillTotal(*found, config.IncludeHostData) : 0;
        // A row that exists with 0 kills still shows a share, "0.00", while a missing row shows
        // "0". The count goes into the cell either way, since its range is worked out from it.
        const bool share = found && shown;
        cells.push_back({{count, total}, share ? PercentShown(count, total) : 0, share, i});
    }
    return cells;
}

std::vector<TAnalysisCell> BestCells(const TDataList& kills, const QStringList& creatures,
                                     const TSettings& config)
{
    const TBestTwo two = BestTwo(kills, creatures, config);
    // Below the minimum the cells name no type, though the counts stay for the ranges.
    const bool shown = two.Total >= config.AnalyzeMinimumKills;
    // Below the minimum only the share is set to 0; Count and Creature keep their values, so Shown
    // must be tested before the creature is used.
    const auto cell = [&](int creature, qint64 count) {
        return TAnalysisCell{
            {count, two.Total}, PercentShown(shown ? count : 0, two.Total), shown, creature};
    };
    return {cell(two.BestCreature, two.Best), cell(two.SecondCreature, two.Second)};
}

} // namespace

std::vector<TAnalysisCell> AnalysisCells(const TDataList& kills, const QStringList& creatures,
                                         const TSettings& config)
{
    return config.BestHuntingColumns ? BestCells(kills, creatures, config)
                                     : CreatureCells(kills, creatures, config);
}

QString AnalysisCellText(const TAnalysisCell& cell, const QStringList& creatures, bool bestColumns)
{
    if (!bestColumns)
        return cell.Shown ? FormatPercent(cell.Count.Count, cell.Count.Total) : QStringLiteral("0");
    // value() gives an empty name for position -1, so a zone without a second type shows " (0.00)"
    // there even above the minimum.
    const QString name = cell.Shown ? creatures.value(cell.Creature) : QString();
    return name + QStringLiteral(" (") +
           FormatPercent(cell.Shown ? cell.Count.Count : 0, cell.Count.Total) + u')';
}

QString ShareRangeToolTip(const TShareCount& share)
{
    return QStringLiteral("%1 of %2 kills")
        .arg(FormatShareRange(share.Count, share.Total))
        .arg(share.Total);
}

QString CellWithRange(const QString& cell, const TShareCount& share)
{
    const TValueRange range = WilsonShareRange(share.Count, share.Total);
    // One arg call puts the three texts in together, so a percent sign and digit within a creature
    // name are not taken for a place marker.
    return QStringLiteral("%1 [%2–%3]")
        .arg(cell, FormatRangeNumber(range.Low * 100), FormatRangeNumber(range.High * 100));
}

// Ranges that merely touch count as overlapping: with a best of 21.2 to 25.1, a second best
// reaching up to 21.2 leaves it uncertain. Without a best there is nothing to doubt.
bool BestUncertain(const TShareCount& best, const TShareCount& second)
{
    // A second best of no kills still has a range: how many it may have had unseen.
    return best.Count > 0 && WilsonShareRange(second.Count, second.Total).High >=
                                 WilsonShareRange(best.Count, best.Total).Low;
}

bool HiddenBeerRealm(const TZoneObj& zone, bool hideBeerRealm)
{
    return hideBeerRealm &&
           SameTextAscii(zone.AmSubZone ? zone.Parent : zone.Name, BeerDragonRealms);
}

bool ValidFilterValue(const QString& text, int* value)
{
    bool isNumber = false;
    const int number = text.toInt(&isNumber, 10);
    if (!isNumber || number == -99)
        return false;
    if (value)
        *value = number;
    return true;
}

bool RowHiddenByFilter(bool filterOn, int comparison, const QString& valueText, qint64 total)
{
    int value = 0;
    if (!filterOn || !ValidFilterValue(valueText, &value))
        return false;
    // The comparison says which zones to hide, not which to keep: 0 with a value of 100 hides a
    // zone of 100 kills and keeps one of 101.
    switch (comparison) {
    case 0:
        return total <= value;
    case 1:
        return total >= value;
    default:
        return total == value;
    }
}

// An unreadable range gets -1, so the largest-first sort puts it behind the ranges that begin with
// a level.
int LevelsKey(const QString& levelRange)
{
    bool isNumber = false;
    int value = levelRange.left(2).toInt(&isNumber, 10);
    if (isNumber)
        return value;
    value = levelRange.left(1).toInt(&isNumber, 10);
    return isNumber ? value : -1;
}

TAnalysisShade ShareShade(double share, const TSettings& config)
{
    const int highest = config.AnalyzeHighestPercent;
    const int high = config.AnalyzeHighPercent;
    // With 50 and 25, a share of 60 is green, 30 blue and 10 plain.
    if (config.UseAnalyzeHighest && config.UseAnalyzeHigh && highest > high) {
        if (share >= highest)
            return TAnalysisShade::Green;
        return share >= high ? TAnalysisShade::Blue : TAnalysisShade::Plain;
    }
    TAnalysisShade shade = TAnalysisShade::Plain;
    if (config.UseAnalyzeHighest && share >= highest)
        shade = TAnalysisShade::Green;
    // Tested last so that blue wins when both pass: with highest 20 and high 40, a share of 45 is
    // blue and 25 stays green.
    if (config.UseAnalyzeHigh && share >= high)
        shade = TAnalysisShade::Blue;
    return shade;
}

TAnalysisShade TotalShade(qint64 total, const TSettings& config)
{
    // The counterpart of the test that lets cells show a share: a total equal to the minimum is
    // enough and is not red.
    return config.ColorBelowMinimumKills && total < config.AnalyzeMinimumKills
               ? TAnalysisShade::Red
               : TAnalysisShade::Plain;
}

std::optional<quint32> ShadeColor(TAnalysisShade shade, int displayRow)
{
    const bool even = displayRow % 2 == 0;
    switch (shade) {
    case TAnalysisShade::Green:
        return even ? 0xBBEEBB : 0xCCFFCC;
    case TAnalysisShade::Blue:
        return even ? 0xBBBBEE : 0xCCCCFF;
    case TAnalysisShade::Red:
        return even ? 0xF69C9C : 0xFFAAAA;
    case TAnalysisShade::Plain:
        break;
    }
    return std::nullopt;
}
