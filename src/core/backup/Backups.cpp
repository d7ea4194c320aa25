#include "core/backup/Backups.h"

#include "core/Error.h"
#include "core/counting/KillJournal.h"
#include "core/files/FileHold.h"
#include "core/files/FileLayout.h"
#include "core/files/FileNames.h"
#include "core/files/GzipFile.h"
#include "core/files/IniFile.h"
#include "core/files/SafeFile.h"

#include <QAtomicInteger>
#include <QCryptographicHash>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QVariant>

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <set>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr qint64 DayMs = 86400000;
constexpr int KeptDays = 7;
constexpr int KeptWeeks = 4;

const QString BackupsFolderName = QStringLiteral("Backups");
const QString ContentsName = QStringLiteral("Contents.txt");
const QString KillsName = QStringLiteral("Kills.txt");
// Added to the journal's name for its compressed copy.
const QString CompressedSuffix = QStringLiteral(".gz");
const QString MakingPrefix = QStringLiteral(".making-");
const QString StagedSuffix = QStringLiteral(".qmrestore");
const QString NameFormat = QStringLiteral("yyyy-MM-dd_HH-mm-ss");
const QByteArray ContentsMagic = "Quillmoor Logger backup 1\n";
const QByteArray PlanMagic = "Quillmoor Logger restore plan 1\n";
const QByteArray KillsMagic = "Quillmoor Logger backup kills 1\n";

const QString SettingsSuffix = QStringLiteral(".ini");
const QString LocalDataSuffix = QStringLiteral("_DataLocal.ini");
const QString HostDataSuffix = QStringLiteral("_Data.ini");
const QString PlanSuffix = QStringLiteral("_RestorePlan.txt");

// Where each file stands in the list of the files backed up.
enum TFileIndex
{
    SettingsFile,
    LocalDataFile,
    HostDataFile,
    JournalFile
};

QString UnableToWrite(const QString& path)
{
    return QStringLiteral("Unable to write to %1").arg(path);
}

// A backup's name: its time, and a number from 2 on for a second one in the same second.
struct TBackupName
{
    qint64 TimeMs = 0;
    int Number = 1;
};

std::optional<TBackupName> ParseBackupName(const QString& name)
{
    static const QRegularExpression form(
        QStringLiteral("^(\\d{4}-\\d\\d-\\d\\d_\\d\\d-\\d\\d-\\d\\d)(?:_([2-9]|[1-9]\\d{1,3}))?$"));
    const QRegularExpressionMatch match = form.match(name);
    if (!match.hasMatch())
        return std::nullopt;
    // The name gives UTC: read as such, never through the local clock.
    const QString text = match.captured(1);
    const QDateTime time(QDate::fromString(text.left(10), QStringLiteral("yyyy-MM-dd")),
                         QTime::fromString(text.mid(11), QStringLiteral("HH-mm-ss")), Qt::UTC);
    if (!time.isValid())
        return std::nullopt;
    return TBackupName{time.toMSecsSinceEpoch(),
                       match.captured(2).isEmpty() ? 1 : match.captured(2).toInt()};
}

QString BackupNameOf(qint64 timeMs, int number)
{
    const QString base = QDateTime::fromMSecsSinceEpoch(timeMs, Qt::UTC).toString(NameFormat);
    return number == 1 ? base : base + QStringLiteral("_%1").arg(number);
}

QDate UtcDate(qint64 timeMs)
{
    return QDateTime::fromMSecsSinceEpoch(timeMs, Qt::UTC).date();
}

enum class TEntry
{
    Missing,
    Folder,
    File,
    Other // a link among them: never followed
};

TEntry EntryAt(const QString& path)
{
    struct stat info
    {
    };
    if (lstat(QFile::encodeName(path).constData(), &info) != 0)
        return TEntry::Missing;
    if (S_ISDIR(info.st_mode))
        return TEntry::Folder;
    return S_ISREG(info.st_mode) ? TEntry::File : TEntry::Other;
}

// A removal or rename is durable once its folder is synced.
bool SyncPath(const QString& path, int flags)
{
    const int fd = open(QFile::encodeName(path).constData(), flags | O_CLOEXEC);
    if (fd < 0)
        return false;
    const bool synced = fsync(fd) == 0;
    close(fd);
    return synced;
}

bool SyncFolder(const QString& folder)
{
    return SyncPath(folder, O_RDONLY | O_DIRECTORY);
}

