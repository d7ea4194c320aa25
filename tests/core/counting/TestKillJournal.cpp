/*
 * Drives a TKillJournal against a real SQLite file in a temporary folder made anew for each test,
 * and compares its answers with results worked out another way. Expected values come from a plain
 * loop over the appended kills, from SQL run on a second connection, or from the bytes and names
 * found in the folder. The tests then damage, replace, remove, lock or link the file, and look at
 * two things: the note the journal hands back and where the next kill lands. Journals and raw
 * connections sit in inner scopes where a step needs the file closed, so the order of those scopes
 * is part of what is tested.
 */
#include "core/counting/KillJournal.h"

#include "CaseSeed.h"
#include "TestFiles.h"

#include <QDateTime>
#include <QDir>
#include <QProcess>
#include <QScopeGuard>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QTest>
#include <QVariant>

#include <latch>
#include <map>
#include <memory>
#include <optional>
#include <stdexcept>
#include <sys/stat.h>
#include <thread>
#include <vector>

namespace {

constexpr qint64 MinuteMs = 60000;
constexpr qint64 HourMs = 60 * MinuteMs;
// 2026-03-10 00:00:00 UTC, a whole hour.
const qint64 Base = QDateTime(QDate(2026, 3, 10), QTime(0, 0), Qt::UTC).toMSecsSinceEpoch();

using TCounts = std::map<std::pair<QString, QString>, qint64>;

// Rows with the same zone and creature are summed, so the comparison ignores both the order of the
// rows and whether an entry came in one row or several. Keys compare by case: Rat and rat stay two
// entries.
TCounts AsMap(const std::vector<TZoneCreatureKills>& kills)
{
    TCounts counts;
    for (const TZoneCreatureKills& row : kills)
        counts[{row.ZoneName, row.CreatureName}] += row.Kills;
    return counts;
}

// Runs statements on the journal file through a connection of the test's own.
class TRawFile
{
public:
    // The connection has the fixed name "raw", and Qt replaces an earlier connection when a name
    // is added again, so just one TRawFile may live at a time. The local handle ends with the
    // constructor, which leaves none in use when the destructor removes the connection.
    explicit TRawFile(const QString& fileName)
    {
        QSqlDatabase db = QSqlDatabase::addDatabase("QSQLITE", "raw");
        db.setDatabaseName(fileName);
        db.open();
    }
    ~TRawFile() { QSqlDatabase::removeDatabase("raw"); }
    TRawFile(const TRawFile&) = delete;
    TRawFile& operator=(const TRawFile&) = delete;

    // A failed statement and a result without rows both give an invalid QVariant, which toInt
    // turns into 0. A check that expects 0 from here would therefore not notice a statement that
    // failed.
    QVariant Value(const QString& statement)
    {
        QSqlQuery query(QSqlDatabase::database("raw"));
        if (!query.exec(statement) || !query.next())
            return {};
        return query.value(0);
    }
    // The query ends with the call, so no open statement keeps a lock on the file while a journal
    // works on it.
    bool Run(const QString& statement)
    {
        QSqlQuery query(QSqlDatabase::database("raw"));
        return query.exec(statement);
    }
    QSqlDatabase Database() const { return QSqlDatabase::database("raw"); }
};

// What the journal's rows say the data file took since the last merge: the highest count of
// each entry, read from every row since the merge's mark.
TCounts ScannedCountsSinceLastMerge(const TRawFile& raw)
{
    TCounts counts;
    QSqlQuery query(raw.Database());
    // Before the first merge MAX gives NULL, and IFNULL turns it into 0, so each row counts. Rows
    // the data file refused and rows with no count are left out. Counts of 4, 5 and 2 for one
    // entry give 5, for the highest is wanted and not the latest.
    if (!query.exec("SELECT zone, creature, MAX(count_after) FROM kills "
                    "WHERE in_data_file = 1 AND count_after > 0 "
                    "AND id > (SELECT IFNULL(MAX(through_kill), 0) FROM merges) "
                    "GROUP BY zone, creature"))
        return {{{"scan failed", query.lastError().text()}, -1}};
    while (query.next())
        counts[{query.value(0).toString(), query.value(1).toString()}] =
            query.value(2).toLongLong();
    return counts;
}

// An unread result becomes an entry with the count -1, so it can't pass for an empty one when a
// test expects an empty map. Entries are assigned and not summed, since each should come once.
TCounts AsMap(const std::optional<std::vector<TEntryCount>>& counts)
{
    TCounts map;
    if (!counts)
        return {{{"unread", ""}, -1}};
    for (const TEntryCount& count : *counts)
        map[{count.ZoneName, count.CreatureName}] = count.Count;
    return map;
}

// A journal of the third schema, made as that schema's program made a new one.
const char* const ThirdSchema[] = {
    "CREATE TABLE kills (id INTEGER PRIMARY KEY, time_ms INTEGER NOT NULL, "
    "character TEXT NOT NULL, zone TEXT NOT NULL, creature TEXT NOT NULL, "
    "soul_page INTEGER NOT NULL DEFAULT 0)",
    "CREATE INDEX kills_by_time ON kills (time_ms)",
    "CREATE TABLE kill_days (day INTEGER NOT NULL, zone TEXT NOT NULL, "
    "creature TEXT NOT NULL, kills INTEGER NOT NULL, "
    "PRIMARY KEY (day, zone, creature)) WITHOUT ROWID",
    "CREATE TABLE kill_hours (hour INTEGER PRIMARY KEY, kills INTEGER NOT NULL)",
    "CREATE TRIGGER kills_count_totals AFTER INSERT ON kills BEGIN "
    "INSERT INTO kill_days (day, zone, creature, kills) "
    "VALUES (NEW.time_ms / 86400000, NEW.zone, NEW.creature, 1) "
    "ON CONFLICT (day, zone, creature) DO UPDATE SET kills = kills + 1; "
    "INSERT INTO kill_hours (hour, kills) VALUES (NEW.time_ms / 3600000, 1) "
    "ON CONFLICT (hour) DO UPDATE SET kills = kills + 1; END",
    "ALTER TABLE kills ADD COLUMN count_after INTEGER NOT NULL DEFAULT 0",
    "ALTER TABLE kills ADD COLUMN in_data_file INTEGER NOT NULL DEFAULT 1",
    "CREATE TABLE merges (id INTEGER PRIMARY KEY, through_kill INTEGER NOT NULL)",
    "PRAGMA user_version=3",
};

// Kills of a few entries, names differing in case among them, some the data file refused
// and some from files older than the counts; each entry's count mostly climbs, now and then
// falling back as after a restore.
std::vector<TJournalKill> MixedKills(TCaseSeed& seed, int count, qint64 from)
{
    // The empty zone and the pairs that differ only in case check that the journal groups names
    // exactly as the scan's GROUP BY does, which tells upper from lower case.
    const QString zones[] = {"Crypt", "crypt", "", "Darkwood"};
    const QString creatures[] = {"Rat", "rat", "Bat", "[Elite] Orc"};
    // Starts empty in each call, so a second batch counts each entry from zero again, while the
    // journal may still hold higher counts from an earlier batch.
    std::map<std::pair<QString, QString>, qint64> last;
    std::vector<TJournalKill> kills;
    for (int i = 0; i < count; ++i) {
        const QString& zone = zones[seed.Generator().bounded(4)];
        const QString& creature = creatures[seed.Generator().bounded(4)];
        // A reference into the map: the assignment below also stores the entry's running count for
        // its next kill.
        qint64& counted = last[{zone, creature}];
        // In one case of eight the count drops to 0, 1 or 2; otherwise it rises by one or two, so
        // 5 becomes 6 or 7. A drop to 0 gives a row the scan skips, because it asks for counts
        // above 0.
        counted = seed.Generator().bounded(8) == 0 ? seed.Generator().bounded(3)
                                                   : counted + 1 + seed.Generator().bounded(2);
        // Times run on by one millisecond from the start given, so a caller that passes a start
        // past the last batch gets no equal times. The Elite name is marked as refused each time,
        // the others about once in ten.
        kills.push_back({from + i, "42", zone, creature, false, counted,
                         creature != "[Elite] Orc" && seed.Generator().bounded(10) != 0});
    }
    return kills;
}

} // namespace

