#pragma once

#include "core/counting/KillJournal.h"
#include "core/files/FileLayout.h"

#include <QString>

#include <atomic>
#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

class QThread;
class TKillCounts;

// What became of a kill a page announced.
struct TKillOutcome
{
    TJournalKill Kill;
    // In the data file.
    bool Counted = false;
    // The journal holds the kill (and the session window may show it).
    bool Journaled = false;
    // For the player's warning line; empty when all went well.
    QString Warning;
};

// Counts kills into the journal and the local data file on a thread of its own, one after
// the other in the order they were given, so that a slow disk never holds up the windows.
// The thread makes its own journal connection and its own data file writer on the files the
// layout names: Qt SQL connections belong to the thread that made them. Readers elsewhere
// see a kill once its outcome is taken: the journal row is committed and the data file
// replaced by then.
class TKillWriter
{
public:
    // Called on the writer's thread each time an outcome is ready to be taken.
    using TReady = std::function<void()>;
    // Puts a kill into the data file, on the writer's thread: TKillCounts::AddValue, unless a
    // test gives a step that fails as no file does.
    using TAddToData = std::function<void(TKillCounts& data, const TJournalKill& kill)>;

    TKillWriter(const QString& programFile, const TFileLayout& layout, TReady ready,
                TAddToData addToData = {});
    // Counts every kill given before it returns.
    ~TKillWriter();
    TKillWriter(const TKillWriter&) = delete;
    TKillWriter& operator=(const TKillWriter&) = delete;

    // The kill as seen: time, character, names and soul note; the writer works out the rest.
    void Add(const TJournalKill& kill);
    // The outcomes ready since the last call, in the order their kills were added.
    std::vector<TKillOutcome> TakeOutcomes();
    // Returns once every kill added so far is in both files; at once on a thread that holds
    // the files, which could never see them written (the kills follow when it lets go).
    void WaitUntilWritten();

    // While it lives, no kill is written: for anything else that writes the local data file
    // in this process, which would otherwise lose a count between its read and write.
    class TFilesHeld
    {
    public:
        explicit TFilesHeld(TKillWriter& writer);
        ~TFilesHeld();
        TFilesHeld(const TFilesHeld&) = delete;
        TFilesHeld& operator=(const TFilesHeld&) = delete;

    private:
        TKillWriter& FWriter;
        std::unique_lock<std::mutex> FLock;
    };
    [[nodiscard]] std::unique_ptr<TFilesHeld> HoldFiles();

private:
    void Run();
    // Fills in the outcome of its kill; what it set before a throw stays.
    void Count(TKillOutcome& outcome, TKillCounts& data, TKillJournal& journal);

    const QString FProgramFile;
    const TFileLayout FLayout;
    const TReady FReady;
    const TAddToData FAddToData;

    std::mutex FFilesLock;
    std::atomic<std::thread::id> FFilesHolder;

    std::mutex FLock;
    std::condition_variable FWake;
    std::condition_variable FWritten;
    std::deque<TJournalKill> FQueue;
    std::vector<TKillOutcome> FOutcomes;
    bool FWriting = false;
    bool FStopping = false;

    std::unique_ptr<QThread> FThread;
};