bool Unlink(const QString& path)
{
    return unlink(QFile::encodeName(path).constData()) == 0 || errno == ENOENT;
}

// Removes a folder of this program's making; a link in its place is not followed.
void RemoveFolder(const QString& path)
{
    if (EntryAt(path) == TEntry::Folder)
        QDir(path).removeRecursively();
}

QByteArray Sha256Hex(const QByteArray& bytes)
{
    return QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex();
}

// The SHA-256 (hex) and size of a file read a block at a time; none when it cannot be read.
std::optional<TFileDigest> DigestOf(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    QCryptographicHash hash(QCryptographicHash::Sha256);
    if (!hash.addData(&file))
        return std::nullopt;
    return TFileDigest{hash.result().toHex(), file.size()};
}

QByteArray ListLine(const QByteArray& sha256Hex, qint64 size, const QString& name)
{
    return sha256Hex + ' ' + QByteArray::number(size) + ' ' + name.toUtf8().toPercentEncoding() +
           '\n';
}

// Reads a file whole; false when it is missing or cannot be read.
bool ReadWhole(const QString& path, QByteArray& bytes)
{
    TSafeFile::TStamp stamp;
    return TSafeFile(path).Read(bytes, stamp) == TSafeFile::TRead::Read;
}

void WriteWhole(const QString& path, const QByteArray& bytes)
{
    TSafeFile::TStamp stamp;
    if (!TSafeFile(path).Write(bytes, stamp))
        throw TError(UnableToWrite(path));
}

// One connection of this unit's own to an SQLite file, removed with it.
class TConnection
{
public:
    TConnection(const QString& fileName, bool readOnly)
        : FName(QStringLiteral("backups-%1").arg(NextNumber().fetchAndAddRelaxed(1)))
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), FName);
        db.setDatabaseName(fileName);
        // A writer in the middle of a checkpoint holds the file for a moment.
        db.setConnectOptions(readOnly
                                 ? QStringLiteral("QSQLITE_OPEN_READONLY;QSQLITE_BUSY_TIMEOUT=5000")
                                 : QStringLiteral("QSQLITE_BUSY_TIMEOUT=5000"));
        FOpen = db.open();
        if (!FOpen)
            FProblem = db.lastError().text();
    }
    ~TConnection() { QSqlDatabase::removeDatabase(FName); }
    TConnection(const TConnection&) = delete;
    TConnection& operator=(const TConnection&) = delete;

    // The first column of the first row; raises TError with SQLite's reason otherwise.
    QVariant Value(const QString& statement, const QVariant& bound = {}) const
    {
        if (!FOpen)
            throw TError(FProblem);
        QSqlQuery query(QSqlDatabase::database(FName, false));
        if (!query.prepare(statement))
            throw TError(query.lastError().text());
        if (bound.isValid())
            query.addBindValue(bound);
        if (!query.exec())
            throw TError(query.lastError().text());
        return query.next() ? query.value(0) : QVariant();
    }

private:
    static QAtomicInteger<int>& NextNumber()
    {
        static QAtomicInteger<int> number;
        return number;
    }

    QString FName;
    bool FOpen = false;
    QString FProblem;
};

// Copies a journal that may be written meanwhile: VACUUM INTO reads one snapshot of it.
void CopyJournal(const QString& source, const QString& target)
{
    try {
        TConnection(source, false).Value(QStringLiteral("VACUUM INTO ?"), target);
        // A copy of its own, with no log beside it: it opens read-only and moves alone.
        TConnection(target, false).Value(QStringLiteral("PRAGMA journal_mode=DELETE"));
    } catch (const TError& error) {
        throw TError(QStringLiteral("The kill journal %1 cannot be copied to %2: %3")
                         .arg(source, target, error.Message()));
    }
}

std::optional<qint64> DataFileKills(const QString& path)
{
    if (EntryAt(path) != TEntry::File)
        return std::nullopt;
    try {
        const TIniFile ini(path);
        // One look at the file for all its zones.
        const auto once = ini.ReadOnce();
        qint64 kills = 0;
        for (const QString& section : ini.ReadSections()) {
            for (const auto& [creature, count] : ini.ReadSectionValues(section)) {
                bool isNumber = false;
                const int value = count.toInt(&isNumber);
                if (isNumber)
                    kills += value;
            }
        }
        return kills;
    } catch (const TError&) {
        return std::nullopt;
    }
}

