/*
 * Makes backups of a player's settings, data files and kill journal in temporary folders, restores
 * them, and compares the result byte by byte and row by row. TFiles supplies one set of files and
 * its State(), the snapshot that restores are judged by. TBackups gets its time from a function,
 * so tests move through days and clock errors at will, and it can take a second function, called
 * at a restore's steps, that throws to cut the restore there. Cut or killed restores are followed
 * by FinishRestore() on a new TBackups, which stands for the program's next start.
 */
#include "core/backup/Backups.h"
#include "core/backup/DailyBackup.h"

#include "core/Error.h"
#include "core/counting/KillJournal.h"
#include "core/files/FileLayout.h"
#include "core/files/GzipFile.h"

#include "CaseSeed.h"
#include "TestFiles.h"

#include <QAtomicInteger>
#include <QCryptographicHash>
#include <QDateTime>
#include <QElapsedTimer>
#include <QHash>
#include <QProcess>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>
#include <QVariant>

#include <chrono>
#include <memory>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace {

constexpr qint64 HourMs = 3600000;
constexpr qint64 DayMs = 24 * HourMs;
// 2026-03-02 09:00 UTC, a Monday.
const qint64 Base = QDateTime(QDate(2026, 3, 2), QTime(9, 0), Qt::UTC).toMSecsSinceEpoch();

const QByteArray SettingsBytes =
    "[Options]\nMainScreen_Top=10\n[Login]\nUserName=Hunter\nPassword=secret\n[Customization]\n"
    "CubeDelay=500\n";
// The same settings less the Password line. Backups leave that line out, so tests put these bytes
// in place of the first entry of a State() they expect after a restore.
const QByteArray SettingsWithoutPassword =
    "[Options]\nMainScreen_Top=10\n[Login]\nUserName=Hunter\n[Customization]\nCubeDelay=500\n";

// One set of the player's files in a folder, the program file named as the stores name it.
class TFiles
{
public:
    // QTemporaryDir makes its folder for the owner alone. This sets mode 0705: others may read and
    // enter it, the group may not.
    TFiles()
    {
        QFile::setPermissions(FDir.path(), QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                               QFileDevice::ExeOwner | QFileDevice::ReadOther |
                                               QFileDevice::ExeOther);
    }
    QString Path() const { return FDir.path(); }
    QString Program() const { return FDir.filePath("QuillmoorLogger"); }
    QString Settings() const { return FDir.filePath("QuillmoorLogger.ini"); }
    QString Local() const { return FDir.filePath("QuillmoorLogger_DataLocal.ini"); }
    QString Host() const { return FDir.filePath("QuillmoorLogger_Data.ini"); }
    QString Journal() const { return TKillJournal::FileNameFor(Program()); }

    // Settings, data files with that many kills, and a journal of that many rows.
    void Write(int kills)
    {
        // Write(4) gives Goblin=4 and Wolf=2 in the local data, 40 goblins in the host data and 4
        // journal rows. A backup of it counts 6 data kills, since the host's are not added. A
        // failed check here leaves only this method, not the test that called it.
        QVERIFY(WriteFileBytes(Settings(), SettingsBytes));
        QVERIFY(WriteFileBytes(Local(),
                               "[Darkwood]\nGoblin=" + QByteArray::number(kills) + "\nWolf=2\n"));
        QVERIFY(
            WriteFileBytes(Host(), "[Darkwood]\nGoblin=" + QByteArray::number(kills * 10) + "\n"));
        AddJournalRows(0, kills);
    }
    void AddJournalRows(int from, int to)
    {
        // Rows run from from up to, but not including, to. Row i has the time Base + i, so a row's
        // time also tells its number. With from equal to to no row is added, but the journal file
        // is made if there was none.
        TKillJournal journal(Program());
        QVERIFY(journal.OpenNote().isEmpty());
        QString note;
        for (int i = from; i < to; ++i)
            QVERIFY(journal.Append({Base + i, "42", "Darkwood", "Goblin", false, i + 1}, note));
    }
    QList<qint64> JournalRows() const
    {
        QList<qint64> times;
        TKillJournal journal(Program());
        // No row has the time -1, so a journal that opens with something to tell cannot pass for
        // an empty one.
        if (!journal.OpenNote().isEmpty())
            return {-1};
        // Rows of a day after Base or later are outside this range, so kills that State() should
        // notice need times before that.
        journal.ReadKills(0, Base + DayMs,
                          [&](const TJournalKill& kill) { times.append(kill.TimeMs); });
        return times;
    }
    // The bytes of the INI files and the journal's rows: what a restore must bring back.
    QList<QByteArray> State() const
    {
        // The order is relied on by the tests: settings at 0, local data at 1, host data at 2,
        // then one entry for each journal row. A different number of rows therefore makes two
        // states differ as well.
        QList<QByteArray> state{ReadFileBytes(Settings()), ReadFileBytes(Local()),
                                ReadFileBytes(Host())};
        for (qint64 time : JournalRows())
            state.append(QByteArray::number(time));
        return state;
    }

private:
    QTemporaryDir FDir;
};

const QString JournalInBackup = "QuillmoorLogger_Journal.sqlite.gz";

// Runs a statement on an SQLite file: the first column of the first row it gives, invalid
// when it gives none; ran tells whether it ran.
QVariant ValueIn(const QString& file, const QString& statement, bool* ran = nullptr)
{
    QVariant value;
    {
        // The connection and the query live in this inner block because Qt wants no copy of them
        // left when removeDatabase() is called with the connection's name.
        QSqlDatabase db = QSqlDatabase::addDatabase("QSQLITE", "value");
        db.setDatabaseName(file);
        // If the file does not open, the query gets an invalid database, its exec() fails, and ran
        // reports false.
        QSqlQuery query(db.open() ? db : QSqlDatabase());
        const bool done = query.exec(statement);
        if (ran)
            *ran = done;
        // A statement that gives no row, such as VACUUM, leaves value invalid although it ran;
        // that is why ran is reported apart.
        if (done && query.next())
            value = query.value(0);
    }
    QSqlDatabase::removeDatabase("value");
    return value;
}

// The folders' names of the backups as listed.
QStringList BackupNames(const TBackups& backups)
{
    QStringList names;
    // The order of List() is kept, latest made first, so comparing the names checks the order as
    // well as which backups are left.
    for (const TBackupInfo& info : backups.List())
        names.append(QFileInfo(info.Folder).fileName());
    return names;
}

// Finds what a restore puts beside the files while it works: copies staged as .name.qmrestore and
// the plan. An empty list means that a restore, or the start that finished or undid it, cleared up
// after itself.
QStringList StagedOrPlanFiles(const QString& folder)
{
    QStringList found;
    for (const QString& entry : FolderEntries(folder)) {
        if (entry.endsWith(".qmrestore") || entry.contains("RestorePlan"))
            found.append(entry);
    }
    return found;
}

// Gives the permission bits. A file that cannot be examined gives 07777, a mode the tests do not
// expect, so a missing file fails the comparison.
mode_t ModeOf(const QString& path)
{
    // The word struct is needed here, since stat is also the name of the function called below.
    struct stat info
    {
    };
    return stat(QFile::encodeName(path).constData(), &info) == 0 ? info.st_mode & 07777
                                                                 : mode_t(07777);
}

// What a new file gets of mode.
mode_t MadeMode(mode_t mode)
{
    // The mask can be read only by setting it, so it is set to 0 and put back at once. With a mask
    // of 022, mode 0666 becomes 0644.
    const mode_t mask = umask(0);
    umask(mask);
    return mode & ~mask;
}

// Thrown by a restore's step to end it there as a crash would: nothing of the restore's own
// handling of its failures runs.
struct TCut
{
};

// A backup as older versions made them, in folder: the journal copied whole, no counts beside.
void MakeOlderVersionBackup(const TFiles& files, const QString& folder)
{
    // The folder gets no Kills.txt and no Order.txt, so its counts have to come from its files and
    // it has no number in the order made.
    QVERIFY(QDir().mkpath(folder));
    QVERIFY(WriteFileBytes(folder + "/QuillmoorLogger.ini", SettingsWithoutPassword));
    QVERIFY(QFile::copy(files.Local(), folder + "/QuillmoorLogger_DataLocal.ini"));
    QVERIFY(QFile::copy(files.Host(), folder + "/QuillmoorLogger_Data.ini"));
    const QString journal = folder + "/QuillmoorLogger_Journal.sqlite";
    bool copied = false;
    // SQLite makes this copy itself, so rows still in the journal's log are included, which a
    // plain file copy would miss. VACUUM INTO gives no row and refuses a target that already has
    // content, hence the flag.
    ValueIn(files.Journal(), "VACUUM INTO '" + journal + "'", &copied);
    QVERIFY(copied);
    QByteArray contents = "Quillmoor Logger backup 1\n";
    for (const QString name : {"QuillmoorLogger.ini", "QuillmoorLogger_DataLocal.ini",
                               "QuillmoorLogger_Data.ini", "QuillmoorLogger_Journal.sqlite"}) {
        // Each line of the list is the SHA-256 in hex, the size in bytes and the name, taken from
        // the copy in the backup and not from the file in use.
        const QByteArray bytes = ReadFileBytes(folder + '/' + name);
        contents += QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex() + ' ' +
                    QByteArray::number(bytes.size()) + ' ' + name.toUtf8() + '\n';
    }
    QVERIFY(WriteFileBytes(folder + "/Contents.txt", contents));
}

// The two notes FinishRestore() gives for a restore that was cut short. They are compared whole;
// an empty note means there was nothing to tell.
const QString RolledBack = "A restore that was cut short before it replaced any file was rolled "
                           "back: the files in use are as they were before it.";
const QString Finished = "A restore that was cut short was finished: the files in use are those "
                         "of the backup it restored.";

} // namespace

// Qt Test runs each of these slots as a test. A slot whose name ends in _data fills the table of
// rows for the slot named without that ending.
class TestBackups : public QObject
{
    Q_OBJECT

private slots:

