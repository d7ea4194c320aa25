#include "gui/session/DlgSession.h"

#include "core/service/DataService.h"
#include "core/settings/Settings.h"
#include "core/text/CharacterReferences.h"
#include "core/text/CsvText.h"
#include "core/text/NumberFormat.h"
#include "core/views/CsvExport.h"
#include "core/views/HuntingTime.h"
#include "core/views/RateRange.h"
#include "core/views/ZonePanelLogic.h"
#include "gui/analysis/DlgWhereToHunt.h"
#include "gui/dialogs/ExportDialog.h"
#include "gui/session/DesktopNotification.h"
#include "gui/session/DlgHuntGoal.h"
#include "widgets/DesignScale.h"
#include "widgets/ListView.h"
#include "widgets/ReadableColour.h"
#include "widgets/UserAction.h"
#include "widgets/WindowPlace.h"

#include <QApplication>
#include <QAreaSeries>
#include <QChart>
#include <QChartView>
#include <QCloseEvent>
#include <QComboBox>
#include <QDateTime>
#include <QDateTimeAxis>
#include <QDialogButtonBox>
#include <QHBoxLayout>
#include <QHideEvent>
#include <QLabel>
#include <QLegend>
#include <QLineSeries>
#include <QPieSeries>
#include <QPieSlice>
#include <QPushButton>
#include <QSignalBlocker>
#include <QSplitter>
#include <QTimer>
#include <QVBoxLayout>
#include <QValueAxis>

#include <algorithm>
#include <exception>
#include <memory>

namespace {

constexpr int ZoneColumn = 0;
constexpr int CreatureColumn = 1;
constexpr int KillsColumn = 2;
constexpr int RateColumn = 3;
// Where a row keeps a name as the page wrote it.
constexpr int PageNameRole = Qt::UserRole;
// The rates and the session length move on while no kill comes in.
constexpr int TickMs = 10000;
// Stands in for the slot length in the chart's title while the tally has no layout yet.
constexpr qint64 TenMinutesMs = 600000;

// Plain text matters here: zone names and goal texts come from the game's pages, and a label left
// to guess would read markup in them as formatting.
QLabel* PlainLabel(const QString& name, QWidget* parent)
{
    auto* label = new QLabel(parent);
    label->setObjectName(name);
    label->setTextFormat(Qt::PlainText);
    return label;
}

QString RateToolTip()
{
    return QStringLiteral("Kills per hour of hunting, with the range that holds the true rate "
                          "19 times in 20; \"~\" marks a rate from fewer than %1 kills")
        .arg(RoughRateKills);
}

// "Kills per 10 minutes", "Kills per hour", "Kills per 3 hours".
QString SlotTitle(qint64 slotMs)
{
    // The divisions drop any remainder: 600000 gives "10 minutes" and 10800000 gives "3 hours".
    // Slots longer than an hour must therefore be whole hours for the title to be true.
    constexpr qint64 hourMs = 3600000;
    if (slotMs < hourMs)
        return QStringLiteral("Kills per %1 minutes").arg(slotMs / 60000);
    if (slotMs == hourMs)
        return QStringLiteral("Kills per hour");
    return QStringLiteral("Kills per %1 hours").arg(slotMs / hourMs);
}

QChartView* ChartView(const QString& name, const QString& title, QWidget* parent)
{
    // The view takes over the chart, so callers reach it through view->chart() and never delete
    // it. The parent is needed beforehand, as it supplies the scale for the minimum size.
    const TDesignScale scale = TDesignScale::Of(*parent);
    auto* chart = new QChart;
    chart->setTitle(title);
    chart->setAnimationOptions(QChart::NoAnimation);
    auto* view = new QChartView(chart, parent);
    view->setObjectName(name);
    view->setRenderHint(QPainter::Antialiasing);
    view->setMinimumSize(scale.X(260), scale.Y(180));
    // A chart that only shows never takes the focus from the game's page.
    view->setFocusPolicy(Qt::NoFocus);
    return view;
}

// The list's row of one of the tally's rows, not yet in the list. The rows show names as the
// player reads them and keep them as the journal does.
TListView::TMadeRow SessionRow(const TListView& list, const TSessionTally& tally, size_t row,
                               qint64 huntingMs)
{
    const TZoneCreatureKills& kills = tally.Rows()[row];
    TListView::TMadeRow made =
        list.MakeRow(DecodeCharacterReferences(kills.ZoneName),
                     {DecodeCharacterReferences(kills.CreatureName), QString::number(kills.Kills),
                      FormatRateWithRange(kills.Kills, tally.RowRanges()[row], huntingMs)});
    made.Item->setData(ZoneColumn, PageNameRole, kills.ZoneName);
    made.Item->setData(CreatureColumn, PageNameRole, kills.CreatureName);
    return made;
}

void ClearChart(QChart& chart)
{
    // Removing the series deletes them, but removeAxis hands the axis back to the caller, hence
    // the delete. The loop runs over a list returned by value, so taking axes out of the chart
    // does not disturb it.
    chart.removeAllSeries();
    for (QAbstractAxis* axis : chart.axes()) {
        chart.removeAxis(axis);
        delete axis;
    }
}

} // namespace

