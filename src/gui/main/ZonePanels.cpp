#include "gui/main/ZonePanels.h"

#include "core/data/Config.h"
#include "core/data/DataConfig.h"
#include "core/data/ZoneConfig.h"
#include "core/hunting/ZonePanelLogic.h"
#include "core/text/AsciiText.h"
#include "gui/widgets/ListView.h"

#include <QComboBox>
#include <QHeaderView>
#include <QLabel>
#include <QScopedValueRollback>

namespace {

// Position of the highlight flag among a kill row's sub-items, past the visible columns.
constexpr int HighlightFlagSubItem = 3;
constexpr int ActiveZoneComboIndex = 1;

} // namespace

TZonePanels::TZonePanels(TConfig& config, TDataConfig& data, TZoneConfig& zones,
                         const TZoneList& zoneNames, QString& currentZone, QString& currentDataZone,
                         const QString& charName, QLabel& lblCurZoneTitle,
                         TListView& lvActiveZoneData, QComboBox& cbxShow, TListView& lvDataView,
                         QObject* parent)
    : QObject(parent), FConfig(config), FData(data), FZones(zones), FZoneNames(zoneNames),
      FCurrentZone(currentZone), FCurrentDataZone(currentDataZone), FCharName(charName),
      LblCurZoneTitle(lblCurZoneTitle), LvActiveZoneData(lvActiveZoneData), CbxShow(cbxShow),
      LvDataView(lvDataView)
{
    // Zone names come from the pages and the data files: shown as they are, never as markup.
    LblCurZoneTitle.setTextFormat(Qt::PlainText);
    LvActiveZoneData.SetTextCompare([this](const QStringList& a, const QStringList& b) {
        return CompareZoneRows(a, b, FConfig.ZoneViewSortColumn, FConfig.ZoneViewSortDescending);
    });
    LvDataView.SetTextCompare([this](const QStringList& a, const QStringList& b) {
        return CompareZoneRows(a, b, FConfig.DataViewSortColumn, FConfig.DataViewSortDescending);
    });
    LvActiveZoneData.SetStyle(
        [](const QTreeWidgetItem& item, int, int, TListView::TCellStyle& style) {
            style.Bold = TListView::SubItem(item, HighlightFlagSubItem).toInt() == 1;
        });
    LvDataView.SetStyle(
        [this](const QTreeWidgetItem&, int displayRow, int, TListView::TCellStyle& style) {
            style.Bold = FConfig.DynamicDataview && displayRow == 0;
        });

    connect(&CbxShow, &QComboBox::activated, this, &TZonePanels::CbxShowChange);
    connect(&LvActiveZoneData, &TListView::ColumnClicked, this,
            &TZonePanels::LvActiveZoneDataColumnClick);
    connect(&LvDataView, &TListView::ColumnClicked, this, &TZonePanels::LvDataViewColumnClick);
    // The widths the user gives the columns are kept with the layout they were given in.
    connect(LvActiveZoneData.header(), &QHeaderView::sectionResized, this, [this] {
        if (!FLayingOut)
            FConfig.ZoneViewColumns = LvActiveZoneData.ColumnWidths();
    });
    connect(LvDataView.header(), &QHeaderView::sectionResized, this, [this] {
        if (!FLayingOut)
            FConfig.DataViewColumns = LvDataView.ColumnWidths();
    });
}

void TZonePanels::FillShowCombo()
{
    CbxShow.clear();
    for (const TShowComboItem& item : ShowComboItems(FZoneNames, FConfig.DynamicDataview))
        CbxShow.addItem(item.Text, item.ZoneIndex);
    const int index = FConfig.DataViewItemIndex;
    CbxShow.setCurrentIndex(index >= 0 && index < CbxShow.count() ? index : -1);
}

void TZonePanels::CbxShowChange()
{
    RefreshDataView();
    FConfig.DataViewItemIndex = CbxShow.currentIndex();
}

void TZonePanels::RefreshDataView()
{
    const QString shown = CbxShow.currentText();
    int k = -1;
    for (int i = 0; i < CbxShow.count() && k < 0; ++i) {
        if (SameTextAscii(CbxShow.itemText(i), shown))
            k = i;
    }
    if (k < 0) {
        CbxShow.setCurrentIndex(CbxShow.count() > 0 ? 0 : -1);
        k = 0;
    }

    const int zoneIndex = k > 0 ? CbxShow.itemData(k).toInt() : -1;
    const TZoneObj* zone =
        zoneIndex >= 0 && zoneIndex < FZoneNames.Count() ? &FZoneNames.Items(zoneIndex) : nullptr;

    if (FConfig.DynamicDataview && k == ActiveZoneComboIndex) {
        const QString current =
            FCurrentDataZone.isEmpty() ? LblCurZoneTitle.text() : FCurrentDataZone;
        FillBestHuntingView(FZones.GetParentZone(current), LvDataView);
    } else if (zone && FConfig.DynamicDataview) {
        FillBestHuntingView(zone->Name, LvDataView);
    } else if (zone) {
        FillZoneList(zone->Name, QString(), LvDataView);
    } else {
        LvDataView.clear();
    }
}

