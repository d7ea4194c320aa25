#include "gui/main/ZonePanels.h"

#include "core/data/CountsSnapshot.h"
#include "core/data/KillCounts.h"
#include "core/data/ZoneCatalogue.h"
#include "core/settings/Settings.h"
#include "core/text/AsciiText.h"
#include "core/text/CharacterReferences.h"
#include "core/views/AnalysisLogic.h"
#include "core/views/ZonePanelLogic.h"
#include "widgets/ListView.h"
#include "widgets/UserAction.h"

#include <QComboBox>
#include <QHeaderView>
#include <QLabel>
#include <QScopedValueRollback>
#include <QScrollBar>

#include <algorithm>
#include <utility>

namespace {

// Position of the highlight flag among a kill row's sub-items, past the visible columns.
constexpr int HighlightFlagSubItem = 3;
// Has this meaning only while DynamicDataview is on; otherwise the entry at this position is
// treated like the others and looked up by its item data.
constexpr int ActiveZoneComboIndex = 1;
// The title label keeps the zone's name as the page spelt it beside the text it shows.
constexpr char PageNameProperty[] = "pageName";

// Runs a refill of the list that nobody asked for and puts back the row the player had
// selected (the first row of its name) and where the list was scrolled to, so that counts
// changing beneath the player leave the list where it was.
// refill is true when it filled the list anew; rows set in place keep their place themselves.
void KeepingPlace(TListView& list, const std::function<bool()>& refill)
{
    const QTreeWidgetItem* current = list.currentItem();
    const bool selected = current && current->isSelected();
    const QString selectedName = selected ? current->text(0) : QString();
    const int scrolled = list.verticalScrollBar()->value();
    if (!refill())
        return;
    for (int i = 0; selected && i < list.RowCount(); ++i) {
        if (list.Row(i)->text(0) == selectedName) {
            list.setCurrentItem(list.Row(i));
            break;
        }
    }
    // The scroll range follows the new rows only once they are laid out.
    list.doItemsLayout();
    list.verticalScrollBar()->setValue(scrolled);
}

} // namespace

TZonePanels::TZonePanels(const TControls& controls, TSources sources, QObject* parent)
    : QObject(parent), FSettings(sources.Settings), FCountsSource(std::move(sources.Counts)),
      FCounts(FCountsSource()), FZones(sources.Zones), FZoneNames(sources.ZoneNames),
      FCharName(std::move(sources.CharName)), FCurrentDataZone(FSettings.LastDataZone),
      LblCurZoneTitle(controls.LblCurZoneTitle), LvActiveZoneData(controls.LvActiveZoneData),
      CbxShow(controls.CbxShow), LvDataView(controls.LvDataView)
{
    // Zone names come from the pages and the data files: shown as they are, never as markup.
    LblCurZoneTitle.setTextFormat(Qt::PlainText);
    LvActiveZoneData.SetTextCompare([this](const QStringList& a, const QStringList& b) {
        return CompareZoneRows(a, b, FSettings.ZoneViewSortColumn,
                               FSettings.ZoneViewSortDescending);
    });
    LvDataView.SetTextCompare([this](const QStringList& a, const QStringList& b) {
        return CompareZoneRows(a, b, FSettings.DataViewSortColumn,
                               FSettings.DataViewSortDescending);
    });
    LvActiveZoneData.SetStyle(
        [](const QTreeWidgetItem& item, int, int, TListView::TCellStyle& style) {
            style.Bold = TListView::SubItem(item, HighlightFlagSubItem).toInt() == 1;
        });
    LvDataView.SetStyle(
        [this](const QTreeWidgetItem&, int displayRow, int, TListView::TCellStyle& style) {
            style.Bold = FSettings.DynamicDataview && displayRow == 0;
        });

    ConnectUserAction(&CbxShow, &QComboBox::activated, &CbxShow, [this] { CbxShowChange(); });
    ConnectUserAction(&LvActiveZoneData, &TListView::ColumnClicked, &LvActiveZoneData,
                      [this](int column) { LvActiveZoneDataColumnClick(column); });
    ConnectUserAction(&LvDataView, &TListView::ColumnClicked, &LvDataView,
                      [this](int column) { LvDataViewColumnClick(column); });
    // The widths the user gives the columns are kept with the layout they were given in.
    connect(LvActiveZoneData.header(), &QHeaderView::sectionResized, this, [this] {
        if (!FLayingOut)
            FSettings.ZoneViewColumns = LvActiveZoneData.ColumnWidths();
    });
    connect(LvDataView.header(), &QHeaderView::sectionResized, this, [this] {
        if (!FLayingOut)
            FSettings.DataViewColumns = LvDataView.ColumnWidths();
    });
}