TDlgSession::TDlgSession(TSettings& config, TDataService& service, std::function<qint64()> clock,
                         qint64 sessionStartMs, QWidget* parent)
    : QDialog(parent), FSettings(&config), FService(&service), FClock(std::move(clock)),
      FSessionStart(sessionStartMs), FNotifier(&ShowDesktopNotification)
{
    setObjectName(QStringLiteral("DlgSession"));
    setWindowTitle(QStringLiteral("Session"));
    setWindowFlags(windowFlags() | Qt::WindowMinMaxButtonsHint);
    setModal(false);
    const TDesignScale scale = TDesignScale::Of(*this);
    setMinimumSize(scale.X(300), scale.Y(250));
    resize(scale.X(900), scale.Y(560));

    CbxSpan = new QComboBox(this);
    CbxSpan->setObjectName(QStringLiteral("CbxSpan"));
    CbxSpan->setAccessibleName(QStringLiteral("Kills counted since"));
    CbxSpan->addItems({QStringLiteral("Session"), QStringLiteral("Today"),
                       QStringLiteral("Last 7 days"), QStringLiteral("All time")});
    BtnResetSession = new QPushButton(QStringLiteral("&Reset session"), this);
    BtnResetSession->setObjectName(QStringLiteral("BtnResetSession"));
    LblSessionLength = PlainLabel(QStringLiteral("LblSessionLength"), this);
    LblHuntingTime = PlainLabel(QStringLiteral("LblHuntingTime"), this);
    LblHuntingTime->setToolTip(
        QStringLiteral("Pauses between kills longer than the idle limit are not hunting time"));
    LblClockNote = PlainLabel(QStringLiteral("LblClockNote"), this);
    LblClockNote->setVisible(false);

    LvSession = new TListView(this);
    LvSession->setObjectName(QStringLiteral("LvSession"));
    LvSession->setAccessibleName(QStringLiteral("Kills by zone and creature"));
    LvSession->AddColumn(QStringLiteral("Zone"), 140);
    LvSession->AddColumn(QStringLiteral("Creature"), 140);
    LvSession->AddColumn(QStringLiteral("Kills"), 60, Qt::AlignRight);
    LvSession->AddColumn(QStringLiteral("Kills per hour"), 90, Qt::AlignRight);
    // Zone names are as long as the game makes them: that column gives way, and a name cut
    // short shows whole in its tooltip.
    LvSession->SetFillColumn(0);
    LblTotalKills = PlainLabel(QStringLiteral("LblTotalKills"), this);
    LblKillsPerHour = PlainLabel(QStringLiteral("LblKillsPerHour"), this);
    LblKillsPerHour->setToolTip(RateToolTip());
    LblRecentRate = PlainLabel(QStringLiteral("LblRecentRate"), this);
    LblRecentRate->setToolTip(RateToolTip());

    ChartKills = ChartView(QStringLiteral("ChartKills"), SlotTitle(TenMinutesMs), this);
    ChartShares = ChartView(QStringLiteral("ChartShares"), QStringLiteral("Creature types"), this);
    ChartShares->chart()->legend()->setAlignment(Qt::AlignRight);
    LblSharesZone = PlainLabel(QStringLiteral("LblSharesZone"), this);
    LblSharesZone->setAlignment(Qt::AlignCenter);

    BtnClose = new QPushButton(QStringLiteral("Close"), this);
    BtnClose->setObjectName(QStringLiteral("BtnClose"));
    BtnClose->setDefault(true);
    BtnExport = new QPushButton(QStringLiteral("&Export..."), this);
    BtnExport->setObjectName(QStringLiteral("BtnExport"));
    BtnWhereToHunt = new QPushButton(QStringLiteral("&Where to hunt..."), this);
    BtnWhereToHunt->setObjectName(QStringLiteral("BtnWhereToHunt"));
    BtnGoal = new QPushButton(QStringLiteral("&Goal..."), this);
    BtnGoal->setObjectName(QStringLiteral("BtnGoal"));
    LblGoal = PlainLabel(QStringLiteral("LblGoal"), this);
    LblGoal->setVisible(false);
    BtnWhereToHunt->setToolTip(
        QStringLiteral("The span's zones ranked for the creature type of the picked row"));

    auto* topRow = new QHBoxLayout;
    topRow->addWidget(CbxSpan);
    topRow->addWidget(BtnResetSession);
    topRow->addStretch();
    topRow->addWidget(LblClockNote);
    topRow->addWidget(LblSessionLength);
    topRow->addWidget(LblHuntingTime);

    auto* listSide = new QWidget(this);
    auto* listLayout = new QVBoxLayout(listSide);
    listLayout->setContentsMargins(0, 0, 0, 0);
    listLayout->addWidget(LvSession, 1);
    auto* totalsRow = new QHBoxLayout;
    totalsRow->addWidget(LblTotalKills);
    totalsRow->addStretch();
    totalsRow->addWidget(LblKillsPerHour);
    totalsRow->addWidget(LblRecentRate);
    listLayout->addLayout(totalsRow);

    auto* chartSide = new QWidget(this);
    auto* chartLayout = new QVBoxLayout(chartSide);
    chartLayout->setContentsMargins(0, 0, 0, 0);
    chartLayout->addWidget(ChartKills, 1);
    chartLayout->addWidget(LblSharesZone);
    chartLayout->addWidget(ChartShares, 1);

    auto* splitter = new QSplitter(Qt::Horizontal, this);
    splitter->setObjectName(QStringLiteral("SplitterSession"));
    splitter->addWidget(listSide);
    splitter->addWidget(chartSide);
    splitter->setChildrenCollapsible(false);

    auto* buttons = new QDialogButtonBox(this);
    buttons->addButton(BtnExport, QDialogButtonBox::ActionRole);
    buttons->addButton(BtnClose, QDialogButtonBox::RejectRole);
    buttons->addButton(BtnWhereToHunt, QDialogButtonBox::ActionRole);
    buttons->addButton(BtnGoal, QDialogButtonBox::ActionRole);
    auto* bottomRow = new QHBoxLayout;
    bottomRow->addWidget(LblGoal, 1);
    bottomRow->addWidget(buttons);

    auto* layout = new QVBoxLayout(this);
    layout->addLayout(topRow);
    layout->addWidget(splitter, 1);
    layout->addLayout(bottomRow);

    LvSession->SetTextCompare([this](const QStringList& a, const QStringList& b) {
        return CompareSessionRows(a, b, FSettings->SessionScreenSortColumn,
                                  FSettings->SessionScreenSortDescending);
    });

    ConnectUserAction(CbxSpan, &QComboBox::currentIndexChanged, this, [this] { Refresh(); });
    ConnectUserAction(BtnResetSession, &QPushButton::clicked, this, [this] { ResetSession(); });
    ConnectUserAction(LvSession, &TListView::ColumnClicked, this,
                      [this](int column) { LvSessionColumnClick(column); });
    ConnectUserAction(LvSession, &QTreeWidget::currentItemChanged, this,
                      [this] { DrawSharesChart(); });
    connect(BtnClose, &QPushButton::clicked, this, &QWidget::hide);
    ConnectUserAction(BtnExport, &QPushButton::clicked, this, [this] { BtnExportClick(); });
    ConnectUserAction(BtnWhereToHunt, &QPushButton::clicked, this,
                      [this] { BtnWhereToHuntClick(); });
    ConnectUserAction(BtnGoal, &QPushButton::clicked, this, [this] { BtnGoalClick(); });
    // The journal's rows may all be others now, and the session begins where the restored
    // journal was opened.
    ConnectUserAction(FService, &TDataService::RestoreFinished, this,
                      [this] { ReadSpan(TSessionStartChange::Forget); });

    FTimer = new QTimer(this);
    FTimer->setInterval(TickMs);
    ConnectUserAction(FTimer, &QTimer::timeout, this, [this] { Tick(); });
    FTimer->start();
    TWindowPlace::Restore(*this, FSettings->SessionScreen);
    LvSession->SetColumnWidths(FSettings->SessionScreenColumns);
    LvSession->Sort();
    // The span with nothing in it until the journal's answer.
    FTally.Clear(SessionSpanRange(Span(), FClock(), FSessionStart, std::nullopt));
    Redraw();
    Refresh();
}

