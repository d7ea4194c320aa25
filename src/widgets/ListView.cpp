/*
 * Holds a flat list in a QTreeWidget, where a row is a top-level item and its index is its display
 * position. Rows are built detached from the view, sorted as plain vectors and then inserted
 * together, so AddRows, ReplaceRows and Sort share PutRows and SortRows. Colours are not stored on
 * the items: the delegate asks CellStyle while painting, which combines the stripe, the style
 * callback and a contrast check. Changing a comparison does not reorder rows already listed; that
 * waits for the next Sort or AddRows. Column widths are kept in design pixels beside the pixel
 * widths the header shows.
 */
#include "widgets/ListView.h"

#include "widgets/ReportList.h"

#include <QGuiApplication>
#include <QHash>
#include <QHeaderView>
#include <QHelpEvent>
#include <QPalette>
#include <QSignalBlocker>
#include <QStyle>
#include <QStyledItemDelegate>

#include <algorithm>
#include <cmath>
#include <memory>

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
        // The base call fills the option from the model, so it has to come first: run later, it
        // could overwrite the font and background set below.
        QStyledItemDelegate::initStyleOption(option, index);
        const QTreeWidgetItem* item = FView->Row(index.row());
        if (!item)
            return;
        const TListView::TCellStyle style = FView->CellStyle(*item, index.column());
        option->backgroundBrush = style.Background;
        // Ordinary text is drawn with the Text role. Selected text takes HighlightedText, so the
        // selection keeps the desktop's own colours.
        option->palette.setColor(QPalette::Text, style.Foreground);
        if (style.Bold)
            option->font.setBold(true);
    }

private:
    TListView* FView;
};

} // namespace

TListView::TListView(QWidget* parent) : QTreeWidget(parent)
{
    // A new QTreeWidget has one column. AddColumn appends at columnCount(), so the count must
    // start at 0 for the first caption to land in column 0.
    setColumnCount(0);
    setRootIsDecorated(false);
    setItemsExpandable(false);
    setUniformRowHeights(true);
    setAllColumnsShowFocus(true);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setSortingEnabled(false);
    // setSortingEnabled(false) also switches off clickable sections, so this has to follow it;
    // without it sectionClicked, and with it ColumnClicked, would not be raised.
    header()->setSectionsClickable(true);
    header()->setStretchLastSection(false);
    header()->setSectionsMovable(false);
    setItemDelegate(new TListViewDelegate(this));
    connect(header(), &QHeaderView::sectionClicked, this, &TListView::ColumnClicked);
}

// A row that is not in the list arrives here as -1. In C++ -1 % 2 is -1, not 0, so it gets the
// colour of an odd row.
QColor TListView::StripeColor(int displayRow)
{
    // Without a window system (logic alone) the designed colours stand.
    const bool desktop = qobject_cast<QGuiApplication*>(QCoreApplication::instance());
    const QColor base = desktop ? QGuiApplication::palette().color(QPalette::Base) : Qt::white;
    if (base.lightness() < 128)
        return displayRow % 2 == 0 ? base.lighter(125) : base;
    return displayRow % 2 == 0 ? QColor(0xF6, 0xF6, 0xF6) : QColor(Qt::white);
}

namespace {

// Relative luminance as the common contrast measures define it.
double Luminance(const QColor& color)
{
    const auto channel = [](double value) {
        return value <= 0.03928 ? value / 12.92 : std::pow((value + 0.055) / 1.055, 2.4);
    };
    return 0.2126 * channel(color.redF()) + 0.7152 * channel(color.greenF()) +
           0.0722 * channel(color.blueF());
}

// The order of the two colours does not matter. The result runs from 1 for equal luminance to 21
// for black on white, (1 + 0.05) / (0 + 0.05); the added 0.05 also keeps black from dividing by
// zero.
double Contrast(const QColor& a, const QColor& b)
{
    const double x = Luminance(a);
    const double y = Luminance(b);
    return (std::max(x, y) + 0.05) / (std::min(x, y) + 0.05);
}

} // namespace

QColor TListView::ReadableText(const QColor& background, const QColor& text)
{
    // 4.5 is the contrast that ordinary text needs to be read comfortably.
    if (Contrast(background, text) >= 4.5)
        return text;
    const QColor black(Qt::black);
    const QColor white(Qt::white);
    // One of the two is sure to reach 4.5: the contrasts of a background with black and with white
    // multiply to 21, so the larger is at least the square root of 21, about 4.58.
    return Contrast(background, black) >= Contrast(background, white) ? black : white;
}

