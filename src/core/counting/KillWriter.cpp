#include "core/counting/KillWriter.h"

#include "core/data/KillCounts.h"

#include <QCoreApplication>
#include <QThread>

#include <exception>
#include <limits>
#include <optional>

namespace {

QString NotSaved(const TJournalKill& kill, const QString& why)
{
    return QCoreApplication::translate("TKillRecorder", "The kill of %1 in %2 was not saved: %3")
        .arg(kill.CreatureName, kill.ZoneName, why);
}

void AddToDataFile(TKillCounts& data, const TJournalKill& kill)
{
    data.AddValue(kill.ZoneName, kill.CreatureName);
}

} // namespace

TKillWriter::TKillWriter(const QString& programFile, const TFileLayout& layout, TReady ready,
                         TAddToData addToData)
    : FProgramFile(programFile), FLayout(layout), FReady(std::move(ready)),
      FAddToData(addToData ? std::move(addToData) : TAddToData(&AddToDataFile))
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
    std::optional<TKillCounts> data;
    std::optional<TKillJournal> journal;
    QString openNote;
    // Made on this thread; what could not be made is made again for the next kill.
    const auto makeFiles = [&] {
        if (!data)
            data.emplace(FProgramFile, FLayout);
        if (!journal) {
            journal.emplace(FProgramFile, FLayout);
            // The workspace opened the journal first and told the player what it found; what
            // this second opening finds (a file replaced meanwhile) goes with the first kill.
            openNote = journal->OpenNote();
        }
    };
    try {
        makeFiles();
    } catch (...) {
        // The first kill makes them again and tells what stops it.
    }

    std::unique_lock<std::mutex> lock(FLock);
    for (;;) {
        FWake.wait(lock, [this] { return !FQueue.empty() || FStopping; });
        if (FQueue.empty())
            break;
        TKillOutcome outcome;
        outcome.Kill = FQueue.front();
        FQueue.pop_front();
        FWriting = true;
        lock.unlock();
        // Nothing may end this thread: the player is told, the journal keeps what it took,
        // and the next kill is counted.
        try {
            const std::lock_guard<std::mutex> files(FFilesLock);
            makeFiles();
            Count(outcome, *data, *journal);
        } catch (const std::exception& error) {
            outcome.Warning = NotSaved(outcome.Kill, QString::fromUtf8(error.what()));
        } catch (...) {
            outcome.Warning = NotSaved(
                outcome.Kill, QCoreApplication::translate("TKillRecorder", "an unexpected error"));
        }
        // The outcome tells whether the data file took the kill; a row that still says the
        // file can hold it has it tried again at the next open.
        outcome.Kill.InDataFile = outcome.Counted;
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
}

void TKillWriter::Count(TKillOutcome& outcome, TKillCounts& data, TKillJournal& journal)
{
    TJournalKill& kill = outcome.Kill;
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
        // A refusal throws, and becomes the warning where every failure of a kill does.
        FAddToData(data, kill);
        outcome.Counted = true;
    }
    if (outcome.Warning.isEmpty())
        outcome.Warning = journalNote;
}
