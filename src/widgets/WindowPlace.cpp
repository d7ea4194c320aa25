#include "widgets/WindowPlace.h"

#include <QEvent>
#include <QGuiApplication>
#include <QScreen>
#include <QSplitter>
#include <QTimer>
#include <QWidget>
#include <QWindow>

#include <algorithm>
#include <limits>

namespace {

using TState = TWindowBounds::TState;
constexpr int NotStored = TWindowBounds::NotStored;

// Frame borders as last seen on any framed window of the program: a window that is not on
// screen yet has no frame, and the window manager gives every window the same borders, so a
// window restored later starts at the right size straight away.
QMargins LastFrameMargins;

// A window manager that keeps a window off its place (a screen edge, a size it refuses) is
// not fought for long.
constexpr int MaxCorrections = 8;
constexpr int MaxWaitPolls = 50;
// Looks in a row that find the frame in its place before the window counts as placed.
constexpr int MatchingPolls = 5;

// Before the window manager has told any frame, a title bar this high is assumed.
constexpr int AssumedTitleBarHeight = 24;
// This much of the title bar's width, at least, must lie on a screen to grab it there.
constexpr int GrabbableWidth = 100;

int DistanceSquared(const QRect& area, const QPoint& point)
{
    const int dx = std::max({area.left() - point.x(), 0, point.x() - area.right()});
    const int dy = std::max({area.top() - point.y(), 0, point.y() - area.bottom()});
    return dx * dx + dy * dy;
}

// The window system's own answer; the widget's copy of it can lag behind.
QMargins FrameMargins(const QWidget& window)
{
    const QWindow* handle = window.windowHandle();
    return handle && window.isVisible() ? handle->frameMargins() : QMargins();
}

} // namespace

QRect TWindowPlace::OnScreen(const QRect& frame, int titleBarHeight)
{
    const QList<QScreen*> screens = QGuiApplication::screens();
    if (screens.isEmpty())
        return frame;
    const QRect titleBar(frame.topLeft(), QSize(frame.width(), std::max(titleBarHeight, 1)));
    const int grabbable = std::min(frame.width(), GrabbableWidth);
    QScreen* nearest = screens.first();
    int nearestDistance = std::numeric_limits<int>::max();
    for (QScreen* screen : screens) {
        const QRect shared = titleBar.intersected(screen->geometry());
        if (shared.height() == titleBar.height() && shared.width() >= grabbable)
            return frame;
        const int distance = DistanceSquared(screen->geometry(), titleBar.center());
        if (distance < nearestDistance) {
            nearestDistance = distance;
            nearest = screen;
        }
    }
    const QRect area = nearest->availableGeometry();
    QRect placed(frame.topLeft(), frame.size().boundedTo(area.size()));
    placed.moveLeft(std::clamp(placed.left(), area.left(), area.right() + 1 - placed.width()));
    placed.moveTop(std::clamp(placed.top(), area.top(), area.bottom() + 1 - placed.height()));
    return placed;
}

TWindowBounds TWindowPlace::Save(const QWidget& window)
{
    const Qt::WindowStates states = window.windowState();
    const TState state = states.testFlag(Qt::WindowFullScreen)  ? TState::FullScreen
                         : states.testFlag(Qt::WindowMaximized) ? TState::Maximized
                                                                : TState::Normal;
    const QWindow* handle = window.windowHandle();
    const bool shown = handle && window.isVisible();
    if (state != TState::Normal) {
        // The normal place beneath, in the frame the window manager gives a normal window.
        const QRect normal = window.normalGeometry().marginsAdded(LastFrameMargins);
        return {normal.top(), normal.left(), normal.width(), normal.height(), int(state)};
    }
    if (shown && !handle->frameMargins().isNull())
        LastFrameMargins = handle->frameMargins();
    const QRect frame = shown ? handle->frameGeometry() : window.frameGeometry();
    return {frame.top(), frame.left(), frame.width(), frame.height(), int(state)};
}

void TWindowPlace::Restore(QWidget& window, const TWindowBounds& bounds)
{
    // Made even when nothing is stored: a window shown again after a hide is put back where
    // it was left, which a dialog would otherwise not be (it centres itself on its owner at
    // every show unless the program moved it).
    auto* place = new TWindowPlace(window, bounds);
    place->Apply(false);
}

bool TWindowPlace::Placing(const QWidget& window)
{
    const auto* place = window.findChild<TWindowPlace*>(QString(), Qt::FindDirectChildrenOnly);
    return place && place->FPoll && !place->FDone;
}

QString TWindowPlace::SplitterSizes(const QSplitter& splitter)
{
    QStringList sizes;
    for (int size : splitter.sizes())
        sizes.append(QString::number(size));
    return sizes.join(u',');
}

