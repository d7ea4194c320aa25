/*
 * Turns a tree widget into a flat table with striped rows, hideable columns and an order set by a
 * comparison function. Header clicks are only passed on through ColumnClicked; the rows move when
 * Sort is called. For painting, the delegate asks CellStyle for each cell, which starts from the
 * stripe and lets the list's style function change it. Text column 0 is the caption, and sub-item
 * i sits in column i + 1.
 */
#include "views/ListView.h"

#include <QHeaderView>
#include <QStyledItemDelegate>

#include <algorithm>

namespace {

// Paints each cell with the style its list asks for at the cell's current display position,
// so stripes and highlights follow the rows through every sort.
class TListViewDelegate : public QStyledItemDelegate
{
public:
    explicit TListViewDelegate(TListView* view) : QStyledItemDelegate(view), FView(view) {}

protected:
    void initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const override
    {
        // The base class fills the option from the model, so it runs first; afterwards it could
        // overwrite the background and font set here.
        QStyledItemDelegate::initStyleOption(option, index);
        const QTreeWidgetItem* item = FView->Row(index.row());
        if (!item)
            return;
        const TListView::TCellStyle style = FView->CellStyle(*item, index.column());
        option->backgroundBrush = style.Background;
        if (style.Bold)
            option->font.setBold(true);
    }

private:
    TListView* FView;
};

} // namespace

TListView::TListView(QWidget* parent) : QTreeWidget(parent)
{
    setColumnCount(0);
    setRootIsDecorated(false);
    setItemsExpandable(false);
    setUniformRowHeights(true);
    setAllColumnsShowFocus(true);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setSortingEnabled(false);
    // Comes after setSortingEnabled(false), which also makes the header unclickable; without
    // clickable sections ColumnClicked would not be emitted.
    header()->setSectionsClickable(true);
    header()->setStretchLastSection(false);
    header()->setSectionsMovable(false);
    setItemDelegate(new TListViewDelegate(this));
    connect(header(), &QHeaderView::sectionClicked, this, &TListView::ColumnClicked);
}

// Row 0 is grey, row 1 white, row 2 grey again.
QColor TListView::StripeColor(int displayRow)
{
    return displayRow % 2 == 0 ? QColor(0xF6, 0xF6, 0xF6) : QColor(Qt::white);
}

void TListView::AddColumn(const QString& caption, int width, Qt::Alignment alignment)
{
    // The old count is the new column's index. The count grows first, so that the header has a
    // place for the caption.
    const int column = columnCount();
    setColumnCount(column + 1);
    headerItem()->setText(column, caption);
    headerItem()->setTextAlignment(column, alignment | Qt::AlignVCenter);
    SetColumn(column, caption, width);
}

// A width of 0 or less hides the column, and ColumnWidthOf gives 0 for a hidden one, so a width
// read there can be passed back here.
void TListView::SetColumn(int column, const QString& caption, int width)
{
    headerItem()->setText(column, caption);
    setColumnHidden(column, width <= 0);
    if (width > 0)
        setColumnWidth(column, width);
}

int TListView::ColumnWidthOf(int column) const
{
    return isColumnHidden(column) ? 0 : columnWidth(column);
}

QString TListView::ColumnCaption(int column) const
{
    return headerItem()->text(column);
}

// The tree owns the new row, which goes to the end whatever the sort order. Alignment is copied
// from the header now, so columns have to be added before the rows.
QTreeWidgetItem* TListView::AddRow(const QString& caption, const QStringList& subItems)
{
    auto* item = new QTreeWidgetItem(this);
    item->setText(0, caption);
    for (int i = 0; i < subItems.size(); ++i) {
        item->setText(i + 1, subItems.at(i));
        // Texts beyond the last column get no alignment but stay in the item, where SubItem can
        // read them.
        if (i + 1 < columnCount())
            item->setTextAlignment(i + 1, Qt::Alignment(headerItem()->textAlignment(i + 1)));
    }
    return item;
}

int TListView::SubItemCount(const QTreeWidgetItem& item)
{
    // An item without any text has no columns, which would otherwise give -1.
    return std::max(0, item.columnCount() - 1);
}

QString TListView::SubItem(const QTreeWidgetItem& item, int index)
{
    return index >= 0 && index < SubItemCount(item) ? item.text(index + 1) : QString();
}

QStringList TListView::RowTexts(const QTreeWidgetItem& item)
{
    QStringList texts;
    for (int column = 0; column < item.columnCount(); ++column)
        texts.append(item.text(column));
    return texts;
}

// Takes all rows out, orders them and puts them back; in between, the tree does not own them. The
// sort is stable, so rows that compare equal keep their order, and sorting by name and then by
// value leaves equal values ordered by name.
void TListView::Sort()
{
    if (!FCompare || topLevelItemCount() < 2)
        return;
    // Remembered because taking the rows out loses the current item.
    QTreeWidgetItem* current = currentItem();
    QList<QTreeWidgetItem*> rows;
    while (topLevelItemCount() > 0)
        rows.append(takeTopLevelItem(0));
    std::stable_sort(rows.begin(), rows.end(), [this](QTreeWidgetItem* a, QTreeWidgetItem* b) {
        return FCompare(*a, *b) < 0;
    });
    addTopLevelItems(rows);
    if (current)
        setCurrentItem(current);
}

void TListView::SetStyle(TStyle style)
{
    // A new style changes no item data, so the view has to be told to repaint.
    FStyle = std::move(style);
    viewport()->update();
}

TListView::TCellStyle TListView::CellStyle(const QTreeWidgetItem& item, int column) const
{
    // The lookup wants a non-const pointer but does not change the item.
    const int displayRow = indexOfTopLevelItem(const_cast<QTreeWidgetItem*>(&item));
    TCellStyle style;
    // The stripe and plain font are set first, so a style function only touches the cells it wants
    // to differ.
    style.Background = StripeColor(displayRow);
    if (FStyle)
        FStyle(item, displayRow, column, style);
    return style;
}
