/*
 * Sets the icon at construction and, for effective user id 0, an environment variable that Qt
 * WebEngine reads when it starts.
 */
#include "app/Application.h"

#include "widgets/ProgramIcon.h"

#include <unistd.h>

TApplication::TApplication(int& argc, char** argv) : QApplication(argc, argv)
{
    setWindowIcon(ProgramIcon());
}

void TApplication::PrepareBrowserEngine()
{
    if (geteuid() == 0)
        qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
}
