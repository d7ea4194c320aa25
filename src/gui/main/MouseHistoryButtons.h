#pragma once

#include <QObject>

class QAction;
class QWidget;

// The mouse's back and forward buttons, anywhere over window (the page included), trigger
// back and forward as in a browser; the engine never sees them, so it cannot go a second step
// of its own. The page's own widgets come and go with the engine's renderers, so the buttons
// are watched where every widget's events pass: the application's event filter, from the
// construction of this object to its end.
class TMouseHistoryButtons : public QObject
{
    Q_OBJECT

public:
    TMouseHistoryButtons(const QWidget& window, QAction& back, QAction& forward);
    ~TMouseHistoryButtons() override;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    const QWidget& FWindow;
    QAction& FBack;
    QAction& FForward;
};
