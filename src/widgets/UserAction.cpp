/*
 * Runs an action inside a catch-all and turns an exception into a message and a false result; the
 * overload with a parent only supplies the message box.
 */
#include "widgets/UserAction.h"

#include "core/ProgramName.h"
#include "widgets/PlainMessageBox.h"

#include <QCoreApplication>

#include <exception>

bool RunUserAction(const std::function<void(const QString&)>& show,
                   const std::function<void()>& action)
{
    try {
        action();
        return true;
    } catch (const std::exception& error) {
        // show must not throw: it runs inside the handler, where nothing here catches.
        show(QString::fromUtf8(error.what()));
    } catch (...) {
        show(QCoreApplication::translate("UserAction", "An unknown error occurred."));
    }
    return false;
}

bool RunUserAction(QWidget* parent, const std::function<void()>& action)
{
    return RunUserAction(
        [parent](const QString& message) {
            ShowPlainMessage(parent, QMessageBox::Critical, ProgramTitle(), message);
        },
        action);
}