std::optional<qint64> JournalKills(const QString& path, bool readOnly)
{
    if (EntryAt(path) != TEntry::File)
        return std::nullopt;
    try {
        const QVariant count =
            TConnection(path, readOnly).Value(QStringLiteral("SELECT COUNT(*) FROM kills"));
        return count.isValid() ? std::optional<qint64>(count.toLongLong()) : std::nullopt;
    } catch (const TError&) {
        return std::nullopt;
    }
}

// The journal as a backup keeps it: one snapshot of it, taken at snapshot, without what its
// open makes again, compressed beside it (the snapshot's name with CompressedSuffix) and
// synced; the snapshot is removed. kills: the rows it holds.
TFileDigest BackUpJournal(const QString& source, const QString& snapshot,
                          std::optional<qint64>& kills)
{
    const auto removeSnapshot = qScopeGuard([&snapshot] { Unlink(snapshot); });
    CopyJournal(source, snapshot);
    kills = JournalKills(snapshot, false);
    if (const QString problem = TKillJournal::TrimCopy(snapshot); !problem.isEmpty())
        throw TError(QStringLiteral("The kill journal %1 cannot be copied to %2: %3")
                         .arg(source, snapshot, problem));
    const QString compressed = snapshot + CompressedSuffix;
    const TFileDigest digest = CompressFile(snapshot, compressed);
    if (!SyncPath(compressed, O_RDONLY))
        throw TError(UnableToWrite(compressed));
    return digest;
}

QByteArray KillsBytes(const std::optional<qint64>& dataKills,
                      const std::optional<qint64>& journalKills)
{
    QByteArray bytes = KillsMagic;
    if (dataKills)
        bytes += "data " + QByteArray::number(*dataKills) + '\n';
    if (journalKills)
        bytes += "journal " + QByteArray::number(*journalKills) + '\n';
    return bytes;
}

// The counts a backup keeps of its files, as BackUp wrote them; false when it has none whole.
bool ReadKills(const QString& folder, TBackupInfo& info)
{
    const QString path = folder + u'/' + KillsName;
    QByteArray bytes;
    if (EntryAt(path) != TEntry::File || !ReadWhole(path, bytes) || !bytes.startsWith(KillsMagic))
        return false;
    const QList<QByteArray> lines = bytes.mid(KillsMagic.size()).split('\n');
    if (!lines.last().isEmpty())
        return false;
    TBackupInfo read;
    for (qsizetype i = 0; i + 1 < lines.size(); ++i) {
        const QList<QByteArray> fields = lines[i].split(' ');
        bool isNumber = false;
        const qint64 kills = fields.size() == 2 ? fields[1].toLongLong(&isNumber) : 0;
        if (!isNumber)
            return false;
        if (fields[0] == "data")
            read.DataKills = kills;
        else if (fields[0] == "journal")
            read.JournalKills = kills;
        else
            return false;
    }
    info.DataKills = read.DataKills;
    info.JournalKills = read.JournalKills;
    return true;
}

struct TListedFile
{
    QString Name;
    QByteArray Hash;
    qint64 Size = 0;
};

// The list a whole backup carries; empty when there is none or it is not whole.
std::optional<std::vector<TListedFile>> ReadContents(const QString& folder)
{
    const QString path = folder + u'/' + ContentsName;
    QByteArray bytes;
    if (EntryAt(path) != TEntry::File || !ReadWhole(path, bytes) ||
        !bytes.startsWith(ContentsMagic))
        return std::nullopt;
    std::vector<TListedFile> files;
    const QList<QByteArray> lines = bytes.mid(ContentsMagic.size()).split('\n');
    for (qsizetype i = 0; i + 1 < lines.size(); ++i) {
        const QList<QByteArray> fields = lines[i].split(' ');
        bool isNumber = false;
        if (fields.size() != 3)
            return std::nullopt;
        TListedFile file{QString::fromUtf8(QByteArray::fromPercentEncoding(fields[2])), fields[0],
                         fields[1].toLongLong(&isNumber)};
        if (!isNumber || file.Name.contains(u'/'))
            return std::nullopt;
        files.push_back(file);
    }
    if (lines.isEmpty() || !lines.last().isEmpty())
        return std::nullopt;
    return files;
}

struct TPlanStep
{
    bool IsJournal = false;
    QString Staged;
    QString Target;
};

