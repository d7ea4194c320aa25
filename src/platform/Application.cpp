#include "platform/Application.h"

#include "platform/PlainMessageBox.h"

#include <exception>
#include <unistd.h>

TApplication::TApplication(int& argc, char** argv) : QApplication(argc, argv) {}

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
    ShowPlainMessage(activeWindow(), QMessageBox::Critical, applicationDisplayName(), message);
}