// QtTest runs the private slots as tests, with init and cleanup around each one and once more for
// each row of a _data slot. No test can lean on a file left by another.
class TestKillJournal : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void fileBesideTheLocalData();
    void newFileIsCurrentSchemaInWalMode();
    void appendedKillsReadBack();
    void spanTotalsMatchTheRows_data();
    void spanTotalsMatchTheRows();
    void slotsMatchTheRows_data();
    void slotsMatchTheRows();
    void readsByTheOrderCounted();
    void nullNamesAreJournaledEmpty();
    void countsSinceLastMergeAreTheHighestPerEntry();
    void countsSinceLastMergeAgreeWithTheRows();
    void killsNotInDataFileAreThoseAfterItsMark();
    void olderSchemaIsBroughtUp();
    void thirdSchemaIsBroughtUpWithItsCounts();
    void backupCopyLacksOnlyWhatTheOpenMakes();
    void newerSchemaIsLeftAlone();
    void damagedFileIsSetAside_data();
    void damagedFileIsSetAside();
    void damageFoundWhileWritingSetsAside();
    void journalThatCannotBeMadeIsToldOnce_data();
    void journalThatCannotBeMadeIsToldOnce();
    void missingDriverIsToldOnce();
    void freshFileOpenedByTwoAtOnce();
    void damagedInItsMiddleIsSetAsideAtOpen();
    void failedReadIsToldAndSetAside();
    void replacedOrRemovedWhileOpenIsReopened_data();
    void replacedOrRemovedWhileOpenIsReopened();
    void closedWhileReopensAlsoWhenTheWorkThrows_data();
    void closedWhileReopensAlsoWhenTheWorkThrows();
    void writeAheadLogStaysSmall();
    void newFileIsThePlayersAlone();
    void linksInAFolderOthersMayWriteAreRefused_data();
    void linksInAFolderOthersMayWriteAreRefused();

private:
    // Gives an absolute path inside the test's folder, so nothing depends on the working
    // directory.
    QString Path(const QString& name) const { return FDir->filePath(name); }
    // No program is ever put there. The journal takes this path only to work out its own folder
    // and file name.
    QString ProgramFile() const { return Path("QuillmoorLogger"); }
    // Spelled out here and not asked from TKillJournal, so a change in how the journal names its
    // file shows up as failing tests.
    QString JournalFile() const { return Path("QuillmoorLogger_Journal.sqlite"); }
    // Kills at the given minutes after Base, alternating between two creatures.
    void AppendAtMinutes(TKillJournal& journal, const QList<qint64>& minutes);

    std::unique_ptr<QTemporaryDir> FDir;
};

void TestKillJournal::init()
{
    FDir = std::make_unique<QTemporaryDir>();
    QVERIFY(FDir->isValid());
}

void TestKillJournal::cleanup()
{
    // Deletes the folder with what is left in it. The test's own objects are gone by now, so no
    // journal still holds a file open there.
    FDir.reset();
}

void TestKillJournal::AppendAtMinutes(TKillJournal& journal, const QList<qint64>& minutes)
{
    // The creature follows the position in the list and not the minute: the first kill is a Beast,
    // the second a Goo. Each call starts over with Beast, and several tests count on that.
    int i = 0;
    for (qint64 minute : minutes) {
        const QString creature = i++ % 2 ? "Goo" : "Beast";
        QString note;
        // The count and the data file flag are left to the struct's defaults. A failing check
        // returns from this helper alone, so the calling test runs on, though it is already marked
        // as failed.
        QVERIFY(
            journal.Append({Base + minute * MinuteMs, "42", "Darkwood", creature, false}, note));
        QCOMPARE(note, QString());
    }
}

void TestKillJournal::fileBesideTheLocalData()
{
    // A program name with .exe and one without lead to the same journal name.
    QCOMPARE(TKillJournal::FileNameFor(Path("QuillmoorLogger.exe")), JournalFile());
    QCOMPARE(TKillJournal::FileNameFor(ProgramFile()), JournalFile());
    QCOMPARE(TKillJournal(ProgramFile()).FileName(), JournalFile());
}

void TestKillJournal::newFileIsCurrentSchemaInWalMode()
{
    {
        // The journal closes at the end of this block, before the raw connection looks. Both
        // values checked are stored in the database file itself, so a connection that never set
        // them reads them back.
        const TKillJournal journal(ProgramFile());
        QCOMPARE(journal.OpenNote(), QString());
        QVERIFY(journal.IsOpen());
    }
    TRawFile raw(JournalFile());
    QCOMPARE(raw.Value("PRAGMA user_version").toInt(), TKillJournal::SchemaVersion);
    QCOMPARE(raw.Value("PRAGMA journal_mode").toString(), QString("wal"));
}

void TestKillJournal::appendedKillsReadBack()
{
    // Written out of time order, with two equal times, empty names, and names holding markup and a
    // quote. A quote would break a statement that had the name pasted into its text.
    const TJournalKill kills[] = {
        {Base + 5, "42", "Darkwood", "Beast", false},
        {Base + 1, "7/alt", "<b>Zone</b>", "Spider 'Queen'", true},
        {Base + 5, "42", "", "", false},
    };
    {
        TKillJournal journal(ProgramFile());
        QCOMPARE(journal.OpenNote(), QString());
        for (const TJournalKill& kill : kills) {
            QString note;
            QVERIFY(journal.Append(kill, note));
            QCOMPARE(note, QString());
        }
    }
    // A fresh object reads what the first one wrote: oldest first, equal times as written.
    TKillJournal journal(ProgramFile());
    QCOMPARE(journal.OpenNote(), QString());
    QList<TJournalKill> read;
    journal.ReadKills(Base, Base + 6, [&read](const TJournalKill& kill) { read.append(kill); });
    QCOMPARE(read.size(), 3);
    // The kill at Base + 1 was written second and is read first. The two at Base + 5 keep the
    // order they were written in, which gives 1, 0, 2.
    const int order[] = {1, 0, 2};
    for (int i = 0; i < 3; ++i) {
        const TJournalKill& expected = kills[order[i]];
        QCOMPARE(read[i].TimeMs, expected.TimeMs);
        QCOMPARE(read[i].CharName, expected.CharName);
        QCOMPARE(read[i].ZoneName, expected.ZoneName);
        QCOMPARE(read[i].CreatureName, expected.CreatureName);
        QCOMPARE(read[i].SoulPage, expected.SoulPage);
    }
    QCOMPARE(journal.FirstKillTime(), std::optional<qint64>(Base + 1));
    int inSpan = 0;
    // The end of a span is excluded: the kills at Base + 1 and Base + 5 both lie outside this one,
    // so no row may arrive.
    journal.ReadKills(Base + 2, Base + 5, [&inSpan](const TJournalKill&) { ++inSpan; });
    QCOMPARE(inSpan, 0);
    // The times alone, as the rows have them.
    bool ok = false;
    // Equal times are both kept, so the list has one entry per kill and not one per moment.
    QCOMPARE(journal.KillTimes(Base, Base + 6, &ok),
             std::vector<qint64>({Base + 1, Base + 5, Base + 5}));
    QVERIFY(ok);
    QCOMPARE(journal.KillTimes(Base + 2, Base + 5), std::vector<qint64>());
}

