#pragma once

#include "core/data/ZoneCatalogue.h"

#include <QDialog>
#include <QList>
#include <QStringList>

#include <functional>
#include <memory>

class QCheckBox;
class QPoint;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class TAnalysisModel;
class TCountsSnapshot;
class TReportView;
class TSettings;

// All catalogued zones against the creature types of AnalyzeCreatures: each zone's share of
// kills per type, or its two best types. Modeless; the main window keeps the one window and
// hides and shows it. The rows are made from the counts snapshot of the moment: again by
// Refresh, at each opening and when a newer snapshot comes (CountsChanged).
class TDlgAnalyze : public QDialog
{
    Q_OBJECT

public:
    // The counts as they stand now; never null.
    using TCountsSource = std::function<std::shared_ptr<const TCountsSnapshot>()>;

    // The records are not owned and must outlive the window. Applies the stored place, size
    // and filter, lays out the columns and fills the rows.
    TDlgAnalyze(TSettings& config, TZoneCatalogue& zones, TCountsSource counts, QWidget* parent);
    // Saves the window's settings once more.
    ~TDlgAnalyze() override;

    // The enable states of the filter controls and of Refresh.
    void UpdateSelection();
    // Rebuilds all rows from the zone catalogue and the counts as they stand now.
    void FillAnalysis();
    // Copies place, size and filter into the settings and writes the analysis settings.
    void SaveWindowSettings();
    // The creature type of a column: the column's type, or in the best columns the type the
    // cell of the display row names (-1: no row); empty for the zone columns.
    QString CreatureAt(int column, int displayRow) const;
    // Shows where to hunt the creature type, as its column's context menu offers.
    void ShowWhereToHunt(const QString& creature);

    TReportView* LvAnalyze = nullptr;
    QPushButton* BtnCancel = nullptr;
    QPushButton* BtnRefresh = nullptr;
    QCheckBox* ChkHideAnalyzeItems = nullptr;
    QCheckBox* ChkShowRanges = nullptr;
    QComboBox* CbxHideEnumerator = nullptr;
    QLineEdit* EditHideItemsValue = nullptr;
    QLabel* LblHideItemsTotalKills = nullptr;

public slots:
    // A newer snapshot of the counts: the rows follow it at once while the window is shown,
    // and at its next showing while it is hidden.
    void CountsChanged();

protected:
    // The window is hidden, never closed.
    void closeEvent(QCloseEvent* event) override;
    void showEvent(QShowEvent* event) override;
    // Escape presses Close.
    void reject() override;

private:
    // The rows of the zone list held, from the counts as they stand now.
    void FillRows();
    // zoneWidths: the zone columns' widths before the new rows came.
    void LayOutColumns(const QStringList& creatures, bool bestColumns,
                       const QList<int>& zoneWidths);
    void LvAnalyzeColumnClick(int column);
    void OfferWhereToHunt(int column, int displayRow, const QPoint& globalPos);
    void BtnCancelClick();

    TSettings* FSettings;
    TZoneCatalogue* FZones;
    TCountsSource FCounts;
    // The catalogue as the last fill read it; a newer snapshot changes counts, not zones.
    TZoneList FZoneList;
    // Owned by the window, so it outlives the list that shows it.
    TAnalysisModel* FModel = nullptr;
    // The data columns the list is laid out for.
    QStringList FColumnNames;
    bool FBestColumns = false;
    bool FColumnsLaidOut = false;
    // A newer snapshot came while the window was hidden.
    bool FStale = false;
};
