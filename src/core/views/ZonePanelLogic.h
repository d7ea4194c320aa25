#pragma once

#include <QString>
#include <QStringList>

#include <vector>

class TDataList;
class TDataRow;
class TZoneList;
class TZoneObj;

// The tavern: the zone name its location page shows.
inline const QString TavernZoneName = QStringLiteral("Quillmoor");

// One entry of the "Show:" combo: its text and the position of its zone in the zone list,
// -1 for "- None -" and "- Active Zone -".
struct TShowComboItem
{
    QString Text;
    int ZoneIndex = -1;
};

// The combo's items: best-hunting mode lists the main zones after "- Active Zone -", kill
// mode every zone and sub-zone.
std::vector<TShowComboItem> ShowComboItems(const TZoneList& zoneNames, bool bestHunting);

// The data view's label of a sub-zone in best-hunting mode: "Glade (3-4)".
QString SubZoneLabel(const TZoneObj& subZone);

// Kills of a row as the lists count them.
qint64 KillTotal(const TDataRow& row, bool includeHostData);

// Whether a kill row stands for the creature just met: its name begins with creatureName,
// letter case significant, compared under the user's locale.
bool IsMetCreature(const QString& rowCreature, const QString& creatureName);

// The patrons counted in the tavern: 2 to 71, drawn anew from the clock on every visit.
int DrawBarPatrons();

struct TBestHunting
{
    QString Best;
    QString Second;
};

// The two creature types met most often; of equal counts the earlier one ranks higher, and
// a count of 0 never qualifies.
TBestHunting PickBestHunting(const TDataList& rows, bool includeHostData);

// Orders two list rows given as the texts of their columns (caption first): column 0 as
// text ignoring the case of A to Z, a later column by its integer with larger numbers
// first. Negative when a is to stand before b.
int CompareZoneRows(const QStringList& a, const QStringList& b, int column, bool descending);

// A header click: the sort column again flips the direction, another column becomes the
// sort column, ascending.
void ApplyHeaderClick(int clickedColumn, int& sortColumn, bool& descending);
