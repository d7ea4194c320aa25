#pragma once

#include <QList>
#include <QMessageBox>
#include <QObject>
#include <QPointer>
#include <QWidget>

#include <functional>

// Hands each window that shows while it lives to act, once the event loop the window shows in
// (a modal window's own) runs: in the show itself the window is not up yet. The windows are
// handed over one at a time; one that shows while act runs follows when it returns.
class TShownWindows : public QObject
{
public:
    explicit TShownWindows(std::function<void(QWidget* window)> act, QObject* parent = nullptr);
    ~TShownWindows() override;
    TShownWindows(const TShownWindows&) = delete;
    TShownWindows& operator=(const TShownWindows&) = delete;

    // Windows shown afterwards are no longer handed over; any still waiting are dropped.
    void Stop();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void HandOver();

    std::function<void(QWidget* window)> FAct;
    QList<QPointer<QWidget>> FWaiting;
    bool FActing = false;
    bool FStopped = false;
};

// A modal window runs its own event loop inside the call that opens it, so a test answers
// it from there. tryAnswer is offered each modal window that shows from now on until it
// returns true; an answer not used by the end of a test is dropped by ForgetModalAnswers.
void WhenModalMatches(std::function<bool(QWidget* modal)> tryAnswer);

// Runs answer once, on the next modal window that is a T.
template <class T> void WhenModalOf(std::function<void(T* modal)> answer)
{
    WhenModalMatches([answer = std::move(answer)](QWidget* modal) {
        T* typed = qobject_cast<T*>(modal);
        if (typed)
            answer(typed);
        return typed != nullptr;
    });
}

inline void WhenModal(std::function<void(QWidget* modal)> answer)
{
    WhenModalOf<QWidget>(std::move(answer));
}

// For a test's cleanup(): an answer left over by a failed test must not answer the next one.
void ForgetModalAnswers();

// Runs act on each window of T that shows while it lives; Shown counts them.
template <class T> class TEachShown : public TShownWindows
{
public:
    explicit TEachShown(std::function<void(T& window)> act)
        : TShownWindows([this, act = std::move(act)](QWidget* window) {
              if (T* typed = qobject_cast<T*>(window)) {
                  ++Shown;
                  act(*typed);
              }
          })
    {}

    int Shown = 0;
};

struct TShownBox
{
    QString Title;
    QString Text;
    QMessageBox::Icon Icon = QMessageBox::NoIcon;
    Qt::TextFormat Format = Qt::AutoText;
};

// Closes every message box that shows while it lives, modal or not, and notes each.
class TMessageBoxCloser
{
public:
    TMessageBoxCloser();

    QList<TShownBox> Shown;

private:
    TEachShown<QMessageBox> FBoxes;
};
