#!/usr/bin/env bash
# Fails when a unit of a layer includes a header of a layer above it:
#   core     Qt Core and Qt SQL only, none of the layers above
#   widgets  not web, gui or app
#   web      not gui or app
#   gui      not app
# and app is included by nothing outside it (main.cpp is in it). The build gives each layer
# an include root of its own, so such an include does not build either; this check names
# every one of them at once, without building. A Qt header reached through a prefixed path
# (<QtGui/QColor>) would still be found by the core's build, so those are looked for here.
set -euo pipefail
src=$1

include='^[[:space:]]*#[[:space:]]*include[[:space:]]*[<"]'
qt_upper='QtGui|QtWidgets|QtWebEngine[A-Za-z]*|QtCharts|QtNetwork'
# Class headers of those modules as Qt names them (<QWidget>, <QColor>, <QWebEnginePage>).
classes='QWidget|QApplication|QGuiApplication|QColor|QFont|QIcon|QPixmap|QImage|QPainter|QPalette|QBrush|QPen|QKeySequence|QAction|QDialog|QMainWindow|QMessageBox|QFileDialog|QTreeWidget[A-Za-z]*|QWebEngine[A-Za-z]*|QChart[A-Za-z]*|QScreen|QWindow|QDesktopServices|QClipboard|QLocalServer|QLocalSocket'

failed=0
# Lists the includes of a layer's units that match the pattern, under the given heading.
check() {
    local layer=$1 pattern=$2 heading=$3 found
    found=$(grep -rnE "$include($pattern)" "$src/$layer" || true)
    if [ -n "$found" ]; then
        echo "$heading:"
        echo "$found"
        failed=1
    fi
}

check core "($qt_upper)/|($classes)[>\"]" "Core units that include Qt modules above Qt Core and Qt SQL"
check core "(widgets|web|gui|app)/" "Core units that include a layer above core"
check widgets "(web|gui|app)/" "Widgets units that include a layer above widgets"
check web "(gui|app)/" "Web units that include a layer above web"
check gui "app/" "Gui units that include the app layer"

if [ "$failed" -ne 0 ]; then
    exit 1
fi
echo "No layer includes a header of a layer above it."
