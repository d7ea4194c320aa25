#include "app/SingleInstance.h"

#include <QCryptographicHash>
#include <QDeadlineTimer>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QLocalServer>
#include <QLocalSocket>
#include <QThread>
#include <QTimer>
#include <QWidget>

#include <algorithm>
#include <sys/stat.h>
#include <unistd.h>

namespace {

const QByteArray HandOverRequest = QByteArrayLiteral("front\n");
const QByteArray HandOverAnswer = QByteArrayLiteral("in front\n");
constexpr int AnswerMs = 5000;

// A folder of this user alone: nobody else can put or take a name in it.
bool IsPrivateFolder(const QString& folder)
{
    struct stat info = {};
    return ::lstat(QFile::encodeName(folder).constData(), &info) == 0 && S_ISDIR(info.st_mode) &&
           info.st_uid == ::geteuid() && (info.st_mode & (S_IRWXG | S_IRWXO)) == 0;
}

// The folder's device and inode, whatever path leads to it. A folder that does not exist (yet)
// is known by its nearest existing parent and the rest of its path.
QString FolderKey(const QString& folder)
{
    QString path = QDir::cleanPath(QFileInfo(folder).absoluteFilePath());
    QString rest;
    struct stat info = {};
    while (::stat(QFile::encodeName(path).constData(), &info) != 0 && path != u'/') {
        const qsizetype slash = path.lastIndexOf(u'/');
        rest = path.mid(slash) + rest;
        path = slash == 0 ? QStringLiteral("/") : path.left(slash);
    }
    QString key =
        QStringLiteral("%1-%2").arg(quint64(info.st_dev), 0, 16).arg(quint64(info.st_ino), 0, 16);
    if (!rest.isEmpty())
        key += u'-' + QString::fromLatin1(
                          QCryptographicHash::hash(rest.toUtf8(), QCryptographicHash::Sha256)
                              .toHex()
                              .left(16));
    return key;
}

QString PrivateName(const QString& runtimeFolder, const QString& key, const QString& suffix)
{
    return runtimeFolder + QStringLiteral("/QuillmoorLogger-") + key + suffix;
}

QString SocketName(const QString& runtimeFolder, const QString& key)
{
    return PrivateName(runtimeFolder, key, QStringLiteral(".socket"));
}

std::unique_ptr<QLockFile> MakeLock(const QString& fileName)
{
    auto lock = std::make_unique<QLockFile>(fileName);
    // A lock lives as long as its program: never taken over for its age, only when the
    // program that made it is gone.
    lock->setStaleLockTime(0);
    return lock;
}

} // namespace

TSingleInstance::TSingleInstance(const QStringList& filesFolders, const QStringList& files,
                                 QObject* parent)
    : QObject(parent), FFiles(files)
{
    for (const QString& folder : filesFolders)
        FLocks.push_back({QDir::cleanPath(QFileInfo(folder).absoluteFilePath()), {}, {}, {}});
}

TSingleInstance::~TSingleInstance()
{
    Release();
}

QString TSingleInstance::RuntimeFolder(QString& problem)
{
    const QString given = qEnvironmentVariable("XDG_RUNTIME_DIR");
    if (!given.isEmpty() && IsPrivateFolder(given))
        return QDir::cleanPath(given);
    // Without a session's runtime folder (su, a service, a container), one of the user's own
    // in the temporary folder; a name someone else made there first is not used.
    const QString fallback =
        QDir::tempPath() + QStringLiteral("/QuillmoorLogger-runtime-%1").arg(::geteuid());
    ::mkdir(QFile::encodeName(fallback).constData(), S_IRWXU);
    if (IsPrivateFolder(fallback))
        return fallback;
    problem = QStringLiteral("no runtime folder of this user alone (XDG_RUNTIME_DIR is %1, and "
                             "%2 is not a folder of this user with mode 0700)")
                  .arg(given.isEmpty() ? QStringLiteral("not set") : given, fallback);
    return QString();
}

QString TSingleInstance::ServerName(const QString& runtimeFolder, const QString& filesFolder)
{
    return SocketName(runtimeFolder, FolderKey(filesFolder));
}

