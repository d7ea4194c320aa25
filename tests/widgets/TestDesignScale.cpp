#include "widgets/DesignScale.h"

#include <QFile>
#include <QFontDatabase>
#include <QTest>
#include <QWidget>

// The sizes of the windows are given for Tahoma 8 point at 96 dpi; TDesignScale turns them
// into sizes for whatever font the desktop has.
class TestDesignScale : public QObject
{
    Q_OBJECT

private slots:
    void designFontMeasuresAsTheConstants();
    void scalesByTheFontInUse_data();
    void scalesByTheFontInUse();
};

// Wine's Tahoma has Tahoma's advance widths: 8 point at 96 dpi is an 11 pixel em.
void TestDesignScale::designFontMeasuresAsTheConstants()
{
    const QString wineTahoma = "/usr/share/wine/fonts/tahoma.ttf";
    if (!QFile::exists(wineTahoma))
        QSKIP("Wine's Tahoma is not installed (fonts-wine)");
    const int id = QFontDatabase::addApplicationFont(wineTahoma);
    QVERIFY(id >= 0);
    QFont tahoma(QFontDatabase::applicationFontFamilies(id).value(0));
    tahoma.setPixelSize(11);
    QVERIFY(qAbs(TDesignScale::AverageCharWidth(tahoma) - TDesignScale::DesignCharWidth) < 0.01);
    const TDesignScale scale(tahoma);
    QVERIFY(qAbs(scale.XRatio() - 1.0) < 0.01);
    QCOMPARE(scale.X(262), 262);
}

void TestDesignScale::scalesByTheFontInUse_data()
{
    QTest::addColumn<QString>("family");
    QTest::addColumn<int>("points");
    QTest::newRow("DejaVu Sans 9") << "DejaVu Sans" << 9;
    QTest::newRow("Liberation Sans 9") << "Liberation Sans" << 9;
    QTest::newRow("DejaVu Sans 14") << "DejaVu Sans" << 14;
}

void TestDesignScale::scalesByTheFontInUse()
{
    QFETCH(QString, family);
    QFETCH(int, points);
    QWidget widget;
    widget.setFont(QFont(family, points));
    const TDesignScale scale = TDesignScale::Of(widget);
    const QFontMetricsF metrics(widget.font());
    const double width =
        metrics.horizontalAdvance("abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ") / 52;
    QCOMPARE(scale.XRatio(), width / TDesignScale::DesignCharWidth);
    QCOMPARE(scale.YRatio(), metrics.height() / TDesignScale::DesignCharHeight);
    QCOMPARE(scale.X(0), 0);
    QCOMPARE(scale.X(1000), qRound(1000 * scale.XRatio()));
    QCOMPARE(scale.Size(844, 589), QSize(scale.X(844), scale.Y(589)));
    // A wider font gives wider windows.
    QVERIFY(scale.X(100) > 100);
}

QTEST_MAIN(TestDesignScale)
#include "TestDesignScale.moc"