    void dailyBackupAtFirstKillOfADay();
    void backupHoldsEveryFileWithoutThePassword();
    void keepRuleLeavesSevenDaysAndFourWeeks();
    void keepRuleFollowsTheOrderMadeThroughClockJumps();
    void backupsBeforeARestoreAreKept();
    void backupsOfAnOlderVersionCountAsMadeFirst();
    void keepRuleLeavesOtherEntries_data();
    void keepRuleLeavesOtherEntries();
    void keepRuleFollowsNoLink();
    void journalWrittenMeanwhileIsCopiedWhole();
    void journalIsBackedUpBeforeItsUpgrade();
    void unwritableBackupLeavesNothing();
    void dailyBackupFailureIsToldOnce();
    void backupsFolderThatIsALinkIsNotWrittenThrough();
    void perUserBackupsLieBesideTheData();
    void restoreBringsBackEveryByteAndRow();
    void restoreOverAJournalWithItsLog();
    void damagedBackupIsRefused_data();
    void damagedBackupIsRefused();
    void restoreKilledAtRandomMoments();
    void restoreKeepsTheFilesModes_data();
    void restoreKeepsTheFilesModes();
    void restoreRemovesWhatTheBackupDoesNotHold();
    void restoreCutShortAtEachStepIsToldAtTheNextStart();
    void damagedPlanKeepsTheStagedFiles_data();
    void damagedPlanKeepsTheStagedFiles();
    void listingReadsTheCountsKeptBeside();
    void backupOfAnOlderVersionIsListedCheckedAndRestored();
    void elevenBackupsOfAMillionKillsFitAndRestore();
};

void TestBackups::dailyBackupAtFirstKillOfADay()
{
    TFiles files;
    files.Write(3);
    qint64 now = Base;
    // The clock reads now by reference, so adding to now moves this object through time.
    // BackUpDaily() tells by its result whether it made a backup.
    TBackups backups(files.Program(), TFileLayout(), files.Journal(), [&] { return now; });
    QVERIFY(backups.BackUpDaily());
    QCOMPARE(backups.List().size(), size_t(1));

    // 14:00 on the same day: the day already has its backup.
    now += 5 * HourMs;
    QVERIFY(!backups.BackUpDaily());
    // A program started again the same day finds that day's backup.
    TBackups restarted(files.Program(), TFileLayout(), files.Journal(), [&] { return now; });
    QVERIFY(!restarted.BackUpDaily());
    QCOMPARE(backups.List().size(), size_t(1));

    // 14:00 on 3 March, a new day, so a second backup is made, and it is listed first.
    now += DayMs;
    QVERIFY(backups.BackUpDaily());
    QCOMPARE(backups.List().size(), size_t(2));
    QCOMPARE(backups.List().front().TimeMs, now);
}

void TestBackups::backupHoldsEveryFileWithoutThePassword()
{
    TFiles files;
    files.Write(4);
    TBackups backups(files.Program(), TFileLayout(), files.Journal(), [] { return Base; });
    const QString folder = backups.BackUp();
    // The folder is named by the clock: Base gives 2026-03-02_09-00-00.
    QCOMPARE(folder, files.Path() + "/Backups/2026-03-02_09-00-00");
    QCOMPARE(ReadFileBytes(folder + "/QuillmoorLogger.ini"), SettingsWithoutPassword);
    QCOMPARE(ReadFileBytes(folder + "/QuillmoorLogger_DataLocal.ini"),
             ReadFileBytes(files.Local()));
    QCOMPARE(ReadFileBytes(folder + "/QuillmoorLogger_Data.ini"), ReadFileBytes(files.Host()));
    // The whole content is compared, so a file too many, such as the journal uncompressed, fails
    // as well as one missing.
    QCOMPARE(FolderEntries(folder),
             QStringList({"Contents.txt", "Kills.txt", "Order.txt", "QuillmoorLogger.ini",
                          "QuillmoorLogger_Data.ini", "QuillmoorLogger_DataLocal.ini",
                          JournalInBackup}));
    QCOMPARE(ReadFileBytes(folder + "/Order.txt"),
             QByteArray("Quillmoor Logger backup order 1\nmade 1\n"));
    // 6 is 4 goblins and 2 wolves of the local data; the 40 in the host data are not counted. 4 is
    // the number of journal rows.
    QCOMPARE(ReadFileBytes(folder + "/Kills.txt"),
             QByteArray("Quillmoor Logger backup kills 1\ndata 6\njournal 4\n"));
    // The journal's copy holds every row, less the index its open makes again.
    QTemporaryDir expanded;
    DecompressFile(folder + '/' + JournalInBackup, expanded.filePath("journal.sqlite"));
    QCOMPARE(ValueIn(expanded.filePath("journal.sqlite"), "SELECT COUNT(*) FROM kills").toInt(), 4);
    QCOMPARE(ValueIn(expanded.filePath("journal.sqlite"),
                     "SELECT COUNT(*) FROM sqlite_schema WHERE type = 'index'")
                 .toInt(),
             0);
    // An empty answer from Check() means that no problem was found.
    QVERIFY(backups.Check(folder).isEmpty());
    const TBackupInfo info = backups.List().front();
    QCOMPARE(info.DataKills, std::optional<qint64>(6));
    QCOMPARE(info.JournalKills, std::optional<qint64>(4));
    // A second one in the same second gets a name of its own, and the next number.
    QCOMPARE(backups.BackUp(), folder + "_2");
    QCOMPARE(ReadFileBytes(folder + "_2/Order.txt"),
             QByteArray("Quillmoor Logger backup order 1\nmade 2\n"));
}

void TestBackups::keepRuleLeavesSevenDaysAndFourWeeks()
{
    TFiles files;
    files.Write(1);
    qint64 now = Base;
    TBackups backups(files.Program(), TFileLayout(), files.Journal(), [&] { return now; });
    for (int day = 0; day < 60; ++day) {
        // The hour goes from 09:00 to 13:00 and back every five days, so two backups are 25 or 20
        // hours apart. Day 5 at 09:00 comes only 20 hours after day 4 at 13:00 and still gets its
        // backup: the date decides, not 24 hours gone by.
        now = Base + day * DayMs + (day % 5) * HourMs;
        QVERIFY(backups.BackUpDaily());
    }
    // Day 59 is Thursday 30 April: the seven days reach back to Friday 24 April, in the
    // week of 20 April; the weekly ones are the Sundays of the four whole weeks before it.
    QCOMPARE(BackupNames(backups),
             QStringList({"2026-04-30_13-00-00", "2026-04-29_12-00-00", "2026-04-28_11-00-00",
                          "2026-04-27_10-00-00", "2026-04-26_09-00-00", "2026-04-25_13-00-00",
                          "2026-04-24_12-00-00", "2026-04-19_12-00-00", "2026-04-12_10-00-00",
                          "2026-04-05_13-00-00", "2026-03-29_11-00-00"}));
}

// Each day a kill's backup at 09:00 and Back up now at 18:00 by the clock: ten days, eight
// days with the clock a year ahead, 23 days right, three days with the clock three days
// behind, then right again. The days and weeks of the keep rule (weeks from Monday):
//   real day  0 = 2 March 2026, a Monday; day 28 = 30 March; day 56 = 27 April
//   days 10-17 named 12-19 March 2027 (12-14 March in one week, 15-19 March in the next)
//   days 41-43 named 9-11 April, as days 38-40 were; their kills find those days' backups
void TestBackups::keepRuleFollowsTheOrderMadeThroughClockJumps()
{
    TFiles files;
    files.Write(1);
    qint64 now = Base;
    TBackups backups(files.Program(), TFileLayout(), files.Journal(), [&] { return now; });
    // Runs the days from from up to, but not including, to. The three calls below share the clock
    // and the folder, so each goes on from the backups the one before left.
    const auto runDays = [&](int from, int to) {
        for (int day = from; day < to; ++day) {
            // Real days 10 to 17 get a clock 365 days ahead, which names day 10, 12 March 2026, as
            // 12 March 2027. Days 41 to 43 get one three days behind, which names day 41, 12
            // April, as 9 April.
            const qint64 clockError = day >= 10 && day < 18   ? 365 * DayMs
                                      : day >= 41 && day < 44 ? -3 * DayMs
                                                              : 0;
            now = Base + day * DayMs + clockError;
            // On days 41 to 43 the date by the clock already has a backup, from days 38 to 40, so
            // no daily one is made.
            QCOMPARE(backups.BackUpDaily(), day < 41 || day >= 44);
            now += 9 * HourMs;
            const QString folder = backups.BackUp();
            // The backup just made must still be there whatever date the clock gave it; a rule
            // that went by names alone could take one made with the clock behind for an old one.
            QVERIFY2(QFileInfo(folder).isDir(), qPrintable(folder));
            // The latest made comes first, also when its name is earlier than those of others.
            QCOMPARE(backups.List().front().Folder, folder);
        }
    };

    // Ten days after the clock was mended: the seven days from 23 March, then the last one of
    // each week before: 22, 11 and 8 March. The eight days a year ahead count as of 20 March,
    // the day of the first backup made after them, and went with it when the seven days began
    // in its week; while they were the latest days, days 0-9 kept the last of each week.
    runDays(0, 28);
    // A check that fails in runDays leaves only the lambda, so the test has to ask whether to go
    // on.
    if (QTest::currentTestFailed())
        return;
    // Two backups for each of the seven days from 29 back to 23 March make 14, and three weekly
    // ones follow.
    QCOMPARE(BackupNames(backups),
             QStringList({"2026-03-29_18-00-00", "2026-03-29_09-00-00", "2026-03-28_18-00-00",
                          "2026-03-28_09-00-00", "2026-03-27_18-00-00", "2026-03-27_09-00-00",
                          "2026-03-26_18-00-00", "2026-03-26_09-00-00", "2026-03-25_18-00-00",
                          "2026-03-25_09-00-00", "2026-03-24_18-00-00", "2026-03-24_09-00-00",
                          "2026-03-23_18-00-00", "2026-03-23_09-00-00", "2026-03-22_18-00-00",
                          "2026-03-11_18-00-00", "2026-03-08_18-00-00"}));

    // The three days behind: only Back up now, named as days 38-40 with "_2". Days 38-40
    // count as of 9 April, the name of the first one made behind: nothing is lost.
    runDays(28, 44);
    if (QTest::currentTestFailed())
        return;
    // The days 11 back to 5 April hold 17 backups: the three with _2, the six of days 38 to 40,
    // and two each for 8, 7, 6 and 5 April. The last four are the weekly ones, from 29, 22, 11 and
    // 8 March.
    QCOMPARE(
        BackupNames(backups),
        QStringList({"2026-04-11_18-00-00_2", "2026-04-10_18-00-00_2", "2026-04-09_18-00-00_2",
                     "2026-04-11_18-00-00",   "2026-04-11_09-00-00",   "2026-04-10_18-00-00",
                     "2026-04-10_09-00-00",   "2026-04-09_18-00-00",   "2026-04-09_09-00-00",
                     "2026-04-08_18-00-00",   "2026-04-08_09-00-00",   "2026-04-07_18-00-00",
                     "2026-04-07_09-00-00",   "2026-04-06_18-00-00",   "2026-04-06_09-00-00",
                     "2026-04-05_18-00-00",   "2026-04-05_09-00-00",   "2026-03-29_18-00-00",
                     "2026-03-22_18-00-00",   "2026-03-11_18-00-00",   "2026-03-08_18-00-00"}));

    // Sixty days: seven days from Friday 24 April, then the last of each of the four weeks
    // before that of 20 April. The week of 6 April keeps the last one made in it, by day 43.
    runDays(44, 60);
    if (QTest::currentTestFailed())
        return;
    // 14 backups of the seven days from 30 back to 24 April, then four weekly ones. For the week
    // of 6 April that is 11 April with _2, made on day 43, although day 40 left a backup of the
    // same date and hour.
    QCOMPARE(BackupNames(backups),
             QStringList({"2026-04-30_18-00-00", "2026-04-30_09-00-00", "2026-04-29_18-00-00",
                          "2026-04-29_09-00-00", "2026-04-28_18-00-00", "2026-04-28_09-00-00",
                          "2026-04-27_18-00-00", "2026-04-27_09-00-00", "2026-04-26_18-00-00",
                          "2026-04-26_09-00-00", "2026-04-25_18-00-00", "2026-04-25_09-00-00",
                          "2026-04-24_18-00-00", "2026-04-24_09-00-00", "2026-04-19_18-00-00",
                          "2026-04-11_18-00-00_2", "2026-04-05_18-00-00", "2026-03-29_18-00-00"}));
}

