#include "ModalWindows.h"

#include <QDialog>
#include <QMessageBox>
#include <QProgressDialog>
#include <QTest>

class TestModalWindows : public QObject
{
    Q_OBJECT

private slots:
    void cleanup();

    void answeredWhileTheWorkGoesOn_data();
    void answeredWhileTheWorkGoesOn();
    void forgottenAnswerAnswersNothing();
    void eachWindowOfItsKind();
};

void TestModalWindows::cleanup()
{
    ForgetModalAnswers();
}

void TestModalWindows::answeredWhileTheWorkGoesOn_data()
{
    QTest::addColumn<int>("steps");
    // Work done between two looks of the event loop, however fast the machine.
    QTest::newRow("three steps") << 3;
    QTest::newRow("a thousand steps") << 1000;
}

// A progress window that the work keeps going through its own steps is answered at the first
// look of the event loop after it shows, not once a clock has run: the work may be over first.
void TestModalWindows::answeredWhileTheWorkGoesOn()
{
    QFETCH(int, steps);
    QWidget owner;
    owner.show();
    int answeredAt = -1;
    WhenModalOf<QProgressDialog>([&](QProgressDialog* progress) {
        answeredAt = progress->value();
        progress->cancel();
    });
    QProgressDialog progress(QStringLiteral("Working..."), QStringLiteral("Cancel"), 0, steps,
                             &owner);
    progress.setWindowModality(Qt::WindowModal);
    progress.setMinimumDuration(0);
    int step = 0;
    while (step < steps && !progress.wasCanceled())
        progress.setValue(++step);
    // Shown at the first step, looked at (and cancelled) at the next.
    QCOMPARE(answeredAt, 2);
    QCOMPARE(step, 2);
}

void TestModalWindows::forgottenAnswerAnswersNothing()
{
    bool answered = false;
    WhenModal([&](QWidget* modal) {
        answered = true;
        modal->close();
    });
    ForgetModalAnswers();
    QMessageBox box(QMessageBox::Information, QStringLiteral("Title"), QStringLiteral("Text"));
    box.setWindowModality(Qt::ApplicationModal);
    box.show();
    QCoreApplication::processEvents();
    QVERIFY(box.isVisible());
    QVERIFY(!answered);
}

void TestModalWindows::eachWindowOfItsKind()
{
    QStringList seen;
    const TEachShown<QDialog> dialogs([&](QDialog& dialog) {
        seen << dialog.windowTitle();
        dialog.reject();
    });
    QWidget plain;
    plain.show();
    for (const QString& title : {QStringLiteral("first"), QStringLiteral("second")}) {
        QDialog dialog;
        dialog.setWindowTitle(title);
        QCOMPARE(dialog.exec(), int(QDialog::Rejected));
    }
    QCOMPARE(seen, QStringList({"first", "second"}));
    QCOMPARE(dialogs.Shown, 2);
}

QTEST_MAIN(TestModalWindows)
#include "TestModalWindows.moc"
