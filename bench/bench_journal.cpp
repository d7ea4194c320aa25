// The kill journal: what writing a kill's time adds to counting the kill, and what the
// session window's refresh costs on the journal of two years of heavy play (1,000,000 kills,
// 30 zones of 12 creatures).

#include "MemorySecretStore.h"
#include "core/counting/KillJournal.h"
#include "core/data/KillCounts.h"
#include "core/service/DataService.h"
#include "core/settings/Settings.h"
#include "core/views/SessionLogic.h"
#include "gui/session/DlgSession.h"

#include <benchmark/benchmark.h>

#include <QComboBox>
#include <QDateTime>
#include <QRandomGenerator>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QVariant>

#include <memory>
#include <stdexcept>

namespace {

const int ZoneCount = 30;
const int CreaturesPerZone = 12;
const int JournalRows = 1000000;
const qint64 DayMs = 24 * 3600000LL;
const qint64 TwoYearsMs = 730 * DayMs;
// The journal's last kill; "now" for every span.
const qint64 Now = QDateTime(QDate(2026, 3, 10), QTime(20, 0), Qt::UTC).toMSecsSinceEpoch();

QString ZoneName(int zone)
{
    return QStringLiteral("Zone of the Realm %1").arg(zone);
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

// The journal of two years, written once per run through the journal's own schema (the rows
// in one transaction, so the set-up stays short).
class TBigJournal
{
public:
    static TBigJournal& Instance()
    {
        static TBigJournal journal;
        return journal;
    }
    TKillJournal& Journal() { return *FJournal; }
    // The service that reads the journal for the session window.
    TDataService& Service() { return *FService; }
    // Settings on the journal's folder, for the session window.
    TSettings& Settings() { return *FSettings; }

private:
    TBigJournal()
    {
        const QString program = FDir.filePath("QuillmoorLogger");
        {
            const TKillJournal schema(program);
        }
        {
            QSqlDatabase db = QSqlDatabase::addDatabase("QSQLITE", "bench");
            db.setDatabaseName(FDir.filePath("QuillmoorLogger_Journal.sqlite"));
            db.open();
            db.transaction();
            QSqlQuery insert(db);
            insert.prepare("INSERT INTO kills (time_ms, character, zone, creature, soul_page) "
                           "VALUES (?, '1201', ?, ?, 0)");
            QRandomGenerator random(20260310);
            // Hunting in bursts: a few sessions a day in a favourite handful of zones.
            qint64 time = Now - TwoYearsMs;
            const qint64 step = TwoYearsMs / JournalRows;
            for (int row = 0; row < JournalRows; ++row) {
                time += random.bounded(2 * step);
                const int zone = (row / 5000 + random.bounded(3)) % ZoneCount;
                insert.addBindValue(std::min(time, Now));
                insert.addBindValue(ZoneName(zone));
                insert.addBindValue(CreatureName(random.bounded(CreaturesPerZone)));
                insert.exec();
            }
            db.commit();
        }
        QSqlDatabase::removeDatabase("bench");
        FJournal = std::make_unique<TKillJournal>(program);
        FService = std::make_unique<TDataService>(program, TFileLayout(), [] { return Now; });
        FService->Drain();
        FSettings = std::make_unique<TSettings>(program, FSecrets);
        FSettings->ReadValues();
    }

    QTemporaryDir FDir;
    std::unique_ptr<TKillJournal> FJournal;
    std::unique_ptr<TDataService> FService;
    TMemorySecretStore FSecrets;
    std::unique_ptr<TSettings> FSettings;
};

// The data of one refresh: the list's rows, the kills chart's slots, the shares of a zone.
void BM_SessionData(benchmark::State& state)
{
    const auto span = TSessionSpan(state.range(0));
    TKillJournal& journal = TBigJournal::Instance().Journal();
    const qint64 sessionStart = Now - 3 * 3600000LL;
    for (auto _ : state) {
        TSessionTally tally;
        tally.Load(journal, SessionSpanRange(span, Now, sessionStart, journal.FirstKillTime()));
        benchmark::DoNotOptimize(tally.ZoneShares(tally.LatestZone()).size());
        benchmark::DoNotOptimize(tally.TotalKills());
    }
    state.SetLabel(SpanName(state.range(0)));
}
BENCHMARK(BM_SessionData)->DenseRange(0, 3)->Unit(benchmark::kMillisecond);

// The whole refresh of the window: the data, the list and both charts.
void BM_SessionWindowRefresh(benchmark::State& state)
{
    TBigJournal& big = TBigJournal::Instance();
    TDlgSession dialog(
        big.Settings(), big.Service(), [] { return Now; }, Now - 3 * 3600000LL, nullptr);
    dialog.CbxSpan->setCurrentIndex(int(state.range(0)));
    // The window as the player has it: shown, its first read done; each refresh answered
    // and painted.
    big.Service().Drain();
    dialog.show();
    dialog.repaint();
    for (auto _ : state) {
        dialog.Refresh();
        big.Service().Drain();
        dialog.repaint();
    }
    state.SetLabel(SpanName(state.range(0)));
}
BENCHMARK(BM_SessionWindowRefresh)->DenseRange(0, 3)->Unit(benchmark::kMillisecond);

// A kill reaching the open window (all time): the list and the charts drawn again.
void BM_SessionWindowAddKill(benchmark::State& state)
{
    TBigJournal& big = TBigJournal::Instance();
    // The session began when the window was made, as at the program's start.
    TDlgSession dialog(
        big.Settings(), big.Service(), [] { return Now; }, QDateTime::currentMSecsSinceEpoch(),
        nullptr);
    dialog.CbxSpan->setCurrentIndex(int(TSessionSpan::AllTime));
    big.Service().Drain();
    for (auto _ : state)
        dialog.AddKill({Now, QStringLiteral("1201"), ZoneName(3), CreatureName(4), false});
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
    const qint64 sessionStart = Now - 3600000LL;
    qint64 now = Now;
    TDlgSession dialog(
        TBigJournal::Instance().Settings(), service, [&now] { return now; }, sessionStart, nullptr);
    service.Drain();
    QString note;
    const TJournalKill ahead{Now + 10 * 365 * DayMs, QStringLiteral("1201"), ZoneName(1),
                             CreatureName(1), false};
    journal.Append(ahead, note);
    dialog.AddKill(ahead);
    for (auto _ : state) {
        now += 1000;
        dialog.AddKill({now, QStringLiteral("1201"), ZoneName(2), CreatureName(2), false});
    }
    state.counters["slots"] = double(dialog.Tally().Slots().size());
}
BENCHMARK(BM_SessionWindowKillAfterClockJump)->Unit(benchmark::kMillisecond);

} // namespace
