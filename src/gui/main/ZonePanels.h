#pragma once

#include "widgets/ListView.h"

#include <QHash>
#include <QObject>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

class QComboBox;
class QLabel;
class TSettings;
class TCountsSnapshot;
class TDataList;
class TDataRow;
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
    // What the panels read: the settings (whose combo position and sort orders they also
    // keep), the counts as last published, the zone catalogue, every catalogued zone and the
    // current character id.
    struct TSources
    {
        TSettings& Settings;
        std::function<std::shared_ptr<const TCountsSnapshot>()> Counts;
        const TZoneCatalogue& Zones;
        const TZoneList& ZoneNames;
        std::function<QString()> CharName;
    };

    // Everything referred to must outlive the panels. The counts are taken here and at each
    // CountsChanged, never read from a file. The data view starts on the zone the settings
    // last saved.
    TZonePanels(const TControls& controls, TSources sources, QObject* parent = nullptr);

    // The zone the active zone list shows; empty when the last character page had none.
    const QString& CurrentZone() const { return FCurrentZone; }
    // The zone last followed by the data view on "- Active Zone -".
    const QString& CurrentDataZone() const { return FCurrentDataZone; }

    void FillShowCombo();
    // True when the data view was filled anew, not only its changed rows set in place.
    bool RefreshDataView();
    void ShowZone(const QString& zoneName, const QString& creatureName);
    // Newer counts were published: both lists show them, each keeping the row the player
    // selected and where it was scrolled to. Beside what the source costs, the panels' work
    // is what the zones shown hold, whatever the number of zones.
    void CountsChanged();
    // Sets the zone title and empties the active zone list (pages without a zone).
    void ResetActiveZone(const QString& title);
    // The column widths and captions of both lists, by the current settings. Called with
    // every page: nothing is done while the settings and fonts it follows are those it last
    // applied, since setting a width anew repaints both lists.
    void ApplyColumnLayout();

private:
    using TRows = std::vector<TListView::TMadeRow>;
    // Each fills the list with the rows it shows now, setting in place what changed where the
    // rows are those shown; true when the list was filled anew.
    bool FillZoneList(const QString& zoneName, const QString& creatureName, TListView& listView);
    bool FillBestHuntingView(const QString& zoneName, TListView& listView);
    void AddKillRow(TRows& rows, const TListView& listView, const TDataRow& row, bool highlight);
    void AddBestHuntingRow(TRows& rows, const TListView& listView, const QString& label,
                           const QString& zoneName);
    // The combo position that RefreshDataView starts from.
    int ShownComboIndex() const;
    void CbxShowChange();
    void LvActiveZoneDataColumnClick(int column);
    void LvDataViewColumnClick(int column);

    TSettings& FSettings;
    std::function<std::shared_ptr<const TCountsSnapshot>()> FCountsSource;
    std::shared_ptr<const TCountsSnapshot> FCounts;
    const TZoneCatalogue& FZones;
    const TZoneList& FZoneNames;
    std::function<QString()> FCharName;
    // Lower-case item text -> the first combo item of that text, as FillShowCombo filled it.
    QHash<QString, int> FComboIndex;
    // The mode the combo's items were made for (DynamicDataview); none before the first fill.
    std::optional<bool> FComboFilledFor;
    QString FCurrentZone;
    // The active zone list shows FCurrentZone (a page without a zone may have reset it).
    bool FCurrentZoneListed = false;
    // What the active zone list was last filled from, beside its zone and creature: the
    // zone's rows (kept by the counts that hold them) and the settings that order them.
    struct TListed
    {
        std::shared_ptr<const TCountsSnapshot> Counts;
        const TDataList* Rows = nullptr;
        bool IncludeHostData = false;
        int SortColumn = 0;
        bool SortDescending = false;
        bool operator==(const TListed& other) const
        {
            return Rows == other.Rows && IncludeHostData == other.IncludeHostData &&
                   SortColumn == other.SortColumn && SortDescending == other.SortDescending;
        }
    };
    TListed ListedNow(const QString& zoneName) const;
    TListed FListed;
    // The zones the data view shows and the counts it read them from.
    QStringList FDataViewZones;
    std::shared_ptr<const TCountsSnapshot> FDataViewCounts;
    // The creature the active zone list shows in bold: the last location page's.
    QString FCurrentCreature;
    QString FCurrentDataZone;
    QLabel& LblCurZoneTitle;
    TListView& LvActiveZoneData;
    QComboBox& CbxShow;
    TListView& LvDataView;
    // Set while the layout of the settings is applied, which is not the user's resizing.
    bool FLayingOut = false;
    // What the column layout last applied followed.
    struct TColumnLayout
    {
        bool HostLocalDataColumns = false;
        bool DynamicDataview = false;
        QString ZoneViewColumns;
        QString DataViewColumns;
        QString ZoneListFont;
        QString DataViewFont;
        bool operator==(const TColumnLayout&) const = default;
    };
    std::optional<TColumnLayout> FLaidOut;
};
