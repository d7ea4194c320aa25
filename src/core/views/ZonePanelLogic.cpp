/*
 * Holds the decisions behind the zone lists as free functions without shared state: the combo's
 * entries, the kill totals, the best creature types, and the row order. KillTotal is the one place
 * that decides whether host kills count, and PickBestHunting ranks by it. ApplyHeaderClick changes
 * the caller's sort column and direction, which fit the arguments CompareZoneRows takes.
 */
#include "core/views/ZonePanelLogic.h"

#include "core/data/KillCounts.h"
#include "core/data/ZoneCatalogue.h"
#include "core/text/AsciiText.h"

#include <QRandomGenerator>

#include <chrono>

std::vector<TShowComboItem> ShowComboItems(const TZoneList& zoneNames, bool bestHunting)
{
    std::vector<TShowComboItem> items{{"- None -", -1}};
    if (bestHunting)
        items.push_back({"- Active Zone -", -1});
    for (int i = 0; i < zoneNames.Count(); ++i) {
        const TZoneObj& zone = zoneNames.Items(i);
        // The entry keeps i, the position in the full list, so skipped sub-zones shift nothing:
        // main, sub, main gives 0 and 2 in best-hunting mode.
        if (!zone.AmSubZone)
            items.push_back({" " + zone.Name + " " + zone.LevelRange, i});
        else if (!bestHunting)
            items.push_back({" - " + zone.Name + " " + zone.LevelRange, i});
    }
    return items;
}

QString SubZoneLabel(const TZoneObj& subZone)
{
    return subZone.Name + QStringLiteral(" (") + subZone.LevelRange + u')';
}

qint64 KillTotal(const TDataRow& row, bool includeHostData)
{
    // Summed wide: two counts near the 32-bit limit must not wrap around.
    return includeHostData ? qint64(row.HostKills) + row.LocalKills : qint64(row.LocalKills);
}

bool IsMetCreature(const QString& rowCreature, const QString& creatureName)
{
    // An empty name would otherwise match every row, since left(0) is empty as well.
    return !creatureName.isEmpty() &&
           QString::localeAwareCompare(rowCreature.left(creatureName.size()), creatureName) == 0;
}

int DrawBarPatrons()
{
    const auto now = std::chrono::system_clock::now().time_since_epoch();
    QRandomGenerator generator(quint32(std::chrono::nanoseconds(now).count()));
    // bounded(70) yields 0 to 69, hence 2 to 71.
    return int(generator.bounded(70)) + 2;
}

TBestHunting PickBestHunting(const TDataList& rows, bool includeHostData)
{
    TBestHunting pick;
    qint64 best = 0;
    qint64 second = 0;
    for (int i = 0; i < rows.Count(); ++i) {
        const TDataRow& row = rows.Items(i);
        const qint64 kills = KillTotal(row, includeHostData);
        // A new best pushes the old one down to second. Counts 5, 8, 8 make the first 8 best with
        // 5 second, then the other 8 replaces the 5. The strict comparisons keep the earlier row
        // ahead on a tie.
        if (kills > best) {
            second = best;
            pick.Second = pick.Best;
            best = kills;
            pick.Best = row.CreatureName;
        } else if (kills > second) {
            second = kills;
            pick.Second = row.CreatureName;
        }
    }
    return pick;
}

int CompareZoneRows(const QStringList& a, const QStringList& b, int column, bool descending)
{
    int result = 0;
    if (column <= 0) {
        const int order = CompareTextAscii(a.value(0), b.value(0));
        // Reduced to -1, 0 or 1 so that the sign can be flipped safely below.
        result = order < 0 ? -1 : order > 0 ? 1 : 0;
    } else if (column < a.size() && column < b.size()) {
        // Text that is no integer counts as 0, so name columns leave the rows as they are.
        const qint64 first = a.at(column).toLongLong();
        const qint64 second = b.at(column).toLongLong();
        // Larger numbers come first while descending is false; descending turns that round. A
        // column missing from either row leaves them equal.
        result = first < second ? 1 : first > second ? -1 : 0;
    }
    return descending ? -result : result;
}

void ApplyHeaderClick(int clickedColumn, int& sortColumn, bool& descending)
{
    if (clickedColumn == sortColumn) {
        descending = !descending;
    } else {
        sortColumn = clickedColumn;
        descending = false;
    }
}
