#pragma once

#include "core/files/FileLayout.h"

#include <QString>

#include <functional>
#include <memory>

class TDataService;
class TSettings;
class TKillRecorder;
class TSecretStore;
class TZoneCatalogue;

// Everything one run of the program works on: where its files live, the settings, the zone
// catalogue, the data service that owns the kill files, and the kill recorder. Made once at
// start (tests make one on temporary files) and handed to each window as it is made; it
// outlives them all.
class TWorkspace
{
public:
    // UTC milliseconds; the journal's times and the session's rates read it.
    using TClock = std::function<qint64()>;

    // Finishes a restore cut short, reads the settings and starts the data service,
    // whose first job opens the kill files. The secret store is not owned.
    TWorkspace(const QString& programFile, const TFileLayout& layout, TSecretStore& secrets,
               TClock clock = {});
    ~TWorkspace();
    TWorkspace(const TWorkspace&) = delete;
    TWorkspace& operator=(const TWorkspace&) = delete;

    const QString& ProgramFile() const { return FProgramFile; }
    const TFileLayout& Layout() const { return FLayout; }
    TSecretStore& Secrets() const { return FSecrets; }
    TSettings& Settings() const { return *FSettings; }
    TZoneCatalogue& Zones() const { return *FZones; }
    TKillRecorder& Recorder() const { return *FRecorder; }
    TDataService& Service() const { return *FService; }
    const TClock& Clock() const { return FClock; }
    // When this run's session began: the workspace was made then.
    qint64 SessionStart() const { return FSessionStart; }
    // What opening the files had to tell the player (a restore cut short that was finished,
    // rolled back or could not be finished, the journal's trouble); empty when all was well. Whole once the service's Opened was
    // delivered.
    QString JournalNote() const;

private:
    QString FProgramFile;
    TFileLayout FLayout;
    TSecretStore& FSecrets;
    TClock FClock;
    // Made in this order, released in the reverse one.
    std::unique_ptr<TSettings> FSettings;
    std::unique_ptr<TZoneCatalogue> FZones;
    std::unique_ptr<TDataService> FService;
    std::unique_ptr<TKillRecorder> FRecorder;
    // What the opening here had to tell, before the service's own.
    QString FOpenNote;
    qint64 FSessionStart = 0;
};
