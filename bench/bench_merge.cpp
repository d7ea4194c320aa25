// The merge of the local data into the host file, of 3,000 entries (200 zones of 15
// creature types) and of 75,000 (5,000 zones), as the preferences' "Merge local to Host"
// button runs it with its progress window (the data service backs the files up, then
// merges), beside its floor: the same merge of the service without a progress window. Both
// answer the merge's two questions, so the figure and its floor differ only by the progress
// window.

#include "HuntingFiles.h"
#include "MemorySecretStore.h"
#include "ModalWindows.h"
#include "core/Workspace.h"
#include "core/service/DataService.h"
#include "gui/settings/DlgPreferences.h"

#include <benchmark/benchmark.h>

#include <QAbstractButton>
#include <QEventLoop>
#include <QMessageBox>

#include <memory>

namespace {

constexpr int CreatureTypes = 15;

// The merge's two questions: the first answered OK, the second as asked.
void AnswerQuestions(bool merge)
{
    WhenModalOf<QMessageBox>([merge](QMessageBox* box) {
        WhenModalOf<QMessageBox>([merge](QMessageBox* second) {
            second->button(merge ? QMessageBox::Ok : QMessageBox::Cancel)->click();
        });
        box->button(QMessageBox::Ok)->click();
    });
}

// A workspace on the files as hunting left them, opened, and the preferences shown on it.
class TPreferencesOnFiles
{
public:
    explicit TPreferencesOnFiles(const THuntingFiles& files)
        : FWorkspace((files.RewriteDataFiles(), files.ProgramFile()), TFileLayout(), FSecrets),
          FDialog(FWorkspace.Settings(), FWorkspace.Service(), nullptr)
    {
        FWorkspace.Service().Drain();
        FDialog.show();
    }

    TWorkspace& Workspace() { return FWorkspace; }
    TDlgPreferences& Dialog() { return FDialog; }

private:
    TMemorySecretStore FSecrets;
    TWorkspace FWorkspace;
    TDlgPreferences FDialog;
};

void Entries(benchmark::State& state)
{
    state.counters["entries"] = double(state.range(0) * CreatureTypes);
}

// The button's merge, its progress window updated as it goes, until the dialog has taken
// its end.
void BM_MergeWithProgress(benchmark::State& state)
{
    const THuntingFiles& files = THuntingFiles::WithoutJournal(int(state.range(0)));
    for (auto _ : state) {
        state.PauseTiming();
        auto preferences = std::make_unique<TPreferencesOnFiles>(files);
        AnswerQuestions(true);
        TDataService& service = preferences->Workspace().Service();
        // Connected after the dialog's own handler: the merge has ended for the player once
        // the dialog has shown its end.
        QEventLoop merging;
        bool ended = false;
        QObject::connect(&service, &TDataService::MergeFinished, &merging, [&] {
            ended = true;
            merging.quit();
        });
        state.ResumeTiming();
        preferences->Dialog().BtnMergeClick();
        if (!ended)
            merging.exec();
        state.PauseTiming();
        preferences.reset();
        ForgetModalAnswers();
        state.ResumeTiming();
    }
    Entries(state);
}
BENCHMARK(BM_MergeWithProgress)
    ->Arg(200)
    ->Arg(5000)
    ->ArgName("zones")
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3);

// Its floor: the questions answered (the second with Cancel), then the same merge by the
// service, waited for with no progress window.
void BM_MergeWithProgress_Floor(benchmark::State& state)
{
    const THuntingFiles& files = THuntingFiles::WithoutJournal(int(state.range(0)));
    for (auto _ : state) {
        state.PauseTiming();
        auto preferences = std::make_unique<TPreferencesOnFiles>(files);
        AnswerQuestions(false);
        state.ResumeTiming();
        preferences->Dialog().BtnMergeClick();
        TDataService& service = preferences->Workspace().Service();
        QEventLoop merging;
        QObject::connect(&service, &TDataService::MergeFinished, &merging, &QEventLoop::quit);
        service.Merge();
        merging.exec();
        state.PauseTiming();
        preferences.reset();
        ForgetModalAnswers();
        state.ResumeTiming();
    }
    Entries(state);
}
BENCHMARK(BM_MergeWithProgress_Floor)
    ->Arg(200)
    ->Arg(5000)
    ->ArgName("zones")
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3);

} // namespace