TDlgSession::~TDlgSession()
{
    // A hidden window saved when it was hidden. No error may leave a destructor: a refused
    // save at shut-down is shown here instead.
    if (!isVisible())
        return;
    RunUserAction(nullptr, [this] { SaveWindowSettings(); });
}

TSessionSpan TDlgSession::Span() const
{
    // A combo box without a choice reports -1, which the clamp turns into the first span.
    return TSessionSpan(std::clamp(CbxSpan->currentIndex(), 0, int(TSessionSpan::AllTime)));
}

void TDlgSession::Refresh()
{
    ReadSpan(TSessionStartChange::Keep);
}

void TDlgSession::ReadSpan(TSessionStartChange change)
{
    const quint64 request = ++FReadsAsked;
    const TSessionSpan span = Span();
    const qint64 now = FClock();
    const qint64 sessionStart = FSessionStart;
    // The read, the sums and the slots on the service's thread; only the drawing here.
    TDataService::TJournalRead read = [this, request, span, now, sessionStart, change,
                                       start = FSessionRow](const TKillJournal& journal) {
        if (change == TSessionStartChange::Reset)
            start->Reset(journal);
        else if (change == TSessionStartChange::Forget)
            start->Forget();
        auto tally = std::make_shared<TSessionTally>();
        tally->Load(journal, SessionSpanRange(span, now, sessionStart, journal.FirstKillTime(),
                                              start->Row(journal)));
        return std::function<void()>(
            [this, request, tally] { TakeTally(request, std::move(*tally)); });
    };
    FService->ReadJournal(this, std::move(read));
}

