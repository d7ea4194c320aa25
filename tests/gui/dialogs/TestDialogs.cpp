/*
 * Checks the page source, about and hotkeys dialogs by showing each one and reading its child
 * widgets directly. Every test builds its own dialog on a local owner widget that is declared
 * first and so outlives it, which leaves no state shared between tests. Key presses are sent only
 * once the window is exposed, because focus and visibility are not settled before. Expected sizes
 * pass through TDesignScale, so they follow the scale found for the dialog instead of fixed
 * pixels.
 */
#include "core/files/FileLayout.h"
#include "gui/dialogs/DlgAbout.h"
#include "gui/dialogs/DlgHotkeys.h"
#include "gui/dialogs/DlgPageSource.h"
#include "widgets/DesignScale.h"

#include <QFontInfo>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QTest>

class TestDialogs : public QObject
{
    Q_OBJECT

private slots:
    void pageSourceCtrlASelectsAll_data();
    void pageSourceCtrlASelectsAll();
    void pageSourcePlainKeysType();
    void pageSourceEscapeCloses();
    void pageSourceShowsLargePageWhole();
    void aboutShowsVersion();
    void aboutTellsWhereTheFilesAre();
    void hotkeysListsTheGameKeys();
};

void TestDialogs::pageSourceCtrlASelectsAll_data()
{
    QTest::addColumn<Qt::KeyboardModifiers>("modifiers");
    // A lone modifier is a plain enum value, so it is converted to the flags type the column was
    // declared with; Qt Test checks that the types agree. Joining two modifiers already gives that
    // type.
    QTest::newRow("Ctrl+A") << Qt::KeyboardModifiers(Qt::ControlModifier);
    QTest::newRow("Ctrl+Shift+A") << (Qt::ControlModifier | Qt::ShiftModifier);
    QTest::newRow("Ctrl+Alt+A") << (Qt::ControlModifier | Qt::AltModifier);
}

void TestDialogs::pageSourceCtrlASelectsAll()
{
    QFETCH(Qt::KeyboardModifiers, modifiers);
    QWidget owner;
    TDlgPageSource dialog(&owner);
    // The sample holds no capital A, so one found after the key press can only have been typed by
    // it.
    dialog.SetMemo("<HTML><BODY>one\ntwo</BODY></HTML>");
    dialog.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));
    // The text has the focus as soon as the dialog opens, so the keys work without a click first.
    QCOMPARE(QApplication::focusWidget(), dialog.FSourceText);

    QTest::keyClick(dialog.FSourceText, Qt::Key_A, modifiers);
    // Lengths are compared, not texts, because selectedText gives line breaks as paragraph
    // separators instead of newlines.
    QCOMPARE(dialog.FSourceText->textCursor().selectedText().size(),
             dialog.FSourceText->toPlainText().size());
    QVERIFY(!dialog.FSourceText->toPlainText().contains("A"));
    QVERIFY(dialog.isVisible());
}

void TestDialogs::pageSourcePlainKeysType()
{
    QWidget owner;
    TDlgPageSource dialog(&owner);
    dialog.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));
    // Without modifiers the same key must still type, in small and capital form. No text was set,
    // so the result is exactly these two characters.
    QTest::keyClicks(dialog.FSourceText, "aA");
    QCOMPARE(dialog.FSourceText->toPlainText(), QString("aA"));
}

void TestDialogs::pageSourceEscapeCloses()
{
    QWidget owner;
    TDlgPageSource dialog(&owner);
    dialog.SetMemo("text");
    dialog.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));
    // Sent to the text field, which holds the focus, so Escape must close the dialog from there
    // too.
    QTest::keyClick(dialog.FSourceText, Qt::Key_Escape);
    QVERIFY(!dialog.isVisible());
}

void TestDialogs::pageSourceShowsLargePageWhole()
{
    QString page = "<HTML><BODY>";
    // Rows are added until the text reaches 409600 characters; the last one may run past that.
    for (int i = 0; page.size() < 400 * 1024; ++i)
        page += QString("<DIV class=\"row\">row %1 of a long page</DIV>\n").arg(i);
    page += "</BODY></HTML>";

    QWidget owner;
    TDlgPageSource dialog(&owner);
    dialog.SetMemo(page);
    // The field ends with one newline more than the text given to SetMemo.
    QCOMPARE(dialog.FSourceText->toPlainText(), page + "\n");
    // Scroll bars as the text needs them, the markup in a fixed-width font.
    dialog.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));
    QVERIFY(dialog.FSourceText->verticalScrollBar()->isVisible());
    QVERIFY(QFontInfo(dialog.FSourceText->font()).fixedPitch());
    // The counterpart to the long page: one short line must bring up neither scroll bar.
    TDlgPageSource shortPage(&owner);
    shortPage.SetMemo("<HTML><BODY>Quillmoor</BODY></HTML>");
    shortPage.show();
    QVERIFY(QTest::qWaitForWindowExposed(&shortPage));
    QVERIFY(!shortPage.FSourceText->verticalScrollBar()->isVisible());
    QVERIFY(!shortPage.FSourceText->horizontalScrollBar()->isVisible());
    QVERIFY(dialog.BtnOK->isDefault());
    QCOMPARE(dialog.windowTitle(), QString("Page source"));
    QCOMPARE(dialog.size(), TDesignScale::Of(dialog).Size(763, 647));
}