void TestKillJournal::spanTotalsMatchTheRows_data()
{
    QTest::addColumn<qint64>("from");
    QTest::addColumn<qint64>("to");
    // Kills lie at minutes 0, 30, 59, 60, 61, 119, 120, 600, 1439, 1440, 2900 and 4400.
    QTest::newRow("everything") << Base << Base + 4 * 24 * HourMs;
    // Three days end at minute 4320, which leaves out the kill at 4400 that the row above takes
    // in.
    QTest::newRow("whole days") << Base << Base + 3 * 24 * HourMs;
    // Starts exactly on a kill, which counts, and ends one minute before the last one. Neither end
    // lies on a whole hour, so the result has to join whole days with parts at both sides.
    QTest::newRow("part days at both ends") << Base + 61 * MinuteMs << Base + 4399 * MinuteMs;
    // Only the kill at minute 30 is inside: the one at 59 stands on the excluded end.
    QTest::newRow("inside one hour") << Base + 10 * MinuteMs << Base + 59 * MinuteMs;
    QTest::newRow("ends on the hour, excluded") << Base + 30 * MinuteMs << Base + HourMs;
    // The added millisecond brings in the kill at minute 1439, which an end right on that minute
    // would leave out.
    QTest::newRow("part hours at both ends") << Base + 59 * MinuteMs << Base + 1439 * MinuteMs + 1;
    QTest::newRow("whole hours") << Base + HourMs << Base + 24 * HourMs;
    QTest::newRow("one millisecond") << Base + 61 * MinuteMs << Base + 61 * MinuteMs + 1;
    QTest::newRow("empty") << Base + 200 * MinuteMs << Base + 300 * MinuteMs;
    // With the start after the end no time can satisfy both conditions, so the expected map is
    // empty and the journal has to agree.
    QTest::newRow("reversed") << Base + 24 * HourMs << Base;
}

void TestKillJournal::spanTotalsMatchTheRows()
{
    QFETCH(qint64, from);
    QFETCH(qint64, to);
    TKillJournal journal(ProgramFile());
    QCOMPARE(journal.OpenNote(), QString());
    const QList<qint64> minutes = {0, 30, 59, 60, 61, 119, 120, 600, 1439, 1440, 2900, 4400};
    AppendAtMinutes(journal, minutes);
    TCounts expected;
    int i = 0;
    for (qint64 minute : minutes) {
        const qint64 time = Base + minute * MinuteMs;
        // The plain rule the journal's totals are held against: start included, end excluded, one
        // kill at a time.
        if (time >= from && time < to)
            ++expected[{"Darkwood", i % 2 ? "Goo" : "Beast"}];
        // Counts skipped kills too. Otherwise the alternation would drift from the one
        // AppendAtMinutes wrote, and the creatures in the expected map would be swapped.
        ++i;
    }
    QCOMPARE(AsMap(journal.KillsByZoneCreature(from, to)), expected);
}

void TestKillJournal::slotsMatchTheRows_data()
{
    QTest::addColumn<qint64>("origin");
    QTest::addColumn<qint64>("from");
    QTest::addColumn<qint64>("to");
    QTest::addColumn<qint64>("slot");
    // Slots are numbered from the origin, so the span of 150 minutes gives 15 slots, and the kill
    // at minute 30 falls at the very start of slot 0.
    QTest::newRow("ten minutes, from a kill")
        << Base + 30 * MinuteMs << Base + 30 * MinuteMs << Base + 180 * MinuteMs << 10 * MinuteMs;
    // Here the span begins inside slot 0. The kills at minutes 0 and 30 lie in that slot's hour
    // but before the span, so the slot has to show 1, for minute 59, and not 3.
    QTest::newRow("hours, from the hour before the span")
        << Base << Base + 59 * MinuteMs << Base + 26 * HourMs << HourMs;
    QTest::newRow("three hours") << Base << Base << Base + 30 * HourMs << 3 * HourMs;
    // Slots of an hour that start five minutes past can't be filled from totals kept per clock
    // hour. The span of 1495 minutes gives 25 slots, the last one 55 minutes long.
    QTest::newRow("hours, origin off the hour")
        << Base + 5 * MinuteMs << Base + 5 * MinuteMs << Base + 25 * HourMs << HourMs;
}

void TestKillJournal::slotsMatchTheRows()
{
    QFETCH(qint64, origin);
    QFETCH(qint64, from);
    QFETCH(qint64, to);
    QFETCH(qint64, slot);
    TKillJournal journal(ProgramFile());
    QCOMPARE(journal.OpenNote(), QString());
    const QList<qint64> minutes = {0, 30, 59, 60, 61, 119, 120, 600, 1439, 1440, 1441};
    AppendAtMinutes(journal, minutes);
    // Rounds up, so a last slot that is cut short still has its place. Slots without kills stay in
    // the result as zeros.
    std::vector<qint64> expected(size_t((to - origin + slot - 1) / slot), 0);
    for (qint64 minute : minutes) {
        const qint64 time = Base + minute * MinuteMs;
        // Indexed from the origin and not from the start of the span. In each data row the origin
        // is no later than the start, so the index can't go negative.
        if (time >= from && time < to)
            ++expected[size_t((time - origin) / slot)];
    }
    QCOMPARE(journal.KillsPerSlot(origin, from, to, slot), expected);
}

void TestKillJournal::readsByTheOrderCounted()
{
    // In minutes, 525600, as AppendAtMinutes takes its times.
    const qint64 year = 365 * 24 * 60;
    {
        // A run before, whose clock was a year ahead for one kill.
        TKillJournal journal(ProgramFile());
        QCOMPARE(journal.RowBeforeRun(), 0);
        // These become rows 1, 2 and 3. Row 2 has the latest stamp by far, although row 3 was
        // counted after it.
        AppendAtMinutes(journal, {1, year, 3});
    }
    TKillJournal journal(ProgramFile());
    // The mark is the last row found when this object opened the file. The two kills appended next
    // get rows 4 and 5 and must not move it.
    QCOMPARE(journal.RowBeforeRun(), 3);
    // This run's clock is set back.
    AppendAtMinutes(journal, {-5, 4});
    QCOMPARE(journal.RowBeforeRun(), 3);
    QCOMPARE(journal.LastRow(), std::optional<qint64>(5));
    QList<qint64> after;
    QVERIFY(journal.ReadKillsAfterRow(
        2, [&after](const TJournalKill& kill) { after.append((kill.TimeMs - Base) / MinuteMs); }));
    // Rows 3, 4 and 5 in the order of their numbers. Sorted by time, the kill at minute -5 would
    // come first.
    QCOMPARE(after, QList<qint64>({3, -5, 4}));

    // Each kill stamped after a moment with the stamp of the kill counted next.
    bool ok = false;
    // Strictly after: the kill stamped exactly at minute 3 is not among them. That leaves row 2,
    // stamped a year ahead, and row 5 at minute 4.
    const auto stamped = journal.KillsStampedAfter(Base + 3 * MinuteMs, &ok);
    QVERIFY(ok);
    QCOMPARE(stamped.size(), size_t(2));
    QCOMPARE(stamped[0].first.TimeMs, Base + year * MinuteMs);
    QCOMPARE(stamped[0].first.CreatureName, QString("Goo"));
    // Row 3 follows row 2, and its earlier stamp is what shows that the clock was ahead at row 2.
    // The last row has no follower, hence the empty value further down.
    QCOMPARE(stamped[0].second, std::optional<qint64>(Base + 3 * MinuteMs));
    QCOMPARE(stamped[1].first.TimeMs, Base + 4 * MinuteMs);
    QCOMPARE(stamped[1].second, std::nullopt);

    // Another file in its place: one of fewer rows numbers its next ones from this run's
    // kills, one of more leaves the row as it was.
    const auto replaceWith = [&](const QList<qint64>& minutes) {
        // The files can be swapped here because the journal has closed its own connection. A
        // second journal then builds the new file, and the first one opens that file when the work
        // returns.
        journal.ClosedWhile([&] {
            for (const QString& companion : {QString(), QString("-wal"), QString("-shm")})
                QFile::remove(JournalFile() + companion);
            TKillJournal other(ProgramFile());
            AppendAtMinutes(other, minutes);
        });
    };
    // One row is less than the mark of 3, so the mark comes down to 1. Had it stayed, the next
    // kills, rows 2 and 3, would be taken for kills from before this run.
    replaceWith({1});
    QCOMPARE(journal.RowBeforeRun(), 1);
    // Six rows are more than the mark of 1, so it stays, while LastRow follows the file that now
    // stands there.
    replaceWith({1, 2, 3, 4, 5, 6});
    QCOMPARE(journal.RowBeforeRun(), 1);
    QCOMPARE(journal.LastRow(), std::optional<qint64>(6));
}

