#include "core/views/AnalysisLogic.h"

#include "core/data/KillCounts.h"
#include "core/data/ZoneCatalogue.h"
#include "core/settings/Settings.h"
#include "core/text/AsciiText.h"
#include "core/text/NumberFormat.h"
#include "core/views/RateRange.h"
#include "core/views/ZonePanelLogic.h"

#include <QLocale>

namespace {

bool IsBlank(QChar c)
{
    // Control characters count as blanks as well, NUL included, so that none of them can
    // stop the split from moving on.
    return c.unicode() <= u' ';
}

int CompareNumbers(long double a, long double b)
{
    if (a < b)
        return 1;
    if (a > b)
        return -1;
    return 0;
}

int Sign(int value)
{
    return (value > 0) - (value < 0);
}

qint64 IntegerOf(const QString& text)
{
    bool isNumber = false;
    const qint64 value = text.toLongLong(&isNumber, 10);
    return isNumber ? value : 0;
}

// The number of a cell as the cells are written: with the user's decimal separator, never
// grouped.
double NumberOf(const QString& text)
{
    QLocale locale;
    locale.setNumberOptions(QLocale::RejectGroupSeparator);
    bool isNumber = false;
    const double value = locale.toDouble(text, &isNumber);
    return isNumber ? value : 0;
}

} // namespace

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
    QString BestName;
    QString SecondName;
};

// Below AnalyzeMinimumKills too: the counts stay for the ranges.
TBestTwo BestTwo(const TDataList& kills, const QStringList& creatures, const TSettings& config)
{
    const int total = kills.GetTotalKills(config.IncludeHostData);
    qint64 best = 0;
    qint64 second = 0;
    QString bestName;
    QString secondName;
    for (const QString& creature : creatures) {
        const TDataRow* row = kills.GetItemByCreature(creature);
        if (!row)
            continue;
        const qint64 count = KillTotal(*row, config.IncludeHostData);
        if (count > best) {
            second = best;
            secondName = bestName;
            best = count;
            bestName = creature;
        } else if (count > second) {
            second = count;
            secondName = creature;
        }
    }
    return {total, best, second, bestName, secondName};
}

TAnalysisRowCells CreatureRow(const TDataList& kills, const QStringList& creatures,
                              const TSettings& config)
{
    TAnalysisRowCells row;
    const int total = kills.GetTotalKills(config.IncludeHostData);
    const bool shown = total >= config.AnalyzeMinimumKills;
    row.Cells.reserve(creatures.size());
    row.Counts.reserve(size_t(creatures.size()));
    for (const QString& creature : creatures) {
        const TDataRow* found = kills.GetItemByCreature(creature);
        const qint64 count = found ? KillTotal(*found, config.IncludeHostData) : 0;
        row.Counts.push_back({count, total});
        row.Cells.append(found && shown ? FormatPercent(count, total) : QStringLiteral("0"));
    }
    return row;
}

TAnalysisRowCells BestRow(const TDataList& kills, const QStringList& creatures,
                          const TSettings& config)
{
    const TBestTwo two = BestTwo(kills, creatures, config);
    // Below the minimum the cells name no type, though the counts stay for the ranges.
    const bool shown = two.Total >= config.AnalyzeMinimumKills;
    const auto cell = [&](const QString& name, qint64 count) {
        return (shown ? name : QString()) + QStringLiteral(" (") +
               FormatPercent(shown ? count : 0, two.Total) + u')';
    };
    return {{cell(two.BestName, two.Best), cell(two.SecondName, two.Second)},
            {{two.Best, two.Total}, {two.Second, two.Total}}};
}

} // namespace

TAnalysisRowCells AnalysisRowCells(const TDataList& kills, const QStringList& creatures,
                                   const TSettings& config)
{
    return config.BestHuntingColumns ? BestRow(kills, creatures, config)
                                     : CreatureRow(kills, creatures, config);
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
    return QStringLiteral("%1 [%2–%3]")
        .arg(cell, FormatRangeNumber(range.Low * 100), FormatRangeNumber(range.High * 100));
}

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
    switch (comparison) {
    case 0:
        return total <= value;
    case 1:
        return total >= value;
    default:
        return total == value;
    }
}

int LevelsKey(const QString& levelRange)
{
    bool isNumber = false;
    int value = levelRange.left(2).toInt(&isNumber, 10);
    if (isNumber)
        return value;
    value = levelRange.left(1).toInt(&isNumber, 10);
    return isNumber ? value : -1;
}

double CellShare(const QString& shownCell, bool bestColumns)
{
    // A range added behind the cell ("23.09 [21.2–25.1]") is no part of the share.
    QStringView cell = shownCell;
    if (cell.endsWith(u']')) {
        const qsizetype open = cell.lastIndexOf(QStringLiteral(" ["));
        if (open >= 0)
            cell = cell.left(open);
    }
    if (!bestColumns)
        return NumberOf(cell.toString());
    // The last "(" opens the share even when a quoted creature name holds one of its own.
    const qsizetype open = cell.lastIndexOf(u'(');
    return NumberOf(cell.mid(open + 1, cell.size() - open - 2).toString());
}

int CompareAnalysisRows(const QStringList& a, const QStringList& b, int column, bool descending,
                        bool bestColumns, bool orderByCreature)
{
    if (column < 0 || column >= a.size())
        return 0;
    const QString& first = a.at(column);
    const QString second = column < b.size() ? b.at(column) : QString();
    int result = 0;
    switch (column) {
    case 0:
    case 1:
        result = Sign(CompareTextAscii(first, second));
        break;
    case 2:
        result = CompareNumbers(LevelsKey(first), LevelsKey(second));
        break;
    case 3:
        result = CompareNumbers(IntegerOf(first), IntegerOf(second));
        break;
    default:
        if (bestColumns && orderByCreature)
            result = Sign(CompareTextAscii(first, second));
        else
            result = CompareNumbers(CellShare(first, bestColumns), CellShare(second, bestColumns));
        break;
    }
    return descending ? -result : result;
}

TAnalysisShade ShareShade(double share, const TSettings& config)
{
    const int highest = config.AnalyzeHighestPercent;
    const int high = config.AnalyzeHighPercent;
    if (config.UseAnalyzeHighest && config.UseAnalyzeHigh && highest > high) {
        if (share >= highest)
            return TAnalysisShade::Green;
        return share >= high ? TAnalysisShade::Blue : TAnalysisShade::Plain;
    }
    TAnalysisShade shade = TAnalysisShade::Plain;
    if (config.UseAnalyzeHighest && share >= highest)
        shade = TAnalysisShade::Green;
    if (config.UseAnalyzeHigh && share >= high)
        shade = TAnalysisShade::Blue;
    return shade;
}

TAnalysisShade TotalShade(qint64 total, const TSettings& config)
{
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
