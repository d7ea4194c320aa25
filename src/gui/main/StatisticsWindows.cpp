/*
 * Makes two windows on demand and connects them to the workspace's data. The analysis window
 * fetches its counts through a callback and is told when a restore or merge has replaced them,
 * while the session window is handed each journaled kill as it happens. An empty pointer means the
 * window must be made and wired; a filled one means it is only shown again.
 */
#include "gui/main/StatisticsWindows.h"

#include "core/Workspace.h"
#include "core/counting/KillRecorder.h"
#include "core/service/DataService.h"
#include "gui/analysis/DlgAnalyze.h"
#include "gui/session/DlgSession.h"
#include "widgets/UserAction.h"

#include <QLabel>
#include <QStatusBar>

TStatisticsWindows::TStatisticsWindows(TWorkspace& workspace, QWidget& owner, QStatusBar& statusBar)
    : FWorkspace(workspace), FOwner(owner), FStatusBar(statusBar)
{}

TStatisticsWindows::~TStatisticsWindows()
{
    // Close fixes the order, analysis first; the members left to themselves would go the other way
    // round. After an earlier Close this does nothing.
    Close();
}

void TStatisticsWindows::ShowAnalysis()
{
    if (!FAnalyze) {
        TDataService& service = FWorkspace.Service();
        FAnalyze = std::make_unique<TDlgAnalyze>(
            FWorkspace.Settings(), FWorkspace.Zones(), [&service] { return service.Counts(); },
            &FOwner);
        // The rows stay as the player opened or refreshed them while hunting; counts that
        // replaced the files' whole (a restore, a merge) are shown at once.
        TDlgAnalyze* analyze = FAnalyze.get();
        ConnectUserAction(&service, &TDataService::RestoreFinished, analyze,
                          [analyze] { analyze->CountsChanged(); });
        ConnectUserAction(&service, &TDataService::MergeFinished, analyze,
                          [analyze] { analyze->CountsChanged(); });
    } else {
        // Single kills do not refresh the kept window, so asking for it again does.
        FAnalyze->FillAnalysis();
    }
    FAnalyze->show();
    FAnalyze->raise();
    FAnalyze->activateWindow();
}

void TStatisticsWindows::ShowSession()
{
    if (!FSession) {
        FSession =
            std::make_unique<TDlgSession>(FWorkspace.Settings(), FWorkspace.Service(),
                                          FWorkspace.Clock(), FWorkspace.SessionStart(), &FOwner);
        ConnectUserAction(&FWorkspace.Recorder(), &TKillRecorder::KillRecorded, FSession.get(),
                          [session = FSession.get()](const TKillOutcome& outcome) {
                              // A kill that did not reach the journal is left out, so the session
                              // does not run ahead of what was recorded.
                              if (outcome.Journaled)
                                  session->AddKill(outcome.Kill);
                          });
        // The status bar owns this label, so it stays when the session window goes.
        auto* goal = new QLabel(&FStatusBar);
        goal->setObjectName(QStringLiteral("LblGoalStatus"));
        goal->setTextFormat(Qt::PlainText);
        FStatusBar.addPermanentWidget(goal);
        QObject::connect(FSession.get(), &TDlgSession::GoalProgressChanged, goal, &QLabel::setText);
    }
    FSession->show();
    FSession->raise();
    FSession->activateWindow();
}

void TStatisticsWindows::Close()
{
    // Without a close before, the analysis window still saves its own settings here.
    FAnalyze.reset();
    FSession.reset();
}
