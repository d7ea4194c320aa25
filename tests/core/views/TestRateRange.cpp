#include "core/views/RateRange.h"

#include <QLocale>
#include <QTest>

#include <cmath>

class TestRateRange : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void gammaP_data();
    void gammaP();
    void poissonRanges_data();
    void poissonRanges();
    void wilsonRanges_data();
    void wilsonRanges();
    void rateTexts_data();
    void rateTexts();
    void shareText();
};

void TestRateRange::initTestCase()
{
    QLocale::setDefault(QLocale::c());
}

void TestRateRange::gammaP_data()
{
    QTest::addColumn<double>("a");
    QTest::addColumn<double>("x");
    QTest::addColumn<double>("p");
    // Shape 1 is the exponential distribution, 1 - e^-x; both branches of the evaluation.
    QTest::newRow("a 1, x 0.5 (series)") << 1.0 << 0.5 << 1 - std::exp(-0.5);
    QTest::newRow("a 1, x 3 (fraction)") << 1.0 << 3.0 << 1 - std::exp(-3.0);
    // Integer shape k: 1 - e^-x * sum x^i / i! for i < k.
    QTest::newRow("a 3, x 2") << 3.0 << 2.0 << 1 - std::exp(-2.0) * (1 + 2 + 2);
    QTest::newRow("a 3, x 7") << 3.0 << 7.0 << 1 - std::exp(-7.0) * (1 + 7 + 24.5);
    // Shape 1/2 is erf(sqrt(x)).
    QTest::newRow("a 0.5, x 2") << 0.5 << 2.0 << std::erf(std::sqrt(2.0));
    QTest::newRow("x 0") << 4.0 << 0.0 << 0.0;
}

void TestRateRange::gammaP()
{
    QFETCH(double, a);
    QFETCH(double, x);
    QFETCH(double, p);
    QVERIFY2(std::fabs(RegularisedGammaP(a, x) - p) < 1e-12,
             qPrintable(QString::number(RegularisedGammaP(a, x), 'g', 17)));
}

void TestRateRange::poissonRanges_data()
{
    QTest::addColumn<qint64>("kills");
    QTest::addColumn<double>("low");
    QTest::addColumn<double>("high");
    // The exact (Garwood) 95% limits, worked out with Python's mpmath 1.3.0 at 30 digits: the
    // x with P(k, x) = 0.025 and with P(k + 1, x) = 0.975, P the regularised lower incomplete
    // gamma function. Up to 10,000 kills by bisection on mpmath's gammainc, and at every
    // count by Newton's method on the Poisson sum P(k, x) = 1 - sum of e^-x x^i / i! for
    // i < k (mpmath's gammainc gives up at a million); the two agree to every digit here.
    QTest::newRow("0 kills") << qint64(0) << 0.0 << 3.68887945411394;
    QTest::newRow("1 kill") << qint64(1) << 0.0253178079842899 << 5.5716433909389;
    QTest::newRow("10 kills") << qint64(10) << 4.79538869613243 << 18.3903560420178;
    QTest::newRow("100 kills") << qint64(100) << 81.3639912509231 << 121.626793792426;
    QTest::newRow("10,000 kills") << qint64(10000) << 9804.95246726018 << 10197.9516246615;
    QTest::newRow("1,000,000 kills") << qint64(1000000) << 998040.983340294 << 1001961.91194543;
}

void TestRateRange::poissonRanges()
{
    QFETCH(qint64, kills);
    QFETCH(double, low);
    QFETCH(double, high);
    const TValueRange range = PoissonCountRange(kills);
    // Far closer than the four significant figures a view shows: at a million kills a part
    // in a hundred million is a hundredth of a kill.
    const auto near = [](double value, double exact) {
        return std::fabs(value - exact) <= 1e-8 * exact;
    };
    QVERIFY2(near(range.Low, low), qPrintable(QString::number(range.Low, 'f', 6)));
    QVERIFY2(near(range.High, high), qPrintable(QString::number(range.High, 'f', 6)));
}

void TestRateRange::wilsonRanges_data()
{
    QTest::addColumn<qint64>("count");
    QTest::addColumn<qint64>("total");
    QTest::addColumn<double>("low");
    QTest::addColumn<double>("high");
    // Worked by hand from (p + z²/2n ± z √(p(1-p)/n + z²/4n²)) / (1 + z²/n), z = 1.96.
    QTest::newRow("0 of 10") << qint64(0) << qint64(10) << 0.0 << 0.27753;
    QTest::newRow("5 of 10") << qint64(5) << qint64(10) << 0.23659 << 0.76341;
    QTest::newRow("412 of 1,784") << qint64(412) << qint64(1784) << 0.21198 << 0.25106;
    QTest::newRow("3 of 3") << qint64(3) << qint64(3) << 0.43850 << 1.0;
    QTest::newRow("nothing counted") << qint64(0) << qint64(0) << 0.0 << 1.0;
}

void TestRateRange::wilsonRanges()
{
    QFETCH(qint64, count);
    QFETCH(qint64, total);
    QFETCH(double, low);
    QFETCH(double, high);
    const TValueRange range = WilsonShareRange(count, total);
    QVERIFY2(std::fabs(range.Low - low) < 1e-5, qPrintable(QString::number(range.Low, 'f', 6)));
    QVERIFY2(std::fabs(range.High - high) < 1e-5, qPrintable(QString::number(range.High, 'f', 6)));
}

void TestRateRange::rateTexts_data()
{
    QTest::addColumn<qint64>("kills");
    QTest::addColumn<qint64>("huntingMs");
    QTest::addColumn<QString>("text");
    const qint64 hour = 3600000;
    QTest::newRow("10 in an hour") << qint64(10) << hour << QString("10.0 /h (4.80–18.4)");
    QTest::newRow("12 in 5:02") << qint64(12) << qint64(302000) << QString("143.0 /h (73.9–250)");
    QTest::newRow("rough below 10") << qint64(3) << hour << QString("~3.0 /h (0.619–8.77)");
    QTest::newRow("none yet") << qint64(0) << hour << QString("~0.0 /h (0–3.69)");
    // The first kill at the very moment the hunt began: no rate rather than a huge one.
    QTest::newRow("no hunting time") << qint64(1) << qint64(0) << QString("– /h");
}

void TestRateRange::rateTexts()
{
    QFETCH(qint64, kills);
    QFETCH(qint64, huntingMs);
    QFETCH(QString, text);
    QCOMPARE(FormatRateWithRange(kills, huntingMs), text);
}

void TestRateRange::shareText()
{
    QCOMPARE(FormatShareRange(412, 1784), QString("23.09 % (21.2–25.1 %)"));
}

QTEST_GUILESS_MAIN(TestRateRange)
#include "TestRateRange.moc"
