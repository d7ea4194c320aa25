#include "core/counting/KillJournal.h"

#include "core/files/FileLayout.h"
#include "core/files/SafeFile.h"

#include <QAtomicInteger>
#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QScopeGuard>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QThread>
#include <QVariant>

#include <algorithm>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

namespace {

constexpr qint64 HourMs = 3600000;
constexpr qint64 DayMs = 24 * HourMs;

// SQLite's primary result codes for a file that is not a readable database.
constexpr int SqliteBusy = 5;
constexpr int SqliteCorrupt = 11;
constexpr int SqliteNotADatabase = 26;

// The index of the kills' times. Every open makes it when the file lacks it: a backup's copy
// of the journal leaves it out (see TrimCopy).
const char* const TimeIndex = "CREATE INDEX IF NOT EXISTS kills_by_time ON kills (time_ms)";

// Each version's steps, applied in order from the version a file has; a new file runs them
// all. The totals per UTC day (per zone and creature) and per hour let a span of years be
// summed from some ten thousand rows instead of a million.
const std::vector<std::vector<const char*>>& SchemaSteps()
{
    static const std::vector<std::vector<const char*>> steps = {
        {
            "CREATE TABLE kills (id INTEGER PRIMARY KEY, time_ms INTEGER NOT NULL, "
            "character TEXT NOT NULL, zone TEXT NOT NULL, creature TEXT NOT NULL, "
            "soul_page INTEGER NOT NULL DEFAULT 0)",
            TimeIndex,
        },
        {
            "CREATE TABLE kill_days (day INTEGER NOT NULL, zone TEXT NOT NULL, "
            "creature TEXT NOT NULL, kills INTEGER NOT NULL, "
            "PRIMARY KEY (day, zone, creature)) WITHOUT ROWID",
            "INSERT INTO kill_days (day, zone, creature, kills) "
            "SELECT time_ms / 86400000, zone, creature, COUNT(*) FROM kills GROUP BY 1, 2, 3",
            "CREATE TABLE kill_hours (hour INTEGER PRIMARY KEY, kills INTEGER NOT NULL)",
            "INSERT INTO kill_hours (hour, kills) "
            "SELECT time_ms / 3600000, COUNT(*) FROM kills GROUP BY 1",
            "CREATE TRIGGER kills_count_totals AFTER INSERT ON kills BEGIN "
            "INSERT INTO kill_days (day, zone, creature, kills) "
            "VALUES (NEW.time_ms / 86400000, NEW.zone, NEW.creature, 1) "
            "ON CONFLICT (day, zone, creature) DO UPDATE SET kills = kills + 1; "
            "INSERT INTO kill_hours (hour, kills) VALUES (NEW.time_ms / 3600000, 1) "
            "ON CONFLICT (hour) DO UPDATE SET kills = kills + 1; END",
        },
        {
            // Rows of older files hold no count: 0 is one no data file lacks.
            "ALTER TABLE kills ADD COLUMN count_after INTEGER NOT NULL DEFAULT 0",
            "ALTER TABLE kills ADD COLUMN in_data_file INTEGER NOT NULL DEFAULT 1",
            // Each merge names the last kill it took into the host file: the rows up to it
            // count entries the merge has since set to 0, and are never applied again.
            "CREATE TABLE merges (id INTEGER PRIMARY KEY, through_kill INTEGER NOT NULL)",
        },
        {
            // Per entry, the highest count of the kills the data file took since the last
            // merge: what the open after a crash applies, without reading every kill since.
            // Each kill's row keeps it in its own statement, and so does each merge's mark.
            "CREATE TABLE counts_since_merge (zone TEXT NOT NULL, creature TEXT NOT NULL, "
            "count_after INTEGER NOT NULL, PRIMARY KEY (zone, creature)) WITHOUT ROWID",
            "INSERT INTO counts_since_merge (zone, creature, count_after) "
            "SELECT zone, creature, MAX(count_after) FROM kills "
            "WHERE in_data_file = 1 AND count_after > 0 "
            "AND id > (SELECT IFNULL(MAX(through_kill), 0) FROM merges) GROUP BY zone, creature",
            "CREATE TRIGGER kills_count_since_merge AFTER INSERT ON kills "
            "WHEN NEW.in_data_file = 1 AND NEW.count_after > 0 BEGIN "
            "INSERT INTO counts_since_merge (zone, creature, count_after) "
            "VALUES (NEW.zone, NEW.creature, NEW.count_after) "
            "ON CONFLICT (zone, creature) DO UPDATE "
            "SET count_after = MAX(count_after, excluded.count_after); END",
            "CREATE TRIGGER merges_clear_counts AFTER INSERT ON merges BEGIN "
            "DELETE FROM counts_since_merge; END",
        },
        {
            // The last kill the local data file took (with every kill before it that it can
            // hold): the rows after it are kills whose write was refused or cut off, each an
            // increment of its entry that the next write of the file or the next open adds.
            "CREATE TABLE data_file (through_kill INTEGER NOT NULL)",
            // The programs that wrote older files applied their kills at each of their opens:
            // those kills are taken to be in the file as it is now.
            "INSERT INTO data_file (through_kill) SELECT IFNULL(MAX(id), 0) FROM kills",
        },
    };
    static_assert(TKillJournal::SchemaVersion == 5, "one list of steps per version");
    return steps;
}

bool IsDamage(const QSqlError& error)
{
    bool isNumber = false;
    const int code = error.nativeErrorCode().toInt(&isNumber) & 0xFF;
    return isNumber && (code == SqliteCorrupt || code == SqliteNotADatabase);
}

bool IsBusy(const QSqlError& error)
{
    bool isNumber = false;
    const int code = error.nativeErrorCode().toInt(&isNumber) & 0xFF;
    return isNumber && code == SqliteBusy;
}

// A null text binds as SQL NULL, which the NOT NULL columns refuse: a zone whose name reads
// empty is still a zone.
QString NotNull(const QString& text)
{
    return text.isNull() ? QStringLiteral("") : text;
}

qint64 FloorDiv(qint64 value, qint64 divisor)
{
    return value / divisor - (value % divisor < 0 ? 1 : 0);
}

// A span split into what the totals (units of unitMs) can answer and the rows at either end.
struct TSpanParts
{
    qint64 HeadFrom, HeadTo;   // rows
    qint64 FirstUnit, EndUnit; // totals, [first, end)
    qint64 TailFrom, TailTo;   // rows
};

TSpanParts SplitSpan(qint64 fromMs, qint64 toMs, qint64 unitMs)
{
    const qint64 firstUnit = -FloorDiv(-fromMs, unitMs);
    const qint64 endUnit = FloorDiv(toMs, unitMs);
    if (firstUnit >= endUnit)
        return {fromMs, toMs, 0, 0, 0, 0};
    return {fromMs, firstUnit * unitMs, firstUnit, endUnit, endUnit * unitMs, toMs};
}

void BindParts(QSqlQuery& query, const TSpanParts& parts)
{
    query.bindValue(QStringLiteral(":headFrom"), parts.HeadFrom);
    query.bindValue(QStringLiteral(":headTo"), parts.HeadTo);
    query.bindValue(QStringLiteral(":firstUnit"), parts.FirstUnit);
    query.bindValue(QStringLiteral(":endUnit"), parts.EndUnit);
    query.bindValue(QStringLiteral(":tailFrom"), parts.TailFrom);
    query.bindValue(QStringLiteral(":tailTo"), parts.TailTo);
}

// SQLite deletes a write-ahead log it cannot use when it opens a file, so a file that is no
// database at all is recognised by its header first, before its log can go: the magic text,
// a page size that is a power of two from 512 to 65536, and the fixed payload fractions.
bool HeaderIsDatabase(const QString& fileName)
{
    QFile file(fileName);
    if (!file.exists() || file.size() == 0)
        return true;
    if (!file.open(QIODevice::ReadOnly))
        return true; // what stops reading is reported by the open itself
    const QByteArray header = file.read(24);
    if (header.size() < 24 || !header.startsWith(QByteArray("SQLite format 3", 16)))
        return false;
    const int pageSize = (uchar(header[16]) << 8) | uchar(header[17]);
    const bool pageSizeValid =
        pageSize == 1 || (pageSize >= 512 && (pageSize & (pageSize - 1)) == 0);
    return pageSizeValid && header[21] == 64 && header[22] == 32 && header[23] == 32;
}

QString SetAsideName(const QString& fileName)
{
    const QFileInfo info(fileName);
    const QString stamp = QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd-HHmmss"));
    const QString stem =
        info.path() + u'/' + info.completeBaseName() + QStringLiteral("-damaged-") + stamp;
    QString name = stem + QStringLiteral(".sqlite");
    for (int n = 2; QFileInfo::exists(name) || QFileInfo::exists(name + QStringLiteral("-wal"));
         ++n)
        name = stem + u'-' + QString::number(n) + QStringLiteral(".sqlite");
    return name;
}

// Runs a prepared read, handing each row it gives to row; false when the read failed.
bool ReadEachRow(QSqlQuery& query, const std::function<void()>& row)
{
    const bool run = query.exec();
    while (run && query.next())
        row();
    return run && !query.lastError().isValid();
}

// The kill of a row whose first columns are time_ms, character, zone, creature and soul_page.
TJournalKill KillOfRow(const QSqlQuery& query)
{
    TJournalKill kill;
    kill.TimeMs = query.value(0).toLongLong();
    kill.CharName = query.value(1).toString();
    kill.ZoneName = query.value(2).toString();
    kill.CreatureName = query.value(3).toString();
    kill.SoulPage = query.value(4).toInt() != 0;
    return kill;
}

} // namespace

