/*
 * Shows the items of an inventory page and, when the cube has a maximum of charges, lets the
 * player tick the ones to recycle. The constructor builds the controls and fills the rows; the
 * caller then sets the charges and calls UpdateSelection, which switches between the ticking list
 * and the plain one. Later ticks, by hand or by the select buttons, come back to UpdateSelection
 * through the list's itemChanged signal. The sort column and direction live in the settings, where
 * SortBy changes them and CompareRows reads them. PortalIt puts the links of the counted rows into
 * the caller's list, and done() stores the window's place however the dialog ends.
 */
#include "gui/inventory/DlgInventory.h"

#include "core/settings/Settings.h"
#include "core/site/InventoryPage.h"
#include "core/text/AsciiText.h"
#include "core/text/CharacterReferences.h"
#include "core/text/NumberFormat.h"
#include "widgets/DesignScale.h"
#include "widgets/ListView.h"
#include "widgets/ReadableColour.h"
#include "widgets/UserAction.h"
#include "widgets/WindowPlace.h"

#include <QDialogButtonBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLocale>
#include <QPushButton>
#include <QSignalBlocker>
#include <QStyle>
#include <QVBoxLayout>

#include <algorithm>

namespace {

// The values are column indexes and must follow the order of the AddColumn calls. The sort column
// in the settings is one of these numbers too, so a new order would change what a stored one
// means.
enum TColumn
{
    ColName,
    ColRarity,
    ColWeight,
    ColValue,
    ColValuePerWeight
};
// The row's recycle URL rides along as a sub-item that no column shows.
constexpr int SubItemRecycleUrl = 4;

// SelectCommon looks for the letter "C" in the row, so the letter for 1 cannot change here alone.
QString RarityLetter(int rarity)
{
    switch (rarity) {
    case 1:
        return QStringLiteral("C");
    case 2:
        return QStringLiteral("R");
    case 3:
        return QStringLiteral("E");
    default:
        return QStringLiteral("?");
    }
}

// A value of 0 counts as 1, and so does a weight of 0: weights are whole numbers, so 1 is
// the lightest an item that weighs anything can be, and a weightless item is shown with the
// highest value per weight it could have rather than as worthless or as a division error.
QString ValuePerWeight(const TInvItem& item)
{
    // Floating point keeps the fraction: 7 / 2 is 3.5. A value of 0 with a weight of 5 gives 1 / 5
    // = 0.2, and a value of 300 with a weight of 0 gives 300.
    const long double value = item.Value == 0 ? 1 : item.Value;
    const long double weight = item.Weight == 0 ? 1 : item.Weight;
    return FormatNumber00(value / weight);
}

// Reads a cell's text back as a number for sorting. Text that the default locale cannot read
// counts as 0 and sorts among the zeros.
double ReadFloat(const QString& text)
{
    bool ok = false;
    const double value = QLocale().toDouble(text, &ok);
    return ok ? value : 0;
}

} // namespace

