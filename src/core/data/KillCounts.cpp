#include "core/data/KillCounts.h"

#include "core/Error.h"
#include "core/files/FileLayout.h"
#include "core/files/IniFile.h"
#include "core/files/SafeFile.h"
#include "core/text/AsciiText.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <QUrl>
#include <QtNumeric>

#include <limits>
#include <optional>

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
int CountOf(QStringView text)
{
    // Nearly every count is a few plain digits, read here without the general conversion.
    if (!text.isEmpty() && text.size() <= 9) {
        int count = 0;
        qsizetype i = 0;
        for (; i < text.size() && text[i] >= u'0' && text[i] <= u'9'; ++i)
            count = count * 10 + (text[i].unicode() - u'0');
        if (i == text.size())
            return count;
    }
    bool isNumber = false;
    const int count = text.toInt(&isNumber, 10);
    return isNumber ? count : 0;
}

const QByteArray MergeRecordMagic = "Quillmoor Logger merge 1\n";

bool HasLineBreak(const QString& text)
{
    return text.contains(u'\n') || text.contains(u'\r');
}

} // namespace

void TDataList::AddItem(const QString& creatureName, int hostKills, int localKills)
{
    FItems.push_back(std::make_unique<TDataRow>(creatureName, hostKills, localKills));
}

