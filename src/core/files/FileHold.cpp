#include "core/files/FileHold.h"

#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

// The byte that names the holder lies here plus its process id; the kernel's ids stay below
// 2^22, far inside the length.
constexpr off_t IdentityStart = TFileHold::HoldStart + 1;
constexpr off_t IdentityLength = off_t(1) << 32;

// A name the program holds: its folder, by identity however it is spelt, the file name in it,
// and the descriptor whose locks hold the file now at the name (-1 while none is held there).
struct THeldName
{
    const TFileHold* Owner = nullptr;
    dev_t FolderDevice = 0;
    ino_t FolderInode = 0;
    QByteArray Name;
    int Fd = -1;
};

// Every hold of the process: the writers look here for the names they replace, from any
// thread.
struct TRegistry
{
    std::mutex Lock;
    std::vector<THeldName> Names;
};

TRegistry& Registry()
{
    static TRegistry registry;
    return registry;
}

bool FolderIdentity(const QString& file, dev_t& device, ino_t& inode)
{
    struct stat folder
    {
    };
    if (stat(QFile::encodeName(QFileInfo(file).absolutePath()).constData(), &folder) != 0)
        return false;
    device = folder.st_dev;
    inode = folder.st_ino;
    return true;
}

bool LockByte(int fd, off_t at)
{
    struct flock lock
    {
    };
    lock.l_type = F_WRLCK;
    lock.l_whence = SEEK_SET;
    lock.l_start = at;
    lock.l_len = 1;
    return fcntl(fd, F_OFD_SETLK, &lock) == 0;
}

enum class THold
{
    Held,
    HeldByOther,
    // No file at the name yet: the name is held, for the replace that makes one.
    Missing,
    // A file that cannot be held: this user may not write it, or it lies where files take no
    // lock.
    NotHeld
};

THold HoldDescriptor(int fd)
{
    if (!LockByte(fd, TFileHold::HoldStart))
        return errno == EAGAIN || errno == EACCES ? THold::HeldByOther : THold::NotHeld;
    // Without it the holder is still the holder, only told as an unknown one.
    LockByte(fd, IdentityStart + getpid());
    return THold::Held;
}

qint64 HolderId(int fd)
{
    struct flock probe
    {
    };
    probe.l_type = F_WRLCK;
    probe.l_whence = SEEK_SET;
    probe.l_start = IdentityStart;
    probe.l_len = IdentityLength;
    if (fcntl(fd, F_OFD_GETLK, &probe) != 0 || probe.l_type == F_UNLCK)
        return 0;
    return qint64(probe.l_start - IdentityStart);
}

// The file now at path, held in fd; or who holds it, in holder.
THold HoldFile(const QString& path, int& fd, qint64& holder)
{
    const QByteArray name = QFile::encodeName(path);
    for (int attempt = 0; attempt < 100; ++attempt) {
        // A lock to write needs a descriptor to write; nothing is written through it.
        const int opened = open(name.constData(), O_WRONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
        if (opened < 0)
            return errno == ENOENT ? THold::Missing : THold::NotHeld;
        struct stat file
        {
        }, named{};
        THold hold = fstat(opened, &file) == 0 && S_ISREG(file.st_mode) ? HoldDescriptor(opened)
                                                                        : THold::NotHeld;
        if (hold == THold::HeldByOther)
            holder = HolderId(opened);
        // Replaced between the open and the lock: the file at the name is another one.
        if (hold == THold::Held && stat(name.constData(), &named) == 0 &&
            named.st_dev == file.st_dev && named.st_ino == file.st_ino) {
            fd = opened;
            return hold;
        }
        close(opened);
        if (hold != THold::Held)
            return hold;
    }
    return THold::NotHeld;
}

QString UserName(uid_t uid)
{
    struct passwd entry
    {
    };
    struct passwd* found = nullptr;
    char buffer[4096];
    if (getpwuid_r(uid, &entry, buffer, sizeof buffer, &found) == 0 && found)
        return QString::fromLocal8Bit(found->pw_name);
    return QString::number(uid);
}

QString DescribeHolder(qint64 id)
{
    if (id <= 0)
        return QStringLiteral("another program");
    const QString process = QStringLiteral("/proc/%1").arg(id);
    struct stat info
    {
    };
    // The holder named itself by its id where it runs, which this system does not show.
    if (stat(QFile::encodeName(process).constData(), &info) != 0)
        return QStringLiteral("process %1 of another computer or container").arg(id);
    // The program file is shown for the user's own processes; the command line for others'.
    QString program = QFile::symLinkTarget(process + QStringLiteral("/exe"));
    if (program.isEmpty()) {
        QFile commandLine(process + QStringLiteral("/cmdline"));
        if (commandLine.open(QIODevice::ReadOnly))
            program = QFile::decodeName(commandLine.readAll().split('\0').constFirst());
    }
    QString text = QStringLiteral("process %1").arg(id);
    if (!program.isEmpty())
        text += QStringLiteral(" (%1)").arg(program);
    if (info.st_uid != geteuid())
        text += QStringLiteral(" of user %1").arg(UserName(info.st_uid));
    return text;
}

} // namespace