void TListView::AddColumn(const QString& caption, int width, Qt::Alignment alignment)
{
    const int column = columnCount();
    setColumnCount(column + 1);
    // Both lists grow with the column count before anything is written, since SetColumn and
    // MakeRow index them by column.
    FDesignWidths.resize(columnCount());
    FAlignments.resize(columnCount());
    FAlignments[column] = alignment | Qt::AlignVCenter;
    headerItem()->setText(column, caption);
    headerItem()->setTextAlignment(column, FAlignments[column]);
    SetColumn(column, caption, width);
}

// The column must exist already. A negative width hides the column just as 0 does, and is stored
// as 0.
void TListView::SetColumn(int column, const QString& caption, int width)
{
    headerItem()->setText(column, caption);
    FDesignWidths.resize(columnCount());
    FDesignWidths[column] = std::max(0, width);
    setColumnHidden(column, width <= 0);
    AnnounceListColumns(*this);
    if (width > 0)
        setColumnWidth(column, ListColumnWidth(*this, caption, width));
}

int TListView::ColumnWidthOf(int column) const
{
    // The hidden check comes on top of the stored width, so a column hidden by other means than
    // SetColumn also reports 0.
    if (column < 0 || column >= FDesignWidths.size() || isColumnHidden(column))
        return 0;
    return FDesignWidths.at(column);
}

void TListView::SetFillColumn(int column)
{
    header()->setSectionResizeMode(column, QHeaderView::Stretch);
}

int TListView::CellWidthNeeded(const QString& text, bool bold) const
{
    QStyleOptionViewItem option;
    initViewItemOption(&option);
    option.font.setBold(bold);
    // Changing the option's font does not update its metrics, which initViewItemOption took from
    // the list's own font. Without this line bold text would be measured as regular.
    option.fontMetrics = QFontMetrics(option.font);
    option.text = text;
    // The style counts the text towards the size only when this feature is set.
    option.features = QStyleOptionViewItem::HasDisplay;
    return style()->sizeFromContents(QStyle::CT_ItemViewItem, &option, QSize(), this).width();
}

int TListView::WidestCellWidthNeeded(const QStringList& texts, bool bold) const
{
    QFont font = this->font();
    font.setBold(bold);
    const QFontMetrics metrics(font);
    // Letters side by side, without the kerning and shaping of the whole text, which move a
    // text's width by a few pixels, never by a tenth.
    QHash<char16_t, int> advances;
    // Advances are cached by UTF-16 unit, so thousands of texts over a small alphabet cost few
    // font lookups.
    const auto estimate = [&](const QString& text) {
        int width = 0;
        for (const QChar letter : text) {
            auto found = advances.constFind(letter.unicode());
            if (found == advances.cend())
                found = advances.insert(letter.unicode(), metrics.horizontalAdvance(letter));
            width += *found;
        }
        return width;
    };
    std::vector<int> estimates;
    estimates.reserve(size_t(texts.size()));
    for (const QString& text : texts)
        estimates.push_back(estimate(text));
    const int widest =
        estimates.empty() ? 0 : *std::max_element(estimates.begin(), estimates.end());
    int needed = 0;
    for (qsizetype i = 0; i < texts.size(); ++i) {
        // Integer form of "at least nine tenths of the widest". With a widest estimate of 200, a
        // text of 180 is laid out (1800 >= 1800) and one of 179 is not (1790). No texts at all
        // give 0.
        if (estimates[size_t(i)] * 10 >= widest * 9)
            needed = std::max(needed, CellWidthNeeded(texts[i], bold));
    }
    return needed;
}

QString TListView::ColumnWidths() const
{
    return ListColumnWidthsText(*this);
}

void TListView::SetColumnWidths(const QString& widths)
{
    ApplyListColumnWidths(*this, widths);
}

QString TListView::ColumnCaption(int column) const
{
    return headerItem()->text(column);
}

// The row goes to the end, unsorted; call Sort once the rows are in. The list owns the returned
// item.
QTreeWidgetItem* TListView::AddRow(const QString& caption, const QStringList& subItems)
{
    QTreeWidgetItem* item = MakeRow(caption, subItems).Item;
    addTopLevelItem(item);
    return item;
}

