#pragma once

#include "core/views/AnalysisLogic.h"

#include <QString>
#include <QStringList>

#include <vector>

class TCountsSnapshot;
class TSettings;
class TZoneList;

// The row filter's controls as a fill reads them.
struct TAnalysisFilter
{
    bool On = false;
    // The position in the filter list: 0 "<=", 1 ">=", anything else "==".
    int Comparison = 0;
    QString Value;
};

// One zone's row of the analysis, with the numbers it sorts and is coloured by.
struct TAnalysisRow
{
    QString Zone;
    // Empty for a main zone.
    QString SubZone;
    QString Levels;
    int LevelsKey = -1;
    qint64 Total = 0;
    std::vector<TAnalysisCell> Cells;
    // A "Best" that a few more kills could still hand to the "2nd Best".
    bool BestUncertain = false;
};

// The rows of the data analysis window: every catalogued zone against the creature types of
// AnalyzeCreatures, made once from one counts snapshot and kept in the order they are shown.
// Cell texts are made when asked for; sorting and colours read the numbers.
class TAnalysisTable
{
public:
    // "Zone", "Sub Zone", "Levels", "Total kills"; the data columns follow.
    static constexpr int FixedColumns = 4;

    // No rows and no data columns.
    TAnalysisTable();
    // The rows of every zone of the list, in its order: a sub-zone under its main zone's name,
    // without the Beer Dragon Realms when HideBeerRealm is on and without the rows the filter
    // hides; the data columns by BestHuntingColumns and AnalyzeCreatures as they are now.
    TAnalysisTable(const TCountsSnapshot& counts, const TZoneList& zones, const TSettings& config,
                   const TAnalysisFilter& filter, bool showRanges);

    int RowCount() const { return int(FOrder.size()); }
    int ColumnCount() const;
    bool BestColumns() const { return FBestColumns; }
    // The creature types of the data columns, as AnalyzeCreatures lists them.
    const QStringList& Creatures() const { return FCreatures; }
    QString Caption(int column) const;

    // By the position a row is shown at.
    const TAnalysisRow& Row(int displayRow) const { return FRows[size_t(RowId(displayRow))]; }
    // Where the row stands in the zone list's order of the rows.
    int RowId(int displayRow) const { return FOrder[size_t(displayRow)]; }
    // The cell as the window shows it, with its 95% range behind when ranges are shown.
    QString Text(int displayRow, int column) const;
    // A share cell's range and counts, and whether its best is not yet certain.
    QString ToolTip(int displayRow, int column) const;
    // The creature type of a column: the column's type, or in a best column the type the
    // cell names (displayRow -1: none); empty for the zone columns.
    QString CreatureAt(int displayRow, int column) const;

    // Sorts the rows by the column, stably from the order they stand in: the zone columns A
    // to Z ignoring the case of A to Z, levels (by their leading number), totals and shares
    // largest first, a best column with orderByCreature by its text A to Z (the creature type
    // first); descending reverses, rows that compare equal keep their order either way. A
    // column the rows lack leaves them as they are.
    void Sort(int column, bool descending, bool orderByCreature);

private:
    QString DataText(const TAnalysisRow& row, int column) const;

    std::vector<TAnalysisRow> FRows;
    // Display row to row.
    std::vector<int> FOrder;
    QStringList FCreatures;
    bool FBestColumns = false;
    bool FShowRanges = false;
};
