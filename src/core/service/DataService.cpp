#include "core/service/DataService.h"

#include "core/backup/DailyBackup.h"
#include "core/counting/JournalReplay.h"
#include "core/counting/KillJournal.h"
#include "core/data/CountsSnapshot.h"
#include "core/data/KillCounts.h"
#include "core/files/SafeFile.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QFileSystemWatcher>
#include <QHash>
#include <QPointer>
#include <QThread>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <exception>
#include <mutex>
#include <optional>
#include <utility>

namespace {

// The text of whatever work throws; empty when it throws nothing. Nothing a job meets may end
// the service's thread.
template <class TWork> QString FailureOf(TWork&& work)
{
    try {
        work();
    } catch (const std::exception& error) {
        return QString::fromUtf8(error.what());
    } catch (...) {
        return QCoreApplication::translate("TDataService", "an unexpected error");
    }
    return QString();
}

QString Joined(QStringList notes)
{
    notes.removeAll(QString());
    notes.removeDuplicates();
    return notes.join(u'\n');
}

// Where the counts the windows let go of are freed: a snapshot of thousands of zones takes
// milliseconds to free, which the service's thread spends instead of the window's. Shared by
// the service and every snapshot it hands out, which may outlive it.
class TCountsFreeing
{
public:
    explicit TCountsFreeing(QObject* onThread) : FOnThread(onThread) {}

    void Free(std::shared_ptr<const TCountsSnapshot> counts)
    {
        const std::lock_guard<std::mutex> lock(FLock);
        if (FOnThread && QThread::currentThread() != FOnThread->thread()) {
            QMetaObject::invokeMethod(
                FOnThread, [counts = std::move(counts)]() mutable { counts.reset(); },
                Qt::QueuedConnection);
        }
    }

    // From here on counts are freed where they are let go of.
    void Stop()
    {
        const std::lock_guard<std::mutex> lock(FLock);
        FOnThread = nullptr;
    }

private:
    std::mutex FLock;
    QObject* FOnThread;
};

// How often a merge tells how far it is: often enough for a progress bar, seldom enough that
// the window showing it costs nothing beside the merge.
constexpr std::chrono::milliseconds ProgressInterval(50);

} // namespace

class TDataService::TWorker : public QObject
{
public:
    using TDelivery = std::function<void(TDataService& service)>;
    struct TJob
    {
        TJobKind Kind;
        std::function<void()> Run;
    };

    TWorker(TDataService& service, const QString& programFile, const TFileLayout& layout,
            TClock clock, TSeams seams)
        : FService(service), FProgramFile(programFile), FLayout(layout),
          FClock(clock ? std::move(clock) : TClock(&QDateTime::currentMSecsSinceEpoch)),
          FSeams(std::move(seams)), FWriter(FSeams.AddToData)
    {
        FThread.setObjectName(QStringLiteral("DataService"));
        // Lives on the service's thread from here on; its jobs come as queued calls.
        moveToThread(&FThread);
        FThread.start();
    }

    // Any thread may ask: the user-interface thread, or a job for the job to follow it. Jobs
    // asked for while the service stops are dropped.
    void Ask(std::vector<TJob> jobs)
    {
        {
            const std::lock_guard<std::mutex> lock(FLock);
            if (FStopping)
                return;
            for (TJob& job : jobs) {
                FJobs.push_back(std::move(job));
                ++FPending;
            }
        }
        for (size_t i = 0; i < jobs.size(); ++i)
            QMetaObject::invokeMethod(
                this, [this] { RunNext(); }, Qt::QueuedConnection);
    }

    void WaitUntilIdle()
    {
        std::unique_lock<std::mutex> lock(FLock);
        FIdle.wait(lock, [this] { return FPending == 0; });
    }

    bool Idle()
    {
        const std::lock_guard<std::mutex> lock(FLock);
        return FPending == 0;
    }

    // The next outcome to hand over, or none; more tells whether others wait behind it.
    TDelivery TakeDelivery(bool& more)
    {
        const std::lock_guard<std::mutex> lock(FLock);
        more = false;
        if (FDeliveries.empty())
            return {};
        TDelivery delivery = std::move(FDeliveries.front());
        FDeliveries.pop_front();
        more = !FDeliveries.empty();
        return delivery;
    }

