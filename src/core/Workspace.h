#pragma once

#include "core/files/FileLayout.h"

#include <QString>
#include <QStringList>

#include <functional>
#include <memory>

class TBackups;
class TSettings;
class TKillCounts;
class TKillJournal;
class TKillRecorder;
class TSecretStore;
class TZoneCatalogue;

// Everything one run of the program works on: where its files live, the settings, the kill
// data, the zone catalogue, the journal and the kill recorder. Made once at start (tests make
// one on temporary files) and handed to each window as it is made; it outlives them all.
class TWorkspace
{
public:
    // UTC milliseconds; the journal's times and the session's rates read it.
    using TClock = std::function<qint64()>;

    // Reads the settings and opens every store. The secret store is not owned.
    TWorkspace(const QString& programFile, const TFileLayout& layout, TSecretStore& secrets,
               TClock clock = {});
    ~TWorkspace();
    TWorkspace(const TWorkspace&) = delete;
    TWorkspace& operator=(const TWorkspace&) = delete;

    const QString& ProgramFile() const { return FProgramFile; }
    const TFileLayout& Layout() const { return FLayout; }
    TSecretStore& Secrets() const { return FSecrets; }
    TSettings& Settings() const { return *FSettings; }
    TKillCounts& Data() const { return *FData; }
    TZoneCatalogue& Zones() const { return *FZones; }
    TKillJournal& Journal() const { return *FJournal; }
    TKillRecorder& Recorder() const { return *FRecorder; }
    TBackups& Backups() const { return *FBackups; }
    const TClock& Clock() const { return FClock; }
    // When this run's session began: the journal was opened then.
    qint64 SessionStart() const { return FSessionStart; }
    // What a restore brought: the files it replaced, what reopening the journal had to tell
    // the player, and why it failed (empty when it did not).
    struct TRestoreOutcome
    {
        QStringList Restored;
        QString JournalNote;
        QString Failure;
    };
    // Replaces the files by a backup's, the journal closed meanwhile, then reads the
    // settings again: what the windows close with is written back and must be what was
    // restored. The journal reopens whether or not the restore went through.
    TRestoreOutcome RestoreBackup(const QString& folder);

    // What opening the files had to tell the player (a restore that could not be finished,
    // the journal's trouble); empty when all was well.
    const QString& JournalNote() const { return FJournalNote; }

private:
    QString FProgramFile;
    TFileLayout FLayout;
    TSecretStore& FSecrets;
    TClock FClock;
    // Made in this order, released in the reverse one.
    std::unique_ptr<TBackups> FBackups;
    std::unique_ptr<TSettings> FSettings;
    std::unique_ptr<TKillCounts> FData;
    std::unique_ptr<TKillJournal> FJournal;
    std::unique_ptr<TZoneCatalogue> FZones;
    std::unique_ptr<TKillRecorder> FRecorder;
    QString FJournalNote;
    qint64 FSessionStart = 0;
};
