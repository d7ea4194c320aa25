#pragma once

#include "core/data/EntryCount.h"
#include "core/files/FileLayout.h"
#include "core/files/IniFile.h"

#include <QString>

#include <functional>
#include <memory>
#include <optional>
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
    // Adds to the first row whose name matches ignoring the case of A to Z, or appends; the
    // position of the row that took the counts.
    int MergeValue(const QString& creatureName, int hostKills, int localKills);
    // The first row spelled exactly so, or nullptr.
    TDataRow* GetItemByCreature(const QString& creatureName);
    const TDataRow* GetItemByCreature(const QString& creatureName) const;
    int GetTotalKills(bool includeHostData) const;

private:
    std::vector<std::unique_ptr<TDataRow>> FItems;
};

// The kill counts of every zone: the host data file shipped with the program and the
// player's local data file, both read and written entry by entry.
class TKillCounts
{
public:
    // Ready to read and write both files from here on; nothing is read yet.
    explicit TKillCounts(const QString& programFile, const TFileLayout& layout = TFileLayout());
    ~TKillCounts();
    TKillCounts(const TKillCounts&) = delete;
    TKillCounts& operator=(const TKillCounts&) = delete;

    QString HostFileName() const;
    QString LocalFileName() const;

    // Why the data files cannot hold a kill of this creature in this zone as the platform's
    // INI readers read them back (a line break, a creature name with '=' or one that begins
    // with ';' or '['); empty when they can.
    static QString UnstorableReason(const QString& zoneName, const QString& creatureType);

    // A name the files cannot hold raises its reason instead of "Unable to write to ...".
    void AddValue(const QString& zoneName, const QString& creatureType);
    // The local file's count of the creature in the zone, as AddValue reads it.
    int LocalValue(const QString& zoneName, const QString& creatureType) const;
    // Adds each count to the local count of its entry (one that differs only in case from an
    // entry before it adds to that one), all in one write of the local file; the kills added.
    // A name the file cannot hold is passed over; nothing to add writes nothing. A refused
    // write raises TError ("Unable to write to ...") and leaves the file as it was.
    int AddKills(const std::vector<TEntryCount>& kills);
    // The zones of both files, the host file's first, in file order; a zone both hold (or a
    // file holds twice) is listed each time.
    QStringList ZoneNames() const;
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
    // The merge writes each file once. The new values are first kept, on disk, in a merge
    // record of the user's own (see MergeRecordPath); a merge cut off by a crash is finished
    // from it by FinishCutMerge. markMerged, when given, is called before any file is
    // written; its false refuses the merge, which then writes nothing.
    using TMergeProgress = std::function<bool(int done, int total)>;
    void DoMerge(const TMergeProgress& progress = {}, const std::function<bool()>& markMerged = {});
    // Finishes a merge that a crash cut off; false when there was none. Raises what a refused
    // write raises, the record then staying for the next try.
    bool FinishCutMerge();
    // Empty without a local data folder of the user's.
    QString MergeRecordPath() const;

private:
    struct TMergedEntry
    {
        QString Zone;
        QString Creature;
        int HostKills = 0;
        // What the host file held before, put back when the local file refuses the merge.
        std::optional<QString> HostBefore;
    };
    void UseWritableHostFile();
    void RemoveMergeRecord() const;
    void WriteMerged(const std::vector<TMergedEntry>& entries);

    QString FProgramFile;
    TFileLayout FLayout;
    std::unique_ptr<TIniFile> dataHostIni;
    std::unique_ptr<TIniFile> dataLocalIni;
};