    // A handover queued to the service, from whichever thread.
    void PostDeliverAll()
    {
        QMetaObject::invokeMethod(
            &FService, [service = &FService] { service->DeliverAll(); }, Qt::QueuedConnection);
    }

    // What need not finish is dropped or cut short; the kills and a restore asked for are
    // finished; then the thread ends, the files closed on it.
    void Stop()
    {
        DropWhatNeedNotRun(true);
        if (FSeams.Stopping)
            FSeams.Stopping();
        QMetaObject::invokeMethod(
            this,
            [this] {
                Close();
                FThread.quit();
            },
            Qt::QueuedConnection);
        FThread.wait();
        FFreeing->Stop();
    }

    // The jobs not begun that need not run are dropped, a merge under way is cut short; the
    // open (the kills are written into the files it opens), the kills and a restore stay.
    // Jobs asked for later are dropped too once the service stops.
    void DropWhatNeedNotRun(bool stopping)
    {
        {
            const std::lock_guard<std::mutex> lock(FLock);
            FStopping = FStopping || stopping;
            const auto kept = [](const TJob& job) {
                return job.Kind == TJobKind::Open || job.Kind == TJobKind::Kill ||
                       job.Kind == TJobKind::Restore;
            };
            const auto dropped = std::stable_partition(FJobs.begin(), FJobs.end(), kept);
            FPending -= int(FJobs.end() - dropped);
            FJobs.erase(dropped, FJobs.end());
            if (FPending == 0)
                FIdle.notify_all();
        }
        FCancelMerge = true;
    }

    std::atomic<bool> FCancelMerge{false};

    // The jobs, each on the service's thread.

    void Open()
    {
        FBackups = std::make_unique<TBackups>(
            FProgramFile, FLayout, TKillJournal::FileNameFor(FProgramFile, FLayout), FClock);
        FDaily = std::make_unique<TDailyBackup>(*FBackups);
        FData = std::make_unique<TKillCounts>(FProgramFile, FLayout);
        // The file as it was before its upgrade stays in a backup; a backup that cannot be
        // made is no reason to keep the journal closed.
        FJournal = std::make_unique<TKillJournal>(
            FProgramFile, FLayout, [this] { FailureOf([this] { FBackups->BackUp(); }); });
        FWatcher = new QFileSystemWatcher(this);
        connect(FWatcher, &QFileSystemWatcher::fileChanged, this,
                [this] { FilesMayHaveChanged(); });
        connect(FWatcher, &QFileSystemWatcher::directoryChanged, this,
                [this] { FilesMayHaveChanged(); });
        // A kill journaled before a crash let the data file take it is counted now.
        const QString note = Joined({FJournal->OpenNote(), Replayed()});
        ReadAll();
        Deliver([note](TDataService& service) {
            service.FOpenNote = note;
            emit service.Opened(note);
        });
    }

    void Count(const TJournalKill& kill)
    {
        const TKillOutcome outcome = FWriter.Write(kill, *FData, *FJournal);
        FLocalLook = TSafeFile::Look(FData->LocalFileName());
        // Kills that waited for the file may be of any zone.
        if (outcome.CaughtUp > 0)
            ReadAll();
        else if (outcome.Counted)
            Publish([&] { return FCounts->WithZoneReadAgain(*FData, kill.ZoneName); });
        Deliver([outcome](TDataService& service) { emit service.KillRecorded(outcome); });
        // After the kill's outcome, never before it: the backup may take a while.
        if (outcome.Counted)
            Ask({{TJobKind::DailyBackUp, [this] { BackUpDaily(); }}});
    }

    void BackUpDaily()
    {
        const QString told = FDaily->AfterCountedKill();
        if (!told.isEmpty())
            Deliver([told](TDataService& service) { emit service.DailyBackupFailed(told); });
    }

    void BackUpNow()
    {
        QString folder;
        const QString problem = FailureOf([&] { folder = FBackups->BackUp(); });
        if (problem.isEmpty())
            Deliver([folder](TDataService& service) { emit service.BackupMade(folder); });
        else
            Deliver([problem](TDataService& service) { emit service.BackupFailed(problem); });
    }

