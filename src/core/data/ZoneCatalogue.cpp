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
    : FProgramFile(programFile), FLayout(layout)
{
    const TIniFile file(FileName());
    const TIniFile::TReadOnce once = file.ReadOnce();
    const QStringList sections = file.ReadSections();
    FSections.reserve(size_t(sections.size()));
    for (const QString& section : sections) {
        FSectionIndex.insert(LowerAsciiText(section), int(FSections.size()));
        // Looked up ignoring case, so a "lvl" key still gives the level range.
        FSections.push_back({section, file.ReadString(section, LevelKey, UnknownLevel),
                             file.ReadSectionValues(section)});
    }

    // A name found as a key belongs to the last section holding it, unless a section is so
    // named, which then is the answer ("Lvl" is a key like the others here).
    for (const TSection& section : FSections) {
        for (const auto& entry : section.Entries)
            FParents.insert(LowerAsciiText(entry.first), section.Name);
    }
    for (const TSection& section : FSections)
        FParents.insert(LowerAsciiText(section.Name), section.Name);
}

TZoneCatalogue::~TZoneCatalogue() = default;

QString TZoneCatalogue::FileName() const
{
    return FLayout.FileName(FProgramFile, QStringLiteral("_Zones.ini"));
}

void TZoneCatalogue::GetZoneObjects(TZoneList& zoneData, bool includeMainZones) const
{
    QStringList subZones;
    for (const TSection& section : FSections) {
        if (includeMainZones)
            zoneData.Add({section.Name, section.LevelRange, QString(), false});
        GetSubZoneObjectsEx(zoneData, subZones, section.Name);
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
    const TEntries* entries = FindSection(zoneName);
    if (!entries)
        return;
    for (const auto& [key, levelRange] : *entries) {
        subZones.append(key);
        // Exactly "Lvl" only: a "lvl" key is listed as a sub-zone of that name.
        if (key != LevelKey)
            zoneData.Add({key, levelRange, zoneName, true});
    }
}

QString TZoneCatalogue::GetParentZone(const QString& zone) const
{
    return FParents.value(LowerAsciiText(zone));
}

const TZoneCatalogue::TEntries* TZoneCatalogue::FindSection(const QString& zoneName) const
{
    const auto found = FSectionIndex.constFind(LowerAsciiText(TIniFile::LookupName(zoneName)));
    return found == FSectionIndex.constEnd() ? nullptr : &FSections[size_t(*found)].Entries;
}
