#include "gui/analysis/DlgAnalyze.h"

#include "core/data/KillCounts.h"
#include "core/data/ZoneCatalogue.h"
#include "core/settings/Settings.h"
#include "core/text/CharacterReferences.h"
#include "core/views/AnalysisLogic.h"
#include "core/views/ZonePanelLogic.h"
#include "gui/analysis/DlgWhereToHunt.h"
#include "widgets/DesignScale.h"
#include "widgets/ListView.h"
#include "widgets/UserAction.h"
#include "widgets/WindowPlace.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

constexpr int FixedColumns = 4;

QColor ShadeBackground(TAnalysisShade shade, int displayRow)
{
    const std::optional<quint32> rgb = ShadeColor(shade, displayRow);
    return rgb ? QColor::fromRgb(*rgb) : TListView::StripeColor(displayRow);
}

} // namespace

TDlgAnalyze::TDlgAnalyze(TSettings& config, TZoneCatalogue& zones, TKillCounts& data,
                         QWidget* parent)
    : QDialog(parent), FSettings(&config), FZones(&zones), FData(&data)
{
    setObjectName(QStringLiteral("DlgAnalyze"));
    setWindowTitle(QStringLiteral("Data analysis"));
    setWindowFlags(windowFlags() | Qt::WindowMinMaxButtonsHint);
    setModal(false);
    const TDesignScale scale = TDesignScale::Of(*this);

    LvAnalyze = new TListView(this);
    LvAnalyze->setObjectName(QStringLiteral("LvAnalyze"));
    LvAnalyze->setAccessibleName(QStringLiteral("Zones and creature types"));
    LvAnalyze->AddColumn(QStringLiteral("Zone"), 140);
    LvAnalyze->AddColumn(QStringLiteral("Sub Zone"), 145);
    LvAnalyze->AddColumn(QStringLiteral("Levels"), 50, Qt::AlignRight);
    LvAnalyze->AddColumn(QStringLiteral("Total kills"), 60, Qt::AlignRight);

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

    CbxHideEnumerator->addItems({QStringLiteral("<="), QStringLiteral(">="), QStringLiteral("==")});
    CbxHideEnumerator->setCurrentIndex(0);
    EditHideItemsValue->setText(QStringLiteral("25"));

    LvAnalyze->SetTextCompare(
        [this](const QStringList& a, const QStringList& b) { return LvAnalyzeCompare(a, b); });
    LvAnalyze->SetToolTip(
        [this](const QTreeWidgetItem& item, int column) { return LvAnalyzeToolTip(item, column); });
    LvAnalyze->SetStyle([this](const QTreeWidgetItem& item, int displayRow, int column,
                               TListView::TCellStyle& style) {
        if (column == FixedColumns - 1) {
            const TAnalysisShade shade = TotalShade(item.text(column).toLongLong(), *FSettings);
            style.Background = ShadeBackground(shade, displayRow);
        } else if (column >= FixedColumns && column < item.columnCount()) {
            const double share = CellShare(item.text(column), FBestColumns);
            style.Background = ShadeBackground(ShareShade(share, *FSettings), displayRow);
        }
    });

    ConnectUserAction(BtnCancel, &QPushButton::clicked, this, [this] { BtnCancelClick(); });
    ConnectUserAction(BtnRefresh, &QPushButton::clicked, this, [this] { FillAnalysis(); });
    ConnectUserAction(ChkHideAnalyzeItems, &QCheckBox::toggled, this,
                      [this] { UpdateSelection(); });
    ConnectUserAction(ChkShowRanges, &QCheckBox::toggled, this, [this] { FillAnalysis(); });
    ConnectUserAction(EditHideItemsValue, &QLineEdit::textChanged, this,
                      [this] { UpdateSelection(); });
    ConnectUserAction(LvAnalyze, &QTreeWidget::currentItemChanged, this,
                      [this] { UpdateSelection(); });
    ConnectUserAction(LvAnalyze, &TListView::ColumnClicked, this,
                      [this](int column) { LvAnalyzeColumnClick(column); });
    // A creature column's context menu, on its header or on a cell, offers where to hunt it.
    LvAnalyze->header()->setContextMenuPolicy(Qt::CustomContextMenu);
    ConnectUserAction(LvAnalyze->header(), &QWidget::customContextMenuRequested, this,
                      [this](const QPoint& pos) {
                          OfferWhereToHunt(LvAnalyze->header()->logicalIndexAt(pos), nullptr,
                                           LvAnalyze->header()->mapToGlobal(pos));
                      });
    LvAnalyze->setContextMenuPolicy(Qt::CustomContextMenu);
    ConnectUserAction(LvAnalyze, &QWidget::customContextMenuRequested, this,
                      [this](const QPoint& pos) {
                          OfferWhereToHunt(LvAnalyze->columnAt(pos.x()), LvAnalyze->itemAt(pos),
                                           LvAnalyze->viewport()->mapToGlobal(pos));
                      });
    setMinimumSize(scale.Size(200, 200).expandedTo(minimumSizeHint()));
    resize(scale.Size(844, 589));

    TWindowPlace::Restore(*this, FSettings->AnalyzeScreen);
    ChkHideAnalyzeItems->setChecked(FSettings->FilterAnalyzer);
    EditHideItemsValue->setText(QString::number(FSettings->FilterAnalyzerValue));
    // A position the list does not have (a hand-edited file) selects nothing, which the
    // filter reads as "==".
    CbxHideEnumerator->setCurrentIndex(FSettings->FilterAnalyzerIndex);
    LayOutColumns();
    LvAnalyze->SetColumnWidths(FSettings->AnalyzeScreenColumns);
    UpdateSelection();
    FillAnalysis();
}

