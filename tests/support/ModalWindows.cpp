/*
 * Watches the whole application for Show events, queues the top-level windows, and passes them to
 * the act from the event loop. The one-shot modal answers and the message box closer are both
 * built on this. An answer has no owner in the test that asks for it: it belongs to one shared
 * parent until it is used or dropped.
 */
#include "ModalWindows.h"

#include <QApplication>
#include <QEvent>

TShownWindows::TShownWindows(std::function<void(QWidget* window)> act, QObject* parent)
    : QObject(parent), FAct(std::move(act))
{
    qApp->installEventFilter(this);
}

TShownWindows::~TShownWindows()
{
    qApp->removeEventFilter(this);
}

void TShownWindows::Stop()
{
    FStopped = true;
    FWaiting.clear();
    qApp->removeEventFilter(this);
}

bool TShownWindows::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::Show && watched->isWidgetType()) {
        auto* widget = static_cast<QWidget*>(watched);
        if (widget->isWindow()) {
            FWaiting.append(widget);
            // One call is queued per window, but a single HandOver empties the list, so later
            // calls may find nothing to do.
            QMetaObject::invokeMethod(this, &TShownWindows::HandOver, Qt::QueuedConnection);
        }
    }
    return QObject::eventFilter(watched, event);
}

void TShownWindows::HandOver()
{
    // An act that opens a window and waits inside it hands that window over afterwards.
    if (FActing)
        return;
    FActing = true;
    // FStopped is read again each round because the act itself may call Stop, as TModalAnswer
    // does.
    while (!FStopped && !FWaiting.isEmpty()) {
        // The pointer turns null if the window was deleted while it waited; one hidden since then
        // is passed over too.
        const QPointer<QWidget> window = FWaiting.takeFirst();
        if (window && window->isVisible())
            FAct(window);
    }
    FActing = false;
}

namespace {

// Parent of the answers not used yet, so that a test's cleanup() can drop them all.
QObject& PendingAnswers()
{
    static QObject* const pending = new QObject(qApp);
    return *pending;
}

// Answers the first modal window tryAnswer takes, then goes.
class TModalAnswer : public TShownWindows
{
public:
    explicit TModalAnswer(std::function<bool(QWidget* modal)> tryAnswer)
        : TShownWindows(
              [this, tryAnswer = std::move(tryAnswer)](QWidget* window) {
                  if (window != QApplication::activeModalWidget() || !tryAnswer(window))
                      return;
                  Stop();
                  // This lambda is the FAct that HandOver is still running, so the object must
                  // outlive the call; deleteLater leaves the deletion to the event loop.
                  deleteLater();
              },
              &PendingAnswers())
    {}
};

} // namespace

void WhenModalMatches(std::function<bool(QWidget* modal)> tryAnswer)
{
    new TModalAnswer(std::move(tryAnswer));
}

void ForgetModalAnswers()
{
    qDeleteAll(PendingAnswers().children());
}

TMessageBoxCloser::TMessageBoxCloser()
    : FBoxes([this](QMessageBox& box) {
          Shown.append({box.windowTitle(), box.text(), box.icon(), box.textFormat()});
          box.reject();
      })
{}
