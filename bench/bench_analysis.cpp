// The data analysis window on 500, 5,000 and 50,000 catalogued zones of 15 creature types,
// shown at its designed size, each figure beside its floor: a plain QTreeView over a
// QStandardItemModel that holds the same rows and texts, of the window's list's size, sorted
// and painted. The creature types are those the setting AnalyzeCreatures lists, so every
// cell fills ("Best" and "2nd Best" by default).

#include "HuntingFiles.h"
#include "MemorySecretStore.h"
#include "core/data/CountsSnapshot.h"
#include "core/data/KillCounts.h"
#include "core/data/ZoneCatalogue.h"
#include "core/settings/Settings.h"
#include "gui/analysis/DlgAnalyze.h"

#include <benchmark/benchmark.h>

#include <QAbstractItemModel>
#include <QCoreApplication>
#include <QHeaderView>
#include <QPushButton>
#include <QStandardItemModel>
#include <QTreeView>

#include <algorithm>
#include <functional>
#include <map>
#include <memory>

namespace {

// The first creature column, when the window shows one per type.
constexpr int FirstShareColumn = 4;
constexpr int ShareRole = Qt::UserRole + 1;

// What the window is made on: its settings (one column per creature type when asked), the
// zone catalogue and the counts, read once as the program holds them in memory.
class TAnalysisSources
{
public:
    TAnalysisSources(const THuntingFiles& files, bool shareColumns)
        : FSettings(files.ProgramFile(), FSecrets), FZones(files.ProgramFile()),
          FCounts(TCountsSnapshot::Read(TKillCounts(files.ProgramFile())))
    {
        FSettings.ReadValues();
        FSettings.BestHuntingColumns = !shareColumns;
    }

    std::unique_ptr<TDlgAnalyze> OpenWindow()
    {
        auto window = std::make_unique<TDlgAnalyze>(
            FSettings, FZones, [this] { return FCounts; }, nullptr);
        window->show();
        // Shown (exposed) before it can paint.
        QCoreApplication::processEvents();
        List(*window).viewport()->repaint();
        return window;
    }