TDlgAnalyze::~TDlgAnalyze()
{
    // The list outlives this body (QDialog's destructor still hides it, and may ask it for
    // its cells then): its callbacks must not reach this part of the object once it is gone.
    LvAnalyze->SetStyle(nullptr);
    LvAnalyze->SetTextCompare(nullptr);
    LvAnalyze->SetToolTip(nullptr);
    // No error may leave a destructor; a refused save at shut-down is shown here instead.
    RunUserAction(nullptr, [this] { SaveWindowSettings(); });
}

void TDlgAnalyze::UpdateSelection()
{
    const bool filterOn = ChkHideAnalyzeItems->isChecked();
    CbxHideEnumerator->setEnabled(filterOn);
    EditHideItemsValue->setEnabled(filterOn);
    LblHideItemsTotalKills->setEnabled(filterOn);
    BtnRefresh->setEnabled(!filterOn || ValidFilterValue(EditHideItemsValue->text()));
}

void TDlgAnalyze::LayOutColumns()
{
    FColumnNames = SplitCommaText(FSettings->AnalyzeCreatures);
    FBestColumns = FSettings->BestHuntingColumns;
    LvAnalyze->setColumnCount(FixedColumns);
    if (FBestColumns) {
        LvAnalyze->AddColumn(QStringLiteral("Best"), 110, Qt::AlignRight);
        LvAnalyze->AddColumn(QStringLiteral("2nd Best"), 110, Qt::AlignRight);
    } else {
        for (const QString& creature : FColumnNames)
            LvAnalyze->AddColumn(creature, 90, Qt::AlignRight);
    }
}

void TDlgAnalyze::FillAnalysis()
{
    LvAnalyze->clear();
    FRowCounts.clear();
    // The columns follow the settings as the rows do (the preferences may have switched the
    // best columns since the window was laid out).
    if (FBestColumns != FSettings->BestHuntingColumns ||
        FColumnNames != SplitCommaText(FSettings->AnalyzeCreatures))
        LayOutColumns();

    TZoneList zones;
    FZones->GetZoneObjects(zones, true);
    const TKillCounts::TReadOnce once = FData->ReadOnce();
    TDataList kills;
    // Every row is made whole before the list takes them all at once: the view then hears
    // of one insertion and sorts once, instead of a change for every row and text.
    std::vector<TListView::TMadeRow> rows;
    rows.reserve(size_t(zones.Count()));
    FRowCounts.reserve(zones.Count());
    for (int i = 0; i < zones.Count(); ++i) {
        const TZoneObj& zone = zones.Items(i);
        if (HiddenBeerRealm(zone, FSettings->HideBeerRealm))
            continue;
        kills.Clear();
        FData->GetZoneData(kills, zone.Name);
        TListView::TMadeRow row =
            zone.AmSubZone ? MakeAnalysisRow(kills, zone.Parent, zone.Name, zone.LevelRange)
                           : MakeAnalysisRow(kills, zone.Name, QString(), zone.LevelRange);
        if (row.Item)
            rows.push_back(std::move(row));
    }
    LvAnalyze->AddRows(std::move(rows));
}