int TDataList::MergeValue(const QString& creatureName, int hostKills, int localKills)
{
    for (size_t i = 0; i < FItems.size(); ++i) {
        TDataRow& row = *FItems[i];
        if (SameTextAscii(row.CreatureName, creatureName)) {
            row.HostKills = AddCounts(row.HostKills, hostKills);
            row.LocalKills = AddCounts(row.LocalKills, localKills);
            return int(i);
        }
    }
    AddItem(creatureName, hostKills, localKills);
    return Count() - 1;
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

TKillCounts::TKillCounts(const QString& programFile, const TFileLayout& layout)
    : FProgramFile(programFile), FLayout(layout),
      dataHostIni(std::make_unique<TIniFile>(HostFileName())),
      dataLocalIni(std::make_unique<TIniFile>(LocalFileName()))
{}

TKillCounts::~TKillCounts() = default;

QString TKillCounts::HostFileName() const
{
    return FLayout.FileName(FProgramFile, QStringLiteral("_Data.ini"));
}

QString TKillCounts::LocalFileName() const
{
    return FLayout.FileName(FProgramFile, QStringLiteral("_DataLocal.ini"));
}

QString TKillCounts::UnstorableReason(const QString& zoneName, const QString& creatureType)
{
    const QString creature = creatureType.trimmed();
    if (HasLineBreak(zoneName))
        return QStringLiteral("The zone name \"%1\" holds a line break, which the data file "
                              "cannot keep; the kill is kept in the kill journal only.")
            .arg(zoneName);
    if (HasLineBreak(creatureType))
        return QStringLiteral("The creature name \"%1\" holds a line break, which the data "
                              "file cannot keep; the kill is kept in the kill journal only.")
            .arg(creatureType);
    if (creature.isEmpty())
        return QStringLiteral("A creature without a name cannot be kept in the data file; the "
                              "kill is kept in the kill journal only.");
    if (creature.contains(u'='))
        return QStringLiteral("The creature name \"%1\" holds '=', which ends a name in the "
                              "data file; the kill is kept in the kill journal only.")
            .arg(creatureType);
    if (creature.front() == u';')
        return QStringLiteral("The creature name \"%1\" begins with ';', which makes a comment "
                              "of it in the data file; the kill is kept in the kill journal only.")
            .arg(creatureType);
    if (creature.front() == u'[')
        return QStringLiteral("The creature name \"%1\" begins with '[', which makes a zone "
                              "header of it in the data file; the kill is kept in the kill "
                              "journal only.")
            .arg(creatureType);
    return QString();
}

void TKillCounts::AddValue(const QString& zoneName, const QString& creatureType)
{
    if (const QString reason = UnstorableReason(zoneName, creatureType); !reason.isEmpty())
        throw TError(reason);
    AddKills({{zoneName, creatureType, 1}});
}

int TKillCounts::LocalValue(const QString& zoneName, const QString& creatureType) const
{
    return dataLocalIni->ReadInteger(zoneName, creatureType, 0);
}

int TKillCounts::AddKills(const std::vector<TEntryCount>& kills)
{
    int added = 0;
    // Read and written on one look at the file, as one write is.
    dataLocalIni->WriteBatch([&] {
        for (const TEntryCount& entry : kills) {
            if (entry.Count <= 0 || !UnstorableReason(entry.ZoneName, entry.CreatureName).isEmpty())
                continue;
            const int count = int(qMin<qint64>(entry.Count, std::numeric_limits<int>::max()));
            const int stored = dataLocalIni->ReadInteger(entry.ZoneName, entry.CreatureName, 0);
            dataLocalIni->WriteInteger(entry.ZoneName, entry.CreatureName,
                                       AddCounts(stored, count));
            added = AddCounts(added, count);
        }
    });
    return added;
}

void TKillCounts::GetZoneData(TDataList& zoneData, const QString& zoneName) const
{
    // Each rows list holds every name once, ignoring case, as each file does: a name of the
    // local file can only be the one host row of its name. The files mostly list a zone's
    // names in the same order, so the row after the last one merged is tried first.
    const bool oneRowEachName = zoneData.Count() == 0;
    int next = 0;
    // One pass per file: the names in file order with their first values.
    dataHostIni->ForEachEntry(zoneName, [&](const QString& creature, QStringView count) {
        zoneData.AddItem(creature, CountOf(count), 0);
    });
    dataLocalIni->ForEachEntry(zoneName, [&](const QString& creature, QStringView count) {
        if (oneRowEachName && next < zoneData.Count() &&
            SameTextAscii(zoneData.Items(next).CreatureName, creature)) {
            TDataRow& row = zoneData.Items(next++);
            row.LocalKills = AddCounts(row.LocalKills, CountOf(count));
            return;
        }
        next = zoneData.MergeValue(creature, 0, CountOf(count)) + 1;
    });
}

QStringList TKillCounts::ZoneNames() const
{
    return dataHostIni->ReadSections() + dataLocalIni->ReadSections();
}

TKillCounts::TReadOnce TKillCounts::ReadOnce() const
{
    return {dataHostIni->ReadOnce(), dataLocalIni->ReadOnce()};
}

QString TKillCounts::MergeRecordPath() const
{
    const QString folder = QStandardPaths::writableLocation(QStandardPaths::AppLocalDataLocation);
    if (folder.isEmpty())
        return QString();
    const QByteArray local = QFile::encodeName(QFileInfo(LocalFileName()).absoluteFilePath());
    return folder + QStringLiteral("/Merges/") +
           QString::fromLatin1(
               QCryptographicHash::hash(local, QCryptographicHash::Sha256).toHex()) +
           QStringLiteral(".merge");
}

void TKillCounts::UseWritableHostFile()
{
    // A host file still read from the install is copied to the user's folder before it
    // takes the merged counts; the install's copy stays as shipped.
    const QString hostFile = FLayout.WritableFileName(FProgramFile, QStringLiteral("_Data.ini"));
    if (hostFile != dataHostIni->FileName())
        dataHostIni = std::make_unique<TIniFile>(hostFile);
}

void TKillCounts::RemoveMergeRecord() const
{
    const QString recordPath = MergeRecordPath();
    if (recordPath.isEmpty())
        return;
    QFile::remove(recordPath);
    // Its folders go too when nothing else is in them: a merge leaves no trace.
    const QFileInfo folder(QFileInfo(recordPath).absolutePath());
    if (QDir().rmdir(folder.absoluteFilePath()))
        QDir().rmdir(folder.absolutePath());
}

void TKillCounts::WriteMerged(const std::vector<TMergedEntry>& entries)
{
    UseWritableHostFile();
    const auto writeHost = [&](size_t count) {
        dataHostIni->WriteBatch([&] {
            for (size_t i = 0; i < count; ++i)
                dataHostIni->WriteInteger(entries[i].Zone, entries[i].Creature,
                                          entries[i].HostKills);
        });
    };
    // A host file that refuses the merge takes, as entry by entry writes would have left
    // it, the most entries it can; the rest stay untouched in both files. The values are
    // the merged ones, so each try that the file takes leaves a part of the next.
    size_t hostDone = entries.size();
    std::optional<TError> hostRefused;
    try {
        writeHost(entries.size());
    } catch (const TError& error) {
        hostRefused = error;
        size_t taken = 0;
        size_t refused = entries.size();
        while (refused - taken > 1) {
            const size_t middle = taken + (refused - taken) / 2;
            try {
                writeHost(middle);
                taken = middle;
            } catch (const TError&) {
                refused = middle;
            }
        }
        hostDone = taken;
    }
    try {
        if (hostDone > 0)
            dataLocalIni->WriteBatch([&] {
                for (size_t i = 0; i < hostDone; ++i)
                    dataLocalIni->WriteInteger(entries[i].Zone, entries[i].Creature, 0);
            });
    } catch (...) {
        // The kills would be counted twice by the next merge: the host file is taken back,
        // so that the merge leaves both files untouched; the record goes only then.
        try {
            dataHostIni->WriteBatch([&] {
                for (size_t i = 0; i < hostDone; ++i) {
                    if (entries[i].HostBefore)
                        dataHostIni->WriteString(entries[i].Zone, entries[i].Creature,
                                                 *entries[i].HostBefore);
                    else
                        dataHostIni->DeleteKey(entries[i].Zone, entries[i].Creature);
                }
            });
            RemoveMergeRecord();
        } catch (...) {
            // The local file's refusal is the error to report; the record finishes the
            // merge at the next try.
        }
        throw;
    }
    RemoveMergeRecord();
    if (hostRefused)
        throw *hostRefused;
}

bool TKillCounts::FinishCutMerge()
{
    const QString recordPath = MergeRecordPath();
    if (recordPath.isEmpty())
        return false;
    TSafeFile record(recordPath);
    QByteArray bytes;
    TSafeFile::TStamp stamp;
    if (record.Read(bytes, stamp) != TSafeFile::TRead::Read || !bytes.startsWith(MergeRecordMagic))
        return false;
    std::vector<TMergedEntry> entries;
    const QList<QByteArray> lines = bytes.mid(MergeRecordMagic.size()).split('\n');
    // The record is replaced whole, so it is whole: its last line is the empty one after
    // the last line end.
    for (qsizetype i = 0; i + 1 < lines.size(); ++i) {
        const QList<QByteArray> fields = lines[i].split('\t');
        bool isNumber = false;
        const int host = fields.size() == 3 ? fields[2].toInt(&isNumber) : 0;
        if (!isNumber)
            return false;
        entries.push_back(
            {QUrl::fromPercentEncoding(fields[0]), QUrl::fromPercentEncoding(fields[1]), host, {}});
    }
    UseWritableHostFile();
    {
        // The entries of a zone stand together: one look-up of the zone for all of them.
        const TIniFile::TReadOnce once = dataHostIni->ReadOnce();
        for (size_t first = 0; first < entries.size();) {
            QStringList creatures;
            size_t next = first;
            for (; next < entries.size() && entries[next].Zone == entries[first].Zone; ++next)
                creatures.append(entries[next].Creature);
            std::vector<std::optional<QString>> before =
                dataHostIni->ReadValues(entries[first].Zone, creatures);
            for (size_t i = first; i < next; ++i)
                entries[i].HostBefore = std::move(before[i - first]);
            first = next;
        }
    }
    WriteMerged(entries);
    return true;
}

void TKillCounts::DoMerge(const TMergeProgress& progress, const std::function<bool()>& markMerged)
{
    FinishCutMerge();
    // Listed under one look, each section and key stands once: merged once.
    std::vector<std::pair<QString, QStringList>> sections;
    int total = 0;
    {
        const TIniFile::TReadOnce once = dataLocalIni->ReadOnce();
        for (const QString& zone : dataLocalIni->ReadSections()) {
            sections.emplace_back(zone, dataLocalIni->ReadSection(zone));
            total += int(sections.back().second.size());
        }
    }
    if (sections.empty())
        return;
    // The entries are chosen first, while the progress window may let the user cancel;
    // their values are then read and written without anything running in between, so no
    // kill can come between the reading of a local count and its setting to 0.
    std::vector<std::pair<QString, QStringList>> chosen;
    int done = 0;
    if (progress && !progress(done, total))
        return;
    [&] {
        for (const auto& [zone, creatures] : sections) {
            for (const QString& creature : creatures) {
                if (chosen.empty() || chosen.back().first != zone)
                    chosen.emplace_back(zone, QStringList());
                chosen.back().second.append(creature);
                if (progress && !progress(++done, total))
                    return;
            }
        }
    }();
    if (chosen.empty())
        return;
    if (markMerged && !markMerged())
        throw TError(QStringLiteral("The local data was not merged: the kill journal cannot "
                                    "record the merge."));
    UseWritableHostFile();
    const TIniFile::TReadOnce hostOnce = dataHostIni->ReadOnce();
    const TIniFile::TReadOnce localOnce = dataLocalIni->ReadOnce();
    std::vector<TMergedEntry> entries;
    entries.reserve(size_t(done));
    QByteArray record = MergeRecordMagic;
    for (const auto& [zone, creatures] : chosen) {
        const std::vector<std::optional<QString>> host = dataHostIni->ReadValues(zone, creatures);
        const std::vector<std::optional<QString>> local = dataLocalIni->ReadValues(zone, creatures);
        const QByteArray zoneText = QUrl::toPercentEncoding(zone) + '\t';
        for (qsizetype i = 0; i < creatures.size(); ++i) {
            const int hostKills = AddCounts(CountOf(host[size_t(i)].value_or(QString())),
                                            CountOf(local[size_t(i)].value_or(QString())));
            entries.push_back({zone, creatures[i], hostKills, host[size_t(i)]});
            record += zoneText + QUrl::toPercentEncoding(creatures[i]) + '\t' +
                      QByteArray::number(hostKills) + '\n';
        }
    }
    const QString recordPath = MergeRecordPath();
    if (!recordPath.isEmpty()) {
        const QString folder = QFileInfo(recordPath).absolutePath();
        if (!QFileInfo::exists(folder) &&
            (!QDir().mkpath(folder) ||
             !QFile::setPermissions(folder, QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                                QFileDevice::ExeOwner)))
            throw TError(QStringLiteral("Unable to write to %1").arg(recordPath));
        TSafeFile recordFile(recordPath, 0600);
        TSafeFile::TStamp stamp;
        if (!recordFile.Write(record, stamp))
            throw TError(QStringLiteral("Unable to write to %1").arg(recordPath));
    }
    WriteMerged(entries);
}
