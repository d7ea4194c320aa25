#include "core/Workspace.h"

#include "core/Error.h"
#include "core/backup/Backups.h"
#include "core/counting/KillJournal.h"
#include "core/counting/KillRecorder.h"
#include "core/data/KillCounts.h"
#include "core/data/ZoneCatalogue.h"
#include "core/service/DataService.h"
#include "core/settings/Settings.h"

#include <QDateTime>
#include <QStringList>

TWorkspace::TWorkspace(const QString& programFile, const TFileLayout& layout, TSecretStore& secrets,
                       TClock clock)
    : FProgramFile(programFile), FLayout(layout), FSecrets(secrets),
      FClock(clock ? std::move(clock) : TClock(&QDateTime::currentMSecsSinceEpoch))
{
    FBackups = std::make_unique<TBackups>(programFile, layout,
                                          TKillJournal::FileNameFor(programFile, layout), FClock);
    // Before any file is read: a restore cut short leaves the old or the restored files.
    try {
        FBackups->FinishRestore();
    } catch (const TError& error) {
        FOpenNote = error.Message();
    }
    FSettings = std::make_unique<TSettings>(programFile, secrets, layout);
    FSettings->ReadValues();
    FData = std::make_unique<TKillCounts>(programFile, layout);
    // The windows' reader of the journal, opened before the service opens its own: the file
    // as it was before its upgrade stays in a backup, and a backup that cannot be made is no
    // reason to keep the journal closed.
    FJournal = std::make_unique<TKillJournal>(programFile, layout, [this] {
        try {
            FBackups->BackUp();
        } catch (const TError&) {
        }
    });
    if (!FJournal->OpenNote().isEmpty())
        FOpenNote =
            FOpenNote.isEmpty() ? FJournal->OpenNote() : FOpenNote + u'\n' + FJournal->OpenNote();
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
    FJournal.reset();
    FData.reset();
    FSettings.reset();
    FBackups.reset();
}

QString TWorkspace::JournalNote() const
{
    // Both openings of the journal may find the same trouble: told once.
    QStringList notes = FOpenNote.split(u'\n') + FService->OpenNote().split(u'\n');
    notes.removeAll(QString());
    notes.removeDuplicates();
    return notes.join(u'\n');
}