void TestBackups::backupsBeforeARestoreAreKept()
{
    TFiles files;
    files.Write(2);
    qint64 now = Base;
    TBackups backups(files.Program(), TFileLayout(), files.Journal(), [&] { return now; });
    const QString first = backups.BackUp();
    QStringList beforeRestores;
    for (int restore = 0; restore < 2; ++restore) {
        now += HourMs;
        // A restore first backs up the files in use, so the newest entry afterwards is that backup
        // and not the one restored from.
        backups.Restore(first);
        // Put in front, the names end up latest first, in the order BackupNames() gives them.
        beforeRestores.prepend(QFileInfo(backups.List().front().Folder).fileName());
    }
    QCOMPARE(beforeRestores, QStringList({"2026-03-02_11-00-00", "2026-03-02_10-00-00"}));
    for (int day = 1; day <= 60; ++day) {
        now = Base + day * DayMs;
        QVERIFY(backups.BackUpDaily());
    }
    const QStringList kept = BackupNames(backups);
    // The keep rule leaves seven daily and four weekly backups; the two made before restores come
    // on top of those.
    QCOMPARE(kept.size(), 11 + 2);
    // Both were made on day 0, long before the eleven the rule keeps, so they close the list.
    QCOMPARE(kept.mid(11), beforeRestores);
    // Having been restored from does not protect a backup: this one, made by BackUp(), went like
    // others of its age.
    QVERIFY(!kept.contains(QFileInfo(first).fileName()));
}

// Backups of versions that kept no number are listed after every numbered one, and among
// themselves by their names.
void TestBackups::backupsOfAnOlderVersionCountAsMadeFirst()
{
    TFiles files;
    files.Write(1);
    for (const QString name : {"2026-03-01_09-00-00", "2026-03-03_09-00-00"}) {
        // These folders hold a list with its heading but no Order.txt, so they have no number. One
        // is named a day later than the backup made below and must still come after it.
        QVERIFY(QDir().mkpath(files.Path() + "/Backups/" + name));
        QVERIFY(WriteFileBytes(files.Path() + "/Backups/" + name + "/Contents.txt",
                               "Quillmoor Logger backup 1\n"));
    }
    TBackups backups(files.Program(), TFileLayout(), files.Journal(), [] { return Base; });
    backups.BackUp();
    QCOMPARE(BackupNames(backups),
             QStringList({"2026-03-02_09-00-00", "2026-03-03_09-00-00", "2026-03-01_09-00-00"}));
}

void TestBackups::keepRuleLeavesOtherEntries_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("isFolder");
    // The file the player keeps in the folder.
    QTest::addColumn<QString>("inside");
    // Each row names an entry that the keep rule must neither remove nor list as a backup, though
    // most of the names come close to a backup's.
    QTest::newRow("a folder of the player's") << "My copies" << true << "mine.ini";
    QTest::newRow("a backup's name with more")
        << "2026-01-05_10-00-00 before the raid" << true << "mine.ini";
    // The suffix a second backup gets is written without a zero, as in _2, so _02 is not a name
    // that TBackups gives.
    QTest::newRow("a number with a leading zero") << "2026-01-05_10-00-00_02" << true << "mine.ini";
    QTest::newRow("no such month") << "2026-13-05_10-00-00" << true << "mine.ini";
    QTest::newRow("a file of a backup's name") << "2026-01-05_10-00-00" << false << QString();
    QTest::newRow("a folder of a backup's name") << "2026-01-05_10-00-00" << true << "mine.ini";
    // The name and the file Contents.txt both fit a backup, but the content written into it is
    // [Mine], not a backup's list. The name of the file alone must not be enough.
    QTest::newRow("a backup's name and a list of the player's")
        << "2026-01-05_10-00-00" << true << "Contents.txt";
    QTest::newRow("the name of a backup under way")
        << ".making-2026-01-05_10-00-00" << true << "mine.ini";
}

void TestBackups::keepRuleLeavesOtherEntries()
{
    QFETCH(QString, name);
    QFETCH(bool, isFolder);
    QFETCH(QString, inside);
    TFiles files;
    files.Write(1);
    const QString entry = files.Path() + "/Backups/" + name;
    QVERIFY(QDir().mkpath(files.Path() + "/Backups"));
    if (isFolder) {
        QVERIFY(QDir().mkpath(entry));
        QVERIFY(WriteFileBytes(entry + '/' + inside, "[Mine]\n"));
    } else {
        QVERIFY(WriteFileBytes(entry, "mine"));
    }
    qint64 now = Base;
    TBackups backups(files.Program(), TFileLayout(), files.Journal(), [&] { return now; });
    for (int day = 0; day < 60; ++day) {
        now = Base + day * DayMs;
        backups.BackUpDaily();
    }
    // Seven daily and four weekly backups. A twelfth would mean that the player's entry was taken
    // for a backup.
    QCOMPARE(backups.List().size(), size_t(11));
    QCOMPARE(ReadFileBytes(isFolder ? entry + '/' + inside : entry),
             isFolder ? QByteArray("[Mine]\n") : QByteArray("mine"));
}

void TestBackups::keepRuleFollowsNoLink()
{
    TFiles files;
    files.Write(1);
    QTemporaryDir outside;
    QVERIFY(WriteFileBytes(outside.filePath("keep.txt"), "keep"));
    QVERIFY(QDir().mkpath(files.Path() + "/Backups"));
    // Named as an old backup that the keep rule would remove.
    QVERIFY(QFile::link(outside.path(), files.Path() + "/Backups/2020-01-01_00-00-00"));
    qint64 now = Base;
    TBackups backups(files.Program(), TFileLayout(), files.Journal(), [&] { return now; });
    for (int day = 0; day < 60; ++day) {
        now = Base + day * DayMs;
        backups.BackUpDaily();
    }
    // Removing the link's target as if it were a backup folder would have deleted this file, which
    // lies outside the backups.
    QCOMPARE(ReadFileBytes(outside.filePath("keep.txt")), QByteArray("keep"));
    // The link itself stays too; isSymLink() looks at the link and not at the folder it leads to.
    QVERIFY(QFileInfo(files.Path() + "/Backups/2020-01-01_00-00-00").isSymLink());
}

void TestBackups::journalWrittenMeanwhileIsCopiedWhole()
{
    TFiles files;
    files.Write(10);
    // The flag and the counter are all that the threads share directly, and neither announces
    // other data, so relaxed access is enough.
    QAtomicInteger<int> stop(0);
    QAtomicInteger<int> written(0);
    std::unique_ptr<QThread> writer(QThread::create([&] {
        // The writer opens a journal of its own in its thread, since Qt allows an SQL connection
        // to be used only in the thread that made it.
        TKillJournal journal(files.Program());
        // If the open has something to tell, nothing is written, and the wait for 20 kills below
        // runs out.
        if (!journal.OpenNote().isEmpty())
            return;
        QString note;
        for (int i = 0; !stop.loadRelaxed(); ++i) {
            if (journal.Append({Base + 1000 + i, "42", "Darkwood", "Wolf", false, i}, note))
                written.fetchAndAddRelaxed(1);
        }
    }));
    writer->start();
    // The first backup starts only after more than 20 kills went in, so the writer is known to be
    // at work by then.
    QTRY_VERIFY_WITH_TIMEOUT(written.loadRelaxed() > 20, 60000);
    qint64 now = Base;
    TBackups backups(files.Program(), TFileLayout(), files.Journal(), [&] { return now; });
    qint64 previous = 0;
    for (int i = 0; i < 5; ++i) {
        // A second more each time gives every backup a name and a time of its own.
        now += 1000;
        const QString folder = backups.BackUp();
        // The writer does not pause for the copy, so this shows that the copy is a whole journal
        // and not pages from different moments.
        QCOMPARE(backups.Check(folder), QString());
        const std::optional<qint64> kills = backups.List().front().JournalKills;
        QVERIFY(kills.has_value());
        // Kills are only added, so a later backup holds at least as many as the one before, and
        // the first at least the 10 rows there were at the start.
        QVERIFY(*kills >= previous);
        QVERIFY(*kills >= 10);
        previous = *kills;
    }
    stop.storeRelaxed(1);
    // The writer uses files, stop and written by reference and is joined while they exist.
    writer->wait();
}

