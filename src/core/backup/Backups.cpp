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
#include <tuple>
#include <unistd.h>

namespace {

constexpr qint64 DayMs = 86400000;
// Counts days that have a backup, not calendar days in a row, so a player who starts the program
// rarely keeps older ones.
constexpr int KeptDays = 7;
constexpr int KeptWeeks = 4;

const QString BackupsFolderName = QStringLiteral("Backups");
const QString ContentsName = QStringLiteral("Contents.txt");
const QString KillsName = QStringLiteral("Kills.txt");
const QString OrderName = QStringLiteral("Order.txt");
// Added to the journal's name for its compressed copy.
const QString CompressedSuffix = QStringLiteral(".gz");
const QString MakingPrefix = QStringLiteral(".making-");
const QString StagedSuffix = QStringLiteral(".qmrestore");
const QString NameFormat = QStringLiteral("yyyy-MM-dd_HH-mm-ss");
const QByteArray ContentsMagic = "Quillmoor Logger backup 1\n";
const QByteArray PlanMagic = "Quillmoor Logger restore plan 1\n";
const QByteArray KillsMagic = "Quillmoor Logger backup kills 1\n";
const QByteArray OrderMagic = "Quillmoor Logger backup order 1\n";

const QString SettingsSuffix = QStringLiteral(".ini");
const QString LocalDataSuffix = QStringLiteral("_DataLocal.ini");
const QString HostDataSuffix = QStringLiteral("_Data.ini");
const QString PlanSuffix = QStringLiteral("_RestorePlan.txt");

// Where each file stands in the list of the files backed up.
enum TFileIndex
{
    // These values index the vector built by Files(), which is sized to 4 there, so adding a file
    // means changing both.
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

// Accepts just what BackupNameOf writes: "2024-03-05_14-07-09_2" gives that UTC time and number 2,
// and without a suffix the number is 1. "_1" and "_02" are refused, so one backup cannot go by two
// names.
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
    // The pattern checks digits only; a date such as 2024-02-30 gets through it and is refused
    // here.
    if (!time.isValid())
        return std::nullopt;
    return TBackupName{time.toMSecsSinceEpoch(),
                       match.captured(2).isEmpty() ? 1 : match.captured(2).toInt()};
}

// Milliseconds are dropped, which is why two backups in one second need the number to tell them
// apart.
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
    // O_DIRECTORY makes the open fail on anything but a folder.
    return SyncPath(folder, O_RDONLY | O_DIRECTORY);
}

// A file that is already gone counts as removed, so a clean-up or plan that was cut short can be
// repeated. A link is removed itself; what it points to stays.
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
    // Qt keeps connections in one table for the whole process, so each needs a name of its own.
    // Relaxed order is enough for the counter because only uniqueness matters.
    TConnection(const QString& fileName, bool readOnly)
        : FName(QStringLiteral("backups-%1").arg(NextNumber().fetchAndAddRelaxed(1)))
    {
        // The handle stays local and is not made a field: removeDatabase in the destructor needs
        // every QSqlDatabase copy and query on the name to be gone by then.
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), FName);
        db.setDatabaseName(fileName);
        // A writer in the middle of a checkpoint holds the file for a moment.
        db.setConnectOptions(readOnly
                                 ? QStringLiteral("QSQLITE_OPEN_READONLY;QSQLITE_BUSY_TIMEOUT=5000")
                                 : QStringLiteral("QSQLITE_BUSY_TIMEOUT=5000"));
        // A failed open is kept for Value to raise. Throwing here would skip the destructor and
        // leave the name registered.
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
        // A statement that succeeds without giving a row, as VACUUM INTO does, yields an invalid
        // QVariant and no error.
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

// No value means the count could not be had, for instance because the file is missing, is a link
// or has no kills table; an empty table gives 0.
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

// Where a backup stands in the order the backups were made, as BackUp wrote it first of all.
struct TOrder
{
    qint64 Number = 0;
    bool BeforeRestore = false;
};

QByteArray OrderBytes(const TOrder& order)
{
    QByteArray bytes = OrderMagic + "made " + QByteArray::number(order.Number) + '\n';
    if (order.BeforeRestore)
        bytes += "before restore\n";
    return bytes;
}

