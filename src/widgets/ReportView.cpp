/*
 * Sets up a flat tree view whose cell looks come from CellStyle, which the delegate asks whenever
 * it fills in a cell's style option. A change of model or of its columns ends in ColumnsChanged,
 * which fits the stored design widths to the new count and renews the spoken description. The
 * model has to be set before the widths, since SetColumnWidthOf ignores a column the model does
 * not have.
 */
#include "widgets/ReportView.h"

#include "widgets/ReportList.h"

#include <QHeaderView>
#include <QHelpEvent>
#include <QStyledItemDelegate>

namespace {

// Paints each cell with the look its view gives it at the cell's display row.
class TReportViewDelegate : public QStyledItemDelegate
{
public:
    explicit TReportViewDelegate(TReportView* view) : QStyledItemDelegate(view), FView(view) {}

protected:
    void initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const override
    {
        // The base class fills the option from the model's roles first; run later, it would
        // overwrite the colours set here.
        QStyledItemDelegate::initStyleOption(option, index);
        const TListView::TCellStyle style = FView->CellStyle(index);
        option->backgroundBrush = style.Background;
        option->palette.setColor(QPalette::Text, style.Foreground);
        if (style.Bold)
            option->font.setBold(true);
    }

private:
    TReportView* FView;
};

} // namespace

TReportView::TReportView(QWidget* parent) : QTreeView(parent)
{
    setRootIsDecorated(false);
    setItemsExpandable(false);
    setUniformRowHeights(true);
    setAllColumnsShowFocus(true);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setSortingEnabled(false);
    // Has to come after setSortingEnabled(false), which also turns header clicks off; in the other
    // order sectionClicked would not come and ColumnClicked would stay silent.
    header()->setSectionsClickable(true);
    header()->setStretchLastSection(false);
    header()->setSectionsMovable(false);
    setItemDelegate(new TReportViewDelegate(this));
    connect(header(), &QHeaderView::sectionClicked, this, &TReportView::ColumnClicked);
}

void TReportView::setModel(QAbstractItemModel* model)
{
    // The same model must stop here: the disconnect below also cuts the connections QTreeView made
    // itself, and QTreeView::setModel does not make them again for a model it already has.
    if (model == this->model())
        return;
    // The view's own connections to the model it leaves go with it in any case.
    if (QAbstractItemModel* previous = this->model())
        disconnect(previous, nullptr, this, nullptr);
    // Called before the connections below because slots run in the order they were connected: the
    // view and its header have taken in a change before ColumnsChanged asks which columns are
    // hidden.
    QTreeView::setModel(model);
    if (model) {
        connect(model, &QAbstractItemModel::modelReset, this, &TReportView::ColumnsChanged);
        connect(model, &QAbstractItemModel::headerDataChanged, this, &TReportView::ColumnsChanged);
        connect(model, &QAbstractItemModel::columnsInserted, this, &TReportView::ColumnsChanged);
        connect(model, &QAbstractItemModel::columnsRemoved, this, &TReportView::ColumnsChanged);
    }
    ColumnsChanged();
}

void TReportView::ColumnsChanged()
{
    // Columns added at the end start at 0, and with no model the list becomes empty.
    FDesignWidths.resize(ColumnCount());
    AnnounceListColumns(*this);
}

void TReportView::SetColumnWidthOf(int column, int designWidth)
{
    if (column < 0 || column >= ColumnCount())
        return;
    FDesignWidths.resize(ColumnCount());
    FDesignWidths[column] = std::max(0, designWidth);
    // Comes before the announcement, which names only the columns that are not hidden.
    setColumnHidden(column, designWidth <= 0);
    AnnounceListColumns(*this);
    if (designWidth > 0)
        setColumnWidth(column, ListColumnWidth(*this, ColumnCaption(column), designWidth));
}

// Dragging a column or applying a widths text changes pixels only, so the design width returned
// here stays as SetColumnWidthOf left it.
int TReportView::ColumnWidthOf(int column) const
{
    if (column < 0 || column >= FDesignWidths.size() || isColumnHidden(column))
        return 0;
    return FDesignWidths.at(column);
}

QString TReportView::ColumnCaption(int column) const
{
    return model() ? model()->headerData(column, Qt::Horizontal).toString() : QString();
}

int TReportView::ColumnCount() const
{
    return model() ? model()->columnCount() : 0;
}

int TReportView::RowCount() const
{
    return model() ? model()->rowCount() : 0;
}

QString TReportView::ColumnWidths() const
{
    return ListColumnWidthsText(*this);
}

void TReportView::SetColumnWidths(const QString& widths)
{
    ApplyListColumnWidths(*this, widths);
}

TListView::TCellStyle TReportView::CellStyle(const QModelIndex& index) const
{
    TListView::TCellStyle style;
    const QVariant background = index.data(Qt::BackgroundRole);
    style.Background =
        background.isValid() ? background.value<QColor>() : TListView::StripeColor(index.row());
    style.Bold = index.data(Qt::FontRole).value<QFont>().bold();
    // Needs the background settled above, because the text colour is chosen against it.
    style.Foreground = TListView::ReadableText(style.Background, palette().color(QPalette::Text));
    return style;
}

TListView::TCellStyle TReportView::CellStyle(int displayRow, int column) const
{
    return CellStyle(model() ? model()->index(displayRow, column) : QModelIndex());
}

bool TReportView::viewportEvent(QEvent* event)
{
    if (event->type() == QEvent::ToolTip) {
        const auto* help = static_cast<QHelpEvent*>(event);
        const QModelIndex index = indexAt(help->pos());
        if (index.isValid()) {
            QStyleOptionViewItem option;
            initViewItemOption(&option);
            ShowListCellToolTip(*this, *help, index, option,
                                index.data(Qt::ToolTipRole).toString());
            // Ends the event here, since the base class would pass it to the delegate, which shows
            // a tip of its own.
            return true;
        }
    }
    return QTreeView::viewportEvent(event);
}
