#pragma once

#include <QDialog>

class QLabel;
class QProgressBar;

// Counts the steps of a recycle run; shown without being modal, so the main window stays
// usable while the run goes on. Its "Stop" button, Escape and its close box ask the run to
// stop; the run then frees the window.
class TDlgCubeProgress : public QDialog
{
    Q_OBJECT

public:
    explicit TDlgCubeProgress(QWidget* parent = nullptr);

    void SetMaxValue(int max);
    // Shows the step at once; the run's pauses are the event loop's, so nothing is processed
    // here (a stop handled inside would free the window under this call).
    void SetCurValue(int cur);

signals:
    void StopRequested();

protected:
    void showEvent(QShowEvent* event) override;
    // The window lives exactly as long as the run: a close is a request to stop it.
    void closeEvent(QCloseEvent* event) override;
    void reject() override;

private:
    QLabel* LblCount;
    QProgressBar* ProgressBar1;
};
