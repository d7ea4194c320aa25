#include "gui/session/DlgSession.h"

#include "core/ProgramName.h"
#include "core/data/Config.h"
#include "core/hunting/CsvExport.h"
#include "core/hunting/ZonePanelLogic.h"
#include "core/journal/KillJournal.h"
#include "core/text/NumberFormat.h"
#include "gui/dialogs/ExportDialog.h"
#include "gui/widgets/DesignScale.h"
#include "gui/widgets/ListView.h"
#include "gui/widgets/PlainMessageBox.h"
#include "gui/widgets/ReadableColour.h"
#include "gui/widgets/WindowPlace.h"

#include <QApplication>
#include <QChart>
#include <QChartView>
#include <QCloseEvent>
#include <QComboBox>
#include <QDateTime>
#include <QDateTimeAxis>
#include <QHBoxLayout>
#include <QHideEvent>
#include <QLabel>
#include <QLegend>
#include <QLineSeries>
#include <QMessageBox>
#include <QPieSeries>
#include <QPieSlice>
#include <QPushButton>
#include <QSignalBlocker>
#include <QSplitter>
#include <QTimer>
#include <QVBoxLayout>
#include <QValueAxis>

#include <algorithm>

namespace {

constexpr int ZoneColumn = 0;
constexpr int CreatureColumn = 1;
constexpr int KillsColumn = 2;
constexpr int DefaultSortColumn = KillsColumn;
// The rates and the session length move on while no kill comes in.
constexpr int TickMs = 10000;

QLabel* PlainLabel(const QString& name, QWidget* parent)
{
    auto* label = new QLabel(parent);
    label->setObjectName(name);
    label->setTextFormat(Qt::PlainText);
    return label;
}

QChartView* ChartView(const QString& name, const QString& title, QWidget* parent)
{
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

void ClearChart(QChart& chart)
{
    chart.removeAllSeries();
    for (QAbstractAxis* axis : chart.axes()) {
        chart.removeAxis(axis);
        delete axis;
    }
}

} // namespace

TDlgSession::TDlgSession(QWidget* parent)
    : QDialog(parent), FClock(&QDateTime::currentMSecsSinceEpoch),
      FSessionStart(QDateTime::currentMSecsSinceEpoch())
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
    CbxSpan->addItems({QStringLiteral("Session"), QStringLiteral("Today"),
                       QStringLiteral("Last 7 days"), QStringLiteral("All time")});
    BtnResetSession = new QPushButton(QStringLiteral("Reset session"), this);
    BtnResetSession->setObjectName(QStringLiteral("BtnResetSession"));
    LblSessionLength = PlainLabel(QStringLiteral("LblSessionLength"), this);

    LvSession = new TListView(this);
    LvSession->setObjectName(QStringLiteral("LvSession"));
    LvSession->AddColumn(QStringLiteral("Zone"), 140);
    LvSession->AddColumn(QStringLiteral("Creature"), 140);
    LvSession->AddColumn(QStringLiteral("Kills"), 60, Qt::AlignRight);
    LvSession->AddColumn(QStringLiteral("Kills per hour"), 90, Qt::AlignRight);
    // Zone names are as long as the game makes them: that column gives way, and a name cut
    // short shows whole in its tooltip.
    LvSession->SetFillColumn(0);
    LblTotalKills = PlainLabel(QStringLiteral("LblTotalKills"), this);
    LblKillsPerHour = PlainLabel(QStringLiteral("LblKillsPerHour"), this);

    ChartKills =
        ChartView(QStringLiteral("ChartKills"), QStringLiteral("Kills per 10 minutes"), this);
    ChartShares = ChartView(QStringLiteral("ChartShares"), QStringLiteral("Creature types"), this);
    ChartShares->chart()->legend()->setAlignment(Qt::AlignRight);
    LblSharesZone = PlainLabel(QStringLiteral("LblSharesZone"), this);
    LblSharesZone->setAlignment(Qt::AlignCenter);

    BtnClose = new QPushButton(QStringLiteral("Close"), this);
    BtnClose->setObjectName(QStringLiteral("BtnClose"));
    BtnClose->setDefault(true);
    BtnExport = new QPushButton(QStringLiteral("Export..."), this);
    BtnExport->setObjectName(QStringLiteral("BtnExport"));

    auto* topRow = new QHBoxLayout;
    topRow->addWidget(CbxSpan);
    topRow->addWidget(BtnResetSession);
    topRow->addStretch();
    topRow->addWidget(LblSessionLength);

    auto* listSide = new QWidget(this);
    auto* listLayout = new QVBoxLayout(listSide);
    listLayout->setContentsMargins(0, 0, 0, 0);
    listLayout->addWidget(LvSession, 1);
    auto* totalsRow = new QHBoxLayout;
    totalsRow->addWidget(LblTotalKills);
    totalsRow->addStretch();
    totalsRow->addWidget(LblKillsPerHour);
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

    auto* bottomRow = new QHBoxLayout;
    bottomRow->addWidget(BtnClose);
    bottomRow->addWidget(BtnExport);
    bottomRow->addStretch();