    // The merge's first step; what it returns stops the merge when it is not empty.
    QString BackUpForMerge()
    {
        return FailureOf([this] { FBackups->BackUp(); });
    }

    void Merge(const QString& backupProblem)
    {
        TMergeOutcome outcome;
        if (!backupProblem.isEmpty()) {
            outcome.NotStarted = true;
            outcome.Failure = backupProblem;
        } else {
            MergeEntries(outcome);
            ReadAll();
        }
        Deliver([outcome](TDataService& service) { emit service.MergeFinished(outcome); });
    }

    void ListBackups()
    {
        std::vector<TBackupInfo> backups;
        TBackupInfo current;
        const QString problem = FailureOf([&] {
            backups = FBackups->List();
            current = FBackups->Current();
        });
        // A window waiting for the list gets one, empty when none could be read.
        Deliver([backups, current](TDataService& service) {
            emit service.BackupsListed(backups, current);
        });
        if (!problem.isEmpty())
            Deliver([problem](TDataService& service) { emit service.FilesNote(problem); });
    }

    void Restore(const QString& folder, const QStringList& removable)
    {
        TRestoreOutcome outcome;
        QStringList notes = {FJournal->ClosedWhile([&] {
            outcome.Failure = FailureOf([&] {
                const TRestoredFiles done = FBackups->Restore(folder, removable);
                outcome.Restored = done.Replaced;
                outcome.Removed = done.Removed;
            });
        })};
        // Read afresh from what the restore put in place, and made to agree with its journal
        // as an open makes them.
        FData = std::make_unique<TKillCounts>(FProgramFile, FLayout);
        notes.append(Replayed());
        outcome.JournalNote = Joined(notes);
        ReadAll();
        Deliver([outcome](TDataService& service) { emit service.RestoreFinished(outcome); });
    }

    void ReadJournal(const QPointer<QObject>& receiver, const TJournalRead& read)
    {
        std::function<void()> then = read(*FJournal);
        if (!then)
            return;
        Deliver([receiver, then = std::move(then)](TDataService&) {
            if (receiver)
                then();
        });
    }

    void Reload()
    {
        FReloadAsked = false;
        QStringList unreadable;
        for (const QString& file : {FData->LocalFileName(), FData->HostFileName()}) {
            QFile reader(file);
            if (reader.exists() && !reader.open(QIODevice::ReadOnly))
                unreadable.append(file);
        }
        if (unreadable.isEmpty()) {
            ReadAll();
            return;
        }
        // Told once for this state of the files: the next change looks again.
        LookAtFiles();
        const QString text =
            QCoreApplication::translate("TDataService",
                                        "The kill data file %1 was changed by another program "
                                        "and cannot be read; the counts shown are those it "
                                        "held before.")
                .arg(unreadable.join(QStringLiteral(", ")));
        Deliver([text](TDataService& service) { emit service.FilesNote(text); });
    }

private:
    // What the replay of the journal onto the data file had to tell the player.
    QString Replayed()
    {
        TJournalReplay replay;
        const QString failure =
            FailureOf([&] { replay = ReapplyJournalToData(*FJournal, *FData); });
        return failure.isEmpty() ? Joined({replay.Added, replay.Problem}) : failure;
    }

    void RunNext()
    {
        std::optional<TJob> job;
        {
            const std::lock_guard<std::mutex> lock(FLock);
            if (FJobs.empty())
                return;
            job.emplace(std::move(FJobs.front()));
            FJobs.pop_front();
        }
        if (FSeams.JobStarting)
            FSeams.JobStarting(job->Kind);
        // Each job tells its own failures; this is for what none of them expects.
        const QString failure = FailureOf(job->Run);
        if (!failure.isEmpty())
            Deliver([failure](TDataService& service) { emit service.FilesNote(failure); });
        const std::lock_guard<std::mutex> lock(FLock);
        if (--FPending == 0)
            FIdle.notify_all();
    }

    // One call is queued to the service for any number of outcomes waiting: it takes them
    // all, one after the other.
    void Deliver(TDelivery delivery)
    {
        bool first = false;
        {
            const std::lock_guard<std::mutex> lock(FLock);
            first = FDeliveries.empty();
            FDeliveries.push_back(std::move(delivery));
        }
        if (first)
            PostDeliverAll();
    }

