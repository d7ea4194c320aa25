#include "app/Application.h"
#include "core/Error.h"
#include "core/ProgramName.h"

#include "ModalWindows.h"

#include <QMessageBox>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <stdexcept>
#include <unistd.h>

class TestApplication : public QObject
{
    Q_OBJECT

private slots:
    void errorFromTimerIsShown_data();
    void errorFromTimerIsShown();
    void errorFromClickIsShown();
    void sandboxSwitchOnlyForSuperuser();
};

void TestApplication::errorFromTimerIsShown_data()
{
    QTest::addColumn<int>("kind");
    QTest::addColumn<QString>("message");
    QTest::newRow("program error") << 0 << u"Unable to write to /tmp/x.ini"_qs;
    QTest::newRow("standard exception") << 1 << u"vector too long \u00e9"_qs;
    QTest::newRow("anything else") << 2 << u"An unknown error occurred."_qs;
    // Paths and names in messages come from outside; they show exactly as written.
    QTest::newRow("markup in the message") << 0 << u"Unable to write to /tmp/<b>x</b>&lt;.ini"_qs;
}

void TestApplication::errorFromTimerIsShown()
{
    QFETCH(int, kind);
    QFETCH(QString, message);
    TMessageBoxCloser closer;
    bool ranAfter = false;
    QTimer::singleShot(0, this, [kind, message] {
        if (kind == 0)
            throw TError(message);
        if (kind == 1)
            throw std::length_error(message.toStdString());
        throw 42;
    });
    QTimer::singleShot(10, this, [&ranAfter] { ranAfter = true; });
    QTRY_COMPARE_WITH_TIMEOUT(closer.Shown.size(), 1, 10000);
    QTRY_VERIFY(ranAfter);
    QCOMPARE(closer.Shown[0].Text, message);
    QCOMPARE(closer.Shown[0].Title, ProgramTitle());
    QCOMPARE(closer.Shown[0].Icon, QMessageBox::Critical);
    QCOMPARE(closer.Shown[0].Format, Qt::PlainText);
}

void TestApplication::errorFromClickIsShown()
{
    QPushButton button(u"Go"_qs);
    int clicks = 0;
    connect(&button, &QPushButton::clicked, this, [&clicks] {
        ++clicks;
        throw TError(u"Click %1 failed"_qs.arg(clicks));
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

void TestApplication::sandboxSwitchOnlyForSuperuser()
{
    qunsetenv("QTWEBENGINE_DISABLE_SANDBOX");
    TApplication::PrepareBrowserEngine();
    if (geteuid() == 0)
        QCOMPARE(qgetenv("QTWEBENGINE_DISABLE_SANDBOX"), QByteArray("1"));
    else
        QVERIFY(!qEnvironmentVariableIsSet("QTWEBENGINE_DISABLE_SANDBOX"));
}

int main(int argc, char* argv[])
{
    TApplication app(argc, argv);
    TestApplication test;
    return QTest::qExec(&test, argc, argv);
}

#include "TestApplication.moc"
