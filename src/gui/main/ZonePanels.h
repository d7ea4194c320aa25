#pragma once

#include <QObject>
#include <QString>

#include <functional>

class QComboBox;
class QLabel;
class QTreeWidgetItem;
class TSettings;
class TKillCounts;
class TDataList;
class TDataRow;
class TListView;
class TZoneCatalogue;
class TZoneList;

// The two hunting lists of the main window's side panel: the active zone list that follows
// the character, and the data view of whatever zone "Show:" picks, in kill mode or in
// best-hunting mode. The side panel owns the widgets; the panels fill them and keep the two
// zones they follow.
class TZonePanels : public QObject
{
    Q_OBJECT

public:
    // The side panel's controls that the panels fill.
    struct TControls
    {
        QLabel& LblCurZoneTitle;
        TListView& LvActiveZoneData;
        QComboBox& CbxShow;
        TListView& LvDataView;
    };
    // What the panels read: the stores, the settings (whose combo position and sort orders
    // they also keep), every catalogued zone and the current character id.
    struct TSources
    {
        TSettings& Settings;
        TKillCounts& Data;
        TZoneCatalogue& Zones;
        const TZoneList& ZoneNames;
        std::function<QString()> CharName;
    };

    // Everything referred to must outlive the panels. The data view starts on the zone the
    // settings last saved.
    TZonePanels(const TControls& controls, TSources sources, QObject* parent = nullptr);

    // The zone the active zone list shows; empty when the last character page had none.
    const QString& CurrentZone() const { return FCurrentZone; }
    // The zone last followed by the data view on "- Active Zone -".
    const QString& CurrentDataZone() const { return FCurrentDataZone; }

    void FillShowCombo();
    void RefreshDataView();
    void ShowZone(const QString& zoneName, const QString& creatureName);
    // A kill counted in the zone shown reaches the lists (the zone is shown when its page
    // comes, before the kill is in the data file).
    void RefreshZone(const QString& zoneName);
    // Sets the zone title and empties the active zone list (pages without a zone).
    void ResetActiveZone(const QString& title);
    // The column widths and captions of both lists, by the current settings.
    void ApplyColumnLayout();

    void FillZoneList(const QString& zoneName, const QString& creatureName, TListView& listView);
    QTreeWidgetItem* AddKillRow(TListView& listView, const TDataRow& row, bool highlight);
    void FillBestHuntingView(const QString& zoneName, TListView& listView);
    void AddBestHuntingRow(TListView& listView, const QString& label, const QString& zoneName);

private:
    void CbxShowChange();
    void LvActiveZoneDataColumnClick(int column);
    void LvDataViewColumnClick(int column);

    TSettings& FSettings;
    TKillCounts& FData;
    TZoneCatalogue& FZones;
    const TZoneList& FZoneNames;
    std::function<QString()> FCharName;
    QString FCurrentZone;
    // The creature the active zone list shows in bold: the last location page's.
    QString FCurrentCreature;
    QString FCurrentDataZone;
    QLabel& LblCurZoneTitle;
    TListView& LvActiveZoneData;
    QComboBox& CbxShow;
    TListView& LvDataView;
    // Set while the layout of the settings is applied, which is not the user's resizing.
    bool FLayingOut = false;
};