// An opening under way: the connection and the query its steps share, and what the file
// told of itself.
struct TKillJournal::TOpening
{
    QSqlDatabase Db;
    QSqlQuery Query;
    // What stopped the opening, for the player.
    QString& Problem;
    // The schema the file had when it was opened; 0 for a file just made.
    int Version = 0;

    // What a failure says is kept for the player.
    bool Run(const QString& statement)
    {
        if (Query.exec(statement))
            return true;
        Problem = Query.lastError().text();
        return false;
    }
    // The statement that failed last decides what the file is taken to be.
    TOpenResult Stop() const { return Judged(Query.lastError()); }
};

QString TKillJournal::FileNameFor(const QString& programFile, const TFileLayout& layout)
{
    return layout.FileName(programFile, QStringLiteral("_Journal.sqlite"));
}

TKillJournal::TKillJournal(const QString& programFile, const TFileLayout& layout,
                           std::function<void()> beforeUpgrade)
    : FFileName(FileNameFor(programFile, layout)), FBeforeUpgrade(std::move(beforeUpgrade))
{
    static QAtomicInteger<int> counter;
    FConnection = QStringLiteral("KillJournal%1").arg(counter.fetchAndAddRelaxed(1));
    FOpenNote = Open();
    if (!FOpen)
        FFailureTold = FOpenNote;
}

