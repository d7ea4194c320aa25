// The kill journal: what writing a kill's time adds to counting the kill, and what the
// session window's refresh costs on the journal of two years of heavy play (1,000,000 kills
// in 200 zones of 15 creature types), beside its floor: the same times read through SQLite's
// own interface.

#include "HuntingFiles.h"
#include "MemorySecretStore.h"
#include "core/counting/KillJournal.h"
#include "core/data/KillCounts.h"
#include "core/service/DataService.h"
#include "core/settings/Settings.h"
#include "core/views/SessionLogic.h"
#include "gui/session/DlgSession.h"

#include <benchmark/benchmark.h>

#include <QComboBox>
#include <QCoreApplication>
#include <QDateTime>
#include <QFile>
#include <QTemporaryDir>

#include <sqlite3.h>

#include <memory>
#include <stdexcept>
#include <vector>

namespace {

const int ZoneCount = 30;
const int CreaturesPerZone = 12;
const int HuntedZones = 200;
const int JournalRows = 1000000;
const qint64 DayMs = 24 * 3600000LL;
const qint64 HourMs = 3600000LL;
const qint64 Now = QDateTime(QDate(2026, 3, 10), QTime(20, 0), Qt::UTC).toMSecsSinceEpoch();

QString ZoneName(int zone)
{
    return THuntingFiles::RealisticZoneName(zone);
}

QString CreatureName(int creature)
{
    return QStringLiteral("Creature Type %1").arg(creature);
}

const char* SpanName(int64_t span)
{
    static const char* const names[] = {"session", "today", "last 7 days", "all time"};
    return names[span];
}

// A kill counted in the local data file, then its time written to the journal.
void BM_CountedKill(benchmark::State& state)
{
    const bool withJournal = state.range(0) != 0;
    QTemporaryDir dir;
    const QString program = dir.filePath("QuillmoorLogger");
    TKillCounts data(program);
    TKillJournal journal(program);
    if (!journal.OpenNote().isEmpty())
        throw std::runtime_error("cannot open the benchmark's journal");
    // A local data file of a well-played game, so the count costs what it costs in play.
    for (int zone = 0; zone < ZoneCount; ++zone) {
        for (int creature = 0; creature < CreaturesPerZone; ++creature)
            data.AddValue(ZoneName(zone), CreatureName(creature));
    }
    int call = 0;
    QString note;
    for (auto _ : state) {
        const QString zone = ZoneName(call % ZoneCount);
        const QString creature = CreatureName(call / ZoneCount % CreaturesPerZone);
        data.AddValue(zone, creature);
        if (withJournal)
            journal.Append({Now + call, QStringLiteral("1201"), zone, creature, false}, note);
        ++call;
    }
    state.SetLabel(withJournal ? "count and journal" : "count alone");
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_CountedKill)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

// The journal's part of a counted kill on its own.
void BM_JournalAppend(benchmark::State& state)
{
    QTemporaryDir dir;
    TKillJournal journal(dir.filePath("QuillmoorLogger"));
    if (!journal.OpenNote().isEmpty())
        throw std::runtime_error("cannot open the benchmark's journal");
    int call = 0;
    QString note;
    for (auto _ : state) {
        journal.Append({Now + call, QStringLiteral("1201"), ZoneName(call % ZoneCount),
                        CreatureName(call / ZoneCount % CreaturesPerZone), false},
                       note);
        ++call;
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_JournalAppend)->Unit(benchmark::kMicrosecond);

// The journal of two years, written once per run (the rows in one transaction, so the
// set-up stays short), beside the data files it agrees with.
class TBigJournal
{
public:
    // Made at the first call; gone with the application object, which the service's
    // thread needs to stop.
    static TBigJournal& Instance()
    {
        static TBigJournal* const journal = [] {
            qAddPostRoutine([] { delete journal; });
            return new TBigJournal;
        }();
        return *journal;
    }
    const THuntingFiles& Files() const { return FFiles; }
    TKillJournal& Journal() { return *FJournal; }
    // The service that reads the journal for the session window.
    TDataService& Service() { return *FService; }
    // Settings on the journal's folder, for the session window.
    TSettings& Settings() { return *FSettings; }
    // The journal's last kill; "now" for every span.
    qint64 Now() const { return FFiles.LastKillMs(); }
    TJournalKill Kill(qint64 timeMs, int zone, int creature) const
    {
        return {timeMs, QStringLiteral("1201"), FFiles.ZoneName(zone),
                FFiles.CreatureTypes()[creature], false};
    }

private:
    TBigJournal()
        : FFiles(HuntedZones, JournalRows),
          FJournal(std::make_unique<TKillJournal>(FFiles.ProgramFile())),
          FService(std::make_unique<TDataService>(FFiles.ProgramFile(), TFileLayout(),
                                                  [this] { return Now(); })),
          FSettings(std::make_unique<TSettings>(FFiles.ProgramFile(), FSecrets))
    {
        FService->Drain();
        FSettings->ReadValues();
    }

    THuntingFiles FFiles;
    std::unique_ptr<TKillJournal> FJournal;
    std::unique_ptr<TDataService> FService;
    TMemorySecretStore FSecrets;
    std::unique_ptr<TSettings> FSettings;
};

// The data of one refresh: the list's rows, the kills chart's slots, the shares of a zone.
void BM_SessionData(benchmark::State& state)
{
    const auto span = TSessionSpan(state.range(0));
    TBigJournal& big = TBigJournal::Instance();
    TKillJournal& journal = big.Journal();
    const qint64 sessionStart = big.Now() - 3 * HourMs;
    // The session: the kills of its three hours, the journal's last rows.
    qint64 sessionRow = journal.LastRow().value_or(0);
    for (const TZoneCreatureKills& row : journal.KillsByZoneCreature(sessionStart, big.Now() + 1))
        sessionRow -= row.Kills;
    for (auto _ : state) {
        TSessionTally tally;
        tally.Load(journal, SessionSpanRange(span, big.Now(), sessionStart, journal.FirstKillTime(),
                                             sessionRow));
        benchmark::DoNotOptimize(tally.ZoneShares(tally.LatestZone()).size());
        benchmark::DoNotOptimize(tally.TotalKills());
    }
    state.SetLabel(SpanName(state.range(0)));
}
BENCHMARK(BM_SessionData)->DenseRange(0, 3)->Unit(benchmark::kMillisecond);

// The whole refresh of the window, shown at its designed size: the data, the list and both
// charts, painted.
void BM_SessionWindowRefresh(benchmark::State& state)
{
    TBigJournal& big = TBigJournal::Instance();
    TDlgSession dialog(
        big.Settings(), big.Service(), [&big] { return big.Now(); }, big.Now() - 3 * HourMs,
        nullptr);
    dialog.CbxSpan->setCurrentIndex(int(state.range(0)));
    // The session holds the kills counted since the service opened the journal: none here,
    // so its refresh is that of a program just started.
    // The window as the player has it: shown, its first read done; each refresh answered
    // and painted.
    big.Service().Drain();
    dialog.show();
    // Shown (exposed) before it can paint.
    QCoreApplication::processEvents();
    dialog.repaint();
    for (auto _ : state) {
        dialog.Refresh();
        big.Service().Drain();
        dialog.repaint();
    }
    state.SetLabel(SpanName(state.range(0)));
    state.counters["window_w"] = dialog.width();
    state.counters["window_h"] = dialog.height();
}
BENCHMARK(BM_SessionWindowRefresh)->DenseRange(0, 3)->Unit(benchmark::kMillisecond);

// The floor of the refresh (all time): the times of the same kills read with SQLite's own
// interface, the statement prepared, stepped through and each time taken.
void BM_SessionWindowRefresh_Floor(benchmark::State& state)
{
    TBigJournal& big = TBigJournal::Instance();
    const QByteArray file = QFile::encodeName(big.Journal().FileName());
    sqlite3* db = nullptr;
    if (sqlite3_open_v2(file.constData(), &db, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) {
        sqlite3_close(db);
        state.SkipWithError("cannot open the journal");
        return;
    }
    std::vector<qint64> times;
    for (auto _ : state) {
        times.clear();
        sqlite3_stmt* statement = nullptr;
        sqlite3_prepare_v2(db, "SELECT time_ms FROM kills WHERE time_ms >= ? AND time_ms < ?", -1,
                           &statement, nullptr);
        sqlite3_bind_int64(statement, 1, 0);
        sqlite3_bind_int64(statement, 2, big.Now() + 1);
        while (sqlite3_step(statement) == SQLITE_ROW)
            times.push_back(sqlite3_column_int64(statement, 0));
        sqlite3_finalize(statement);
        benchmark::DoNotOptimize(times.data());
    }
    sqlite3_close(db);
    state.SetLabel(SpanName(int(TSessionSpan::AllTime)));
    state.counters["rows"] = double(times.size());
}
BENCHMARK(BM_SessionWindowRefresh_Floor)->Unit(benchmark::kMillisecond);

// A kill reaching the open window (all time): the list and the charts drawn again.
void BM_SessionWindowAddKill(benchmark::State& state)
{
    TBigJournal& big = TBigJournal::Instance();
    // The session began when the window was made, as at the program's start.
    TDlgSession dialog(
        big.Settings(), big.Service(), [&big] { return big.Now(); },
        QDateTime::currentMSecsSinceEpoch(), nullptr);
    dialog.CbxSpan->setCurrentIndex(int(TSessionSpan::AllTime));
    big.Service().Drain();
    for (auto _ : state)
        dialog.AddKill(big.Kill(big.Now(), 3, 4));
}
BENCHMARK(BM_SessionWindowAddKill)->Unit(benchmark::kMillisecond);

// The next kill's draw after one kill stamped ten years ahead, by a machine that started
// with a wrong clock: the chart keeps to the span up to now, so this is an ordinary kill's.
void BM_SessionWindowKillAfterClockJump(benchmark::State& state)
{
    QTemporaryDir dir;
    const QString program = dir.filePath(QStringLiteral("QuillmoorLogger"));
    TKillJournal journal(program);
    if (!journal.OpenNote().isEmpty())
        throw std::runtime_error("journal");
    TDataService service(program, TFileLayout(), [] { return Now; });
    TBigJournal& big = TBigJournal::Instance();
    const qint64 sessionStart = Now - HourMs;
    qint64 now = Now;
    TDlgSession dialog(
        big.Settings(), service, [&now] { return now; }, sessionStart, nullptr);
    service.Drain();
    QString note;
    const TJournalKill ahead = big.Kill(Now + 10 * 365 * DayMs, 1, 1);
    journal.Append(ahead, note);
    dialog.AddKill(ahead);
    for (auto _ : state) {
        now += 1000;
        dialog.AddKill(big.Kill(now, 2, 2));
    }
    state.counters["slots"] = double(dialog.Tally().Slots().size());
}
BENCHMARK(BM_SessionWindowKillAfterClockJump)->Unit(benchmark::kMillisecond);

} // namespace
