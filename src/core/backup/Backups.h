#pragma once

#include "core/files/FileLayout.h"

#include <QString>
#include <QStringList>

#include <functional>
#include <optional>
#include <sys/types.h>
#include <vector>

// One backup as the restore window lists it.
struct TBackupInfo
{
    QString Folder;
    qint64 TimeMs = 0; // UTC, from the folder's name
    // Kills the local data file and the journal hold; none when the backup has no such file.
    std::optional<qint64> DataKills;
    std::optional<qint64> JournalKills;
    // The files in use, when it was listed, that the backup holds no copy of: a restore of it
    // removes them.
    QStringList NotHeld;
};

// What a restore did to the files in use.
struct TRestoredFiles
{
    QStringList Replaced;
    // Those the backup holds no copy of.
    QStringList Removed;
};

// Copies of the player's files (settings without the password, local data, the host data in
// use, the kill journal) in a "Backups" folder beside the kill data, one folder per backup
// named by its UTC time ("2026-12-25_05-13-40", "_2" and on for more in one second). The
// clock may have been wrong when a backup was named, so each one also keeps, in "Order.txt",
// its number in the order the backups were made, and whether it was made before a restore.
//
// A backup is made in a hidden folder of its own naming, every file written as TSafeFile
// writes and synced, with a list of the files and their SHA-256 written last, and only then
// renamed to its name: a backup folder is whole or not there. The journal is copied with
// VACUUM INTO on a connection of its own, which reads one consistent snapshot of the file
// while the program goes on writing kills into it; the snapshot, less what the journal's open
// makes again, is kept compressed (gzip, the journal's name with ".gz"), and the list holds
// the compressed file. Beside the list, "Kills.txt" keeps the kills of the data file and the
// journal, so that listing the backups reads nothing else. Backups of older versions, with the
// journal as it was and no counts beside, are listed, checked and restored as well.
//
// Kept: every backup of the 7 latest days that have backups, of the older ones the latest of
// each of the 4 latest weeks (Monday to Sunday, UTC) that have backups and lie wholly before
// those days, and every backup made before a restore. The backups are taken newest first in
// the order they were made, and none is taken as of a later day than one made after it: a
// clock that ran fast never makes a backup outlast those made after it, and the newest is
// always kept. Backups of older versions, which keep no number, count as made before the
// numbered ones, in the order of their names. Nothing else in the folder is touched: only a
// folder whose name is exactly of a backup's form and that holds this program's list of its
// files is ever removed, and links are never followed.
//
// A restore checks the backup whole first (a compressed journal is expanded where it is
// staged and checked there), then stages its files beside the files they replace, each with
// the permissions of the file in use it replaces (or those this program makes that file
// with), backs up the current files, and writes a plan (the point from which the restored
// set wins) before renaming the staged files over the old ones and removing those the backup
// holds no copy of. FinishRestore, called before any store opens its file, completes a plan
// that a crash cut short, or removes staged files that never got a plan: the files are then
// either all the old ones or all the restored ones. A plan that cannot be read is no ground
// to guess from: its staged files are kept, and the player is told.
class TBackups
{
public:
    // Milliseconds since 1970, UTC.
    using TClock = std::function<qint64()>;
    // For tests: called after each step of a restore that leaves something on disk, where a
    // crash may end it.
    using TRestoreStep = std::function<void()>;

    // The files are those of the layout in use; journalFile is the journal's own name for its file.
    TBackups(const QString& programFile, const TFileLayout& layout, const QString& journalFile,
             TClock clock, TRestoreStep restoreStep = {});

    QString Folder() const;

    // Makes a backup and applies the keep rule; returns the backup's folder, which the rule
    // keeps. A backup that cannot be written raises TError and leaves no part of itself.
    QString BackUp();
    // A backup when this UTC day has none yet. Tried once a day per object: a failure is not
    // tried again at every kill. True when one was made.
    bool BackUpDaily();

    // Newest first.
    std::vector<TBackupInfo> List() const;
    // The same counts for the files in use, to tell the difference to now.
    TBackupInfo Current() const;

    // Empty when the backup can be restored, else what is wrong with it: every listed file
    // has its SHA-256, the INI files read, and the journal (expanded when compressed, where a
    // restore stages it, and removed again) passes SQLite's integrity check.
    QString Check(const QString& backupFolder) const;
    // Replaces the files in use by those of the backup, after a backup of them, and removes
    // those it holds no copy of; removable names the files the player agreed to lose so (the
    // backup's NotHeld as listed). Raises TError, with nothing replaced, when the backup fails
    // its check, would remove a file not in removable, or a step before the plan fails; one
    // after it is finished by the next FinishRestore. The journal must be closed meanwhile.
    TRestoredFiles Restore(const QString& backupFolder, const QStringList& removable = {});
    // What the player should hear of a restore cut short: that it was finished, rolled back,
    // or cannot be finished as its plan is damaged; empty when there was none. Raises TError
    // when a plan cannot be carried out now (the next start tries again). Also removes what a
    // backup killed on its way left.
    QString FinishRestore();

private:
    struct TFile
    {
        QString Source; // where it is read from to back it up
        QString Target; // where a restore puts it
        QString NameInBackup;
        bool IsJournal = false;
        bool IsSettings = false;
        // The permissions this program makes the file with (the umask applies).
        mode_t NewFileMode = 0666;
    };
    // A backup of this program's making, as its folder tells of it.
    struct TMade
    {
        QString Name;
        qint64 TimeMs = 0;  // from the name
        int NameNumber = 1; // from the name: 2 on for more in one second
        qint64 Order = 0;   // in the order made, from 1; 0 for a backup of an older version
        bool BeforeRestore = false;
    };
    std::vector<TFile> Files() const;
    QString PlanFileName() const;
    // Newest first, in the order they were made.
    std::vector<TMade> MadeBackups() const;
    QString MakeBackup(bool beforeRestore);
    void Prune();
    // What a backup killed on its way left behind.
    void SweepUnfinishedBackups() const;
    TBackupInfo Describe(const QString& folder) const;
    // The file a backup lists under the name; compressed tells the journal's compressed copy.
    static const TFile* FileListedAs(const std::vector<TFile>& files, const QString& name,
                                     bool& compressed);
    // Check, leaving a compressed journal expanded where it is staged.
    QString CheckAndExpand(const QString& backupFolder) const;
    // The files in use that the backup's list does not hold.
    QStringList NotHeld(const QString& backupFolder) const;

    QString FProgramFile;
    TFileLayout FLayout;
    QString FJournalFile;
    TClock FClock;
    TRestoreStep FRestoreStep;
    qint64 FTriedDay = -1;
};
