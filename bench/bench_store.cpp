// The kill data store and the settings file on files of a well-played game, each beside its
// floor: what the disk itself takes to replace a file of the same size (one write, fdatasync,
// rename, a sync of the folder). The store should cost little more than its floor.

#include "core/SecretStore.h"
#include "core/data/KillCounts.h"
#include "core/settings/Settings.h"

#include <benchmark/benchmark.h>

#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <chrono>
#include <fcntl.h>
#include <stdexcept>
#include <thread>
#include <unistd.h>

namespace {

const int CreaturesPerZone = 15;
// Changes made within this long before a read are checked byte by byte, since time stamps
// cannot tell them apart; a file the player wrote before this session is older.
const auto SettledAfter = std::chrono::milliseconds(2100);

QString ZoneName(int zone)
{
    return QStringLiteral("Zone of the Realm %1").arg(zone);
}

QString CreatureName(int creature)
{
    return QStringLiteral("Creature Type %1").arg(creature);
}

void WriteBytes(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size())
        throw std::runtime_error("cannot write the benchmark's files");
}

// localSpelling: the local file writes the names in other letter case, as older versions did.
QByteArray DataFileBytes(int zones, int firstCount, bool localSpelling)
{
    QByteArray bytes;
    for (int zone = 0; zone < zones; ++zone) {
        bytes += '[' + ZoneName(zone).toUtf8() + "]\r\n";
        for (int creature = 0; creature < CreaturesPerZone; ++creature) {
            const QString name = CreatureName(creature);
            bytes += (localSpelling ? name.toUpper() : name).toUtf8() + '=' +
                     QByteArray::number(firstCount + zone * creature) + "\r\n";
        }
    }
    return bytes;
}

