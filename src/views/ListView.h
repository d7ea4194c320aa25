#pragma once

#include <QColor>
#include <QTreeWidget>

#include <functional>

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
    };
    // Negative when a is to stand before b, positive when after, 0 when equal.
    using TCompare = std::function<int(const QTreeWidgetItem& a, const QTreeWidgetItem& b)>;
    // Called before a cell is painted; style arrives with the striped background.
    using TStyle = std::function<void(const QTreeWidgetItem& item, int displayRow, int column,
                                      TCellStyle& style)>;

    explicit TListView(QWidget* parent = nullptr);

    // #F6F6F6 at even display positions (0, 2, ...), white at odd ones.
    static QColor StripeColor(int displayRow);

    void AddColumn(const QString& caption, int width, Qt::Alignment alignment = Qt::AlignLeft);
    // A width of 0 hides the column.
    void SetColumn(int column, const QString& caption, int width);
    int ColumnWidthOf(int column) const;
    QString ColumnCaption(int column) const;

    QTreeWidgetItem* AddRow(const QString& caption, const QStringList& subItems = {});
    QTreeWidgetItem* Row(int displayRow) const { return topLevelItem(displayRow); }
    int RowCount() const { return topLevelItemCount(); }
    static int SubItemCount(const QTreeWidgetItem& item);
    static QString SubItem(const QTreeWidgetItem& item, int index);
    // The caption and every sub-item, in column order.
    static QStringList RowTexts(const QTreeWidgetItem& item);

    void SetCompare(TCompare compare) { FCompare = std::move(compare); }
    // Sorts all rows once with the comparison; rows that compare equal keep their order.
    void Sort();

    void SetStyle(TStyle style);
    TCellStyle CellStyle(const QTreeWidgetItem& item, int column) const;

signals:
    void ColumnClicked(int column);

private:
    TCompare FCompare;
    TStyle FStyle;
};
