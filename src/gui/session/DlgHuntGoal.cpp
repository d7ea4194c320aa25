/*
 * Lets the user choose a creature, a zone, a kill count and whether to be notified, starting from
 * an existing goal. The constructor collects the choices from the kill rows; after the dialog is
 * accepted, the caller reads the result through Goal() and Notify().
 */
#include "gui/session/DlgHuntGoal.h"

#include "core/text/CharacterReferences.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QPushButton>
#include <QSpinBox>

namespace {

// Shown decoded, kept as spelled; the first item is selected when the spelling is new.
void AddNames(QComboBox& box, const QStringList& names, const QString& current)
{
    for (const QString& name : names)
        box.addItem(DecodeCharacterReferences(name), name);
    const int found = box.findData(current);
    if (found >= 0)
        box.setCurrentIndex(found);
}

} // namespace

TDlgHuntGoal::TDlgHuntGoal(QWidget* parent, const std::vector<TZoneCreatureKills>& rows,
                           const THuntGoal& goal, bool notify)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("DlgHuntGoal"));
    setWindowTitle(QStringLiteral("Hunt goal"));
    QStringList creatures;
    QStringList zones;
    // A creature or a zone can occur in several rows, so each name is taken once, in the order of
    // its first appearance.
    for (const TZoneCreatureKills& row : rows) {
        if (!creatures.contains(row.CreatureName))
            creatures.append(row.CreatureName);
        if (!zones.contains(row.ZoneName))
            zones.append(row.ZoneName);
    }
    // Keeps the current goal selectable even when its creature has no row.
    if (!goal.CreatureName.isEmpty() && !creatures.contains(goal.CreatureName))
        creatures.prepend(goal.CreatureName);

    CbxGoalCreature = new QComboBox(this);
    CbxGoalCreature->setObjectName(QStringLiteral("CbxGoalCreature"));
    AddNames(*CbxGoalCreature, creatures, goal.CreatureName);
    CbxGoalZone = new QComboBox(this);
    CbxGoalZone->setObjectName(QStringLiteral("CbxGoalZone"));
    // Carries an empty name, so a goal without a zone selects this entry and Goal() gives an empty
    // ZoneName back for it.
    CbxGoalZone->addItem(QStringLiteral("Any zone"), QString());
    AddNames(*CbxGoalZone, zones, goal.ZoneName);
    EditGoalCount = new QSpinBox(this);
    EditGoalCount->setObjectName(QStringLiteral("EditGoalCount"));
    // Has to come before setValue: a spin box starts with a maximum of 99 and would cut the
    // default of 100 down to it. A goal count of 0 or less also becomes 100.
    EditGoalCount->setRange(1, 1000000);
    EditGoalCount->setValue(goal.Count > 0 ? int(goal.Count) : 100);
    ChkGoalNotify = new QCheckBox(QStringLiteral("Notify me when it is reached"), this);
    ChkGoalNotify->setObjectName(QStringLiteral("ChkGoalNotify"));
    ChkGoalNotify->setChecked(notify);
    Buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    Buttons->setObjectName(QStringLiteral("Buttons"));
    // A goal needs a creature type; the span offers them once it has kills.
    Buttons->button(QDialogButtonBox::Ok)->setEnabled(CbxGoalCreature->count() > 0);
    connect(Buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(Buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);

    auto* layout = new QFormLayout(this);
    layout->addRow(QStringLiteral("Creature type"), CbxGoalCreature);
    layout->addRow(QStringLiteral("Zone"), CbxGoalZone);
    layout->addRow(QStringLiteral("Kills"), EditGoalCount);
    layout->addRow(ChkGoalNotify);
    layout->addRow(Buttons);
}

THuntGoal TDlgHuntGoal::Goal() const
{
    // Reads the item data, not the visible text, so the goal keeps the spelling used in the kill
    // rows.
    return {CbxGoalCreature->currentData().toString(), CbxGoalZone->currentData().toString(),
            EditGoalCount->value()};
}

bool TDlgHuntGoal::Notify() const
{
    return ChkGoalNotify->isChecked();
}
