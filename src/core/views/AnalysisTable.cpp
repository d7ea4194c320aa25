/*
 * Builds the analysis table from the counts and the zone list, and answers for its captions,
 * texts, tooltips, creatures and sort order. The constructor makes a row of numbers for each zone
 * that is neither hidden nor filtered out, and keeps the creature list and layout those rows were
 * made with. Cell texts are made from the numbers when asked for. Sorting rearranges only FOrder,
 * a list of places in FRows, so the rows themselves stay in catalogue order.
 */
#include "core/views/AnalysisTable.h"

#include "core/data/CountsSnapshot.h"
#include "core/data/KillCounts.h"
#include "core/data/ZoneCatalogue.h"
#include "core/settings/Settings.h"
#include "core/text/AsciiText.h"
#include "core/text/CharacterReferences.h"

#include <algorithm>
#include <numeric>

namespace {

// Numbers sort largest first: the first smaller gives 1.
template <typename T> int CompareLargestFirst(T a, T b)
{
    // Two comparisons rather than a difference, which could overflow for large totals or lose the
    // fraction of a share. 5 and 3 give 0 - 1 = -1, so 5 comes first.
    return (a < b) - (a > b);
}

TAnalysisRow MakeRow(const TDataList& kills, const QString& zone, const QString& subZone,
                     const QString& levels, const QStringList& creatures, const TSettings& config)
{
    TAnalysisRow row;
    // Decoded once here, for display and sorting alike. The counts are looked up by the name as
    // the catalogue holds it, so that has to happen before this.
    row.Zone = DecodeCharacterReferences(zone);
    row.SubZone = DecodeCharacterReferences(subZone);
    row.Levels = levels;
    row.LevelsKey = LevelsKey(levels);
    row.Total = kills.GetTotalKills(config.IncludeHostData);
    row.Cells = AnalysisCells(kills, creatures, config);
    // Below the minimum the counts are still there and their ranges could overlap, but the cells
    // name no type, so there is no best to doubt.
    row.BestUncertain = config.BestHuntingColumns && row.Cells.size() == 2 &&
                        row.Total >= config.AnalyzeMinimumKills &&
                        BestUncertain(row.Cells[0].Count, row.Cells[1].Count);
    return row;
}

} // namespace

TAnalysisTable::TAnalysisTable() = default;

TAnalysisTable::TAnalysisTable(const TCountsSnapshot& counts, const TZoneList& zones,
                               const TSettings& config, const TAnalysisFilter& filter,
                               bool showRanges)
    : FCreatures(SplitCommaText(config.AnalyzeCreatures)), FBestColumns(config.BestHuntingColumns),
      FShowRanges(showRanges)
{
    // Used for zones without counts, which still get a row unless the filter hides them. It must
    // outlive each round of the loop, as kills may refer to it.
    const TDataList none;
    FRows.reserve(size_t(zones.Count()));
    for (int i = 0; i < zones.Count(); ++i) {
        const TZoneObj& zone = zones.Items(i);
        if (HiddenBeerRealm(zone, config.HideBeerRealm))
            continue;
        const TDataList* found = counts.Zone(zone.Name);
        const TDataList& kills = found ? *found : none;
        if (RowHiddenByFilter(filter.On, filter.Comparison, filter.Value,
                              kills.GetTotalKills(config.IncludeHostData)))
            continue;
        FRows.push_back(
            zone.AmSubZone
                ? MakeRow(kills, zone.Parent, zone.Name, zone.LevelRange, FCreatures, config)
                : MakeRow(kills, zone.Name, QString(), zone.LevelRange, FCreatures, config));
    }
    // Sized only after the loop, since zones may have been skipped; the order starts as the
    // catalogue's.
    FOrder.resize(FRows.size());
    std::iota(FOrder.begin(), FOrder.end(), 0);
}

int TAnalysisTable::ColumnCount() const
{
    return FixedColumns + (FBestColumns ? 2 : int(FCreatures.size()));
}

QString TAnalysisTable::Caption(int column) const
{
    // Cases 0 to 3 here and in Text must agree with FixedColumns, where the data columns begin.
    switch (column) {
    case 0:
        return QStringLiteral("Zone");
    case 1:
        return QStringLiteral("Sub Zone");
    case 2:
        return QStringLiteral("Levels");
    case 3:
        return QStringLiteral("Total kills");
    default:
        break;
    }
    if (FBestColumns)
        return column == FixedColumns ? QStringLiteral("Best") : QStringLiteral("2nd Best");
    return FCreatures.value(column - FixedColumns);
}