void TDlgSession::TakeTally(quint64 request, TSessionTally tally)
{
    // The answer to a request since replaced is dropped: the span it read may no longer be
    // the one chosen, and the newer answer on its way holds whatever this one does.
    if (request != FReadsAsked)
        return;
    FTally = std::move(tally);
    // The clock went on while the span was read.
    FTally.ExtendTo(FClock());
    Redraw();
}

void TDlgSession::ResetSession()
{
    FSessionStart = FClock();
    const QSignalBlocker blocker(CbxSpan);
    CbxSpan->setCurrentIndex(int(TSessionSpan::Session));
    // A session just begun shows nothing counted while the journal is asked.
    FTally.Clear(
        SessionSpanRange(TSessionSpan::Session, FSessionStart, FSessionStart, std::nullopt));
    Redraw();
    // The session begins after the journal's last kill as the service comes to the read:
    // after every kill counted before the reset, before every one counted after it.
    ReadSpan(TSessionStartChange::Reset);
}

void TDlgSession::AddKill(const TJournalKill& kill)
{
    const std::optional<size_t> row = FTally.Add(kill, FClock());
    const qint64 hunting = HuntingMs();
    if (row) {
        // The row the player picked stays picked, without any signal going out meanwhile.
        const QSignalBlocker blocker(LvSession);
        if (*row < FRowItems.size()) {
            const TZoneCreatureKills& kills = FTally.Rows()[*row];
            QTreeWidgetItem& item = *FRowItems[*row];
            item.setText(KillsColumn, QString::number(kills.Kills));
            item.setText(RateColumn, FormatRateWithRange(kills.Kills, FTally.RowRanges()[*row],
                                                         FRatesHuntingMs));
            LvSession->Sort();
        } else {
            TListView::TMadeRow made = SessionRow(*LvSession, FTally, *row, FRatesHuntingMs);
            FRowItems.push_back(made.Item);
            std::vector<TListView::TMadeRow> added;
            added.push_back(std::move(made));
            LvSession->AddRows(std::move(added));
            BtnWhereToHunt->setEnabled(true);
            LvSession->resizeColumnToContents(CreatureColumn);
        }
    }
    // Every row's rate over the hunting time the kill brought.
    UpdateRates(hunting);
    UpdateTotals(hunting);
    DrawKillsChart();
    DrawSharesChart();
}

