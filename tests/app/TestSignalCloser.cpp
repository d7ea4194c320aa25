#include "app/SignalCloser.h"

#include <QCloseEvent>
#include <QTest>
#include <QWidget>

#include <csignal>

namespace {

// A window that counts its close requests and may refuse them.
class TCountingWindow : public QWidget
{
public:
    int CloseRequests = 0;
    bool Refuse = false;

protected:
    void closeEvent(QCloseEvent* event) override
    {
        ++CloseRequests;
        if (Refuse)
            event->ignore();
        else
            event->accept();
    }
};

} // namespace

class TestSignalCloser : public QObject
{
    Q_OBJECT

private slots:
    void closesWindowThroughItsCloseEvent_data();
    void closesWindowThroughItsCloseEvent();
    void refusedCloseLeavesWindowOpen();
    void defaultHandlingComesBackWhenGone();
};

void TestSignalCloser::closesWindowThroughItsCloseEvent_data()
{
    QTest::addColumn<int>("signal");
    QTest::newRow("SIGTERM") << SIGTERM;
    QTest::newRow("SIGINT") << SIGINT;
    QTest::newRow("SIGHUP") << SIGHUP;
}

void TestSignalCloser::closesWindowThroughItsCloseEvent()
{
    QFETCH(int, signal);
    TCountingWindow window;
    window.show();
    TSignalCloser closer(window);

    QCOMPARE(std::raise(signal), 0);

    // The handler itself does nothing but note the signal: the close comes from the loop.
    QCOMPARE(window.CloseRequests, 0);
    QTRY_COMPARE_WITH_TIMEOUT(window.CloseRequests, 1, 10000);
    QVERIFY(!window.isVisible());
}

void TestSignalCloser::refusedCloseLeavesWindowOpen()
{
    TCountingWindow window;
    window.Refuse = true;
    window.show();
    TSignalCloser closer(window);

    QCOMPARE(std::raise(SIGTERM), 0);
    QTRY_COMPARE_WITH_TIMEOUT(window.CloseRequests, 1, 10000);
    QVERIFY(window.isVisible());

    // A second signal asks again.
    QCOMPARE(std::raise(SIGHUP), 0);
    QTRY_COMPARE_WITH_TIMEOUT(window.CloseRequests, 2, 10000);
}

void TestSignalCloser::defaultHandlingComesBackWhenGone()
{
    QWidget window;
    {
        TSignalCloser closer(window);
        struct sigaction installed = {};
        QCOMPARE(::sigaction(SIGTERM, nullptr, &installed), 0);
        QVERIFY(installed.sa_handler != SIG_DFL);
    }
    for (const int signal : {SIGTERM, SIGINT, SIGHUP}) {
        struct sigaction restored = {};
        QCOMPARE(::sigaction(signal, nullptr, &restored), 0);
        QVERIFY(restored.sa_handler == SIG_DFL);
    }
    // A new closer can be made once the old one is gone.
    TSignalCloser again(window);
}

QTEST_MAIN(TestSignalCloser)
#include "TestSignalCloser.moc"
