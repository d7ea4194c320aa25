#include "gui/main/StatisticsWindows.h"

#include "core/Workspace.h"
#include "core/counting/KillRecorder.h"
#include "core/data/CountsSnapshot.h"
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
    Close();
}

void TStatisticsWindows::ShowAnalysis()
{
    if (!FAnalyze) {
        // Each look at the counts reads both data files whole.
        FAnalyze = std::make_unique<TDlgAnalyze>(
            FWorkspace.Settings(), FWorkspace.Zones(),
            [&data = FWorkspace.Data()] { return TCountsSnapshot::Read(data); }, &FOwner);
    } else {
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
                              if (outcome.Journaled)
                                  session->AddKill(outcome.Kill);
                          });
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
