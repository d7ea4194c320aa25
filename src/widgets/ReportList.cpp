/*
 * Column widths, the spoken column list and cell tooltips, done by free functions that hold no
 * state and work on the view handed in. A widths text is checked whole against the columns the
 * view has at that moment, hidden ones included, so columns must be set up and hidden before a
 * text is applied.
 */
#include "widgets/ReportList.h"

#include "widgets/DesignScale.h"

#include <QAbstractItemDelegate>
#include <QCoreApplication>
#include <QHeaderView>
#include <QHelpEvent>
#include <QStyle>
#include <QToolTip>
#include <QTreeView>

#include <algorithm>

int ListColumnWidth(const QTreeView& list, const QString& caption, int designWidth)
{
    const QHeaderView* header = list.header();
    const int margin = list.style()->pixelMetric(QStyle::PM_HeaderMargin, nullptr, header);
    // A margin on each side and two pixels over: a caption of 60 with a margin of 4 needs 70, so a
    // scaled width of 50 becomes 70.
    const int captionWidth = header->fontMetrics().horizontalAdvance(caption) + 2 * margin + 2;
    return std::max(TDesignScale::Of(list).X(designWidth), captionWidth);
}

QString ListColumnWidthsText(const QTreeView& list)
{
    QStringList widths;
    const int columns = list.header()->count();
    for (int column = 0; column < columns; ++column)
        widths.append(QString::number(list.isColumnHidden(column) ? 0 : list.columnWidth(column)));
    return widths.join(u',');
}

void ApplyListColumnWidths(QTreeView& list, const QString& widths)
{
    const QStringList parts = widths.split(u',');
    const int columns = list.header()->count();
    if (widths.isEmpty() || parts.size() != columns)
        return;
    // Read in full before a column is touched, so a bad part at the end cannot leave the list half
    // changed.
    QList<int> values;
    for (const QString& part : parts) {
        bool isNumber = false;
        values.append(part.trimmed().toInt(&isNumber));
        // Equal sides mean a mismatch: for a 0 where the column is shown both are false, for 48
        // where it is hidden both are true.
        if (!isNumber || (values.last() > 0) == list.isColumnHidden(int(values.size()) - 1))
            return;
    }
    for (int column = 0; column < columns; ++column) {
        if (values.at(column) > 0 &&
            list.header()->sectionResizeMode(column) != QHeaderView::Stretch)
            list.setColumnWidth(column, values.at(column));
    }
}

void AnnounceListColumns(QTreeView& list)
{
    QStringList shown;
    const QAbstractItemModel* model = list.model();
    const int columns = model ? model->columnCount() : 0;
    for (int column = 0; column < columns; ++column) {
        const QString caption = model->headerData(column, Qt::Horizontal).toString();
        if (!list.isColumnHidden(column) && !caption.isEmpty())
            shown << caption;
    }
    list.setAccessibleDescription(QCoreApplication::translate("ReportList", "Columns: %1")
                                      .arg(shown.join(QStringLiteral(", "))));
}

void ShowListCellToolTip(QTreeView& list, const QHelpEvent& help, const QModelIndex& index,
                         QStyleOptionViewItem option, const QString& ownTip)
{
    option.rect = list.visualRect(index);
    const QSize needed = list.itemDelegateForIndex(index)->sizeHint(option, index);
    QStringList texts;
    if (needed.width() > option.rect.width())
        texts.append(index.data(Qt::DisplayRole).toString());
    if (!ownTip.isEmpty())
        texts.append(ownTip);
    // Hiding takes down the tip of a cell pointed at before; the rectangle given to showText ends
    // the new tip once the mouse leaves this cell.
    if (texts.isEmpty())
        QToolTip::hideText();
    else
        QToolTip::showText(help.globalPos(), texts.join(u'\n'), list.viewport(), option.rect);
}