void TestKillJournal::nullNamesAreJournaledEmpty()
{
    TKillJournal journal(ProgramFile());
    QCOMPARE(journal.OpenNote(), QString());
    QString note;
    // Qt binds a null QString as SQL NULL, and name columns declared NOT NULL refuse that. The
    // kill gets in only if null names are turned into empty ones before the insert.
    QVERIFY(journal.Append({Base, QString(), QString(), "Beast", false, 1, true}, note));
    QCOMPARE(note, QString());
    const TCounts expected = {{{"", "Beast"}, 1}};
    QCOMPARE(AsMap(journal.KillsByZoneCreature(Base, Base + 1)), expected);
}

void TestKillJournal::countsSinceLastMergeAreTheHighestPerEntry()
{
    TKillJournal journal(ProgramFile());
    QCOMPARE(journal.OpenNote(), QString());
    QString note;
    // Rat is counted twice, at 4 and then 5, so 5 is expected. The soul page of the Bat row makes
    // no difference to its count.
    const TJournalKill before[] = {
        {Base, "42", "Crypt", "Rat", false, 4, true},
        {Base + 1, "42", "Crypt", "Rat", false, 5, true},
        {Base + 2, "42", "Crypt", "Bat", true, 1, true},
        // Refused by the data file: nothing to put in.
        {Base + 3, "42", "Crypt", "[Elite] Orc", false, 1, false},
    };
    for (const TJournalKill& kill : before)
        QVERIFY(journal.Append(kill, note));
    // value() throws if the journal could not read its counts, so a failed read can't look like an
    // empty result.
    const auto toMap = [](const std::optional<std::vector<TEntryCount>>& counts) {
        TCounts map;
        for (const TEntryCount& count : counts.value())
            map[{count.ZoneName, count.CreatureName}] = count.Count;
        return map;
    };
    QCOMPARE(toMap(journal.CountsSinceLastMerge()),
             TCounts({{{"Crypt", "Rat"}, 5}, {{"Crypt", "Bat"}, 1}}));
    QList<TJournalKill> read;
    journal.ReadKills(Base, Base + 4, [&read](const TJournalKill& kill) { read.append(kill); });
    QCOMPARE(read.size(), 4);
    QCOMPARE(read[1].CountAfter, 5);
    QVERIFY(read[1].InDataFile);
    QVERIFY(!read[3].InDataFile);

    QVERIFY(journal.MarkMerged());
    QCOMPARE(toMap(journal.CountsSinceLastMerge()), TCounts());
    // The count of 1 is below the 5 from before the merge. It has to be reported as 1, since the
    // highest count starts afresh after each merge mark.
    QVERIFY(journal.Append({Base + 4, "42", "Crypt", "Rat", false, 1, true}, note));
    QCOMPARE(toMap(journal.CountsSinceLastMerge()), TCounts({{{"Crypt", "Rat"}, 1}}));
}

void TestKillJournal::countsSinceLastMergeAgreeWithTheRows()
{
    TCaseSeed seed;
    TKillJournal journal(ProgramFile());
    QCOMPARE(journal.OpenNote(), QString());
    // Stays open beside the journal. In write-ahead mode a second connection reads committed rows
    // while the first one goes on writing.
    TRawFile raw(JournalFile());
    qint64 time = Base;
    for (int round = 0; round < 6; ++round) {
        for (const TJournalKill& kill : MixedKills(seed, 40, time)) {
            QString note;
            QVERIFY(journal.Append(kill, note));
        }
        // Each batch of 40 kills takes 40 milliseconds, so the next one begins right after it with
        // no time used twice.
        time += 40;
        const TCounts scanned = ScannedCountsSinceLastMerge(raw);
        // Two empty maps would agree without showing anything, so the batch must have left some
        // counts to compare.
        QVERIFY(!scanned.empty());
        QCOMPARE(AsMap(journal.CountsSinceLastMerge()), scanned);
        // Every other round ends with a merge.
        if (round % 2 == 1) {
            QVERIFY(journal.MarkMerged());
            QCOMPARE(AsMap(journal.CountsSinceLastMerge()), TCounts());
            // Checks the scan as well: the merge must have moved the mark in the table, and not
            // just emptied counts held elsewhere.
            QCOMPARE(ScannedCountsSinceLastMerge(raw), TCounts());
        }
    }
    // In the order the replay applies them.
    const std::vector<TEntryCount> counts = journal.CountsSinceLastMerge().value();
    for (size_t i = 1; i < counts.size(); ++i)
        QVERIFY(std::make_pair(counts[i - 1].ZoneName, counts[i - 1].CreatureName) <
                std::make_pair(counts[i].ZoneName, counts[i].CreatureName));
}

void TestKillJournal::killsNotInDataFileAreThoseAfterItsMark()
{
    {
        TKillJournal journal(ProgramFile());
        QCOMPARE(journal.OpenNote(), QString());
        QString note;
        QVERIFY(journal.Append({Base, "42", "Crypt", "Rat", false, 1, true}, note));
        // Row 1 is now covered by the mark, so of the kills counted from here on only rows 2 to 6
        // can be waiting.
        QVERIFY(journal.MarkInDataFile());
        QCOMPARE(journal.KillsNotInDataFile().value().size(), size_t(0));
        const TJournalKill after[] = {
            {Base + 1, "42", "Crypt", "Rat", false, 2, true},
            {Base + 2, "42", "Crypt", "rat", false, 3, true},
            {Base + 3, "42", "Crypt", "Bat", false, 1, true},
            // Never in the data file: it cannot hold the name.
            {Base + 4, "42", "Crypt", "[Elite] Orc", false, 1, false},
            {Base + 5, "42", "Crypt", "Rat", false, 4, true},
        };
        for (const TJournalKill& kill : after)
            QVERIFY(journal.Append(kill, note));
    }
    // As the file keeps it, for the next open.
    TKillJournal journal(ProgramFile());
    QCOMPARE(journal.OpenNote(), QString());
    const std::vector<TWaitingKills> waiting = journal.KillsNotInDataFile().value();
    QCOMPARE(waiting.size(), size_t(3));
    const auto seen = [](const TWaitingKills& kills) {
        return QString("%1/%2: %3, last #%4 at %5")
            .arg(kills.ZoneName, kills.CreatureName)
            .arg(kills.Kills)
            .arg(kills.LastKill)
            .arg(kills.LastCountAfter);
    };
    // Rows 2 and 6 are the waiting kills of Crypt/Rat, so it shows two kills, the last in row 6
    // with a count of 4. Crypt/rat has row 3 and Bat row 4. Row 5 is missing because the data file
    // refused it.
    QCOMPARE(seen(waiting[0]), QString("Crypt/Rat: 2, last #6 at 4"));
    QCOMPARE(seen(waiting[1]), QString("Crypt/rat: 1, last #3 at 3"));
    QCOMPARE(seen(waiting[2]), QString("Crypt/Bat: 1, last #4 at 1"));
    QVERIFY(journal.MarkInDataFile());
    QCOMPARE(journal.KillsNotInDataFile().value().size(), size_t(0));
}

