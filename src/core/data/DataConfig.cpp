#include "core/data/DataConfig.h"

#include "core/files/FileLayout.h"
#include "core/files/IniFile.h"
#include "core/text/AsciiText.h"

#include <QtNumeric>

#include <limits>

namespace {

// Counts stop at the ends of their range instead of wrapping round into nonsense.
int AddCounts(int a, int b)
{
    int sum = 0;
    if (!qAddOverflow(a, b, &sum))
        return sum;
    return b > 0 ? std::numeric_limits<int>::max() : std::numeric_limits<int>::min();
}

// As ReadInteger with the default 0 reads it.
int CountOf(const QString& text)
{
    bool isNumber = false;
    const int count = text.toInt(&isNumber, 10);
    return isNumber ? count : 0;
}

} // namespace

void TDataList::AddItem(const QString& creatureName, int hostKills, int localKills)
{
    FItems.push_back(std::make_unique<TDataRow>(creatureName, hostKills, localKills));
}

void TDataList::MergeValue(const QString& creatureName, int hostKills, int localKills)
{
    for (const std::unique_ptr<TDataRow>& row : FItems) {
        if (SameTextAscii(row->CreatureName, creatureName)) {
            row->HostKills = AddCounts(row->HostKills, hostKills);
            row->LocalKills = AddCounts(row->LocalKills, localKills);
            return;
        }
    }
    AddItem(creatureName, hostKills, localKills);
}

TDataRow* TDataList::GetItemByCreature(const QString& creatureName)
{
    for (const std::unique_ptr<TDataRow>& row : FItems) {
        if (row->CreatureName == creatureName)
            return row.get();
    }
    return nullptr;
}

const TDataRow* TDataList::GetItemByCreature(const QString& creatureName) const
{
    return const_cast<TDataList*>(this)->GetItemByCreature(creatureName);
}

int TDataList::GetTotalKills(bool includeHostData) const
{
    int total = 0;
    for (const std::unique_ptr<TDataRow>& row : FItems) {
        total = AddCounts(total, row->LocalKills);
        if (includeHostData)
            total = AddCounts(total, row->HostKills);
    }
    return total;
}

TDataConfig::TDataConfig(const QString& programFile, const TFileLayout& layout)
    : FProgramFile(programFile), FLayout(layout)
{}

TDataConfig::~TDataConfig() = default;

void TDataConfig::Initialize()
{
    dataHostIni = std::make_unique<TIniFile>(HostFileName());
    dataLocalIni = std::make_unique<TIniFile>(LocalFileName());
}

void TDataConfig::Cleanup()
{
    dataHostIni.reset();
    dataLocalIni.reset();
}

QString TDataConfig::HostFileName() const
{
    return FLayout.FileName(FProgramFile, QStringLiteral("_Data.ini"));
}

QString TDataConfig::LocalFileName() const
{
    return FLayout.FileName(FProgramFile, QStringLiteral("_DataLocal.ini"));
}

void TDataConfig::AddValue(const QString& zoneName, const QString& creatureType)
{
    // Read and written on one look at the file, as one write is.
    dataLocalIni->WriteBatch([&] {
        const int count = dataLocalIni->ReadInteger(zoneName, creatureType, 0);
        dataLocalIni->WriteInteger(zoneName, creatureType, AddCounts(count, 1));
    });
}

int TDataConfig::LocalValue(const QString& zoneName, const QString& creatureType) const
{
    return dataLocalIni->ReadInteger(zoneName, creatureType, 0);
}

void TDataConfig::GetZoneData(TDataList& zoneData, const QString& zoneName) const
{
    // One pass per file: the names in file order with their first values.
    for (const auto& [creature, count] : dataHostIni->ReadSectionValues(zoneName))
        zoneData.AddItem(creature, CountOf(count), 0);
    for (const auto& [creature, count] : dataLocalIni->ReadSectionValues(zoneName))
        zoneData.MergeValue(creature, 0, CountOf(count));
}

TDataConfig::TReadOnce TDataConfig::ReadOnce() const
{
    return {dataHostIni->ReadOnce(), dataLocalIni->ReadOnce()};
}

void TDataConfig::DoMerge(const TMergeProgress& progress)
{
    std::vector<std::pair<QString, QStringList>> entries;
    int total = 0;
    for (const QString& zone : dataLocalIni->ReadSections()) {
        entries.emplace_back(zone, dataLocalIni->ReadSection(zone));
        total += int(entries.back().second.size());
    }
    if (entries.empty())
        return;
    // A host file still read from the install is copied to the user's folder before it
    // takes the merged counts; the install's copy stays as shipped.
    const QString hostFile = FLayout.WritableFileName(FProgramFile, QStringLiteral("_Data.ini"));
    if (hostFile != dataHostIni->FileName())
        dataHostIni = std::make_unique<TIniFile>(hostFile);
    int done = 0;
    if (progress && !progress(done, total))
        return;
    for (const auto& entry : entries) {
        // A named reference, not a structured binding: clang 14 lets no lambda capture those.
        const QString& zone = entry.first;
        for (const QString& creature : entry.second) {
            const int localKills = dataLocalIni->ReadInteger(zone, creature, 0);
            bool hostHadEntry = false;
            QString hostText;
            // The host entry read and written on one look at the file, as one write is.
            dataHostIni->WriteBatch([&] {
                hostHadEntry = dataHostIni->ValueExists(zone, creature);
                hostText = dataHostIni->ReadString(zone, creature, QString());
                dataHostIni->WriteInteger(zone, creature, AddCounts(CountOf(hostText), localKills));
            });
            try {
                dataLocalIni->WriteInteger(zone, creature, 0);
            } catch (...) {
                // The kills would be counted twice by the next merge: take back the host's
                // part of this entry, so that it stays as untouched as the ones after it.
                try {
                    if (hostHadEntry)
                        dataHostIni->WriteString(zone, creature, hostText);
                    else
                        dataHostIni->DeleteKey(zone, creature);
                } catch (...) {
                    // The local file's refusal is the error to report.
                }
                throw;
            }
            if (progress && !progress(++done, total))
                return;
        }
    }
}