// The settings, the items and the link list are kept as pointers, not copied, so all three must
// outlive the dialog.
TDlgInventory::TDlgInventory(TSettings& config, const TInvItemList& itemList, QStringList& urls,
                             QWidget* parent)
    : QDialog(parent), FSettings(&config), FItemList(&itemList), FUrls(&urls)
{
    setObjectName(QStringLiteral("DlgInventory"));
    setWindowTitle(QStringLiteral("Inventory"));
    const TDesignScale scale = TDesignScale::Of(*this);

    LvInventory = new TListView(this);
    LvInventory->setObjectName(QStringLiteral("LvInventory"));
    LvInventory->setAccessibleName(QStringLiteral("Items"));
    LvInventory->AddColumn(QStringLiteral("Name"), 300);
    LvInventory->AddColumn(QStringLiteral("Rarity"), 50);
    LvInventory->AddColumn(QStringLiteral("Weight"), 50, Qt::AlignRight);
    LvInventory->AddColumn(QStringLiteral("Value"), 75, Qt::AlignRight);
    LvInventory->AddColumn(QStringLiteral("Val / Weight"), 75, Qt::AlignRight);
    LvInventory->SetCompare(
        [this](const QTreeWidgetItem& a, const QTreeWidgetItem& b) { return CompareRows(a, b); });
    ConnectUserAction(LvInventory, &TListView::ColumnClicked, this,
                      [this](int column) { SortBy(column); });
    // Ticks set by code raise this signal as well, which is why the select buttons do not call
    // UpdateSelection themselves.
    ConnectUserAction(LvInventory, &QTreeWidget::itemChanged, this, [this] { UpdateSelection(); });

    auto label = [this](const char* name, const QString& caption) {
        auto* result = new QLabel(caption, this);
        result->setObjectName(QLatin1String(name));
        return result;
    };
    LblItemsSelected = label("LblItemsSelected", QStringLiteral("Items selected:"));
    LblItemsSelectedCount = label("LblItemsSelectedCount", QStringLiteral("0"));
    LblCubeChargesCap = label("LblCubeChargesCap", QStringLiteral("Cube charges:"));
    LblCubeCharges = label("LblCubeCharges", QStringLiteral("0/0"));
    LblChargesLeftWarning =
        label("LblChargesLeftWarning",
              QStringLiteral("Warning: Not enough charges to perform all actions"));
    TReadableColour::ShowAsWarning(*LblChargesLeftWarning);

    LblSelectByWeight = label("LblSelectByWeight", QStringLiteral("Select items"));

    auto button = [this, &scale](const char* name, const QString& caption, int width) {
        auto* result = new QPushButton(caption, this);
        result->setObjectName(QLatin1String(name));
        // The style's own minimum for push buttons is wider than these small ones; only
        // the caption and the button's margins must fit.
        const int margins = 2 * (result->style()->pixelMetric(QStyle::PM_ButtonMargin) +
                                 result->style()->pixelMetric(QStyle::PM_DefaultFrameWidth));
        result->setFixedWidth(
            std::max(scale.X(width), result->fontMetrics().horizontalAdvance(caption) + margins));
        // Push buttons in a dialog are auto-default otherwise, and Enter would press whichever has
        // the focus. With this off, Enter stays with BtnOK, the default button.
        result->setAutoDefault(false);
        return result;
    };
    BtnOK = button("BtnOK", QStringLiteral("Portal it!"), 75);
    BtnOK->setDefault(true);
    BtnCancel = button("BtnCancel", QStringLiteral("Cancel"), 75);
    ConnectUserAction(BtnOK, &QPushButton::clicked, this, [this] { PortalIt(); });
    connect(BtnCancel, &QPushButton::clicked, this, &QDialog::reject);

    // The hints are kept as status tips: a dialog has no status bar, so they stay unshown.
    // A screen reader has them as the description, and a name that says what is selected.
    auto selectButton = [&](const char* name, const QString& caption, const QString& hint,
                            int width, auto action) {
        QPushButton* result = button(name, caption, width);
        result->setStatusTip(hint);
        result->setAccessibleDescription(hint);
        result->setAccessibleName(hint);
        ConnectUserAction(result, &QPushButton::clicked, this, action);
        // UpdateSelection shows and hides the buttons through this list, and the layout below
        // places them in the order they were added.
        FSelectButtons.append(result);
    };
    selectButton("BtnSelectItemsCommon", QStringLiteral("C"),
                 QStringLiteral("Select all Common items"), 30, [this] { SelectCommon(); });
    // Each handler captures its weight by value. A reference would point to a loop variable that
    // is gone by the time of the click.
    for (int weight = 9; weight <= 12; ++weight) {
        const QByteArray name = "BtnSelectWeight" + QByteArray::number(weight);
        selectButton(name.constData(), QStringLiteral("%1+").arg(weight),
                     QStringLiteral("Select all items with a weight of %1 or greater").arg(weight),
                     30, [this, weight] { SelectByWeight(weight); });
    }
    selectButton("BtnSelectWeight13", QStringLiteral("13"),
                 QStringLiteral("Select all items with a weight of 13"), 30,
                 [this] { SelectByWeight(13); });
    selectButton("BtnUnselectAll", QStringLiteral("&Unselect all"),
                 QStringLiteral("Unselect all items"), 73, [this] { UnselectAll(); });
    for (QPushButton* selectionButton : FSelectButtons)
        selectionButton->setFixedHeight(
            std::max(scale.Y(25), selectionButton->sizeHint().height()));

    // What the mode or the count shows and hides keeps its room, so the window never
    // changes its own size once it is on screen.
    for (QWidget* shownByMode : QList<QWidget*>{LblCubeChargesCap, LblCubeCharges,
                                                LblChargesLeftWarning, LblSelectByWeight} +
                                    QList<QWidget*>(FSelectButtons.begin(), FSelectButtons.end())) {
        QSizePolicy keepRoom = shownByMode->sizePolicy();
        keepRoom.setRetainSizeWhenHidden(true);
        shownByMode->setSizePolicy(keepRoom);
    }

    auto* labels = new QHBoxLayout;
    labels->addWidget(LblItemsSelected);
    labels->addWidget(LblItemsSelectedCount);
    labels->addSpacing(16);
    labels->addWidget(LblCubeChargesCap);
    labels->addWidget(LblCubeCharges);
    labels->addSpacing(16);
    labels->addWidget(LblChargesLeftWarning);
    labels->addStretch();

    auto* buttons = new QHBoxLayout;
    buttons->addWidget(LblSelectByWeight);
    for (QPushButton* selectionButton : FSelectButtons)
        buttons->addWidget(selectionButton);
    buttons->addStretch();
    // The box only arranges the two buttons. Its accepted and rejected signals are not connected,
    // since the buttons' own clicks are handled above.
    auto* confirm = new QDialogButtonBox(this);
    confirm->addButton(BtnOK, QDialogButtonBox::AcceptRole);
    confirm->addButton(BtnCancel, QDialogButtonBox::RejectRole);
    buttons->addWidget(confirm);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(scale.X(8), scale.Y(8), scale.X(8), scale.Y(8));
    layout->addWidget(LvInventory, 1);
    layout->addLayout(labels);
    layout->addLayout(buttons);

    // The designed minimum is the outer 600 x 350; the controls may need more.
    setMinimumSize(scale.Size(584, 312).expandedTo(minimumSizeHint()));
    resize(scale.Size(584, 518).expandedTo(minimumSize()));

    // Restored after the designed size is set, so that a stored place can override it.
    TWindowPlace::Restore(*this, FSettings->InventoryScreen);
    LvInventory->SetColumnWidths(FSettings->InventoryScreenColumns);
    {
        // Setting flags and check states on a row raises itemChanged, which would recount the
        // whole list for each row. The block ends with this scope, before the one update below.
        const QSignalBlocker blocker(LvInventory);
        for (int i = 0; i < FItemList->Count(); ++i) {
            const TInvItem& item = FItemList->Items(i);
            // The link is the fifth sub-item, index 4 counted from 0, as SubItemRecycleUrl
            // expects. Only the name is decoded: the link must stay as the item list holds it,
            // because TCubeRun finds the item's name again by comparing the two.
            QTreeWidgetItem* row = LvInventory->AddRow(
                DecodeCharacterReferences(item.Name),
                {RarityLetter(item.Rarity), QString::number(item.Weight),
                 QString::number(item.Value), ValuePerWeight(item), item.RecycleUrl});
            // Tickable reads the link from the row, so the row has to be filled first. The flag
            // alone draws no box; that takes a check state.
            if (Tickable(*row))
                row->setFlags(row->flags() | Qt::ItemIsUserCheckable);
            // ShowCheckboxes returns early when nothing changes, so rows added while boxes are
            // shown must get theirs here.
            if (FCheckboxesShown && Tickable(*row))
                row->setCheckState(ColName, Qt::Unchecked);
        }
    }
    LvInventory->Sort();
    // Works with the charges the fields start with; the caller runs it again once it has set those
    // of the page.
    UpdateSelection();
}

