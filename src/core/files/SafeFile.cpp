#include "core/files/SafeFile.h"

#include "core/files/FileHold.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QStandardPaths>

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

namespace {

const QString TemporaryMarker = QStringLiteral(".qmtmp-");
constexpr int RandomLength = 6;
const QByteArray PendingMagic = "Quillmoor Logger pending write 2\n";
// Left by older versions, which cut the file and wrote it whole from the start.
const QByteArray WholePendingMagic = "Quillmoor Logger pending write 1\n";

// Time stamps come from a clock that advances in steps (a tick of the kernel, a whole
// second or two on some file systems): a change made this long after a look can still
// carry the time stamp the look saw.
constexpr qint64 CoarseClockNs = 2'000'000'000;

qint64 Nanoseconds(const timespec& time)
{
    return qint64(time.tv_sec) * 1'000'000'000 + time.tv_nsec;
}

qint64 NowNs()
{
    timespec now{};
    clock_gettime(CLOCK_REALTIME, &now);
    return Nanoseconds(now);
}

TSafeFile::TStamp StampOf(const struct stat& info, qint64 takenNs)
{
    TSafeFile::TStamp stamp;
    stamp.Exists = true;
    stamp.Device = info.st_dev;
    stamp.Inode = info.st_ino;
    stamp.Size = info.st_size;
    stamp.ModifiedNs = Nanoseconds(info.st_mtim);
    stamp.ChangedNs = Nanoseconds(info.st_ctim);
    stamp.TakenNs = takenNs;
    return stamp;
}

bool SameFile(const TSafeFile::TStamp& a, const TSafeFile::TStamp& b)
{
    return a.Exists == b.Exists && a.Device == b.Device && a.Inode == b.Inode && a.Size == b.Size &&
           a.ModifiedNs == b.ModifiedNs && a.ChangedNs == b.ChangedNs;
}

// Owns one open file descriptor.
class TDescriptor
{
public:
    explicit TDescriptor(int fd = -1) : FFd(fd) {}
    ~TDescriptor() { Close(); }
    TDescriptor(const TDescriptor&) = delete;
    TDescriptor& operator=(const TDescriptor&) = delete;

    int Fd() const { return FFd; }
    bool IsOpen() const { return FFd >= 0; }
    void Reset(int fd)
    {
        if (FFd >= 0)
            close(FFd);
        FFd = fd;
    }
    void Close() { Reset(-1); }

private:
    int FFd;
};

int OpenFile(const QByteArray& path, int flags, mode_t mode = 0)
{
    int fd = -1;
    do
        fd = open(path.constData(), flags | O_CLOEXEC, mode);
    while (fd < 0 && errno == EINTR);
    return fd;
}

enum class TLockWait
{
    Wait,
    DoNotWait
};

// Readers and writers at work lock the content of their file, with locks of their open file
// description, below where the program's hold lies (TFileHold): a hold never stands in their
// way. A whole-file lock would, where the file system makes every kind of lock one of these
// (flock on NFS). type: F_RDLCK to read (the descriptor open to read), F_WRLCK to write.
bool Lock(int fd, short type, TLockWait wait = TLockWait::Wait)
{
    struct flock lock
    {
    };
    lock.l_type = type;
    lock.l_whence = SEEK_SET;
    lock.l_start = 0;
    lock.l_len = TFileHold::HoldStart;
    int result = -1;
    do
        result = fcntl(fd, wait == TLockWait::Wait ? F_OFD_SETLKW : F_OFD_SETLK, &lock);
    while (result != 0 && errno == EINTR);
    return result == 0;
}

bool WriteAt(int fd, QByteArrayView bytes, off_t offset)
{
    qsizetype done = 0;
    while (done < bytes.size()) {
        const ssize_t written =
            pwrite(fd, bytes.constData() + done, size_t(bytes.size() - done), offset + done);
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0)
            return false;
        done += written;
    }
    return true;
}

// Reads into the bytes' own buffer: a caller that reads the same large file again and again
// keeps one buffer instead of fresh memory for each read.
bool ReadFrom(int fd, QByteArray& bytes, qint64 sizeHint)
{
    // One more than the size, so a file grown meanwhile is read to its end in a second turn.
    bytes.resize(qsizetype(sizeHint) + 1);
    qsizetype done = 0;
    for (;;) {
        if (done == bytes.size())
            bytes.resize(bytes.size() * 2);
        const ssize_t got = pread(fd, bytes.data() + done, size_t(bytes.size() - done), done);
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0)
            return false;
        if (got == 0)
            break;
        done += got;
    }
    bytes.truncate(done);
    return true;
}

