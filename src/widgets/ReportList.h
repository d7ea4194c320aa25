#pragma once

#include <QString>
#include <QStyleOptionViewItem>

class QHelpEvent;
class QModelIndex;
class QTreeView;

// What the program's two report-style lists share: TListView, which holds its rows, and
// TReportView, which shows a model's. Captions are read from the list's model, so both
// kinds are served alike.

// A column's width in pixels for its width in design pixels (see TDesignScale), never
// narrower than its caption needs, whatever the font does to the ratio.
int ListColumnWidth(const QTreeView& list, const QString& caption, int designWidth);
// The columns' widths as shown, in pixels, as the settings keep them ("120,48,0,50": a
// hidden column counts 0).
QString ListColumnWidthsText(const QTreeView& list);
// Gives the columns the widths of such a text. A text made for another set of columns
// (another count, something not a number, a 0 where a column is shown or a width where one
// is hidden) changes nothing, and neither does a width for a column that fills the list.
void ApplyListColumnWidths(QTreeView& list, const QString& widths);
// A screen reader reads the description with the list's name, so the user hears what the
// rows hold before the first row: "Columns: " and the shown columns' captions.
void AnnounceListColumns(QTreeView& list);
// The tooltip of the cell at index (valid), asked for by help: its whole text when its
// column cuts it short, and its own tooltip, each on a line. option is the list's own for
// its items.
void ShowListCellToolTip(QTreeView& list, const QHelpEvent& help, const QModelIndex& index,
                         QStyleOptionViewItem option, const QString& ownTip);
