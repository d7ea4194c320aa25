#include "core/Workspace.h"

#include "core/Error.h"
#include "core/backup/Backups.h"
#include "core/counting/KillJournal.h"
#include "core/counting/KillRecorder.h"
#include "core/data/ZoneCatalogue.h"
#include "core/service/DataService.h"
#include "core/settings/Settings.h"

#include <QDateTime>

TWorkspace::TWorkspace(const QString& programFile, const TFileLayout& layout, TSecretStore& secrets,
                       TClock clock)
    : FProgramFile(programFile), FLayout(layout), FSecrets(secrets),
      FClock(clock ? std::move(clock) : TClock(&QDateTime::currentMSecsSinceEpoch))
{
    // Before any file is read: a restore cut short leaves the old or the restored files, and
    // the player hears which with what the opening of the files tells.
    try {
        FOpenNote =
            TBackups(programFile, layout, TKillJournal::FileNameFor(programFile, layout), FClock)
                .FinishRestore();
    } catch (const TError& error) {
        FOpenNote = error.Message();
    }
    FSettings = std::make_unique<TSettings>(programFile, secrets, layout);
    FSettings->ReadValues();
    FSessionStart = FClock();
    FZones = std::make_unique<TZoneCatalogue>(programFile, layout);
    // Its open applies what the journal holds that the data file lacks, on its own thread.
    FService = std::make_unique<TDataService>(programFile, layout, FClock);
    // Before any window hears of a restore: what the windows close with is written back and
    // must be what was restored.
    QObject::connect(FService.get(), &TDataService::RestoreFinished, FService.get(),
                     [this] { FSettings->ReadValues(); });
    FRecorder = std::make_unique<TKillRecorder>(*FSettings, *FService, FClock);
}

TWorkspace::~TWorkspace()
{
    // The service writes the last kills before it goes.
    FRecorder.reset();
    FService.reset();
    FZones.reset();
    FSettings.reset();
}

QString TWorkspace::JournalNote() const
{
    if (FOpenNote.isEmpty() || FService->OpenNote().isEmpty())
        return FOpenNote + FService->OpenNote();
    return FOpenNote + u'\n' + FService->OpenNote();
}
