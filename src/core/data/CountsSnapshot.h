#pragma once

#include <QHash>
#include <QString>
#include <QStringList>

#include <memory>

class TDataList;
class TKillCounts;

// The kill counts of every zone at one moment, host and local, as the data files held them.
// Made on the data service's thread after each job and never changed after: the windows
// share one and read it without looking at a file.
class TCountsSnapshot
{
public:
    // A snapshot of no zones: what the windows read before the service's first one.
    TCountsSnapshot();
    ~TCountsSnapshot();

    // Both files read whole, each zone as TKillCounts::GetZoneData gives it.
    static std::shared_ptr<const TCountsSnapshot> Read(const TKillCounts& data);
    // This snapshot with one zone read again from the files: what one kill changes. Every
    // other zone is shared with this one, and so is the table of them, so neither the making
    // nor the release of a kill's snapshot grows with the number of zones.
    std::shared_ptr<const TCountsSnapshot> WithZoneReadAgain(const TKillCounts& data,
                                                             const QString& zoneName) const;

    // The zone's rows as TKillCounts::GetZoneData gives them to an empty list (host file
    // creatures first, then those only the local file has); a list that holds rows already
    // takes each name into its first row of that name. The zone is looked up ignoring the
    // case of A to Z.
    void GetZoneData(TDataList& zoneData, const QString& zoneName) const;
    // The same rows without a copy; nullptr when neither file has the zone.
    const TDataList* Zone(const QString& zoneName) const;

private:
    // Lower-case zone name -> its rows; a zone without rows is not in it.
    using TZones = QHash<QString, std::shared_ptr<const TDataList>>;
    // The zones as last read whole, shared by the snapshots made from it since.
    std::shared_ptr<const TZones> FBase;
    // The zones read again since, over FBase; a null entry is a zone that has no rows now.
    // Folded into a new base once it holds many.
    TZones FChanged;
};
