#include "app/SingleInstance.h"

#include <QApplication>
#include <QDateTime>
#include <QFileInfo>
#include <QProcess>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QWidget>

#include <cstdio>
#include <cstring>

class TestSingleInstance : public QObject
{
    Q_OBJECT

private slots:
    void secondStartHandsOverToTheFirst();
    void otherFoldersAreOtherPrograms();
    void lockIsFreeAgainWhenTheProgramEnds();
    void lockOfAKilledProgramIsTakenOver();
};

void TestSingleInstance::secondStartHandsOverToTheFirst()
{
    QTemporaryDir folder;
    QVERIFY(folder.isValid());
    TSingleInstance first(folder.path());
    QVERIFY(first.Claim());
    QVERIFY(QFileInfo::exists(first.LockFileName()));
    QWidget window;
    window.showMinimized();
    first.BringToFrontOnHandOver(window);
    QSignalSpy handedOver(&first, &TSingleInstance::HandedOver);

    TSingleInstance second(folder.path());
    QVERIFY(!second.Claim());
    QVERIFY(second.HandOver());
    QVERIFY(handedOver.wait(10000));
    QTRY_VERIFY_WITH_TIMEOUT(!window.isMinimized() && window.isVisible(), 10000);
    QCOMPARE(handedOver.count(), 1);
}

void TestSingleInstance::otherFoldersAreOtherPrograms()
{
    QTemporaryDir one;
    QTemporaryDir other;
    TSingleInstance first(one.path());
    TSingleInstance second(other.path());
    QVERIFY(first.Claim());
    QVERIFY(second.Claim());
}

void TestSingleInstance::lockIsFreeAgainWhenTheProgramEnds()
{
    QTemporaryDir folder;
    {
        TSingleInstance first(folder.path());
        QVERIFY(first.Claim());
    }
    QVERIFY(!QFileInfo::exists(folder.filePath("QuillmoorLogger.lock")));
    TSingleInstance next(folder.path());
    QVERIFY(next.Claim());
}

void TestSingleInstance::lockOfAKilledProgramIsTakenOver()
{
    QTemporaryDir folder;
    QProcess holder;
    holder.start(QCoreApplication::applicationFilePath(), {"--hold-lock", folder.path()});
    QVERIFY(holder.waitForStarted());
    QByteArray output;
    QTRY_VERIFY_WITH_TIMEOUT((output += holder.readAllStandardOutput()).contains("held") ||
                                 holder.state() == QProcess::NotRunning,
                             30000);
    QVERIFY2(output.contains("held"), holder.readAllStandardError().constData());
    {
        // However old its lock, a running program keeps it.
        const QString lock = folder.filePath("QuillmoorLogger.lock");
        QFile lockFile(lock);
        QVERIFY(lockFile.open(QIODevice::ReadWrite));
        QVERIFY(lockFile.setFileTime(QDateTime::currentDateTime().addDays(-1),
                                     QFileDevice::FileModificationTime));
        lockFile.close();
        TSingleInstance whileRunning(folder.path());
        QVERIFY(!whileRunning.Claim());
    }
    holder.kill();
    QVERIFY(holder.waitForFinished());
    QVERIFY(QFileInfo::exists(folder.filePath("QuillmoorLogger.lock")));

    TSingleInstance next(folder.path());
    QVERIFY(next.Claim());
    QWidget window;
    next.BringToFrontOnHandOver(window);
    QSignalSpy handedOver(&next, &TSingleInstance::HandedOver);
    // The killed program's socket is gone with it: the new holder is the one that answers.
    TSingleInstance later(folder.path());
    QVERIFY(!later.Claim());
    QVERIFY(later.HandOver());
    QVERIFY(handedOver.wait(10000));
}

// Started by the test above as a program that holds the lock until it is killed.
static int HoldLock(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
    TSingleInstance instance(QString::fromLocal8Bit(argv[2]));
    if (!instance.Claim())
        return 1;
    std::puts("held");
    std::fflush(stdout);
    return app.exec();
}

int main(int argc, char* argv[])
{
    if (argc == 3 && std::strcmp(argv[1], "--hold-lock") == 0)
        return HoldLock(argc, argv);
    QApplication app(argc, argv);
    TestSingleInstance test;
    return QTest::qExec(&test, argc, argv);
}

#include "TestSingleInstance.moc"
