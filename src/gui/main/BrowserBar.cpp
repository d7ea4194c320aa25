/*
 * Builds the navigation row and passes Enter in the address field on as a signal carrying its
 * text. Buttons act through the window's actions, so no click is handled here. Showing and hiding
 * change the fixed height together with the visibility.
 */
#include "gui/main/BrowserBar.h"

#include "gui/main/ActionButtons.h"
#include "widgets/DesignScale.h"

#include <QAction>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QToolButton>

#include <algorithm>

TBrowserBar::TBrowserBar(const TActions& actions, QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("PnlBrowserBar"));
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(4, 4, 4, 4);
    layout->setSpacing(2);
    layout->addWidget(
        IconButton(actions.Prev, QStringLiteral("BtnPrev"), QStringLiteral("Previous"), this));
    layout->addWidget(
        IconButton(actions.Next, QStringLiteral("BtnNext"), QStringLiteral("Next"), this));
    layout->addWidget(
        IconButton(actions.Refresh, QStringLiteral("BtnRefresh"), QStringLiteral("Refresh"), this));
    layout->addWidget(
        IconButton(actions.Goto, QStringLiteral("BtnGoto"), QStringLiteral("Go to url"), this));
    EditAddressBar = new QLineEdit(this);
    EditAddressBar->setObjectName(QStringLiteral("EditAddressBar"));
    EditAddressBar->setAccessibleName(QStringLiteral("Address"));
    layout->addWidget(EditAddressBar, 1);
    auto* pageSource = new QToolButton(this);
    pageSource->setObjectName(QStringLiteral("BtnPageSource"));
    pageSource->setDefaultAction(actions.PageSource);
    // Icon text drops a caption's trailing dots; the button shows the whole caption, without
    // the menu's mnemonic.
    actions.PageSource->setIconText(QStringLiteral("Page source..."));
    pageSource->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    layout->addWidget(pageSource);
    // Comes after every control is in the layout, since DesignHeight measures what the layout
    // needs.
    setFixedHeight(DesignHeight());

    connect(EditAddressBar, &QLineEdit::returnPressed, this,
            [this] { emit AddressEntered(EditAddressBar->text()); });
}

void TBrowserBar::SetShown(bool shown)
{
    setFixedHeight(shown ? DesignHeight() : 0);
    setVisible(shown);
}

int TBrowserBar::DesignHeight() const
{
    // The hint comes from the layout, not the fixed height, so a bar at height 0 still measures
    // fully. If Y(34) gives 34, a 30-pixel button plus two 4-pixel margins needs 38, and 38 wins.
    return std::max(TDesignScale::Of(*this).Y(34), minimumSizeHint().height());
}

void TBrowserBar::FocusAddressBar()
{
    EditAddressBar->setFocus(Qt::ShortcutFocusReason);
    // Needed when the field already has the focus, as setFocus then selects nothing.
    EditAddressBar->selectAll();
}
