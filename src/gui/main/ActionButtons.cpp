#include "gui/main/ActionButtons.h"

#include "widgets/DesignScale.h"

#include <QAction>
#include <QString>
#include <QToolButton>

QToolButton* CaptionButton(QAction* action, const QString& name, const QString& caption,
                           QWidget* parent)
{
    // The button caption rides on the action's icon text, which only buttons show, so it
    // survives every change of the action (enabled state) that re-reads the action.
    action->setIconText(caption);
    auto* button = new QToolButton(parent);
    button->setObjectName(name);
    button->setDefaultAction(action);
    button->setToolButtonStyle(Qt::ToolButtonTextOnly);
    button->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    return button;
}

QToolButton* IconButton(QAction* action, const QString& name, const QString& accessibleName,
                        QWidget* parent)
{
    auto* button = new QToolButton(parent);
    button->setObjectName(name);
    button->setDefaultAction(action);
    button->setToolButtonStyle(Qt::ToolButtonIconOnly);
    button->setAccessibleName(accessibleName);
    const int side = TDesignScale::Of(*parent).Y(26);
    button->setFixedSize(QSize(side, side).expandedTo(button->sizeHint()));
    return button;
}