void TestKillJournal::olderSchemaIsBroughtUp()
{
    // A journal as the first schema made it, with kills already in it.
    {
        TRawFile raw(JournalFile());
        QVERIFY(raw.Run("CREATE TABLE kills (id INTEGER PRIMARY KEY, time_ms INTEGER NOT NULL, "
                        "character TEXT NOT NULL, zone TEXT NOT NULL, creature TEXT NOT NULL, "
                        "soul_page INTEGER NOT NULL DEFAULT 0)"));
        QVERIFY(raw.Run("CREATE INDEX kills_by_time ON kills (time_ms)"));
        // One kill in each of the hours 0 to 4, a millisecond past the hour, so each falls clearly
        // inside its own hour.
        for (int hour = 0; hour < 5; ++hour)
            QVERIFY(raw.Run(QString("INSERT INTO kills (time_ms, character, zone, creature, "
                                    "soul_page) VALUES (%1, '42', 'Darkwood', 'Beast', 0)")
                                .arg(Base + hour * HourMs + 1)));
        // The version number is how the journal tells an old file from a new one, so it has to be
        // set for the upgrade to be tried.
        QVERIFY(raw.Run("PRAGMA user_version=1"));
    }
    TKillJournal journal(ProgramFile());
    QCOMPARE(journal.OpenNote(), QString());
    QString note;
    QVERIFY(journal.Append({Base + 2 * HourMs + 2, "42", "Darkwood", "Goo", true}, note));
    QCOMPARE(note, QString());
    // The older program applied its kills at each of its opens: only the new one waits.
    const std::vector<TWaitingKills> waiting = journal.KillsNotInDataFile().value();
    QCOMPARE(waiting.size(), size_t(1));
    QCOMPARE(waiting[0].CreatureName, QString("Goo"));
    // Whole days and hours come from the totals the upgrade made from the old rows.
    const TCounts expected = {{{"Darkwood", "Beast"}, 5}, {{"Darkwood", "Goo"}, 1}};
    QCOMPARE(AsMap(journal.KillsByZoneCreature(Base, Base + 48 * HourMs)), expected);
    // The third hour holds an old kill and the one just appended. A 2 there shows that totals
    // built from old rows and totals added by new kills end up in the same place.
    QCOMPARE(journal.KillsPerSlot(Base, Base, Base + 5 * HourMs, HourMs),
             std::vector<qint64>({1, 1, 2, 1, 1}));
    // The old rows hold no count the data file could lack.
    QList<TJournalKill> read;
    journal.ReadKills(Base, Base + HourMs,
                      [&read](const TJournalKill& kill) { read.append(kill); });
    QCOMPARE(read.size(), 1);
    // Upgraded rows read with a count of 0 and as present in the data file. The 0 keeps them out
    // of the counts to restore after a merge.
    QCOMPARE(read[0].CountAfter, 0);
    QVERIFY(read[0].InDataFile);
    QVERIFY(journal.CountsSinceLastMerge().has_value());
    QVERIFY(journal.CountsSinceLastMerge()->empty());
    journal.ClosedWhile([this] {
        TRawFile raw(JournalFile());
        QCOMPARE(raw.Value("PRAGMA user_version").toInt(), TKillJournal::SchemaVersion);
        QCOMPARE(raw.Value("SELECT COUNT(*) FROM kills").toInt(), 6);
    });
}

void TestKillJournal::thirdSchemaIsBroughtUpWithItsCounts()
{
    TCaseSeed seed;
    {
        TRawFile raw(JournalFile());
        for (const char* statement : ThirdSchema)
            QVERIFY2(raw.Run(statement), statement);
        // Kills, a merge, and kills after it, as the third schema's program wrote them.
        const auto insert = [&raw](const TJournalKill& kill) {
            // The names go into the statement as text, which works because none of the names
            // MixedKills uses contains a quote.
            return raw.Run(QString("INSERT INTO kills (time_ms, character, zone, creature, "
                                   "count_after, in_data_file) VALUES (%1, '42', '%2', '%3', "
                                   "%4, %5)")
                               .arg(kill.TimeMs)
                               .arg(kill.ZoneName, kill.CreatureName)
                               .arg(kill.CountAfter)
                               .arg(kill.InDataFile ? 1 : 0));
        };
        for (const TJournalKill& kill : MixedKills(seed, 50, Base))
            QVERIFY(insert(kill));
        // Marks rows 1 to 50 as merged. The kills inserted next become rows 51 to 100 and are the
        // only ones the scan counts.
        QVERIFY(raw.Run("INSERT INTO merges (through_kill) SELECT MAX(id) FROM kills"));
        for (const TJournalKill& kill : MixedKills(seed, 50, Base + 50))
            QVERIFY(insert(kill));
    }
    // Taken before any journal opens the file, so it records what the old rows say, untouched by
    // the upgrade.
    TCounts scannedBefore;
    {
        TRawFile raw(JournalFile());
        scannedBefore = ScannedCountsSinceLastMerge(raw);
    }
    QVERIFY(!scannedBefore.empty());
    int versionSeen = -1;
    // The callback runs during the open. It reads the version through its own connection, and
    // seeing 3 proves it was called before the upgrade changed the file. The starting value of -1
    // would remain if it were never called.
    TKillJournal journal(ProgramFile(), TFileLayout(), [&] {
        TRawFile raw(JournalFile());
        versionSeen = raw.Value("PRAGMA user_version").toInt();
    });
    QCOMPARE(journal.OpenNote(), QString());
    QCOMPARE(versionSeen, 3);
    QCOMPARE(AsMap(journal.CountsSinceLastMerge()), scannedBefore);
    QCOMPARE(journal.KillsNotInDataFile().value().size(), size_t(0));

    // The migrated file keeps its counts with each kill and each merge, as a new one does.
    for (const TJournalKill& kill : MixedKills(seed, 30, Base + 100)) {
        QString note;
        QVERIFY(journal.Append(kill, note));
    }
    TRawFile raw(JournalFile());
    QCOMPARE(raw.Value("PRAGMA user_version").toInt(), TKillJournal::SchemaVersion);
    // Both sides now cover the 50 old kills after the merge and the 30 new ones, so counts carried
    // over by the upgrade have to combine properly with those kept since.
    QCOMPARE(AsMap(journal.CountsSinceLastMerge()), ScannedCountsSinceLastMerge(raw));
    QVERIFY(journal.MarkMerged());
    QCOMPARE(AsMap(journal.CountsSinceLastMerge()), TCounts());
}

void TestKillJournal::backupCopyLacksOnlyWhatTheOpenMakes()
{
    {
        TKillJournal journal(ProgramFile());
        QCOMPARE(journal.OpenNote(), QString());
        QString note;
        // 5000 kills over 50 zones, each zone's count running from 1 to 100. The number matters:
        // the index on the times must fill enough pages to be noticed below.
        for (int kill = 0; kill < 5000; ++kill)
            QVERIFY(
                journal.Append({Base + kill * MinuteMs, "42", "Zone " + QString::number(kill % 50),
                                "Beast", false, kill / 50 + 1, true},
                               note));
    }
    const QString copy = Path("copy.sqlite");
    // Copying the main file alone is enough, because closing the last connection has moved the
    // log's content into it.
    QVERIFY(QFile::copy(JournalFile(), copy));
    // Counts the 4096-byte blocks that hold nothing but zeros.
    const auto zeroPages = [](const QByteArray& bytes) {
        const QByteArray zeros(4096, '\0');
        int pages = 0;
        for (qsizetype at = 0; at + 4096 <= bytes.size(); at += 4096)
            pages += QByteArrayView(bytes).sliced(at, 4096) == zeros ? 1 : 0;
        return pages;
    };
    const QByteArray before = ReadFileBytes(copy);
    QCOMPARE(TKillJournal::TrimCopy(copy), QString());
    const QByteArray after = ReadFileBytes(copy);
    // The index's pages hold nothing any more.
    QCOMPARE(after.size(), before.size());
    // An index entry holds a time and a row number and takes more than a dozen bytes, so 5000 of
    // them fill well over ten pages. Those pages must be zeroed and not merely marked as free,
    // while the file keeps its length.
    QVERIFY2(zeroPages(after) >= zeroPages(before) + 10,
             qPrintable(QString("%1 then %2").arg(zeroPages(before)).arg(zeroPages(after))));
    const auto indexCount = [](const QString& file) {
        TRawFile raw(file);
        return raw.Value("SELECT COUNT(*) FROM sqlite_schema WHERE name = 'kills_by_time'").toInt();
    };
    QCOMPARE(indexCount(copy), 0);

    // Opened as the journal, the copy has it again and answers as the file it was made from.
    QVERIFY(QFile::remove(JournalFile()));
    QVERIFY(QFile::rename(copy, JournalFile()));
    {
        TKillJournal journal(ProgramFile());
        QCOMPARE(journal.OpenNote(), QString());
        int rows = 0;
        // Kills stand one minute apart, so minutes 100 to 199 give exactly 100 rows, the end being
        // excluded.
        QVERIFY(journal.ReadKills(Base + 100 * MinuteMs, Base + 200 * MinuteMs,
                                  [&rows](const TJournalKill&) { ++rows; }));
        QCOMPARE(rows, 100);
        TRawFile raw(JournalFile());
        // The integrity check also compares each index with its table, so an index rebuilt with
        // missing entries would show here.
        QCOMPARE(raw.Value("PRAGMA integrity_check").toString(), QString("ok"));
    }
    QCOMPARE(indexCount(JournalFile()), 1);
}