    // Counts not read for a reason that no job expects are told; the windows keep the counts
    // they have.
    template <class TRead> void Publish(TRead&& read)
    {
        std::shared_ptr<const TCountsSnapshot> counts;
        const QString failure = FailureOf([&] { counts = read(); });
        if (!failure.isEmpty()) {
            Deliver([failure](TDataService& service) { emit service.FilesNote(failure); });
            return;
        }
        const TCountsSnapshot* shared = counts.get();
        counts = std::shared_ptr<const TCountsSnapshot>(
            shared, [freeing = FFreeing, counts](const TCountsSnapshot*) mutable {
                freeing->Free(std::move(counts));
            });
        FCounts = counts;
        Deliver([counts = std::move(counts)](TDataService& service) {
            service.FCounts = counts;
            emit service.CountsChanged();
        });
    }

    void LookAtFiles()
    {
        FLocalLook = TSafeFile::Look(FData->LocalFileName());
        FHostLook = TSafeFile::Look(FData->HostFileName());
    }

    // Both files read whole: each as it is once looked at, so a change after the look is
    // seen as one.
    void ReadAll()
    {
        LookAtFiles();
        Publish([this] { return TCountsSnapshot::Read(*FData); });
        Watch();
    }

    // The files and their folders: the files are replaced by a rename, which only the folder
    // sees, and written in place, which only the file sees. A watch stays on the file it was
    // put on, so a file replaced is watched anew.
    void Watch()
    {
        QStringList paths;
        for (const QString& file : {FData->LocalFileName(), FData->HostFileName()})
            paths << file << QFileInfo(file).absolutePath();
        paths.removeDuplicates();
        const QStringList watched = FWatcher->files() + FWatcher->directories();
        QStringList added;
        for (const QString& path : paths) {
            const TSafeFile::TStamp look = TSafeFile::Look(path);
            if (!look.Exists)
                continue;
            const auto inode = FWatchedInodes.constFind(path);
            if (watched.contains(path) && inode != FWatchedInodes.constEnd() &&
                *inode == look.Inode)
                continue;
            if (watched.contains(path))
                FWatcher->removePath(path);
            FWatchedInodes.insert(path, look.Inode);
            added.append(path);
        }
        if (!added.isEmpty())
            FWatcher->addPaths(added);
    }

    void FilesMayHaveChanged()
    {
        Watch();
        if (FReloadAsked)
            return;
        if (TSafeFile::SameState(TSafeFile::Look(FData->LocalFileName()), FLocalLook) &&
            TSafeFile::SameState(TSafeFile::Look(FData->HostFileName()), FHostLook))
            return;
        FReloadAsked = true;
        Ask({{TJobKind::Reload, [this] { Reload(); }}});
    }

    void MergeEntries(TMergeOutcome& outcome)
    {
        using TClockTime = std::chrono::steady_clock;
        std::optional<TClockTime::time_point> told;
        // The last step when it was not told yet: the merge's end always is.
        std::optional<std::pair<int, int>> untold;
        const auto tell = [this](int done, int total) {
            Deliver(
                [done, total](TDataService& service) { emit service.MergeProgress(done, total); });
        };
        const auto progress = [&](int done, int total) {
            const TClockTime::time_point now = TClockTime::now();
            if (!told || now - *told >= ProgressInterval) {
                tell(done, total);
                told = now;
                untold.reset();
            } else {
                untold.emplace(done, total);
            }
            if (FSeams.MergeStep)
                FSeams.MergeStep(done, total);
            if (FCancelMerge && done < total) {
                outcome.Cancelled = true;
                return false;
            }
            return true;
        };
        outcome.Failure =
            FailureOf([&] { FData->DoMerge(progress, [this] { return FJournal->MarkMerged(); }); });
        if (untold)
            tell(untold->first, untold->second);
    }

    void Close()
    {
        delete FWatcher;
        FWatcher = nullptr;
        FData.reset();
        FJournal.reset();
        FDaily.reset();
        FBackups.reset();
        // Released on the thread that made it, once this one has ended.
        moveToThread(FService.thread());
    }

    TDataService& FService;
    const QString FProgramFile;
    const TFileLayout FLayout;
    const TClock FClock;
    const TSeams FSeams;
    const TKillWriter FWriter;
    QThread FThread;

