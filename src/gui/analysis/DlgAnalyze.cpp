#include "gui/analysis/DlgAnalyze.h"

#include "core/ProgramName.h"
#include "core/data/Config.h"
#include "core/data/DataConfig.h"
#include "core/data/ZoneConfig.h"
#include "core/hunting/AnalysisLogic.h"
#include "core/hunting/ZonePanelLogic.h"
#include "gui/widgets/DesignScale.h"
#include "gui/widgets/ListView.h"
#include "gui/widgets/PlainMessageBox.h"
#include "gui/widgets/WindowPlace.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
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

TDlgAnalyze::TDlgAnalyze(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("DlgAnalyze"));
    setWindowTitle(QStringLiteral("Data analysis"));
    setWindowFlags(windowFlags() | Qt::WindowMinMaxButtonsHint);
    setModal(false);
    const TDesignScale scale = TDesignScale::Of(*this);

    LvAnalyze = new TListView(this);
    LvAnalyze->setObjectName(QStringLiteral("LvAnalyze"));
    LvAnalyze->AddColumn(QStringLiteral("Zone"), 140);
    LvAnalyze->AddColumn(QStringLiteral("Sub Zone"), 145);
    LvAnalyze->AddColumn(QStringLiteral("Levels"), 50, Qt::AlignRight);
    LvAnalyze->AddColumn(QStringLiteral("Total kills"), 60, Qt::AlignRight);

    BtnCancel = new QPushButton(QStringLiteral("Close"), this);
    BtnCancel->setObjectName(QStringLiteral("BtnCancel"));
    BtnCancel->setDefault(true);
    BtnRefresh = new QPushButton(QStringLiteral("Refresh"), this);
    BtnRefresh->setObjectName(QStringLiteral("BtnRefresh"));
    ChkHideAnalyzeItems = new QCheckBox(QStringLiteral("Hide rows with"), this);
    ChkHideAnalyzeItems->setObjectName(QStringLiteral("ChkHideAnalyzeItems"));
    CbxHideEnumerator = new QComboBox(this);
    CbxHideEnumerator->setObjectName(QStringLiteral("CbxHideEnumerator"));
    EditHideItemsValue = new QLineEdit(this);
    EditHideItemsValue->setObjectName(QStringLiteral("EditHideItemsValue"));
    EditHideItemsValue->setMaximumWidth(scale.X(60));
    LblHideItemsTotalKills = new QLabel(QStringLiteral("total kills"), this);
    LblHideItemsTotalKills->setObjectName(QStringLiteral("LblHideItemsTotalKills"));

    auto* bottomRow = new QHBoxLayout;
    bottomRow->addWidget(BtnCancel);
    bottomRow->addWidget(BtnRefresh);
    bottomRow->addSpacing(12);
    bottomRow->addWidget(ChkHideAnalyzeItems);
    bottomRow->addWidget(CbxHideEnumerator);
    bottomRow->addWidget(EditHideItemsValue);
    bottomRow->addWidget(LblHideItemsTotalKills);
    bottomRow->addStretch();
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(LvAnalyze, 1);
    layout->addLayout(bottomRow);

    CbxHideEnumerator->addItems({QStringLiteral("<="), QStringLiteral(">="), QStringLiteral("==")});
    CbxHideEnumerator->setCurrentIndex(0);
    EditHideItemsValue->setText(QStringLiteral("25"));

    LvAnalyze->SetTextCompare(
        [this](const QStringList& a, const QStringList& b) { return LvAnalyzeCompare(a, b); });
    LvAnalyze->SetStyle([this](const QTreeWidgetItem& item, int displayRow, int column,
                               TListView::TCellStyle& style) {
        if (!FConfig)
            return;
        if (column == FixedColumns - 1) {
            const TAnalysisShade shade = TotalShade(item.text(column).toLongLong(), *FConfig);
            style.Background = ShadeBackground(shade, displayRow);
        } else if (column >= FixedColumns && column < item.columnCount()) {
            const double share = CellShare(item.text(column), FBestColumns);
            style.Background = ShadeBackground(ShareShade(share, *FConfig), displayRow);
        }
    });

    connect(BtnCancel, &QPushButton::clicked, this, &TDlgAnalyze::BtnCancelClick);
    connect(BtnRefresh, &QPushButton::clicked, this, &TDlgAnalyze::FillAnalysis);
    connect(ChkHideAnalyzeItems, &QCheckBox::toggled, this, &TDlgAnalyze::FDoUpdate);
    connect(EditHideItemsValue, &QLineEdit::textChanged, this, &TDlgAnalyze::FDoUpdate);
    connect(LvAnalyze, &QTreeWidget::currentItemChanged, this, &TDlgAnalyze::FDoUpdate);
    connect(LvAnalyze, &TListView::ColumnClicked, this, &TDlgAnalyze::LvAnalyzeColumnClick);
    FDoUpdate();
    setMinimumSize(scale.Size(200, 200).expandedTo(minimumSizeHint()));
    resize(scale.Size(844, 589));
}

TDlgAnalyze::~TDlgAnalyze()
{
    // The list outlives this body (QDialog's destructor still hides it, and may ask it for
    // its cells then): its callbacks must not reach this part of the object once it is gone.
    LvAnalyze->SetStyle(nullptr);
    LvAnalyze->SetTextCompare(nullptr);
    // No error may leave a destructor; a refused save at shut-down is shown here instead.
    try {
        SaveWindowSettings();
    } catch (const std::exception& error) {
        ShowPlainMessage(nullptr, QMessageBox::Critical, ProgramTitle(),
                         QString::fromUtf8(error.what()));
    }
}

