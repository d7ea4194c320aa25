#pragma once

// File helpers shared by the tests: raw bytes in and out, and real ways to make a
// write fail even when the tests run as root.

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <csignal>
#include <ctime>
#include <grp.h>
#include <iterator>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utime.h>

inline bool WriteFileBytes(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

inline QByteArray ReadFileBytes(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// The file a path leads to now, 0 when none: a file replaced under its name has another.
inline ino_t InodeOf(const QString& path)
{
    struct stat info
    {
    };
    return stat(QFile::encodeName(path).constData(), &info) == 0 ? info.st_ino : 0;
}

inline QStringList FolderEntries(const QString& folder)
{
    return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot,
                                  QDir::Name);
}

// Copies a player keeps beside a file, named as people name them and as other programs name
// their leftovers, aged past any limit a sweep of leftovers might wait for. Returns their paths.
inline QStringList MakeCopiesBeside(const QString& path)
{
    const QString folder = QFileInfo(path).path();
    const QString name = QFileInfo(path).fileName();
    QStringList copies;
    for (const char* suffix : {".backup", ".BACKUP", ".old123", ".2024v1", ".Ab3dE9", "~", ".bak"})
        copies.append(folder + '/' + name + QString::fromLatin1(suffix));
    copies.append(folder + "/." + name + ".swp");
    copies.append(folder + "/." + name + ".Ab3dE9");
    const utimbuf old{time(nullptr) - 30 * 86400, time(nullptr) - 30 * 86400};
    for (const QString& copy : copies) {
        WriteFileBytes(copy, "a copy: " + QFile::encodeName(copy));
        utime(QFile::encodeName(copy).constData(), &old);
    }
    return copies;
}

// Permission bits do not stop root. While this lives, the process acts as an ordinary user
// (when started as root): real and effective ids and the groups change, so that both the
// kernel and access() answer as they do for a player. Folders the test uses must then be
// open to others (QTemporaryDir makes 0700).
class TUnprivileged
{
public:
    TUnprivileged()
    {
        if (geteuid() != 0)
            return;
        FGroupCount = getgroups(int(std::size(FGroups)), FGroups);
        // Refused groups change nothing: without the right to set them there is nothing to
        // give back either.
        if (FGroupCount < 0 || setgroups(0, nullptr) != 0)
            return;
        FActive = setresgid(NobodyId, NobodyId, 0) == 0 && setresuid(NobodyId, NobodyId, 0) == 0;
        if (!FActive && (setresgid(0, 0, 0) != 0 || setgroups(size_t(FGroupCount), FGroups) != 0))
            qFatal("cannot return to the groups of root");
    }
    ~TUnprivileged()
    {
        if (FActive && (setresuid(0, 0, 0) != 0 || setresgid(0, 0, 0) != 0 ||
                        setgroups(size_t(FGroupCount), FGroups) != 0))
            qFatal("cannot return to root");
    }
    TUnprivileged(const TUnprivileged&) = delete;
    TUnprivileged& operator=(const TUnprivileged&) = delete;

    // False when running as root and the switch was refused: permission cases cannot be made.
    bool Works() const { return FActive || geteuid() != 0; }

    // The ordinary user, who must own what such a process keeps to itself.
    static uid_t UserId() { return geteuid() == 0 ? NobodyId : geteuid(); }
    // A program that the test starts runs as that user too (when the test runs as root). It
    // must be one that user can reach: see TReachableProgram.
    static void ApplyTo(QProcess& process)
    {
        if (geteuid() != 0)
            return;
        process.setChildProcessModifier([] {
            if (setgroups(0, nullptr) != 0 || setresgid(NobodyId, NobodyId, NobodyId) != 0 ||
                setresuid(NobodyId, NobodyId, NobodyId) != 0)
                _exit(126);
        });
    }

private:
    static constexpr uid_t NobodyId = 65534;
    bool FActive = false;
    gid_t FGroups[64] = {};
    int FGroupCount = 0;
};

// The ordinary user cannot start a program inside the build when a folder above it is root's
// alone (a checkout in root's home, or in a folder of mktemp -d). While this lives, a copy of
// the program stands in a folder open to everyone: in the temporary folder when that user
// can pass through it (TMPDIR may name one of root's own), in /tmp otherwise. Made and
// removed as root, before the switch of user and after it. The programs started this way
// read no file beside themselves: each is given its files by path.
class TReachableProgram
{
public:
    explicit TReachableProgram(const QString& program)
        : FDir(OpenFolder() + u'/' + QFileInfo(program).fileName() + QStringLiteral("-XXXXXX"))
    {
        const QFileDevice::Permissions everyone = QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                                  QFileDevice::ExeOwner | QFileDevice::ReadGroup |
                                                  QFileDevice::ExeGroup | QFileDevice::ReadOther |
                                                  QFileDevice::ExeOther;
        const QString copy = FDir.filePath(QFileInfo(program).fileName());
        if (FDir.isValid() && QFile::setPermissions(FDir.path(), everyone) &&
            QFile::copy(program, copy) && QFile::setPermissions(copy, everyone))
            FPath = copy;
    }
    TReachableProgram(const TReachableProgram&) = delete;
    TReachableProgram& operator=(const TReachableProgram&) = delete;

    // The copy of the program, under the program's own name; empty when it could not be made.
    QString Path() const { return FPath; }

private:
    static QString OpenFolder()
    {
        const QString temporary = QDir::tempPath();
        const TUnprivileged user;
        return access(QFile::encodeName(temporary).constData(), X_OK) == 0 ? temporary
                                                                           : QStringLiteral("/tmp");
    }

    QTemporaryDir FDir;
    QString FPath;
};

// A real refused write for anyone, root included: files may not grow past this many bytes,
// as on a full disk.
class TFileSizeLimit
{
public:
    explicit TFileSizeLimit(rlim_t bytes)
    {
        getrlimit(RLIMIT_FSIZE, &FOld);
        // Growing past the limit raises SIGXFSZ, which would end the test program.
        FOldHandler = std::signal(SIGXFSZ, SIG_IGN);
        rlimit limit = FOld;
        limit.rlim_cur = bytes;
        setrlimit(RLIMIT_FSIZE, &limit);
    }
    ~TFileSizeLimit()
    {
        setrlimit(RLIMIT_FSIZE, &FOld);
        std::signal(SIGXFSZ, FOldHandler);
    }
    TFileSizeLimit(const TFileSizeLimit&) = delete;
    TFileSizeLimit& operator=(const TFileSizeLimit&) = delete;

private:
    rlimit FOld{};
    void (*FOldHandler)(int) = SIG_DFL;
};

// A write in place keeps a pending copy in the user's local data folder. While this lives,
// that folder is a temporary one, open to the ordinary user that permission cases run as;
// programs started meanwhile inherit it.
class TLocalDataFolder
{
public:
    TLocalDataFolder()
    {
        QFile::setPermissions(FDir.path(), QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                               QFileDevice::ExeOwner | QFileDevice::ReadOther |
                                               QFileDevice::WriteOther | QFileDevice::ExeOther);
        qputenv("XDG_DATA_HOME", QFile::encodeName(FDir.path()));
    }
    ~TLocalDataFolder() { qunsetenv("XDG_DATA_HOME"); }
    TLocalDataFolder(const TLocalDataFolder&) = delete;
    TLocalDataFolder& operator=(const TLocalDataFolder&) = delete;

    QString Path() const { return FDir.path(); }

private:
    QTemporaryDir FDir;
};