// Only stores the number; the labels and the warning follow at the next UpdateSelection.
void TDlgInventory::SetCubeCurCharges(int charges)
{
    FCubeCurCharges = charges;
}

// Decides the mode through CubeMode, but the window changes only at the next UpdateSelection.
void TDlgInventory::SetCubeMaxCharges(int charges)
{
    FCubeMaxCharges = charges;
}

// With a maximum of 0 the dialog is a plain list of what is carried, and TCubeRun drops the links
// it returns.
bool TDlgInventory::CubeMode() const
{
    return FCubeMaxCharges != 0;
}

// Brings the whole window in line with the charges and the ticks; call it after setting the
// charges. With 3 of 10 charges and 4 items ticked it shows "4", "3/10" and the warning, yet the
// button stays enabled: the warning does not hold the player back. Exactly 3 ticked items give no
// warning.
void TDlgInventory::UpdateSelection()
{
    const bool cube = CubeMode();
    // Must come before the count, because IsTicked counts every row as long as no check boxes are
    // shown.
    ShowCheckboxes(cube);
    LblCubeChargesCap->setVisible(cube);
    LblCubeCharges->setVisible(cube);
    LblSelectByWeight->setVisible(cube);
    for (QPushButton* selectionButton : FSelectButtons)
        selectionButton->setVisible(cube);
    BtnOK->setText(cube ? QStringLiteral("Portal it!") : QStringLiteral("OK"));
    LblItemsSelected->setText(cube ? QStringLiteral("Items selected:")
                                   : QStringLiteral("Items carried:"));

    const int count = GetCheckedCount();
    LblItemsSelectedCount->setText(QString::number(count));
    LblCubeCharges->setText(QStringLiteral("%1/%2").arg(FCubeCurCharges).arg(FCubeMaxCharges));
    LblChargesLeftWarning->setVisible(cube && count > FCubeCurCharges);
    // An empty list disables the button in either mode.
    BtnOK->setEnabled(count > 0);
}

