#pragma once

#include "core/counting/KillJournal.h"
#include "core/views/RateRange.h"

#include <QString>

#include <optional>
#include <vector>

class TSettings;
class TCountsSnapshot;
class TZoneCatalogue;

// Where to hunt one creature type: the zones ranked by how sure the kills make its share,
// the lower end of the share's 95% range, so three of three kills do not beat 400 of 500.

struct THuntingPlace
{
    QString ZoneName;
    // Empty for a main zone.
    QString SubZoneName;
    qint64 Count = 0;
    qint64 Total = 0;

    TValueRange Range() const { return WilsonShareRange(Count, Total); }
};

// Highest lower end first; equal ones by the higher share, then in the given order. Places
// without a kill of the type are left out.
std::vector<THuntingPlace> RankHuntingPlaces(std::vector<THuntingPlace> places);

// About how many more kills in each of two places, their shares staying as they are, until
// their ranges no longer overlap: 0 when they are apart already, nullopt when equal shares
// never part.
std::optional<qint64> KillsToTellApart(const THuntingPlace& first, const THuntingPlace& second);

// Every catalogued zone with kills, with its kills of the creature type as the analysis
// counts them (host data by IncludeHostData, the Beer Dragon Realms by HideBeerRealm).
std::vector<THuntingPlace> HuntingPlaces(const QString& creature, const TSettings& config,
                                         const TZoneCatalogue& zones,
                                         const TCountsSnapshot& counts);
// The same from the journal's rows of a span: every zone with kills, in the order first seen.
std::vector<THuntingPlace> HuntingPlaces(const QString& creature,
                                         const std::vector<TZoneCreatureKills>& rows);