// Puts bytes [from, to) of the new content in place, then cuts what lies past its end:
// nothing before `from` is touched, and the file is never shorter than both contents.
bool PutBytes(int fd, const QByteArray& bytes, qsizetype from, qsizetype to, qint64 fileSize)
{
    return WriteAt(fd, QByteArrayView(bytes).sliced(from, to - from), off_t(from)) &&
           (fileSize <= bytes.size() || ftruncate(fd, off_t(bytes.size())) == 0) &&
           fdatasync(fd) == 0;
}

qsizetype CommonStart(const QByteArray& a, const QByteArray& b)
{
    const qsizetype size = qMin(a.size(), b.size());
    qsizetype at = 0;
    while (at < size && a[at] == b[at])
        ++at;
    return at;
}

QByteArray Sha256Hex(const QByteArray& bytes)
{
    return QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex();
}

bool IsTemporaryNameOf(const QString& candidate, const QString& fileName)
{
    const QString start = u'.' + fileName + TemporaryMarker;
    if (candidate.size() != start.size() + RandomLength || !candidate.startsWith(start))
        return false;
    for (qsizetype i = start.size(); i < candidate.size(); ++i) {
        const char16_t c = candidate[i].unicode();
        if (!((c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || (c >= u'0' && c <= u'9')))
            return false;
    }
    return true;
}

QString RandomSuffix()
{
    static const char16_t letters[] =
        u"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    QString suffix;
    for (int i = 0; i < RandomLength; ++i)
        suffix += QChar(letters[QRandomGenerator::global()->bounded(62)]);
    return suffix;
}

// A pending copy: what a write in place is about to put into its file, from Start on, and
// what the file held there before.
struct TPendingCopy
{
    QByteArray TargetPath;
    QByteArray OldHash;
    QByteArray Bytes;
    qsizetype Start = 0;
    QByteArray OldTail;
    // Of an older version: the file was cut and written whole.
    bool Whole = false;
};

QByteArray PendingCopyBytes(const TPendingCopy& copy)
{
    return PendingMagic + copy.TargetPath + '\n' + copy.OldHash + '\n' + Sha256Hex(copy.Bytes) +
           '\n' + QByteArray::number(copy.Bytes.size()) + '\n' + QByteArray::number(copy.Start) +
           '\n' + QByteArray::number(copy.OldTail.size()) + '\n' + copy.Bytes + copy.OldTail;
}

// False for a copy that was cut while being written (its file was not touched then).
bool ParsePendingCopy(const QByteArray& stored, TPendingCopy& copy)
{
    copy.Whole = stored.startsWith(WholePendingMagic);
    if (!copy.Whole && !stored.startsWith(PendingMagic))
        return false;
    qsizetype at = PendingMagic.size();
    QByteArray fields[6];
    const int fieldCount = copy.Whole ? 4 : 6;
    for (int i = 0; i < fieldCount; ++i) {
        const qsizetype end = stored.indexOf('\n', at);
        if (end < 0)
            return false;
        fields[i] = stored.mid(at, end - at);
        at = end + 1;
    }
    bool sizeValid = false, startValid = true, tailValid = true;
    const qsizetype size = fields[3].toLongLong(&sizeValid);
    const qsizetype start = copy.Whole ? 0 : fields[4].toLongLong(&startValid);
    const qsizetype tailSize = copy.Whole ? 0 : fields[5].toLongLong(&tailValid);
    if (!sizeValid || !startValid || !tailValid || size < 0 || tailSize < 0 || start < 0 ||
        start > size || size + tailSize != stored.size() - at)
        return false;
    copy.TargetPath = fields[0];
    copy.OldHash = fields[1];
    copy.Bytes = stored.mid(at, size);
    copy.Start = start;
    copy.OldTail = stored.mid(at + size);
    return Sha256Hex(copy.Bytes) == fields[2];
}

// Whether the file holds what a write of the copy, cut off, can leave: the bytes before its
// start as they were, and at every later place the old byte or the new one.
bool IsCutWriteOf(const QByteArray& current, const TPendingCopy& copy)
{
    if (copy.Whole)
        return current.size() < copy.Bytes.size() && copy.Bytes.startsWith(current);
    const qsizetype oldSize = copy.Start + copy.OldTail.size();
    if (current.size() < qMin(oldSize, copy.Bytes.size()) ||
        current.size() > qMax(oldSize, copy.Bytes.size()) ||
        QByteArrayView(current).first(copy.Start) != QByteArrayView(copy.Bytes).first(copy.Start))
        return false;
    for (qsizetype i = copy.Start; i < current.size(); ++i) {
        const bool isNew = i < copy.Bytes.size() && current[i] == copy.Bytes[i];
        const bool isOld = i < oldSize && current[i] == copy.OldTail[i - copy.Start];
        if (!isNew && !isOld)
            return false;
    }
    return true;
}

bool InFolderOthersMayWrite(const QString& path)
{
    struct stat folder
    {
    };
    return stat(QFile::encodeName(QFileInfo(path).absolutePath()).constData(), &folder) == 0 &&
           (folder.st_mode & (S_IWGRP | S_IWOTH)) != 0;
}

} // namespace