QByteArray PlanBytes(const std::vector<TPlanStep>& steps)
{
    QByteArray bytes = PlanMagic;
    for (const TPlanStep& step : steps)
        bytes += QByteArray(step.IsJournal ? "J " : "F ") +
                 QFile::encodeName(step.Staged).toPercentEncoding() + ' ' +
                 QFile::encodeName(step.Target).toPercentEncoding() + '\n';
    return bytes;
}

std::optional<std::vector<TPlanStep>> ParsePlan(const QByteArray& bytes)
{
    if (!bytes.startsWith(PlanMagic) || !bytes.endsWith('\n'))
        return std::nullopt;
    std::vector<TPlanStep> steps;
    const QList<QByteArray> lines = bytes.mid(PlanMagic.size()).chopped(1).split('\n');
    for (const QByteArray& line : lines) {
        if (line.isEmpty())
            continue;
        const QList<QByteArray> fields = line.split(' ');
        if (fields.size() != 3 || (fields[0] != "J" && fields[0] != "F"))
            return std::nullopt;
        steps.push_back({fields[0] == "J",
                         QFile::decodeName(QByteArray::fromPercentEncoding(fields[1])),
                         QFile::decodeName(QByteArray::fromPercentEncoding(fields[2]))});
    }
    return steps;
}

QString StagedNameOf(const QString& target)
{
    const QFileInfo info(target);
    return info.absolutePath() + QStringLiteral("/.") + info.fileName() + StagedSuffix;
}

// Renames what is still staged over its target. Steps already done have no staged file left,
// so a plan cut short is finished by running it again.
void ApplyPlan(const std::vector<TPlanStep>& steps, const QString& planFile)
{
    for (const TPlanStep& step : steps) {
        if (EntryAt(step.Staged) != TEntry::File)
            continue;
        // The old journal's log would be read into the restored file.
        if (step.IsJournal) {
            for (const char* companion : {"-wal", "-shm", "-journal"}) {
                if (!Unlink(step.Target + QString::fromLatin1(companion)))
                    throw TError(UnableToWrite(step.Target + QString::fromLatin1(companion)));
            }
        }
        TFileHold::TReplacement held(step.Target, step.Staged);
        if (rename(QFile::encodeName(step.Staged).constData(),
                   QFile::encodeName(step.Target).constData()) != 0)
            throw TError(UnableToWrite(step.Target));
        held.Renamed();
        if (!SyncFolder(QFileInfo(step.Target).absolutePath()))
            throw TError(UnableToWrite(step.Target));
    }
    if (!Unlink(planFile))
        throw TError(UnableToWrite(planFile));
    SyncFolder(QFileInfo(planFile).absolutePath());
}

} // namespace

TBackups::TBackups(const QString& programFile, const TFileLayout& layout,
                   const QString& journalFile, TClock clock)
    : FProgramFile(programFile), FLayout(layout), FJournalFile(journalFile),
      FClock(std::move(clock))
{}

QString TBackups::Folder() const
{
    // Beside the user's kill data: beside the program when portable.
    return QFileInfo(FLayout.FileName(FProgramFile, LocalDataSuffix)).absolutePath() + u'/' +
           BackupsFolderName;
}

std::vector<TBackups::TFile> TBackups::Files() const
{
    const TFileLayout& layout = FLayout;
    const auto nameOf = [&](const QString& suffix) {
        return QFileInfo(FileNameBesideProgram(FProgramFile, suffix)).fileName();
    };
    const QString local = layout.FileName(FProgramFile, LocalDataSuffix);
    // The host data is restored to the user's copy, never into the install.
    const QString hostTarget =
        layout.Kind() == TFileLayout::TKind::Portable
            ? layout.FileName(FProgramFile, HostDataSuffix)
            : QFileInfo(local).absolutePath() + u'/' + nameOf(HostDataSuffix);
    const QString settings = layout.FileName(FProgramFile, SettingsSuffix);
    std::vector<TFile> files(4);
    files[SettingsFile] = {settings, settings, nameOf(SettingsSuffix), false, true};
    files[LocalDataFile] = {local, local, nameOf(LocalDataSuffix), false, false};
    files[HostDataFile] = {layout.FileName(FProgramFile, HostDataSuffix), hostTarget,
                           nameOf(HostDataSuffix), false, false};
    files[JournalFile] = {FJournalFile, FJournalFile, QFileInfo(FJournalFile).fileName(), true,
                          false};
    return files;
}