// Either change loses the ticks: boxes appear unticked, and hiding them removes their state.
void TDlgInventory::ShowCheckboxes(bool show)
{
    // UpdateSelection comes here after each tick. Without this return every box would be reset to
    // unticked at once.
    if (show == FCheckboxesShown)
        return;
    FCheckboxesShown = show;
    // Only the check boxes appear or vanish here; no tick changes, so no update is due.
    const QSignalBlocker blocker(LvInventory);
    for (int i = 0; i < LvInventory->RowCount(); ++i) {
        QTreeWidgetItem* row = LvInventory->Row(i);
        // An empty variant takes the box away, where Qt::Unchecked would still draw an empty one.
        // Rows without a link get none even while the others show theirs.
        if (show && Tickable(*row))
            row->setCheckState(ColName, Qt::Unchecked);
        else
            row->setData(ColName, Qt::CheckStateRole, QVariant());
    }
}

bool TDlgInventory::Tickable(const QTreeWidgetItem& row)
{
    // Recycling an item means requesting its link: without one there is nothing to request
    // for it, and the site's root would be asked instead.
    return !TListView::SubItem(row, SubItemRecycleUrl).isEmpty();
}

bool TDlgInventory::IsTicked(const QTreeWidgetItem& row) const
{
    // Without check boxes the list shows what is carried, and every row counts.
    return !FCheckboxesShown || (Tickable(row) && row.checkState(ColName) == Qt::Checked);
}

// Does nothing for a row that has no box, since setting a check state would make one appear.
void TDlgInventory::SetTicked(QTreeWidgetItem& row, bool ticked)
{
    if (FCheckboxesShown && Tickable(row))
        row.setCheckState(ColName, ticked ? Qt::Checked : Qt::Unchecked);
}

// Counted afresh from the rows at each call, so there is no running total to keep in step with the
// ticks.
int TDlgInventory::GetCheckedCount() const
{
    int count = 0;
    for (int i = 0; i < LvInventory->RowCount(); ++i) {
        if (IsTicked(*LvInventory->Row(i)))
            ++count;
    }
    return count;
}