void TZonePanels::FillShowCombo()
{
    // The items follow the mode alone (the zone list never changes while the program runs):
    // thousands of them are made again only when the mode changed.
    if (FComboFilledFor != FSettings.DynamicDataview) {
        CbxShow.clear();
        FComboIndex.clear();
        for (const TShowComboItem& item : ShowComboItems(FZoneNames, FSettings.DynamicDataview)) {
            const QString text = LowerAsciiText(item.Text);
            if (!FComboIndex.contains(text))
                FComboIndex.insert(text, CbxShow.count());
            CbxShow.addItem(item.Text, item.ZoneIndex);
        }
        FComboFilledFor = FSettings.DynamicDataview;
    }
    const int index = FSettings.DataViewItemIndex;
    CbxShow.setCurrentIndex(index >= 0 && index < CbxShow.count() ? index : -1);
}

void TZonePanels::CbxShowChange()
{
    RefreshDataView();
    FSettings.DataViewItemIndex = CbxShow.currentIndex();
}

int TZonePanels::ShownComboIndex() const
{
    // The first item of the text shown, ignoring case: the one selected, unless an item
    // before it reads the same.
    const int selected = CbxShow.currentIndex();
    if (selected < 0)
        return -1;
    return FComboIndex.value(LowerAsciiText(CbxShow.itemText(selected)), selected);
}

bool TZonePanels::RefreshDataView()
{
    FDataViewCounts = FCounts;
    FDataViewZones.clear();
    int k = ShownComboIndex();
    if (k < 0) {
        CbxShow.setCurrentIndex(CbxShow.count() > 0 ? 0 : -1);
        k = 0;
    }

    const int zoneIndex = k > 0 ? CbxShow.itemData(k).toInt() : -1;
    const TZoneObj* zone =
        zoneIndex >= 0 && zoneIndex < FZoneNames.Count() ? &FZoneNames.Items(zoneIndex) : nullptr;

    if (FSettings.DynamicDataview && k == ActiveZoneComboIndex) {
        // The title shows the zone decoded; the stores know it as the page spells it.
        const QString pageName = LblCurZoneTitle.property(PageNameProperty).toString();
        const QString title = DecodeCharacterReferences(pageName) == LblCurZoneTitle.text()
                                  ? pageName
                                  : LblCurZoneTitle.text();
        const QString current = FCurrentDataZone.isEmpty() ? title : FCurrentDataZone;
        return FillBestHuntingView(FZones.GetParentZone(current), LvDataView);
    }
    if (zone && FSettings.DynamicDataview)
        return FillBestHuntingView(zone->Name, LvDataView);
    if (zone)
        return FillZoneList(zone->Name, QString(), LvDataView);
    LvDataView.clear();
    return true;
}

