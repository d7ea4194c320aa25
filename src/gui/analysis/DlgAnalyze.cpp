/*
 * Builds and runs a modeless window that sets zones against creature types and follows the
 * settings and the counts. Every refill goes through FillRows, which makes a new TAnalysisTable
 * from the held zone list and the current counts, sorts it, hands it to the model and lays the
 * columns out again only when the data columns differ. FillAnalysis rereads the zone catalogue
 * first; CountsChanged and showEvent do not. Closing only hides the window, so a snapshot that
 * comes meanwhile sets FStale and the next showing refills. Sort order, filter and column widths
 * live in the shared settings between runs.
 */
#include "gui/analysis/DlgAnalyze.h"

#include "core/data/CountsSnapshot.h"
#include "core/settings/Settings.h"
#include "core/views/AnalysisTable.h"
#include "core/views/ZonePanelLogic.h"
#include "gui/analysis/AnalysisModel.h"
#include "gui/analysis/DlgWhereToHunt.h"
#include "widgets/DesignScale.h"
#include "widgets/ReportView.h"
#include "widgets/UserAction.h"
#include "widgets/WindowPlace.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

constexpr int FixedColumns = TAnalysisTable::FixedColumns;
// Design widths of "Zone", "Sub Zone", "Levels" and "Total kills".
constexpr int FixedColumnWidths[FixedColumns] = {140, 145, 50, 60};

} // namespace

