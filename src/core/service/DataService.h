#pragma once

#include "core/backup/Backups.h"
#include "core/counting/KillWriter.h"
#include "core/files/FileLayout.h"

#include <QObject>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <vector>

class TCountsSnapshot;
class TKillJournal;

// What a restore brought: the files it replaced and those it removed (the backup held no copy
// of them), what reopening the journal had to tell the player, and why it failed (empty when
// it did not).
struct TRestoreOutcome
{
    QStringList Restored;
    QStringList Removed;
    QString JournalNote;
    QString Failure;
};

// How a merge ended.
struct TMergeOutcome
{
    // Why it did not merge every entry (the backup before it, a refused write, the journal
    // that could not record it); empty when it did or was cancelled.
    QString Failure;
    // The merge was not started: the backup before it could not be made.
    bool NotStarted = false;
    bool Cancelled = false;
};

// The one owner of the player's kill files: the local and host data files, the kill journal
// and the backups. Everything that reads or writes them is a job run on the service's own
// thread, one after the other in the order asked for: the open (the replay of what the
// journal holds and the data file lacks), each kill, a merge, a backup (daily or on demand)
// and the keep rule, the listing of the backups, a restore, a journal read for a window, and
// a read of the files again when they changed behind the program's back.
//
// Jobs are asked for on the thread that made the service (the user-interface thread) and
// never wait there; what they bring comes back on that thread as the signals below, in the
// order the jobs ran. After every job that changed the counts the service publishes them
// anew (Counts), before the job's own signal, so a window that hears of a kill or a restore
// reads counts that hold it.
class TDataService : public QObject
{
    Q_OBJECT

public:
    using TClock = std::function<qint64()>;

    // What a job is, for the test seam below.
    enum class TJobKind
    {
        Open,
        Kill,
        Reload,
        BackUp,
        DailyBackUp,
        ListBackups,
        Restore,
        Merge,
        ReadJournal
    };
    // For tests; every member may be left empty.
    struct TSeams
    {
        // Puts kills into the data file: TKillCounts::AddKills unless given.
        TKillWriter::TAddToData AddToData;
        // Called on the service's thread as each job starts: a test can hold a job there
        // while it asks for more.
        std::function<void(TJobKind kind)> JobStarting;
        // Called on the service's thread at each step of a merge (before the first entry and
        // after each one), before the merge looks whether it was cancelled.
        std::function<void(int done, int total)> MergeStep;
        // Called on the destroying thread once the jobs that need not run were dropped, before
        // it waits for the rest.
        std::function<void()> Stopping;
    };

    // Starts the thread, whose first job opens the files (a journal to upgrade is backed up
    // first) and applies what the journal holds that the data file lacks. The clock is UTC
    // milliseconds: the kills' times and the days of the daily backup.
    TDataService(const QString& programFile, const TFileLayout& layout, TClock clock,
                 TSeams seams = {}, QObject* parent = nullptr);
    // Cancels what need not finish (a merge, a listing, a backup not begun), lets the kills
    // and a restore under way finish, and stops the thread. Outcomes not yet delivered are
    // not delivered.
    ~TDataService() override;
    TDataService(const TDataService&) = delete;
    TDataService& operator=(const TDataService&) = delete;

    // The counts last published to this thread; never null (no zones before the first).
    std::shared_ptr<const TCountsSnapshot> Counts() const;
    // What opening the files had to tell the player, once Opened was delivered; empty when
    // all was well.
    const QString& OpenNote() const;

    // A kill as seen: time, character, names and soul note; the service works out the rest
    // and answers with KillRecorded. The day's first kill the data file took also backs
    // the files up, as a job after it.
    void AddKill(const TJournalKill& kill);
    // Answers with BackupMade or BackupFailed.
    void BackUpNow();
    // Answers with BackupsListed.
    void ListBackups();
    // Answers with RestoreFinished. The kills asked for before are written first; those
    // asked for while it runs are counted after it, into the restored files. removable: the
    // files in use the backup holds no copy of that the player agreed to lose (as listed);
    // the restore fails, changing nothing, when it would remove another.
    void Restore(const QString& backupFolder, const QStringList& removable = {});
    // Backs the files up, then merges the local data into the host file. Answers with
    // MergeProgress while it runs and MergeFinished.
    void Merge();
    // Stops a merge asked for or under way after the entry it is at; nothing when none is.
    void CancelMerge();

    // A read of the journal for a window: read runs on the service's thread with the
    // service's journal and returns what to do with what it read, which runs on this thread
    // unless receiver was destroyed meanwhile.
    using TJournalRead = std::function<std::function<void()>(const TKillJournal& journal)>;
    void ReadJournal(QObject* receiver, TJournalRead read);

    // For a close: the jobs not begun are dropped but for the kills and a restore, which
    // must reach the files, and a merge under way stops after the entry it is at. What was
    // dropped never answers.
    void DropWhatNeedNotFinish();

    // Returns once every job asked for so far has run, after delivering every outcome not
    // yet delivered. For tests and the close: it waits for the disk.
    void Drain();
    // True when no job is waiting or running.
    bool Idle() const;

signals:
    // The open finished; note is what it had to tell the player (empty when all was well).
    void Opened(const QString& note);
    // Counts() holds newer counts.
    void CountsChanged();
    // Once for every kill given to AddKill, in that order, once both files hold what they
    // could take.
    void KillRecorded(const TKillOutcome& outcome);
    // The day's backup failed; told once, until a counted kill meets no failure.
    void DailyBackupFailed(const QString& text);
    void BackupMade(const QString& folder);
    void BackupFailed(const QString& problem);
    // Newest first, with the same counts for the files in use.
    void BackupsListed(const std::vector<TBackupInfo>& backups, const TBackupInfo& current);
    // After a restore; the journal's rows may all be others now: windows that show them read
    // them again.
    void RestoreFinished(const TRestoreOutcome& outcome);
    // At the merge's start and at most every 50 ms while it runs.
    void MergeProgress(int done, int total);
    void MergeFinished(const TMergeOutcome& outcome);
    // Something the player should know of the files that no job asked for (a data file
    // changed behind the program's back that could not be read).
    void FilesNote(const QString& text);

private:
    class TWorker;
    // Hands over, in their order, the outcomes the service's thread left for this one.
    void DeliverAll();

    std::unique_ptr<TWorker> FWorker;
    std::shared_ptr<const TCountsSnapshot> FCounts;
    QString FOpenNote;
};
