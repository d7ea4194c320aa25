#pragma once

#include "core/views/AnalysisTable.h"

#include <QAbstractTableModel>

class TSettings;

// The data analysis window's rows as a model, in the order they are shown: the texts, their
// alignments and tooltips, the italic of an uncertain best, and the colours of totals and
// shares (Qt::BackgroundRole, a QColor), each looked up by its row and column. Colours follow
// the thresholds of the settings at the moment they are asked for; everything else is made
// when the rows are.
class TAnalysisModel : public QAbstractTableModel
{
    Q_OBJECT

public:
    // The settings must outlive the model.
    explicit TAnalysisModel(const TSettings& settings, QObject* parent = nullptr);

    // New rows, already sorted, in one reset.
    void SetTable(TAnalysisTable table);
    const TAnalysisTable& Table() const { return FTable; }
    // Sorts the rows as TAnalysisTable::Sort does; the current and selected rows stay with
    // their zones.
    void Sort(int column, bool descending, bool orderByCreature);

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation,
                        int role = Qt::DisplayRole) const override;

private:
    QVariant Background(int displayRow, int column) const;

    const TSettings& FSettings;
    TAnalysisTable FTable;
};
