/*
 * Checks, inside a real TApplication, that preparing the browser engine sets the sandbox variable
 * for an effective user id of 0 only.
 */
#include "app/Application.h"

#include <QTest>
#include <unistd.h>

class TestApplication : public QObject
{
    Q_OBJECT

private slots:
    void sandboxSwitchOnlyForSuperuser();
};

void TestApplication::sandboxSwitchOnlyForSuperuser()
{
    // Cleared first, so that a value inherited from the calling environment cannot decide the
    // result.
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
