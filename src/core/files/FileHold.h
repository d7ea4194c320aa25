#pragma once

#include <QString>
#include <QStringList>

#include <cstddef>
#include <mutex>
#include <sys/types.h>

// A running program's hold on the files it writes: a lock of an open file description
// (F_OFD_SETLK) on each, held for the program's life. Every program on the same files sees
// it, whatever its runtime folder, its user or its computer (where the file system shares
// locks), and it needs no file of its own beside them: a read-only folder whose files are
// writable takes none, and its files are written in place.
//
// A lock belongs to one file, not to its name, and most writes put a new file in place by a
// rename. So whatever renames a file over a held name holds the new file first, while the old
// one still holds the name, and lets the old one go only once the rename is done
// (TReplacement): at no moment does the name lead to a file that is not held. A name not
// there when the hold was taken is held by the first file renamed onto it. A later start that
// opened the old file just before the rename and locks it just after finds that the name now
// leads elsewhere, and looks again, where the new file is held.
//
// The locks lie far past any content: one byte at HoldStart keeps a second holder out, and one
// at HoldStart + 1 + the process id names the holder (F_OFD_GETLK tells where a lock lies,
// but gives no process id for these locks). Readers and writers at work lock only below
// HoldStart (see TSafeFile), so a hold never stands in their way.
class TFileHold
{
public:
    static constexpr off_t HoldStart = off_t(1) << 62;

    TFileHold() = default;
    // Lets every hold go.
    ~TFileHold();
    TFileHold(const TFileHold&) = delete;
    TFileHold& operator=(const TFileHold&) = delete;

    // Holds each of the files that is there and may be written, and the names of those not
    // there yet. One that cannot be written, or lies where files take no lock, is left out.
    // False when another program (or another hold of this one) holds one of them: nothing is
    // held then, and HeldFile and Holder tell which and who.
    bool Take(const QStringList& files);
    void Release();

    // After a Take that failed: the file, as given, and who holds it, in words: "process 1234
    // (/usr/bin/QuillmoorLogger)", with " of user NAME" when that is another user, "process
    // 1234 of another computer or container" when this system shows no such process, or
    // "another program" when the holder left no process id.
    QString HeldFile() const { return FHeldFile; }
    QString Holder() const { return FHolder; }

    // Made before a file is renamed over target, the rename done while it lives: when target
    // is a name the program holds, the replacement is held too. A replacement that cannot be
    // held (a file system without these locks) is still renamed; the name is then not held.
    class TReplacement
    {
    public:
        TReplacement(const QString& target, const QString& replacement);
        // Lets the replacement go, unless Renamed was called.
        ~TReplacement();
        TReplacement(const TReplacement&) = delete;
        TReplacement& operator=(const TReplacement&) = delete;

        // The rename is done: the file no longer at the name is let go.
        void Renamed();

    private:
        std::unique_lock<std::mutex> FGuard;
        std::ptrdiff_t FName = -1; // the held name, in the process's list
        int FFd = -1;              // holds the replacement
    };

private:
    void ReleaseHeld();

    QString FHeldFile;
    QString FHolder;
};
