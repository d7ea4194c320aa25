/*
 * Sets up the application object with its icon and turns exceptions from event handlers into
 * message boxes. PrepareBrowserEngine has to run before the browser engine starts; main calls it
 * even before constructing the object.
 */
#include "platform/Application.h"

#include "platform/PlainMessageBox.h"

#include <exception>
#include <unistd.h>

TApplication::TApplication(int& argc, char** argv) : QApplication(argc, argv)
{
    setWindowIcon(ProgramIcon());
}

QIcon TApplication::ProgramIcon()
{
    // The resource lives in the static library; naming it keeps the linker from dropping it.
    Q_INIT_RESOURCE(ProgramIcon);
    QIcon icon(QStringLiteral(":/icons/quillmoor-logger.svg"));
    for (int size : {16, 22, 24, 32, 48, 64, 128, 256})
        icon.addFile(QStringLiteral(":/icons/quillmoor-logger-%1.png").arg(size),
                     QSize(size, size));
    return icon;
}

bool TApplication::notify(QObject* receiver, QEvent* event)
{
    // Qt does not support exceptions passing through its event loop, so they end here and the
    // event counts as not handled.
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
    // Chromium refuses to run as root with its sandbox on.
    if (geteuid() == 0)
        qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
}

void TApplication::ShowError(const QString& message)
{
    ShowPlainMessage(activeWindow(), QMessageBox::Critical, ProgramTitle(), message);
}
