#include "core/data/CountsSnapshot.h"

#include "core/data/KillCounts.h"
#include "core/text/AsciiText.h"

namespace {

// Zones read again before they are folded into a new table: a kill's snapshot copies at most
// this many, and a new table is made once per this many kills.
constexpr qsizetype MostChangedZones = 256;

std::shared_ptr<const TDataList> ZoneRows(const TKillCounts& data, const QString& zoneName)
{
    auto rows = std::make_shared<TDataList>();
    data.GetZoneData(*rows, zoneName);
    return rows;
}

} // namespace

TCountsSnapshot::TCountsSnapshot() : FBase(std::make_shared<const TZones>()) {}

TCountsSnapshot::~TCountsSnapshot() = default;

std::shared_ptr<const TCountsSnapshot> TCountsSnapshot::Read(const TKillCounts& data)
{
    auto zones = std::make_shared<TZones>();
    const TKillCounts::TReadOnce once = data.ReadOnce();
    for (const QString& zone : data.ZoneNames()) {
        const QString key = LowerAsciiText(zone);
        // A zone both files hold, or one a file holds twice, is read once: the files' reader
        // takes the first section of a name.
        if (!zones->contains(key))
            zones->insert(key, ZoneRows(data, zone));
    }
    auto snapshot = std::make_shared<TCountsSnapshot>();
    snapshot->FBase = std::move(zones);
    return snapshot;
}

std::shared_ptr<const TCountsSnapshot>
TCountsSnapshot::WithZoneReadAgain(const TKillCounts& data, const QString& zoneName) const
{
    auto snapshot = std::make_shared<TCountsSnapshot>(*this);
    std::shared_ptr<const TDataList> rows = ZoneRows(data, zoneName);
    snapshot->FChanged.insert(LowerAsciiText(zoneName),
                              rows->Count() == 0 ? nullptr : std::move(rows));
    if (snapshot->FChanged.size() > MostChangedZones) {
        auto zones = std::make_shared<TZones>(*FBase);
        for (auto changed = snapshot->FChanged.cbegin(); changed != snapshot->FChanged.cend();
             ++changed) {
            if (changed.value())
                zones->insert(changed.key(), changed.value());
            else
                zones->remove(changed.key());
        }
        snapshot->FBase = std::move(zones);
        snapshot->FChanged.clear();
    }
    return snapshot;
}

void TCountsSnapshot::GetZoneData(TDataList& zoneData, const QString& zoneName) const
{
    const TDataList* rows = Zone(zoneName);
    if (!rows)
        return;
    const bool empty = zoneData.Count() == 0;
    for (int i = 0; i < rows->Count(); ++i) {
        const TDataRow& row = rows->Items(i);
        if (empty)
            zoneData.AddItem(row.CreatureName, row.HostKills, row.LocalKills);
        else
            zoneData.MergeValue(row.CreatureName, row.HostKills, row.LocalKills);
    }
}

const TDataList* TCountsSnapshot::Zone(const QString& zoneName) const
{
    const QString key = LowerAsciiText(zoneName);
    if (const auto changed = FChanged.constFind(key); changed != FChanged.constEnd())
        return changed->get();
    const auto found = FBase->constFind(key);
    return found == FBase->constEnd() ? nullptr : found->get();
}
