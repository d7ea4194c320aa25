#pragma once

#include <QMessageBox>
#include <QString>

// A message box whose text is shown exactly as written. Messages carry names from pages,
// data files and the settings; a plain QMessageBox would take such a text for markup when
// it looks like some, and show it changed or even load what it points at.
QMessageBox::StandardButton
ShowPlainMessage(QWidget* parent, QMessageBox::Icon icon, const QString& title, const QString& text,
                 QMessageBox::StandardButtons buttons = QMessageBox::Ok,
                 QMessageBox::StandardButton defaultButton = QMessageBox::NoButton);