TFileHold::~TFileHold()
{
    Release();
}

bool TFileHold::Take(const QStringList& files)
{
    Release();
    FHeldFile.clear();
    FHolder.clear();
    TRegistry& registry = Registry();
    const std::lock_guard<std::mutex> guard(registry.Lock);
    for (const QString& file : files) {
        THeldName held;
        held.Owner = this;
        // A link is held where it leads, which is what its writers write.
        const QFileInfo info(file);
        const QString path = info.exists() ? info.canonicalFilePath() : info.absoluteFilePath();
        held.Name = QFile::encodeName(QFileInfo(path).fileName());
        if (!FolderIdentity(path, held.FolderDevice, held.FolderInode))
            continue;
        bool known = false;
        for (const THeldName& other : registry.Names)
            known = known || (other.Owner == this && other.FolderDevice == held.FolderDevice &&
                              other.FolderInode == held.FolderInode && other.Name == held.Name);
        if (known)
            continue;
        qint64 holder = 0;
        switch (HoldFile(path, held.Fd, holder)) {
        case THold::Held:
        case THold::Missing:
            registry.Names.push_back(held);
            break;
        case THold::NotHeld:
            break;
        case THold::HeldByOther:
            FHeldFile = file;
            FHolder = DescribeHolder(holder);
            ReleaseHeld();
            return false;
        }
    }
    return true;
}

void TFileHold::Release()
{
    const std::lock_guard<std::mutex> guard(Registry().Lock);
    ReleaseHeld();
}

void TFileHold::ReleaseHeld()
{
    std::vector<THeldName>& names = Registry().Names;
    for (auto name = names.begin(); name != names.end();) {
        if (name->Owner != this) {
            ++name;
            continue;
        }
        if (name->Fd >= 0)
            close(name->Fd);
        name = names.erase(name);
    }
}

TFileHold::TReplacement::TReplacement(const QString& target, const QString& replacement)
    : FGuard(Registry().Lock)
{
    const std::vector<THeldName>& names = Registry().Names;
    dev_t device = 0;
    ino_t inode = 0;
    if (names.empty() || !FolderIdentity(target, device, inode))
        return;
    const QByteArray name = QFile::encodeName(QFileInfo(target).fileName());
    for (size_t index = 0; index < names.size() && FName < 0; ++index) {
        if (names[index].FolderDevice == device && names[index].FolderInode == inode &&
            names[index].Name == name)
            FName = std::ptrdiff_t(index);
    }
    if (FName < 0)
        return;
    FFd = open(QFile::encodeName(replacement).constData(),
               O_WRONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (FFd >= 0 && HoldDescriptor(FFd) != THold::Held) {
        close(FFd);
        FFd = -1;
    }
}

TFileHold::TReplacement::~TReplacement()
{
    if (FFd >= 0)
        close(FFd);
}

void TFileHold::TReplacement::Renamed()
{
    if (FName < 0)
        return;
    THeldName& held = Registry().Names[size_t(FName)];
    if (held.Fd >= 0)
        close(held.Fd);
    held.Fd = FFd;
    FFd = -1;
}
