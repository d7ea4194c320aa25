#include "gui/widgets/WindowPlace.h"

#include <QEvent>
#include <QTimer>
#include <QWidget>
#include <QWindow>

namespace {

// Frame borders as last seen on any framed window of the program: a window that is not on
// screen yet has no frame, and the window manager gives every window the same borders, so a
// window restored later starts at the right size straight away.
QMargins LastFrameMargins;

// How long after the show the window manager may take to frame the window, and how often
// the frame is looked at meanwhile: framing sends the window no event of its own.
constexpr int FramingTimeoutMs = 10000;
constexpr int FramingPollMs = 20;
// A window manager that keeps a window off its place (a screen edge, a size it refuses) is
// not fought for long.
constexpr int MaxCorrections = 8;
constexpr int MaxWaitPolls = 50;

// The window system's own answer; the widget's copy of it can lag behind.
QMargins FrameMargins(const QWidget& window)
{
    const QWindow* handle = window.windowHandle();
    return handle && window.isVisible() ? handle->frameMargins() : QMargins();
}

} // namespace

TWindowPlace::TBounds TWindowPlace::Save(const QWidget& window)
{
    const QWindow* handle = window.windowHandle();
    const QRect frame =
        handle && window.isVisible() ? handle->frameGeometry() : window.frameGeometry();
    return {frame.top(), frame.left(), frame.width(), frame.height()};
}

void TWindowPlace::Restore(QWidget& window, const TBounds& bounds)
{
    if (bounds.Top <= 0 && bounds.Left <= 0 && bounds.Width <= 0 && bounds.Height <= 0)
        return;
    auto* place = new TWindowPlace(window, bounds);
    place->Apply(false);
}

TWindowPlace::TWindowPlace(QWidget& window, const TBounds& bounds)
    : QObject(&window), FWindow(window), FBounds(bounds)
{
    FWindow.installEventFilter(this);
}

void TWindowPlace::Apply(bool placeNow)
{
    QMargins margins = FrameMargins(FWindow);
    const bool framed = !margins.isNull();
    if (framed)
        LastFrameMargins = margins;
    else
        margins = LastFrameMargins;
    // The client area gets the stored outer size less the frame; a value that is not
    // stored keeps what the window has.
    QSize client = FWindow.size();
    if (FBounds.Width > 0)
        client.setWidth(FBounds.Width - margins.left() - margins.right());
    if (FBounds.Height > 0)
        client.setHeight(FBounds.Height - margins.top() - margins.bottom());
    if (!placeNow) {
        if (FWindow.size() != client)
            FWindow.resize(client);
        return;
    }
    const TBounds now = Save(FWindow);
    QPoint place(now.Left, now.Top);
    if (FBounds.Left > 0)
        place.setX(FBounds.Left);
    if (FBounds.Top > 0)
        place.setY(FBounds.Top);
    if (!framed) {
        // Window managers take a position for the client area most reliably (a frame
        // position depends on the gravity they read at the first map).
        const QRect target(place + QPoint(margins.left(), margins.top()), client);
        if (FWindow.geometry() != target)
            FWindow.setGeometry(target);
        return;
    }
    // A correction asked for is given time to arrive before the frame is measured again.
    if (!FPending.isNull() && FWindow.geometry() != FPending && ++FWaitedPolls < MaxWaitPolls)
        return;
    FPending = QRect();
    FWaitedPolls = 0;
    // Framed: the borders are measured from one answer of the window system (frame and
    // client together), so a scale factor's fractions of a pixel come out as they are; and
    // an answer from the middle of a change (a frame that does not hold its client) waits.
    const QWindow& handle = *FWindow.windowHandle();
    const QRect frame = handle.frameGeometry();
    const QRect inner = handle.geometry();
    if (!frame.contains(inner) || inner.width() < frame.width() / 2 ||
        inner.height() < frame.height() / 2)
        return;
    const QMargins measured(inner.left() - frame.left(), inner.top() - frame.top(),
                            frame.right() - inner.right(), frame.bottom() - inner.bottom());
    const int outerWidth = FBounds.Width > 0 ? FBounds.Width : frame.width();
    const int outerHeight = FBounds.Height > 0 ? FBounds.Height : frame.height();
    if (frame == QRect(place, QSize(outerWidth, outerHeight))) {
        FDone = true;
        return;
    }
    if (++FCorrections > MaxCorrections) {
        FDone = true;
        return;
    }
    FPending = QRect(place + QPoint(measured.left(), measured.top()),
                     QSize(outerWidth - measured.left() - measured.right(),
                           outerHeight - measured.top() - measured.bottom()));
    FWindow.setGeometry(FPending);
}

bool TWindowPlace::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == &FWindow && event->type() == QEvent::Show && !FDone && !FPoll) {
        // A dialog takes its own place (centred on its owner) only after this event; a
        // coordinate that is not stored keeps that place, so the other one waits for it.
        if (FBounds.Left > 0 && FBounds.Top > 0)
            Apply(true);
        else
            QTimer::singleShot(0, this, [this] { Apply(true); });
        FPoll = new QTimer(this);
        FPoll->setInterval(FramingPollMs);
        connect(FPoll, &QTimer::timeout, this, [this] {
            if (!FDone)
                Apply(true);
            if (FDone)
                FPoll->stop();
        });
        FPoll->start();
        QTimer::singleShot(FramingTimeoutMs, this, [this] { FDone = true; });
    }
    return QObject::eventFilter(watched, event);
}
