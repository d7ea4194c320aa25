#pragma once

#include <QObject>

class QSocketNotifier;
class QWidget;

// Ends the program on SIGTERM, SIGINT and SIGHUP the way the user would: the window is
// closed through its normal shut-down, so settings are saved as on any close. The signal
// handler only writes a byte into a socket pair; the closing runs from the event loop.
// One instance at a time; the signals get their default handling back when it goes.
class TSignalCloser : public QObject
{
    Q_OBJECT

public:
    explicit TSignalCloser(QWidget& window, QObject* parent = nullptr);
    ~TSignalCloser() override;

private:
    void SignalArrived();

    QWidget& FWindow;
    QSocketNotifier* FNotifier = nullptr;
};
