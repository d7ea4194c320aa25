#pragma once

#include "core/views/AnalysisLogic.h"
#include "widgets/ListView.h"

#include <QDialog>
#include <QHash>
#include <QStringList>

class QCheckBox;
class QPoint;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QTreeWidgetItem;
class TSettings;
class TKillCounts;
class TDataList;
class TZoneCatalogue;

// All catalogued zones against the creature types of AnalyzeCreatures: each zone's share of
// kills per type, or its two best types. Modeless; the main window keeps the one window and
// hides and shows it. The rows are a snapshot, rebuilt by Refresh and by SetData.
class TDlgAnalyze : public QDialog
{
    Q_OBJECT

public:
    // The records are not owned and must outlive the window. Applies the stored place, size
    // and filter, lays out the columns and fills the rows.
    TDlgAnalyze(TSettings& config, TZoneCatalogue& zones, TKillCounts& data, QWidget* parent);
    // Saves the window's settings once more.
    ~TDlgAnalyze() override;

    // The enable states of the filter controls and of Refresh.
    void UpdateSelection();
    // Rebuilds all rows from the files.
    void FillAnalysis();
    // Copies place, size and filter into the settings and writes the analysis settings.
    void SaveWindowSettings();
    // The creature type of a column: the column's type, or in the best columns the type
    // the cell of the row names; empty for the zone columns.
    QString CreatureAt(int column, const QTreeWidgetItem* row) const;
    // Shows where to hunt the creature type, as its column's context menu offers.
    void ShowWhereToHunt(const QString& creature);

    TListView* LvAnalyze = nullptr;
    QPushButton* BtnCancel = nullptr;
    QPushButton* BtnRefresh = nullptr;
    QCheckBox* ChkHideAnalyzeItems = nullptr;
    QCheckBox* ChkShowRanges = nullptr;
    QComboBox* CbxHideEnumerator = nullptr;
    QLineEdit* EditHideItemsValue = nullptr;
    QLabel* LblHideItemsTotalKills = nullptr;

protected:
    // The window is hidden, never closed.
    void closeEvent(QCloseEvent* event) override;
    // Escape presses Close.
    void reject() override;

private:
    void LayOutColumns();
    // The zone's row, not yet in the list; no item when the row filter hides it.
    TListView::TMadeRow MakeAnalysisRow(const TDataList& kills, const QString& zoneName,
                                        const QString& subZoneName, const QString& levelRange);
    void LvAnalyzeColumnClick(int column);
    QString LvAnalyzeToolTip(const QTreeWidgetItem& item, int column) const;
    bool BestMarkedUncertain(const std::vector<TShareCount>& counts, qint64 total) const;
    void OfferWhereToHunt(int column, const QTreeWidgetItem* row, const QPoint& globalPos);
    int LvAnalyzeCompare(const QStringList& a, const QStringList& b) const;
    void BtnCancelClick();

    TSettings* FSettings;
    QStringList FColumnNames;
    TZoneCatalogue* FZones;
    TKillCounts* FData;
    // Whether the data columns are the best columns; they follow the settings at each fill.
    bool FBestColumns = false;
    // The counts behind each row's share cells, for their tooltips.
    QHash<const QTreeWidgetItem*, std::vector<TShareCount>> FRowCounts;
};