void TDlgSession::Tick()
{
    const qint64 now = FClock();
    // A new day moves the start of Today and of the last seven days; the first kill of all
    // time and the session stay where the read found them, unless the clock went back
    // before them.
    const TSessionSpan span = Span();
    const qint64 from = SessionSpanRange(span, now, FSessionStart, FTally.Range().FromMs).FromMs;
    const bool byDay = span == TSessionSpan::Today || span == TSessionSpan::Last7Days;
    if (byDay ? from != FTally.Range().FromMs : now < FTally.Range().FromMs) {
        Refresh();
        return;
    }
    const size_t slotCount = FTally.Slots().size();
    const qint64 slotMs = FTally.Layout().SlotMs;
    FTally.ExtendTo(now);
    if (FTally.Slots().size() != slotCount || FTally.Layout().SlotMs != slotMs)
        DrawKillsChart();
    // The rows' rates move on with the hunting time, as the total's does; their counts and
    // ranges stay.
    const qint64 hunting = HuntingMs();
    UpdateRates(hunting);
    UpdateTotals(hunting);
}

qint64 TDlgSession::IdleLimitMs() const
{
    constexpr qint64 minuteMs = 60000;
    return (FSettings ? FSettings->IdleLimitMinutes : DefaultIdleLimitMinutes) * minuteMs;
}

qint64 TDlgSession::HuntingMs() const
{
    // Measured up to the clock's present time and not to the end of the loaded range, so the time
    // moves on between kills. The tally must be loaded first, as its kill times and range start go
    // in.
    return HuntingTimeMs(FTally.KillTimes(), FTally.Range().FromMs, FClock(), IdleLimitMs());
}

void TDlgSession::Redraw()
{
    const qint64 hunting = HuntingMs();
    FillList(hunting);
    UpdateTotals(hunting);
    DrawKillsChart();
    DrawSharesChart();
}

void TDlgSession::FillList(qint64 huntingMs)
{
    // The row the player picked stays picked, without any signal going out meanwhile.
    const QSignalBlocker blocker(LvSession);
    const QTreeWidgetItem* current = LvSession->currentItem();
    const QString zone = current ? current->data(ZoneColumn, PageNameRole).toString() : QString();
    const QString creature =
        current ? current->data(CreatureColumn, PageNameRole).toString() : QString();
    LvSession->clear();
    FRowItems.clear();
    // Every row over the same hunting time as the total, so the rows add up to it.
    std::vector<TListView::TMadeRow> rows;
    rows.reserve(FTally.Rows().size());
    QTreeWidgetItem* keep = nullptr;
    for (size_t i = 0; i < FTally.Rows().size(); ++i) {
        rows.push_back(SessionRow(*LvSession, FTally, i, huntingMs));
        FRowItems.push_back(rows.back().Item);
        const TZoneCreatureKills& row = FTally.Rows()[i];
        if (current && row.ZoneName == zone && row.CreatureName == creature)
            keep = rows.back().Item;
    }
    FRatesHuntingMs = huntingMs;
    LvSession->AddRows(std::move(rows));
    if (keep)
        LvSession->setCurrentItem(keep);
    BtnWhereToHunt->setEnabled(LvSession->RowCount() > 0);
    // Creature names are short: their column takes what they need, the zone column the rest.
    LvSession->resizeColumnToContents(CreatureColumn);
}

void TDlgSession::UpdateRates(qint64 huntingMs)
{
    if (huntingMs == FRatesHuntingMs)
        return;
    FRatesHuntingMs = huntingMs;
    for (size_t i = 0; i < FRowItems.size(); ++i)
        FRowItems[i]->setText(RateColumn, FormatRateWithRange(FTally.Rows()[i].Kills,
                                                              FTally.RowRanges()[i], huntingMs));
}

