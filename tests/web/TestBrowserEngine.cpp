/*
 * Checks that preparing the browser engine sets the sandbox switch to 1 for the superuser and
 * leaves it unset for anyone else.
 */
#include "web/BrowserEngine.h"

#include <QCoreApplication>

#include <QTest>
#include <unistd.h>

class TestBrowserEngine : public QObject
{
    Q_OBJECT

private slots:
    void sandboxSwitchOnlyForSuperuser();
};

void TestBrowserEngine::sandboxSwitchOnlyForSuperuser()
{
    // A value inherited from the environment would otherwise decide the result.
    qunsetenv("QTWEBENGINE_DISABLE_SANDBOX");
    PrepareBrowserEngine();
    if (geteuid() == 0)
        QCOMPARE(qgetenv("QTWEBENGINE_DISABLE_SANDBOX"), QByteArray("1"));
    else
        QVERIFY(!qEnvironmentVariableIsSet("QTWEBENGINE_DISABLE_SANDBOX"));
}

int main(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
    TestBrowserEngine test;
    return QTest::qExec(&test, argc, argv);
}

#include "TestBrowserEngine.moc"
