#pragma once

#include <QWidget>

class QAction;
class QLineEdit;

// The bar above the browser: back, forward, reload and go buttons, the address field and
// the page source button, each button bound to an action of the main window.
class TBrowserBar : public QWidget
{
    Q_OBJECT

public:
    struct TActions
    {
        QAction* Prev;
        QAction* Next;
        QAction* Refresh;
        QAction* Goto;
        QAction* PageSource;
    };

    TBrowserBar(const TActions& actions, QWidget* parent);

    QLineEdit& AddressBar() const { return *EditAddressBar; }
    // At its designed height (or what its controls need), or hidden with no height at all.
    void SetShown(bool shown);
    int DesignHeight() const;
    // The address field takes the keyboard focus with its text selected, ready to be typed
    // over.
    void FocusAddressBar();

signals:
    // Enter in the address field, with its text exactly as typed.
    void AddressEntered(const QString& text);

private:
    QLineEdit* EditAddressBar = nullptr;
};
