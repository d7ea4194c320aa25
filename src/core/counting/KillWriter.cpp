#include "core/counting/KillWriter.h"

#include "core/data/KillCounts.h"

#include <QCoreApplication>
#include <QThread>

#include <exception>
#include <limits>

TKillWriter::TKillWriter(const QString& programFile, const TFileLayout& layout, TReady ready)
    : FProgramFile(programFile), FLayout(layout), FReady(std::move(ready))
{
    FThread.reset(QThread::create([this] { Run(); }));
    FThread->setObjectName(QStringLiteral("KillWriter"));
    FThread->start();
}

TKillWriter::~TKillWriter()
{
    {
        const std::lock_guard<std::mutex> lock(FLock);
        FStopping = true;
    }
    FWake.notify_all();
    FThread->wait();
}

void TKillWriter::Add(const TJournalKill& kill)
{
    {
        const std::lock_guard<std::mutex> lock(FLock);
        FQueue.push_back(kill);
    }
    FWake.notify_all();
}

std::vector<TKillOutcome> TKillWriter::TakeOutcomes()
{
    const std::lock_guard<std::mutex> lock(FLock);
    return std::exchange(FOutcomes, {});
}

void TKillWriter::WaitUntilWritten()
{
    if (FFilesHolder.load() == std::this_thread::get_id())
        return;
    std::unique_lock<std::mutex> lock(FLock);
    FWritten.wait(lock, [this] { return FQueue.empty() && !FWriting; });
}

TKillWriter::TFilesHeld::TFilesHeld(TKillWriter& writer) : FWriter(writer), FLock(writer.FFilesLock)
{
    FWriter.FFilesHolder = std::this_thread::get_id();
}

TKillWriter::TFilesHeld::~TFilesHeld()
{
    FWriter.FFilesHolder = std::thread::id();
}

std::unique_ptr<TKillWriter::TFilesHeld> TKillWriter::HoldFiles()
{
    return std::make_unique<TFilesHeld>(*this);
}

void TKillWriter::Run()
{
    TKillCounts data(FProgramFile, FLayout);
    data.Initialize();
    TKillJournal journal(FProgramFile, FLayout);
    // The workspace opened the journal first and told the player what it found; what this
    // second opening finds (a file replaced meanwhile) goes with the first kill.
    QString openNote = journal.Initialize();

    std::unique_lock<std::mutex> lock(FLock);
    for (;;) {
        FWake.wait(lock, [this] { return !FQueue.empty() || FStopping; });
        if (FQueue.empty())
            break;
        const TJournalKill kill = FQueue.front();
        FQueue.pop_front();
        FWriting = true;
        lock.unlock();
        TKillOutcome outcome;
        {
            const std::lock_guard<std::mutex> files(FFilesLock);
            outcome = Count(kill, data, journal);
        }
        if (!openNote.isEmpty() && outcome.Warning.isEmpty())
            outcome.Warning = openNote;
        openNote.clear();
        lock.lock();
        FOutcomes.push_back(std::move(outcome));
        FWriting = false;
        FWritten.notify_all();
        lock.unlock();
        FReady();
        lock.lock();
    }
    lock.unlock();
    journal.Cleanup();
    data.Cleanup();
}

TKillOutcome TKillWriter::Count(TJournalKill kill, TKillCounts& data, TKillJournal& journal)
{
    TKillOutcome outcome;
    // A name the data file cannot hold is known before anything is written: the journal
    // keeps that kill, marked so, and the next open does not try it again.
    const QString unstorable = TKillCounts::UnstorableReason(kill.ZoneName, kill.CreatureName);
    kill.InDataFile = unstorable.isEmpty();
    const int before = data.LocalValue(kill.ZoneName, kill.CreatureName);
    kill.CountAfter = before < std::numeric_limits<int>::max() ? qint64(before) + 1 : before;

    // The journal first: a program ended between the two writes leaves a row the next open
    // finds missing from the data file, never a count the journal does not know.
    QString journalNote;
    outcome.Journaled = journal.Append(kill, journalNote);
    if (!kill.InDataFile) {
        outcome.Warning = QCoreApplication::translate("TKillRecorder",
                                                      "The kill of %1 in %2 is kept in the journal "
                                                      "only, as the data file cannot hold it: %3")
                              .arg(kill.CreatureName, kill.ZoneName, unstorable);
    } else {
        try {
            data.AddValue(kill.ZoneName, kill.CreatureName);
            outcome.Counted = true;
        } catch (const std::exception& error) {
            // The row still says the data file can hold it: the next open tries it again.
            outcome.Warning =
                QCoreApplication::translate("TKillRecorder",
                                            "The kill of %1 in %2 was not saved: %3")
                    .arg(kill.CreatureName, kill.ZoneName, QString::fromUtf8(error.what()));
        }
    }
    kill.InDataFile = outcome.Counted;
    if (outcome.Warning.isEmpty())
        outcome.Warning = journalNote;
    outcome.Kill = std::move(kill);
    return outcome;
}