void TestKillJournal::newerSchemaIsLeftAlone()
{
    {
        TRawFile raw(JournalFile());
        QVERIFY(raw.Run("CREATE TABLE future (x)"));
        QVERIFY(raw.Run("PRAGMA user_version=99"));
    }
    // Read after the raw connection has closed, so these are the bytes the journal finds when it
    // opens.
    const QByteArray before = ReadFileBytes(JournalFile());
    TKillJournal journal(ProgramFile());
    const QString note = journal.OpenNote();
    QVERIFY2(note.contains("newer version"), qPrintable(note));
    QVERIFY(!journal.IsOpen());
    // Told at the open, not again by the kill.
    QString appendNote = "unset";
    QVERIFY(!journal.Append({Base, "42", "Darkwood", "Beast", false}, appendNote));
    QCOMPARE(appendNote, QString());
    journal.ClosedWhile([&] {
        QCOMPARE(ReadFileBytes(JournalFile()), before);
        // No log or other companion file may stand beside the journal either, so even opening a
        // newer file must leave no trace.
        QCOMPARE(FolderEntries(FDir->path()), QStringList({"QuillmoorLogger_Journal.sqlite"}));
    });
}

void TestKillJournal::damagedFileIsSetAside_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::newRow("not a database") << QByteArray("[Darkwood]\r\nBeast=3\r\n").repeated(300);
    // An SQLite file begins with 16 bytes, the last of them zero. A QByteArray made from a literal
    // doesn't count the closing zero, so it is appended by hand.
    QByteArray header("SQLite format 3");
    header.append('\0');
    QTest::newRow("database header, garbage behind") << header + QByteArray(8000, '\x5a');
}

void TestKillJournal::damagedFileIsSetAside()
{
    QFETCH(QByteArray, bytes);
    QVERIFY(WriteFileBytes(JournalFile(), bytes));
    // A log left beside the damaged file belongs to it. If it stayed under the old name, it would
    // stand next to the fresh journal.
    QVERIFY(WriteFileBytes(JournalFile() + "-wal", "left over"));
    TKillJournal journal(ProgramFile());
    const QString note = journal.OpenNote();
    QVERIFY2(note.contains("set aside"), qPrintable(note));
    QVERIFY(journal.IsOpen());
    QString appendNote;
    QVERIFY(journal.Append({Base, "42", "Darkwood", "Beast", false}, appendNote));
    QCOMPARE(appendNote, QString());

    // Nothing is lost: the damaged file and its log stand under the new name, unchanged.
    const QStringList aside = QDir(FDir->path()).entryList({"*-damaged-*"}, QDir::Files);
    // The entries come sorted by name. The database's name is the beginning of its log's name, so
    // it comes first.
    QCOMPARE(aside.size(), 2);
    QVERIFY2(note.contains(aside[0]), qPrintable(note));
    QVERIFY(aside[0].startsWith("QuillmoorLogger_Journal-damaged-"));
    QVERIFY(aside[0].endsWith(".sqlite"));
    QCOMPARE(aside[1], aside[0] + "-wal");
    QCOMPARE(ReadFileBytes(Path(aside[0])), bytes);
    QCOMPARE(ReadFileBytes(Path(aside[1])), QByteArray("left over"));
    QCOMPARE(AsMap(journal.KillsByZoneCreature(Base, Base + 1)),
             TCounts({{{"Darkwood", "Beast"}, 1}}));
}

void TestKillJournal::damageFoundWhileWritingSetsAside()
{
    TKillJournal journal(ProgramFile());
    QCOMPARE(journal.OpenNote(), QString());
    QString note;
    QVERIFY(journal.Append({Base, "42", "Darkwood", "Beast", false}, note));
    QByteArray bytes;
    // Reading inside ClosedWhile gives a complete database, since closing moves the log into the
    // main file. The empty result shows that the reopening had nothing to tell.
    QCOMPARE(journal.ClosedWhile([&] { bytes = ReadFileBytes(JournalFile()); }), QString());
    // Damage that only shows when the tables are reached: the schema pages overwritten, in a
    // file put under the name while the journal has it open.
    QVERIFY(bytes.size() > 4096);
    // The first 100 bytes are the SQLite file header. Keeping them means the file still looks like
    // a database, and the damage appears only once its pages are read.
    for (qsizetype i = 100; i < bytes.size(); ++i)
        bytes[i] = char(0xA5);
    // Written under another name and renamed into place, so the name leads to a new file while the
    // open connection still holds the old one.
    QVERIFY(WriteFileBytes(Path("damaged.sqlite"), bytes));
    QVERIFY(QFile::remove(JournalFile()));
    QVERIFY(QFile::rename(Path("damaged.sqlite"), JournalFile()));

    // The kill goes into the fresh file.
    QVERIFY(journal.Append({Base + 1, "42", "Darkwood", "Goo", false}, note));
    QVERIFY2(note.contains("set aside"), qPrintable(note));
    QVERIFY(journal.IsOpen());
    // Only the second kill is there: the first one belongs to the content that was set aside.
    QCOMPARE(AsMap(journal.KillsByZoneCreature(Base, Base + 2)),
             TCounts({{{"Darkwood", "Goo"}, 1}}));
    QCOMPARE(QDir(FDir->path()).entryList({"*-damaged-*.sqlite"}, QDir::Files).size(), 1);
}

void TestKillJournal::journalThatCannotBeMadeIsToldOnce_data()
{
    QTest::addColumn<bool>("readOnly"); // else the journal's folder is not there
    QTest::newRow("read-only folder") << true;
    QTest::newRow("missing folder") << false;
}

void TestKillJournal::journalThatCannotBeMadeIsToldOnce()
{
    QFETCH(bool, readOnly);
    const QString folder = readOnly ? FDir->path() : Path("later");
    const QString program = folder + "/QuillmoorLogger";
    const QString journalFile = folder + "/QuillmoorLogger_Journal.sqlite";
    if (readOnly)
        QVERIFY(chmod(QFile::encodeName(folder).constData(), 0555) == 0);
    // Gives the folder its rights back on each way out, the skip included, so that it can be
    // deleted. It is declared before the unprivileged object and so runs after that one is
    // destroyed, when the test has its own user back.
    const auto restore = qScopeGuard([&] { chmod(QFile::encodeName(folder).constData(), 0700); });
    std::optional<TUnprivileged> unprivileged;
    // Root may write in a read-only folder, so a test run as root has to act as another user for
    // the refusal to happen at all.
    if (readOnly) {
        unprivileged.emplace();
        if (!unprivileged->Works())
            QSKIP("running as root without the right to act as another user");
    }
    TKillJournal journal(program);
    QVERIFY(!journal.IsOpen());
    QVERIFY2(journal.OpenNote().startsWith("The kill journal " + journalFile + " cannot be used ("),
             qPrintable(journal.OpenNote()));
    QVERIFY(journal.OpenNote().endsWith("); kills are still counted."));
    // Told at the open; the kills that still find no journal say nothing more.
    for (int kill = 0; kill < 3; ++kill) {
        QString note = "unset";
        QVERIFY(!journal.Append({Base + kill, "42", "Darkwood", "Beast", false}, note));
        QCOMPARE(note, QString());
    }
    QVERIFY(journal.KillsByZoneCreature(Base, Base + 10).empty());
    // Without a journal the slots still come in their full number, filled with zeros, so a caller
    // can use the result without asking whether the journal is open.
    QCOMPARE(journal.KillsPerSlot(Base, Base, Base + HourMs, HourMs), std::vector<qint64>({0}));
    // The failed attempts must leave nothing behind in the folder.
    QCOMPARE(FolderEntries(folder), QStringList());

    // Once the folder takes the file, the next kill is journaled.
    unprivileged.reset();
    if (readOnly)
        QVERIFY(chmod(QFile::encodeName(folder).constData(), 0700) == 0);
    else
        QVERIFY(QDir().mkdir(folder));
    QString note = "unset";
    QVERIFY(journal.Append({Base + 10, "42", "Darkwood", "Beast", false}, note));
    // The recovery is silent: the kill goes in and the note comes back empty.
    QCOMPARE(note, QString());
    QCOMPARE(AsMap(journal.KillsByZoneCreature(Base, Base + 11)),
             TCounts({{{"Darkwood", "Beast"}, 1}}));
}

