#pragma once

#include <QObject>
#include <QRect>

class QTimer;
class QWidget;

// A window's place as the settings keep it: the outer frame's top, left, width and height,
// title bar and borders included. Restoring puts the frame back exactly there, also when the
// window manager only tells the frame's size once the window is on screen.
class TWindowPlace : public QObject
{
    Q_OBJECT

public:
    struct TBounds
    {
        int Top = 0;
        int Left = 0;
        int Width = 0;
        int Height = 0;
    };

    // The frame as the window manager has it (the client area while the window is unframed).
    static TBounds Save(const QWidget& window);

    // Applies each stored value greater than 0 and keeps the others as the window has them;
    // call before the window is first shown. The window owns the helper that finishes the
    // job once the frame is known.
    static void Restore(QWidget& window, const TBounds& bounds);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    TWindowPlace(QWidget& window, const TBounds& bounds);
    void Apply(bool placeNow);

    QWidget& FWindow;
    TBounds FBounds;
    // Corrections stop once the frame has been put right after the window manager framed
    // it, so later moves and sizes are the user's own.
    bool FDone = false;
    int FCorrections = 0;
    // The client geometry last asked for while framed, until the window has it.
    QRect FPending;
    int FWaitedPolls = 0;
    // Looks at the frame until it is right: framing sends the window no event of its own.
    QTimer* FPoll = nullptr;
};
