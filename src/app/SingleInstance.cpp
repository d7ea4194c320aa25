#include "app/SingleInstance.h"

#include <QCryptographicHash>
#include <QDeadlineTimer>
#include <QDir>
#include <QFileInfo>
#include <QLocalServer>
#include <QLocalSocket>
#include <QThread>
#include <QWidget>

namespace {

const QByteArray HandOverRequest = QByteArrayLiteral("front\n");
constexpr int AnswerMs = 5000;

QString CanonicalFolder(const QString& folder)
{
    const QString canonical = QFileInfo(folder).canonicalFilePath();
    return canonical.isEmpty() ? QFileInfo(folder).absoluteFilePath() : canonical;
}

// Socket names live in one folder for all programs: the folder's path, hashed, tells the
// programs of different files apart.
QString ServerName(const QString& folder)
{
    const QByteArray hash =
        QCryptographicHash::hash(folder.toUtf8(), QCryptographicHash::Sha256).toHex().left(24);
    return QStringLiteral("QuillmoorLogger-") + QString::fromLatin1(hash);
}

} // namespace

TSingleInstance::TSingleInstance(const QString& filesFolder, QObject* parent)
    : QObject(parent), FFolder(CanonicalFolder(filesFolder)),
      FLock(FFolder + QStringLiteral("/QuillmoorLogger.lock"))
{
    // A lock lives as long as its program: never taken over for its age, only when the
    // program that made it is gone.
    FLock.setStaleLockTime(0);
}

TSingleInstance::~TSingleInstance() = default;

QString TSingleInstance::LockFileName() const
{
    return FLock.fileName();
}

bool TSingleInstance::Claim()
{
    if (!FLock.tryLock(0))
        return FLock.error() != QLockFile::LockFailedError;
    FServer = new QLocalServer(this);
    FServer->setSocketOptions(QLocalServer::UserAccessOption);
    const QString name = ServerName(FFolder);
    // The socket of a program that was killed is still there; the lock says it is unused.
    QLocalServer::removeServer(name);
    connect(FServer, &QLocalServer::newConnection, this, &TSingleInstance::Connected);
    FServer->listen(name);
    return true;
}

bool TSingleInstance::HandOver()
{
    // The running program listens right after it took the lock; give it that moment.
    const QDeadlineTimer deadline(AnswerMs);
    QLocalSocket socket;
    for (;;) {
        socket.connectToServer(ServerName(FFolder));
        if (socket.waitForConnected(int(deadline.remainingTime())))
            break;
        if (deadline.hasExpired())
            return false;
        QThread::msleep(50);
    }
    socket.write(HandOverRequest);
    if (!socket.waitForBytesWritten(int(deadline.remainingTime())))
        return false;
    socket.disconnectFromServer();
    return true;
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

void TSingleInstance::Connected()
{
    while (QLocalSocket* socket = FServer->nextPendingConnection()) {
        connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
        const auto readRequest = [this, socket] {
            if (!socket->canReadLine())
                return;
            if (socket->readLine() == HandOverRequest)
                emit HandedOver();
            socket->disconnectFromServer();
        };
        connect(socket, &QLocalSocket::readyRead, this, readRequest);
        readRequest();
    }
}