// The order matters: widgets first, then their connections, then the stored settings, whose
// signals reach UpdateSelection and so need every control to exist. The first fill and the stored
// column widths come last.
TDlgAnalyze::TDlgAnalyze(TSettings& config, TZoneCatalogue& zones, TCountsSource counts,
                         QWidget* parent)
    : QDialog(parent), FSettings(&config), FZones(&zones), FCounts(std::move(counts))
{
    setObjectName(QStringLiteral("DlgAnalyze"));
    setWindowTitle(QStringLiteral("Data analysis"));
    setWindowFlags(windowFlags() | Qt::WindowMinMaxButtonsHint);
    setModal(false);
    const TDesignScale scale = TDesignScale::Of(*this);

    LvAnalyze = new TReportView(this);
    LvAnalyze->setObjectName(QStringLiteral("LvAnalyze"));
    LvAnalyze->setAccessibleName(QStringLiteral("Zones and creature types"));
    FModel = new TAnalysisModel(*FSettings, this);
    // Set before the selection model is connected below, because setModel gives the view a new
    // selection model. Later refills reset this same model, so that connection holds.
    LvAnalyze->setModel(FModel);

    BtnCancel = new QPushButton(QStringLiteral("Close"), this);
    BtnCancel->setObjectName(QStringLiteral("BtnCancel"));
    BtnCancel->setDefault(true);
    BtnRefresh = new QPushButton(QStringLiteral("&Refresh"), this);
    BtnRefresh->setObjectName(QStringLiteral("BtnRefresh"));
    ChkHideAnalyzeItems = new QCheckBox(QStringLiteral("&Hide rows with"), this);
    ChkHideAnalyzeItems->setObjectName(QStringLiteral("ChkHideAnalyzeItems"));
    CbxHideEnumerator = new QComboBox(this);
    CbxHideEnumerator->setObjectName(QStringLiteral("CbxHideEnumerator"));
    EditHideItemsValue = new QLineEdit(this);
    EditHideItemsValue->setObjectName(QStringLiteral("EditHideItemsValue"));
    EditHideItemsValue->setMaximumWidth(scale.X(60));
    EditHideItemsValue->setAccessibleName(QStringLiteral("Total kills to compare with"));
    CbxHideEnumerator->setAccessibleName(QStringLiteral("Comparison"));
    LblHideItemsTotalKills = new QLabel(QStringLiteral("total kills"), this);
    LblHideItemsTotalKills->setObjectName(QStringLiteral("LblHideItemsTotalKills"));
    ChkShowRanges = new QCheckBox(QStringLiteral("&Show 95% ranges"), this);
    ChkShowRanges->setObjectName(QStringLiteral("ChkShowRanges"));
    ChkShowRanges->setToolTip(
        QStringLiteral("Adds to every share the range that holds the true share 19 times in 20"));

    // The desktop's order for the buttons; the filter reads as one sentence before them.
    auto* buttons = new QDialogButtonBox(this);
    buttons->addButton(BtnRefresh, QDialogButtonBox::ActionRole);
    buttons->addButton(BtnCancel, QDialogButtonBox::RejectRole);
    auto* bottomRow = new QHBoxLayout;
    bottomRow->addWidget(ChkHideAnalyzeItems);
    bottomRow->addWidget(CbxHideEnumerator);
    bottomRow->addWidget(EditHideItemsValue);
    bottomRow->addWidget(LblHideItemsTotalKills);
    bottomRow->addStretch();
    bottomRow->addWidget(ChkShowRanges);
    bottomRow->addSpacing(12);
    bottomRow->addWidget(buttons);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(LvAnalyze, 1);
    layout->addLayout(bottomRow);

    // The position in this list is what the settings store and what the filter receives, so
    // reordering the entries would change the meaning of settings already saved.
    CbxHideEnumerator->addItems({QStringLiteral("<="), QStringLiteral(">="), QStringLiteral("==")});
    CbxHideEnumerator->setCurrentIndex(0);
    EditHideItemsValue->setText(QStringLiteral("25"));

    ConnectUserAction(BtnCancel, &QPushButton::clicked, this, [this] { BtnCancelClick(); });
    ConnectUserAction(BtnRefresh, &QPushButton::clicked, this, [this] { FillAnalysis(); });
    // A change of the filter only updates the enable states; the rows wait for Refresh. The ranges
    // box below refills at once.
    ConnectUserAction(ChkHideAnalyzeItems, &QCheckBox::toggled, this,
                      [this] { UpdateSelection(); });
    ConnectUserAction(ChkShowRanges, &QCheckBox::toggled, this, [this] { FillAnalysis(); });
    ConnectUserAction(EditHideItemsValue, &QLineEdit::textChanged, this,
                      [this] { UpdateSelection(); });
    ConnectUserAction(LvAnalyze->selectionModel(), &QItemSelectionModel::currentChanged, this,
                      [this] { UpdateSelection(); });
    ConnectUserAction(LvAnalyze, &TReportView::ColumnClicked, this,
                      [this](int column) { LvAnalyzeColumnClick(column); });
    // A creature column's context menu, on its header or on a cell, offers where to hunt it.
    LvAnalyze->header()->setContextMenuPolicy(Qt::CustomContextMenu);
    // The header belongs to no row, hence the -1 for the display row.
    ConnectUserAction(LvAnalyze->header(), &QWidget::customContextMenuRequested, this,
                      [this](const QPoint& pos) {
                          OfferWhereToHunt(LvAnalyze->header()->logicalIndexAt(pos), -1,
                                           LvAnalyze->header()->mapToGlobal(pos));
                      });
    LvAnalyze->setContextMenuPolicy(Qt::CustomContextMenu);
    // The view reports the position in viewport coordinates, which columnAt and indexAt expect
    // too, so the viewport also does the mapping to the screen. Below the last row indexAt gives
    // an invalid index, whose row is -1, as for the header.
    ConnectUserAction(
        LvAnalyze, &QWidget::customContextMenuRequested, this, [this](const QPoint& pos) {
            OfferWhereToHunt(LvAnalyze->columnAt(pos.x()), LvAnalyze->indexAt(pos).row(),
                             LvAnalyze->viewport()->mapToGlobal(pos));
        });
    // The design minimum gives way to the layout's own minimum where that is larger, so the bottom
    // row is not squeezed.
    setMinimumSize(scale.Size(200, 200).expandedTo(minimumSizeHint()));
    resize(scale.Size(844, 589));

    // Comes after the default resize, so that the stored place has the last word.
    TWindowPlace::Restore(*this, FSettings->AnalyzeScreen);
    ChkHideAnalyzeItems->setChecked(FSettings->FilterAnalyzer);
    EditHideItemsValue->setText(QString::number(FSettings->FilterAnalyzerValue));
    // A position the list does not have (a hand-edited file) selects nothing, which the
    // filter reads as "==".
    CbxHideEnumerator->setCurrentIndex(FSettings->FilterAnalyzerIndex);
    // A stored value equal to what a control already shows sends no signal, so the enable states
    // are set here in any case.
    UpdateSelection();
    FillAnalysis();
    // Has to follow the first fill: only then do the data columns exist, and LayOutColumns has by
    // then set the design widths, which would otherwise overwrite the stored ones.
    LvAnalyze->SetColumnWidths(FSettings->AnalyzeScreenColumns);
}