void TestKillJournal::missingDriverIsToldOnce()
{
    QProcess opener;
    // Opens the journal in a process of its own, where the driver can be absent without affecting
    // the other tests.
    opener.start(JOURNALOPENER_PATH, {ProgramFile()});
    QVERIFY2(opener.waitForFinished(60000), qPrintable(opener.errorString()));
    QCOMPARE(opener.exitStatus(), QProcess::NormalExit);
    QCOMPARE(opener.exitCode(), 0);
    // The whole output is compared, down to the single line end, so a message told twice would
    // fail as much as a missing one.
    QCOMPARE(QString::fromLocal8Bit(opener.readAllStandardOutput()),
             "The kill journal " + JournalFile() +
                 " cannot be used (Qt's SQLite driver is not installed: on Debian, install the "
                 "package libqt6sql6-sqlite); kills are still counted.\n");
    QCOMPARE(FolderEntries(FDir->path()), QStringList());
}

void TestKillJournal::freshFileOpenedByTwoAtOnce()
{
    // The kill writer's connection and the windows' open the same new file side by side.
    for (int round = 0; round < 20; ++round) {
        // Each round has a folder of its own, so the four threads meet a journal that doesn't
        // exist yet, each time anew.
        const QString program = Path(QString("round%1/QuillmoorLogger").arg(round));
        QVERIFY(QDir().mkpath(QFileInfo(program).path()));
        // Sized before the threads start. Each thread writes only its own element, so the list
        // needs no lock.
        QStringList notes(4);
        std::latch start(4);
        std::vector<std::thread> openers;
        for (int opener = 0; opener < 4; ++opener)
            openers.emplace_back([&, opener] {
                // Each thread waits until the fourth has arrived, so that the opens overlap as
                // much as possible.
                start.arrive_and_wait();
                // Made and destroyed inside the thread, because a Qt database connection may be
                // used only from the thread that created it.
                const TKillJournal journal(program);
                notes[opener] = journal.OpenNote();
            });
        for (std::thread& opener : openers)
            opener.join();
        // Four empty notes are expected: no thread may find the file locked, half made or damaged
        // by the others.
        QCOMPARE(notes, QStringList(4));
    }
}

void TestKillJournal::damagedInItsMiddleIsSetAsideAtOpen()
{
    {
        TKillJournal journal(ProgramFile());
        QCOMPARE(journal.OpenNote(), QString());
    }
    {
        TRawFile raw(JournalFile());
        // Inserts 20000 rows in one statement, much faster than as many calls of Append. They
        // stand one second apart, spread over 300 zone names.
        QVERIFY(raw.Run(QString("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n "
                                "WHERE i < 20000) INSERT INTO kills (time_ms, character, zone, "
                                "creature, count_after) SELECT %1 + i * 1000, '42', "
                                "'Zone ' || (i % 300), 'Beast', i FROM n")
                            .arg(Base)));
        // Moves the log into the main file and empties it. Otherwise intact pages in the log could
        // stand in for those overwritten below.
        QVERIFY(raw.Run("PRAGMA wal_checkpoint(TRUNCATE)"));
    }
    QByteArray bytes = ReadFileBytes(JournalFile());
    QVERIFY(bytes.size() > 64 * 1024);
    // Overwrites 16 KiB in the middle and leaves the header and the first pages alone, so checking
    // only the start of the file would not find the damage.
    const qsizetype middle = bytes.size() / 2;
    for (qsizetype i = middle; i < middle + 16 * 1024; ++i)
        bytes[i] = char(0x5A);
    QVERIFY(WriteFileBytes(JournalFile(), bytes));

    TKillJournal journal(ProgramFile());
    const QString note = journal.OpenNote();
    QVERIFY2(note.contains("set aside"), qPrintable(note));
    const QStringList aside = QDir(FDir->path()).entryList({"*-damaged-*.sqlite"}, QDir::Files);
    QCOMPARE(aside.size(), 1);
    QCOMPARE(ReadFileBytes(Path(aside[0])), bytes);
    // The fresh journal says what it holds, and that it could say it.
    bool ok = false;
    // The span of 30,000,000 milliseconds covers the 20,000,000 the lost rows were spread over, so
    // an empty result really means an empty journal.
    QCOMPARE(AsMap(journal.KillsByZoneCreature(Base, Base + 30000000, &ok)), TCounts());
    QVERIFY(ok);
}

void TestKillJournal::failedReadIsToldAndSetAside()
{
    TKillJournal journal(ProgramFile());
    QCOMPARE(journal.OpenNote(), QString());
    AppendAtMinutes(journal, {1, 2, 3});
    {
        // What a damaged page does to a query: it cannot run.
        TRawFile raw(JournalFile());
        // The query below spans two whole days, which are answered from this table, so it fails
        // while the file is otherwise readable.
        QVERIFY(raw.Run("DROP TABLE kill_days"));
    }
    // Starts as true, so a false afterwards must have been written by the failed read.
    bool ok = true;
    QCOMPARE(AsMap(journal.KillsByZoneCreature(Base, Base + 48 * HourMs, &ok)), TCounts());
    QVERIFY(!ok);
    QCOMPARE(QDir(FDir->path()).entryList({"*-damaged-*.sqlite"}, QDir::Files).size(), 1);
    // The next kill tells it and goes into the fresh file.
    QString note;
    // A read has no note to fill, so the message waits for the next kill that is appended.
    QVERIFY(journal.Append({Base, "42", "Darkwood", "Beast", false}, note));
    QVERIFY2(note.contains("could not be read") && note.contains("set aside"), qPrintable(note));
    int rows = 0;
    QVERIFY(journal.ReadKills(Base, Base + HourMs, [&rows](const TJournalKill&) { ++rows; }));
    // The kills at minutes 1, 2 and 3 lie in this span too, but they went with the file that was
    // set aside.
    QCOMPARE(rows, 1);
}

void TestKillJournal::replacedOrRemovedWhileOpenIsReopened_data()
{
    QTest::addColumn<bool>("replaced");
    QTest::newRow("replaced by an older copy") << true;
    QTest::newRow("removed") << false;
}