    std::mutex FLock;
    std::condition_variable FIdle;
    std::deque<TJob> FJobs;
    // Asked for and not finished.
    int FPending = 0;
    bool FStopping = false;
    std::deque<TDelivery> FDeliveries;

    // Only the service's thread touches these.
    std::unique_ptr<TBackups> FBackups;
    std::unique_ptr<TDailyBackup> FDaily;
    std::unique_ptr<TKillJournal> FJournal;
    std::unique_ptr<TKillCounts> FData;
    std::shared_ptr<const TCountsSnapshot> FCounts = std::make_shared<const TCountsSnapshot>();
    QFileSystemWatcher* FWatcher = nullptr;
    QHash<QString, ino_t> FWatchedInodes;
    // What the service last wrote or read of each data file: a file replaced gets a new
    // inode, one written in place a new size or new times.
    TSafeFile::TStamp FLocalLook;
    TSafeFile::TStamp FHostLook;
    bool FReloadAsked = false;
    const std::shared_ptr<TCountsFreeing> FFreeing = std::make_shared<TCountsFreeing>(this);
};

TDataService::TDataService(const QString& programFile, const TFileLayout& layout, TClock clock,
                           TSeams seams, QObject* parent)
    : QObject(parent), FWorker(std::make_unique<TWorker>(*this, programFile, layout,
                                                         std::move(clock), std::move(seams))),
      FCounts(std::make_shared<const TCountsSnapshot>())
{
    FWorker->Ask({{TJobKind::Open, [worker = FWorker.get()] { worker->Open(); }}});
}

TDataService::~TDataService()
{
    FWorker->Stop();
}

std::shared_ptr<const TCountsSnapshot> TDataService::Counts() const
{
    return FCounts;
}

const QString& TDataService::OpenNote() const
{
    return FOpenNote;
}

void TDataService::AddKill(const TJournalKill& kill)
{
    FWorker->Ask({{TJobKind::Kill, [worker = FWorker.get(), kill] { worker->Count(kill); }}});
}

void TDataService::BackUpNow()
{
    FWorker->Ask({{TJobKind::BackUp, [worker = FWorker.get()] { worker->BackUpNow(); }}});
}

void TDataService::ListBackups()
{
    FWorker->Ask({{TJobKind::ListBackups, [worker = FWorker.get()] { worker->ListBackups(); }}});
}

void TDataService::Restore(const QString& backupFolder, const QStringList& removable)
{
    FWorker->Ask({{TJobKind::Restore, [worker = FWorker.get(), backupFolder, removable] {
                       worker->Restore(backupFolder, removable);
                   }}});
}

void TDataService::Merge()
{
    FWorker->FCancelMerge = false;
    // Two jobs, asked for together so that nothing comes between them: the backup, then the
    // merge it lets start.
    auto backupProblem = std::make_shared<QString>();
    TWorker* worker = FWorker.get();
    FWorker->Ask(
        {{TJobKind::BackUp, [worker, backupProblem] { *backupProblem = worker->BackUpForMerge(); }},
         {TJobKind::Merge, [worker, backupProblem] { worker->Merge(*backupProblem); }}});
}

void TDataService::CancelMerge()
{
    FWorker->FCancelMerge = true;
}

void TDataService::ReadJournal(QObject* receiver, TJournalRead read)
{
    FWorker->Ask({{TJobKind::ReadJournal,
                   [worker = FWorker.get(), receiver = QPointer<QObject>(receiver),
                    read = std::move(read)] { worker->ReadJournal(receiver, read); }}});
}

void TDataService::DropWhatNeedNotFinish()
{
    FWorker->DropWhatNeedNotRun(false);
}

void TDataService::Drain()
{
    FWorker->WaitUntilIdle();
    DeliverAll();
}

bool TDataService::Idle() const
{
    return FWorker->Idle();
}

void TDataService::DeliverAll()
{
    // One at a time: a handler that drains hands over the later ones in their order. One that
    // runs an event loop of its own (a message box) finds the next handover queued there.
    bool more = false;
    while (const TWorker::TDelivery delivery = FWorker->TakeDelivery(more)) {
        if (more)
            FWorker->PostDeliverAll();
        delivery(*this);
    }
}
