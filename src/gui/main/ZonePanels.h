#pragma once

#include <QObject>
#include <QString>

class QComboBox;
class QLabel;
class QTreeWidgetItem;
class TConfig;
class TDataConfig;
class TDataList;
class TDataRow;
class TListView;
class TZoneConfig;
class TZoneList;

// The two hunting lists of the main window's side panel: the active zone list that follows
// the character, and the data view of whatever zone "Show:" picks, in kill mode or in
// best-hunting mode. The main window owns the widgets and the state; the panels fill them.
class TZonePanels : public QObject
{
    Q_OBJECT

public:
    // currentZone, currentDataZone and charName are the main window's fields FCurrentZone,
    // FCurrentDataZone and FCharName; all references must outlive the panels.
    TZonePanels(TConfig& config, TDataConfig& data, TZoneConfig& zones, const TZoneList& zoneNames,
                QString& currentZone, QString& currentDataZone, const QString& charName,
                QLabel& lblCurZoneTitle, TListView& lvActiveZoneData, QComboBox& cbxShow,
                TListView& lvDataView, QObject* parent = nullptr);

    void FillShowCombo();
    void RefreshDataView();
    void ShowZone(const QString& zoneName, const QString& creatureName);
    // Sets the zone title and empties the active zone list (pages without a zone).
    void ResetActiveZone(const QString& title);
    // The column widths and captions of both lists, by the current settings.
    void ApplyColumnLayout();

    void FillZoneList(const QString& zoneName, const QString& creatureName, TListView& listView);
    void AddKillRow(TListView& listView, const TDataRow& row, bool highlight);
    void FillBestHuntingView(const QString& zoneName, TListView& listView);
    void AddBestHuntingRow(TListView& listView, const QString& label, const QString& zoneName);

private:
    void CbxShowChange();
    void LvActiveZoneDataColumnClick(int column);
    void LvDataViewColumnClick(int column);

    TConfig& FConfig;
    TDataConfig& FData;
    TZoneConfig& FZones;
    const TZoneList& FZoneNames;
    QString& FCurrentZone;
    QString& FCurrentDataZone;
    const QString& FCharName;
    QLabel& LblCurZoneTitle;
    TListView& LvActiveZoneData;
    QComboBox& CbxShow;
    TListView& LvDataView;
    // Set while the layout of the settings is applied, which is not the user's resizing.
    bool FLayingOut = false;
};
