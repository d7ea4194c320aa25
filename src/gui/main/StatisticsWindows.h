#pragma once

#include <memory>

class QStatusBar;
class QWidget;
class TDlgAnalyze;
class TDlgSession;
class TWorkspace;

// The analysis and session windows of the main window: each made when it is first asked for,
// then kept (and brought to the front) for the whole run, so that what the player set in it
// stays. The session window follows every kill the journal takes, and its goal's progress
// stands in the status bar from its first showing on.
class TStatisticsWindows
{
public:
    // The workspace, the owner and its status bar must outlive this object.
    TStatisticsWindows(TWorkspace& workspace, QWidget& owner, QStatusBar& statusBar);
    ~TStatisticsWindows();
    TStatisticsWindows(const TStatisticsWindows&) = delete;
    TStatisticsWindows& operator=(const TStatisticsWindows&) = delete;

    void ShowAnalysis();
    void ShowSession();
    // Both windows go, each saving its own settings.
    void Close();
    // Null before the first showing and after Close.
    TDlgSession* Session() const { return FSession.get(); }

private:
    TWorkspace& FWorkspace;
    QWidget& FOwner;
    QStatusBar& FStatusBar;
    std::unique_ptr<TDlgAnalyze> FAnalyze;
    std::unique_ptr<TDlgSession> FSession;
};
