/*
 * Presents a TAnalysisTable to Qt's views as a flat, read-only model. The table holds the rows,
 * their order and their texts; the model turns them into roles and adds alignment, font and
 * background. SetTable swaps the whole table under a model reset, while Sort reorders the present
 * one as a layout change. Rows passed in by a view are display rows, so they mean something else
 * after a sort.
 */
#include "gui/analysis/AnalysisModel.h"

#include "core/settings/Settings.h"

#include <QColor>
#include <QFont>

namespace {

// Cells and headers both take their alignment from here, which keeps a caption in line with its
// column.
Qt::Alignment ColumnAlignment(int column)
{
    // The zone names read from the left, the numbers from the right.
    return (column < 2 ? Qt::AlignLeft : Qt::AlignRight) | Qt::AlignVCenter;
}

} // namespace

TAnalysisModel::TAnalysisModel(const TSettings& settings, QObject* parent)
    : QAbstractTableModel(parent), FSettings(settings)
{}

void TAnalysisModel::SetTable(TAnalysisTable table)
{
    beginResetModel();
    FTable = std::move(table);
    endResetModel();
}

void TAnalysisModel::Sort(int column, bool descending, bool orderByCreature)
{
    const QModelIndexList before = persistentIndexList();
    std::vector<int> rowIds;
    rowIds.reserve(size_t(before.size()));
    // Display rows change in the sort but row ids stay with their rows, so the ids are noted while
    // the old order still holds.
    for (const QModelIndex& index : before)
        rowIds.push_back(FTable.RowId(index.row()));
    emit layoutAboutToBeChanged({}, QAbstractItemModel::VerticalSortHint);
    FTable.Sort(column, descending, orderByCreature);
    // The inverse of RowId: from a row's id to where it now stands. If the sorted display rows
    // hold ids 2, 0, 1, the row with id 0 is found at display row 1. The ids must run from 0 to
    // RowCount() - 1, as they index this vector.
    std::vector<int> displayRowOf(size_t(FTable.RowCount()));
    for (int displayRow = 0; displayRow < FTable.RowCount(); ++displayRow)
        displayRowOf[size_t(FTable.RowId(displayRow))] = displayRow;
    QModelIndexList after;
    after.reserve(before.size());
    for (qsizetype i = 0; i < before.size(); ++i)
        after.append(index(displayRowOf[size_t(rowIds[size_t(i)])], before.at(i).column()));
    changePersistentIndexList(before, after);
    emit layoutChanged({}, QAbstractItemModel::VerticalSortHint);
}

int TAnalysisModel::rowCount(const QModelIndex& parent) const
{
    // A cell has no children; only the invalid root index has rows.
    return parent.isValid() ? 0 : FTable.RowCount();
}

int TAnalysisModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : FTable.ColumnCount();
}

QVariant TAnalysisModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid())
        return {};
    const int row = index.row();
    const int column = index.column();
    switch (role) {
    case Qt::DisplayRole:
        return FTable.Text(row, column);
    case Qt::TextAlignmentRole:
        return QVariant::fromValue(ColumnAlignment(column));
    case Qt::ToolTipRole: {
        const QString tip = FTable.ToolTip(row, column);
        // An invalid QVariant tells the view that there is no tip.
        return tip.isEmpty() ? QVariant() : QVariant(tip);
    }
    case Qt::FontRole:
        // Only the first column after the fixed ones turns italic, and only in rows marked
        // BestUncertain.
        if (column == TAnalysisTable::FixedColumns && FTable.Row(row).BestUncertain) {
            QFont font;
            font.setItalic(true);
            return font;
        }
        return {};
    case Qt::BackgroundRole:
        return Background(row, column);
    default:
        return {};
    }
}

QVariant TAnalysisModel::Background(int displayRow, int column) const
{
    // The last fixed column is shaded by the row's total and the later ones by their cell's share,
    // where column FixedColumns reads Cells[0]. The columns before them stay Plain.
    const TAnalysisRow& row = FTable.Row(displayRow);
    TAnalysisShade shade = TAnalysisShade::Plain;
    if (column == TAnalysisTable::FixedColumns - 1)
        shade = TotalShade(row.Total, FSettings);
    else if (column >= TAnalysisTable::FixedColumns)
        shade =
            ShareShade(row.Cells[size_t(column - TAnalysisTable::FixedColumns)].Share, FSettings);
    // A shade's darker colour on the rows the stripe greys: it goes by the display row.
    const std::optional<quint32> rgb = ShadeColor(shade, displayRow);
    // Without a colour the view paints its usual background.
    return rgb ? QVariant(QColor::fromRgb(*rgb)) : QVariant();
}

QVariant TAnalysisModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    // The range check comes before Caption, so it is asked only for columns the table has.
    // Vertical headers get no data.
    if (orientation != Qt::Horizontal || section < 0 || section >= FTable.ColumnCount())
        return {};
    if (role == Qt::DisplayRole)
        return FTable.Caption(section);
    if (role == Qt::TextAlignmentRole)
        return QVariant::fromValue(ColumnAlignment(section));
    return {};
}