void TestBackups::journalIsBackedUpBeforeItsUpgrade()
{
    TFiles files;
    {
        // The older journal is built with plain SQL because TKillJournal would make the current
        // schema. The block ends before removeDatabase() so that no handle uses the connection by
        // then.
        QSqlDatabase db = QSqlDatabase::addDatabase("QSQLITE", "first version");
        db.setDatabaseName(files.Journal());
        QVERIFY(db.open());
        QSqlQuery query(db);
        for (const char* statement :
             {"CREATE TABLE kills (id INTEGER PRIMARY KEY, time_ms INTEGER NOT NULL, character "
              "TEXT NOT NULL, zone TEXT NOT NULL, creature TEXT NOT NULL, soul_page INTEGER NOT "
              "NULL DEFAULT 0)",
              "INSERT INTO kills (time_ms, character, zone, creature) VALUES (1, 'a', 'z', 'c')",
              "PRAGMA user_version=1"})
            QVERIFY(query.exec(statement));
    }
    QSqlDatabase::removeDatabase("first version");
    TBackups backups(files.Program(), TFileLayout(), files.Journal(), [] { return Base; });
    QString backup;
    {
        // The third argument is called during the open, before the upgrade. The backup is
        // therefore made while the journal is being opened, and it must copy the file as it still
        // is.
        const TKillJournal journal(files.Program(), TFileLayout(),
                                   [&] { backup = backups.BackUp(); });
        QVERIFY(journal.OpenNote().isEmpty());
    }
    QVERIFY(!backup.isEmpty());
    const auto versionOf = [](const QString& file) {
        QSqlDatabase db = QSqlDatabase::addDatabase("QSQLITE", "version");
        db.setDatabaseName(file);
        QSqlQuery query(db.open() ? db : QSqlDatabase());
        // A file that does not open or gives no version answers -1, which matches neither version
        // compared below.
        const int version =
            query.exec("PRAGMA user_version") && query.next() ? query.value(0).toInt() : -1;
        // The query and the handle are emptied first, since the connection is removed in the same
        // scope they live in.
        query = QSqlQuery();
        db = QSqlDatabase();
        QSqlDatabase::removeDatabase("version");
        return version;
    };
    QTemporaryDir expanded;
    DecompressFile(backup + '/' + JournalInBackup, expanded.filePath("journal.sqlite"));
    // The copy in the backup is still version 1 while the file in use has moved on. Had the call
    // come after the upgrade, both would have the new version.
    QCOMPARE(versionOf(expanded.filePath("journal.sqlite")), 1);
    QCOMPARE(versionOf(files.Journal()), TKillJournal::SchemaVersion);
    // The one row of the older schema is counted too.
    QCOMPARE(backups.List().front().JournalKills, std::optional<qint64>(1));

    // A file just made has nothing to keep.
    TFiles fresh;
    bool called = false;
    const TKillJournal made(fresh.Program(), TFileLayout(), [&] { called = true; });
    QVERIFY(made.OpenNote().isEmpty());
    QVERIFY(!called);
}

void TestBackups::unwritableBackupLeavesNothing()
{
    TFiles files;
    files.Write(2);
    qint64 now = Base;
    TBackups backups(files.Program(), TFileLayout(), files.Journal(), [&] { return now; });
    QVERIFY(QDir().mkpath(files.Path() + "/Backups"));
    {
        // As on a full disk: the settings file no longer fits.
        TFileSizeLimit limit(40);
        // The failure comes out as a TError, which the caller has to handle.
        QVERIFY_THROWS_EXCEPTION(TError, backups.BackUpDaily());
        // Tried once that day: the next kill goes on without another try.
        QVERIFY(!backups.BackUpDaily());
    }
    // Neither a finished folder nor one begun under a .making- name is left.
    QCOMPARE(FolderEntries(files.Path() + "/Backups"), QStringList());
    now += DayMs;
    // The size limit ended with its block, and a new day allows a new attempt.
    QVERIFY(backups.BackUpDaily());
}

void TestBackups::dailyBackupFailureIsToldOnce()
{
    TFiles files;
    files.Write(2);
    qint64 now = Base;
    TBackups backups(files.Program(), TFileLayout(), files.Journal(), [&] { return now; });
    // Wraps the daily backup for use after each kill: a failure comes back as a text to show, not
    // as an exception, and an empty text means there is nothing to tell.
    TDailyBackup daily(backups);
    const QString folder = files.Path() + "/Backups";
    const QString told = "No backup could be made: Unable to write to " + folder;
    // No folder can be made where the backups go.
    QVERIFY(WriteFileBytes(folder, "not a folder"));
    QCOMPARE(daily.AfterCountedKill(), told);
    // The days of this test: the first fails and is told; the second fails in silence, then has a
    // kill without a failure; the third is told again; the fourth succeeds; the fifth is told.
    now += DayMs;
    QCOMPARE(daily.AfterCountedKill(), QString());
    QCOMPARE(ReadFileBytes(folder), QByteArray("not a folder"));

    // A kill that meets no failure (here: that day's backup was tried already) ends the
    // silence: the next failure is told.
    QCOMPARE(daily.AfterCountedKill(), QString());
    now += DayMs;
    QCOMPARE(daily.AfterCountedKill(), told);

    // So does a backup that succeeds again.
    QVERIFY(QFile::remove(folder));
    now += DayMs;
    QCOMPARE(daily.AfterCountedKill(), QString());
    QCOMPARE(backups.List().size(), size_t(1));
    // Puts the obstacle back: the folder of the successful backup gives way to a plain file.
    QVERIFY(QDir(folder).removeRecursively());
    QVERIFY(WriteFileBytes(folder, "not a folder"));
    now += DayMs;
    QCOMPARE(daily.AfterCountedKill(), told);
}

void TestBackups::backupsFolderThatIsALinkIsNotWrittenThrough()
{
    TFiles files;
    files.Write(2);
    QTemporaryDir outside;
    QVERIFY(QFile::link(outside.path(), files.Path() + "/Backups"));
    TBackups backups(files.Program(), TFileLayout(), files.Journal(), [] { return Base; });
    // Caught by hand because the message is compared as well as the type. Without an exception
    // QFAIL ends the test.
    try {
        backups.BackUp();
        QFAIL("a backup was written through a link");
    } catch (const TError& error) {
        QCOMPARE(error.Message(), "Unable to write to " + files.Path() + "/Backups");
    }
    // The link's target must stay empty, without even a folder begun and given up.
    QCOMPARE(FolderEntries(outside.path()), QStringList());
}

void TestBackups::perUserBackupsLieBesideTheData()
{
    QTemporaryDir root;
    const QString config = root.filePath("config");
    const QString data = root.filePath("data");
    const QString shipped = root.filePath("share");
    // The program's own folder bin is not made: with this layout its path only gives the files
    // their names.
    for (const QString& folder : {config, data, shipped})
        QVERIFY(QDir().mkpath(folder));
    const TFileLayout layout = TFileLayout::PerUser(config, data, shipped);
    const QString program = root.filePath("bin/QuillmoorLogger");
    // The host data lies only in the shipped folder, so the backup has to read it there, while the
    // restore has to write it elsewhere.
    QVERIFY(WriteFileBytes(shipped + "/QuillmoorLogger_Data.ini", "[Darkwood]\nGoblin=100\n"));
    QVERIFY(WriteFileBytes(config + "/QuillmoorLogger.ini", SettingsBytes));
    QVERIFY(WriteFileBytes(data + "/QuillmoorLogger_DataLocal.ini", "[Darkwood]\nGoblin=1\n"));
    const QString journal = TKillJournal::FileNameFor(program, layout);
    // Only the name is asked for and no journal is made, so the restore below replaces three files
    // and not four.
    QCOMPARE(QFileInfo(journal).absolutePath(), data);

    TBackups backups(program, layout, journal, [] { return Base; });
    QCOMPARE(backups.Folder(), data + "/Backups");
    const QString folder = backups.BackUp();
    QCOMPARE(ReadFileBytes(folder + "/QuillmoorLogger_Data.ini"),
             QByteArray("[Darkwood]\nGoblin=100\n"));
    QVERIFY(WriteFileBytes(config + "/QuillmoorLogger.ini", "[Options]\n"));
    QVERIFY(WriteFileBytes(data + "/QuillmoorLogger_DataLocal.ini", "[Darkwood]\nGoblin=5\n"));
    const QStringList restored = backups.Restore(folder).Replaced;
    QCOMPARE(restored,
             (QStringList{config + "/QuillmoorLogger.ini", data + "/QuillmoorLogger_DataLocal.ini",
                          data + "/QuillmoorLogger_Data.ini"}));
    QCOMPARE(ReadFileBytes(config + "/QuillmoorLogger.ini"), SettingsWithoutPassword);
    QCOMPARE(ReadFileBytes(data + "/QuillmoorLogger_DataLocal.ini"),
             QByteArray("[Darkwood]\nGoblin=1\n"));
    // The host data comes back as the player's own copy; the install is left alone.
    QCOMPARE(ReadFileBytes(data + "/QuillmoorLogger_Data.ini"),
             QByteArray("[Darkwood]\nGoblin=100\n"));
    QCOMPARE(FolderEntries(shipped), QStringList{"QuillmoorLogger_Data.ini"});
}