    auto* layout = new QVBoxLayout(this);
    layout->addLayout(topRow);
    layout->addWidget(splitter, 1);
    layout->addLayout(bottomRow);

    LvSession->SetTextCompare([this](const QStringList& a, const QStringList& b) {
        return CompareSessionRows(a, b,
                                  FConfig ? FConfig->SessionScreenSortColumn : DefaultSortColumn,
                                  FConfig && FConfig->SessionScreenSortDescending);
    });

    connect(CbxSpan, &QComboBox::currentIndexChanged, this, &TDlgSession::Refresh);
    connect(BtnResetSession, &QPushButton::clicked, this, &TDlgSession::ResetSession);
    connect(LvSession, &TListView::ColumnClicked, this, &TDlgSession::LvSessionColumnClick);
    connect(LvSession, &QTreeWidget::currentItemChanged, this, &TDlgSession::DrawSharesChart);
    connect(BtnClose, &QPushButton::clicked, this, &QWidget::hide);
    connect(BtnExport, &QPushButton::clicked, this, &TDlgSession::BtnExportClick);

    FTimer = new QTimer(this);
    FTimer->setInterval(TickMs);
    connect(FTimer, &QTimer::timeout, this, &TDlgSession::Tick);
    FTimer->start();
    Redraw();
}

TDlgSession::~TDlgSession()
{
    // A hidden window saved when it was hidden. No error may leave a destructor: a refused
    // save at shut-down is shown here instead.
    if (!isVisible())
        return;
    try {
        SaveWindowSettings();
    } catch (const std::exception& error) {
        ShowPlainMessage(nullptr, QMessageBox::Critical, ProgramTitle(),
                         QString::fromUtf8(error.what()));
    }
}

void TDlgSession::SetConfig(TConfig* config)
{
    FConfig = config;
    TWindowPlace::Restore(*this, {FConfig->SessionScreen_Top, FConfig->SessionScreen_Left,
                                  FConfig->SessionScreen_Width, FConfig->SessionScreen_Height,
                                  FConfig->SessionScreen_State});
    LvSession->SetColumnWidths(FConfig->SessionScreenColumns);
    LvSession->Sort();
}

void TDlgSession::SetClock(std::function<qint64()> clock)
{
    FClock = std::move(clock);
}

void TDlgSession::SetSessionStart(qint64 startMs)
{
    FSessionStart = startMs;
}

void TDlgSession::SetJournal(TKillJournal* journal)
{
    FJournal = journal;
    Refresh();
}

TSessionSpan TDlgSession::Span() const
{
    return TSessionSpan(std::clamp(CbxSpan->currentIndex(), 0, int(TSessionSpan::AllTime)));
}

void TDlgSession::Refresh()
{
    if (!FJournal)
        return;
    FTally.Load(*FJournal,
                SessionSpanRange(Span(), FClock(), FSessionStart, FJournal->FirstKillTime()));
    Redraw();
}

void TDlgSession::ResetSession()
{
    FSessionStart = FClock();
    const QSignalBlocker blocker(CbxSpan);
    CbxSpan->setCurrentIndex(int(TSessionSpan::Session));
    Refresh();
}

void TDlgSession::AddKill(const TJournalKill& kill)
{
    FTally.Add(kill);
    FTally.ExtendTo(FClock());
    Redraw();
}

void TDlgSession::Tick()
{
    if (!FJournal)
        return;
    const qint64 now = FClock();
    // A new day moves the start of Today and of the last seven days.
    if (SessionSpanRange(Span(), now, FSessionStart, FJournal->FirstKillTime()).FromMs !=
        FTally.Range().FromMs) {
        Refresh();
        return;
    }
    const size_t slotCount = FTally.Slots().size();
    FTally.ExtendTo(now);
    if (FTally.Slots().size() != slotCount)
        DrawKillsChart();
    UpdateTotals();
}

void TDlgSession::Redraw()
{
    FillList();
    UpdateTotals();
    DrawKillsChart();
    DrawSharesChart();
}

void TDlgSession::FillList()
{
    // The row the player picked stays picked, without any signal going out meanwhile.
    const QSignalBlocker blocker(LvSession);
    const QTreeWidgetItem* current = LvSession->currentItem();
    const QString zone = current ? current->text(ZoneColumn) : QString();
    const QString creature = current ? current->text(CreatureColumn) : QString();
    LvSession->clear();
    const qint64 duration = FTally.Range().ToMs - FTally.Range().FromMs;
    QTreeWidgetItem* keep = nullptr;
    for (const TZoneCreatureKills& row : FTally.Rows()) {
        QTreeWidgetItem* item =
            LvSession->AddRow(row.ZoneName, {row.CreatureName, QString::number(row.Kills),
                                             FormatKillsPerHour(row.Kills, duration)});
        if (current && row.ZoneName == zone && row.CreatureName == creature)
            keep = item;
    }
    LvSession->Sort();
    if (keep)
        LvSession->setCurrentItem(keep);
    // Creature names are short: their column takes what they need, the zone column the rest.
    LvSession->resizeColumnToContents(CreatureColumn);
}

