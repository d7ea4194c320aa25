#pragma once

#include <QObject>
#include <QString>
#include <QWidget>

#include <functional>
#include <type_traits>
#include <utility>

// Runs what a user action or an event of the window system sets off. An error it raises ends
// there: it is shown in a plain message box over parent, and no exception goes on into Qt's
// event dispatch, which does not support them. True when the action ran to its end.
bool RunUserAction(QWidget* parent, const std::function<void()>& action);

// As RunUserAction, but the error's text goes to show (a status bar, a warning line) instead
// of a box that would stand in the way.
bool RunUserAction(const std::function<void(const QString&)>& show,
                   const std::function<void()>& action);

// The one way a button, an action or a dialog's control is wired to code that may raise:
// whatever the handler raises is shown over window (the receiver, which also ends the
// connection when it goes), never left to Qt's event dispatch.
template <class TSender, class TSignal, class THandler>
QMetaObject::Connection ConnectUserAction(TSender* sender, TSignal signal, QWidget* window,
                                          THandler handler)
{
    // A handler may leave out what the signal tells.
    if constexpr (std::is_invocable_v<const THandler&>) {
        return QObject::connect(sender, signal, window, [window, handler = std::move(handler)] {
            RunUserAction(window, [&] { handler(); });
        });
    } else {
        return QObject::connect(sender, signal, window,
                                [window, handler = std::move(handler)](const auto&... arguments) {
                                    RunUserAction(window, [&] { handler(arguments...); });
                                });
    }
}