void TestBackups::restoreBringsBackEveryByteAndRow()
{
    TFiles files;
    files.Write(5);
    qint64 now = Base;
    TBackups backups(files.Program(), TFileLayout(), files.Journal(), [&] { return now; });
    const QString folder = backups.BackUp();
    QList<QByteArray> before = files.State();
    // The settings come back without the password line; the rest of the state must match exactly.
    before[0] = SettingsWithoutPassword;

    // Each of the files is changed, the journal from 5 to 50 rows, so one that the restore passed
    // over would show.
    QVERIFY(WriteFileBytes(files.Local(), "[Darkwood]\nGoblin=50\n[Marsh]\nToad=1\n"));
    QVERIFY(WriteFileBytes(files.Host(), "[Darkwood]\nGoblin=1000\n"));
    QVERIFY(WriteFileBytes(files.Settings(), "[Options]\nMainScreen_Top=99\n"));
    files.AddJournalRows(5, 50);
    const QList<QByteArray> changed = files.State();

    now += HourMs;
    const QStringList restored = backups.Restore(folder).Replaced;
    QCOMPARE(restored,
             (QStringList{files.Settings(), files.Local(), files.Host(), files.Journal()}));
    QCOMPARE(files.State(), before);
    // After a whole restore the next start has nothing to finish: it gives no note and changes no
    // file.
    QCOMPARE(backups.FinishRestore(), QString());
    QCOMPARE(files.State(), before);
    QCOMPARE(StagedOrPlanFiles(files.Path()), QStringList());

    // What was replaced is in a backup of its own.
    const QString undo = backups.List().front().Folder;
    QVERIFY(undo != folder);
    QCOMPARE(backups.List().front().JournalKills, std::optional<qint64>(50));
    // The changed settings had no password to lose, so this state must come back whole, without
    // putting another first entry in its place.
    backups.Restore(undo);
    QCOMPARE(files.State(), changed);
}

void TestBackups::restoreOverAJournalWithItsLog()
{
    TFiles files;
    files.Write(3);
    TBackups backups(files.Program(), TFileLayout(), files.Journal(), [] { return Base; });
    const QString folder = backups.BackUp();
    // The three rows are read before the log is filled, so they are what the restore has to bring
    // back.
    const QList<qint64> rowsThen = files.JournalRows();

    // A program killed with kills still in the journal's log, not yet in its file.
    const QString wal = files.Journal() + "-wal";
    QByteArray fileBytes, walBytes;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase("QSQLITE", "killed");
        db.setDatabaseName(files.Journal());
        QVERIFY(db.open());
        QSqlQuery query(db);
        QVERIFY(query.exec("PRAGMA journal_mode=WAL"));
        // SQLite would otherwise move the log into the file by itself once it grew long enough;
        // the 20 rows have to stay in the log.
        QVERIFY(query.exec("PRAGMA wal_autocheckpoint=0"));
        for (int i = 0; i < 20; ++i)
            QVERIFY(query.exec(QString("INSERT INTO kills (time_ms, character, zone, creature) "
                                       "VALUES (%1, '42', 'Marsh', 'Toad')")
                                   .arg(Base + 100 + i)));
        // Both files are read while the connection is open. Closing the last connection moves the
        // log into the journal and deletes it.
        fileBytes = ReadFileBytes(files.Journal());
        walBytes = ReadFileBytes(wal);
    }
    QSqlDatabase::removeDatabase("killed");
    // Writing the bytes back undoes what closing did and leaves the pair of files as a killed
    // program would.
    QVERIFY(WriteFileBytes(files.Journal(), fileBytes));
    QVERIFY(WriteFileBytes(wal, walBytes));
    // With an empty log the test would prove nothing.
    QVERIFY(walBytes.size() > 0);

    backups.Restore(folder);
    // A log left from the replaced journal could be taken by SQLite for part of the restored one.
    QVERIFY(!QFile::exists(wal));
    QCOMPARE(files.JournalRows(), rowsThen);
}

void TestBackups::damagedBackupIsRefused_data()
{
    // damage picks the branch of the test that does the harm, and told is a part of the text
    // Check() must give. Where the list is said to fit, the hash and size in Contents.txt were
    // made to match the damaged journal.
    QTest::addColumn<QString>("damage");
    QTest::addColumn<QString>("told");
    QTest::newRow("a byte of the data file changed") << "data byte"
                                                     << "is damaged";
    QTest::newRow("the data file gone") << "data gone"
                                        << "cannot be read";
    QTest::newRow("a folder for the data file") << "data folder"
                                                << "cannot be read";
    QTest::newRow("the journal damaged, its list fitting") << "journal pages"
                                                           << "fails the integrity check";
    QTest::newRow("a byte of the compressed journal changed") << "journal byte"
                                                              << "is damaged";
    QTest::newRow("the compressed journal cut, its list fitting")
        << "journal cut"
        << "is not a whole compressed file";
    QTest::newRow("no list of the files") << "no list"
                                          << "is not a whole backup";
}

void TestBackups::damagedBackupIsRefused()
{
    QFETCH(QString, damage);
    QFETCH(QString, told);
    TFiles files;
    files.Write(5);
    qint64 now = Base;
    TBackups backups(files.Program(), TFileLayout(), files.Journal(), [&] { return now; });
    const QString folder = backups.BackUp();
    const QString data = folder + "/QuillmoorLogger_DataLocal.ini";
    const QString journal = folder + "/" + JournalInBackup;
    // The list vouches for the damaged journal: only expanding it or its integrity check can
    // tell.
    const auto fitList = [&] {
        // Writes the journal's line in the list again with the hash and size the file has now.
        // Lines are found by the name at their end and the others stay as they are. Splitting and
        // joining at the same character keeps the final line break.
        const QByteArray bytes = ReadFileBytes(journal);
        QByteArray contents = ReadFileBytes(folder + "/Contents.txt");
        QList<QByteArray> lines = contents.split('\n');
        for (QByteArray& line : lines) {
            if (line.endsWith(' ' + JournalInBackup.toUtf8()))
                line = QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex() + ' ' +
                       QByteArray::number(bytes.size()) + ' ' + JournalInBackup.toUtf8();
        }
        QVERIFY(WriteFileBytes(folder + "/Contents.txt", lines.join('\n')));
    };
    if (damage == "data byte") {
        QByteArray bytes = ReadFileBytes(data);
        // The file ends in Wolf=2 and a line break, so the last but one byte is the 2, which
        // becomes 7. The size stays the same, which leaves the hash to tell.
        bytes[bytes.size() - 2] = '7';
        QVERIFY(WriteFileBytes(data, bytes));
    } else if (damage == "data gone") {
        QVERIFY(QFile::remove(data));
    } else if (damage == "data folder") {
        QVERIFY(QFile::remove(data));
        // The name is there but cannot be read as a file.
        QVERIFY(QDir().mkpath(data));
    } else if (damage == "journal pages") {
        QTemporaryDir work;
        const QString expanded = work.filePath("journal.sqlite");
        DecompressFile(journal, expanded);
        QByteArray bytes = ReadFileBytes(expanded);
        QVERIFY(bytes.size() > 8192);
        // Overwrites bytes 4196 to 8191, in the second page at SQLite's default page size of 4096.
        // The first page with the file's header stays, so the journal can still be recognised as a
        // database.
        for (qsizetype i = 4096 + 100; i < 8192; ++i)
            bytes[i] = char(0x5a);
        QVERIFY(WriteFileBytes(expanded, bytes));
        QVERIFY(QFile::remove(journal));
        CompressFile(expanded, journal);
        fitList();
    } else if (damage == "journal byte") {
        QByteArray bytes = ReadFileBytes(journal);
        // XOR with a value other than 0 changes the byte whatever it was, and the size stays the
        // same.
        bytes[bytes.size() / 2] = char(bytes[bytes.size() / 2] ^ 0x55);
        QVERIFY(WriteFileBytes(journal, bytes));
    } else if (damage == "journal cut") {
        // The last 40 bytes go. With the list fitted, hash and size agree, so only expanding the
        // file shows that its end is missing.
        QVERIFY(WriteFileBytes(journal, ReadFileBytes(journal).chopped(40)));
        fitList();
    } else {
        // The remaining case, no list: without it the folder does not count as a whole backup.
        QVERIFY(QFile::remove(folder + "/Contents.txt"));
    }
    // The files in use are made to differ from the backup, so that a restore of even one file
    // would show.
    files.AddJournalRows(5, 9);
    QVERIFY(WriteFileBytes(files.Local(), "[Darkwood]\nGoblin=9\n"));
    const QList<QByteArray> current = files.State();
    const size_t backupCount = backups.List().size();

    const QString problem = backups.Check(folder);
    QVERIFY2(problem.contains(told), qPrintable(problem));
    now += HourMs;
    // The refusal comes before any work: no file changes, no backup of the files in use is made,
    // and nothing is staged.
    QVERIFY_THROWS_EXCEPTION(TError, backups.Restore(folder));
    QCOMPARE(files.State(), current);
    QCOMPARE(backups.List().size(), backupCount);
    QCOMPARE(StagedOrPlanFiles(files.Path()), QStringList());
}