void TZonePanels::CountsChanged()
{
    // Counts made from others share every zone they left alone: a kill fills again only the
    // lists that show its zone.
    FCounts = FCountsSource();
    if (FCurrentZoneListed && !(FListed == ListedNow(FCurrentZone))) {
        KeepingPlace(LvActiveZoneData, [&] {
            return FillZoneList(FCurrentZone, FCurrentCreature, LvActiveZoneData);
        });
    }
    const auto unchanged = [this](const QString& zone) {
        return FDataViewCounts->Zone(zone) == FCounts->Zone(zone);
    };
    if (!FDataViewCounts || !std::all_of(FDataViewZones.cbegin(), FDataViewZones.cend(), unchanged))
        KeepingPlace(LvDataView, [&] { return RefreshDataView(); });
}

TZonePanels::TListed TZonePanels::ListedNow(const QString& zoneName) const
{
    return {FCounts, FCounts->Zone(zoneName), FSettings.IncludeHostData,
            FSettings.ZoneViewSortColumn, FSettings.ZoneViewSortDescending};
}

void TZonePanels::ShowZone(const QString& zoneName, const QString& creatureName)
{
    if (!zoneName.isEmpty()) {
        LblCurZoneTitle.setText(DecodeCharacterReferences(zoneName));
        LblCurZoneTitle.setProperty(PageNameProperty, zoneName);
        // Hunting on in one zone, each page's list would be the one shown: the kill the page
        // brings reaches it once its counts are published. The tavern's patrons are drawn
        // anew at every visit.
        const bool shownAlready = FCurrentZoneListed && zoneName == FCurrentZone &&
                                  creatureName == FCurrentCreature && zoneName != TavernZoneName &&
                                  FListed == ListedNow(zoneName);
        if (!shownAlready)
            FillZoneList(zoneName, creatureName, LvActiveZoneData);
        FCurrentZone = zoneName;
        FCurrentCreature = creatureName;
        FCurrentZoneListed = true;
    } else if (!FSettings.LazyZoneview) {
        LblCurZoneTitle.setText("Unknown");
        LvActiveZoneData.clear();
        LvActiveZoneData.AddRow("No data");
        FCurrentZone.clear();
        FCurrentZoneListed = false;
    }

    // In the tavern the data view keeps the zone the character came from.
    if (FSettings.DynamicDataview && CbxShow.currentIndex() == ActiveZoneComboIndex &&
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
    FCurrentZoneListed = false;
}

void TZonePanels::ApplyColumnLayout()
{
    const TColumnLayout layout{FSettings.HostLocalDataColumns, FSettings.DynamicDataview,
                               FSettings.ZoneViewColumns,      FSettings.DataViewColumns,
                               LvActiveZoneData.font().key(),  LvDataView.font().key()};
    if (FLaidOut == layout)
        return;
    FLaidOut = layout;
    const QScopedValueRollback layingOut(FLayingOut, true);
    const bool hostLocal = FSettings.HostLocalDataColumns;
    const int nameWidth = hostLocal ? 110 : 206;
    const int countWidth = hostLocal ? 48 : 0;

    for (int column = 0; column < 3; ++column) {
        LvActiveZoneData.SetColumn(column, LvActiveZoneData.ColumnCaption(column),
                                   column == 0 ? nameWidth : countWidth);
    }

    if (FSettings.DynamicDataview) {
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
    LvActiveZoneData.SetColumnWidths(FSettings.ZoneViewColumns);
    LvDataView.SetColumnWidths(FSettings.DataViewColumns);
}

bool TZonePanels::FillZoneList(const QString& zoneName, const QString& creatureName,
                               TListView& listView)
{
    if (&listView == &LvActiveZoneData)
        FListed = ListedNow(zoneName);
    else if (&listView == &LvDataView)
        FDataViewZones.append(zoneName);
    static const TDataList noRows;
    const TDataList* found = FCounts->Zone(zoneName);
    const TDataList& zoneData = found ? *found : noRows;
    const qint64 total = zoneData.GetTotalKills(FSettings.IncludeHostData);
    TRows rows;
    rows.reserve(size_t(zoneData.Count()) + 3);
    for (int i = 0; i < zoneData.Count(); ++i) {
        const TDataRow& row = zoneData.Items(i);
        AddKillRow(rows, listView, row, IsMetCreature(row.CreatureName, creatureName));
        const QString share = ShareRangeToolTip({KillTotal(row, FSettings.IncludeHostData), total});
        for (int column = 0; column < 4; ++column)
            rows.back().Item->setToolTip(column, share);
    }

    if (zoneName == TavernZoneName) {
        AddKillRow(rows, listView, TDataRow("Bar wench", 0, 1), false);
        AddKillRow(rows, listView, TDataRow(FCharName(), 0, 1), false);
        AddKillRow(rows, listView, TDataRow("Bar patrons", 0, DrawBarPatrons()), false);
    } else if (zoneData.Count() == 0) {
        rows.push_back(listView.MakeRow("No data available for this zone (yet)"));
    }
    return listView.ReplaceRows(std::move(rows));
}

void TZonePanels::AddKillRow(TRows& rows, const TListView& listView, const TDataRow& row,
                             bool highlight)
{
    rows.push_back(listView.MakeRow(
        DecodeCharacterReferences(row.CreatureName),
        {QString::number(row.HostKills), QString::number(row.LocalKills),
         QString::number(KillTotal(row, FSettings.IncludeHostData)), highlight ? "1" : "0"}));
}

bool TZonePanels::FillBestHuntingView(const QString& zoneName, TListView& listView)
{
    TRows rows;
    if (!zoneName.isEmpty()) {
        AddBestHuntingRow(rows, listView, zoneName, zoneName);
        TZoneList subZones;
        FZones.GetSubZoneObjects(subZones, zoneName);
        for (int i = 0; i < subZones.Count(); ++i) {
            const TZoneObj& subZone = subZones.Items(i);
            AddBestHuntingRow(rows, listView, SubZoneLabel(subZone), subZone.Name);
        }
    }
    return listView.ReplaceRows(std::move(rows));
}

void TZonePanels::AddBestHuntingRow(TRows& rows, const TListView& listView, const QString& label,
                                    const QString& zoneName)
{
    if (&listView == &LvDataView)
        FDataViewZones.append(zoneName);
    const TDataList* found = FCounts->Zone(zoneName);
    if (!found || found->Count() == 0)
        return;
    const TDataList& zoneData = *found;
    const TBestHunting pick = PickBestHunting(zoneData, FSettings.IncludeHostData);
    rows.push_back(listView.MakeRow(
        DecodeCharacterReferences(label),
        {DecodeCharacterReferences(pick.Best), DecodeCharacterReferences(pick.Second)}));
    QTreeWidgetItem* item = rows.back().Item;
    const qint64 total = zoneData.GetTotalKills(FSettings.IncludeHostData);
    const auto kills = [&](const QString& creature) {
        const TDataRow* row = zoneData.GetItemByCreature(creature);
        return row ? KillTotal(*row, FSettings.IncludeHostData) : 0;
    };
    const TShareCount best{kills(pick.Best), total};
    const TShareCount second{kills(pick.Second), total};
    QString bestTip = ShareRangeToolTip(best);
    if (!pick.Second.isEmpty() && BestUncertain(best, second))
        bestTip +=
            QStringLiteral("\nNot yet certain: its range overlaps the range of the 2nd Best");
    item->setToolTip(1, bestTip);
    if (!pick.Second.isEmpty())
        item->setToolTip(2, ShareRangeToolTip(second));
}

void TZonePanels::LvActiveZoneDataColumnClick(int column)
{
    ApplyHeaderClick(column, FSettings.ZoneViewSortColumn, FSettings.ZoneViewSortDescending);
    LvActiveZoneData.Sort();
}

void TZonePanels::LvDataViewColumnClick(int column)
{
    ApplyHeaderClick(column, FSettings.DataViewSortColumn, FSettings.DataViewSortDescending);
    LvDataView.Sort();
}