TSafeFile::TSafeFile(const QString& path, mode_t newFileMode)
    : FPath(path), FNewFileMode(newFileMode)
{
    const QString folder = QStandardPaths::writableLocation(QStandardPaths::AppLocalDataLocation);
    if (!folder.isEmpty()) {
        const QByteArray target = QFile::encodeName(QFileInfo(path).absoluteFilePath());
        FPendingPath = folder + QStringLiteral("/PendingWrites/") +
                       QString::fromLatin1(Sha256Hex(target)) + QStringLiteral(".pending");
    }
}

QString TSafeFile::SharedFolderRefusal(const QString& path)
{
    const QFileInfo info(path);
    struct stat file
    {
    };
    if (!InFolderOthersMayWrite(path) ||
        lstat(QFile::encodeName(info.absoluteFilePath()).constData(), &file) != 0)
        return QString();
    if (S_ISLNK(file.st_mode))
        return QStringLiteral("%1 is a link in a folder other users may write; it is not "
                              "followed there, and the file is not used.")
            .arg(path);
    if (file.st_uid != geteuid())
        return QStringLiteral("%1 belongs to another user and lies in a folder other users may "
                              "write; it is not used.")
            .arg(path);
    return QString();
}

TSafeFile::TStamp TSafeFile::Look(const QString& path)
{
    struct stat info
    {
    };
    return stat(QFile::encodeName(path).constData(), &info) == 0 ? StampOf(info, NowNs())
                                                                 : TStamp{};
}

bool TSafeFile::SameState(const TStamp& a, const TStamp& b)
{
    return SameFile(a, b);
}

bool TSafeFile::Unchanged(const TStamp& stamp) const
{
    struct stat info
    {
    };
    const TStamp now = stat(QFile::encodeName(FPath).constData(), &info) == 0
                           ? StampOf(info, stamp.TakenNs)
                           : TStamp{};
    if (!now.Exists && !stamp.Exists)
        return errno == ENOENT || errno == ENOTDIR;
    return SameFile(now, stamp) && stamp.ChangedNs + CoarseClockNs < stamp.TakenNs;
}

TSafeFile::TRead TSafeFile::Read(QByteArray& bytes, TStamp& stamp)
{
    bytes.truncate(0);
    const qint64 takenNs = NowNs();
    stamp = TStamp{};
    stamp.TakenNs = takenNs;
    if (!SharedFolderRefusal(FPath).isEmpty())
        return TRead::Unreadable;
    FinishPendingWrite();
    // The check above cannot hold for a link planted right after it; this one can.
    TDescriptor file(OpenFile(QFile::encodeName(FPath),
                              O_RDONLY | (InFolderOthersMayWrite(FPath) ? O_NOFOLLOW : 0)));
    if (!file.IsOpen())
        return errno == ENOENT || errno == ENOTDIR ? TRead::Missing : TRead::Unreadable;
    // A writer in place holds the file while it is cut.
    struct stat info
    {
    };
    if (!Lock(file.Fd(), F_RDLCK) || fstat(file.Fd(), &info) != 0 || !S_ISREG(info.st_mode))
        return TRead::Unreadable;
    stamp = StampOf(info, takenNs);
    if (!ReadFrom(file.Fd(), bytes, info.st_size)) {
        bytes.truncate(0);
        return TRead::Unreadable;
    }
    return TRead::Read;
}

bool TSafeFile::Write(const QByteArray& bytes, TStamp& stamp)
{
    if (!SharedFolderRefusal(FPath).isEmpty())
        return false;
    // A link stays a link: what it points at is written.
    QString path = FPath;
    const QFileInfo info(FPath);
    if (info.isSymLink() && !info.canonicalFilePath().isEmpty())
        path = info.canonicalFilePath();
    switch (Replace(QFile::encodeName(path), bytes, stamp)) {
    case TReplace::Done:
        return true;
    case TReplace::Refused:
        return false;
    case TReplace::NoFileInFolder:
        break;
    }
    return WriteInPlace(bytes, stamp);
}

