#pragma once

#include <QColor>
#include <QTreeWidget>

#include <functional>
#include <vector>

// The program's report-style list: read-only rows of a caption and sub-items, columns
// with caption, width and alignment, a comparison callback for sorting, and a style
// callback that colours and bolds rows or cells by their display position.
//
// Sub-item i is the text of column i + 1. Rows may carry more sub-items than there are
// columns; those are kept but never shown (flags and URLs that ride along with a row).
class TListView : public QTreeWidget
{
    Q_OBJECT

public:
    struct TCellStyle
    {
        QColor Background;
        bool Bold = false;
        // Chosen after the style callback: the palette's text, or black or white where that
        // would not stand out from the background.
        QColor Foreground;
    };
    // Negative when a is to stand before b, positive when after, 0 when equal.
    using TCompare = std::function<int(const QTreeWidgetItem& a, const QTreeWidgetItem& b)>;
    // The same on the rows' texts (RowTexts), which a sort then takes once per row.
    using TTextCompare = std::function<int(const QStringList& a, const QStringList& b)>;
    // Called before a cell is painted; style arrives with the striped background.
    using TStyle = std::function<void(const QTreeWidgetItem& item, int displayRow, int column,
                                      TCellStyle& style)>;
    // A cell's tooltip made when it is asked for, for lists too long to give every cell one.
    using TToolTip = std::function<QString(const QTreeWidgetItem& item, int column)>;

    explicit TListView(QWidget* parent = nullptr);

    // #F6F6F6 at even display positions (0, 2, ...), white at odd ones; on a dark desktop
    // palette the palette's own base colour and a lighter shade of it instead.
    static QColor StripeColor(int displayRow);
    // Black or white, whichever reads better on the background, unless text already does.
    static QColor ReadableText(const QColor& background, const QColor& text);

    // Widths are design pixels (see TDesignScale), scaled here to the list's font.
    void AddColumn(const QString& caption, int width, Qt::Alignment alignment = Qt::AlignLeft);
    // A width of 0 hides the column.
    void SetColumn(int column, const QString& caption, int width);
    // The design width last set, 0 while hidden.
    int ColumnWidthOf(int column) const;
    // The column takes whatever width the others leave in the list, so the columns never
    // need a horizontal scroll bar while the others fit.
    void SetFillColumn(int column);
    // The width a cell needs to show text whole, padding included.
    int CellWidthNeeded(const QString& text, bool bold = false) const;
    // The width the widest of the texts needs, as CellWidthNeeded gives it, for thousands of
    // texts at once: only those whose letters alone come near the widest are laid out whole.
    int WidestCellWidthNeeded(const QStringList& texts, bool bold = false) const;
    QString ColumnCaption(int column) const;
    // The columns' widths as shown, in pixels, as the settings keep them ("120,48,0,50": a
    // hidden column counts 0).
    QString ColumnWidths() const;
    // Gives the columns the widths of such a text. A text made for another set of columns
    // (another count, something not a number, a 0 where a column is shown or a width where
    // one is hidden) changes nothing, and neither does a width for a column that fills the
    // list.
    void SetColumnWidths(const QString& widths);

    QTreeWidgetItem* AddRow(const QString& caption, const QStringList& subItems = {});
    // A row made as AddRow makes it, not yet in the list (whatever else is set on it before
    // AddRows, fonts or data, costs the view nothing), with its texts, caption first, which
    // the sort then takes instead of reading them back.
    struct TMadeRow
    {
        QTreeWidgetItem* Item = nullptr;
        QStringList Texts;
    };
    TMadeRow MakeRow(const QString& caption, const QStringList& subItems = {}) const;
    // Takes the rows (made by MakeRow) into the list in one insertion and sorts all rows as
    // Sort does; a list without a comparison keeps them in their order behind its own.
    void AddRows(std::vector<TMadeRow> rows);
    // Shows the rows (made by MakeRow) in place of the list's, sorted as Sort sorts them.
    // Where they are the rows shown, in number and in caption once sorted, only the texts and
    // tooltips that differ are taken over: the view repaints the rows whose texts changed and
    // nothing for a tooltip, and keeps its selection and scroll place. Otherwise the list is
    // filled anew. True when it was filled anew.
    bool ReplaceRows(std::vector<TMadeRow> rows);
    QTreeWidgetItem* Row(int displayRow) const { return topLevelItem(displayRow); }
    int RowCount() const { return topLevelItemCount(); }
    static int SubItemCount(const QTreeWidgetItem& item);
    static QString SubItem(const QTreeWidgetItem& item, int index);
    // The caption and every sub-item, in column order.
    static QStringList RowTexts(const QTreeWidgetItem& item);

    // One comparison at a time: setting either clears the other.
    void SetCompare(TCompare compare);
    void SetTextCompare(TTextCompare compare);
    // Sorts all rows once with the comparison; rows that compare equal keep their order.
    void Sort();

    void SetStyle(TStyle style);
    TCellStyle CellStyle(const QTreeWidgetItem& item, int column) const;
    void SetToolTip(TToolTip toolTip);
    // The cell's own tooltip: the item's, else the one SetToolTip makes.
    QString ToolTipOf(const QTreeWidgetItem& item, int column) const;

signals:
    void ColumnClicked(int column);

protected:
    // A cell cut short by its column shows its whole text as a tooltip.
    bool viewportEvent(QEvent* event) override;

private:
    void SortRows(std::vector<TMadeRow>& rows) const;
    void PutRows(std::vector<TMadeRow> rows, QTreeWidgetItem* current);
    QList<int> FDesignWidths;
    // The header's alignments, which every new row takes: read here, not from the header
    // item once for every cell.
    QList<Qt::Alignment> FAlignments;
    TCompare FCompare;
    TTextCompare FTextCompare;
    TStyle FStyle;
    TToolTip FToolTip;
};