    static QTreeView& List(TDlgAnalyze& window) { return *window.findChild<QTreeView*>(); }
    const TSettings& Settings() const { return FSettings; }

private:
    TMemorySecretStore FSecrets;
    TSettings FSettings;
    TZoneCatalogue FZones;
    std::shared_ptr<const TCountsSnapshot> FCounts;
};

// The rows and texts of a list, as the floor holds them.
struct TListTexts
{
    int Columns = 0;
    std::vector<QStringList> Rows;
    QSize Size;
    int SortColumn = 0;
    Qt::SortOrder SortOrder = Qt::AscendingOrder;
};

TListTexts TextsOf(QTreeView& list)
{
    TListTexts texts;
    const QAbstractItemModel& model = *list.model();
    texts.Columns = model.columnCount();
    texts.Rows.reserve(size_t(model.rowCount()));
    for (int row = 0; row < model.rowCount(); ++row) {
        QStringList cells;
        for (int column = 0; column < texts.Columns; ++column)
            cells.append(model.index(row, column).data().toString());
        texts.Rows.push_back(cells);
    }
    texts.Size = list.size();
    texts.SortColumn = std::max(0, list.header()->sortIndicatorSection());
    texts.SortOrder = list.header()->sortIndicatorOrder();
    return texts;
}

const TListTexts& WindowTexts(int zones)
{
    static std::map<int, TListTexts> read;
    auto found = read.find(zones);
    if (found == read.end()) {
        TAnalysisSources sources(THuntingFiles::WithoutJournal(zones), false);
        const std::unique_ptr<TDlgAnalyze> window = sources.OpenWindow();
        found = read.emplace(zones, TextsOf(TAnalysisSources::List(*window))).first;
    }
    return found->second;
}

// The floor's model: the texts, and in the share columns the share as a number too.
std::unique_ptr<QStandardItemModel> FloorModel(const TListTexts& texts)
{
    auto model = std::make_unique<QStandardItemModel>(int(texts.Rows.size()), texts.Columns);
    for (int row = 0; row < int(texts.Rows.size()); ++row) {
        for (int column = 0; column < texts.Columns; ++column) {
            auto* item = new QStandardItem(texts.Rows[size_t(row)][column]);
            if (column >= FirstShareColumn)
                item->setData(item->text().toDouble(), ShareRole);
            model->setItem(row, column, item);
        }
    }
    return model;
}

void ShowFloor(QTreeView& view, QStandardItemModel& model, const TListTexts& texts)
{
    view.setRootIsDecorated(false);
    view.setUniformRowHeights(true);
    view.resize(texts.Size);
    view.setModel(&model);
    view.show();
    // Shown (exposed) before it can paint.
    QCoreApplication::processEvents();
    model.sort(texts.SortColumn, texts.SortOrder);
    view.viewport()->repaint();
}

void SizeCounters(benchmark::State& state, const QSize& size, qint64 rows)
{
    state.counters["list_w"] = size.width();
    state.counters["list_h"] = size.height();
    state.counters["rows"] = double(rows);
}

// The window made, its rows read and listed, shown and painted.
void BM_AnalysisOpen(benchmark::State& state)
{
    TAnalysisSources sources(THuntingFiles::WithoutJournal(int(state.range(0))), false);
    QSize size;
    qint64 rows = 0;
    for (auto _ : state) {
        const std::unique_ptr<TDlgAnalyze> window = sources.OpenWindow();
        state.PauseTiming();
        size = TAnalysisSources::List(*window).size();
        rows = TAnalysisSources::List(*window).model()->rowCount();
        window->hide();
        state.ResumeTiming();
    }
    SizeCounters(state, size, rows);
}

// Its floor: a view and a model of the same rows and texts made, sorted by the window's
// sort column and painted. (A sorted QStandardItemModel of this Qt takes time quadratic in
// its rows to go, so the floor's models go outside the timing.)
void BM_AnalysisOpen_Floor(benchmark::State& state)
{
    const TListTexts& texts = WindowTexts(int(state.range(0)));
    for (auto _ : state) {
        std::unique_ptr<QStandardItemModel> model = FloorModel(texts);
        auto view = std::make_unique<QTreeView>();
        ShowFloor(*view, *model, texts);
        state.PauseTiming();
        view.reset();
        model.reset();
        state.ResumeTiming();
    }
    SizeCounters(state, texts.Size, qint64(texts.Rows.size()));
}

// The open window's Refresh: its rows read and listed again, painted.
void BM_AnalysisRefresh(benchmark::State& state)
{
    TAnalysisSources sources(THuntingFiles::WithoutJournal(int(state.range(0))), false);
    const std::unique_ptr<TDlgAnalyze> window = sources.OpenWindow();
    QTreeView& list = TAnalysisSources::List(*window);
    for (auto _ : state) {
        window->BtnRefresh->click();
        list.viewport()->repaint();
    }
    SizeCounters(state, list.size(), list.model()->rowCount());
}

// Its floor: the shown view given a new model of the same rows and texts, sorted, painted.
void BM_AnalysisRefresh_Floor(benchmark::State& state)
{
    const TListTexts& texts = WindowTexts(int(state.range(0)));
    QTreeView view;
    std::unique_ptr<QStandardItemModel> model = FloorModel(texts);
    ShowFloor(view, *model, texts);
    for (auto _ : state) {
        std::unique_ptr<QStandardItemModel> next = FloorModel(texts);
        view.setModel(next.get());
        next->sort(texts.SortColumn, texts.SortOrder);
        view.viewport()->repaint();
        state.PauseTiming();
        model = std::move(next);
        state.ResumeTiming();
    }
    view.setModel(nullptr);
    SizeCounters(state, texts.Size, qint64(texts.Rows.size()));
}

// A click on a share column's header (one column per creature type), which sorts every row
// by it, each click the other way round, and the paint.
void BM_AnalysisSortByShare(benchmark::State& state)
{
    TAnalysisSources sources(THuntingFiles::WithoutJournal(int(state.range(0))), true);
    const std::unique_ptr<TDlgAnalyze> window = sources.OpenWindow();
    QTreeView& list = TAnalysisSources::List(*window);
    QHeaderView& header = *list.header();
    qint64 flipped = 0;
    for (auto _ : state) {
        const bool descending = sources.Settings().AnalyzeScreenSortDescending;
        // The header's own signal of a click: clicks as fast as these would be double ones.
        emit header.sectionClicked(FirstShareColumn);
        list.viewport()->repaint();
        flipped += sources.Settings().AnalyzeScreenSortDescending != descending;
    }
    SizeCounters(state, list.size(), list.model()->rowCount());
    // Proof that the clicks sorted by the share column, each the other way round.
    state.counters["sort_column"] = sources.Settings().AnalyzeScreenSortColumn;
    state.counters["flips_per_click"] = double(flipped) / double(state.iterations());
}

// Its floor: the same shares sorted as numbers, by a plain view's model of the same rows
// sorting on a numeric role, each time the other way round, and the paint.
void BM_AnalysisSortByShare_Floor(benchmark::State& state)
{
    TAnalysisSources sources(THuntingFiles::WithoutJournal(int(state.range(0))), true);
    TListTexts texts;
    {
        const std::unique_ptr<TDlgAnalyze> window = sources.OpenWindow();
        texts = TextsOf(TAnalysisSources::List(*window));
    }
    const std::unique_ptr<QStandardItemModel> model = FloorModel(texts);
    model->setSortRole(ShareRole);
    QTreeView view;
    ShowFloor(view, *model, texts);
    Qt::SortOrder order = Qt::DescendingOrder;
    for (auto _ : state) {
        model->sort(FirstShareColumn, order);
        order = order == Qt::AscendingOrder ? Qt::DescendingOrder : Qt::AscendingOrder;
        view.viewport()->repaint();
    }
    SizeCounters(state, texts.Size, qint64(texts.Rows.size()));
}

// And the bare sort of those numbers: std::sort of the column's doubles.
void BM_AnalysisSortByShare_Floor_Doubles(benchmark::State& state)
{
    TAnalysisSources sources(THuntingFiles::WithoutJournal(int(state.range(0))), true);
    std::vector<double> shares;
    {
        const std::unique_ptr<TDlgAnalyze> window = sources.OpenWindow();
        const QAbstractItemModel& model = *TAnalysisSources::List(*window).model();
        for (int row = 0; row < model.rowCount(); ++row)
            shares.push_back(model.index(row, FirstShareColumn).data().toDouble());
    }
    bool descending = true;
    for (auto _ : state) {
        std::vector<double> sorted = shares;
        if (descending)
            std::sort(sorted.begin(), sorted.end(), std::greater<>());
        else
            std::sort(sorted.begin(), sorted.end());
        descending = !descending;
        benchmark::DoNotOptimize(sorted.data());
    }
    state.counters["rows"] = double(shares.size());
}

void Sizes(benchmark::internal::Benchmark* benchmark)
{
    benchmark->Arg(500)->Arg(5000)->Arg(50000)->ArgName("zones")->Unit(benchmark::kMillisecond);
}

BENCHMARK(BM_AnalysisOpen)->Apply(Sizes);
BENCHMARK(BM_AnalysisOpen_Floor)->Apply(Sizes);
BENCHMARK(BM_AnalysisRefresh)->Apply(Sizes);
BENCHMARK(BM_AnalysisRefresh_Floor)->Apply(Sizes);
BENCHMARK(BM_AnalysisSortByShare)->Apply(Sizes);
BENCHMARK(BM_AnalysisSortByShare_Floor)->Apply(Sizes);
BENCHMARK(BM_AnalysisSortByShare_Floor_Doubles)->Apply(Sizes);

} // namespace