QString TBackups::PlanFileName() const
{
    return FLayout.FileName(FProgramFile, PlanSuffix);
}

QStringList TBackups::BackupNames() const
{
    std::vector<std::pair<TBackupName, QString>> found;
    const QStringList entries =
        QDir(Folder()).entryList(QDir::Dirs | QDir::NoDotAndDotDot | QDir::NoSymLinks);
    for (const QString& entry : entries) {
        if (const std::optional<TBackupName> name = ParseBackupName(entry))
            found.emplace_back(*name, entry);
    }
    std::sort(found.begin(), found.end(), [](const auto& a, const auto& b) {
        return a.first.TimeMs != b.first.TimeMs ? a.first.TimeMs > b.first.TimeMs
                                                : a.first.Number > b.first.Number;
    });
    QStringList names;
    for (const auto& [name, entry] : found)
        names.append(entry);
    return names;
}

QString TBackups::BackUp()
{
    const QString root = Folder();
    if (EntryAt(root) == TEntry::Missing && !QDir().mkpath(root))
        throw TError(UnableToWrite(root));
    if (EntryAt(root) != TEntry::Folder)
        throw TError(UnableToWrite(root));

    SweepUnfinishedBackups();

    const qint64 now = FClock();
    QString name = BackupNameOf(now, 1);
    for (int number = 2; EntryAt(root + u'/' + name) != TEntry::Missing; ++number)
        name = BackupNameOf(now, number);
    const QString making = root + u'/' + MakingPrefix + name;
    if (mkdir(QFile::encodeName(making).constData(), 0700) != 0)
        throw TError(UnableToWrite(making));

    try {
        QByteArray contents = ContentsMagic;
        std::optional<qint64> dataKills;
        std::optional<qint64> journalKills;
        const std::vector<TFile> files = Files();
        for (size_t index = 0; index < files.size(); ++index) {
            const TFile& file = files[index];
            const QString copy = making + u'/' + file.NameInBackup;
            if (file.IsJournal) {
                if (EntryAt(file.Source) == TEntry::Missing)
                    continue;
                const TFileDigest compressed = BackUpJournal(file.Source, copy, journalKills);
                contents += ListLine(compressed.Sha256Hex, compressed.Size,
                                     file.NameInBackup + CompressedSuffix);
                continue;
            }
            QByteArray bytes;
            TSafeFile::TStamp stamp;
            switch (TSafeFile(file.Source).Read(bytes, stamp)) {
            case TSafeFile::TRead::Missing:
                continue;
            case TSafeFile::TRead::Unreadable:
                throw TError(QStringLiteral("Unable to read %1").arg(file.Source));
            case TSafeFile::TRead::Read:
                break;
            }
            WriteWhole(copy, bytes);
            // The password has no place in a copy that may be carried elsewhere.
            if (file.IsSettings)
                TIniFile(copy).DeleteKey(QStringLiteral("Login"), QStringLiteral("Password"));
            QByteArray written;
            if (!ReadWhole(copy, written))
                throw TError(UnableToWrite(copy));
            if (index == LocalDataFile)
                dataKills = DataFileKills(copy);
            contents += ListLine(Sha256Hex(written), written.size(), file.NameInBackup);
        }
        // The restore window lists the backups from these alone.
        WriteWhole(making + u'/' + KillsName, KillsBytes(dataKills, journalKills));
        WriteWhole(making + u'/' + ContentsName, contents);
        const QString target = root + u'/' + name;
        if (!SyncFolder(making) ||
            rename(QFile::encodeName(making).constData(), QFile::encodeName(target).constData()) !=
                0 ||
            !SyncFolder(root))
            throw TError(UnableToWrite(target));
    } catch (...) {
        RemoveFolder(making);
        throw;
    }
    Prune();
    return root + u'/' + name;
}

void TBackups::SweepUnfinishedBackups() const
{
    const QString root = Folder();
    for (const QString& entry : QDir(root).entryList(QDir::Dirs | QDir::Hidden | QDir::NoSymLinks |
                                                     QDir::NoDotAndDotDot)) {
        if (entry.startsWith(MakingPrefix) && ParseBackupName(entry.mid(MakingPrefix.size())))
            RemoveFolder(root + u'/' + entry);
    }
}