// The item has no parent yet, so the caller owns it until it is passed to AddRows or ReplaceRows.
TListView::TMadeRow TListView::MakeRow(const QString& caption, const QStringList& subItems) const
{
    // Texts and alignments are set before the row is attached: on an attached row every one
    // of them is a change the view is told of.
    TMadeRow row;
    row.Texts.reserve(1 + subItems.size());
    row.Texts.append(caption);
    row.Texts += subItems;
    row.Item = new QTreeWidgetItem(row.Texts);
    // Columns dropped by setColumnCount leave their alignments behind, never read.
    const int aligned = std::min({int(row.Texts.size()), columnCount(), int(FAlignments.size())});
    // With three columns and five texts this sets columns 1 and 2; the two extra sub-items have no
    // column to align to. The caption in column 0 keeps the default alignment.
    for (int column = 1; column < aligned; ++column)
        row.Item->setTextAlignment(column, FAlignments[column]);
    return row;
}

void TListView::AddRows(std::vector<TMadeRow> rows)
{
    if (rows.empty())
        return;
    // Read before takeChildren, which takes the current row out of the view with the others;
    // PutRows makes it current again.
    QTreeWidgetItem* current = currentItem();
    // The rows already listed are taken out in one go and sorted with the new ones, so the
    // view hears of one removal and one insertion whatever the count.
    const QList<QTreeWidgetItem*> listed = invisibleRootItem()->takeChildren();
    // Listed rows go ahead of the new ones, and the sort is stable, so among equal rows the older
    // ones stay first.
    std::vector<TMadeRow> all;
    all.reserve(size_t(listed.size()) + rows.size());
    for (QTreeWidgetItem* item : listed)
        all.push_back({item, FTextCompare ? RowTexts(*item) : QStringList()});
    std::move(rows.begin(), rows.end(), std::back_inserter(all));
    PutRows(std::move(all), current);
}

// Takes over the items in rows on both paths: they either enter the list or are deleted once their
// texts and tooltips have been copied.
bool TListView::ReplaceRows(std::vector<TMadeRow> rows)
{
    // Rows are compared by position below, so the new ones must first stand in the order they
    // would be shown in.
    SortRows(rows);
    const auto sameRow = [this, &rows](int i) {
        const QTreeWidgetItem& shown = *topLevelItem(i);
        const QTreeWidgetItem& made = *rows[size_t(i)].Item;
        return shown.columnCount() == made.columnCount() && shown.text(0) == made.text(0);
    };
    // The count is compared first, and the loop stops at the first difference, so sameRow is not
    // called with an index that one side lacks.
    bool anew = int(rows.size()) != topLevelItemCount();
    for (int i = 0; !anew && i < topLevelItemCount(); ++i)
        anew = !sameRow(i);
    if (anew) {
        // Deletes the old items. The old current row goes with them, which is why PutRows gets no
        // row to restore.
        clear();
        PutRows(std::move(rows), nullptr);
        return true;
    }
    for (size_t i = 0; i < rows.size(); ++i) {
        QTreeWidgetItem& shown = *topLevelItem(int(i));
        const std::unique_ptr<QTreeWidgetItem> made(rows[i].Item);
        bool changed = false;
        for (int column = 0; column < made->columnCount(); ++column) {
            // Neither a tooltip nor a sub-item beyond the columns is painted as it is: the
            // view need not hear of them, and the row's repaint below shows the styles that
            // such sub-items give it.
            const bool shownColumn = column < columnCount();
            if (shown.text(column) != made->text(column)) {
                // A blocker on nullptr does nothing, so a shown column still tells the view of its
                // change, while a sub-item beyond the columns changes quietly.
                const QSignalBlocker quiet(shownColumn ? nullptr : model());
                shown.setText(column, made->text(column));
                changed = true;
            }
            if (shown.toolTip(column) != made->toolTip(column)) {
                const QSignalBlocker quiet(model());
                shown.setToolTip(column, made->toolTip(column));
            }
        }
        if (changed)
            viewport()->update(visualItemRect(&shown));
    }
    return false;
}