std::optional<TOrder> ReadOrder(const QString& folder)
{
    const QString path = folder + u'/' + OrderName;
    QByteArray bytes;
    if (EntryAt(path) != TEntry::File || !ReadWhole(path, bytes) || !bytes.startsWith(OrderMagic))
        return std::nullopt;
    const QList<QByteArray> lines = bytes.mid(OrderMagic.size()).split('\n');
    if (!lines.last().isEmpty())
        return std::nullopt;
    TOrder order;
    for (qsizetype i = 0; i + 1 < lines.size(); ++i) {
        if (lines[i] == "before restore") {
            order.BeforeRestore = true;
            continue;
        }
        bool isNumber = false;
        order.Number = lines[i].startsWith("made ") ? lines[i].mid(5).toLongLong(&isNumber) : 0;
        if (!isNumber || order.Number < 1)
            return std::nullopt;
    }
    return order.Number < 1 ? std::nullopt : std::optional<TOrder>(order);
}

// A folder of a backup's name is one of this program's when it holds the list of its files
// that BackUp writes: a player's own folder is never taken for one, whatever its name.
bool IsMadeBackup(const QString& folder)
{
    const QString path = folder + u'/' + ContentsName;
    QByteArray bytes;
    return EntryAt(folder) == TEntry::Folder && EntryAt(path) == TEntry::File &&
           ReadWhole(path, bytes) && bytes.startsWith(ContentsMagic);
}

// One line of the list: hash, size in bytes and percent-encoded name, parted by single spaces. The
// encoding keeps a space in a name from adding a fourth field.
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
    // Text ending in a newline splits into one empty piece more than it has lines: "a\nb\n" gives
    // "a", "b" and "". The loop leaves that last piece for the check below, where a list cut off
    // in mid-line shows up as a piece that is not empty.
    for (qsizetype i = 0; i + 1 < lines.size(); ++i) {
        const QList<QByteArray> fields = lines[i].split(' ');
        bool isNumber = false;
        if (fields.size() != 3)
            return std::nullopt;
        TListedFile file{QString::fromUtf8(QByteArray::fromPercentEncoding(fields[2])), fields[0],
                         fields[1].toLongLong(&isNumber)};
        // A slash would let a name in the list point outside the backup's folder.
        if (!isNumber || file.Name.contains(u'/'))
            return std::nullopt;
        files.push_back(file);
    }
    if (lines.isEmpty() || !lines.last().isEmpty())
        return std::nullopt;
    return files;
}

// A staged file renamed over its target, or (no staged file) a target removed.
struct TPlanStep
{
    bool IsJournal = false;
    QString Staged;
    QString Target;
};

QByteArray PathField(const QString& path)
{
    return QFile::encodeName(path).toPercentEncoding();
}

QString PathOfField(const QByteArray& field)
{
    return QFile::decodeName(QByteArray::fromPercentEncoding(field));
}

// A line a step: "J" or "F" (the journal or another file), the staged file and the target;
// "RJ" or "RF" and the target to remove.
QByteArray PlanBytes(const std::vector<TPlanStep>& steps)
{
    QByteArray bytes = PlanMagic;
    for (const TPlanStep& step : steps) {
        const QByteArray kind = step.IsJournal ? "J" : "F";
        bytes += step.Staged.isEmpty()
                     ? 'R' + kind + ' ' + PathField(step.Target) + '\n'
                     : kind + ' ' + PathField(step.Staged) + ' ' + PathField(step.Target) + '\n';
    }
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
        if (fields.size() == 3 && (fields[0] == "J" || fields[0] == "F") && !fields[1].isEmpty())
            steps.push_back({fields[0] == "J", PathOfField(fields[1]), PathOfField(fields[2])});
        else if (fields.size() == 2 && (fields[0] == "RJ" || fields[0] == "RF"))
            steps.push_back({fields[0] == "RJ", QString(), PathOfField(fields[1])});
        else
            return std::nullopt;
    }
    return steps;
}

// The staged file shares its target's folder, so the later rename stays on one file system and
// replaces the target in one step: /d/a.ini is staged as /d/.a.ini.qmrestore.
QString StagedNameOf(const QString& target)
{
    const QFileInfo info(target);
    return info.absolutePath() + QStringLiteral("/.") + info.fileName() + StagedSuffix;
}

