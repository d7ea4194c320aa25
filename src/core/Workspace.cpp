#include "core/Workspace.h"

#include "core/data/Config.h"
#include "core/data/DataConfig.h"
#include "core/data/ZoneConfig.h"
#include "core/hunting/KillRecorder.h"
#include "core/journal/KillJournal.h"

#include <QDateTime>

TWorkspace::TWorkspace(const QString& programFile, const TFileLayout& layout, TSecretStore& secrets,
                       TClock clock)
    : FProgramFile(programFile), FLayout(layout), FSecrets(secrets),
      FClock(clock ? std::move(clock) : TClock(&QDateTime::currentMSecsSinceEpoch))
{
    FConfig = std::make_unique<TConfig>(programFile, secrets, layout);
    FConfig->ReadValues();
    FData = std::make_unique<TDataConfig>(programFile, layout);
    FData->Initialize();
    FJournal = std::make_unique<TKillJournal>(programFile, layout);
    FJournalNote = FJournal->Initialize();
    FSessionStart = FClock();
    FZones = std::make_unique<TZoneConfig>(programFile, layout);
    FZones->Initialize();
    // The recorder writes through files of its own on its writer thread; the stores here are
    // the windows' readers (and the merge's writer, which holds the recorder's files).
    FRecorder = std::make_unique<TKillRecorder>(*FConfig, programFile, layout, FClock);
}

TWorkspace::~TWorkspace()
{
    // Waits for the last kill to reach both files.
    FRecorder.reset();
    FZones->Cleanup();
    FZones.reset();
    FJournal->Cleanup();
    FJournal.reset();
    FData->Cleanup();
    FData.reset();
    FConfig.reset();
}