// The child widgets are deleted later, by the base class destructor, so the save can still read
// them.
TDlgAnalyze::~TDlgAnalyze()
{
    // No error may leave a destructor; a refused save at shut-down is shown here instead.
    RunUserAction(nullptr, [this] { SaveWindowSettings(); });
}

// With the filter off, Refresh is enabled whatever the text says; with it on, the text must pass
// ValidFilterValue.
void TDlgAnalyze::UpdateSelection()
{
    const bool filterOn = ChkHideAnalyzeItems->isChecked();
    CbxHideEnumerator->setEnabled(filterOn);
    EditHideItemsValue->setEnabled(filterOn);
    LblHideItemsTotalKills->setEnabled(filterOn);
    BtnRefresh->setEnabled(!filterOn || ValidFilterValue(EditHideItemsValue->text()));
}

// Other refills reuse FZoneList, so a zone added to the catalogue shows up only once this has run.
void TDlgAnalyze::FillAnalysis()
{
    FZoneList.Clear();
    FZones->GetZoneObjects(FZoneList, true);
    FillRows();
}

void TDlgAnalyze::CountsChanged()
{
    if (!isVisible()) {
        // Several snapshots that come while the window is hidden set the same flag and cost one
        // refill at the next showing.
        FStale = true;
        return;
    }
    RunUserAction(this, [this] { FillRows(); });
}

void TDlgAnalyze::FillRows()
{
    // Any fill takes the newest counts, so it settles a pending refill whoever asked for it.
    FStale = false;
    // The shared pointer keeps this snapshot alive while the table is built, even if a newer one
    // takes its place at the source.
    const std::shared_ptr<const TCountsSnapshot> counts = FCounts();
    const TAnalysisFilter filter{ChkHideAnalyzeItems->isChecked(),
                                 CbxHideEnumerator->currentIndex(), EditHideItemsValue->text()};
    TAnalysisTable table(*counts, FZoneList, *FSettings, filter, ChkShowRanges->isChecked());
    table.Sort(FSettings->AnalyzeScreenSortColumn, FSettings->AnalyzeScreenSortDescending,
               FSettings->OrderByCreature);
    // The columns follow the settings as the rows do (the preferences may have switched the
    // best columns since the window was laid out).
    const bool relayOut = !FColumnsLaidOut || table.BestColumns() != FBestColumns ||
                          table.Creatures() != FColumnNames;
    // Copied out here because the table is moved into the model below, after which it can no
    // longer be asked.
    const QStringList creatures = table.Creatures();
    const bool bestColumns = table.BestColumns();
    // Taken before the reset, which may give the last of them another width.
    QList<int> zoneWidths;
    for (int column = 0; column < FixedColumns; ++column)
        zoneWidths.append(LvAnalyze->columnWidth(column));
    FModel->SetTable(std::move(table));
    if (relayOut)
        LayOutColumns(creatures, bestColumns, zoneWidths);
}

