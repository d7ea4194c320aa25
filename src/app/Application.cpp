#include "app/Application.h"

#include "core/ProgramName.h"
#include "gui/widgets/PlainMessageBox.h"
#include "gui/widgets/ProgramIcon.h"

#include <exception>
#include <unistd.h>

TApplication::TApplication(int& argc, char** argv) : QApplication(argc, argv)
{
    setWindowIcon(ProgramIcon());
}

bool TApplication::notify(QObject* receiver, QEvent* event)
{
    try {
        return QApplication::notify(receiver, event);
    } catch (const std::exception& error) {
        ShowError(QString::fromUtf8(error.what()));
    } catch (...) {
        ShowError(tr("An unknown error occurred."));
    }
    return false;
}

void TApplication::PrepareBrowserEngine()
{
    if (geteuid() == 0)
        qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
}

void TApplication::ShowError(const QString& message)
{
    ShowPlainMessage(activeWindow(), QMessageBox::Critical, ProgramTitle(), message);
}
