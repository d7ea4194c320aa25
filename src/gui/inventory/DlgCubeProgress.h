#pragma once

#include <QDialog>

class QLabel;
class QProgressBar;

// Counts the steps of a recycle run; shown without being modal, so the main window stays
// usable while the run goes on.
class TDlgCubeProgress : public QDialog
{
    Q_OBJECT

public:
    explicit TDlgCubeProgress(QWidget* parent = nullptr);

    void SetMaxValue(int max);
    // Shows the step at once and lets pending events run.
    void SetCurValue(int cur);

protected:
    void showEvent(QShowEvent* event) override;
    // Neither the window manager nor Escape closes the window while the run lasts.
    void closeEvent(QCloseEvent* event) override;
    void reject() override;

private:
    QLabel* LblCount;
    QProgressBar* ProgressBar1;
};
