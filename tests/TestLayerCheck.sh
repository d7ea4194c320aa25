#!/usr/bin/env bash
# The layer check fails for an upward include planted in any layer, and passes on an untouched
# copy of the tree and on includes of the layers below.
set -euo pipefail
check=$1
src=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cp -r "$src" "$work/src"

failures=0
bash "$check" "$work/src" > /dev/null || {
    echo "FAIL: the check refuses the untouched tree"
    failures=$((failures + 1))
}

# One file of the layer (a source, or a header of a folder below the layer's when the fourth
# argument is "header"), with the include added at its top; the file is put back after the
# check.
plant() {
    local layer=$1 line=$2 expect=$3 kind=${4:-source} unit status
    if [ "$kind" = header ]; then
        unit=$(find "$work/src/$layer" -mindepth 2 -name '*.h' | sort | head -n 1)
    else
        unit=$(find "$work/src/$layer" -name '*.cpp' ! -name main.cpp | sort | head -n 1)
    fi
    cp "$unit" "$work/unit.saved"
    { echo "$line"; cat "$work/unit.saved"; } > "$unit"
    status=0
    bash "$check" "$work/src" > "$work/output" || status=$?
    cp "$work/unit.saved" "$unit"
    if [ "$expect" = fails ] && [ "$status" -eq 0 ]; then
        echo "FAIL: $line in $layer passes the check"
        failures=$((failures + 1))
    elif [ "$expect" = fails ] && ! grep -qF "$line" "$work/output"; then
        echo "FAIL: the check refuses $line in $layer without naming it"
        failures=$((failures + 1))
    elif [ "$expect" = passes ] && [ "$status" -ne 0 ]; then
        echo "FAIL: $line in $layer is refused:"
        cat "$work/output"
        failures=$((failures + 1))
    else
        echo "ok: $line in a $kind of $layer $expect"
    fi
}

plant core '#include "widgets/ListView.h"' fails
plant core '#include "web/WebBrowser.h"' fails
plant core '#include "gui/main/MainWindow.h"' fails
plant core '#include "app/Application.h"' fails
plant core '#include <QWidget>' fails
plant core '#include <QtGui/QColor>' fails
plant widgets '#include "web/WebBrowser.h"' fails
plant widgets '#include "gui/main/MainWindow.h"' fails
plant widgets '#include "app/Application.h"' fails
plant web '#include "gui/main/MainWindow.h"' fails
plant web '#include "app/Application.h"' fails
plant gui '#include "app/Application.h"' fails
plant core '#include "gui/main/MainWindow.h"' fails header
plant gui '#include "app/Application.h"' fails header

plant core '#include <QSqlQuery>' passes
plant widgets '#include "core/Error.h"' passes
plant web '#include "widgets/ListView.h"' passes
plant gui '#include "web/WebBrowser.h"' passes
plant app '#include "gui/main/MainWindow.h"' passes

if [ "$failures" -ne 0 ]; then
    echo "$failures case(s) failed"
    exit 1
fi
