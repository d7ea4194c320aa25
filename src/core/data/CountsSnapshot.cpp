#include "core/data/CountsSnapshot.h"

#include "core/data/KillCounts.h"
#include "core/text/AsciiText.h"

namespace {

std::shared_ptr<const TDataList> ZoneRows(const TKillCounts& data, const QString& zoneName)
{
    auto rows = std::make_shared<TDataList>();
    data.GetZoneData(*rows, zoneName);
    return rows;
}

} // namespace

TCountsSnapshot::TCountsSnapshot() = default;

TCountsSnapshot::~TCountsSnapshot() = default;

std::shared_ptr<const TCountsSnapshot> TCountsSnapshot::Read(const TKillCounts& data)
{
    auto snapshot = std::make_shared<TCountsSnapshot>();
    const TKillCounts::TReadOnce once = data.ReadOnce();
    for (const QString& zone : data.ZoneNames()) {
        const QString key = LowerAsciiText(zone);
        // A zone both files hold, or one a file holds twice, is read once: the files' reader
        // takes the first section of a name.
        if (!snapshot->FZones.contains(key))
            snapshot->FZones.insert(key, ZoneRows(data, zone));
    }
    return snapshot;
}

std::shared_ptr<const TCountsSnapshot>
TCountsSnapshot::WithZoneReadAgain(const TKillCounts& data, const QString& zoneName) const
{
    auto snapshot = std::make_shared<TCountsSnapshot>(*this);
    std::shared_ptr<const TDataList> rows = ZoneRows(data, zoneName);
    if (rows->Count() == 0)
        snapshot->FZones.remove(LowerAsciiText(zoneName));
    else
        snapshot->FZones.insert(LowerAsciiText(zoneName), std::move(rows));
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
    const auto found = FZones.constFind(LowerAsciiText(zoneName));
    return found == FZones.constEnd() ? nullptr : found->get();
}