TSafeFile::TReplace TSafeFile::Replace(const QByteArray& target, const QByteArray& bytes,
                                       TStamp& stamp)
{
    const QFileInfo info(QFile::decodeName(target));
    const QByteArray start = QFile::encodeName(info.absolutePath() + QStringLiteral("/.") +
                                               info.fileName() + TemporaryMarker);
    struct stat old
    {
    };
    const bool hasOld = stat(target.constData(), &old) == 0 && S_ISREG(old.st_mode);
    // Replacing would get round the file's own protection.
    if (hasOld && faccessat(AT_FDCWD, target.constData(), W_OK, AT_EACCESS) != 0)
        return TReplace::Refused;

    QByteArray temporary;
    TDescriptor file;
    for (int attempt = 0; attempt < 100 && !file.IsOpen(); ++attempt) {
        temporary = start + QFile::encodeName(RandomSuffix());
        file.Reset(OpenFile(temporary, O_WRONLY | O_CREAT | O_EXCL, FNewFileMode));
        if (!file.IsOpen()) {
            if (errno == EEXIST)
                continue;
            return errno == EACCES || errno == EPERM ? TReplace::NoFileInFolder : TReplace::Refused;
        }
        // Held until the rename, so that no sweep takes it for a killed writer's leftover.
        // A sweep may have taken it between its making and the lock: then it is gone.
        struct stat made
        {
        }, named{};
        if (!Lock(file.Fd(), F_WRLCK) || fstat(file.Fd(), &made) != 0) {
            unlink(temporary.constData());
            return TReplace::Refused;
        }
        if (lstat(temporary.constData(), &named) != 0 || named.st_ino != made.st_ino ||
            named.st_dev != made.st_dev)
            file.Close();
    }
    if (!file.IsOpen())
        return TReplace::Refused;
    if ((hasOld && fchmod(file.Fd(), old.st_mode & 07777) != 0) || !WriteAt(file.Fd(), bytes, 0) ||
        fdatasync(file.Fd()) != 0) {
        unlink(temporary.constData());
        return TReplace::Refused;
    }
    {
        TFileHold::TReplacement held(QFile::decodeName(target), QFile::decodeName(temporary));
        if (rename(temporary.constData(), target.constData()) != 0) {
            unlink(temporary.constData());
            return TReplace::Refused;
        }
        held.Renamed();
    }
    // The new name is on disk only once the folder is: without this a power cut may bring
    // back the old file, or none. The file is replaced either way, so a folder that cannot
    // be synced does not make the write a refused one.
    if (TDescriptor folder(
            OpenFile(QFile::encodeName(info.absolutePath()), O_RDONLY | O_DIRECTORY));
        folder.IsOpen())
        fsync(folder.Fd());
    const qint64 takenNs = NowNs();
    struct stat written
    {
    };
    stamp = fstat(file.Fd(), &written) == 0 ? StampOf(written, takenNs) : TStamp{};
    return TReplace::Done;
}

