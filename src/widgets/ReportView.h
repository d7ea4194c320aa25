#pragma once

#include "widgets/ListView.h"

#include <QList>
#include <QTreeView>

// The program's report-style list over a model of rows: read-only, whole rows selected,
// columns in design pixels, striped as TListView stripes its rows. A cell takes the model's
// background (Qt::BackgroundRole) where it has one, else the row's stripe by its display
// position, and text black or white where the palette's would not stand out. The model
// orders its own rows (the view never sorts), so a display row is the model's row.
class TReportView : public QTreeView
{
    Q_OBJECT

public:
    explicit TReportView(QWidget* parent = nullptr);

    // Announces the model's columns now and whenever they change.
    void setModel(QAbstractItemModel* model) override;

    // The column's width in design pixels (see TDesignScale); 0 hides the column.
    void SetColumnWidthOf(int column, int designWidth);
    // The design width last set, 0 while hidden.
    int ColumnWidthOf(int column) const;
    QString ColumnCaption(int column) const;
    int ColumnCount() const;
    int RowCount() const;
    // As TListView keeps and takes them.
    QString ColumnWidths() const;
    void SetColumnWidths(const QString& widths);

    // The look of a cell as it is painted.
    TListView::TCellStyle CellStyle(const QModelIndex& index) const;
    TListView::TCellStyle CellStyle(int displayRow, int column) const;

signals:
    void ColumnClicked(int column);

protected:
    // A cell cut short by its column shows its whole text as a tooltip, beside its own.
    bool viewportEvent(QEvent* event) override;

private:
    void ColumnsChanged();
    QList<int> FDesignWidths;
};
