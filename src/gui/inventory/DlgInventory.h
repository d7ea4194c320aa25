#pragma once

#include <QDialog>
#include <QStringList>

class QLabel;
class QPushButton;
class QTreeWidgetItem;
class TSettings;
class TInvItemList;
class TListView;

// The inventory's items as a checkable list: in cube mode the player ticks the items to
// recycle and confirms with "Portal it!"; without a cube it is a plain list of what is carried.
class TDlgInventory : public QDialog
{
    Q_OBJECT

public:
    // Sized and placed from the stored placement, the list filled with the items, unticked
    // and sorted as stored; urls receives the chosen recycle URLs on "Portal it!". None of
    // them is owned.
    TDlgInventory(TSettings& config, const TInvItemList& itemList, QStringList& urls,
                  QWidget* parent = nullptr);
    void SetCubeCurCharges(int charges);
    void SetCubeMaxCharges(int charges);

    // Brings the labels, the mode and the OK button up to date.
    void UpdateSelection();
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

    TSettings* FSettings;
    const TInvItemList* FItemList;
    QStringList* FUrls;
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