// Renames what is still staged over its target and removes what is to go. Steps already
// done have no staged file or no target left, so a plan cut short is finished by running it
// again. stepDone, when given, is called after each step.
void ApplyPlan(const std::vector<TPlanStep>& steps, const QString& planFile,
               const std::function<void()>& stepDone)
{
    for (const TPlanStep& step : steps) {
        const bool removal = step.Staged.isEmpty();
        if (!removal && EntryAt(step.Staged) != TEntry::File)
            continue;
        // The old journal's log would be read into the restored file, or into the one the
        // next open makes.
        if (step.IsJournal) {
            for (const char* companion : {"-wal", "-shm", "-journal"}) {
                if (!Unlink(step.Target + QString::fromLatin1(companion)))
                    throw TError(UnableToWrite(step.Target + QString::fromLatin1(companion)));
            }
        }
        if (removal) {
            if (!Unlink(step.Target))
                throw TError(UnableToWrite(step.Target));
        } else {
            TFileHold::TReplacement held(step.Target, step.Staged);
            if (rename(QFile::encodeName(step.Staged).constData(),
                       QFile::encodeName(step.Target).constData()) != 0)
                throw TError(UnableToWrite(step.Target));
            held.Renamed();
        }
        if (!SyncFolder(QFileInfo(step.Target).absolutePath()))
            throw TError(UnableToWrite(step.Target));
        if (stepDone)
            stepDone();
    }
    if (!Unlink(planFile))
        throw TError(UnableToWrite(planFile));
    SyncFolder(QFileInfo(planFile).absolutePath());
}

// A restored file is put in place with the permissions of the one it replaces.
void TakeModeOf(const QString& target, const QString& staged)
{
    struct stat inUse
    {
    };
    if (stat(QFile::encodeName(target).constData(), &inUse) != 0 || !S_ISREG(inUse.st_mode))
        return;
    if (chmod(QFile::encodeName(staged).constData(), inUse.st_mode & 07777) != 0)
        throw TError(UnableToWrite(staged));
}

} // namespace

TBackups::TBackups(const QString& programFile, const TFileLayout& layout,
                   const QString& journalFile, TClock clock, TRestoreStep restoreStep)
    : FProgramFile(programFile), FLayout(layout), FJournalFile(journalFile),
      FClock(std::move(clock)), FRestoreStep(std::move(restoreStep))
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
    // The player's alone to read, as their stores make them.
    files[SettingsFile].NewFileMode = 0600;
    files[JournalFile].NewFileMode = 0600;
    return files;
}

QString TBackups::PlanFileName() const
{
    return FLayout.FileName(FProgramFile, PlanSuffix);
}

std::vector<TBackups::TMade> TBackups::MadeBackups() const
{
    std::vector<TMade> made;
    const QString root = Folder();
    const QStringList entries =
        QDir(root).entryList(QDir::Dirs | QDir::NoDotAndDotDot | QDir::NoSymLinks);
    for (const QString& entry : entries) {
        const std::optional<TBackupName> name = ParseBackupName(entry);
        if (!name || !IsMadeBackup(root + u'/' + entry))
            continue;
        const TOrder order = ReadOrder(root + u'/' + entry).value_or(TOrder());
        made.push_back({entry, name->TimeMs, name->Number, order.Number, order.BeforeRestore});
    }
    // Those of older versions have no number: by their names, after every numbered one.
    std::sort(made.begin(), made.end(), [](const TMade& a, const TMade& b) {
        return std::tie(a.Order, a.TimeMs, a.NameNumber) >
               std::tie(b.Order, b.TimeMs, b.NameNumber);
    });
    return made;
}

QString TBackups::BackUp()
{
    return MakeBackup(false);
}