void TZonePanels::ShowZone(const QString& zoneName, const QString& creatureName)
{
    if (!zoneName.isEmpty()) {
        LblCurZoneTitle.setText(zoneName);
        FillZoneList(zoneName, creatureName, LvActiveZoneData);
        FCurrentZone = zoneName;
    } else if (!FConfig.LazyZoneview) {
        LblCurZoneTitle.setText("Unknown");
        LvActiveZoneData.clear();
        LvActiveZoneData.AddRow("No data");
        FCurrentZone.clear();
    }

    // In the tavern the data view keeps the zone the character came from.
    if (FConfig.DynamicDataview && CbxShow.currentIndex() == ActiveZoneComboIndex &&
        !SameTextAscii(zoneName, TavernZoneName)) {
        if (zoneName.isEmpty())
            LvDataView.clear();
        else if (zoneName != FCurrentDataZone)
            FillBestHuntingView(FZones.GetParentZone(zoneName), LvDataView);
        FCurrentDataZone = zoneName;
    }
}

void TZonePanels::ResetActiveZone(const QString& title)
{
    LblCurZoneTitle.setText(title);
    LvActiveZoneData.clear();
}

void TZonePanels::ApplyColumnLayout()
{
    const QScopedValueRollback layingOut(FLayingOut, true);
    const bool hostLocal = FConfig.HostLocalDataColumns;
    const int nameWidth = hostLocal ? 110 : 206;
    const int countWidth = hostLocal ? 48 : 0;

    for (int column = 0; column < 3; ++column) {
        LvActiveZoneData.SetColumn(column, LvActiveZoneData.ColumnCaption(column),
                                   column == 0 ? nameWidth : countWidth);
    }

    if (FConfig.DynamicDataview) {
        LvDataView.SetColumn(0, LvDataView.ColumnCaption(0), 120);
        LvDataView.SetColumn(1, "Best", 68);
        LvDataView.SetColumn(2, "2nd Best", 68);
        LvDataView.SetColumn(3, LvDataView.ColumnCaption(3), 0);
    } else {
        LvDataView.SetColumn(0, LvDataView.ColumnCaption(0), nameWidth);
        LvDataView.SetColumn(1, "Host", countWidth);
        LvDataView.SetColumn(2, hostLocal ? "Local" : "Total", countWidth);
        LvDataView.SetColumn(3, LvDataView.ColumnCaption(3), 50);
    }
    // Widths kept for another layout do not fit this one and are left alone.
    LvActiveZoneData.SetColumnWidths(FConfig.ZoneViewColumns);
    LvDataView.SetColumnWidths(FConfig.DataViewColumns);
}

void TZonePanels::FillZoneList(const QString& zoneName, const QString& creatureName,
                               TListView& listView)
{
    listView.clear();
    TDataList zoneData;
    FData.GetZoneData(zoneData, zoneName);
    for (int i = 0; i < zoneData.Count(); ++i) {
        const TDataRow& row = zoneData.Items(i);
        AddKillRow(listView, row, IsMetCreature(row.CreatureName, creatureName));
    }

    if (zoneName == TavernZoneName) {
        AddKillRow(listView, TDataRow("Bar wench", 0, 1), false);
        AddKillRow(listView, TDataRow(FCharName, 0, 1), false);
        AddKillRow(listView, TDataRow("Bar patrons", 0, DrawBarPatrons()), false);
    } else if (zoneData.Count() == 0) {
        listView.AddRow("No data available for this zone (yet)");
    }
    listView.Sort();
}

void TZonePanels::AddKillRow(TListView& listView, const TDataRow& row, bool highlight)
{
    listView.AddRow(row.CreatureName,
                    {QString::number(row.HostKills), QString::number(row.LocalKills),
                     QString::number(KillTotal(row, FConfig.IncludeHostData)),
                     highlight ? "1" : "0"});
}

void TZonePanels::FillBestHuntingView(const QString& zoneName, TListView& listView)
{
    listView.clear();
    if (zoneName.isEmpty())
        return;
    const TDataConfig::TReadOnce once = FData.ReadOnce();
    AddBestHuntingRow(listView, zoneName, zoneName);
    TZoneList subZones;
    FZones.GetSubZoneObjects(subZones, zoneName);
    for (int i = 0; i < subZones.Count(); ++i) {
        const TZoneObj& subZone = subZones.Items(i);
        AddBestHuntingRow(listView, SubZoneLabel(subZone), subZone.Name);
    }
}

void TZonePanels::AddBestHuntingRow(TListView& listView, const QString& label,
                                    const QString& zoneName)
{
    TDataList zoneData;
    FData.GetZoneData(zoneData, zoneName);
    if (zoneData.Count() == 0)
        return;
    const TBestHunting pick = PickBestHunting(zoneData, FConfig.IncludeHostData);
    listView.AddRow(label, {pick.Best, pick.Second});
}

void TZonePanels::LvActiveZoneDataColumnClick(int column)
{
    ApplyHeaderClick(column, FConfig.ZoneViewSortColumn, FConfig.ZoneViewSortDescending);
    LvActiveZoneData.Sort();
}

void TZonePanels::LvDataViewColumnClick(int column)
{
    ApplyHeaderClick(column, FConfig.DataViewSortColumn, FConfig.DataViewSortDescending);
    LvDataView.Sort();
}
