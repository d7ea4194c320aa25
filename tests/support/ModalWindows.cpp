/*
 * Answers or closes windows from 20 ms timers, which keep firing inside the event loop that a
 * modal window runs while the call that opened it is blocked.
 */
#include "ModalWindows.h"

#include <QApplication>
#include <QTimer>

void WhenModalMatches(std::function<bool(QWidget* modal)> tryAnswer)
{
    auto* timer = new QTimer(qApp);
    timer->setInterval(20);
    QObject::connect(timer, &QTimer::timeout, timer, [timer, tryAnswer = std::move(tryAnswer)] {
        QWidget* modal = QApplication::activeModalWidget();
        if (!modal || !modal->isVisible())
            return;
        // Stopped first: an answer may open the next modal window and wait inside it.
        timer->stop();
        if (tryAnswer(modal))
            timer->deleteLater();
        else
            timer->start();
    });
    timer->start();
}

TMessageBoxCloser::TMessageBoxCloser()
{
    connect(&FTimer, &QTimer::timeout, this, [this] {
        for (QWidget* widget : QApplication::topLevelWidgets()) {
            auto* box = qobject_cast<QMessageBox*>(widget);
            if (!box || !box->isVisible() || FClosed.contains(box))
                continue;
            // Noted before reject(), so a later tick skips this box. The QPointer turns null once
            // a box is destroyed, so a new box at the same address counts as new.
            FClosed << box;
            Shown.append({box->windowTitle(), box->text(), box->icon(), box->textFormat()});
            box->reject();
        }
    });
    FTimer.start(20);
}
