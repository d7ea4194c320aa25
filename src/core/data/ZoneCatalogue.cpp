#include "core/data/ZoneCatalogue.h"

#include "core/files/FileLayout.h"
#include "core/files/IniFile.h"
#include "core/text/AsciiText.h"

namespace {

// The key of a main zone's own level range; every other key is a sub-zone.
const QString LevelKey = QStringLiteral("Lvl");
const QString UnknownLevel = QStringLiteral("?");

} // namespace

TZoneCatalogue::TZoneCatalogue(const QString& programFile, const TFileLayout& layout)
    : FProgramFile(programFile), FLayout(layout), dataIni(std::make_unique<TIniFile>(FileName()))
{}

TZoneCatalogue::~TZoneCatalogue() = default;

QString TZoneCatalogue::FileName() const
{
    return FLayout.FileName(FProgramFile, QStringLiteral("_Zones.ini"));
}

void TZoneCatalogue::GetZoneObjects(TZoneList& zoneData, bool includeMainZones) const
{
    QStringList subZones;
    // Two reads a main zone: one look at the file for all of them.
    const TIniFile::TReadOnce once = dataIni->ReadOnce();
    for (const QString& section : dataIni->ReadSections()) {
        if (includeMainZones) {
            TZoneObj zone;
            zone.Name = section;
            // Looked up ignoring case, so a "lvl" key still gives the level range.
            zone.LevelRange = dataIni->ReadString(section, LevelKey, UnknownLevel);
            zoneData.Add(std::move(zone));
        }
        GetSubZoneObjectsEx(zoneData, subZones, section);
    }
}

void TZoneCatalogue::GetSubZoneObjects(TZoneList& zoneData, const QString& zoneName) const
{
    QStringList subZones;
    GetSubZoneObjectsEx(zoneData, subZones, zoneName);
}

void TZoneCatalogue::GetSubZoneObjectsEx(TZoneList& zoneData, QStringList& subZones,
                                         const QString& zoneName) const
{
    subZones.clear();
    // Keys and their first values in one pass, as the key list and the look-ups give them.
    for (const auto& [key, levelRange] : dataIni->ReadSectionValues(zoneName)) {
        subZones.append(key);
        // Exactly "Lvl" only: a "lvl" key is listed as a sub-zone of that name.
        if (key == LevelKey)
            continue;
        TZoneObj zone;
        zone.Name = key;
        zone.LevelRange = levelRange;
        zone.Parent = zoneName;
        zone.AmSubZone = true;
        zoneData.Add(std::move(zone));
    }
}

QString TZoneCatalogue::GetParentZone(const QString& zone) const
{
    QString parent;
    for (const QString& section : dataIni->ReadSections()) {
        if (SameTextAscii(section, zone))
            return section;
        // The last section holding the name as a key wins, unless a later one is the zone.
        for (const QString& key : dataIni->ReadSection(section)) {
            if (SameTextAscii(key, zone)) {
                parent = section;
                break;
            }
        }
    }
    return parent;
}
