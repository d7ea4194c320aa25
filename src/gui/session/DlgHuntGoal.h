#pragma once

#include "core/views/HuntGoal.h"

#include <QDialog>

class QCheckBox;
class QComboBox;
class QDialogButtonBox;
class QSpinBox;

// Asks for a hunt goal: a creature type, optionally one zone, and a count, and whether to be
// told by a desktop notification when it is reached (off unless asked for).
class TDlgHuntGoal : public QDialog
{
    Q_OBJECT

public:
    // The creature types and zones offered are the span's, as the journal spells them.
    TDlgHuntGoal(QWidget* parent, const std::vector<TZoneCreatureKills>& rows,
                 const THuntGoal& goal, bool notify);

    THuntGoal Goal() const;
    bool Notify() const;

    QComboBox* CbxGoalCreature = nullptr;
    QComboBox* CbxGoalZone = nullptr;
    QSpinBox* EditGoalCount = nullptr;
    QCheckBox* ChkGoalNotify = nullptr;
    QDialogButtonBox* Buttons = nullptr;
};
