#pragma once

#include "core/data/EntryCount.h"
#include "core/files/FileLayout.h"

#include <QString>

#include <functional>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

class QSqlError;
class QSqlQuery;

// One counted kill as the journal keeps it.
struct TJournalKill
{
    qint64 TimeMs = 0; // UTC, milliseconds since 1970
    QString CharName;
    QString ZoneName;
    QString CreatureName;
    bool SoulPage = false; // the page carried the game's note on a collected soul
    // The local count this kill brings its entry of the data file to once the file takes it
    // (with the kills that wait for it before this one): an open that finds a waiting kill's
    // entry at this count knows that the file took it.
    qint64 CountAfter = 0;
    // False when the data file cannot hold the kill (a name it cannot keep): the journal
    // keeps it, and nothing ever puts it in the file.
    bool InDataFile = true;
};

// The kills of one zone and creature, spelled exactly so, that the journal holds after the
// last write the data file took: their write was refused or cut off.
struct TWaitingKills
{
    QString ZoneName;
    QString CreatureName;
    qint64 Kills = 0;
    // The last of them: the number of its row, and the count it brings its entry to.
    qint64 LastKill = 0;
    qint64 LastCountAfter = 0;
};

struct TZoneCreatureKills
{
    QString ZoneName;
    QString CreatureName;
    qint64 Kills = 0;
};

// When each kill was counted, beside the kill counts: one SQLite file (WAL mode) next to the
// local data file. The counts stay in the data files; the journal adds the times, and keeps
// the kills whose write the data file refused until it takes them. Nothing here throws: what went wrong comes back as a text
// for the player, and the journal goes on without the file when it cannot have it.
class TKillJournal
{
public:
    // The schema this program writes; older files are brought up to it when opened.
    static constexpr int SchemaVersion = 5;

    // The journal's file for the program file, without opening it.
    static QString FileNameFor(const QString& programFile,
                               const TFileLayout& layout = TFileLayout());

    // Opens the file, creating or upgrading it; what the opening had to tell the player is
    // then OpenNote. A file that is not a readable journal is renamed (nothing is deleted)
    // and a fresh one started. beforeUpgrade is called before a file of an older schema is
    // brought up to this one, while the file is still as that version wrote it (to back it
    // up); it must not throw.
    explicit TKillJournal(const QString& programFile, const TFileLayout& layout = TFileLayout(),
                          std::function<void()> beforeUpgrade = {});
    // Closes the file.
    ~TKillJournal();
    TKillJournal(const TKillJournal&) = delete;
    TKillJournal& operator=(const TKillJournal&) = delete;

    QString FileName() const;
    // The text the last opening (the making, or the end of ClosedWhile) had for the player,
    // empty when all was well.
    const QString& OpenNote() const { return FOpenNote; }
    bool IsOpen() const;

    // Runs work with the file closed (to replace it), then opens it again, also when work
    // throws (what it throws goes on to the caller): whoever holds the journal keeps one that
    // is open whenever it can be. Returns the reopening's note, which OpenNote then holds too.
    QString ClosedWhile(const std::function<void()>& work);

    // True when the kill was written. note receives the text to show the player (also when
    // the kill was written into a fresh file), empty when all went well. A journal that
    // could not be opened before is tried again first; why it still cannot be, once told
    // (by the opening or an earlier kill), is not told again.
    bool Append(const TJournalKill& kill, QString& note);

    // Takes out of a copy of the journal, one that nothing has open, what opening it makes
    // again (the index of the kills' times), the pages it held left as zeros: a backup's
    // compressed copy is over a quarter smaller without it. Empty when done, else SQLite's reason.
    static QString TrimCopy(const QString& copyFile);

    // Reads look at the file first: a journal replaced or removed meanwhile is opened again.
    // A read that fails is a journal fault: the file is set aside, a fresh one started, the
    // next Append's note tells it, and ok (when given) is set false; the result is then
    // empty (or all 0), never a part of the rows taken for the whole.

    // Kills counted in [fromMs, toMs), summed per zone and creature, in no particular order.
    std::vector<TZoneCreatureKills> KillsByZoneCreature(qint64 fromMs, qint64 toMs,
                                                        bool* ok = nullptr) const;
    // Kills counted in [fromMs, toMs) in slots of slotMs from originMs (origin <= from):
    // element i counts [origin + i * slot, origin + (i + 1) * slot). Slots and origin on
    // whole hours are read from the hourly totals, which keeps long spans fast.
    std::vector<qint64> KillsPerSlot(qint64 originMs, qint64 fromMs, qint64 toMs, qint64 slotMs,
                                     bool* ok = nullptr) const;
    // Every kill in [fromMs, toMs), oldest first. False when not every row could be read (each
    // may then have been called for some of them).
    bool ReadKills(qint64 fromMs, qint64 toMs,
                   const std::function<void(const TJournalKill&)>& each) const;
    // The times of the kills in [fromMs, toMs), oldest first, and nothing else of them: what
    // a count over time needs, read from the index of times alone.
    std::vector<qint64> KillTimes(qint64 fromMs, qint64 toMs, bool* ok = nullptr) const;
    std::optional<qint64> FirstKillTime() const;

