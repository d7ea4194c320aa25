#pragma once

#include "MemorySecretStore.h"
#include "core/Workspace.h"
#include "gui/main/MainWindow.h"

#include <QEventLoop>

class THuntingFiles;

// The program's workspace and main window on the files, shown at the window's designed size
// and settled (the files opened, the failed start page and the first paints over), with the
// page-load handler's hand-over of a location page.
class THuntingWindow
{
public:
    // The files must outlive the window.
    explicit THuntingWindow(const THuntingFiles& files);

    TWorkspace& Workspace() { return FWorkspace; }
    TMainWindow& Window() { return FWindow; }

    // One location page of a kill loaded, as the page-load handler hands it over; returns
    // once the window has done all it does with the kill's outcome. False when the outcome
    // did not come within two minutes.
    bool Kill(int zone, int creature);
    // Runs the event loop until the data service has run every job asked for (the day's
    // backup after a kill among them) and its outcomes are handed over. False when that
    // took more than two minutes.
    bool WaitUntilServiceIdle();

    // Runs the event loop for that long.
    static void RunEventsFor(int ms);

private:
    const THuntingFiles& FFiles;
    TMemorySecretStore FSecrets;
    TWorkspace FWorkspace;
    TMainWindow FWindow;
    QEventLoop FLoop;
    quint64 FLoadId = 0;
};