void TDlgSession::UpdateTotals(qint64 huntingMs)
{
    const qint64 now = FClock();
    LblTotalKills->setText(QStringLiteral("Total kills: %1").arg(FTally.TotalKills()));
    LblKillsPerHour->setText(
        QStringLiteral("Kills per hour: %1")
            .arg(FormatRateWithRange(FTally.TotalKills(), FTally.TotalRange(), huntingMs)));
    const THuntingStretch recent =
        RecentHunting(FTally.KillTimes(), FTally.Range().FromMs, now, IdleLimitMs());
    LblRecentRate->setText(QStringLiteral("Last 15 minutes: %1")
                               .arg(FormatRateWithRange(recent.Kills, recent.HuntingMs)));
    LblSessionLength->setText(
        QStringLiteral("Session length: %1").arg(FormatDuration(now - FSessionStart)));
    LblHuntingTime->setText(QStringLiteral("Hunting time: %1").arg(FormatDuration(huntingMs)));
    const QString note = FTally.ClockNote();
    LblClockNote->setText(note.isEmpty() ? QString() : QStringLiteral("Clock: %1").arg(note));
    LblClockNote->setVisible(!note.isEmpty());
    UpdateGoal(huntingMs);
}

QString TDlgSession::SharesZone() const
{
    // Without a picked row the zone of the latest kill is shown. Both cases give the journal's
    // spelling, which ZoneShares needs; DrawSharesChart decodes it for the label.
    const QTreeWidgetItem* current = LvSession->currentItem();
    return current ? current->data(ZoneColumn, PageNameRole).toString() : FTally.LatestZone();
}

void TDlgSession::DrawKillsChart()
{
    QChart& chart = *ChartKills->chart();
    ClearChart(chart);
    const TSlotLayout& layout = FTally.Layout();
    const std::vector<qint64>& counts = FTally.Slots();
    chart.setTitle(SlotTitle(layout.SlotMs > 0 ? layout.SlotMs : TenMinutesMs));
    // Counts per slot are no curve: each slot is a bar of its own, drawn from the slot of the
    // first kill, so a session inside one slot shows its bar at once.
    const auto first =
        std::find_if(counts.begin(), counts.end(), [](qint64 count) { return count > 0; });
    // With no kill in any slot the chart starts at the first slot and shows flat, empty bars.
    const qint64 firstSlot = first == counts.end() ? 0 : qint64(first - counts.begin());
    auto* bars = new QLineSeries;
    qint64 highest = 0;
    // A tenth of the slot stays free on either side: a ten-minute bar runs from minute 1 to minute
    // 9. Four points draw it, from zero up, across and down to zero again, which keeps
    // neighbouring bars apart.
    const qint64 gap = layout.SlotMs / 10;
    for (qint64 i = firstSlot; i < qint64(counts.size()); ++i) {
        const double from = double(layout.OriginMs + i * layout.SlotMs);
        const double to = from + double(layout.SlotMs);
        const double count = double(counts[size_t(i)]);
        highest = std::max(highest, counts[size_t(i)]);
        *bars << QPointF(from + double(gap), 0) << QPointF(from + double(gap), count)
              << QPointF(to - double(gap), count) << QPointF(to - double(gap), 0);
    }
    auto* series = new QAreaSeries(bars);
    // An area series does not take its outline: it goes with the area, or every drawing of
    // the chart would leave one behind.
    bars->setParent(series);
    series->setName(chart.title());
    chart.addSeries(series);
    chart.legend()->hide();

    auto* timeAxis = new QDateTimeAxis;
    // Slots before the first kill are left off the time axis as well. With 20 ten-minute slots and
    // the first kill in the fourth, the axis covers 17 slots, or 170 minutes, and shows times of
    // day; beyond 24 hours it shows dates.
    const qint64 fromMs = layout.OriginMs + firstSlot * layout.SlotMs;
    const qint64 spanMs = (qint64(counts.size()) - firstSlot) * layout.SlotMs;
    timeAxis->setFormat(spanMs <= 24 * 3600000LL ? QStringLiteral("HH:mm")
                                                 : QStringLiteral("yyyy-MM-dd"));
    timeAxis->setTickCount(5);
    // The end lies at least one millisecond after the start, so an empty layout still gives the
    // axis a range.
    timeAxis->setRange(QDateTime::fromMSecsSinceEpoch(fromMs),
                       QDateTime::fromMSecsSinceEpoch(fromMs + std::max(spanMs, 1LL)));
    // Whole kills on whole-number ticks, at most about five of them.
    auto* valueAxis = new QValueAxis;
    // The step is a fifth of the highest count, rounded up, and the top is the next multiple of
    // it. A highest count of 13 gives step 3 and top 15; a count of 0 gives step 1 and top 1, so
    // the axis never shrinks to nothing.
    const qint64 step = std::max<qint64>(1, (highest + 4) / 5);
    valueAxis->setTickType(QValueAxis::TicksDynamic);
    valueAxis->setTickAnchor(0);
    valueAxis->setTickInterval(double(step));
    valueAxis->setRange(0, double(std::max(step, (highest + step - 1) / step * step)));
    valueAxis->setLabelFormat(QStringLiteral("%.0f"));
    // Series and axes must both belong to the chart before the one can be attached to the other.
    chart.addAxis(timeAxis, Qt::AlignBottom);
    chart.addAxis(valueAxis, Qt::AlignLeft);
    series->attachAxis(timeAxis);
    series->attachAxis(valueAxis);
    // The palette goes first, as setting a theme gives the series new colours and would undo the
    // two set below.
    ApplyPalette(chart);
    const QColor colour =
        TReadableColour::On(palette().color(QPalette::Highlight), palette().color(QPalette::Base));
    series->setColor(colour);
    series->setBorderColor(colour);
}