// The floor of every write: what the engine's own replace of a file cannot go below.
void ReplaceFile(const QByteArray& path, const QByteArray& bytes)
{
    const QByteArray temporary = path + ".floor";
    const int fd = open(temporary.constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0 || write(fd, bytes.constData(), size_t(bytes.size())) != bytes.size() ||
        fdatasync(fd) != 0 || close(fd) != 0 || rename(temporary.constData(), path.constData()))
        throw std::runtime_error("cannot replace the floor's file");
    // The new name survives a power cut only once its folder is synced.
    const QByteArray folder = QFile::encodeName(QFileInfo(QFile::decodeName(path)).absolutePath());
    const int folderFd = open(folder.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (folderFd < 0 || fsync(folderFd) != 0 || close(folderFd) != 0)
        throw std::runtime_error("cannot sync the floor's folder");
}

class TNoSecrets : public TSecretStore
{
public:
    TStatus Read(QString&) override { return TStatus::NotFound; }
    void Write(const QString&, TDone done) override { done(TStatus::Ok); }
    TStatus Remove() override { return TStatus::Ok; }
};

class TStoreFiles
{
public:
    explicit TStoreFiles(int zones, bool settled = false)
        : FStore(FDir.filePath("QuillmoorLogger.exe"))
    {
        WriteBytes(FStore.HostFileName(), DataFileBytes(zones, 1000, false));
        WriteBytes(FStore.LocalFileName(), DataFileBytes(zones, 1, true));
        if (settled)
            std::this_thread::sleep_for(SettledAfter);
    }

    TKillCounts& Store() { return FStore; }

private:
    QTemporaryDir FDir;
    TKillCounts FStore;
};

// One kill counted, written to disk (synced) before the call returns.
void BM_AddValue(benchmark::State& state)
{
    const int zones = int(state.range(0));
    TStoreFiles files(zones);
    int call = 0;
    for (auto _ : state) {
        files.Store().AddValue(ZoneName(call % zones),
                               CreatureName(call / zones % CreaturesPerZone));
        ++call;
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_AddValue)->Arg(50)->Arg(200)->Arg(1000)->Arg(5000)->Unit(benchmark::kMillisecond);

// The floor of BM_AddValue: the local file of that many zones replaced.
void BM_AddValueFloor(benchmark::State& state)
{
    const QTemporaryDir dir;
    const QByteArray path = QFile::encodeName(dir.filePath("local.ini"));
    const QByteArray bytes = DataFileBytes(int(state.range(0)), 1, true);
    for (auto _ : state)
        ReplaceFile(path, bytes);
}
BENCHMARK(BM_AddValueFloor)->Arg(50)->Arg(200)->Arg(1000)->Arg(5000)->Unit(benchmark::kMillisecond);

// What a location page does: count the kill, then read the zone's rows back for the panel.
void BM_KillThenZoneRows(benchmark::State& state)
{
    const int zones = int(state.range(0));
    TStoreFiles files(zones);
    int call = 0;
    for (auto _ : state) {
        const QString zone = ZoneName(call % zones);
        files.Store().AddValue(zone, CreatureName(call % CreaturesPerZone));
        TDataList rows;
        files.Store().GetZoneData(rows, zone);
        benchmark::DoNotOptimize(rows.Count());
        ++call;
    }
}
BENCHMARK(BM_KillThenZoneRows)->Arg(200)->Arg(5000)->Unit(benchmark::kMillisecond);

// 200 zones' rows, one call each, as many panel refreshes do. Arg 1: the files were written
// long before (their time stamps prove them unchanged); 0: just written, so every call
// compares the bytes.
void BM_GetZoneData200(benchmark::State& state)
{
    const int zones = int(state.range(0));
    TStoreFiles files(zones, state.range(1) != 0);
    for (auto _ : state) {
        for (int call = 0; call < 200; ++call) {
            TDataList rows;
            files.Store().GetZoneData(rows, ZoneName(call * (zones / 200)));
            benchmark::DoNotOptimize(rows.GetTotalKills(true));
        }
    }
}
BENCHMARK(BM_GetZoneData200)
    ->Args({5000, 1})
    ->Args({5000, 0})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(10);

// What the analysis window and the export read: the rows of every zone, under one look.
void BM_GetZoneDataAllZones(benchmark::State& state)
{
    const int zones = int(state.range(0));
    TStoreFiles files(zones, true);
    for (auto _ : state) {
        const TKillCounts::TReadOnce once = files.Store().ReadOnce();
        for (int zone = 0; zone < zones; ++zone) {
            TDataList rows;
            files.Store().GetZoneData(rows, ZoneName(zone));
            benchmark::DoNotOptimize(rows.GetTotalKills(true));
        }
    }
    state.SetItemsProcessed(state.iterations() * zones);
}
BENCHMARK(BM_GetZoneDataAllZones)->Arg(5000)->Unit(benchmark::kMillisecond);

// A settings file that a first save made.
class TSettingsFile
{
public:
    TSettingsFile() : FSettings(FDir.filePath("QuillmoorLogger.exe"), FSecrets)
    {
        FSettings.ReadValues();
        FSettings.WriteValues(false);
    }

    TSettings& Settings() { return FSettings; }

private:
    QTemporaryDir FDir;
    TNoSecrets FSecrets;
    TSettings FSettings;
};

// A full save of that file, one setting changed.
void BM_FullSettingsSave(benchmark::State& state)
{
    TSettingsFile settings;
    int call = 0;
    for (auto _ : state) {
        settings.Settings().MainScreen.Top = ++call % 1000;
        settings.Settings().WriteValues(false);
    }
}
BENCHMARK(BM_FullSettingsSave)->Unit(benchmark::kMillisecond);

// The floor of BM_FullSettingsSave: one replace of a file of that size.
void BM_FullSettingsSaveFloor(benchmark::State& state)
{
    TSettingsFile settings;
    QFile file(settings.Settings().FileName());
    if (!file.open(QIODevice::ReadOnly))
        throw std::runtime_error("cannot read the settings file");
    const QByteArray bytes = file.readAll();
    const QByteArray path = QFile::encodeName(settings.Settings().FileName());
    for (auto _ : state)
        ReplaceFile(path, bytes);
}
BENCHMARK(BM_FullSettingsSaveFloor)->Unit(benchmark::kMillisecond);

} // namespace
