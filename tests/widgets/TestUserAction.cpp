#include "core/Error.h"
#include "core/ProgramName.h"
#include "widgets/UserAction.h"

#include "ModalWindows.h"

#include <QApplication>
#include <QCheckBox>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <stdexcept>

class TestUserAction : public QObject
{
    Q_OBJECT

private slots:
    void cleanup();
    void errorFromTimerIsShown_data();
    void errorFromTimerIsShown();
    void errorFromClickIsShown();
    void errorGoesWhereTold();
    void actionThatEndsWellShowsNothing();
    void connectedErrorIsShownAndNextClickWorks_data();
    void connectedErrorIsShownAndNextClickWorks();
    void connectedHandlerTakesWhatTheSignalTells();
    void connectionEndsWithItsWindow();
};

namespace {

[[noreturn]] void Throw(int kind, const QString& message)
{
    if (kind == 0)
        throw TError(message);
    if (kind == 1)
        throw std::length_error(message.toStdString());
    if (kind == 3)
        throw std::runtime_error(message.toStdString());
    throw 42;
}

} // namespace

void TestUserAction::cleanup()
{
    ForgetModalAnswers();
}

void TestUserAction::errorFromTimerIsShown_data()
{
    QTest::addColumn<int>("kind");
    QTest::addColumn<QString>("message");
    QTest::newRow("program error") << 0 << u"Unable to write to /tmp/x.ini"_qs;
    QTest::newRow("standard exception") << 1 << u"vector too long \u00e9"_qs;
    QTest::newRow("runtime error") << 3 << u"Lost connection to the journal"_qs;
    QTest::newRow("anything else") << 2 << u"An unknown error occurred."_qs;
    // Paths and names in messages come from outside; they show exactly as written.
    QTest::newRow("markup in the message") << 0 << u"Unable to write to /tmp/<b>x</b>&lt;.ini"_qs;
}

void TestUserAction::errorFromTimerIsShown()
{
    QFETCH(int, kind);
    QFETCH(QString, message);
    TMessageBoxCloser closer;
    bool ranAfter = false;
    // Starts as true, so finding false later proves that the action ran and its failure was
    // returned.
    bool ended = true;
    QTimer::singleShot(0, this, [kind, message, &ended] {
        ended = RunUserAction(nullptr, [&] { Throw(kind, message); });
    });
    // A second, later timer shows that the event loop goes on handling events after the error.
    QTimer::singleShot(10, this, [&ranAfter] { ranAfter = true; });
    QTRY_COMPARE_WITH_TIMEOUT(closer.Shown.size(), 1, 10000);
    QTRY_VERIFY(ranAfter);
    QVERIFY(!ended);
    QCOMPARE(closer.Shown[0].Text, message);
    QCOMPARE(closer.Shown[0].Title, ProgramTitle());
    QCOMPARE(closer.Shown[0].Icon, QMessageBox::Critical);
    QCOMPARE(closer.Shown[0].Format, Qt::PlainText);
}

void TestUserAction::errorFromClickIsShown()
{
    QPushButton button(u"Go"_qs);
    int clicks = 0;
    connect(&button, &QPushButton::clicked, this, [&] {
        RunUserAction(&button, [&clicks] {
            ++clicks;
            // The count in the text tells the two boxes apart and shows that the first failure
            // does not keep the second click from running.
            throw TError(u"Click %1 failed"_qs.arg(clicks));
        });
    });
    button.show();
    QVERIFY(QTest::qWaitForWindowExposed(&button));
    TMessageBoxCloser closer;
    QTest::mouseClick(&button, Qt::LeftButton);
    QTest::mouseClick(&button, Qt::LeftButton);
    QTRY_COMPARE_WITH_TIMEOUT(closer.Shown.size(), 2, 10000);
    QCOMPARE(closer.Shown[0].Text, u"Click 1 failed"_qs);
    QCOMPARE(closer.Shown[1].Text, u"Click 2 failed"_qs);
}

void TestUserAction::errorGoesWhereTold()
{
    TMessageBoxCloser closer;
    QStringList shown;
    const auto show = [&shown](const QString& text) { shown << text; };
    // No event loop runs between these calls and the comparison, so show must have been called by
    // the time RunUserAction returns.
    QVERIFY(!RunUserAction(show, [] { Throw(0, u"The page has no body element."_qs); }));
    QVERIFY(!RunUserAction(show, [] { Throw(2, QString()); }));
    QCOMPARE(shown, QStringList({"The page has no body element.", "An unknown error occurred."}));
    QVERIFY(closer.Shown.isEmpty());
}

void TestUserAction::actionThatEndsWellShowsNothing()
{
    TMessageBoxCloser closer;
    int runs = 0;
    QVERIFY(RunUserAction(nullptr, [&runs] { ++runs; }));
    QStringList shown;
    QVERIFY(RunUserAction([&shown](const QString& text) { shown << text; }, [&runs] { ++runs; }));
    QCOMPARE(runs, 2);
    QVERIFY(shown.isEmpty());
    QVERIFY(closer.Shown.isEmpty());
}

void TestUserAction::connectedErrorIsShownAndNextClickWorks_data()
{
    errorFromTimerIsShown_data();
}

void TestUserAction::connectedErrorIsShownAndNextClickWorks()
{
    QFETCH(int, kind);
    QFETCH(QString, message);
    QWidget window;
    auto* button = new QPushButton(u"Go"_qs, &window);
    int clicks = 0;
    ConnectUserAction(button, &QPushButton::clicked, &window, [&clicks, kind, message] {
        ++clicks;
        if (clicks == 1)
            Throw(kind, message);
    });
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));

    TShownBox shown;
    QWidget* over = nullptr;
    WhenModalOf<QMessageBox>([&shown, &over](QMessageBox* box) {
        shown = {box->windowTitle(), box->text(), box->icon(), box->textFormat()};
        over = box->parentWidget();
        box->button(QMessageBox::Ok)->click();
    });
    // The box is answered inside the click, in its own loop.
    QTest::mouseClick(button, Qt::LeftButton);
    QCOMPARE(clicks, 1);
    QCOMPARE(shown.Text, message);
    QCOMPARE(shown.Title, ProgramTitle());
    QCOMPARE(shown.Icon, QMessageBox::Critical);
    QCOMPARE(shown.Format, Qt::PlainText);
    QCOMPARE(over, &window);

    TMessageBoxCloser closer;
    QTest::mouseClick(button, Qt::LeftButton);
    QCOMPARE(clicks, 2);
    QVERIFY(window.isVisible());
    QCOMPARE(closer.Shown.size(), 0);
}

void TestUserAction::connectedHandlerTakesWhatTheSignalTells()
{
    QWidget window;
    auto* box = new QCheckBox(u"On"_qs, &window);
    QList<bool> told;
    int heard = 0;
    ConnectUserAction(box, &QCheckBox::toggled, &window, [&told](bool on) { told << on; });
    ConnectUserAction(box, &QCheckBox::toggled, &window, [&heard] { ++heard; });
    box->setChecked(true);
    box->setChecked(false);
    QCOMPARE(told, QList<bool>({true, false}));
    QCOMPARE(heard, 2);
}

void TestUserAction::connectionEndsWithItsWindow()
{
    QPushButton button(u"Go"_qs);
    auto* window = new QWidget;
    int clicks = 0;
    ConnectUserAction(&button, &QPushButton::clicked, window, [&clicks] { ++clicks; });
    button.click();
    delete window;
    button.click();
    QCOMPARE(clicks, 1);
}

QTEST_MAIN(TestUserAction)
#include "TestUserAction.moc"
