/*
 * Checks the browser bar on its own, with no browser behind it. Each test builds a TBarFixture,
 * which holds five actions, a plain parent window and the bar made from them. The test then acts
 * on the bar with keys, the mouse or its methods and reads back a signal, a size, the focus or
 * what the accessibility interface reports. A test with a _data partner runs once for each row of
 * that table. Every fixture is local to its test, so no state passes from one to the next.
 */
#include "gui/main/BrowserBar.h"

#include "widgets/DesignScale.h"

#include <QAccessible>
#include <QAction>
#include <QLineEdit>
#include <QSignalSpy>
#include <QTest>
#include <QToolButton>

#include <algorithm>

namespace {

// The actions a main window would hand the bar.
struct TBarFixture
{
    TBarFixture()
    {
        Prev.setToolTip("Previous");
        Next.setToolTip("Next");
        Refresh.setToolTip("Refresh");
        Goto.setToolTip("Go to url");
        // The ampersand marks a menu mnemonic. pageSourceButtonShowsItsCaption needs it here to
        // show that the button drops the marker.
        PageSource.setText("&Page source...");
        PageSource.setToolTip("Show page source");
    }

    QAction Prev;
    QAction Next;
    QAction Refresh;
    QAction Goto;
    QAction PageSource;
    QWidget Window;
    // The window is the bar's parent and deletes it, so the raw pointer needs no delete. The
    // actions are declared first and so outlive both.
    TBrowserBar* Bar = new TBrowserBar({&Prev, &Next, &Refresh, &Goto, &PageSource}, &Window);
};

} // namespace

class TestBrowserBar : public QObject
{
    Q_OBJECT

private slots:
    void enterHandsOverTheTextAsTyped_data();
    void enterHandsOverTheTextAsTyped();
    void shownAtItsHeightOrNotAtAll();
    void focusSelectsTheAddress();
    void buttonsFollowTheirActions_data();
    void buttonsFollowTheirActions();
    void pageSourceButtonShowsItsCaption();
};

void TestBrowserBar::enterHandsOverTheTextAsTyped_data()
{
    QTest::addColumn<QString>("text");
    QTest::newRow("empty") << QString();
    QTest::newRow("no url at all") << "not a url at all";
    // The escape must come back as "%20"; a bar that decoded the text would hand over "a b".
    QTest::newRow("escapes stay") << "http://127.0.0.1/archives/?q=a%20b";
}

void TestBrowserBar::enterHandsOverTheTextAsTyped()
{
    QFETCH(QString, text);
    TBarFixture fixture;
    QSignalSpy entered(fixture.Bar, &TBrowserBar::AddressEntered);
    fixture.Bar->AddressBar().setText(text);
    QTest::keyClick(&fixture.Bar->AddressBar(), Qt::Key_Return);
    QCOMPARE(entered.size(), 1);
    QCOMPARE(entered.first().first().toString(), text);
}

void TestBrowserBar::shownAtItsHeightOrNotAtAll()
{
    TBarFixture fixture;
    // The larger of two heights: 34 design units scaled for the font, or what the bar's controls
    // need. With 34 and a need of 40, 40 is expected.
    const int designed =
        std::max(TDesignScale::Of(*fixture.Bar).Y(34), fixture.Bar->minimumSizeHint().height());
    QCOMPARE(fixture.Bar->DesignHeight(), designed);
    fixture.Bar->SetShown(false);
    QCOMPARE(fixture.Bar->height(), 0);
    // isVisibleTo is asked because the window itself is not shown here; isVisible would be false
    // in both states.
    QVERIFY(!fixture.Bar->isVisibleTo(&fixture.Window));
    fixture.Bar->SetShown(true);
    QCOMPARE(fixture.Bar->height(), designed);
    QVERIFY(fixture.Bar->isVisibleTo(&fixture.Window));
}

void TestBrowserBar::focusSelectsTheAddress()
{
    TBarFixture fixture;
    fixture.Window.show();
    // A widget has the focus only in an active window, so hasFocus below depends on this wait.
    QVERIFY(QTest::qWaitForWindowActive(&fixture.Window));
    QLineEdit& address = fixture.Bar->AddressBar();
    address.setText("http://127.0.0.1/faq/");
    address.setCursorPosition(4);
    // Focus is taken away and nothing is selected, so both can come only from FocusAddressBar.
    fixture.Window.setFocus();
    fixture.Bar->FocusAddressBar();
    QVERIFY(address.hasFocus());
    QCOMPARE(address.selectedText(), address.text());
}

void TestBrowserBar::buttonsFollowTheirActions_data()
{
    QTest::addColumn<QString>("button");
    QTest::addColumn<QString>("name");
    QTest::newRow("previous") << "BtnPrev"
                              << "Previous";
    QTest::newRow("next") << "BtnNext"
                          << "Next";
    QTest::newRow("refresh") << "BtnRefresh"
                             << "Refresh";
    QTest::newRow("go to url") << "BtnGoto"
                               << "Go to url";
}

void TestBrowserBar::buttonsFollowTheirActions()
{
    QFETCH(QString, button);
    QFETCH(QString, name);
    TBarFixture fixture;
    auto* shown = fixture.Bar->findChild<QToolButton*>(button);
    QVERIFY(shown);
    QAction* action = shown->defaultAction();
    QVERIFY(action);
    QCOMPARE(shown->toolButtonStyle(), Qt::ToolButtonIconOnly);
    QAccessibleInterface* node = QAccessible::queryAccessibleInterface(shown);
    QVERIFY(node);
    QCOMPARE(node->text(QAccessible::Name), name);
    QCOMPARE(node->text(QAccessible::Description), name);
    // The hint is the description, also when it changes.
    action->setToolTip(name + " (changed)");
    QCOMPARE(node->text(QAccessible::Description), name + " (changed)");
    action->setEnabled(false);
    QVERIFY(!shown->isEnabled());
    QSignalSpy triggered(action, &QAction::triggered);
    // Enabled again before the click, since a disabled button ignores the mouse.
    action->setEnabled(true);
    QTest::mouseClick(shown, Qt::LeftButton);
    QCOMPARE(triggered.size(), 1);
}

void TestBrowserBar::pageSourceButtonShowsItsCaption()
{
    TBarFixture fixture;
    auto* button = fixture.Bar->findChild<QToolButton*>("BtnPageSource");
    QVERIFY(button);
    // The whole caption, its dots included, and no mnemonic of the menu's on the button.
    QCOMPARE(button->text(), QString("Page source..."));
    QCOMPARE(button->defaultAction(), &fixture.PageSource);
}

QTEST_MAIN(TestBrowserBar)
#include "TestBrowserBar.moc"
