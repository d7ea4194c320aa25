#pragma once

#include "core/files/FileLayout.h"

#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>

#include <memory>
#include <utility>
#include <vector>

class TZoneObj
{
public:
    QString Name;
    QString LevelRange;
    QString Parent;
    bool AmSubZone = false;
};

// An owned list of zone entries in catalogue order.
class TZoneList
{
public:
    int Count() const { return int(FItems.size()); }
    TZoneObj& Items(int index) { return *FItems.at(size_t(index)); }
    const TZoneObj& Items(int index) const { return *FItems.at(size_t(index)); }
    void Clear() { FItems.clear(); }
    TZoneObj& Add(TZoneObj zone)
    {
        FItems.push_back(std::make_unique<TZoneObj>(std::move(zone)));
        return *FItems.back();
    }

private:
    // Held by pointer so that references handed out (combo items) stay valid on append.
    std::vector<std::unique_ptr<TZoneObj>> FItems;
};

// The zone catalogue: main zones and their sub-zones from the zones file. The program never
// writes the file, and the file is shipped with it and does not change while it runs: the
// constructor reads it once, and every call answers from memory what the file held then, a
// file changed or removed later included (a new catalogue reads it again). The answers are
// the ones the file's INI reading gives (see TIniFile): names looked up ignoring the case of
// A to Z, sections and keys in file order.
class TZoneCatalogue
{
public:
    explicit TZoneCatalogue(const QString& programFile, const TFileLayout& layout = TFileLayout());
    ~TZoneCatalogue();
    TZoneCatalogue(const TZoneCatalogue&) = delete;
    TZoneCatalogue& operator=(const TZoneCatalogue&) = delete;

    QString FileName() const;

    void GetZoneObjects(TZoneList& zoneData, bool includeMainZones) const;
    void GetSubZoneObjects(TZoneList& zoneData, const QString& zoneName) const;
    void GetSubZoneObjectsEx(TZoneList& zoneData, QStringList& subZones,
                             const QString& zoneName) const;
    // A hash look-up, whatever the number of zones.
    QString GetParentZone(const QString& zone) const;

private:
    using TEntries = QList<std::pair<QString, QString>>;
    struct TSection
    {
        QString Name; // as this header spells it
        QString LevelRange;
        TEntries Entries; // keys and level ranges, "Lvl" included
    };

    const TEntries* FindSection(const QString& zoneName) const;

    QString FProgramFile;
    TFileLayout FLayout;
    std::vector<TSection> FSections; // file order
    // Lower-case section name -> its first section.
    QHash<QString, int> FSectionIndex;
    // Lower-case zone name -> what GetParentZone answers for it.
    QHash<QString, QString> FParents;
};
