#pragma once

#include <QApplication>

// The application object. Errors never reach it: each is caught where the user action or the
// page load that raised it began, and shown there.
class TApplication : public QApplication
{
    Q_OBJECT

public:
    // Puts the program's icon on every window.
    TApplication(int& argc, char** argv);
};
