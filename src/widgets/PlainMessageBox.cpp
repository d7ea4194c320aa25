/*
 * Builds a modal message box on the stack, runs it and returns the button that ended it.
 */
#include "widgets/PlainMessageBox.h"

QMessageBox::StandardButton ShowPlainMessage(QWidget* parent, QMessageBox::Icon icon,
                                             const QString& title, const QString& text,
                                             QMessageBox::StandardButtons buttons,
                                             QMessageBox::StandardButton defaultButton)
{
    QMessageBox box(icon, title, text, buttons, parent);
    box.setTextFormat(Qt::PlainText);
    box.setDefaultButton(defaultButton);
    // exec() blocks in its own event loop and returns the button as an int.
    return QMessageBox::StandardButton(box.exec());
}