void TestBackups::restoreKilledAtRandomMoments()
{
    // Supplies the random numbers, so that a failing run can be repeated from its seed.
    TCaseSeed seed;
    // One backup and one changed set of files, copied afresh for every run.
    TFiles model;
    model.Write(3);
    TBackups modelBackups(model.Program(), TFileLayout(), model.Journal(), [] { return Base; });
    const QString modelBackup = modelBackups.BackUp();
    QList<QByteArray> restoredState = model.State();
    restoredState[0] = SettingsWithoutPassword;
    QVERIFY(WriteFileBytes(model.Local(), "[Darkwood]\nGoblin=40\n"));
    QVERIFY(WriteFileBytes(model.Host(), "[Darkwood]\nGoblin=400\n[Marsh]\nToad=4\n"));
    model.AddJournalRows(3, 40);
    const QList<QByteArray> oldState = model.State();
    // If both states were equal, the check after a kill could not tell an undone restore from a
    // finished one.
    QVERIFY(oldState != restoredState);
    const QStringList modelFiles = {model.Settings(), model.Local(), model.Host(), model.Journal()};
    QList<QByteArray> modelBytes;
    // No journal is open at this point. The bytes of the journal's file are copied without a log
    // beside them.
    for (const QString& file : modelFiles)
        modelBytes.append(ReadFileBytes(file));
    QStringList backupNames = FolderEntries(modelBackup);

    // Runs one restore in a process of its own, since a kill has to end the whole process. A
    // negative killAfterUs lets it run to its end; finished tells whether it ended by itself with
    // code 0.
    const auto runOnce = [&](qint64 killAfterUs, bool& finished) {
        TFiles files;
        const QStringList targets = {files.Settings(), files.Local(), files.Host(),
                                     files.Journal()};
        for (int i = 0; i < targets.size(); ++i)
            QVERIFY(WriteFileBytes(targets[i], modelBytes[i]));
        const QString backup = files.Path() + "/Backups/2026-03-02_09-00-00";
        QVERIFY(QDir().mkpath(backup));
        for (const QString& name : backupNames)
            QVERIFY(QFile::copy(modelBackup + '/' + name, backup + '/' + name));

        QProcess child;
        child.start(RESTORE_CHILD, {files.Program(), files.Journal(), backup});
        QVERIFY(child.waitForStarted(60000));
        // The child prints its line just before it calls Restore(), so the time to the kill is
        // counted from there and not from the start of the process.
        QVERIFY(child.waitForReadyRead(60000));
        // A restore that has ended before its moment leaves nothing to kill or wait for.
        const auto moment =
            std::chrono::steady_clock::now() + std::chrono::microseconds(killAfterUs);
        // The wait takes whole milliseconds and the sleep adds the rest: for 2500 microseconds it
        // waits 2 milliseconds, then sleeps up to 2.5. A child that ends during the wait is not
        // killed.
        if (killAfterUs >= 0 && !child.waitForFinished(int(killAfterUs / 1000))) {
            std::this_thread::sleep_until(moment);
            ::kill(pid_t(child.processId()), SIGKILL);
        }
        QVERIFY(child.state() == QProcess::NotRunning || child.waitForFinished(60000));
        finished = child.exitStatus() == QProcess::NormalExit && child.exitCode() == 0;

        // The next open, which tells a restore it finished as such, and one it undid.
        const QString told = TBackups(files.Program(), TFileLayout(), files.Journal(), [] {
                                 return Base + DayMs;
                             }).FinishRestore();
        const QList<QByteArray> state = files.State();
        // Old or restored as a whole: one file of the other kind, or one journal row too many,
        // fails here.
        QVERIFY2(state == oldState || state == restoredState, "a mix of old and restored files");
        // The note may be empty, as when the restore had ended or had not yet left a trace. If
        // there is one, it has to fit the state found.
        QVERIFY2(told.isEmpty() || told == (state == oldState ? RolledBack : Finished),
                 qPrintable(told));
        QCOMPARE(StagedOrPlanFiles(files.Path()), QStringList());
        // The backup made before the restore may have been cut too; its unfinished folder must be
        // gone after the next start.
        QCOMPARE(FolderEntries(files.Path() + "/Backups").filter(".making-"), QStringList());
    };

    // How long a whole restore takes here decides the range of moments to kill it at.
    QElapsedTimer whole;
    whole.start();
    bool finished = false;
    runOnce(-1, finished);
    QVERIFY(finished);
    // From nanoseconds to microseconds, and at least 20 milliseconds. The time measured includes
    // copying the files, starting the child and the checks, so some moments fall after the
    // restore's end.
    const qint64 rangeUs = qMax<qint64>(whole.nsecsElapsed() / 1000, 20000);
    for (int run = 0; run < 100; ++run) {
        // Drawn as a share of the range, so that a replay kills at the same points of the
        // restore however long a restore takes then.
        runOnce(qint64(seed.Generator().generateDouble() * double(rangeUs)), finished);
        // A failed check in runOnce leaves only the lambda; this stops the runs at the first
        // failure.
        if (QTest::currentTestFailed())
            return;
    }
}

// A restored file has the permissions of the file in use it replaced; where none was, those
// this program makes it with: the settings and the journal are the player's alone to read.
void TestBackups::restoreKeepsTheFilesModes_data()
{
    // The four rows combine the kind of backup with whether there are files in use to take the
    // modes from.
    QTest::addColumn<bool>("olderBackup");
    QTest::addColumn<bool>("filesInUse");
    QTest::newRow("over the files in use") << false << true;
    QTest::newRow("over the files in use, from an older version's backup") << true << true;
    QTest::newRow("where no file is in use") << false << false;
    QTest::newRow("where no file is in use, from an older version's backup") << true << false;
}

void TestBackups::restoreKeepsTheFilesModes()
{
    QFETCH(bool, olderBackup);
    QFETCH(bool, filesInUse);
    TFiles files;
    files.Write(3);
    const QStringList targets = {files.Settings(), files.Local(), files.Host(), files.Journal()};
    // In the order of targets. The modes differ from file to file and mostly from those the
    // program gives a new file, so a mode that was not carried over shows.
    const QList<mode_t> inUse = {0600, 0640, 0604, 0640};
    for (int i = 0; i < targets.size(); ++i)
        QVERIFY(chmod(QFile::encodeName(targets[i]).constData(), inUse[i]) == 0);
    TBackups backups(files.Program(), TFileLayout(), files.Journal(), [] { return Base; });
    QString folder = files.Path() + "/Backups/2026-03-01_09-00-00";
    if (olderBackup)
        MakeOlderVersionBackup(files, folder);
    else
        folder = backups.BackUp();
    // The helper's own checks end only the helper, so its failure is asked for here.
    if (QTest::currentTestFailed())
        return;
    // Removed after the backup was made: its files are still there to restore, but no mode in use
    // is left to copy.
    if (!filesInUse) {
        for (const QString& target : targets)
            QVERIFY(QFile::remove(target));
    }

    backups.Restore(folder);
    // Where no file was in use, settings and journal get 0600, and the two data files get what the
    // mask leaves of 0666, which is 0644 with a mask of 022.
    const QList<mode_t> expected =
        filesInUse ? inUse : QList<mode_t>{0600, MadeMode(0666), MadeMode(0666), 0600};
    for (int i = 0; i < targets.size(); ++i) {
        // A difference is reported with the mode in octal.
        QVERIFY2(ModeOf(targets[i]) == expected[i],
                 qPrintable(QString("%1: %2").arg(targets[i]).arg(ModeOf(targets[i]), 0, 8)));
    }
    // The journal's log, made as it is opened, takes its rights.
    TKillJournal journal(files.Program());
    QCOMPARE(journal.OpenNote(), QString());
    QCOMPARE(ModeOf(files.Journal() + "-wal"), expected[3]);
}

// A backup made before the first kill holds no data file: its restore removes the one in use,
// when the player agreed, and leaves it in the backup made before.
void TestBackups::restoreRemovesWhatTheBackupDoesNotHold()
{
    TFiles files;
    QVERIFY(WriteFileBytes(files.Settings(), SettingsBytes));
    // No row is added, but this makes the journal, so that the backup holds one with no kills in
    // it.
    files.AddJournalRows(0, 0);
    qint64 now = Base;
    TBackups backups(files.Program(), TFileLayout(), files.Journal(), [&] { return now; });
    const QString folder = backups.BackUp();
    const QList<qint64> rowsThen = files.JournalRows();
    // NotHeld names files that are in use now and missing from the backup. It is worked out at
    // each listing: empty here, and two names once the data files exist.
    QCOMPARE(backups.List().front().NotHeld, QStringList());
    QVERIFY(WriteFileBytes(files.Local(), "[Darkwood]\nGoblin=5\n"));
    QVERIFY(WriteFileBytes(files.Host(), "[Darkwood]\nGoblin=50\n"));
    files.AddJournalRows(0, 5);
    QCOMPARE(backups.List().front().NotHeld, (QStringList{files.Local(), files.Host()}));
    const QList<QByteArray> inUse = files.State();

    // Not agreed to, a file that would go keeps the restore from starting.
    now += HourMs;
    try {
        // The list holds the files the caller agrees to lose. The host data is left out of it, so
        // the restore must refuse.
        backups.Restore(folder, {files.Local()});
        QFAIL("restored without asking about every file it removes");
    } catch (const TError& error) {
        QVERIFY2(error.Message().startsWith("Nothing was restored: the backup holds no copy of " +
                                            files.Host()),
                 qPrintable(error.Message()));
    }
    // The refusal leaves the file that was agreed to in place as well.
    QCOMPARE(files.State(), inUse);
    QCOMPARE(StagedOrPlanFiles(files.Path()), QStringList());

    const TRestoredFiles done = backups.Restore(folder, {files.Local(), files.Host()});
    // Removed files are reported apart from replaced ones.
    QCOMPARE(done.Replaced, (QStringList{files.Settings(), files.Journal()}));
    QCOMPARE(done.Removed, (QStringList{files.Local(), files.Host()}));
    QVERIFY(!QFile::exists(files.Local()));
    QVERIFY(!QFile::exists(files.Host()));
    QCOMPARE(files.JournalRows(), rowsThen);
    QCOMPARE(ReadFileBytes(files.Settings()), SettingsWithoutPassword);
    QCOMPARE(StagedOrPlanFiles(files.Path()), QStringList());
    // What it removed is in the backup made before it.
    const QString before = backups.List().front().Folder;
    // Entry 1 of the state is the local data file, as it was before the removal.
    QCOMPARE(ReadFileBytes(before + "/QuillmoorLogger_DataLocal.ini"), inUse[1]);
    QCOMPARE(backups.List().front().DataKills, std::optional<qint64>(5));
}