void TDlgSession::UpdateTotals()
{
    const qint64 now = FClock();
    const TSpanRange& range = FTally.Range();
    LblTotalKills->setText(QStringLiteral("Total kills: %1").arg(FTally.TotalKills()));
    LblKillsPerHour->setText(
        QStringLiteral("Kills per hour: %1")
            .arg(FormatKillsPerHour(FTally.TotalKills(), range.ToMs - range.FromMs)));
    LblSessionLength->setText(
        QStringLiteral("Session length: %1").arg(FormatDuration(now - FSessionStart)));
}

QString TDlgSession::SharesZone() const
{
    const QTreeWidgetItem* current = LvSession->currentItem();
    return current ? current->text(ZoneColumn) : FTally.LatestZone();
}

void TDlgSession::DrawKillsChart()
{
    QChart& chart = *ChartKills->chart();
    ClearChart(chart);
    const TSlotLayout& layout = FTally.Layout();
    const std::vector<qint64>& counts = FTally.Slots();
    auto* series = new QLineSeries;
    series->setName(QStringLiteral("Kills per 10 minutes"));
    double highest = 0;
    for (size_t i = 0; i < counts.size(); ++i) {
        const double value = KillsPerTenMinutes(counts[i], layout.SlotMs);
        highest = std::max(highest, value);
        series->append(double(layout.OriginMs + qint64(i) * layout.SlotMs), value);
    }
    chart.addSeries(series);
    chart.legend()->hide();

    auto* timeAxis = new QDateTimeAxis;
    const qint64 spanMs = qint64(counts.size()) * layout.SlotMs;
    timeAxis->setFormat(spanMs <= 24 * 3600000LL ? QStringLiteral("HH:mm")
                                                 : QStringLiteral("yyyy-MM-dd"));
    timeAxis->setTickCount(5);
    timeAxis->setRange(QDateTime::fromMSecsSinceEpoch(layout.OriginMs),
                       QDateTime::fromMSecsSinceEpoch(layout.OriginMs + std::max(spanMs, 1LL)));
    auto* valueAxis = new QValueAxis;
    valueAxis->setRange(0, std::max(1.0, highest * 1.1));
    valueAxis->setLabelFormat(QStringLiteral("%.1f"));
    chart.addAxis(timeAxis, Qt::AlignBottom);
    chart.addAxis(valueAxis, Qt::AlignLeft);
    series->attachAxis(timeAxis);
    series->attachAxis(valueAxis);
    ApplyPalette(chart);
    series->setColor(
        TReadableColour::On(palette().color(QPalette::Highlight), palette().color(QPalette::Base)));
}

void TDlgSession::DrawSharesChart()
{
    QChart& chart = *ChartShares->chart();
    ClearChart(chart);
    const QString zone = SharesZone();
    LblSharesZone->setText(zone);
    const auto shares = FTally.ZoneShares(zone);
    qint64 total = 0;
    for (const auto& share : shares)
        total += share.second;
    auto* series = new QPieSeries;
    // The legend reads its labels as rich text; escaped, a page's name shows as it stands.
    for (const auto& [creature, kills] : shares)
        series->append(creature.toHtmlEscaped() + QStringLiteral(" (") +
                           FormatPercent(kills, total) + QStringLiteral(" %)"),
                       double(kills));
    chart.addSeries(series);
    chart.legend()->show();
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
    const bool dark = colours.color(QPalette::Window).lightness() < 128;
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
        DrawKillsChart();
        DrawSharesChart();
    }
}

void TDlgSession::LvSessionColumnClick(int column)
{
    if (!FConfig)
        return;
    ApplyHeaderClick(column, FConfig->SessionScreenSortColumn,
                     FConfig->SessionScreenSortDescending);
    LvSession->Sort();
}

void TDlgSession::BtnExportClick()
{
    if (!FJournal)
        return;
    const QString fileName = AskExportFileName(this, QStringLiteral("Export journal to file"),
                                               QStringLiteral("DlgExportJournal"));
    if (fileName.isEmpty())
        return;
    TSpanRange range = FTally.Range();
    range.ToMs = std::max(range.ToMs, FClock());
    WriteExportAndReport(this, fileName, JournalExportLines(*FJournal, range));
}

void TDlgSession::SaveWindowSettings()
{
    if (!FConfig)
        return;
    const TWindowPlace::TBounds bounds = TWindowPlace::Save(*this);
    FConfig->SessionScreen_Top = bounds.Top;
    FConfig->SessionScreen_Left = bounds.Left;
    FConfig->SessionScreen_Width = bounds.Width;
    FConfig->SessionScreen_Height = bounds.Height;
    FConfig->SessionScreen_State = bounds.State;
    FConfig->SessionScreenColumns = LvSession->ColumnWidths();
    FConfig->WriteSessionValues();
}

void TDlgSession::closeEvent(QCloseEvent* event)
{
    event->ignore();
    hide();
}

void TDlgSession::hideEvent(QHideEvent* event)
{
    QDialog::hideEvent(event);
    SaveWindowSettings();
}
