/*
 * Checks that contrast ratios come out as expected and that colours are changed just as far as
 * reading them needs. The first test pins Contrast to known ratios, and the other two then use
 * Contrast as their measure: one for On with plain colour pairs, one for ShowAsWarning on a label
 * inside a window. Data functions supply the rows. The palettes need a running QApplication for
 * its style and widgets, hence QTEST_MAIN.
 */
#include "widgets/ReadableColour.h"

#include <QApplication>
#include <QLabel>
#include <QPalette>
#include <QStyle>
#include <QTest>

class TestReadableColour : public QObject
{
    Q_OBJECT

private slots:
    void contrastOfKnownPairs_data();
    void contrastOfKnownPairs();
    void madeReadableOnItsBackground_data();
    void madeReadableOnItsBackground();
    void warningsOnThePalettesInUse_data();
    void warningsOnThePalettesInUse();
};

void TestReadableColour::contrastOfKnownPairs_data()
{
    QTest::addColumn<QColor>("a");
    QTest::addColumn<QColor>("b");
    QTest::addColumn<double>("ratio");
    QTest::newRow("black on white") << QColor(Qt::black) << QColor(Qt::white) << 21.0;
    QTest::newRow("white on black") << QColor(Qt::white) << QColor(Qt::black) << 21.0;
    QTest::newRow("the same") << QColor(0x35, 0x35, 0x35) << QColor(0x35, 0x35, 0x35) << 1.0;
    // The plain red on white that the warnings had, and grey #777 on white.
    QTest::newRow("red on white") << QColor(Qt::red) << QColor(Qt::white) << 3.998;
    QTest::newRow("grey on white") << QColor(0x77, 0x77, 0x77) << QColor(Qt::white) << 4.478;
}

void TestReadableColour::contrastOfKnownPairs()
{
    QFETCH(QColor, a);
    QFETCH(QColor, b);
    QFETCH(double, ratio);
    // The expected ratios are rounded to three decimals, so they are compared within 0.005 and not
    // for equality.
    QVERIFY2(qAbs(TReadableColour::Contrast(a, b) - ratio) < 0.005,
             qPrintable(QString::number(TReadableColour::Contrast(a, b))));
}

void TestReadableColour::madeReadableOnItsBackground_data()
{
    QTest::addColumn<QColor>("wanted");
    QTest::addColumn<QColor>("background");
    // False means that the wanted colour cannot be read on the background and On must return
    // another one. Red on white is such a case, with its ratio of 3.998 in the rows above.
    QTest::addColumn<bool>("kept");
    QTest::newRow("red on white") << QColor(Qt::red) << QColor(Qt::white) << false;
    QTest::newRow("red on a dark window") << QColor(Qt::red) << QColor(0x35, 0x35, 0x35) << false;
    QTest::newRow("navy on a dark base")
        << QColor(0x20, 0x20, 0x60) << QColor(0x23, 0x23, 0x23) << false;
    QTest::newRow("yellow on white") << QColor(Qt::yellow) << QColor(Qt::white) << false;
    QTest::newRow("mid grey background")
        << QColor(0x80, 0x80, 0x80) << QColor(0x77, 0x77, 0x77) << false;
    QTest::newRow("black on white stays") << QColor(Qt::black) << QColor(Qt::white) << true;
    QTest::newRow("dark red on white stays")
        << QColor(0xC0, 0x00, 0x00) << QColor(Qt::white) << true;
}

void TestReadableColour::madeReadableOnItsBackground()
{
    QFETCH(QColor, wanted);
    QFETCH(QColor, background);
    QFETCH(bool, kept);
    const QColor made = TReadableColour::On(wanted, background);
    QVERIFY2(TReadableColour::Contrast(made, background) >= TReadableColour::MinimumContrast,
             qPrintable(QStringLiteral("%1 on %2").arg(made.name(), background.name())));
    // Works in both directions: an unreadable colour has to change, and one that is already
    // readable has to come back untouched.
    QCOMPARE(made == wanted, kept);
    // The same hue, so a red stays a red.
    if (wanted.hslSaturation() > 0 && made.lightness() > 0 && made.lightness() < 255)
        QVERIFY2(qAbs(made.hslHue() - wanted.hslHue()) <= 2,
                 qPrintable(QStringLiteral("%1 for %2").arg(made.name(), wanted.name())));
}

void TestReadableColour::warningsOnThePalettesInUse_data()
{
    QTest::addColumn<QPalette>("palette");
    QTest::newRow("style's light palette") << QApplication::style()->standardPalette();
    // The roles set here are the row's own; the others keep the application's defaults.
    QPalette dark;
    dark.setColor(QPalette::Window, QColor(0x35, 0x35, 0x35));
    dark.setColor(QPalette::WindowText, Qt::white);
    dark.setColor(QPalette::Base, QColor(0x23, 0x23, 0x23));
    QTest::newRow("dark") << dark;
    QPalette white;
    white.setColor(QPalette::Window, Qt::white);
    QTest::newRow("white windows") << white;
    QPalette black;
    black.setColor(QPalette::Window, Qt::black);
    QTest::newRow("black windows") << black;
}

void TestReadableColour::warningsOnThePalettesInUse()
{
    QFETCH(QPalette, palette);
    // The window is never shown, as palettes can be read without that. It is declared before the
    // label, so the label is destroyed first and has left its parent by the time the window
    // deletes its children.
    QWidget window;
    window.setPalette(palette);
    QLabel label(QStringLiteral("Souls!"), &window);
    TReadableColour::ShowAsWarning(label);
    // The text colour is read from the label and the background from the window, since the
    // window's colour is what lies behind the label.
    const QColor text = label.palette().color(QPalette::WindowText);
    const QColor background = window.palette().color(QPalette::Window);
    QVERIFY2(TReadableColour::Contrast(text, background) >= TReadableColour::MinimumContrast,
             qPrintable(QStringLiteral("%1 on %2").arg(text.name(), background.name())));
    // Still a warning red.
    QVERIFY(text.red() > text.green() && text.red() > text.blue());
}

QTEST_MAIN(TestReadableColour)
#include "TestReadableColour.moc"
