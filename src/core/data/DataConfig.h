#pragma once

#include "core/files/FileLayout.h"
#include "core/files/IniFile.h"

#include <QString>

#include <functional>
#include <memory>
#include <vector>

// Kills of one creature type in one zone.
class TDataRow
{
public:
    TDataRow(const QString& creatureName, int hostKills, int localKills)
        : CreatureName(creatureName), HostKills(hostKills), LocalKills(localKills)
    {}

    QString CreatureName;
    int HostKills = 0;
    int LocalKills = 0;
};

// Kill rows of one zone in the order they were added; the list owns them.
class TDataList
{
public:
    int Count() const { return int(FItems.size()); }
    TDataRow& Items(int index) { return *FItems.at(size_t(index)); }
    const TDataRow& Items(int index) const { return *FItems.at(size_t(index)); }
    void Clear() { FItems.clear(); }

    void AddItem(const QString& creatureName, int hostKills, int localKills);
    // Adds to the first row whose name matches ignoring the case of A to Z, or appends.
    void MergeValue(const QString& creatureName, int hostKills, int localKills);
    // The first row spelled exactly so, or nullptr.
    TDataRow* GetItemByCreature(const QString& creatureName);
    const TDataRow* GetItemByCreature(const QString& creatureName) const;
    int GetTotalKills(bool includeHostData) const;

private:
    std::vector<std::unique_ptr<TDataRow>> FItems;
};

// The kill counts of every zone: the host data file shipped with the program and the
// player's local data file, both read and written entry by entry.
class TDataConfig
{
public:
    explicit TDataConfig(const QString& programFile, const TFileLayout& layout = TFileLayout());
    ~TDataConfig();

    void Initialize();
    void Cleanup();

    QString HostFileName() const;
    QString LocalFileName() const;

    void AddValue(const QString& zoneName, const QString& creatureType);
    // The local file's count of the creature in the zone, as AddValue reads it.
    int LocalValue(const QString& zoneName, const QString& creatureType) const;
    // Appends the zone's rows: host file creatures first, then those only the local file has.
    void GetZoneData(TDataList& zoneData, const QString& zoneName) const;

    // While it lives, GetZoneData takes each file as its first call found it: one look at
    // the disk for a refresh that reads every zone, instead of one look a zone.
    struct TReadOnce
    {
        TIniFile::TReadOnce Host;
        TIniFile::TReadOnce Local;
    };
    [[nodiscard]] TReadOnce ReadOnce() const;

    // Called before the first entry and after each merged one, with the entries done and the
    // entries in all; false stops the merge there, as a refused write does.
    using TMergeProgress = std::function<bool(int done, int total)>;
    void DoMerge(const TMergeProgress& progress = {});

private:
    QString FProgramFile;
    TFileLayout FLayout;
    std::unique_ptr<TIniFile> dataHostIni;
    std::unique_ptr<TIniFile> dataLocalIni;
};