void TWindowPlace::RestoreSplitter(QSplitter& splitter, const QString& sizes)
{
    const QStringList parts = sizes.split(u',');
    if (parts.size() != splitter.count())
        return;
    QList<int> values;
    for (const QString& part : parts) {
        bool isNumber = false;
        values.append(part.trimmed().toInt(&isNumber));
        if (!isNumber || values.last() <= 0)
            return;
    }
    splitter.setSizes(values);
}

bool TWindowPlace::HasPlace() const
{
    return FBounds.Top != NotStored || FBounds.Left != NotStored;
}

void TWindowPlace::Finish()
{
    if (FDone)
        return;
    FDone = true;
    if (FBounds.State == int(TState::Maximized))
        FWindow.setWindowState(FWindow.windowState() | Qt::WindowMaximized);
    else if (FBounds.State == int(TState::FullScreen))
        FWindow.setWindowState(FWindow.windowState() | Qt::WindowFullScreen);
}

TWindowPlace::TWindowPlace(QWidget& window, const TWindowBounds& bounds)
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
    const int titleBarHeight = margins.isNull() ? AssumedTitleBarHeight : margins.top();
    // The outer size stored, or the window's own where none is.
    const QSize outerNow = FWindow.size().grownBy(margins);
    QSize outer(FBounds.Width > 0 ? FBounds.Width : outerNow.width(),
                FBounds.Height > 0 ? FBounds.Height : outerNow.height());
    if (!placeNow) {
        if (HasPlace())
            outer =
                OnScreen(QRect(QPoint(FBounds.Left, FBounds.Top), outer), titleBarHeight).size();
        const QSize client = outer.shrunkBy(margins);
        if (FWindow.size() != client)
            FWindow.resize(client);
        return;
    }
    // Shown again still maximised or full screen: the window system keeps that place.
    if (FWindow.windowState() & (Qt::WindowMaximized | Qt::WindowFullScreen)) {
        Finish();
        return;
    }
    const TWindowBounds now = Save(FWindow);
    QRect target(HasPlace() ? QPoint(FBounds.Left, FBounds.Top) : QPoint(now.Left, now.Top), outer);
    if (HasPlace())
        target = OnScreen(target, titleBarHeight);
    if (!framed) {
        // Window managers take a position for the client area most reliably (a frame
        // position depends on the gravity they read at the first map).
        const QRect client = target.marginsRemoved(margins);
        if (FWindow.geometry() != client)
            FWindow.setGeometry(client);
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
    // Before the window is mapped (a window shown again) the frame is the one it had, and the
    // window manager has yet to place it; once mapped, it may still move the window where its
    // own placement wants it, so the frame must hold for a few looks before it counts.
    if (frame == target) {
        if (handle.isExposed() && ++FMatchingPolls >= MatchingPolls)
            Finish();
        return;
    }
    FMatchingPolls = 0;
    if (++FCorrections > MaxCorrections) {
        Finish();
        return;
    }
    FPending = target.marginsRemoved(measured);
    FWindow.setGeometry(FPending);
}

bool TWindowPlace::eventFilter(QObject* watched, QEvent* event)
{
    // Hidden by the program (a minimised window is hidden by the window system and keeps its
    // place there): the next show starts over from the place the window was left at, moves
    // and sizes the window manager made included.
    if (watched == &FWindow && event->type() == QEvent::Hide && !event->spontaneous() && FPoll) {
        FBounds = Save(FWindow);
        // The window system's last answer still holds the frame; the widget's copy of the
        // borders is not always up to date.
        const QWindow* handle = FWindow.windowHandle();
        if (FBounds.State == int(TState::Normal) && handle && !handle->frameMargins().isNull()) {
            const QRect frame = handle->frameGeometry();
            FBounds = {frame.top(), frame.left(), frame.width(), frame.height(), FBounds.State};
        }
        delete FPoll;
        FPoll = nullptr;
        FDone = false;
        FCorrections = 0;
        FPending = QRect();
        FWaitedPolls = 0;
        FMatchingPolls = 0;
    }
    if (watched == &FWindow && event->type() == QEvent::Show && !FDone && !FPoll) {
        FPolls = 0;
        // A dialog takes its own place (centred on its owner) only after this event; a
        // coordinate that is not stored keeps that place, so the other one waits for it.
        if (HasPlace())
            Apply(true);
        else
            QTimer::singleShot(0, this, [this] { Apply(true); });
        FPoll = new QTimer(this);
        FPoll->setInterval(FramingPollMs);
        connect(FPoll, &QTimer::timeout, this, [this] {
            if (!FDone)
                Apply(true);
            if (!FDone && ++FPolls >= MaxPolls)
                Finish();
            if (FDone)
                FPoll->stop();
        });
        FPoll->start();
    }
    return QObject::eventFilter(watched, event);
}