TKillJournal::~TKillJournal()
{
    CloseFile();
}

QString TKillJournal::FileName() const
{
    return FFileName;
}

bool TKillJournal::IsOpen() const
{
    return FOpen;
}

QString TKillJournal::ClosedWhile(const std::function<void()>& work)
{
    CloseFile();
    {
        const auto reopen = qScopeGuard([this] { FOpenNote = Open(); });
        work();
    }
    return FOpenNote;
}

QString TKillJournal::Open()
{
    QString problem;
    switch (OpenFile(problem)) {
    case TOpenResult::Open:
        return QString();
    case TOpenResult::Damaged:
        return SetAsideAndStartAfresh();
    case TOpenResult::Failed:
        break;
    }
    return QStringLiteral("The kill journal %1 cannot be used (%2); kills are still counted.")
        .arg(FFileName, problem);
}

TKillJournal::TOpenResult TKillJournal::Judged(const QSqlError& error)
{
    return IsDamage(error) ? TOpenResult::Damaged : TOpenResult::Failed;
}

TKillJournal::TOpenResult TKillJournal::OpenFile(QString& problem)
{
    CloseFile();
    if (const TOpenResult refused = CheckFileName(problem); refused != TOpenResult::Open)
        return refused;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), FConnection);
        db.setDatabaseName(FFileName);
        if (!db.open()) {
            problem = db.lastError().text();
            return Judged(db.lastError());
        }
        TOpening opening{db, QSqlQuery(db), problem};
        for (const auto step :
             {&TKillJournal::CheckVersion, &TKillJournal::EnterWalMode,
              &TKillJournal::CheckIntegrity, &TKillJournal::Migrate, &TKillJournal::MakeTimeIndex,
              &TKillJournal::PrepareStatements, &TKillJournal::TakeLastRow}) {
            if (const TOpenResult stopped = (this->*step)(opening); stopped != TOpenResult::Open)
                return stopped;
        }
    }
    // Taken once the opening's handles on the connection are gone: a file removed meanwhile
    // closes it.
    return TakeIdentity(problem);
}

