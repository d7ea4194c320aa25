#pragma once

#include <optional>
#include <vector>

#include <QString>
#include <QStringList>

class TSettings;
class TDataList;
class TZoneObj;

// The main zone of the year of the dragon celebration, left out of the analysis on request.
inline const QString BeerDragonRealms = QStringLiteral("Beer Dragon Realms");

// Comma text as the setting AnalyzeCreatures holds it: items split at commas and, outside
// double quotes, at blanks and control characters. A quoted item may hold both; a doubled
// quote inside it stands for one quote; a quote left open runs to the end of the text.
QStringList SplitCommaText(const QString& text);

// Kills of the row named exactly creature (host + local, or local alone); 0 when the list
// has no such row.
qint64 CreatureKills(const TDataList& kills, const QString& creature, bool includeHostData);

// The kills behind a share cell and the zone total they are a share of.
struct TShareCount
{
    qint64 Count = 0;
    qint64 Total = 0;
};
// One data cell of a zone's analysis row, as numbers; its text is made when it is shown.
struct TAnalysisCell
{
    TShareCount Count;
    // The share the cell shows, the number its text reads: what it sorts and is coloured by.
    double Share = 0;
    // Whether the cell shows a share: else "0" in a creature column, " (0.00)" in a best one.
    bool Shown = false;
    // The creature type of the cell, its position in the creature list: the column's own, or
    // in a best column the type it names; -1 for none.
    int Creature = -1;
};
// A zone row's data cells by the current BestHuntingColumns, from one look at each listed
// type:
// - one cell per creature type: its share of the zone total, or "0" when the zone has no row
//   of that name or fewer kills in all than AnalyzeMinimumKills;
// - or the "Best" and "2nd Best" cells: "Name (share)" of the two listed creature types met
//   most often; ties go to the type listed first, a count of 0 never qualifies, and a zone
//   below AnalyzeMinimumKills gets two cells " (0.00)".
// A zone below AnalyzeMinimumKills keeps its counts, so a range can tell how little they say.
std::vector<TAnalysisCell> AnalysisCells(const TDataList& kills, const QStringList& creatures,
                                         const TSettings& config);
// The text of such a cell, creatures being the list it was made from.
QString AnalysisCellText(const TAnalysisCell& cell, const QStringList& creatures, bool bestColumns);
// The share's 95% range for a cell's tooltip: "23.09 % (21.2–25.1 %) of 1784 kills".
QString ShareRangeToolTip(const TShareCount& share);
// The cell with its range added, "23.09 [21.2–25.1]".
QString CellWithRange(const QString& cell, const TShareCount& share);
// Whether the best's range overlaps the second best's: too few kills yet to tell them apart.
bool BestUncertain(const TShareCount& best, const TShareCount& second);

// Whether HideBeerRealm leaves the zone out: the main zone "Beer Dragon Realms" and its
// sub-zones, the name compared ignoring the case of A to Z.
bool HiddenBeerRealm(const TZoneObj& zone, bool hideBeerRealm);

// The row filter's number: a 32-bit integer other than -99.
bool ValidFilterValue(const QString& text, int* value = nullptr);
// Whether the row filter hides a zone of this total. comparison is the position in the
// filter list: 0 "<=", 1 ">=", anything else "==". An invalid number hides nothing.
bool RowHiddenByFilter(bool filterOn, int comparison, const QString& valueText, qint64 total);

// The leading number of a level range: its first two characters if they form an integer,
// else its first character if that does, else -1 ("12-15" gives 12, "5-8" 5, "?" -1).
int LevelsKey(const QString& levelRange);

enum class TAnalysisShade
{
    Plain,
    Blue,
    Green,
    Red
};

// Green at or above AnalyzeHighestPercent, blue at or above AnalyzeHighPercent, each while in
// use. When both pass, the larger threshold's colour wins, blue when they are equal.
TAnalysisShade ShareShade(double share, const TSettings& config);
// Red when ColorBelowMinimumKills is on and the total is below AnalyzeMinimumKills.
TAnalysisShade TotalShade(qint64 total, const TSettings& config);
// The background of a shade at a display row as 0xRRGGBB: even rows the first, odd rows the
// second colour; Plain has none of its own (the row keeps its stripe).
std::optional<quint32> ShadeColor(TAnalysisShade shade, int displayRow);