void TestKillJournal::replacedOrRemovedWhileOpenIsReopened()
{
    QFETCH(bool, replaced);
    {
        TKillJournal journal(ProgramFile());
        QCOMPARE(journal.OpenNote(), QString());
        AppendAtMinutes(journal, {1, 2});
    }
    // Copied after the first journal has closed, so the main file alone holds both kills.
    QVERIFY(QFile::copy(JournalFile(), Path("older.sqlite")));
    TKillJournal journal(ProgramFile());
    QCOMPARE(journal.OpenNote(), QString());
    AppendAtMinutes(journal, {3, 4, 5});
    // A restore or a sync tool puts another file under the name.
    for (const QString& companion : {QString(), QString("-wal"), QString("-shm")})
        QFile::remove(JournalFile() + companion);
    if (replaced)
        QVERIFY(QFile::rename(Path("older.sqlite"), JournalFile()));

    // Reads and writes go to the file that now stands there.
    bool ok = false;
    // The older copy has one Beast and one Goo, from minutes 1 and 2. The kills at 3, 4 and 5 went
    // with the file that was removed, and none of them may show up here.
    const TCounts found = AsMap(journal.KillsByZoneCreature(Base, Base + HourMs, &ok));
    QVERIFY(ok);
    QCOMPARE(found, replaced ? TCounts({{{"Darkwood", "Beast"}, 1}, {{"Darkwood", "Goo"}, 1}})
                             : TCounts());
    QString note;
    QVERIFY(journal.Append({Base + 6 * MinuteMs, "42", "Darkwood", "Beast", false}, note));
    // The read above already moved to the new file without a way to say so; the note comes with
    // the first kill after it.
    QVERIFY2(note.contains("replaced or removed"), qPrintable(note));
    journal.ClosedWhile([&] {
        TRawFile raw(JournalFile());
        QCOMPARE(raw.Value("PRAGMA integrity_check").toString(), "ok");
        // Replaced, the file has the two kills of the older copy and the new one. Removed, it has
        // just the new one.
        QCOMPARE(raw.Value("SELECT COUNT(*) FROM kills").toInt(), replaced ? 3 : 1);
    });
}

void TestKillJournal::closedWhileReopensAlsoWhenTheWorkThrows_data()
{
    QTest::addColumn<bool>("throws");
    QTest::newRow("work done") << false;
    QTest::newRow("work throws") << true;
}

void TestKillJournal::closedWhileReopensAlsoWhenTheWorkThrows()
{
    QFETCH(bool, throws);
    TKillJournal journal(ProgramFile());
    QCOMPARE(journal.OpenNote(), QString());
    AppendAtMinutes(journal, {1});
    bool closed = false;
    const QByteArray damaged = QByteArray("not a database, ").repeated(100);
    QString reopened;
    bool thrown = false;
    try {
        reopened = journal.ClosedWhile([&] {
            // Only recorded here and checked after the call, so that the work goes on and leaves
            // the damaged file in any case.
            closed = !journal.IsOpen();
            // What a restore does: another file under the name.
            for (const QString& companion : {QString(), QString("-wal"), QString("-shm")})
                QFile::remove(JournalFile() + companion);
            QVERIFY(WriteFileBytes(JournalFile(), damaged));
            // Thrown after the file has been written, so both data rows leave the same damaged
            // file behind and differ only in how the work ends.
            if (throws)
                throw std::runtime_error("restore cut short");
        });
    } catch (const std::runtime_error&) {
        thrown = true;
    }
    QCOMPARE(thrown, throws);
    QVERIFY(closed);
    // Opened again on what the work left, and told.
    QVERIFY(journal.IsOpen());
    QVERIFY2(journal.OpenNote().contains("set aside"), qPrintable(journal.OpenNote()));
    // When the work throws, the call never returns a value and the string stays empty, so the
    // caller has to ask OpenNote. Otherwise the returned text is that same note.
    QCOMPARE(reopened, throws ? QString() : journal.OpenNote());
    const QStringList aside = QDir(FDir->path()).entryList({"*-damaged-*.sqlite"}, QDir::Files);
    QCOMPARE(aside.size(), 1);
    QCOMPARE(ReadFileBytes(Path(aside[0])), damaged);
    AppendAtMinutes(journal, {2});
    // The kill at minute 1 is gone with the file the work removed. The new call of AppendAtMinutes
    // starts over with Beast.
    QCOMPARE(AsMap(journal.KillsByZoneCreature(Base, Base + HourMs)),
             TCounts({{{"Darkwood", "Beast"}, 1}}));
}

void TestKillJournal::writeAheadLogStaysSmall()
{
    TKillJournal journal(ProgramFile());
    QCOMPARE(journal.OpenNote(), QString());
    QString note;
    for (int kill = 0; kill < 3000; ++kill)
        QVERIFY(journal.Append({Base + kill * MinuteMs, "42", "Zone " + QString::number(kill % 300),
                                "Beast", false, kill, true},
                               note));
    // Measured while the journal is open, since closing the last connection would remove the log.
    // If the log were never emptied back into the main file, it would go on growing with each
    // kill.
    QVERIFY2(QFileInfo(JournalFile() + "-wal").size() <= 5 * 1024 * 1024,
             qPrintable(QString::number(QFileInfo(JournalFile() + "-wal").size())));
}

void TestKillJournal::newFileIsThePlayersAlone()
{
    TKillJournal journal(ProgramFile());
    QCOMPARE(journal.OpenNote(), QString());
    QString note;
    // Something has to be written first, so that the log exists and its rights can be checked
    // along with those of the main file.
    QVERIFY(journal.Append({Base, "42", "Darkwood", "Beast", false}, note));
    for (const QString& name : {JournalFile(), JournalFile() + "-wal"}) {
        struct stat info
        {
        };
        QVERIFY2(stat(QFile::encodeName(name).constData(), &info) == 0, qPrintable(name));
        // The mask takes the bits of the group and of all others. A mode of 0600 gives 0, while
        // 0644 would leave 044 and fail.
        QCOMPARE(info.st_mode & 077, mode_t(0));
    }
}

void TestKillJournal::linksInAFolderOthersMayWriteAreRefused_data()
{
    QTest::addColumn<QString>("linkName");
    QTest::addColumn<bool>("targetIsDatabase");
    // Nothing stands at the target. Opening through such a link would create a file wherever it
    // points.
    QTest::newRow("dangling journal link") << "QuillmoorLogger_Journal.sqlite" << false;
    QTest::newRow("journal link to another program's database")
        << "QuillmoorLogger_Journal.sqlite" << true;
    // Here the journal's own name is free and only the log's name is a link, so checking the main
    // file alone would not be enough.
    QTest::newRow("log link") << "QuillmoorLogger_Journal.sqlite-wal" << false;
}

void TestKillJournal::linksInAFolderOthersMayWriteAreRefused()
{
    QFETCH(QString, linkName);
    QFETCH(bool, targetIsDatabase);
    const QString target = Path("elsewhere/other.db");
    QVERIFY(QDir().mkpath(Path("elsewhere")));
    // The raw connection closes at the end of the block, so the bytes read next are the target's
    // final state.
    if (targetIsDatabase) {
        TRawFile raw(target);
        QVERIFY(raw.Run("CREATE TABLE other (x)"));
    }
    const QByteArray before = ReadFileBytes(target);
    QVERIFY(QFile::link(target, Path(linkName)));
    // Gives others the right to write in the folder, which is the condition for the refusal tested
    // here.
    QVERIFY(QFile::setPermissions(FDir->path(), QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                                    QFileDevice::ExeOwner | QFileDevice::ReadOther |
                                                    QFileDevice::WriteOther |
                                                    QFileDevice::ExeOther));
    TKillJournal journal(ProgramFile());
    const QString note = journal.OpenNote();
    QVERIFY2(note.contains("link"), qPrintable(note));
    QVERIFY(!journal.IsOpen());
    QString appendNote;
    QVERIFY(!journal.Append({Base, "42", "Darkwood", "Beast", false}, appendNote));
    // A target that was missing must still be missing, and a database that was there must keep its
    // bytes, even after a kill was offered.
    QCOMPARE(QFileInfo::exists(target), targetIsDatabase);
    QCOMPARE(ReadFileBytes(target), before);
    QVERIFY(!QFileInfo::exists(target + "-wal"));
    QVERIFY(QFile::setPermissions(FDir->path(), QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                                    QFileDevice::ExeOwner));
}

// Makes a main function with a QCoreApplication, so no display is needed. The moc output is
// included below because the Q_OBJECT class is declared in a source file and not in a header.
QTEST_GUILESS_MAIN(TestKillJournal)
#include "TestKillJournal.moc"
