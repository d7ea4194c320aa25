// The program's start up to its first page request: the workspace made on the files (the
// journal opened, what it holds and the data file lacks applied) and the main window built,
// whose last steps ask the browser for the start page. On the files of two years' play
// (5,000 zones of 15 creature types, a journal of 1,000,000 kills since the last merge),
// beside its floor: the same start on empty files.

#include "HuntingFiles.h"
#include "MemorySecretStore.h"
#include "core/Workspace.h"
#include "gui/main/MainWindow.h"

#include <benchmark/benchmark.h>

#include <memory>

namespace {

class TStart
{
public:
    explicit TStart(const THuntingFiles& files)
        : FWorkspace(files.ProgramFile(), TFileLayout(), FSecrets), FWindow(FWorkspace)
    {}

private:
    TMemorySecretStore FSecrets;
    TWorkspace FWorkspace;
    TMainWindow FWindow;
};

void StartUp(benchmark::State& state, const THuntingFiles& files)
{
    // The browser engine's first start in a process, and the disk's first read of the files,
    // are not the figure's.
    std::make_unique<TStart>(files).reset();
    for (auto _ : state) {
        auto start = std::make_unique<TStart>(files);
        state.PauseTiming();
        start.reset();
        state.ResumeTiming();
    }
}

void BM_StartUp(benchmark::State& state)
{
    static const THuntingFiles files(5000, 1000000);
    StartUp(state, files);
}
BENCHMARK(BM_StartUp)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(5)
    ->Name("BM_StartUp/5000_zones/1M_journal");

// The same files without the journal: what of the figure the zones and counts take.
void BM_StartUp_NoJournal(benchmark::State& state)
{
    static const THuntingFiles files(5000, 0);
    StartUp(state, files);
}
BENCHMARK(BM_StartUp_NoJournal)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(5)
    ->Name("BM_StartUp/5000_zones/no_journal");

void BM_StartUp_Floor(benchmark::State& state)
{
    static const THuntingFiles files(0, 0);
    StartUp(state, files);
}
BENCHMARK(BM_StartUp_Floor)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(5)
    ->Name("BM_StartUp_Floor/empty_files");

} // namespace