// Adds rows of at least this weight to the selection and unticks none. The charge limit holds only
// when the settings ask for it and nothing was ticked before. With 2 charges and weights 13, 12
// and 9, the "9+" button ticks the first two; pressed again, it finds 2 ticked, drops the limit
// and ticks the third as well.
void TDlgInventory::SelectByWeight(int weight)
{
    int count = GetCheckedCount();
    // Taken before the loop, as the ticks set there would change the answer.
    const bool noneBefore = count == 0;
    const bool limit = FSettings->LimitInvCubeCharges && noneBefore;
    for (int i = 0; i < LvInventory->RowCount(); ++i) {
        QTreeWidgetItem* row = LvInventory->Row(i);
        // A weight text that does not read gives 0.
        if (!Tickable(*row) || row->text(ColWeight).toInt() < weight)
            continue;
        // Rows are taken in list order, so the current sort decides which ones get the charges.
        // With no charges left none is ticked.
        if (limit && count >= FCubeCurCharges)
            continue;
        SetTicked(*row, true);
        // The count matters only under the limit. No row was ticked at the start then, so one step
        // for each match is exact.
        ++count;
    }
}

// Goes by the letter in the row and heeds no charge limit, so the warning may appear afterwards.
void TDlgInventory::SelectCommon()
{
    for (int i = 0; i < LvInventory->RowCount(); ++i) {
        QTreeWidgetItem* row = LvInventory->Row(i);
        if (row->text(ColRarity) == u"C")
            SetTicked(*row, true);
    }
}

// Each tick removed updates the count through itemChanged, down to 0, where BtnOK is disabled.
void TDlgInventory::UnselectAll()
{
    for (int i = 0; i < LvInventory->RowCount(); ++i)
        SetTicked(*LvInventory->Row(i), false);
}

// A click on the current sort column turns the order round; another column starts in its own first
// order. Weight thus begins with the heaviest item, and a second click brings the lightest to the
// top.
void TDlgInventory::SortBy(int column)
{
    if (column == FSettings->InventoryScreenSortColumn) {
        FSettings->InventoryScreenSortDescending = !FSettings->InventoryScreenSortDescending;
    } else {
        FSettings->InventoryScreenSortColumn = column;
        FSettings->InventoryScreenSortDescending = false;
    }
    LvInventory->Sort();
}

// A negative result puts a before b. For weights 12 and 9 it is -1, so 12 comes first; descending
// turns it into 1 and 9 leads. Equal rows give 0 in both directions.
int TDlgInventory::CompareRows(const QTreeWidgetItem& a, const QTreeWidgetItem& b) const
{
    const int column = FSettings->InventoryScreenSortColumn;
    int result = 0;
    switch (column) {
    case ColName:
    case ColRarity:
        // Rarity is compared by its letter and not by its number, so C comes before E and E before
        // R.
        result = CompareTextAscii(a.text(column), b.text(column));
        break;
    case ColWeight:
    case ColValue:
    case ColValuePerWeight: {
        // Numbers put the largest first.
        const double x = ReadFloat(a.text(column));
        const double y = ReadFloat(b.text(column));
        result = x > y ? -1 : (x < y ? 1 : 0);
        break;
    }
    default:
        // A sort column the list does not have (a hand-edited file) keeps the page order.
        break;
    }
    return FSettings->InventoryScreenSortDescending ? -result : result;
}

// Collects the links in the order the rows stand in, which is the order TCubeRun requests them in.
// A cancelled dialog never comes here and leaves the caller's list as it was.
void TDlgInventory::PortalIt()
{
    FUrls->clear();
    for (int i = 0; i < LvInventory->RowCount(); ++i) {
        const QTreeWidgetItem& row = *LvInventory->Row(i);
        if (IsTicked(row))
            FUrls->append(TListView::SubItem(row, SubItemRecycleUrl));
    }
    accept();
}

// Both accept() and reject() end here, so the place and the column widths are kept after a cancel
// too. They are read before QDialog::done hides the window.
void TDlgInventory::done(int result)
{
    FSettings->InventoryScreen = TWindowPlace::Save(*this);
    FSettings->InventoryScreenColumns = LvInventory->ColumnWidths();
    QDialog::done(result);
}
