/*
 * Gathers the kills of one creature type per hunting place and ranks those places by how firmly
 * the kills support its share. Either HuntingPlaces overload builds the list, from the catalogue
 * with its counts or from journal rows, and leaves in it places where the creature was never met.
 * RankHuntingPlaces drops those and sorts the rest. KillsToTellApart compares two places by the
 * same kind of Wilson range. The functions share no state.
 */
#include "core/views/WhereToHunt.h"

#include "core/data/CountsSnapshot.h"
#include "core/data/KillCounts.h"
#include "core/data/ZoneCatalogue.h"
#include "core/settings/Settings.h"
#include "core/views/AnalysisLogic.h"

#include <QHash>

#include <algorithm>

namespace {

double Share(const THuntingPlace& place)
{
    // Without the check an empty place would give 0/0, a NaN that breaks the comparisons made with
    // it.
    return place.Total > 0 ? double(place.Count) / double(place.Total) : 0.0;
}

bool Apart(const THuntingPlace& higher, const THuntingPlace& lower, double more)
{
    return WilsonRangeOfShare(Share(higher), double(higher.Total) + more).Low >
           WilsonRangeOfShare(Share(lower), double(lower.Total) + more).High;
}

} // namespace

std::vector<THuntingPlace> RankHuntingPlaces(std::vector<THuntingPlace> places)
{
    std::erase_if(places, [](const THuntingPlace& place) { return place.Count <= 0; });
    std::stable_sort(places.begin(), places.end(),
                     [](const THuntingPlace& a, const THuntingPlace& b) {
                         // Three of three kills have the higher share but a wide range, so 400 of
                         // 500 comes first. Share decides only when the lower ends are exactly
                         // equal.
                         const double lowA = a.Range().Low;
                         const double lowB = b.Range().Low;
                         return lowA != lowB ? lowA > lowB : Share(a) > Share(b);
                     });
    return places;
}

std::optional<qint64> KillsToTellApart(const THuntingPlace& first, const THuntingPlace& second)
{
    const bool firstHigher = Share(first) >= Share(second);
    const THuntingPlace& higher = firstHigher ? first : second;
    const THuntingPlace& lower = firstHigher ? second : first;
    if (Share(higher) == Share(lower))
        return std::nullopt;
    if (Apart(higher, lower, 0))
        return 0;
    // The ranges narrow as the kills grow: double until they part, then halve back.
    constexpr qint64 limit = qint64(1) << 40;
    // The loop leaves high at the first power of two that parts the ranges, and gives up once 2^40
    // more kills do not.
    qint64 high = 1;
    while (!Apart(higher, lower, double(high))) {
        if (high >= limit)
            return std::nullopt;
        high *= 2;
    }
    // Here low is known not to part the ranges and high is known to, and each step keeps that. If
    // 11 kills are needed, doubling stops at 16, low starts at 8, and the middles 12, 10 and 11
    // lead to 11.
    qint64 low = high / 2;
    while (high - low > 1) {
        const qint64 middle = low + (high - low) / 2;
        if (Apart(higher, lower, double(middle)))
            high = middle;
        else
            low = middle;
    }
    return high;
}

std::vector<THuntingPlace> HuntingPlaces(const QString& creature, const TSettings& config,
                                         const TZoneCatalogue& zones, const TCountsSnapshot& counts)
{
    TZoneList zoneList;
    zones.GetZoneObjects(zoneList, true);
    std::vector<THuntingPlace> places;
    for (int i = 0; i < zoneList.Count(); ++i) {
        const TZoneObj& zone = zoneList.Items(i);
        if (HiddenBeerRealm(zone, config.HideBeerRealm))
            continue;
        const TDataList* kills = counts.Zone(zone.Name);
        const qint64 total = kills ? kills->GetTotalKills(config.IncludeHostData) : 0;
        // A zone without counts has total 0 and leaves here too, so kills is never null below.
        if (total <= 0)
            continue;
        const qint64 count = CreatureKills(*kills, creature, config.IncludeHostData);
        if (zone.AmSubZone)
            places.push_back({zone.Parent, zone.Name, count, total});
        else
            places.push_back({zone.Name, QString(), count, total});
    }
    return places;
}

std::vector<THuntingPlace> HuntingPlaces(const QString& creature,
                                         const std::vector<TZoneCreatureKills>& rows)
{
    std::vector<THuntingPlace> places;
    QHash<QString, size_t> index;
    for (const TZoneCreatureKills& row : rows) {
        auto found = index.constFind(row.ZoneName);
        if (found == index.constEnd()) {
            // The index holds positions, not pointers, because push_back may move the places. For
            // "wolf", rows of 3 wolves in A, 1 wolf in B and 2 bears in A give A 3 of 5 and B 1 of
            // 1.
            found = index.insert(row.ZoneName, places.size());
            places.push_back({row.ZoneName, QString(), 0, 0});
        }
        THuntingPlace& place = places[*found];
        place.Total += row.Kills;
        if (row.CreatureName == creature)
            place.Count += row.Kills;
    }
    return places;
}
