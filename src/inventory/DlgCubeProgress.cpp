/*
 * Shows the progress of a cube run in a small fixed-size dialog, as a count beside a bar.
 * SetMaxValue comes first, because SetCurValue takes the second number of its text from the bar's
 * maximum.
 */
#include "inventory/DlgCubeProgress.h"

#include <QCoreApplication>
#include <QLabel>
#include <QProgressBar>

#include <algorithm>

TDlgCubeProgress::TDlgCubeProgress(QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint)
{
    setObjectName(QStringLiteral("DlgCubeProgress"));
    setWindowTitle(QStringLiteral("Progress"));
    setFixedSize(253, 62);

    auto* caption = new QLabel(QStringLiteral("Cube in progress:"), this);
    caption->move(8, 8);
    LblCount = new QLabel(QStringLiteral("..."), this);
    LblCount->setObjectName(QStringLiteral("LblCount"));
    // Behind the caption, however wide the desktop's font makes it.
    const int countLeft = std::max(99, caption->x() + caption->sizeHint().width() + 4);
    // The label ends at x = 235, like the bar (8 + 227), so a wider caption narrows the count.
    LblCount->setGeometry(countLeft, 8, 235 - countLeft, caption->sizeHint().height());
    ProgressBar1 = new QProgressBar(this);
    ProgressBar1->setObjectName(QStringLiteral("ProgressBar1"));
    ProgressBar1->setGeometry(8, 27, 227, 17);
    ProgressBar1->setTextVisible(false);
    ProgressBar1->setMinimum(0);
}

void TDlgCubeProgress::SetMaxValue(int max)
{
    ProgressBar1->setMaximum(max);
    LblCount->setText(QStringLiteral("0/%1").arg(ProgressBar1->maximum()));
}

void TDlgCubeProgress::SetCurValue(int cur)
{
    LblCount->setText(QStringLiteral("%1/%2").arg(cur).arg(ProgressBar1->maximum()));
    ProgressBar1->setValue(cur);
    // Painted at once, since a caller busy in a loop on the GUI thread gives the event loop no
    // turn. processEvents may run other slots before this returns.
    LblCount->repaint();
    ProgressBar1->repaint();
    QCoreApplication::processEvents();
}
