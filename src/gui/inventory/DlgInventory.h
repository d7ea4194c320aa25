#pragma once

#include <QDialog>
#include <QStringList>

class QLabel;
class QPushButton;
class QTreeWidgetItem;
class TConfig;
class TInvItemList;
class TListView;

// The inventory's items as a checkable list: in cube mode the player ticks the items to
// recycle and confirms with "Portal it!"; without a cube it is a plain list of what is carried.
class TDlgInventory : public QDialog
{
    Q_OBJECT

public:
    explicit TDlgInventory(QWidget* parent = nullptr);

    // Sizes the window from the stored placement and places it there when shown; the record
    // is not owned.
    void SetConfig(TConfig* config);
    // Fills the list, unticked, sorted as stored; the items are not owned.
    void SetItemList(const TInvItemList* itemList);
    // Receives the chosen recycle URLs on "Portal it!"; not owned.
    void SetUrls(QStringList* urls);
    void SetCubeCurCharges(int charges);
    void SetCubeMaxCharges(int charges);

    // Brings the labels, the mode and the OK button up to date.
    void FDoUpdate();
    int GetCheckedCount() const;
    void SelectByWeight(int weight);

protected:
    void done(int result) override;

private:
    bool CubeMode() const;
    static bool Tickable(const QTreeWidgetItem& row);
    bool IsTicked(const QTreeWidgetItem& row) const;
    void ShowCheckboxes(bool show);
    void SetTicked(QTreeWidgetItem& row, bool ticked);
    void SelectCommon();
    void UnselectAll();
    void SortBy(int column);
    int CompareRows(const QTreeWidgetItem& a, const QTreeWidgetItem& b) const;
    void PortalIt();

    TConfig* FConfig = nullptr;
    const TInvItemList* FItemList = nullptr;
    QStringList* FUrls = nullptr;
    int FCubeCurCharges = 0;
    int FCubeMaxCharges = 0;
    bool FCheckboxesShown = false;

    TListView* LvInventory;
    QLabel* LblItemsSelected;
    QLabel* LblItemsSelectedCount;
    QLabel* LblCubeChargesCap;
    QLabel* LblCubeCharges;
    QLabel* LblChargesLeftWarning;
    QLabel* LblSelectByWeight;
    QPushButton* BtnOK;
    QPushButton* BtnCancel;
    QList<QPushButton*> FSelectButtons;
};
