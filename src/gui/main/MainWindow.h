#pragma once

#include "gui/main/MainCommands.h"

#include <QMainWindow>
#include <QString>

#include <functional>
#include <memory>

class QDialog;
class QSplitter;
class QStatusBar;
class QWebEngineProfile;
class TSettings;
class TStatisticsWindows;
class TCubeRun;
class TMouseHistoryButtons;
struct TKillOutcome;
struct TPageDocument;
struct TPageRead;
struct TRestoreOutcome;
class TWebBrowser;
class TWorkspace;
class TZoneList;
class TZonePanels;

// The program's main window: the embedded game browser, the browser bar, the side panel
// with quick links and hunting lists, and the menus. It works on the workspace it is given,
// owns the analysis and session windows for the whole run, and reacts to every page the
// browser completes.
class TMainWindow : public QMainWindow
{
    Q_OBJECT

public:
    // The workspace must outlive the window; profile is the browser storage (nullptr: an
    // off-the-record one of the browser's own).
    explicit TMainWindow(TWorkspace& workspace, QWebEngineProfile* profile = nullptr,
                         QWidget* parent = nullptr);
    ~TMainWindow() override;

    void RefreshActionStates();
    // A character page: the kill recorder reads it; the panel and the actions follow it.
    void ReadLocationPage(const TPageRead& text, const TPageDocument& document);
    // A failure that must not stop play (a kill that could not be saved): shown in the
    // status bar and on the side panel's warning line, which stays until cleared.
    void ShowKillWarning(const QString& text);
    void ShowZone(const QString& zoneName, const QString& creatureName);
    // True while a recycle run is between its dialog and its last request.
    bool CubeRunActive() const;

    // The page-load handler: runs for every completed document, frames included; loadId
    // numbers the top document's load the document belongs to.
    void OnPageCompleted(const QString& url, bool topDocument, quint64 loadId);

protected:
    bool event(QEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    friend class TestMainWindow;

    // The commands with a handler of the window's own; the command table wires the others.
    void ConnectCommands();
    void ApplySavedBounds();
    // The dialog is made from the arguments and the window as its owner.
    template <class TDialog, class TFill, class... TArguments>
    void ShowModalDialog(TFill&& fill, TArguments&&... arguments);
    // What a page or a kill raises must not interrupt the player: told in the status bar.
    void RunInStatusBar(const std::function<void()>& work);
    // The warning line follows what became of each kill a page announced.
    void KillRecorded(const TKillOutcome& outcome);
    // The restored settings reach the window, and what reopening the journal had to tell.
    void RestoreFinished(const TRestoreOutcome& outcome);
    // What must reach the files (the last kills, a restore under way) gets there before the
    // window closes; a wait longer than a moment is said.
    void WaitForTheFiles();
    std::unique_ptr<QDialog> ShowSavingNotice();

    void ActPageSourceExecute();
    void ActOptionsExecute();
    void ActInventoryListExecute();

    TWorkspace& FWorkspace;
    TSettings* FSettings;
    TMainCommands FCommands;
    // Gone in the order opposite to this one, before the child widgets they work on.
    std::unique_ptr<TZoneList> FZoneNames;
    std::unique_ptr<TStatisticsWindows> FStatisticsWindows;
    std::unique_ptr<TZonePanels> FPanels;
    std::unique_ptr<TCubeRun> FCubeRun;
    std::unique_ptr<TMouseHistoryButtons> FMouseHistoryButtons;
    QString FCharName;
    bool FPasswordNotKeptTold = false;
    bool FClosing = false;

    TBrowserBar* FBrowserBar = nullptr;
    QSplitter* FSplitter = nullptr;
    TWebBrowser* FBrowser = nullptr;
    TSidePanel* FSidePanel = nullptr;
    QStatusBar* FStatusBar = nullptr;
};