void TDlgSession::DrawSharesChart()
{
    QChart& chart = *ChartShares->chart();
    ClearChart(chart);
    const QString zone = SharesZone();
    LblSharesZone->setText(DecodeCharacterReferences(zone));
    const auto shares = FTally.ZoneShares(zone);
    // The percentages are shares of this zone's kills, not of the whole span: creatures with 3 and
    // 1 kills are labelled as 3 of 4 and 1 of 4. A zone without kills leaves the pie empty, and no
    // percentage is worked out.
    qint64 total = 0;
    for (const auto& share : shares)
        total += share.second;
    auto* series = new QPieSeries;
    // The legend reads its labels as rich text; escaped, a page's name shows as it stands.
    for (const auto& [creature, kills] : shares)
        series->append(DecodeCharacterReferences(creature).toHtmlEscaped() + QStringLiteral(" (") +
                           FormatPercent(kills, total) + QStringLiteral(" %)"),
                       double(kills));
    chart.addSeries(series);
    chart.legend()->show();
    // The theme hands out the slice colours, which the loop below reads and adjusts. Called after
    // the loop, this would overwrite them.
    ApplyPalette(chart);
    // The theme's colours, each made readable on the chart's background; a lone slice is a
    // whole disc, whose border would draw a seam from its centre to its edge.
    const QColor background = palette().color(QPalette::Base);
    const QList<QPieSlice*> slices = series->slices();
    for (QPieSlice* slice : slices) {
        slice->setColor(TReadableColour::On(slice->color(), background));
        if (slices.size() == 1)
            slice->setPen(Qt::NoPen);
        else
            slice->setBorderColor(background);
    }
}

void TDlgSession::ApplyPalette(QChart& chart) const
{
    // The theme gives series colours that suit a light or a dark desktop; the rest is the
    // desktop's own palette.
    const QPalette colours = palette();
    // Lightness runs from 0 to 255, so a window colour in the lower half counts as dark.
    const bool dark = colours.color(QPalette::Window).lightness() < 128;
    // Setting the theme repaints background, title, legend and axes, so it must come before the
    // palette's colours. Callers add their series and axes first, or those would miss the colours.
    chart.setTheme(dark ? QChart::ChartThemeDark : QChart::ChartThemeLight);
    chart.setBackgroundBrush(colours.color(QPalette::Base));
    chart.setTitleBrush(colours.color(QPalette::Text));
    chart.legend()->setLabelColor(colours.color(QPalette::Text));
    for (QAbstractAxis* axis : chart.axes()) {
        axis->setLabelsColor(colours.color(QPalette::Text));
        axis->setLinePenColor(colours.color(QPalette::Mid));
        axis->setGridLineColor(colours.color(QPalette::Midlight));
    }
}

void TDlgSession::changeEvent(QEvent* event)
{
    QDialog::changeEvent(event);
    if (event->type() == QEvent::PaletteChange) {
        RunUserAction(this, [this] {
            DrawKillsChart();
            DrawSharesChart();
        });
    }
}

void TDlgSession::LvSessionColumnClick(int column)
{
    ApplyHeaderClick(column, FSettings->SessionScreenSortColumn,
                     FSettings->SessionScreenSortDescending);
    LvSession->Sort();
}