TSingleInstance::TClaim TSingleInstance::Claim()
{
    Release();
    FProblem.clear();
    FHeldFolder.clear();
    FHeldLockFileName.clear();
    FHeldServerName.clear();
    FHeldFile.clear();
    FHolder.clear();
    const QString runtimeFolder = RuntimeFolder(FProblem);
    if (runtimeFolder.isEmpty())
        return TClaim::Failed;
    for (TFolderLock& lock : FLocks)
        lock.Key = FolderKey(lock.Folder);
    // One lock per folder, however many names it was given under.
    std::vector<TFolderLock*> distinct;
    for (TFolderLock& lock : FLocks) {
        if (std::none_of(distinct.begin(), distinct.end(),
                         [&](const TFolderLock* other) { return other->Key == lock.Key; }))
            distinct.push_back(&lock);
    }
    for (TFolderLock* lock : distinct) {
        const auto heldBy = [&](const QLockFile& file) {
            FHeldFolder = lock->Folder;
            FHeldLockFileName = file.fileName();
            FHeldServerName = SocketName(runtimeFolder, lock->Key);
            Release();
            return TClaim::HeldByOther;
        };
        lock->Private = MakeLock(PrivateName(runtimeFolder, lock->Key, QStringLiteral(".lock")));
        if (!lock->Private->tryLock(0)) {
            if (lock->Private->error() == QLockFile::LockFailedError)
                return heldBy(*lock->Private);
            FProblem = QStringLiteral("%1 cannot be made").arg(lock->Private->fileName());
            Release();
            return TClaim::Failed;
        }
        // A folder that takes no lock (read-only, on a medium without locks) is covered by
        // the private lock alone, which the user's own programs all see.
        lock->Beside = MakeLock(lock->Folder + QStringLiteral("/QuillmoorLogger.lock"));
        if (!lock->Beside->tryLock(0)) {
            if (lock->Beside->error() == QLockFile::LockFailedError)
                return heldBy(*lock->Beside);
            lock->Beside.reset();
        }
    }
    // Held by a program of another runtime folder, user or computer, whose socket this start
    // cannot reach.
    if (!FFileHold.Take(FFiles)) {
        FHeldFile = FFileHold.HeldFile();
        FHeldFolder = QDir::cleanPath(QFileInfo(FHeldFile).absolutePath());
        FHolder = FFileHold.Holder();
        Release();
        return TClaim::HeldByOther;
    }
    Listen(runtimeFolder);
    return TClaim::Claimed;
}

QStringList TSingleInstance::LockFileNames() const
{
    QStringList names;
    for (const TFolderLock& lock : FLocks) {
        for (const auto* file : {lock.Private.get(), lock.Beside.get()}) {
            if (file)
                names << file->fileName();
        }
    }
    return names;
}

void TSingleInstance::Release()
{
    for (QLocalServer* server : FServers)
        delete server;
    FServers.clear();
    FFileHold.Release();
    for (TFolderLock& lock : FLocks) {
        lock.Beside.reset();
        lock.Private.reset();
    }
}

void TSingleInstance::Listen(const QString& runtimeFolder)
{
    QStringList names;
    for (const TFolderLock& lock : FLocks) {
        if (lock.Private)
            names << SocketName(runtimeFolder, lock.Key);
    }
    for (const QString& name : names) {
        auto* server = new QLocalServer(this);
        server->setSocketOptions(QLocalServer::UserAccessOption);
        FServers.push_back(server);
        // The socket of a program that was killed is still there; the lock says it is unused.
        QLocalServer::removeServer(name);
        connect(server, &QLocalServer::newConnection, this, [this, server] { Connected(server); });
        if (!server->listen(name))
            FProblem = QStringLiteral("%1 cannot be listened on (%2), so a later start cannot "
                                      "bring this window to the front")
                           .arg(name, server->errorString());
    }
}

bool TSingleInstance::HandOver()
{
    if (FHeldServerName.isEmpty())
        return false;
    // The running program listens right after it took the lock; give it that moment.
    const QDeadlineTimer deadline(AnswerMs);
    QLocalSocket socket;
    for (;;) {
        socket.connectToServer(FHeldServerName);
        if (socket.waitForConnected(int(deadline.remainingTime())))
            break;
        if (deadline.hasExpired())
            return false;
        QThread::msleep(50);
    }
    // The answer is waited for in an event loop, not by blocking, so that a window of this
    // process that holds the files can answer as well.
    QEventLoop loop;
    QByteArray answer;
    const auto read = [&] {
        answer += socket.readAll();
        if (answer.contains('\n') || socket.state() != QLocalSocket::ConnectedState)
            loop.quit();
    };
    connect(&socket, &QLocalSocket::readyRead, &loop, read);
    connect(&socket, &QLocalSocket::disconnected, &loop, read);
    QTimer::singleShot(int(deadline.remainingTime()), &loop, &QEventLoop::quit);
    socket.write(HandOverRequest);
    loop.exec();
    return answer == HandOverAnswer;
}

void TSingleInstance::BringToFrontOnHandOver(QWidget& window)
{
    connect(this, &TSingleInstance::HandedOver, &window, [&window] {
        window.setWindowState((window.windowState() & ~Qt::WindowMinimized) | Qt::WindowActive);
        window.show();
        window.raise();
        window.activateWindow();
    });
}

void TSingleInstance::Connected(QLocalServer* server)
{
    while (QLocalSocket* socket = server->nextPendingConnection()) {
        connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
        const auto readRequest = [this, socket] {
            if (!socket->canReadLine())
                return;
            if (socket->readLine() == HandOverRequest) {
                emit HandedOver();
                socket->write(HandOverAnswer);
            }
            socket->disconnectFromServer();
        };
        connect(socket, &QLocalSocket::readyRead, this, readRequest);
        readRequest();
    }
}
