// The kill data store on files of a well-played game: 200 zones of 15 creatures each, in
// the host data file and in the local data file.

#include "store/DataConfig.h"

#include <benchmark/benchmark.h>

#include <QFile>
#include <QTemporaryDir>

namespace {

const int ZoneCount = 200;
const int CreaturesPerZone = 15;

QString ZoneName(int zone)
{
    return QStringLiteral("Zone of the Realm %1").arg(zone);
}

QString CreatureName(int creature)
{
    return QStringLiteral("Creature Type %1").arg(creature);
}

// localSpelling: the local file writes the names in other letter case, as older versions did.
void WriteDataFile(const QString& path, int firstCount, bool localSpelling)
{
    QByteArray bytes;
    for (int zone = 0; zone < ZoneCount; ++zone) {
        bytes += '[' + ZoneName(zone).toUtf8() + "]\r\n";
        for (int creature = 0; creature < CreaturesPerZone; ++creature) {
            const QString name = CreatureName(creature);
            bytes += (localSpelling ? name.toUpper() : name).toUtf8() + '=' +
                     QByteArray::number(firstCount + zone * creature) + "\r\n";
        }
    }
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size())
        throw std::runtime_error("cannot write the benchmark's data files");
}

class TStoreFiles
{
public:
    TStoreFiles() : FStore(FDir.filePath("QuillmoorLogger.exe"))
    {
        WriteDataFile(FStore.HostFileName(), 1000, false);
        WriteDataFile(FStore.LocalFileName(), 1, true);
        FStore.Initialize();
    }
    ~TStoreFiles() { FStore.Cleanup(); }

    TDataConfig& Store() { return FStore; }

private:
    QTemporaryDir FDir;
    TDataConfig FStore;
};

// One kill counted, written to disk (synced) before the call returns.
void BM_AddValue(benchmark::State& state)
{
    TStoreFiles files;
    int call = 0;
    for (auto _ : state) {
        files.Store().AddValue(ZoneName(call % ZoneCount),
                               CreatureName(call / ZoneCount % CreaturesPerZone));
        ++call;
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_AddValue)->Unit(benchmark::kMillisecond);

// What the analysis window and the export do: the rows of every zone.
void BM_GetZoneDataAllZones(benchmark::State& state)
{
    TStoreFiles files;
    for (auto _ : state) {
        for (int zone = 0; zone < ZoneCount; ++zone) {
            TDataList rows;
            files.Store().GetZoneData(rows, ZoneName(zone));
            benchmark::DoNotOptimize(rows.GetTotalKills(true));
        }
    }
    state.SetItemsProcessed(state.iterations() * ZoneCount);
}
BENCHMARK(BM_GetZoneDataAllZones)->Unit(benchmark::kMillisecond);

// What a location page does: count the kill, then read the zone's rows back for the panel.
// The local file has changed, so it is read and parsed anew.
void BM_KillThenZoneRows(benchmark::State& state)
{
    TStoreFiles files;
    int call = 0;
    for (auto _ : state) {
        const QString zone = ZoneName(call % ZoneCount);
        files.Store().AddValue(zone, CreatureName(call % CreaturesPerZone));
        TDataList rows;
        files.Store().GetZoneData(rows, zone);
        benchmark::DoNotOptimize(rows.Count());
        ++call;
    }
}
BENCHMARK(BM_KillThenZoneRows)->Unit(benchmark::kMillisecond);

// Every local count of all 200 zones into the host file, entry by entry.
void BM_DoMerge(benchmark::State& state)
{
    for (auto _ : state) {
        state.PauseTiming();
        TStoreFiles files;
        state.ResumeTiming();
        files.Store().DoMerge();
    }
    state.SetItemsProcessed(state.iterations() * ZoneCount * CreaturesPerZone);
}
BENCHMARK(BM_DoMerge)->Unit(benchmark::kSecond)->Iterations(1);

} // namespace

BENCHMARK_MAIN();