void TListView::PutRows(std::vector<TMadeRow> rows, QTreeWidgetItem* current)
{
    SortRows(rows);
    QList<QTreeWidgetItem*> items;
    items.reserve(qsizetype(rows.size()));
    for (const TMadeRow& row : rows)
        items.append(row.Item);
    addTopLevelItems(items);
    if (current)
        setCurrentItem(current);
}
int TListView::SubItemCount(const QTreeWidgetItem& item)
{
    return std::max(0, item.columnCount() - 1);
}

QString TListView::SubItem(const QTreeWidgetItem& item, int index)
{
    // Sub-item 0 is column 1. An index outside the row gives an empty string, so callers may ask
    // for sub-items a row does not carry.
    return index >= 0 && index < SubItemCount(item) ? item.text(index + 1) : QString();
}

QStringList TListView::RowTexts(const QTreeWidgetItem& item)
{
    QStringList texts;
    for (int column = 0; column < item.columnCount(); ++column)
        texts.append(item.text(column));
    return texts;
}

void TListView::SetCompare(TCompare compare)
{
    FCompare = std::move(compare);
    FTextCompare = nullptr;
}

void TListView::SetTextCompare(TTextCompare compare)
{
    FTextCompare = std::move(compare);
    FCompare = nullptr;
}

// Without a comparison, or with fewer than two rows, the list is left untouched, selection
// included.
void TListView::Sort()
{
    if ((!FCompare && !FTextCompare) || topLevelItemCount() < 2)
        return;
    QTreeWidgetItem* current = currentItem();
    std::vector<TMadeRow> rows;
    rows.reserve(size_t(topLevelItemCount()));
    // Each row's texts taken once, not at every one of the n log n comparisons.
    for (QTreeWidgetItem* item : invisibleRootItem()->takeChildren())
        rows.push_back({item, FTextCompare ? RowTexts(*item) : QStringList()});
    PutRows(std::move(rows), current);
}

// Texts are read only under a text comparison; callers may leave them empty otherwise. The
// comparison must be consistent, as std::stable_sort requires a strict weak ordering.
void TListView::SortRows(std::vector<TMadeRow>& rows) const
{
    if (FCompare) {
        std::stable_sort(rows.begin(), rows.end(), [this](const TMadeRow& a, const TMadeRow& b) {
            return FCompare(*a.Item, *b.Item) < 0;
        });
    } else if (FTextCompare) {
        std::stable_sort(rows.begin(), rows.end(), [this](const TMadeRow& a, const TMadeRow& b) {
            return FTextCompare(a.Texts, b.Texts) < 0;
        });
    }
}

bool TListView::viewportEvent(QEvent* event)
{
    if (event->type() == QEvent::ToolTip) {
        const auto* help = static_cast<QHelpEvent*>(event);
        const QModelIndex index = indexAt(help->pos());
        if (index.isValid()) {
            QStyleOptionViewItem option;
            initViewItemOption(&option);
            ShowListCellToolTip(*this, *help, index, option,
                                ToolTipOf(*itemFromIndex(index), index.column()));
            // Handled here, so the base view does not show the item's tooltip a second way. Over
            // empty space the event goes on to the base class.
            return true;
        }
    }
    return QTreeWidget::viewportEvent(event);
}

void TListView::SetToolTip(TToolTip toolTip)
{
    FToolTip = std::move(toolTip);
}

QString TListView::ToolTipOf(const QTreeWidgetItem& item, int column) const
{
    const QString own = item.toolTip(column);
    return own.isEmpty() && FToolTip ? FToolTip(item, column) : own;
}

void TListView::SetStyle(TStyle style)
{
    FStyle = std::move(style);
    // Styles are worked out at paint time, so a repaint is enough to apply the new callback to the
    // visible rows.
    viewport()->update();
}

TListView::TCellStyle TListView::CellStyle(const QTreeWidgetItem& item, int column) const
{
    // The cast only satisfies the Qt signature, which takes a non-const pointer; the item is not
    // changed.
    const int displayRow = indexOfTopLevelItem(const_cast<QTreeWidgetItem*>(&item));
    TCellStyle style;
    style.Background = StripeColor(displayRow);
    if (FStyle)
        FStyle(item, displayRow, column, style);
    // Set last because it depends on the background the callback may have changed; a Foreground
    // set by the callback is overwritten.
    style.Foreground = ReadableText(style.Background, palette().color(QPalette::Text));
    return style;
}