TKillJournal::TOpenResult TKillJournal::CheckFileName(QString& problem)
{
    // Asked first: without the driver, opening says "Driver not loaded" twice and tells the
    // player nothing, and no file can be judged damaged.
    if (!QSqlDatabase::isDriverAvailable(QStringLiteral("QSQLITE"))) {
        problem = QStringLiteral("Qt's SQLite driver is not installed: on Debian, install the "
                                 "package libqt6sql6-sqlite");
        return TOpenResult::Failed;
    }
    // SQLite follows links, also to a file it then creates; this Qt offers no way to ask it
    // not to, so the names are looked at right before the open.
    for (const QString& companion : {QString(), QStringLiteral("-wal"), QStringLiteral("-shm")}) {
        problem = TSafeFile::SharedFolderRefusal(FFileName + companion);
        if (!problem.isEmpty())
            return TOpenResult::Failed;
    }
    // Made here, so that it is the player's alone to read; its log takes the same rights.
    const QByteArray name = QFile::encodeName(FFileName);
    if (const int made =
            open(name.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
        made >= 0)
        close(made);
    if (!HeaderIsDatabase(FFileName)) {
        problem = QStringLiteral("not a database");
        return TOpenResult::Damaged;
    }
    return TOpenResult::Open;
}

TKillJournal::TOpenResult TKillJournal::CheckVersion(TOpening& opening)
{
    // The version is read before anything is written, so that a file of a newer program, or
    // no database at all, is left exactly as it is.
    if (!opening.Run(QStringLiteral("PRAGMA user_version")) || !opening.Query.next())
        return opening.Stop();
    opening.Version = opening.Query.value(0).toInt();
    // An unfinished statement keeps its read open, which would stand in the way of another
    // opener making the same file (each waiting for the other).
    opening.Query.finish();
    if (opening.Version > SchemaVersion) {
        opening.Problem = QStringLiteral("written by a newer version of the program");
        return TOpenResult::Failed;
    }
    return TOpenResult::Open;
}

TKillJournal::TOpenResult TKillJournal::EnterWalMode(TOpening& opening)
{
    // NORMAL is safe with WAL: a killed program loses no committed kill, a power cut at most
    // the last ones. The log is checkpointed every 1000 pages (4 MB) and cut back to 1 MB
    // after that, so it never grows far.
    // SQLite answers a change of journal mode that meets another connection's lock at once,
    // without waiting as it does for other statements: the change is tried again for about
    // as long as those wait.
    bool walSet = opening.Run(QStringLiteral("PRAGMA journal_mode=WAL"));
    for (int attempt = 0; !walSet && attempt < 250 && IsBusy(opening.Query.lastError());
         ++attempt) {
        QThread::msleep(20);
        walSet = opening.Run(QStringLiteral("PRAGMA journal_mode=WAL"));
    }
    if (!walSet || !opening.Run(QStringLiteral("PRAGMA synchronous=NORMAL")) ||
        !opening.Run(QStringLiteral("PRAGMA wal_autocheckpoint=1000")) ||
        !opening.Run(QStringLiteral("PRAGMA journal_size_limit=1048576")))
        return opening.Stop();
    return TOpenResult::Open;
}

TKillJournal::TOpenResult TKillJournal::CheckIntegrity(TOpening& opening)
{
    // A file damaged past its header reads as fine until a query reaches the damage; a file
    // just made has nothing to look at.
    if (opening.Version == 0)
        return TOpenResult::Open;
    if (!opening.Run(QStringLiteral("PRAGMA quick_check")) || !opening.Query.next())
        return opening.Stop();
    const QString verdict = opening.Query.value(0).toString();
    if (verdict != QStringLiteral("ok")) {
        opening.Problem = verdict;
        return TOpenResult::Damaged;
    }
    opening.Query.finish();
    return TOpenResult::Open;
}

TKillJournal::TOpenResult TKillJournal::Migrate(TOpening& opening)
{
    if (opening.Version >= SchemaVersion)
        return TOpenResult::Open;
    // Version 0 is a file just made, with nothing in it to keep.
    if (opening.Version > 0 && FBeforeUpgrade)
        FBeforeUpgrade();
    // Another opener (the kill writer's connection, a second program) may be making the same
    // file: the write lock is taken first and the version read again under it.
    if (!opening.Run(QStringLiteral("BEGIN IMMEDIATE")))
        return opening.Stop();
    // Undone unless it commits; a stopped step is judged before.
    auto undo = qScopeGuard([&opening] { opening.Db.rollback(); });
    if (!opening.Run(QStringLiteral("PRAGMA user_version")) || !opening.Query.next())
        return opening.Stop();
    const int lockedVersion = opening.Query.value(0).toInt();
    opening.Query.finish();
    const auto& steps = SchemaSteps();
    for (size_t step = size_t(lockedVersion); step < steps.size(); ++step) {
        for (const char* statement : steps[step]) {
            if (!opening.Run(QString::fromLatin1(statement)))
                return opening.Stop();
        }
    }
    if (!opening.Run(QStringLiteral("PRAGMA user_version=%1").arg(SchemaVersion)) ||
        !opening.Db.commit()) {
        if (opening.Problem.isEmpty())
            opening.Problem = opening.Db.lastError().text();
        return TOpenResult::Failed;
    }
    undo.dismiss();
    return TOpenResult::Open;
}

TKillJournal::TOpenResult TKillJournal::MakeTimeIndex(TOpening& opening)
{
    // A file that has it answers at once.
    return opening.Run(QString::fromLatin1(TimeIndex)) ? TOpenResult::Open : opening.Stop();
}

TKillJournal::TOpenResult TKillJournal::PrepareStatements(TOpening& opening)
{
    FInsert = std::make_unique<QSqlQuery>(opening.Db);
    FWaiting = std::make_unique<QSqlQuery>(opening.Db);
    FWaiting->setForwardOnly(true);
    FMarkInDataFile = std::make_unique<QSqlQuery>(opening.Db);
    const std::pair<QSqlQuery*, const char*> statements[] = {
        {FInsert.get(), "INSERT INTO kills (time_ms, character, zone, creature, soul_page, "
                        "count_after, in_data_file) VALUES (?, ?, ?, ?, ?, ?, ?)"},
        {FWaiting.get(),
         "SELECT kills.zone, kills.creature, waiting.kills, waiting.last, kills.count_after "
         "FROM (SELECT zone, creature, COUNT(*) AS kills, MIN(id) AS first, MAX(id) AS last "
         "FROM kills WHERE id > (SELECT MAX(through_kill) FROM data_file) AND in_data_file = 1 "
         "GROUP BY zone, creature) AS waiting JOIN kills ON kills.id = waiting.last "
         "ORDER BY waiting.first"},
        {FMarkInDataFile.get(),
         "UPDATE data_file SET through_kill = (SELECT IFNULL(MAX(id), 0) FROM kills)"},
    };
    for (const auto& [query, statement] : statements) {
        if (!query->prepare(QString::fromLatin1(statement))) {
            opening.Problem = query->lastError().text();
            const TOpenResult stopped = Judged(query->lastError());
            FInsert.reset();
            FWaiting.reset();
            FMarkInDataFile.reset();
            return stopped;
        }
    }
    return TOpenResult::Open;
}

TKillJournal::TOpenResult TKillJournal::TakeLastRow(TOpening& opening)
{
    if (!opening.Run(QStringLiteral("SELECT IFNULL(MAX(id), 0) FROM kills")) ||
        !opening.Query.next())
        return opening.Stop();
    // Rows are numbered on from the file's last: a file whose last row is lower than the
    // one opened before takes its next numbers from the kills of this run.
    const qint64 last = opening.Query.value(0).toLongLong();
    FRowBeforeRun = std::min(FRowBeforeRun.value_or(last), last);
    opening.Query.finish();
    return TOpenResult::Open;
}

TKillJournal::TOpenResult TKillJournal::TakeIdentity(QString& problem)
{
    struct stat info
    {
    };
    if (stat(QFile::encodeName(FFileName).constData(), &info) != 0) {
        problem = QStringLiteral("removed while being opened");
        CloseFile();
        return TOpenResult::Failed;
    }
    FDevice = quint64(info.st_dev);
    FInode = quint64(info.st_ino);
    FOpen = true;
    return TOpenResult::Open;
}

QString TKillJournal::SetAsideAndStartAfresh()
{
    CloseFile();
    const QString aside = SetAsideName(FFileName);
    // The write-ahead log and its index belong to the damaged file and go with it; left
    // behind, they would be read into the new one.
    if (!QFile::rename(FFileName, aside))
        return QStringLiteral("The kill journal %1 is damaged and cannot be set aside; kills are "
                              "still counted.")
            .arg(FFileName);
    for (const QString& companion : {QStringLiteral("-wal"), QStringLiteral("-shm")}) {
        if (QFileInfo::exists(FFileName + companion))
            QFile::rename(FFileName + companion, aside + companion);
    }
    QString problem;
    if (OpenFile(problem) != TOpenResult::Open)
        return QStringLiteral("The kill journal %1 was damaged and set aside as %2; a new one "
                              "cannot be started (%3).")
            .arg(FFileName, aside, problem);
    return QStringLiteral("The kill journal %1 was damaged; it was set aside as %2 and a new one "
                          "started.")
        .arg(FFileName, aside);
}

void TKillJournal::CloseFile()
{
    FOpen = false;
    FInsert.reset();
    FWaiting.reset();
    FMarkInDataFile.reset();
    if (!QSqlDatabase::contains(FConnection))
        return;
    QSqlDatabase::database(FConnection, false).close();
    QSqlDatabase::removeDatabase(FConnection);
}

bool TKillJournal::Watched()
{
    if (!FOpen)
        return false;
    struct stat info
    {
    };
    if (stat(QFile::encodeName(FFileName).constData(), &info) == 0 &&
        quint64(info.st_dev) == FDevice && quint64(info.st_ino) == FInode)
        return true;
    // Written on through the old handle, the kills would go to a file no one reads, and the
    // log of the old file would be replayed onto the new one.
    CloseFile();
    const QString problem = Open();
    FNote = problem.isEmpty()
                ? QStringLiteral("The kill journal %1 was replaced or removed while in use; it "
                                 "was opened anew.")
                      .arg(FFileName)
                : problem;
    return FOpen;
}

void TKillJournal::Fault(const QString& what)
{
    const QString told = SetAsideAndStartAfresh();
    FNote =
        QStringLiteral("The kill journal %1 could not be read (%2). ").arg(FFileName, what) + told;
}

bool TKillJournal::Append(const TJournalKill& kill, QString& note)
{
    note.clear();
    const auto tell = qScopeGuard([&] {
        if (!FNote.isEmpty())
            note = note.isEmpty() ? FNote : FNote + u' ' + note;
        FNote.clear();
    });
    if (!FOpen) {
        const QString problem = Open();
        if (!FOpen) {
            // A journal that still cannot be had (a folder that takes no file) was told when it
            // failed; the kills that find it so do not tell it again.
            if (problem != FFailureTold)
                note = problem;
            FFailureTold = problem;
            return false;
        }
        FFailureTold.clear();
        note = problem;
    } else if (!Watched()) {
        return false;
    }
    for (int attempt = 0;; ++attempt) {
        FInsert->bindValue(0, kill.TimeMs);
        FInsert->bindValue(1, NotNull(kill.CharName));
        FInsert->bindValue(2, NotNull(kill.ZoneName));
        FInsert->bindValue(3, NotNull(kill.CreatureName));
        FInsert->bindValue(4, kill.SoulPage ? 1 : 0);
        FInsert->bindValue(5, kill.CountAfter);
        FInsert->bindValue(6, kill.InDataFile ? 1 : 0);
        if (FInsert->exec())
            return true;
        const QSqlError error = FInsert->lastError();
        FInsert->finish();
        if (attempt == 0 && IsDamage(error)) {
            note = SetAsideAndStartAfresh();
            if (FOpen)
                continue;
            return false;
        }
        note = QStringLiteral("The kill could not be written to the kill journal %1 (%2); it is "
                              "still counted.")
                   .arg(FFileName, error.text());
        return false;
    }
}

std::vector<TZoneCreatureKills> TKillJournal::KillsByZoneCreature(qint64 fromMs, qint64 toMs,
                                                                  bool* ok) const
{
    std::vector<TZoneCreatureKills> result;
    if (ok)
        *ok = false;
    if (!Self()->Watched())
        return result;
    QSqlQuery query(QSqlDatabase::database(FConnection, false));
    query.setForwardOnly(true);
    query.prepare(
        QStringLiteral("SELECT zone, creature, SUM(n) FROM ("
                       " SELECT zone, creature, COUNT(*) AS n FROM kills"
                       "  WHERE time_ms >= :headFrom AND time_ms < :headTo GROUP BY zone, creature"
                       " UNION ALL"
                       " SELECT zone, creature, SUM(kills) FROM kill_days"
                       "  WHERE day >= :firstUnit AND day < :endUnit GROUP BY zone, creature"
                       " UNION ALL"
                       " SELECT zone, creature, COUNT(*) FROM kills"
                       "  WHERE time_ms >= :tailFrom AND time_ms < :tailTo GROUP BY zone, creature"
                       ") GROUP BY zone, creature"));
    BindParts(query, SplitSpan(fromMs, toMs, DayMs));
    const bool run = query.exec();
    while (run && query.next())
        result.push_back(
            {query.value(0).toString(), query.value(1).toString(), query.value(2).toLongLong()});
    if (!run || query.lastError().isValid()) {
        Self()->Fault(query.lastError().text());
        result.clear();
        return result;
    }
    if (ok)
        *ok = true;
    return result;
}

std::vector<qint64> TKillJournal::KillsPerSlot(qint64 originMs, qint64 fromMs, qint64 toMs,
                                               qint64 slotMs, bool* ok) const
{
    std::vector<qint64> counts;
    if (ok)
        *ok = false;
    if (slotMs <= 0 || toMs <= originMs) {
        if (ok)
            *ok = true;
        return counts;
    }
    counts.resize(size_t((toMs - originMs + slotMs - 1) / slotMs), 0);
    if (!Self()->Watched())
        return counts;
    const bool wholeHours = slotMs % HourMs == 0 && originMs % HourMs == 0;
    const TSpanParts parts =
        wholeHours ? SplitSpan(fromMs, toMs, HourMs) : TSpanParts{fromMs, toMs, 0, 0, 0, 0};
    QSqlQuery query(QSqlDatabase::database(FConnection, false));
    query.setForwardOnly(true);
    query.prepare(
        QStringLiteral("SELECT slot, SUM(n) FROM ("
                       " SELECT (time_ms - :origin1) / :slot1 AS slot, COUNT(*) AS n FROM kills"
                       "  WHERE time_ms >= :headFrom AND time_ms < :headTo GROUP BY 1"
                       " UNION ALL"
                       " SELECT (hour * 3600000 - :origin2) / :slot2, SUM(kills) FROM kill_hours"
                       "  WHERE hour >= :firstUnit AND hour < :endUnit GROUP BY 1"
                       " UNION ALL"
                       " SELECT (time_ms - :origin3) / :slot3, COUNT(*) FROM kills"
                       "  WHERE time_ms >= :tailFrom AND time_ms < :tailTo GROUP BY 1"
                       ") GROUP BY 1"));
    for (const char* n : {"1", "2", "3"}) {
        query.bindValue(QStringLiteral(":origin") + QLatin1String(n), originMs);
        query.bindValue(QStringLiteral(":slot") + QLatin1String(n), slotMs);
    }
    BindParts(query, parts);
    const bool run = query.exec();
    while (run && query.next()) {
        const qint64 slot = query.value(0).toLongLong();
        if (slot >= 0 && slot < qint64(counts.size()))
            counts[size_t(slot)] += query.value(1).toLongLong();
    }
    if (!run || query.lastError().isValid()) {
        Self()->Fault(query.lastError().text());
        std::fill(counts.begin(), counts.end(), 0);
        return counts;
    }
    if (ok)
        *ok = true;
    return counts;
}

bool TKillJournal::ReadKills(qint64 fromMs, qint64 toMs,
                             const std::function<void(const TJournalKill&)>& each) const
{
    if (!Self()->Watched())
        return false;
    QSqlQuery query(QSqlDatabase::database(FConnection, false));
    query.setForwardOnly(true);
    query.prepare(
        QStringLiteral("SELECT time_ms, character, zone, creature, soul_page, count_after, "
                       "in_data_file FROM kills WHERE time_ms >= ? AND time_ms < ? "
                       "ORDER BY time_ms, id"));
    query.addBindValue(fromMs);
    query.addBindValue(toMs);
    const bool read = ReadEachRow(query, [&] {
        TJournalKill kill = KillOfRow(query);
        kill.CountAfter = query.value(5).toLongLong();
        kill.InDataFile = query.value(6).toInt() != 0;
        each(kill);
    });
    if (!read) {
        Self()->Fault(query.lastError().text());
        return false;
    }
    return true;
}

std::vector<qint64> TKillJournal::KillTimes(qint64 fromMs, qint64 toMs, bool* ok) const
{
    std::vector<qint64> times;
    if (ok)
        *ok = false;
    if (!Self()->Watched())
        return times;
    QSqlQuery query(QSqlDatabase::database(FConnection, false));
    query.setForwardOnly(true);
    query.prepare(QStringLiteral(
        "SELECT time_ms FROM kills WHERE time_ms >= ? AND time_ms < ? ORDER BY time_ms"));
    query.addBindValue(fromMs);
    query.addBindValue(toMs);
    const bool run = query.exec();
    while (run && query.next())
        times.push_back(query.value(0).toLongLong());
    if (!run || query.lastError().isValid()) {
        Self()->Fault(query.lastError().text());
        times.clear();
        return times;
    }
    if (ok)
        *ok = true;
    return times;
}

std::optional<qint64> TKillJournal::FirstKillTime() const
{
    if (!Self()->Watched())
        return std::nullopt;
    QSqlQuery query(QSqlDatabase::database(FConnection, false));
    if (!query.exec(QStringLiteral("SELECT MIN(time_ms) FROM kills")) || !query.next()) {
        Self()->Fault(query.lastError().text());
        return std::nullopt;
    }
    if (query.value(0).isNull())
        return std::nullopt;
    return query.value(0).toLongLong();
}

std::optional<qint64> TKillJournal::LastRow() const
{
    if (!Self()->Watched())
        return std::nullopt;
    QSqlQuery query(QSqlDatabase::database(FConnection, false));
    if (!query.exec(QStringLiteral("SELECT IFNULL(MAX(id), 0) FROM kills")) || !query.next()) {
        Self()->Fault(query.lastError().text());
        return std::nullopt;
    }
    return query.value(0).toLongLong();
}

bool TKillJournal::ReadKillsAfterRow(qint64 afterRow,
                                     const std::function<void(const TJournalKill&)>& each) const
{
    if (!Self()->Watched())
        return false;
    QSqlQuery query(QSqlDatabase::database(FConnection, false));
    query.setForwardOnly(true);
    query.prepare(QStringLiteral("SELECT time_ms, character, zone, creature, soul_page FROM kills "
                                 "WHERE id > ? ORDER BY id"));
    query.addBindValue(afterRow);
    if (!ReadEachRow(query, [&] { each(KillOfRow(query)); })) {
        Self()->Fault(query.lastError().text());
        return false;
    }
    return true;
}

std::vector<std::pair<TJournalKill, std::optional<qint64>>>
TKillJournal::KillsStampedAfter(qint64 afterMs, bool* ok) const
{
    std::vector<std::pair<TJournalKill, std::optional<qint64>>> kills;
    if (ok)
        *ok = false;
    if (!Self()->Watched())
        return kills;
    QSqlQuery query(QSqlDatabase::database(FConnection, false));
    query.setForwardOnly(true);
    // Found by the index of times; the next kill of each is one step along the rows.
    query.prepare(QStringLiteral(
        "SELECT time_ms, character, zone, creature, soul_page, "
        "(SELECT next.time_ms FROM kills AS next WHERE next.id > kills.id ORDER BY next.id "
        "LIMIT 1) FROM kills WHERE time_ms > ? ORDER BY id"));
    query.addBindValue(afterMs);
    const bool read = ReadEachRow(query, [&] {
        const QVariant next = query.value(5);
        kills.emplace_back(KillOfRow(query),
                           next.isNull() ? std::nullopt : std::optional<qint64>(next.toLongLong()));
    });
    if (!read) {
        Self()->Fault(query.lastError().text());
        kills.clear();
        return kills;
    }
    if (ok)
        *ok = true;
    return kills;
}

std::optional<std::vector<TEntryCount>> TKillJournal::CountsSinceLastMerge() const
{
    if (!Self()->Watched())
        return std::nullopt;
    QSqlQuery query(QSqlDatabase::database(FConnection, false));
    query.setForwardOnly(true);
    const bool run = query.exec(QStringLiteral(
        "SELECT zone, creature, count_after FROM counts_since_merge ORDER BY zone, creature"));
    std::vector<TEntryCount> counts;
    while (run && query.next())
        counts.push_back(
            {query.value(0).toString(), query.value(1).toString(), query.value(2).toLongLong()});
    if (!run || query.lastError().isValid()) {
        Self()->Fault(query.lastError().text());
        return std::nullopt;
    }
    return counts;
}

QString TKillJournal::TrimCopy(const QString& copyFile)
{
    static QAtomicInteger<int> counter;
    const QString name = QStringLiteral("KillJournalCopy%1").arg(counter.fetchAndAddRelaxed(1));
    QString problem;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
        db.setDatabaseName(copyFile);
        if (!db.open()) {
            problem = db.lastError().text();
        } else {
            // A copy that a crash cuts is thrown away whole: it needs no log of its own. The
            // pages the index leaves are zeroed, which compresses them to next to nothing.
            QSqlQuery query(db);
            for (const char* statement :
                 {"PRAGMA journal_mode=OFF", "PRAGMA synchronous=OFF", "PRAGMA secure_delete=ON",
                  "DROP INDEX IF EXISTS kills_by_time"}) {
                if (!query.exec(QString::fromLatin1(statement))) {
                    problem = query.lastError().text();
                    break;
                }
            }
        }
    }
    QSqlDatabase::removeDatabase(name);
    return problem;
}

