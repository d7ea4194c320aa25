#pragma once

#include "core/settings/WindowBounds.h"

#include <QObject>
#include <QRect>

class QSplitter;
class QTimer;
class QWidget;

// Puts a window at its place as the settings keep it (TWindowBounds) and reads that place
// back. Restoring puts the frame back exactly there, also when the window manager only
// tells the frame's size once the window is on screen, as long as its title bar lands on a
// screen that is there now; otherwise the window goes whole onto the nearest screen at its
// stored size.
class TWindowPlace : public QObject
{
    Q_OBJECT

public:
    // How often the frame is looked at after a show (framing sends the window no event of its
    // own), and how many looks the window manager may take to frame the window and let it
    // take its place: counted in looks rather than by the clock, since a program busy for a
    // while (a loaded machine, a browser starting up) sees the frame only after the time
    // would have run out.
    static constexpr int FramingPollMs = 20;
    static constexpr int MaxPolls = 500;

    // The frame put where its title bar (titleBarHeight high) can be reached: as it is when
    // the bar lies on one of the screens there now, otherwise moved whole onto the screen
    // nearest to it, and made no larger than that screen's free area.
    static QRect OnScreen(const QRect& frame, int titleBarHeight);

    // The frame as the window manager has it (the client area while the window is unframed).
    static TWindowBounds Save(const QWidget& window);

    // Applies what is stored and keeps the rest as the window has it; call before the window
    // is first shown. The window owns the helper that finishes the
    // job once the frame is known.
    static void Restore(QWidget& window, const TWindowBounds& bounds);

    // Whether the window is still being put in its place after a show: until then its frame
    // is corrected, and only later moves and sizes are the user's own.
    static bool Placing(const QWidget& window);

    // A splitter's sizes as the settings keep them ("900,262"), and back: a text made for
    // another count of parts, or holding something not a positive number, changes nothing.
    static QString SplitterSizes(const QSplitter& splitter);
    static void RestoreSplitter(QSplitter& splitter, const QString& sizes);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    TWindowPlace(QWidget& window, const TWindowBounds& bounds);
    bool HasPlace() const;
    void Apply(bool placeNow);
    // Ends the corrections; a maximised or full-screen window gets its state only now, over
    // a normal place that is right.
    void Finish();

    QWidget& FWindow;
    TWindowBounds FBounds;
    // Corrections stop once the frame has been put right after the window manager framed
    // it, so later moves and sizes are the user's own.
    bool FDone = false;
    int FCorrections = 0;
    // The client geometry last asked for while framed, until the window has it.
    QRect FPending;
    int FWaitedPolls = 0;
    int FMatchingPolls = 0;
    // Looks at the frame until it is right: framing sends the window no event of its own.
    QTimer* FPoll = nullptr;
    // The looks since the show.
    int FPolls = 0;
};
