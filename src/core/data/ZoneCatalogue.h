#pragma once

#include "core/files/FileLayout.h"

#include <QString>
#include <QStringList>

#include <memory>
#include <vector>

class TIniFile;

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

// The zone catalogue: main zones and their sub-zones from the zones file, read anew on
// every call. The program never writes the file.
class TZoneCatalogue
{
public:
    // Ready to read from here on; the file is read at each call.
    explicit TZoneCatalogue(const QString& programFile, const TFileLayout& layout = TFileLayout());
    ~TZoneCatalogue();
    TZoneCatalogue(const TZoneCatalogue&) = delete;
    TZoneCatalogue& operator=(const TZoneCatalogue&) = delete;

    QString FileName() const;

    void GetZoneObjects(TZoneList& zoneData, bool includeMainZones) const;
    void GetSubZoneObjects(TZoneList& zoneData, const QString& zoneName) const;
    void GetSubZoneObjectsEx(TZoneList& zoneData, QStringList& subZones,
                             const QString& zoneName) const;
    QString GetParentZone(const QString& zone) const;

private:
    QString FProgramFile;
    TFileLayout FLayout;
    std::unique_ptr<TIniFile> dataIni;
};