bool TBackups::BackUpDaily()
{
    const qint64 now = FClock();
    const qint64 day = now / DayMs;
    if (day == FTriedDay)
        return false;
    FTriedDay = day;
    const QDate today = UtcDate(now);
    for (const QString& name : BackupNames()) {
        if (UtcDate(ParseBackupName(name)->TimeMs) == today)
            return false;
    }
    BackUp();
    return true;
}

void TBackups::Prune()
{
    std::vector<QDate> days;
    std::vector<std::pair<int, int>> weeks;
    for (const QString& name : BackupNames()) {
        const QDate date = UtcDate(ParseBackupName(name)->TimeMs);
        if (std::find(days.begin(), days.end(), date) != days.end())
            continue;
        if (int(days.size()) < KeptDays) {
            days.push_back(date);
            continue;
        }
        int year = 0;
        const int number = date.weekNumber(&year);
        const std::pair<int, int> week{year, number};
        // Newest first: the first one met of a week is the one kept.
        if (int(weeks.size()) < KeptWeeks &&
            std::find(weeks.begin(), weeks.end(), week) == weeks.end()) {
            weeks.push_back(week);
            continue;
        }
        RemoveFolder(Folder() + u'/' + name);
    }
}

TBackupInfo TBackups::Describe(const QString& folder) const
{
    TBackupInfo info;
    info.Folder = folder;
    if (ReadKills(folder, info))
        return info;
    // A backup made before its counts were kept beside it: its files are counted.
    const std::vector<TFile> files = Files();
    info.DataKills = DataFileKills(folder + u'/' + files[LocalDataFile].NameInBackup);
    const QString journal = folder + u'/' + files[JournalFile].NameInBackup;
    if (EntryAt(journal + CompressedSuffix) != TEntry::File) {
        info.JournalKills = JournalKills(journal, true);
        return info;
    }
    const QString expanded = StagedNameOf(files[JournalFile].Target);
    try {
        Unlink(expanded);
        DecompressFile(journal + CompressedSuffix, expanded);
        info.JournalKills = JournalKills(expanded, true);
    } catch (const TError&) {
        // Told as a journal it does not have.
    }
    Unlink(expanded);
    return info;
}

std::vector<TBackupInfo> TBackups::List() const
{
    std::vector<TBackupInfo> backups;
    for (const QString& name : BackupNames()) {
        TBackupInfo info = Describe(Folder() + u'/' + name);
        info.TimeMs = ParseBackupName(name)->TimeMs;
        backups.push_back(info);
    }
    return backups;
}

TBackupInfo TBackups::Current() const
{
    const std::vector<TFile> files = Files();
    TBackupInfo info;
    info.DataKills = DataFileKills(files[LocalDataFile].Source);
    info.JournalKills = JournalKills(files[JournalFile].Source, false);
    info.TimeMs = FClock();
    return info;
}

const TBackups::TFile* TBackups::FileListedAs(const std::vector<TFile>& files, const QString& name,
                                              bool& compressed)
{
    for (const TFile& file : files) {
        compressed = file.IsJournal && name == file.NameInBackup + CompressedSuffix;
        if (name == file.NameInBackup || compressed)
            return &file;
    }
    return nullptr;
}

QString TBackups::Check(const QString& backupFolder) const
{
    const QString problem = CheckAndExpand(backupFolder);
    Unlink(StagedNameOf(Files()[JournalFile].Target));
    return problem;
}

QString TBackups::CheckAndExpand(const QString& backupFolder) const
{
    const std::optional<std::vector<TListedFile>> listed = ReadContents(backupFolder);
    if (!listed)
        return QStringLiteral("%1 is not a whole backup").arg(backupFolder);
    const std::vector<TFile> files = Files();
    for (const TListedFile& entry : *listed) {
        const QString path = backupFolder + u'/' + entry.Name;
        bool compressed = false;
        const TFile* file = FileListedAs(files, entry.Name, compressed);
        if (!file)
            return QStringLiteral("%1 is no file of this program").arg(path);
        const std::optional<TFileDigest> digest =
            EntryAt(path) == TEntry::File ? DigestOf(path) : std::nullopt;
        if (!digest)
            return QStringLiteral("%1 cannot be read").arg(path);
        if (digest->Size != entry.Size || digest->Sha256Hex != entry.Hash)
            return QStringLiteral("%1 is damaged").arg(path);
        if (file->IsJournal) {
            // A compressed journal is checked as what the restore would put in place.
            QString journal = path;
            if (compressed) {
                journal = StagedNameOf(file->Target);
                try {
                    if (!Unlink(journal))
                        throw TError(UnableToWrite(journal));
                    const TFileDigest expanded = DecompressFile(path, journal);
                    if (expanded.Sha256Hex != entry.Hash)
                        return QStringLiteral("%1 is damaged").arg(path);
                } catch (const TError& error) {
                    return error.Message();
                }
            }
            QString result;
            try {
                result = TConnection(journal, true)
                             .Value(QStringLiteral("PRAGMA integrity_check"))
                             .toString();
            } catch (const TError& error) {
                result = error.Message();
            }
            if (result != QStringLiteral("ok"))
                return QStringLiteral("%1 fails the integrity check: %2").arg(path, result);
        } else {
            try {
                TIniFile(path).ReadSections();
            } catch (const TError& error) {
                return QStringLiteral("%1 cannot be read: %2").arg(path, error.Message());
            }
        }
    }
    return QString();
}