bool TSafeFile::WriteInPlace(const QByteArray& bytes, TStamp& stamp)
{
    if (FPendingPath.isEmpty())
        return false;
    TDescriptor file(OpenFile(QFile::encodeName(FPath), O_RDWR));
    struct stat info
    {
    };
    if (!file.IsOpen() || !Lock(file.Fd(), F_WRLCK) || fstat(file.Fd(), &info) != 0 ||
        !S_ISREG(info.st_mode))
        return false;
    QByteArray old;
    if (!ReadFrom(file.Fd(), old, info.st_size))
        return false;

    // Only the bytes that differ are written, and the file is never cut first: a reader
    // meanwhile, or a kill, finds every line before the change as it was. A change that
    // keeps the length is one write of the changed bytes; one that moves the rest of the
    // file rewrites it from the changed line on.
    const qsizetype common = CommonStart(old, bytes);
    if (common == old.size() && common == bytes.size()) {
        stamp = StampOf(info, NowNs());
        return true;
    }
    qsizetype from = common;
    qsizetype to = bytes.size();
    if (old.size() == bytes.size()) {
        while (to > from && old[to - 1] == bytes[to - 1])
            --to;
    } else {
        while (from > 0 && !(bytes[from - 1] == '\n' || bytes[from - 1] == '\r'))
            --from;
    }

    // The pending copy is whole and on disk before the file is touched.
    const QFileInfo pendingInfo(FPendingPath);
    const QString folder = pendingInfo.absolutePath();
    // The copies hold the player's data: a folder of the user's own.
    if (!QFileInfo::exists(folder) &&
        (!QDir().mkpath(folder) ||
         !QFile::setPermissions(folder, QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                            QFileDevice::ExeOwner)))
        return false;
    const QByteArray pendingPath = QFile::encodeName(FPendingPath);
    const QByteArray copy =
        PendingCopyBytes({QFile::encodeName(QFileInfo(FPath).absoluteFilePath()), Sha256Hex(old),
                          bytes, from, old.mid(from), false});
    {
        TDescriptor pending(OpenFile(pendingPath, O_WRONLY | O_CREAT | O_TRUNC, 0600));
        TDescriptor folderFd(OpenFile(QFile::encodeName(folder), O_RDONLY | O_DIRECTORY));
        if (!pending.IsOpen() || !WriteAt(pending.Fd(), copy, 0) || fdatasync(pending.Fd()) != 0 ||
            !folderFd.IsOpen() || fsync(folderFd.Fd()) != 0) {
            unlink(pendingPath.constData());
            return false;
        }
    }
    if (!PutBytes(file.Fd(), bytes, from, to, old.size())) {
        // The old bytes fit where they were; the copy stays only if even they cannot go back,
        // so that the next read puts in a whole file.
        if (PutBytes(file.Fd(), old, from, old.size(), qMax(old.size(), bytes.size())))
            unlink(pendingPath.constData());
        return false;
    }
    unlink(pendingPath.constData());
    const qint64 takenNs = NowNs();
    stamp = fstat(file.Fd(), &info) == 0 ? StampOf(info, takenNs) : TStamp{};
    return true;
}

void TSafeFile::FinishPendingWrite() const
{
    if (FPendingPath.isEmpty())
        return;
    const QByteArray pendingPath = QFile::encodeName(FPendingPath);
    struct stat info
    {
    };
    if (stat(pendingPath.constData(), &info) != 0)
        return;
    TDescriptor file(OpenFile(QFile::encodeName(FPath), O_RDWR));
    // Waits for a writer that is still at work; its copy is gone when it is done.
    if (!file.IsOpen() || !Lock(file.Fd(), F_WRLCK) || fstat(file.Fd(), &info) != 0 ||
        !S_ISREG(info.st_mode))
        return;
    QFile pendingFile(FPendingPath);
    if (!pendingFile.open(QIODevice::ReadOnly))
        return;
    TPendingCopy copy;
    const bool whole = ParsePendingCopy(pendingFile.readAll(), copy);
    pendingFile.close();
    if (whole && copy.TargetPath != QFile::encodeName(QFileInfo(FPath).absoluteFilePath()))
        return;
    QByteArray current;
    if (!ReadFrom(file.Fd(), current, info.st_size))
        return;
    // What a writer in place leaves is the old content or a mix of old and new from its
    // start on. Anything else came later.
    const bool unfinished = whole && current != copy.Bytes &&
                            (IsCutWriteOf(current, copy) || Sha256Hex(current) == copy.OldHash);
    if (unfinished && !PutBytes(file.Fd(), copy.Bytes, copy.Whole ? 0 : copy.Start,
                                copy.Bytes.size(), current.size()))
        return;
    unlink(pendingPath.constData());
}

void TSafeFile::SweepTemporaryFiles() const
{
    const QFileInfo target(FPath);
    const QDir folder = target.dir();
    const QStringList names =
        folder.entryList(QDir::Files | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    for (const QString& name : names) {
        if (!IsTemporaryNameOf(name, target.fileName()))
            continue;
        const QByteArray path = QFile::encodeName(folder.filePath(name));
        // Not held up by a pipe that happens to bear such a name.
        TDescriptor file(OpenFile(path, O_RDONLY | O_NOFOLLOW | O_NONBLOCK));
        struct stat held
        {
        }, named{};
        // A writer at work holds its file; one that was killed holds nothing any more.
        if (!file.IsOpen() || !Lock(file.Fd(), F_RDLCK, TLockWait::DoNotWait) ||
            fstat(file.Fd(), &held) != 0)
            continue;
        if (lstat(path.constData(), &named) == 0 && S_ISREG(named.st_mode) &&
            named.st_ino == held.st_ino && named.st_dev == held.st_dev)
            unlink(path.constData());
    }
}
