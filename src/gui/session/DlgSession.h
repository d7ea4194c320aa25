#pragma once

#include "core/views/HuntGoal.h"
#include "core/views/SessionLogic.h"

#include <QDialog>

#include <functional>
#include <memory>

class QChart;
class QChartView;
class QComboBox;
class QLabel;
class QPushButton;
class QTimer;
class QTreeWidgetItem;
class TSettings;
class TDataService;
class TListView;

// The kills of this session, today, the last seven days or all time, from the kill
// journal: per zone and creature with kills per hour, the kills per ten minutes and the
// creature types of one zone as charts. Modeless; the main window keeps the one window for
// the whole run and hands it every kill as it is counted. Nothing it does takes the focus.
// The journal is read by the data service on its own thread: until its answer comes the
// window shows what it showed before (an empty span at first), and a restore has it read
// the span again.
class TDlgSession : public QDialog
{
    Q_OBJECT

public:
    // The settings and the service are not owned and must outlive the window. The clock
    // gives UTC milliseconds, read for the span ends and the rates. Applies the stored place,
    // size and sort order and asks for the chosen span.
    TDlgSession(TSettings& config, TDataService& service, std::function<qint64()> clock,
                qint64 sessionStartMs, QWidget* parent);
    // Saves the window's settings once more.
    ~TDlgSession() override;

    // A kill just written to the journal.
    void AddKill(const TJournalKill& kill);
    // Asks for the chosen span again; the answer to an earlier request is then dropped.
    void Refresh();
    // The session starts anew now; the journal and the counts stay as they are.
    void ResetSession();
    // Follows the clock, every ten seconds: the rates and lengths move on, and a new day
    // moves the start of Today and of the last seven days.
    void Tick();
    // Copies place and size into the settings and writes them with the sort order.
    void SaveWindowSettings();
    // The goal counted in the chosen span; notify: a desktop notification when reached.
    void SetGoal(const THuntGoal& goal, bool notify);
    const THuntGoal& Goal() const { return FGoal; }
    // How a reached goal is told, when asked to be: a desktop notification unless replaced.
    void SetNotifier(std::function<void(const QString& summary, const QString& body)> notifier);

signals:
    // The goal's progress as the status bar shows it; empty without a goal.
    void GoalProgressChanged(const QString& text);

public:
    const TSessionTally& Tally() const { return FTally; }
    // The zone whose creature types the shares chart shows.
    QString SharesZone() const;

    QComboBox* CbxSpan = nullptr;
    QPushButton* BtnResetSession = nullptr;
    QLabel* LblSessionLength = nullptr;
    QLabel* LblHuntingTime = nullptr;
    // What a clock that jumped did to the span; hidden while the clock behaves.
    QLabel* LblClockNote = nullptr;
    TListView* LvSession = nullptr;
    QLabel* LblTotalKills = nullptr;
    QLabel* LblKillsPerHour = nullptr;
    QLabel* LblRecentRate = nullptr;
    QLabel* LblSharesZone = nullptr;
    QChartView* ChartKills = nullptr;
    QChartView* ChartShares = nullptr;
    QPushButton* BtnClose = nullptr;
    QPushButton* BtnExport = nullptr;
    QPushButton* BtnWhereToHunt = nullptr;
    QPushButton* BtnGoal = nullptr;
    QLabel* LblGoal = nullptr;

protected:
    // The window is hidden, never closed; every hide saves its settings.
    void closeEvent(QCloseEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    // What a read of the span does first to where the session begins.
    enum class TSessionStartChange
    {
        Keep,
        Reset,
        Forget
    };
    // Asks for the chosen span; the answer to an earlier request is then dropped.
    void ReadSpan(TSessionStartChange change);
    TSessionSpan Span() const;
    qint64 IdleLimitMs() const;
    qint64 HuntingMs() const;
    // The answer to the request'th read of the span: shown unless a later one was asked for.
    void TakeTally(quint64 request, TSessionTally tally);
    void Redraw();
    // The list made anew from the tally, in one insertion and one sort.
    void FillList(qint64 huntingMs);
    // The rows' rates over this hunting time, each from the range its count has.
    void UpdateRates(qint64 huntingMs);
    void UpdateTotals(qint64 huntingMs);
    void DrawKillsChart();
    void DrawSharesChart();
    void ApplyPalette(QChart& chart) const;
    void LvSessionColumnClick(int column);
    void BtnExportClick();
    void BtnWhereToHuntClick();
    void BtnGoalClick();
    void UpdateGoal(qint64 huntingMs);

    TSettings* FSettings;
    TDataService* FService;
    std::function<qint64()> FClock;
    qint64 FSessionStart = 0;
    // Where the session begins in the journal: read and changed by the reads alone, on the
    // service's thread.
    std::shared_ptr<TSessionStart> FSessionRow = std::make_shared<TSessionStart>();
    TSessionTally FTally;
    // The span's reads asked for so far.
    quint64 FReadsAsked = 0;
    // The list's row of each of the tally's rows, in the tally's order.
    std::vector<QTreeWidgetItem*> FRowItems;
    // The hunting time the rows' rates were last shown for.
    qint64 FRatesHuntingMs = -1;
    QTimer* FTimer = nullptr;
    THuntGoal FGoal;
    bool FNotifyGoal = false;
    // Whether the goal was reached at the last look: it is told once, as it is reached.
    bool FGoalReached = false;
    std::function<void(const QString&, const QString&)> FNotifier;
};