QStringList TBackups::Restore(const QString& backupFolder)
{
    const std::vector<TFile> files = Files();
    // Staged files are all of this program's naming: whichever stand are removed.
    const auto removeStaged = [&files] {
        for (const TFile& file : files)
            Unlink(StagedNameOf(file.Target));
    };
    if (const QString problem = CheckAndExpand(backupFolder); !problem.isEmpty()) {
        removeStaged();
        throw TError(QStringLiteral("Nothing was restored: %1.").arg(problem));
    }

    std::vector<TPlanStep> steps;
    QStringList restored;
    try {
        const std::vector<TListedFile> listed = *ReadContents(backupFolder);
        for (const TFile& file : files) {
            bool compressed = false;
            const auto entry =
                std::find_if(listed.begin(), listed.end(), [&](const TListedFile& one) {
                    return FileListedAs(files, one.Name, compressed) == &file;
                });
            if (entry == listed.end())
                continue;
            const QString staged = StagedNameOf(file.Target);
            // The check has expanded it where it is staged.
            if (compressed) {
                if (!SyncPath(staged, O_RDONLY) || !SyncFolder(QFileInfo(staged).absolutePath()))
                    throw TError(UnableToWrite(staged));
                steps.push_back({file.IsJournal, staged, file.Target});
                restored.append(file.Target);
                continue;
            }
            const QString path = backupFolder + u'/' + file.NameInBackup;
            QByteArray bytes;
            if (!ReadWhole(path, bytes))
                throw TError(QStringLiteral("Unable to read %1").arg(path));
            // Changed since it was checked.
            if (Sha256Hex(bytes) != entry->Hash)
                throw TError(QStringLiteral("%1 is damaged").arg(path));
            steps.push_back({file.IsJournal, staged, file.Target});
            // Whatever stands under the staged name is of this program's naming; a link there
            // is removed, not written through.
            if (!Unlink(staged))
                throw TError(UnableToWrite(staged));
            WriteWhole(staged, bytes);
            restored.append(file.Target);
        }
        BackUp();
        WriteWhole(PlanFileName(), PlanBytes(steps));
        if (!SyncFolder(QFileInfo(PlanFileName()).absolutePath()))
            throw TError(UnableToWrite(PlanFileName()));
    } catch (const TError& error) {
        removeStaged();
        Unlink(PlanFileName());
        throw TError(QStringLiteral("Nothing was restored: %1.").arg(error.Message()));
    }
    try {
        ApplyPlan(steps, PlanFileName());
    } catch (const TError& error) {
        throw TError(QStringLiteral("The restore was cut short (%1); it is finished at the next "
                                    "start.")
                         .arg(error.Message()));
    }
    return restored;
}

bool TBackups::FinishRestore()
{
    // Backups, writes of the plan or of a staged file that were killed before their rename.
    SweepUnfinishedBackups();
    TSafeFile(PlanFileName()).SweepTemporaryFiles();
    for (const TFile& file : Files())
        TSafeFile(StagedNameOf(file.Target)).SweepTemporaryFiles();
    QByteArray bytes;
    if (ReadWhole(PlanFileName(), bytes)) {
        if (const std::optional<std::vector<TPlanStep>> steps = ParsePlan(bytes)) {
            ApplyPlan(*steps, PlanFileName());
            return true;
        }
    }
    // No plan: the files in use are still all the old ones.
    for (const TFile& file : Files())
        Unlink(StagedNameOf(file.Target));
    Unlink(PlanFileName());
    return false;
}