void TDlgAnalyze::SetConfig(TConfig* config)
{
    FConfig = config;
    TWindowPlace::Restore(*this, {FConfig->AnalyzeScreen_Top, FConfig->AnalyzeScreen_Left,
                                  FConfig->AnalyzeScreen_Width, FConfig->AnalyzeScreen_Height,
                                  FConfig->AnalyzeScreen_State});
    ChkHideAnalyzeItems->setChecked(FConfig->FilterAnalyzer);
    EditHideItemsValue->setText(QString::number(FConfig->FilterAnalyzerValue));
    // A position the list does not have (a hand-edited file) selects nothing, which the
    // filter reads as "==".
    CbxHideEnumerator->setCurrentIndex(FConfig->FilterAnalyzerIndex);
    LayOutColumns();
    LvAnalyze->SetColumnWidths(FConfig->AnalyzeScreenColumns);
    FDoUpdate();
}

void TDlgAnalyze::SetZones(TZoneConfig* zones)
{
    FZones = zones;
}

void TDlgAnalyze::SetData(TDataConfig* data)
{
    FData = data;
    FillAnalysis();
}

void TDlgAnalyze::FDoUpdate()
{
    const bool filterOn = ChkHideAnalyzeItems->isChecked();
    CbxHideEnumerator->setEnabled(filterOn);
    EditHideItemsValue->setEnabled(filterOn);
    LblHideItemsTotalKills->setEnabled(filterOn);
    BtnRefresh->setEnabled(!filterOn || ValidFilterValue(EditHideItemsValue->text()));
}

void TDlgAnalyze::LayOutColumns()
{
    FColumnNames = SplitCommaText(FConfig->AnalyzeCreatures);
    FBestColumns = FConfig->BestHuntingColumns;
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
    if (!FConfig || !FZones || !FData)
        return;
    // The columns follow the settings as the rows do (the preferences may have switched the
    // best columns since the window was laid out).
    if (FBestColumns != FConfig->BestHuntingColumns ||
        FColumnNames != SplitCommaText(FConfig->AnalyzeCreatures))
        LayOutColumns();

    TZoneList zones;
    FZones->GetZoneObjects(zones, true);
    const TDataConfig::TReadOnce once = FData->ReadOnce();
    TDataList kills;
    for (int i = 0; i < zones.Count(); ++i) {
        const TZoneObj& zone = zones.Items(i);
        if (HiddenBeerRealm(zone, FConfig->HideBeerRealm))
            continue;
        kills.Clear();
        FData->GetZoneData(kills, zone.Name);
        if (zone.AmSubZone)
            AddAnalysisRow(kills, zone.Parent, zone.Name, zone.LevelRange);
        else
            AddAnalysisRow(kills, zone.Name, QString(), zone.LevelRange);
    }
    LvAnalyze->Sort();
}

void TDlgAnalyze::AddAnalysisRow(const TDataList& kills, const QString& zoneName,
                                 const QString& subZoneName, const QString& levelRange)
{
    const int total = kills.GetTotalKills(FConfig->IncludeHostData);
    if (RowHiddenByFilter(ChkHideAnalyzeItems->isChecked(), CbxHideEnumerator->currentIndex(),
                          EditHideItemsValue->text(), total))
        return;
    QStringList subItems{subZoneName, levelRange, QString::number(total)};
    subItems += AnalysisCells(kills, FColumnNames, *FConfig);
    LvAnalyze->AddRow(zoneName, subItems);
}

void TDlgAnalyze::LvAnalyzeColumnClick(int column)
{
    if (!FConfig)
        return;
    ApplyHeaderClick(column, FConfig->AnalyzeScreenSortColumn,
                     FConfig->AnalyzeScreenSortDescending);
    LvAnalyze->Sort();
}

int TDlgAnalyze::LvAnalyzeCompare(const QStringList& a, const QStringList& b) const
{
    return CompareAnalysisRows(a, b, FConfig->AnalyzeScreenSortColumn,
                               FConfig->AnalyzeScreenSortDescending, FBestColumns,
                               FConfig->OrderByCreature);
}

void TDlgAnalyze::SaveWindowSettings()
{
    if (!FConfig)
        return;
    const TWindowPlace::TBounds bounds = TWindowPlace::Save(*this);
    FConfig->AnalyzeScreen_Top = bounds.Top;
    FConfig->AnalyzeScreen_Left = bounds.Left;
    FConfig->AnalyzeScreen_Width = bounds.Width;
    FConfig->AnalyzeScreen_Height = bounds.Height;
    FConfig->AnalyzeScreen_State = bounds.State;
    FConfig->AnalyzeScreenColumns = LvAnalyze->ColumnWidths();
    FConfig->FilterAnalyzer = ChkHideAnalyzeItems->isChecked();
    bool isNumber = false;
    const int value = EditHideItemsValue->text().toInt(&isNumber, 10);
    FConfig->FilterAnalyzerValue = isNumber ? value : 25;
    FConfig->FilterAnalyzerIndex = CbxHideEnumerator->currentIndex();
    FConfig->WriteValues(true);
}

void TDlgAnalyze::closeEvent(QCloseEvent* event)
{
    event->ignore();
    // Hidden even when the save is refused; the error then goes to the default display.
    try {
        SaveWindowSettings();
    } catch (...) {
        hide();
        throw;
    }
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
