#pragma once

#include <QMessageBox>
#include <QPointer>
#include <QTimer>
#include <QWidget>

#include <functional>

// A modal window runs its own event loop inside the call that opens it, so a test answers
// it from a timer. tryAnswer is offered each visible modal window until it returns true.
void WhenModalMatches(std::function<bool(QWidget* modal)> tryAnswer);

// Runs answer once, on the next visible modal window that is a T.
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

struct TShownBox
{
    QString Title;
    QString Text;
    QMessageBox::Icon Icon = QMessageBox::NoIcon;
    Qt::TextFormat Format = Qt::AutoText;
};

// Closes every message box that shows while it lives, modal or not, and notes each once.
class TMessageBoxCloser : public QObject
{
public:
    TMessageBoxCloser();

    QList<TShownBox> Shown;

private:
    QTimer FTimer;
    QList<QPointer<QMessageBox>> FClosed;
};
