/*
 * Carries a closing signal out of the handler into the event loop, where SignalArrived may use Qt
 * freely. The socket pair is shared by the whole process, since a handler is given no object to
 * work on.
 */
#include "app/SignalCloser.h"

#include "core/Error.h"

#include <QCoreApplication>
#include <QSocketNotifier>
#include <QWidget>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <sys/socket.h>
#include <unistd.h>

namespace {

const int ClosingSignals[] = {SIGTERM, SIGINT, SIGHUP};

// [0] is written by the handler, [1] read by the event loop.
int SignalSockets[2] = {-1, -1};

extern "C" void WriteSignalByte(int)
{
    // The write may change errno under the code that was interrupted, so it is put back.
    const int savedErrno = errno;
    const char byte = 1;
    [[maybe_unused]] const ssize_t written = ::write(SignalSockets[0], &byte, 1);
    errno = savedErrno;
}

} // namespace

TSignalCloser::TSignalCloser(QWidget& window, QObject* parent) : QObject(parent), FWindow(window)
{
    if (SignalSockets[0] >= 0)
        throw TError(QStringLiteral("Signal handling is already installed"));
    // Non-blocking at both ends: the handler cannot stall on a full buffer, and the reading loop
    // ends once the socket is empty.
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0, SignalSockets) != 0)
        throw TError(QStringLiteral("Unable to create the signal socket pair: %1")
                         .arg(QString::fromLocal8Bit(std::strerror(errno))));
    FNotifier = new QSocketNotifier(SignalSockets[1], QSocketNotifier::Read, this);
    connect(FNotifier, &QSocketNotifier::activated, this, &TSignalCloser::SignalArrived);

    // The handlers go in last, when the sockets they write to exist.
    struct sigaction action = {};
    action.sa_handler = WriteSignalByte;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (const int signal : ClosingSignals)
        ::sigaction(signal, &action, nullptr);
}

TSignalCloser::~TSignalCloser()
{
    // Default handling returns before the sockets close, and the notifier goes before the
    // descriptor it watches.
    struct sigaction action = {};
    action.sa_handler = SIG_DFL;
    sigemptyset(&action.sa_mask);
    for (const int signal : ClosingSignals)
        ::sigaction(signal, &action, nullptr);
    delete FNotifier;
    ::close(SignalSockets[0]);
    ::close(SignalSockets[1]);
    SignalSockets[0] = SignalSockets[1] = -1;
}

void TSignalCloser::SignalArrived()
{
    char bytes[16];
    // Empties the socket, so several signals waiting together lead to one close.
    while (::read(SignalSockets[1], bytes, sizeof bytes) > 0) {
    }
    // A modal dialog keeps a loop of its own running; quitting ends every loop once the
    // window has gone through its shut-down.
    if (FWindow.close())
        QCoreApplication::quit();
}
