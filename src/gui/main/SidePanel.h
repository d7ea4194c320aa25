#pragma once

#include <QWidget>

class QAction;
class QComboBox;
class QLabel;
class QSplitter;
class TListView;
class TZoneList;
enum class TSoulWarning;

// The panel right of the browser: the quick-link buttons, the zone the character is in with
// its soul and kill warnings, the active zone list, and the data view with its "Show:" combo.
// Its buttons are bound to actions of the main window; what the lists show is filled in by
// the zone panels.
class TSidePanel : public QWidget
{
    Q_OBJECT

public:
    struct TActions
    {
        QAction* ReturnToTavern;
        QAction* GoCharList;
        QAction* Advantages;
        QAction* Charsheet;
        QAction* IncreaseDifficulty;
        QAction* RecentHappenings;
        QAction* ReturnToLocation;
        QAction* DecreaseDifficulty;
        QAction* Rankings;
        QAction* Inventory;
        QAction* InventoryList;
        QAction* CompetitionGroups;
        QAction* GoForums;
        QAction* GoAccountSettings;
        QAction* GoFaq;
        QAction* RefreshDataView;
        QAction* Analyze;
    };

    TSidePanel(const TActions& actions, QWidget* parent);
    // A panel in a scroll area of its own, added to splitter: on a short window the panel
    // scrolls rather than squash its buttons and lists.
    static TSidePanel* InScrollArea(const TActions& actions, QSplitter& splitter);

    QLabel& ZoneTitle() const { return *LblCurZoneTitle; }
    QLabel& SoulWarning() const { return *LblSoulWarning; }
    QLabel& KillWarning() const { return *LblKillWarning; }
    TListView& ActiveZoneList() const { return *LvActiveZoneData; }
    QComboBox& ShowCombo() const { return *CbxShow; }
    TListView& DataView() const { return *LvDataView; }

    // A warning that stays until it is replaced; an empty text takes it away.
    void ShowKillWarning(const QString& text);
    // The soul warning as a character page asks: shown (the keyboard focus going to the
    // active zone list), hidden, or left as it is.
    void FollowSoulWarning(TSoulWarning warning);
    // The designed width, or more when a zone name of the catalogue would not fit the data
    // view beside its two best-hunting columns.
    int WidthFor(const TZoneList& zones) const;

private:
    QLabel* LblCurZoneTitle = nullptr;
    QLabel* LblSoulWarning = nullptr;
    QLabel* LblKillWarning = nullptr;
    TListView* LvActiveZoneData = nullptr;
    QComboBox* CbxShow = nullptr;
    TListView* LvDataView = nullptr;
};