// A restore ended at each of its steps as a crash would: the next start finishes it once its
// plan stands and undoes it before, and says which.
void TestBackups::restoreCutShortAtEachStepIsToldAtTheNextStart()
{
    QStringList told;
    // Each pass takes a fresh set of files and cuts the restore one step later than the pass
    // before. Once cutAt is greater than the number of steps, the restore runs to its end and the
    // loop breaks.
    for (int cutAt = 1;; ++cutAt) {
        // Ends the loop with a failure if the restore keeps being cut; it must have fewer than 30
        // steps.
        QVERIFY2(cutAt < 30, "the restore never ran to its end");
        TFiles files;
        QVERIFY(WriteFileBytes(files.Settings(), SettingsBytes));
        QVERIFY(WriteFileBytes(files.Host(), "[Darkwood]\nGoblin=10\n"));
        files.AddJournalRows(0, 3);
        TBackups maker(files.Program(), TFileLayout(), files.Journal(), [] { return Base; });
        const QString folder = maker.BackUp();
        QList<QByteArray> restoredState = files.State();
        restoredState[0] = SettingsWithoutPassword;
        // The backup holds no data file: the restore's steps include a removal.
        QVERIFY(WriteFileBytes(files.Local(), "[Darkwood]\nGoblin=40\n"));
        QVERIFY(WriteFileBytes(files.Host(), "[Darkwood]\nGoblin=400\n"));
        files.AddJournalRows(3, 40);
        const QList<QByteArray> oldState = files.State();

        int step = 0;
        TBackups backups(
            files.Program(), TFileLayout(), files.Journal(), [] { return Base + HourMs; },
            [&step, cutAt] {
                // Counts the calls and throws at the chosen one, which leaves the files as they
                // are at that step.
                if (++step == cutAt)
                    throw TCut();
            });
        try {
            backups.Restore(folder, {files.Local()});
        } catch (const TCut&) {
            // Whether the plan was on disk at the cut decides what the next start must do. It has
            // to be read before FinishRestore() takes the plan away.
            const bool planStood = !StagedOrPlanFiles(files.Path()).filter("RestorePlan").isEmpty();
            const QString note = TBackups(files.Program(), TFileLayout(), files.Journal(), [] {
                                     return Base + DayMs;
                                 }).FinishRestore();
            QCOMPARE(note, planStood ? Finished : RolledBack);
            QCOMPARE(files.State(), planStood ? restoredState : oldState);
            // The backup lacks this file, so it is gone after a finished restore and still there
            // after one undone.
            QCOMPARE(QFile::exists(files.Local()), !planStood);
            QCOMPARE(StagedOrPlanFiles(files.Path()), QStringList());
            told.append(note);
            continue;
        }
        // Run to its end: nothing to tell at the next start.
        QCOMPARE(files.State(), restoredState);
        QCOMPARE(
            TBackups(files.Program(), TFileLayout(), files.Journal(), [] { return Base + DayMs; })
                .FinishRestore(),
            QString());
        break;
    }
    // Undone while it staged and backed up, finished from its plan on.
    const qsizetype rolledBack = told.count(RolledBack);
    QVERIFY(rolledBack > 0);
    QVERIFY(rolledBack < told.size());
    // The notes are in the order of the cuts. If 2 of them say rolled back, these must be the
    // first 2; one after a finished restore would mean that the plan did not stay the turning
    // point.
    QCOMPARE(told.mid(0, rolledBack), QStringList(rolledBack, RolledBack));
}

// A plan that cannot be read tells nothing of the steps done: the staged files stay, and so
// does the plan, and every start says so until a restore replaces it.
void TestBackups::damagedPlanKeepsTheStagedFiles_data()
{
    // A row gives the bytes to put in the plan's place. The empty one stands for the real plan
    // with its end cut off, since its text is known only once a restore has written it.
    QTest::addColumn<QByteArray>("plan");
    QTest::newRow("no plan at all") << QByteArray("some other text\n");
    QTest::newRow("a step of no known kind")
        << QByteArray("Quillmoor Logger restore plan 1\nX a b\n");
    QTest::newRow("cut") << QByteArray();
}

void TestBackups::damagedPlanKeepsTheStagedFiles()
{
    QFETCH(QByteArray, plan);
    TFiles files;
    files.Write(3);
    TBackups maker(files.Program(), TFileLayout(), files.Journal(), [] { return Base; });
    const QString folder = maker.BackUp();
    QList<QByteArray> restoredState = files.State();
    restoredState[0] = SettingsWithoutPassword;
    QVERIFY(WriteFileBytes(files.Local(), "[Darkwood]\nGoblin=40\n"));
    files.AddJournalRows(3, 40);
    const QString planFile = files.Program() + "_RestorePlan.txt";
    // A staged copy lies in the folder of the file it will replace, with a dot before the name and
    // .qmrestore after it.
    const QString stagedSettings = files.Path() + "/.QuillmoorLogger.ini.qmrestore";
    // Cut once the settings are in place and the other files still staged.
    TBackups backups(
        files.Program(), TFileLayout(), files.Journal(), [] { return Base + HourMs; },
        [&] {
            // With the plan written and the staged settings gone, the settings have been put in
            // place. The restore stops there, partly done.
            if (QFile::exists(planFile) && !QFile::exists(stagedSettings))
                throw TCut();
        });
    QVERIFY_THROWS_EXCEPTION(TCut, backups.Restore(folder));
    QVERIFY(WriteFileBytes(planFile, plan.isEmpty() ? ReadFileBytes(planFile).chopped(7) : plan));
    const QStringList left = StagedOrPlanFiles(files.Path());
    // The plan and three staged files: local data, host data and journal.
    QCOMPARE(left.size(), 4);

    // A second start must give the same note, so the first one may not use up the plan or the
    // staged files.
    for (int start = 0; start < 2; ++start) {
        const QString note = TBackups(files.Program(), TFileLayout(), files.Journal(), [] {
                                 return Base + DayMs;
                             }).FinishRestore();
        QVERIFY2(note.startsWith("The plan " + planFile +
                                 " of a restore that was cut short is damaged, so the restore "
                                 "cannot be finished: the files in use may be partly the old ones "
                                 "and partly restored. The restored files not yet put in place "
                                 "are kept: "),
                 qPrintable(note));
        // The note names each file that is kept with its full path, so that the player can find
        // it.
        for (const QString& staged : left.filter(".qmrestore"))
            QVERIFY2(note.contains(files.Path() + '/' + staged), qPrintable(note));
        QVERIFY2(note.endsWith(" Restore a backup to have all the files from one backup."),
                 qPrintable(note));
        QCOMPARE(StagedOrPlanFiles(files.Path()), left);
    }
    // A restore sets every file from one backup and leaves nothing of the damaged one.
    TBackups(files.Program(), TFileLayout(), files.Journal(), [] {
        return Base + 2 * DayMs;
    }).Restore(folder);
    // Also the files that the cut restore had still staged now come from the backup.
    QCOMPARE(files.State(), restoredState);
    QCOMPARE(StagedOrPlanFiles(files.Path()), QStringList());
}

void TestBackups::listingReadsTheCountsKeptBeside()
{
    TFiles files;
    files.Write(4);
    TBackups backups(files.Program(), TFileLayout(), files.Journal(), [] { return Base; });
    const QString folder = backups.BackUp();
    // What the list says comes from the counts alone: the files are not opened.
    QVERIFY(WriteFileBytes(folder + "/Kills.txt",
                           "Quillmoor Logger backup kills 1\ndata 77\njournal 88\n"));
    // 77 and 88 are not what the files hold, which is 6 and 4, so these numbers can only come from
    // Kills.txt.
    QCOMPARE(backups.List().front().DataKills, std::optional<qint64>(77));
    QCOMPARE(backups.List().front().JournalKills, std::optional<qint64>(88));
    QVERIFY(WriteFileBytes(folder + "/Kills.txt", "Quillmoor Logger backup kills 1\n"));
    // A heading without counts is a whole file that gives no count, so none is shown and the files
    // are not counted in its place.
    QCOMPARE(backups.List().front().DataKills, std::nullopt);
    QCOMPARE(backups.List().front().JournalKills, std::nullopt);
    // Counts that are not there, or not whole, are counted from the files.
    for (const QByteArray& kills :
         {QByteArray(), QByteArray("Quillmoor Logger backup kills 1\ndata 77\njournal")}) {
        // An empty entry stands for the file being absent; the other breaks off before the
        // journal's number.
        if (kills.isEmpty())
            QVERIFY(QFile::remove(folder + "/Kills.txt"));
        else
            QVERIFY(WriteFileBytes(folder + "/Kills.txt", kills));
        const TBackupInfo info = backups.List().front();
        QCOMPARE(info.DataKills, std::optional<qint64>(6));
        QCOMPARE(info.JournalKills, std::optional<qint64>(4));
        QCOMPARE(StagedOrPlanFiles(files.Path()), QStringList());
    }
}

void TestBackups::backupOfAnOlderVersionIsListedCheckedAndRestored()
{
    TFiles files;
    files.Write(5);
    QList<QByteArray> before = files.State();
    before[0] = SettingsWithoutPassword;
    // As older versions made them: the journal copied whole, no counts beside.
    const QString folder = files.Path() + "/Backups/2026-03-01_09-00-00";
    // The name is a day before the clock below and has no number of its own.
    MakeOlderVersionBackup(files, folder);
    if (QTest::currentTestFailed())
        return;

    TBackups backups(files.Program(), TFileLayout(), files.Journal(), [] { return Base; });
    const TBackupInfo info = backups.List().front();
    QCOMPARE(info.Folder, folder);
    // 5 goblins and 2 wolves, counted from the data file because there is no Kills.txt; the 5
    // journal kills likewise come from the journal.
    QCOMPARE(info.DataKills, std::optional<qint64>(7));
    QCOMPARE(info.JournalKills, std::optional<qint64>(5));
    QCOMPARE(backups.Check(folder), QString());

    QVERIFY(WriteFileBytes(files.Local(), "[Darkwood]\nGoblin=50\n"));
    files.AddJournalRows(5, 20);
    backups.Restore(folder);
    // The whole copy of the journal brings back 5 rows in place of the 20 in use.
    QCOMPARE(files.State(), before);
    QCOMPARE(StagedOrPlanFiles(files.Path()), QStringList());
}