void TDlgAnalyze::LayOutColumns(const QStringList& creatures, bool bestColumns,
                                const QList<int>& zoneWidths)
{
    // The zone columns keep the widths they had; the data columns are new.
    for (int column = 0; column < FixedColumns; ++column) {
        // The kept widths came from columnWidth and go back unchanged through setColumnWidth; the
        // constants are design widths and go through SetColumnWidthOf. Mixing the two would
        // rescale the columns at each new layout.
        if (FColumnsLaidOut)
            LvAnalyze->setColumnWidth(column, zoneWidths.at(column));
        else
            LvAnalyze->SetColumnWidthOf(column, FixedColumnWidths[column]);
    }
    // The best columns are wider, as their cells name a creature type besides the share.
    const int dataWidth = bestColumns ? 110 : 90;
    for (int column = FixedColumns; column < LvAnalyze->ColumnCount(); ++column)
        LvAnalyze->SetColumnWidthOf(column, dataWidth);
    // What the next FillRows compares with to decide whether the columns need a new layout.
    FColumnNames = creatures;
    FBestColumns = bestColumns;
    FColumnsLaidOut = true;
}

void TDlgAnalyze::LvAnalyzeColumnClick(int column)
{
    // The click changes the sort column and direction in the settings, where FillRows reads them
    // too, so the order survives a refill. The rows are then sorted in place, without reading the
    // counts again.
    ApplyHeaderClick(column, FSettings->AnalyzeScreenSortColumn,
                     FSettings->AnalyzeScreenSortDescending);
    FModel->Sort(FSettings->AnalyzeScreenSortColumn, FSettings->AnalyzeScreenSortDescending,
                 FSettings->OrderByCreature);
}

QString TDlgAnalyze::CreatureAt(int column, int displayRow) const
{
    return FModel->Table().CreatureAt(displayRow, column);
}

void TDlgAnalyze::OfferWhereToHunt(int column, int displayRow, const QPoint& globalPos)
{
    // An empty name, as for the zone columns, means there is nothing to hunt and no menu opens.
    const QString creature = CreatureAt(column, displayRow);
    if (creature.isEmpty())
        return;
    QMenu menu(this);
    QAction* action = menu.addAction(QStringLiteral("Where to hunt %1...").arg(creature));
    // A menu dismissed without a choice returns null, which never equals the action.
    if (menu.exec(globalPos) == action)
        ShowWhereToHunt(creature);
}

void TDlgAnalyze::ShowWhereToHunt(const QString& creature)
{
    // The temporary snapshot pointer lives until this statement ends, long enough for
    // HuntingPlaces. The dialog gets the finished places and does not follow newer counts.
    TDlgWhereToHunt dialog(this, creature,
                           HuntingPlaces(creature, *FSettings, *FZones, *FCounts()));
    dialog.exec();
}

void TDlgAnalyze::SaveWindowSettings()
{
    FSettings->AnalyzeScreen = TWindowPlace::Save(*this);
    FSettings->AnalyzeScreenColumns = LvAnalyze->ColumnWidths();
    FSettings->FilterAnalyzer = ChkHideAnalyzeItems->isChecked();
    bool isNumber = false;
    const int value = EditHideItemsValue->text().toInt(&isNumber, 10);
    // Text that is no whole number falls back to the constructor's default: "40" stores 40, while
    // an empty box, "12x" or a number too large for an int stores 25.
    FSettings->FilterAnalyzerValue = isNumber ? value : 25;
    FSettings->FilterAnalyzerIndex = CbxHideEnumerator->currentIndex();
    FSettings->WriteValues(true);
}

void TDlgAnalyze::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    if (FStale)
        RunUserAction(this, [this] { FillRows(); });
}

void TDlgAnalyze::closeEvent(QCloseEvent* event)
{
    // The base class is not called and the event is refused, so Qt neither closes nor deletes the
    // window; the hide below is all that happens to it.
    event->ignore();
    // Hidden even when the save is refused.
    RunUserAction(this, [this] { SaveWindowSettings(); });
    hide();
}

void TDlgAnalyze::reject()
{
    BtnCancelClick();
}

// Saves nothing itself: the settings are written by closeEvent or, at the latest, by the
// destructor.
void TDlgAnalyze::BtnCancelClick()
{
    hide();
}
