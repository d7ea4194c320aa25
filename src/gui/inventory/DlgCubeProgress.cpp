/*
 * Shows a count and a bar for a run that something else drives, and turns each way of dismissing
 * the window into StopRequested. The constructor places the controls by hand, each one measured
 * from those before it, so larger fonts push the later ones along. The owner sets the maximum
 * first and then the steps, since the count text takes its total from the bar.
 */
#include "gui/inventory/DlgCubeProgress.h"

#include "widgets/DesignScale.h"
#include "widgets/WindowHints.h"

#include <QCloseEvent>
#include <QDialogButtonBox>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>

#include <algorithm>

// CustomizeWindowHint drops the default window decorations, leaving just the title and the close
// box named here.
TDlgCubeProgress::TDlgCubeProgress(QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                          Qt::WindowCloseButtonHint)
{
    setObjectName(QStringLiteral("DlgCubeProgress"));
    setWindowTitle(QStringLiteral("Progress"));
    const TDesignScale scale = TDesignScale::Of(*this);

    auto* caption = new QLabel(QStringLiteral("Cube in progress:"), this);
    caption->move(scale.X(8), scale.Y(8));
    caption->resize(caption->sizeHint());
    LblCount = new QLabel(QStringLiteral("..."), this);
    LblCount->setObjectName(QStringLiteral("LblCount"));
    // Behind the caption, however wide the desktop's font makes it, with room for the
    // largest count a run can show.
    const int countLeft = std::max(scale.X(99), caption->x() + caption->width() +
                                                    caption->fontMetrics().averageCharWidth());
    const int countWidth =
        std::max(scale.X(235) - countLeft,
                 LblCount->fontMetrics().horizontalAdvance(QStringLiteral("9999/9999")));
    LblCount->setGeometry(countLeft, caption->y(), countWidth, caption->height());
    ProgressBar1 = new QProgressBar(this);
    ProgressBar1->setObjectName(QStringLiteral("ProgressBar1"));
    // The bar ends 8 units before the count's right edge. With unscaled numbers and a small font
    // the count starts at 99 and is 136 wide, and 99 + 136 - 8 gives the designed 227.
    const int barWidth = std::max(scale.X(227), countLeft + countWidth - scale.X(8));
    ProgressBar1->setGeometry(scale.X(8), std::max(scale.Y(27), caption->geometry().bottom() + 4),
                              barWidth, scale.Y(17));
    ProgressBar1->setTextVisible(false);
    ProgressBar1->setMinimum(0);
    ProgressBar1->setAccessibleName(QStringLiteral("Cube in progress"));

    auto* buttons = new QDialogButtonBox(this);
    QPushButton* stop = buttons->addButton(QStringLiteral("&Stop"), QDialogButtonBox::RejectRole);
    stop->setObjectName(QStringLiteral("BtnStop"));
    stop->setAccessibleDescription(QStringLiteral("Stops the run before its next link"));
    connect(buttons, &QDialogButtonBox::rejected, this, &TDlgCubeProgress::reject);
    // QRect's right() is the last pixel inside, hence the + 1. A bar at 8 that is 227 wide ends at
    // 234, and 234 + 1 + 18 gives 253.
    const int width = std::max(scale.X(253), ProgressBar1->geometry().right() + 1 + scale.X(18));
    const QSize buttonsSize = buttons->sizeHint();
    buttons->setGeometry(scale.X(8), ProgressBar1->geometry().bottom() + 1 + scale.Y(8),
                         width - 2 * scale.X(8), buttonsSize.height());
    setFixedSize(width, std::max(scale.Y(62), buttons->geometry().bottom() + 1 + scale.Y(8)));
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
    // repaint draws at once instead of waiting for the event loop, so the step is visible before
    // the caller goes on.
    LblCount->repaint();
    ProgressBar1->repaint();
}

void TDlgCubeProgress::showEvent(QShowEvent* event)
{
    RequestTitleAndCloseFrame(*this);
    QDialog::showEvent(event);
}

void TDlgCubeProgress::closeEvent(QCloseEvent* event)
{
    // Hiding the window here would leave the run going without its count.
    event->ignore();
    // TCubeRun answers this signal by deleting the window, so nothing after it may touch a member.
    emit StopRequested();
}

// Leaves out QDialog::reject, which would hide the window. The Stop button and Escape both end up
// here, and the signal has to stay the last statement because its receiver may delete the dialog.
void TDlgCubeProgress::reject()
{
    emit StopRequested();
}