QString TBackups::MakeBackup(bool beforeRestore)
{
    const QString root = Folder();
    if (EntryAt(root) == TEntry::Missing && !QDir().mkpath(root))
        throw TError(UnableToWrite(root));
    if (EntryAt(root) != TEntry::Folder)
        throw TError(UnableToWrite(root));

    SweepUnfinishedBackups();

    const std::vector<TMade> made = MadeBackups();
    const TOrder order{made.empty() ? 1 : made.front().Order + 1, beforeRestore};
    const qint64 now = FClock();
    QString name = BackupNameOf(now, 1);
    for (int number = 2; EntryAt(root + u'/' + name) != TEntry::Missing; ++number)
        name = BackupNameOf(now, number);
    const QString making = root + u'/' + MakingPrefix + name;
    if (mkdir(QFile::encodeName(making).constData(), 0700) != 0)
        throw TError(UnableToWrite(making));

    try {
        // First of all: a folder under way that holds it is known for one of this program's.
        WriteWhole(making + u'/' + OrderName, OrderBytes(order));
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
        if (!entry.startsWith(MakingPrefix) || !ParseBackupName(entry.mid(MakingPrefix.size())))
            continue;
        const QString folder = root + u'/' + entry;
        if (ReadOrder(folder)) {
            RemoveFolder(folder);
            continue;
        }
        // Killed before its order was written, it holds at most the write's temporary file;
        // a folder holding anything else is not of this program's making.
        TSafeFile(folder + u'/' + OrderName).SweepTemporaryFiles();
        rmdir(QFile::encodeName(folder).constData());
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
    for (const TMade& backup : MadeBackups()) {
        if (UtcDate(backup.TimeMs) == today)
            return false;
    }
    BackUp();
    return true;
}

void TBackups::Prune()
{
    const auto weekOf = [](const QDate& date) {
        int year = 0;
        const int number = date.weekNumber(&year);
        return std::pair<int, int>{year, number};
    };
    std::vector<QDate> days;
    std::vector<std::pair<int, int>> weeks;
    QDate madeAfter; // the day of the one made after, met just before
    for (const TMade& backup : MadeBackups()) {
        // A name of a later day than one made after it was given by a clock that ran fast.
        QDate day = UtcDate(backup.TimeMs);
        if (madeAfter.isValid() && madeAfter < day)
            day = madeAfter;
        madeAfter = day;
        // Newest first, and no day later than the one before: the days and the weeks come one
        // after the other, each new one older than those met.
        if (!days.empty() && days.back() == day)
            continue;
        if (int(days.size()) < KeptDays) {
            days.push_back(day);
            continue;
        }
        // The week of the oldest kept day is partly among them: the weeks kept lie before it.
        const std::pair<int, int> week = weekOf(day);
        if (week != weekOf(days.back()) && int(weeks.size()) < KeptWeeks &&
            (weeks.empty() || weeks.back() != week)) {
            weeks.push_back(week);
            continue;
        }
        if (!backup.BeforeRestore)
            RemoveFolder(Folder() + u'/' + backup.Name);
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
    for (const TMade& backup : MadeBackups()) {
        TBackupInfo info = Describe(Folder() + u'/' + backup.Name);
        info.TimeMs = backup.TimeMs;
        info.NotHeld = NotHeld(info.Folder);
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

QStringList TBackups::NotHeld(const QString& backupFolder) const
{
    const std::optional<std::vector<TListedFile>> listed = ReadContents(backupFolder);
    if (!listed)
        return {};
    const std::vector<TFile> files = Files();
    QStringList notHeld;
    for (const TFile& file : files) {
        bool compressed = false;
        const bool held = std::any_of(listed->begin(), listed->end(), [&](const TListedFile& one) {
            return FileListedAs(files, one.Name, compressed) == &file;
        });
        // A folder in a file's place is no file in use: it is left alone.
        const TEntry entry = EntryAt(file.Target);
        if (!held && entry != TEntry::Missing && entry != TEntry::Folder)
            notHeld.append(file.Target);
    }
    return notHeld;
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

TRestoredFiles TBackups::Restore(const QString& backupFolder, const QStringList& removable)
{
    const std::vector<TFile> files = Files();
    // Staged files are all of this program's naming: whichever stand are removed.
    const auto removeStaged = [&files] {
        for (const TFile& file : files)
            Unlink(StagedNameOf(file.Target));
    };
    const auto stepDone = [this] {
        if (FRestoreStep)
            FRestoreStep();
    };
    if (const QString problem = CheckAndExpand(backupFolder); !problem.isEmpty()) {
        removeStaged();
        throw TError(QStringLiteral("Nothing was restored: %1.").arg(problem));
    }

    std::vector<TPlanStep> steps;
    TRestoredFiles done;
    try {
        const std::vector<TListedFile> listed = *ReadContents(backupFolder);
        const QStringList notHeld = NotHeld(backupFolder);
        for (const TFile& file : files) {
            bool compressed = false;
            const auto entry =
                std::find_if(listed.begin(), listed.end(), [&](const TListedFile& one) {
                    return FileListedAs(files, one.Name, compressed) == &file;
                });
            if (entry == listed.end()) {
                if (!notHeld.contains(file.Target))
                    continue;
                // Made after the player was asked, who did not agree to lose it.
                if (!removable.contains(file.Target))
                    throw TError(QStringLiteral("the backup holds no copy of %1, and its "
                                                "removal was not agreed to")
                                     .arg(file.Target));
                steps.push_back({file.IsJournal, QString(), file.Target});
                done.Removed.append(file.Target);
                continue;
            }
            const QString staged = StagedNameOf(file.Target);
            // The check has expanded it where it is staged, as the journal makes its file.
            if (compressed) {
                TakeModeOf(file.Target, staged);
                if (!SyncPath(staged, O_RDONLY) || !SyncFolder(QFileInfo(staged).absolutePath()))
                    throw TError(UnableToWrite(staged));
                steps.push_back({file.IsJournal, staged, file.Target});
                done.Replaced.append(file.Target);
                stepDone();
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
            TSafeFile::TStamp stamp;
            if (!TSafeFile(staged, file.NewFileMode).Write(bytes, stamp))
                throw TError(UnableToWrite(staged));
            TakeModeOf(file.Target, staged);
            done.Replaced.append(file.Target);
            stepDone();
        }
        MakeBackup(true);
        stepDone();
        WriteWhole(PlanFileName(), PlanBytes(steps));
        if (!SyncFolder(QFileInfo(PlanFileName()).absolutePath()))
            throw TError(UnableToWrite(PlanFileName()));
        stepDone();
    } catch (const TError& error) {
        removeStaged();
        Unlink(PlanFileName());
        throw TError(QStringLiteral("Nothing was restored: %1.").arg(error.Message()));
    }
    try {
        ApplyPlan(steps, PlanFileName(), stepDone);
    } catch (const TError& error) {
        throw TError(QStringLiteral("The restore was cut short (%1); it is finished at the next "
                                    "start.")
                         .arg(error.Message()));
    }
    // What an earlier restore's damaged plan left staged has no use now.
    removeStaged();
    return done;
}

QString TBackups::FinishRestore()
{
    // Backups, writes of the plan or of a staged file that were killed before their rename.
    SweepUnfinishedBackups();
    TSafeFile(PlanFileName()).SweepTemporaryFiles();
    QStringList staged;
    for (const TFile& file : Files()) {
        TSafeFile(StagedNameOf(file.Target)).SweepTemporaryFiles();
        if (EntryAt(StagedNameOf(file.Target)) != TEntry::Missing)
            staged.append(StagedNameOf(file.Target));
    }
    QByteArray bytes;
    TSafeFile::TStamp stamp;
    const TSafeFile::TRead read = TSafeFile(PlanFileName()).Read(bytes, stamp);
    if (read == TSafeFile::TRead::Missing) {
        // No plan: the files in use are still all the old ones.
        for (const QString& file : staged)
            Unlink(file);
        if (staged.isEmpty())
            return QString();
        return QStringLiteral("A restore that was cut short before it replaced any file was "
                              "rolled back: the files in use are as they were before it.");
    }
    const std::optional<std::vector<TPlanStep>> steps =
        read == TSafeFile::TRead::Read ? ParsePlan(bytes) : std::nullopt;
    // Which steps were done and which were not cannot be told: the staged files stay for the
    // player, and so does the plan, so that every start says so until a restore replaces it.
    if (!steps) {
        QString told = QStringLiteral("The plan %1 of a restore that was cut short is damaged, so "
                                      "the restore cannot be finished: the files in use may be "
                                      "partly the old ones and partly restored.")
                           .arg(PlanFileName());
        if (!staged.isEmpty())
            told += QStringLiteral(" The restored files not yet put in place are kept: %1.")
                        .arg(staged.join(QStringLiteral(", ")));
        return told + QStringLiteral(" Restore a backup to have all the files from one backup.");
    }
    try {
        ApplyPlan(*steps, PlanFileName(), {});
    } catch (const TError& error) {
        throw TError(QStringLiteral("A restore that was cut short could not be finished (%1); it "
                                    "is tried again at the next start.")
                         .arg(error.Message()));
    }
    return QStringLiteral("A restore that was cut short was finished: the files in use are those "
                          "of the backup it restored.");
}
