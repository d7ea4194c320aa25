#!/usr/bin/env bash
# Fails when a core unit includes a header of Qt Gui, Qt Widgets or Qt WebEngine, or one of
# the program's layers above core. The core library's build has no include paths for them,
# but a header reached through a prefixed path (<QtGui/QColor>) would still be found.
set -euo pipefail
src=$1
qt_upper='QtGui|QtWidgets|QtWebEngine[A-Za-z]*|QtCharts|QtNetwork'
# Class headers of those modules as Qt names them (<QWidget>, <QColor>, <QWebEnginePage>).
classes='QWidget|QApplication|QGuiApplication|QColor|QFont|QIcon|QPixmap|QImage|QPainter|QPalette|QBrush|QPen|QKeySequence|QAction|QDialog|QMainWindow|QMessageBox|QFileDialog|QTreeWidget[A-Za-z]*|QWebEngine[A-Za-z]*|QChart[A-Za-z]*|QScreen|QWindow|QDesktopServices|QClipboard|QLocalServer|QLocalSocket'
found=$(grep -rnE "^[[:space:]]*#[[:space:]]*include[[:space:]]*[<\"](($qt_upper)/|($classes)[>\"]|(widgets|web|gui|app)/)" \
    "$src/core" || true)
if [ -n "$found" ]; then
    echo "Core units that reach above the core layer:"
    echo "$found"
    exit 1
fi
echo "Core includes no header above its layer."