QString TAnalysisTable::Text(int displayRow, int column) const
{
    const TAnalysisRow& row = Row(displayRow);
    switch (column) {
    case 0:
        return row.Zone;
    case 1:
        return row.SubZone;
    case 2:
        return row.Levels;
    case 3:
        return QString::number(row.Total);
    default:
        return DataText(row, column);
    }
}

QString TAnalysisTable::DataText(const TAnalysisRow& row, int column) const
{
    // A column left of the data columns wraps to a huge index, so the tests below must come before
    // the cell is read.
    const size_t cell = size_t(column - FixedColumns);
    if (column < FixedColumns || cell >= row.Cells.size())
        return QString();
    const QString text = AnalysisCellText(row.Cells[cell], FCreatures, FBestColumns);
    return FShowRanges ? CellWithRange(text, row.Cells[cell].Count) : text;
}

QString TAnalysisTable::ToolTip(int displayRow, int column) const
{
    const TAnalysisRow& row = Row(displayRow);
    const size_t cell = size_t(column - FixedColumns);
    if (column < FixedColumns || cell >= row.Cells.size())
        return QString();
    // Given for cells that show no share as well, because their counts are kept.
    QString tip = ShareRangeToolTip(row.Cells[cell].Count);
    if (column == FixedColumns && row.BestUncertain)
        tip += QStringLiteral("\nNot yet certain: its range overlaps the range of the 2nd Best");
    return tip;
}

QString TAnalysisTable::CreatureAt(int displayRow, int column) const
{
    if (column < FixedColumns || column >= ColumnCount())
        return QString();
    // In this layout the creature depends on the column alone, so displayRow is not checked and
    // may lie outside the rows.
    if (!FBestColumns)
        return FCreatures.value(column - FixedColumns);
    if (displayRow < 0 || displayRow >= RowCount())
        return QString();
    const TAnalysisCell& cell = Row(displayRow).Cells[size_t(column - FixedColumns)];
    return cell.Shown ? FCreatures.value(cell.Creature) : QString();
}

void TAnalysisTable::Sort(int column, bool descending, bool orderByCreature)
{
    if (column < 0 || column >= ColumnCount())
        return;
    // compare takes two rows' places in FRows.
    const auto sortBy = [&](const auto& compare) {
        // Ties keep their earlier order in both directions, because the sort is stable and
        // descending negates the comparison instead of reversing the result. Sorting by total and
        // then by zone leaves the rows of one zone ordered by total.
        std::stable_sort(FOrder.begin(), FOrder.end(), [&](int a, int b) {
            const int result = compare(size_t(a), size_t(b));
            return (descending ? -result : result) < 0;
        });
    };
    const std::vector<TAnalysisRow>& rows = FRows;
    if (column == 0) {
        sortBy([&](size_t a, size_t b) { return CompareTextAscii(rows[a].Zone, rows[b].Zone); });
    } else if (column == 1) {
        sortBy(
            [&](size_t a, size_t b) { return CompareTextAscii(rows[a].SubZone, rows[b].SubZone); });
    } else if (column == 2) {
        sortBy([&](size_t a, size_t b) {
            return CompareLargestFirst(rows[a].LevelsKey, rows[b].LevelsKey);
        });
    } else if (column == 3) {
        sortBy(
            [&](size_t a, size_t b) { return CompareLargestFirst(rows[a].Total, rows[b].Total); });
    } else if (FBestColumns && orderByCreature) {
        // The texts made once a row, not at every comparison.
        std::vector<QString> texts;
        texts.reserve(rows.size());
        for (const TAnalysisRow& row : rows)
            texts.push_back(DataText(row, column));
        // texts runs parallel to FRows, so the places in FOrder index both. Cells without a name
        // begin with a blank and so come before the named ones when ascending.
        sortBy([&](size_t a, size_t b) { return CompareTextAscii(texts[a], texts[b]); });
    } else {
        const size_t cell = size_t(column - FixedColumns);
        // Compares the rounded share that the cell displays. A cell without a share holds 0 and
        // ties with a shown "0.00".
        sortBy([&](size_t a, size_t b) {
            return CompareLargestFirst(rows[a].Cells[cell].Share, rows[b].Cells[cell].Share);
        });
    }
}