void TestBackups::elevenBackupsOfAMillionKillsFitAndRestore()
{
#ifdef QUILLMOOR_SANITIZED
    QSKIP("The million kills' backups are measured in the build without the sanitizers.");
#endif
    // Two years of heavy play on a large game: 5,000 zones of 15 creature types, hunted a
    // session of 200 kills at a time, a kill every few seconds.
    const QStringList creatures = {"Beast",     "Elemental",  "Goo",   "Humanoid",  "Insect",
                                   "Undead",    "Aberration", "Fae",   "Goblinoid", "Dragonkin",
                                   "Construct", "Giant",      "Plant", "Spirit",    "Outworlder"};
    const QStringList places = {"Green", "Old",  "Grey", "Frost", "Ember",
                                "Mire",  "Iron", "Ash",  "Thorn", "Moon"};
    const QStringList lands = {"march", "hold", "fen",   "wood",   "vale",
                               "crag",  "moor", "reach", "hollow", "mere"};
    const QStringList sites = {
        "Fields",  "Quarry",  "Sewers",    "Crossing", "Caverns", "Ruins",   "Keep",    "Barrows",
        "Docks",   "Mines",   "Tower",     "Gardens",  "Marsh",   "Pass",    "Grotto",  "Vault",
        "Shrine",  "Camp",    "Woods",     "Depths",   "Spire",   "Warrens", "Hall",    "Falls",
        "Bridge",  "Temple",  "Catacombs", "Flats",    "Bluffs",  "Glade",   "Harbour", "Outpost",
        "Pits",    "Sanctum", "Steppe",    "Tunnels",  "Wastes",  "Abbey",   "Lair",    "Cliffs",
        "Orchard", "Rift",    "Sands",     "Thicket",  "Village", "Wilds",   "Basin",   "Crypt",
        "Dunes",   "Isle"};
    constexpr int Rows = 1000000;
    // 5000 sessions of 200 kills, each about 23 minutes long with three hours after it, span some
    // 706 days. The last kill is thus about 54 days before Base, earlier than the first backup and
    // well outside the range read at the end.
    const qint64 firstTime = Base - 760 * DayMs;
    TFiles files;
    QVERIFY(WriteFileBytes(files.Settings(), SettingsBytes));
    QVERIFY(WriteFileBytes(files.Host(), "[Greenmarch Fields]\nBeast=10\n"));
    {
        // TKillJournal makes the tables; the rows then go in through SQL, as a million single
        // appends would take far longer.
        const TKillJournal schema(files.Program());
        QCOMPARE(schema.OpenNote(), QString());
    }
    {
        QSqlDatabase db = QSqlDatabase::addDatabase("QSQLITE", "million");
        db.setDatabaseName(files.Journal());
        QVERIFY(db.open());
        QSqlQuery query(db);
        // Holds the names by number, zones as kind 0 and creatures as kind 1, so that the
        // statement below can work out numbers and join the names to them.
        QVERIFY(query.exec("CREATE TEMP TABLE names (kind INTEGER, id INTEGER, name TEXT, "
                           "PRIMARY KEY (kind, id))"));
        // One transaction for all the rows; without it SQLite would commit each insert by itself.
        QVERIFY(db.transaction());
        QVERIFY(query.prepare("INSERT INTO names VALUES (?, ?, ?)"));
        int zone = 0;
        for (const QString& site : sites) {
            for (const QString& place : places) {
                for (const QString& land : lands) {
                    query.addBindValue(0);
                    query.addBindValue(zone++);
                    query.addBindValue(place + land + ' ' + site);
                    QVERIFY(query.exec());
                }
            }
        }
        // 50 sites, 10 places and 10 lands. The statement below takes zone numbers modulo 5000, so
        // a missing number would lose a session's kills in the join.
        QCOMPARE(zone, 5000);
        for (int creature = 0; creature < creatures.size(); ++creature) {
            query.addBindValue(1);
            query.addBindValue(creature);
            query.addBindValue(creatures[creature]);
            QVERIFY(query.exec());
        }
        // The zone of each session and the creature of each kill scattered over them, the
        // times climbing by 2 to 12 seconds, three hours between sessions; each kill with the
        // count it brought its entry to.
        QVERIFY2(
            query.exec(QString("WITH RECURSIVE n(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM n "
                               "WHERE i < %1), "
                               "k AS (SELECT i, %2 + i * 7000 + (i / 200) * 10800000 + "
                               "(i * 7919) % 5000 AS t, (i / 200) * 2654435761 % 5000 AS z, "
                               "(i * 40503) % 65521 % 15 AS c FROM n) "
                               "INSERT INTO kills (time_ms, character, zone, creature, soul_page, "
                               "count_after, in_data_file) "
                               "SELECT t, '1201', zones.name, creatures.name, i % 50 = 0, "
                               "ROW_NUMBER() OVER (PARTITION BY z, c ORDER BY i), 1 FROM k "
                               "JOIN names AS zones ON zones.kind = 0 AND zones.id = z "
                               "JOIN names AS creatures ON creatures.kind = 1 AND creatures.id = c "
                               "ORDER BY i")
                           .arg(Rows - 1)
                           .arg(firstTime)),
            qPrintable(query.lastError().text()));
        QVERIFY(db.commit());
        // Moves the log into the journal and empties it, so that the size measured later is that
        // of the whole journal.
        QVERIFY(query.exec("PRAGMA wal_checkpoint(TRUNCATE)"));
        // Both handles are emptied before the connection is removed by name.
        query = QSqlQuery();
        db = QSqlDatabase();
    }
    QSqlDatabase::removeDatabase("million");
    // The data file holds every kill.
    QByteArray local;
    {
        const TKillJournal journal(files.Program());
        const std::vector<TEntryCount> counts = journal.CountsSinceLastMerge().value();
        // Session n goes to zone n * 2654435761 % 5000, so session 1 to zone 761. The factor and
        // 5000 have no common divisor, so 5000 sessions reach each zone once, and 200 kills there
        // meet each of the 15 creatures: 5000 * 15 = 75000.
        QCOMPARE(counts.size(), size_t(75000));
        QString zone;
        for (const TEntryCount& entry : counts) {
            // A heading is written when the zone changes, which relies on the entries of one zone
            // coming one after the other.
            if (entry.ZoneName != zone)
                local += "[" + entry.ZoneName.toUtf8() + "]\n";
            zone = entry.ZoneName;
            local += entry.CreatureName.toUtf8() + '=' + QByteArray::number(entry.Count) + '\n';
        }
    }
    QVERIFY(WriteFileBytes(files.Local(), local));
    // Measured before the ten extra kills below; the limit for the backups is set by this size.
    const qint64 journalSize = QFileInfo(files.Journal()).size();

    // Four weekly backups and seven daily ones, as the keep rule keeps them, a kill more in
    // each than in the one before.
    qint64 now = Base;
    TBackups backups(files.Program(), TFileLayout(), files.Journal(), [&] { return now; });
    // Days counted from Base, Monday 2 March. The daily ones reach back to 24 February, and the
    // weekly ones fall on the Mondays of the four weeks before that week, so the keep rule removes
    // none of the eleven.
    QList<qint64> days = {-35, -28, -21, -14};
    for (qint64 day = -6; day <= 0; ++day)
        days.append(day);
    QStringList folders;
    for (int i = 0; i < days.size(); ++i) {
        // The first backup holds exactly the million; each later one has a kill more, at Base + i.
        // These go only into the journal, so the local data file stays the same throughout.
        if (i > 0) {
            bool added = false;
            ValueIn(files.Journal(),
                    QString("INSERT INTO kills (time_ms, character, zone, creature) "
                            "VALUES (%1, '1201', 'Greenmarch Fields', 'Beast')")
                        .arg(Base + i),
                    &added);
            QVERIFY(added);
        }
        now = Base + days[i] * DayMs;
        // Put in front, so that the folders are in the order List() gives, latest first.
        folders.prepend(backups.BackUp());
    }
    const std::vector<TBackupInfo> listed = backups.List();
    QCOMPARE(listed.size(), size_t(11));
    qint64 backedUp = 0;
    for (size_t i = 0; i < listed.size(); ++i) {
        QCOMPARE(listed[i].Folder, folders[qsizetype(i)]);
        // Entry 0 is the newest with 1000010 kills, entry 10 the oldest with 1000000.
        QCOMPARE(listed[i].JournalKills, std::optional<qint64>(Rows + 10 - qint64(i)));
        backedUp += QFileInfo(listed[i].Folder + '/' + JournalInBackup).size();
    }
    qInfo("11 backups of a journal of %lld bytes hold %lld bytes of it (%.2f times its size)",
          journalSize, backedUp, double(backedUp) / double(journalSize));
    // Eleven compressed copies may take three times the journal's size, which is about 27 percent
    // of it for each.
    QVERIFY2(backedUp <= 3 * journalSize, qPrintable(QString::number(backedUp)));

    // The newest and the oldest are put back, each checked first; every other one passes
    // the check.
    for (const QString& folder : folders.mid(1, folders.size() - 2)) {
        QCOMPARE(backups.Check(folder), QString());
    }
    for (const QString& folder : {folders.first(), folders.last()}) {
        // Looked up in the list taken before the restores, since each restore adds a backup of its
        // own. The folder is sure to be found, as the two lists were compared above.
        const std::optional<qint64> kills =
            std::find_if(listed.begin(), listed.end(), [&](const TBackupInfo& info) {
                return info.Folder == folder;
            })->JournalKills;
        backups.Restore(folder);
        QCOMPARE(ReadFileBytes(files.Local()), local);
        TKillJournal journal(files.Program());
        QCOMPARE(journal.OpenNote(), QString());
        int rows = 0;
        // Of all the kills only the added ones lie within a day of Base: 10 for the newest backup,
        // none for the oldest.
        QVERIFY(journal.ReadKills(Base - DayMs, Base + DayMs,
                                  [&rows](const TJournalKill&) { ++rows; }));
        QCOMPARE(rows, int(*kills - Rows));
        // Row 0 adds nothing to the start time, so the first kill is at firstTime exactly.
        QCOMPARE(journal.FirstKillTime(), std::optional<qint64>(firstTime));
        QCOMPARE(ValueIn(files.Journal(), "SELECT COUNT(*) FROM kills").toLongLong(), *kills);
    }
}

QTEST_GUILESS_MAIN(TestBackups)
#include "TestBackups.moc"