void TDlgSession::BtnExportClick()
{
    const QString fileName = AskExportFileName(this, QStringLiteral("Export journal to file"),
                                               QStringLiteral("DlgExportJournal"));
    if (fileName.isEmpty())
        return;
    TSpanRange range = FTally.Range();
    range.ToMs = FClock();
    FService->ReadJournal(
        this,
        [this, fileName, range,
         start = FSessionRow](const TKillJournal& journal) mutable -> std::function<void()> {
            // The rows and their bytes are made on the service's thread; what that raises is
            // shown here, as any error of the window's own. The session's rows are those the
            // service knows it to begin after, also before the window's first read is answered.
            if (range.AfterRow)
                range.AfterRow = start->Row(journal);
            try {
                const std::vector<QStringList> rows = JournalExportRows(journal, range);
                auto bytes = std::make_shared<const QByteArray>(CsvFileBytes(rows));
                const auto lines = qsizetype(rows.size());
                return [this, fileName, bytes, lines] {
                    RunUserAction(
                        this, [&] { WriteExportBytesAndReport(this, fileName, *bytes, lines); });
                };
            } catch (...) {
                return [this, error = std::current_exception()] {
                    RunUserAction(this, [&] { std::rethrow_exception(error); });
                };
            }
        });
}

void TDlgSession::BtnWhereToHuntClick()
{
    // The picked row's creature type, else the top row's.
    const QTreeWidgetItem* row = LvSession->currentItem();
    if (!row && LvSession->RowCount() > 0)
        row = LvSession->Row(0);
    if (!row)
        return;
    // The name is copied out before the dialog opens: a tick or a kill meanwhile rebuilds the list
    // and deletes this row. It is the kept spelling, as HuntingPlaces compares it with the tally's
    // rows.
    const QString creature = row->data(CreatureColumn, PageNameRole).toString();
    TDlgWhereToHunt dialog(this, creature, HuntingPlaces(creature, FTally.Rows()));
    dialog.exec();
}

void TDlgSession::SetGoal(const THuntGoal& goal, bool notify)
{
    FGoal = goal;
    FNotifyGoal = notify;
    // A goal already met when it is set is no news.
    FGoalReached = FGoal.IsSet() && GoalKills(FGoal, FTally.Rows()) >= FGoal.Count;
    UpdateGoal(HuntingMs());
}

void TDlgSession::SetNotifier(std::function<void(const QString&, const QString&)> notifier)
{
    // An empty function is allowed and turns the notification off, as UpdateGoal tests for it.
    FNotifier = std::move(notifier);
}

void TDlgSession::BtnGoalClick()
{
    // A cancelled dialog leaves the goal, the wish for a notification and the reached mark
    // untouched.
    TDlgHuntGoal dialog(this, FTally.Rows(), FGoal, FNotifyGoal);
    if (dialog.exec() == QDialog::Accepted)
        SetGoal(dialog.Goal(), dialog.Notify());
}

void TDlgSession::UpdateGoal(qint64 huntingMs)
{
    if (!FGoal.IsSet()) {
        LblGoal->setVisible(false);
        emit GoalProgressChanged(QString());
        return;
    }
    // The goal's own kills over the span's hunting time give its pace.
    const qint64 kills = GoalKills(FGoal, FTally.Rows());
    const QString text = GoalProgressText(FGoal, kills, ExpectedFinish(FGoal, kills, huntingMs));
    LblGoal->setText(text);
    LblGoal->setVisible(true);
    emit GoalProgressChanged(text);
    const bool reached = kills >= FGoal.Count;
    if (reached && !FGoalReached && FNotifyGoal && FNotifier)
        FNotifier(QStringLiteral("Hunt goal reached"), text);
    FGoalReached = reached;
}

void TDlgSession::SaveWindowSettings()
{
    FSettings->SessionScreen = TWindowPlace::Save(*this);
    FSettings->SessionScreenColumns = LvSession->ColumnWidths();
    FSettings->WriteSessionValues();
}

void TDlgSession::closeEvent(QCloseEvent* event)
{
    // The event is refused so that Qt does not close the window itself; hiding it leads to
    // hideEvent, where the settings are saved.
    event->ignore();
    hide();
}

void TDlgSession::hideEvent(QHideEvent* event)
{
    QDialog::hideEvent(event);
    // Saving here covers the Close button, the title bar and Escape alike, since all of them end
    // in hiding the window.
    RunUserAction(this, [this] { SaveWindowSettings(); });
}
