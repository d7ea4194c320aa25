#pragma once

#include <QApplication>

// The application object. An error that escapes an event handler is the program's way to
// report a failure: it is shown in a message box and the program goes on.
class TApplication : public QApplication
{
    Q_OBJECT

public:
    // Puts the program's icon on every window.
    TApplication(int& argc, char** argv);

    bool notify(QObject* receiver, QEvent* event) override;

    // Call before the application object is made. The browser engine's sandbox cannot run
    // for the superuser (containers, CI); it is switched off then and only then.
    static void PrepareBrowserEngine();

private:
    static void ShowError(const QString& message);
};