TListView::TMadeRow TDlgAnalyze::MakeAnalysisRow(const TDataList& kills, const QString& zoneName,
                                                 const QString& subZoneName,
                                                 const QString& levelRange)
{
    const int total = kills.GetTotalKills(FSettings->IncludeHostData);
    if (RowHiddenByFilter(ChkHideAnalyzeItems->isChecked(), CbxHideEnumerator->currentIndex(),
                          EditHideItemsValue->text(), total))
        return {};
    TAnalysisRowCells cells = AnalysisRowCells(kills, FColumnNames, *FSettings);
    const bool showRanges = ChkShowRanges->isChecked();
    QStringList subItems{DecodeCharacterReferences(subZoneName), levelRange,
                         QString::number(total)};
    subItems.reserve(subItems.size() + cells.Cells.size());
    for (qsizetype i = 0; i < cells.Cells.size(); ++i)
        subItems.append(showRanges ? CellWithRange(cells.Cells[i], cells.Counts[size_t(i)])
                                   : cells.Cells[i]);
    TListView::TMadeRow row = LvAnalyze->MakeRow(DecodeCharacterReferences(zoneName), subItems);
    QTreeWidgetItem* item = row.Item;
    // A "Best" that a few more kills could still hand to the "2nd Best" says so.
    if (BestMarkedUncertain(cells.Counts, total)) {
        QFont font = item->font(FixedColumns);
        font.setItalic(true);
        item->setFont(FixedColumns, font);
    }
    FRowCounts.insert(item, std::move(cells.Counts));
    return row;
}

bool TDlgAnalyze::BestMarkedUncertain(const std::vector<TShareCount>& counts, qint64 total) const
{
    return FBestColumns && counts.size() == 2 && total >= FSettings->AnalyzeMinimumKills &&
           BestUncertain(counts[0], counts[1]);
}

QString TDlgAnalyze::LvAnalyzeToolTip(const QTreeWidgetItem& item, int column) const
{
    const auto found = FRowCounts.constFind(&item);
    if (found == FRowCounts.constEnd() || column < FixedColumns ||
        size_t(column - FixedColumns) >= found->size())
        return QString();
    const TShareCount& share = (*found)[size_t(column - FixedColumns)];
    QString tip = ShareRangeToolTip(share);
    if (column == FixedColumns && BestMarkedUncertain(*found, share.Total))
        tip += QStringLiteral("\nNot yet certain: its range overlaps the range of the 2nd Best");
    return tip;
}

void TDlgAnalyze::LvAnalyzeColumnClick(int column)
{
    ApplyHeaderClick(column, FSettings->AnalyzeScreenSortColumn,
                     FSettings->AnalyzeScreenSortDescending);
    LvAnalyze->Sort();
}

int TDlgAnalyze::LvAnalyzeCompare(const QStringList& a, const QStringList& b) const
{
    return CompareAnalysisRows(a, b, FSettings->AnalyzeScreenSortColumn,
                               FSettings->AnalyzeScreenSortDescending, FBestColumns,
                               FSettings->OrderByCreature);
}

QString TDlgAnalyze::CreatureAt(int column, const QTreeWidgetItem* row) const
{
    if (column < FixedColumns)
        return QString();
    if (!FBestColumns)
        return FColumnNames.value(column - FixedColumns);
    if (!row)
        return QString();
    // "Name (share)", maybe with its range behind.
    const QString cell = row->text(column);
    const QString name = cell.left(cell.lastIndexOf(QStringLiteral(" (")));
    return FColumnNames.contains(name) ? name : QString();
}

void TDlgAnalyze::OfferWhereToHunt(int column, const QTreeWidgetItem* row, const QPoint& globalPos)
{
    const QString creature = CreatureAt(column, row);
    if (creature.isEmpty())
        return;
    QMenu menu(this);
    QAction* action = menu.addAction(QStringLiteral("Where to hunt %1...").arg(creature));
    if (menu.exec(globalPos) == action)
        ShowWhereToHunt(creature);
}

void TDlgAnalyze::ShowWhereToHunt(const QString& creature)
{
    if (!FSettings || !FZones || !FData)
        return;
    TDlgWhereToHunt dialog(this, creature, HuntingPlaces(creature, *FSettings, *FZones, *FData));
    dialog.exec();
}

void TDlgAnalyze::SaveWindowSettings()
{
    FSettings->AnalyzeScreen = TWindowPlace::Save(*this);
    FSettings->AnalyzeScreenColumns = LvAnalyze->ColumnWidths();
    FSettings->FilterAnalyzer = ChkHideAnalyzeItems->isChecked();
    bool isNumber = false;
    const int value = EditHideItemsValue->text().toInt(&isNumber, 10);
    FSettings->FilterAnalyzerValue = isNumber ? value : 25;
    FSettings->FilterAnalyzerIndex = CbxHideEnumerator->currentIndex();
    FSettings->WriteValues(true);
}

void TDlgAnalyze::closeEvent(QCloseEvent* event)
{
    event->ignore();
    // Hidden even when the save is refused.
    RunUserAction(this, [this] { SaveWindowSettings(); });
    hide();
}

void TDlgAnalyze::reject()
{
    BtnCancelClick();
}

void TDlgAnalyze::BtnCancelClick()
{
    hide();
}
