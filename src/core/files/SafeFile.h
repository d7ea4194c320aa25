#pragma once

#include <QByteArray>
#include <QString>

#include <sys/types.h>

// One file read and written whole, so that a process killed at any moment leaves either the
// old or the new content, never less, and nothing but files of its own making is ever
// removed or changed.
//
// A write replaces the file: the new bytes go to a hidden temporary file of this class's
// own naming (".<name>.qmtmp-XXXXXX") in the same folder, are synced and renamed over the
// file, which keeps its permissions and the program's hold (TFileHold). A writable file in a
// folder where no file can be made is written in place instead: the new bytes first go, with
// the file's path and a hash of the old bytes, as a pending copy into the user's local data
// folder (AppLocalDataLocation, "PendingWrites"), synced, then the bytes that differ are
// written. The next read of the file finishes the write from that copy, or discards a copy
// that another write has made stale.
//
// A pending copy holds, one a line: "Quillmoor Logger pending write 1", the file's absolute
// path, the SHA-256 (hex) of the old bytes, that of the new bytes, the count of new bytes;
// then the new bytes.
class TSafeFile
{
public:
    // What a look at the file saw: enough to tell, without reading it, that it is unchanged.
    struct TStamp
    {
        bool Exists = false;
        dev_t Device = 0;
        ino_t Inode = 0;
        qint64 Size = 0;
        qint64 ModifiedNs = 0;
        qint64 ChangedNs = 0;
        // The clock when the stamp was taken, before the bytes were read.
        qint64 TakenNs = 0;
    };

    enum class TRead
    {
        Missing,
        Read,
        // There, but no regular file that can be read (no permission, a folder).
        Unreadable
    };

    // newFileMode: the permissions of a file the first write makes (the umask applies).
    explicit TSafeFile(const QString& path, mode_t newFileMode = 0666);

    // In a folder that users other than its owner may write, anyone could have planted the
    // file: it is used only when it is no link and the user's own. Why the file at path is
    // not used, empty when it may be.
    static QString SharedFolderRefusal(const QString& path);

    QString Path() const { return FPath; }
    // Where a write in place keeps its pending copy; empty without a local data folder.
    QString PendingCopyPath() const { return FPendingPath; }

    // What a look at the file at path sees now, without reading it; a stamp of a file that
    // is not there when there is none.
    static TStamp Look(const QString& path);
    // Whether two stamps saw the same file in the same state, whenever they were taken.
    static bool SameState(const TStamp& a, const TStamp& b);

    // True only when the file is certainly as it was when the stamp was taken. A stamp of a
    // file changed very shortly before it was taken proves nothing: time stamps are too
    // coarse to tell a rewrite of the same size in the same moment.
    bool Unchanged(const TStamp& stamp) const;

    // Reads the whole file into bytes, reusing their buffer when it is not shared.
    TRead Read(QByteArray& bytes, TStamp& stamp);

    // False when the file system refuses the write; the file is then as it was.
    bool Write(const QByteArray& bytes, TStamp& stamp);

    // Removes temporary files of this file's writers that were killed before renaming them:
    // only names of exactly this class's form, and only those no running writer holds.
    void SweepTemporaryFiles() const;

private:
    QString FPath;
    QString FPendingPath; // where a write in place keeps its pending copy
    mode_t FNewFileMode;

    enum class TReplace
    {
        Done,
        Refused,
        // The folder takes no new file: a writable file there is written in place.
        NoFileInFolder
    };

    TReplace Replace(const QByteArray& target, const QByteArray& bytes, TStamp& stamp);
    bool WriteInPlace(const QByteArray& bytes, TStamp& stamp);
    void FinishPendingWrite() const;
};
