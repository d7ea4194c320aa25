#include "core/Workspace.h"

#include "core/Error.h"
#include "core/backup/Backups.h"
#include "core/counting/JournalReplay.h"
#include "core/counting/KillJournal.h"
#include "core/counting/KillRecorder.h"
#include "core/data/KillCounts.h"
#include "core/data/ZoneCatalogue.h"
#include "core/settings/Settings.h"

#include <QDateTime>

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
        FJournalNote = error.Message();
    }
    FSettings = std::make_unique<TSettings>(programFile, secrets, layout);
    FSettings->ReadValues();
    FData = std::make_unique<TKillCounts>(programFile, layout);
    // The file as it was before its upgrade stays in a backup; a backup that cannot be made
    // is no reason to keep the journal closed.
    FJournal = std::make_unique<TKillJournal>(programFile, layout, [this] {
        try {
            FBackups->BackUp();
        } catch (const TError&) {
        }
    });
    const auto tell = [this](const QString& note) {
        if (!note.isEmpty())
            FJournalNote = FJournalNote.isEmpty() ? note : FJournalNote + u'\n' + note;
    };
    tell(FJournal->OpenNote());
    // A kill journaled before a crash let the data file take it is counted now.
    tell(ReapplyJournalToData(*FJournal, *FData).Problem);
    FSessionStart = FClock();
    FZones = std::make_unique<TZoneCatalogue>(programFile, layout);
    // The recorder writes through files of its own on its writer thread; the stores here are
    // the windows' readers (and the merge's writer, which holds the recorder's files).
    FRecorder = std::make_unique<TKillRecorder>(*FSettings, programFile, layout, FClock);
}

TWorkspace::TRestoreOutcome TWorkspace::RestoreBackup(const QString& folder)
{
    TRestoreOutcome outcome;
    outcome.JournalNote = FJournal->ClosedWhile([&] {
        try {
            outcome.Restored = FBackups->Restore(folder);
        } catch (const TError& error) {
            outcome.Failure = error.Message();
        }
    });
    FSettings->ReadValues();
    return outcome;
}

TWorkspace::~TWorkspace()
{
    // Waits for the last kill to reach both files.
    FRecorder.reset();
    FZones.reset();
    FJournal.reset();
    FData.reset();
    FSettings.reset();
    FBackups.reset();
}
