#pragma once

#include <QString>

#include <functional>

class QWidget;

// Runs what a user action or an event of the window system sets off. An error it raises ends
// there: it is shown in a plain message box over parent, and no exception goes on into Qt's
// event dispatch, which does not support them. True when the action ran to its end.
bool RunUserAction(QWidget* parent, const std::function<void()>& action);

// As RunUserAction, but the error's text goes to show (a status bar, a warning line) instead
// of a box that would stand in the way.
bool RunUserAction(const std::function<void(const QString&)>& show,
                   const std::function<void()>& action);
