#include "core/files/SafeFile.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QStandardPaths>

#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

namespace {

const QString TemporaryMarker = QStringLiteral(".qmtmp-");
constexpr int RandomLength = 6;
const QByteArray PendingMagic = "Quillmoor Logger pending write 1\n";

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

bool Lock(int fd, int operation)
{
    int result = -1;
    do
        result = flock(fd, operation);
    while (result != 0 && errno == EINTR);
    return result == 0;
}

bool WriteAt(int fd, const QByteArray& bytes, off_t offset)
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

// Rewrites an open file whole, in place.
bool Rewrite(int fd, const QByteArray& bytes)
{
    return ftruncate(fd, 0) == 0 && WriteAt(fd, bytes, 0) && fdatasync(fd) == 0;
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

// A pending copy: what a write in place is about to put into its file.
struct TPendingCopy
{
    QByteArray TargetPath;
    QByteArray OldHash;
    QByteArray Bytes;
};

QByteArray PendingCopyBytes(const TPendingCopy& copy)
{
    return PendingMagic + copy.TargetPath + '\n' + copy.OldHash + '\n' + Sha256Hex(copy.Bytes) +
           '\n' + QByteArray::number(copy.Bytes.size()) + '\n' + copy.Bytes;
}

// False for a copy that was cut while being written (its file was not touched then).
bool ParsePendingCopy(const QByteArray& stored, TPendingCopy& copy)
{
    if (!stored.startsWith(PendingMagic))
        return false;
    qsizetype at = PendingMagic.size();
    QByteArray fields[4];
    for (QByteArray& field : fields) {
        const qsizetype end = stored.indexOf('\n', at);
        if (end < 0)
            return false;
        field = stored.mid(at, end - at);
        at = end + 1;
    }
    bool isNumber = false;
    const qsizetype size = fields[3].toLongLong(&isNumber);
    if (!isNumber || size != stored.size() - at)
        return false;
    copy.TargetPath = fields[0];
    copy.OldHash = fields[1];
    copy.Bytes = stored.mid(at);
    return Sha256Hex(copy.Bytes) == fields[2];
}

} // namespace

TSafeFile::TSafeFile(const QString& path) : FPath(path)
{
    const QString folder = QStandardPaths::writableLocation(QStandardPaths::AppLocalDataLocation);
    if (!folder.isEmpty()) {
        const QByteArray target = QFile::encodeName(QFileInfo(path).absoluteFilePath());
        FPendingPath = folder + QStringLiteral("/PendingWrites/") +
                       QString::fromLatin1(Sha256Hex(target)) + QStringLiteral(".pending");
    }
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
    FinishPendingWrite();
    const qint64 takenNs = NowNs();
    stamp = TStamp{};
    stamp.TakenNs = takenNs;
    TDescriptor file(OpenFile(QFile::encodeName(FPath), O_RDONLY));
    if (!file.IsOpen())
        return errno == ENOENT || errno == ENOTDIR ? TRead::Missing : TRead::Unreadable;
    // A writer in place holds the file while it is cut.
    struct stat info
    {
    };
    if (!Lock(file.Fd(), LOCK_SH) || fstat(file.Fd(), &info) != 0 || !S_ISREG(info.st_mode))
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
        file.Reset(OpenFile(temporary, O_WRONLY | O_CREAT | O_EXCL, 0666));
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
        if (!Lock(file.Fd(), LOCK_EX) || fstat(file.Fd(), &made) != 0) {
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
        fdatasync(file.Fd()) != 0 || rename(temporary.constData(), target.constData()) != 0) {
        unlink(temporary.constData());
        return TReplace::Refused;
    }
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
    if (!file.IsOpen() || !Lock(file.Fd(), LOCK_EX) || fstat(file.Fd(), &info) != 0 ||
        !S_ISREG(info.st_mode))
        return false;
    QByteArray old;
    if (!ReadFrom(file.Fd(), old, info.st_size))
        return false;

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
    const QByteArray copy = PendingCopyBytes(
        {QFile::encodeName(QFileInfo(FPath).absoluteFilePath()), Sha256Hex(old), bytes});
    {
        TDescriptor pending(OpenFile(pendingPath, O_WRONLY | O_CREAT | O_TRUNC, 0600));
        TDescriptor folderFd(OpenFile(QFile::encodeName(folder), O_RDONLY | O_DIRECTORY));
        if (!pending.IsOpen() || !WriteAt(pending.Fd(), copy, 0) || fdatasync(pending.Fd()) != 0 ||
            !folderFd.IsOpen() || fsync(folderFd.Fd()) != 0) {
            unlink(pendingPath.constData());
            return false;
        }
    }
    if (!Rewrite(file.Fd(), bytes)) {
        // The old bytes fit where they were; the copy stays only if even they cannot go back,
        // so that the next read puts in a whole file.
        if (Rewrite(file.Fd(), old))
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
    if (!file.IsOpen() || !Lock(file.Fd(), LOCK_EX) || fstat(file.Fd(), &info) != 0 ||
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
    // A writer in place cuts the file to nothing and writes it from the start: what it
    // leaves is the old content or a beginning of the new. Anything else came later.
    const bool unfinished =
        whole && current != copy.Bytes &&
        ((current.size() < copy.Bytes.size() && copy.Bytes.startsWith(current)) ||
         Sha256Hex(current) == copy.OldHash);
    if (unfinished && !Rewrite(file.Fd(), copy.Bytes))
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
        if (!file.IsOpen() || !Lock(file.Fd(), LOCK_EX | LOCK_NB) || fstat(file.Fd(), &held) != 0)
            continue;
        if (lstat(path.constData(), &named) == 0 && S_ISREG(named.st_mode) &&
            named.st_ino == held.st_ino && named.st_dev == held.st_dev)
            unlink(path.constData());
    }
}