bool TKillJournal::MarkMerged()
{
    if (!FOpen || !Watched())
        Open();
    // A journal that is not there holds no count to apply again.
    if (!FOpen)
        return !QFileInfo::exists(FFileName);
    QSqlQuery query(QSqlDatabase::database(FConnection, false));
    // On disk before the merge writes the files: a normal commit in WAL mode survives a
    // killed program but not a power cut, so this one is synced.
    if (!query.exec(QStringLiteral("PRAGMA synchronous=FULL")))
        return false;
    const bool marked = query.exec(
        QStringLiteral("INSERT INTO merges (through_kill) SELECT IFNULL(MAX(id), 0) FROM kills"));
    query.exec(QStringLiteral("PRAGMA synchronous=NORMAL"));
    return marked;
}

std::optional<std::vector<TWaitingKills>> TKillJournal::KillsNotInDataFile() const
{
    if (!Self()->Watched())
        return std::nullopt;
    QSqlQuery& query = *FWaiting;
    const bool run = query.exec();
    std::vector<TWaitingKills> waiting;
    while (run && query.next())
        waiting.push_back({query.value(0).toString(), query.value(1).toString(),
                           query.value(2).toLongLong(), query.value(3).toLongLong(),
                           query.value(4).toLongLong()});
    const QSqlError error = query.lastError();
    query.finish();
    if (!run || error.isValid()) {
        Self()->Fault(error.text());
        return std::nullopt;
    }
    return waiting;
}

bool TKillJournal::MarkInDataFile()
{
    if (!Watched())
        return false;
    const bool marked = FMarkInDataFile->exec();
    FMarkInDataFile->finish();
    return marked;
}
