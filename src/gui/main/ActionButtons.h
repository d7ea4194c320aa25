#pragma once

class QAction;
class QString;
class QToolButton;
class QWidget;

// Buttons of the browser bar and the side panel, each bound to one action of the main
// window, so they follow its enabled state and show its hint as a tooltip.

// A button that shows caption in place of the action's own caption.
QToolButton* CaptionButton(QAction* action, const QString& name, const QString& caption,
                           QWidget* parent);
// A square button that shows only the action's icon. With no caption to read, a screen
// reader reads accessibleName, and as its description the tooltip, which is the action's
// hint and follows it.
QToolButton* IconButton(QAction* action, const QString& name, const QString& accessibleName,
                        QWidget* parent);