    // The reads by the order the kills were counted, which no clock can disturb. Their kills
    // carry what a view shows (time, names, soul note), not the counts.

    // The row after which every kill was counted since this journal first opened its file
    // (for the service's journal, since the program started): the last row the file held
    // then, lowered to the last row of each file opened since (a restored copy, a fresh one),
    // whose later rows are new ones. 0 before any opening.
    qint64 RowBeforeRun() const { return FRowBeforeRun.value_or(0); }
    // The row of the last kill (0 for none); nothing when the journal cannot be read.
    std::optional<qint64> LastRow() const;
    // Every kill after the row afterRow, in the order they were counted.
    bool ReadKillsAfterRow(qint64 afterRow,
                           const std::function<void(const TJournalKill&)>& each) const;
    // The kills stamped after afterMs, in the order they were counted, each with the stamp
    // of the kill counted next after it (nothing for the last kill of the journal).
    std::vector<std::pair<TJournalKill, std::optional<qint64>>>
    KillsStampedAfter(qint64 afterMs, bool* ok = nullptr) const;

    // Per zone and creature as journaled, the highest count of the kills the data file took
    // since the last merge, ordered by zone, then creature; nothing when the journal cannot
    // be read. Kept beside the rows as each kill is written, so it reads one row per entry,
    // however many kills there were.
    std::optional<std::vector<TEntryCount>> CountsSinceLastMerge() const;
    // Records, on disk, that every kill journaled so far is about to be merged into the host
    // file: the counts since the last merge start afresh. The kills still waiting for the
    // data file are not in what the merge takes, and stay waiting. False when the journal
    // could not record it.
    bool MarkMerged();

    // The kills the data file can hold that were journaled after the last write it took (see
    // MarkInDataFile), per zone and creature as spelled, in the order of their first kill;
    // nothing when the journal cannot be read. Read from the rows after the mark alone: as
    // fast with a million rows before it as with none.
    std::optional<std::vector<TWaitingKills>> KillsNotInDataFile() const;
    // Records that the data file has just taken every kill journaled so far that it can hold.
    // False when the journal could not record it: those kills then still read as waiting,
    // and whoever applies them looks at the file's counts first (see TWaitingKills).
    bool MarkInDataFile();

private:
    enum class TOpenResult
    {
        Open,
        Damaged,
        Failed
    };
    struct TOpening;
    // Opens the file (a damaged one set aside first) and returns the text to show the player,
    // empty when all is well.
    QString Open();
    TOpenResult OpenFile(QString& problem);
    // What a failed statement of an opening makes of the file: the one place that tells a
    // damaged file from one that cannot be used now.
    static TOpenResult Judged(const QSqlError& error);
    // The steps of OpenFile, in their order; each goes on with Open or stops the opening.
    TOpenResult CheckFileName(QString& problem);
    TOpenResult CheckVersion(TOpening& opening);
    TOpenResult EnterWalMode(TOpening& opening);
    TOpenResult CheckIntegrity(TOpening& opening);
    TOpenResult Migrate(TOpening& opening);
    TOpenResult MakeTimeIndex(TOpening& opening);
    TOpenResult PrepareStatements(TOpening& opening);
    TOpenResult TakeLastRow(TOpening& opening);
    TOpenResult TakeIdentity(QString& problem);
    QString SetAsideAndStartAfresh();
    void CloseFile();
    // Before each use: the file open is still the one at FFileName, else it is opened anew
    // (with a note for the next Append). False when there is no journal to use.
    bool Watched();
    // A query failed: the file is set aside and a fresh one started.
    void Fault(const QString& what);
    // Reads are const to their callers; watching and faults may still reopen the file.
    TKillJournal* Self() const { return const_cast<TKillJournal*>(this); }

    QString FFileName;
    QString FConnection;
    bool FOpen = false;
    // The open file's identity, to tell a file replaced or removed under it.
    quint64 FDevice = 0;
    quint64 FInode = 0;
    // What a read found wrong, told by the next Append.
    QString FNote;
    QString FOpenNote;
    // Why the journal could not be opened, as last told to the player.
    QString FFailureTold;
    std::optional<qint64> FRowBeforeRun;
    // Prepared once per open file: a kill costs no statement parsing.
    std::unique_ptr<QSqlQuery> FInsert;
    std::unique_ptr<QSqlQuery> FWaiting;
    std::unique_ptr<QSqlQuery> FMarkInDataFile;
    std::function<void()> FBeforeUpgrade;
};