void TestDialogs::aboutShowsVersion()
{
    QWidget owner;
    TDlgAbout dialog(QString(), &owner);
    dialog.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));
    QCOMPARE(dialog.windowTitle(), QString("About"));
    // The version is written out, so it has to be changed here together with the program's.
    QCOMPARE(dialog.LblVersionNum->text(), QString("1.0.9"));
    const TDesignScale scale = TDesignScale::Of(dialog);
    QCOMPARE(dialog.Image1->size(), scale.Size(148, 142));
    // Drawn for the screen's pixels, not stretched from a small bitmap.
    QVERIFY(!dialog.Image1->hasScaledContents());
    QCOMPARE(dialog.Image1->pixmap().devicePixelRatio(), dialog.devicePixelRatioF());
    // With a scale of 1 and a device pixel ratio of 2, the 148 by 142 label needs a pixmap of 296
    // by 284.
    QCOMPARE(dialog.Image1->pixmap().size(), dialog.Image1->size() * dialog.devicePixelRatioF());
    QVERIFY(dialog.width() >= scale.X(429));
    QVERIFY(dialog.height() >= scale.Y(395));
    // Equal limits fix the height, while the next check leaves the width free to change.
    QCOMPARE(dialog.minimumHeight(), dialog.maximumHeight());
    QVERIFY(dialog.minimumWidth() < dialog.maximumWidth());
    QVERIFY(dialog.BtnOK->isDefault());
}

void TestDialogs::aboutTellsWhereTheFilesAre()
{
    const TFileLayout layout = TFileLayout::PerUser("/home/player/.config/QuillmoorLogger",
                                                    "/home/player/.local/share/QuillmoorLogger",
                                                    "/usr/share/quillmoor-logger");
    QWidget owner;
    TDlgAbout dialog(layout.Description("/usr/bin/QuillmoorLogger"), &owner);
    dialog.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));
    const QString text = dialog.LblFiles->text();
    // Only the start and the zones part are compared; what else the description says is left open.
    QVERIFY2(text.startsWith("Files: per user. Settings in /home/player/.config/QuillmoorLogger; "
                             "kill data in /home/player/.local/share/QuillmoorLogger;"),
             qPrintable(text));
    QVERIFY(text.contains("zones from /usr/share/quillmoor-logger;"));
    // As plain text, a path containing a character such as < is shown as it is and not read as
    // markup.
    QCOMPARE(dialog.LblFiles->textFormat(), Qt::PlainText);
    QVERIFY(dialog.LblFiles->isVisible());
    // The file description, long as it is, must not make the dialog grow beyond its designed size.
    QCOMPARE(dialog.size(), TDesignScale::Of(dialog).Size(429, 395));
}

void TestDialogs::hotkeysListsTheGameKeys()
{
    QWidget owner;
    TDlgHotkeys dialog(&owner);
    dialog.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));
    QCOMPARE(dialog.windowTitle(), QString("Hotkeys"));
    const TDesignScale scale = TDesignScale::Of(dialog);
    QVERIFY(dialog.width() >= scale.X(336));
    QCOMPARE(dialog.minimumWidth(), dialog.maximumWidth());
    // The height limits apply to the area inside the window frame, while 345 and 394 count the
    // frame as well. With a scale of 1 and a frame of 30, the limits are 315 and 364.
    const int frame = dialog.frameGeometry().height() - dialog.height();
    QCOMPARE(dialog.minimumHeight() + frame, scale.Y(345));
    QCOMPARE(dialog.maximumHeight() + frame, scale.Y(394));

    QCOMPARE(dialog.findChild<QLabel*>("LblKey0")->text(), QString("A :"));
    QCOMPARE(dialog.findChild<QLabel*>("LblDescription0")->text(), QString("Advantages page"));
    QCOMPARE(dialog.findChild<QLabel*>("LblKey10")->text(), QString("T :"));
    QCOMPARE(dialog.findChild<QLabel*>("LblDescription10")->text(),
             QString("Travel - to tavern, or from tavern to previous location (only works if the "
                     "link is visible)"));
    QCOMPARE(dialog.findChild<QLabel*>("LblKey12")->text(), QString("- :"));
    QCOMPARE(dialog.findChild<QLabel*>("LblDescription12")->text(),
             QString("Decrease difficulty (must be in location view)"));
    // The rows are numbered from 0, so LblKey12 is the last one; a game key added behind it fails
    // here until the test is extended.
    QVERIFY(!dialog.findChild<QLabel*>("LblKey13"));
    // Behind the game's keys, the program's own.
    QCOMPARE(dialog.findChild<QLabel*>("LblProgramKey0")->text(), QString("F8 :"));
    QCOMPARE(dialog.findChild<QLabel*>("LblProgramDescription0")->text(),
             QString("Session statistics"));
    QVERIFY(dialog.findChild<QLabel*>("LblIntro")
                ->text()
                .startsWith("Quillmoor has a number of hotkeys you can use while in-game."));
}

QTEST_MAIN(TestDialogs)
#include "TestDialogs.moc"
