#include "core/text/NumberFormat.h"

#include <QLocale>
#include <QTest>

class TestNumberFormat : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test calls this before each test function and data row, so the expected decimal points do
    // not depend on the machine's locale.
    void init() { QLocale::setDefault(QLocale::c()); }
    // Runs after a failed check as well, so the German locale set by decimalCommaLocale does not
    // reach a later test.
    void cleanup() { QLocale::setDefault(QLocale::c()); }

    void percent_data();
    void percent();
    void number_data();
    void number();
    void decimalCommaLocale();
    void percentAgreesWithTheExtendedQuotient_data();
    void percentAgreesWithTheExtendedQuotient();
};

void TestNumberFormat::percent_data()
{
    QTest::addColumn<qint64>("count");
    QTest::addColumn<qint64>("total");
    QTest::addColumn<QString>("text");

    QTest::newRow("whole share") << qint64(30) << qint64(40) << "75.00";
    QTest::newRow("quarter") << qint64(10) << qint64(40) << "25.00";
    QTest::newRow("all") << qint64(7) << qint64(7) << "100.00";
    QTest::newRow("none") << qint64(0) << qint64(9) << "0.00";
    QTest::newRow("third rounds down") << qint64(1) << qint64(3) << "33.33";
    QTest::newRow("two thirds round up") << qint64(2) << qint64(3) << "66.67";
    // Ties at the third decimal go away from zero, not to the even neighbour.
    QTest::newRow("1/32 exact tie") << qint64(1) << qint64(32) << "3.13";
    // 9.375 % gives 9.38 under either rule; 1/32, at 3.125 %, is the row where rounding half to
    // even would give 3.12 instead.
    QTest::newRow("3/32 exact tie") << qint64(3) << qint64(32) << "9.38";
    // Ties that binary floating point cannot hold exactly (13.12499...).
    QTest::newRow("21/160") << qint64(21) << qint64(160) << "13.13";
    // The share is 29.375 %, but 47/160 itself has no finite binary form.
    QTest::newRow("47/160") << qint64(47) << qint64(160) << "29.38";
    QTest::newRow("1/800") << qint64(1) << qint64(800) << "0.13";
    QTest::newRow("just below a tie") << qint64(1249) << qint64(100000) << "1.25";
    QTest::newRow("below a hundredth") << qint64(1) << qint64(100000) << "0.00";
    // 0.005 % is a tie and goes up, while 0.001 % in the row above vanishes.
    QTest::newRow("half a hundredth") << qint64(1) << qint64(20000) << "0.01";
    QTest::newRow("hundredths only") << qint64(19998) << qint64(20000) << "99.99";
    // 99.995 % rounds up through both decimals, so the carry must reach the whole part and add a
    // digit.
    QTest::newRow("tie carries into the whole part") << qint64(19999) << qint64(20000) << "100.00";
    QTest::newRow("carry through nines") << qint64(199999) << qint64(200000) << "100.00";
    QTest::newRow("above a hundred") << qint64(5) << qint64(4) << "125.00";
    // The total is 2 to the power 33, which a 32-bit intermediate would lose.
    QTest::newRow("counts past 32 bits") << qint64(4294967296) << qint64(8589934592) << "50.00";
    QTest::newRow("negative tie") << qint64(-1) << qint64(32) << "-3.13";
    // -0.001 % loses its minus sign along with its digits.
    QTest::newRow("negative rounding to zero") << qint64(-1) << qint64(100000) << "0.00";
    // No share can be had of nothing.
    QTest::newRow("zero total") << qint64(0) << qint64(0) << "0.00";
    QTest::newRow("count over a zero total") << qint64(5) << qint64(0) << "0.00";
}

void TestNumberFormat::percent()
{
    QFETCH(qint64, count);
    QFETCH(qint64, total);
    QFETCH(QString, text);
    QCOMPARE(FormatPercent(count, total), text);
    // The number is the one the text shows, rounding and all.
    QCOMPARE(PercentShown(count, total), text.toDouble());
}

void TestNumberFormat::number_data()
{
    QTest::addColumn<double>("numerator");
    QTest::addColumn<double>("denominator");
    QTest::addColumn<QString>("text");

    // Computed in extended precision as the callers do (value per weight).
    QTest::newRow("0.125") << 1.0 << 8.0 << "0.13";
    QTest::newRow("21/40") << 21.0 << 40.0 << "0.53";
    QTest::newRow("0.175") << 7.0 << 40.0 << "0.18";
    QTest::newRow("below a tie") << 1.0 << 3.0 << "0.33";
    QTest::newRow("whole") << 12.0 << 1.0 << "12.00";
    QTest::newRow("zero") << 0.0 << 5.0 << "0.00";
    QTest::newRow("large") << 123456789012.0 << 1.0 << "123456789012.00";
    // Beyond the range of a 64-bit integer, so the value cannot pass through one.
    QTest::newRow("beyond 18 digits") << 1e20 << 1.0 << "100000000000000000000.00";
    QTest::newRow("tiny") << 1e-30 << 1.0 << "0.00";
    QTest::newRow("negative") << -21.0 << 40.0 << "-0.53";
    // 0/0 gives a NaN and 1/0 in the next row an infinity; both are printed as zero.
    QTest::newRow("not a number") << 0.0 << 0.0 << "0.00";
    QTest::newRow("infinite") << 1.0 << 0.0 << "0.00";
}

void TestNumberFormat::number()
{
    QFETCH(double, numerator);
    QFETCH(double, denominator);
    QFETCH(QString, text);
    // The cast stands before the division, so the quotient is formed in long double and not
    // rounded to double first.
    const long double value = static_cast<long double>(numerator) / denominator;
    QCOMPARE(FormatNumber00(value), text);
}

void TestNumberFormat::decimalCommaLocale()
{
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    QCOMPARE(FormatPercent(1, 32), QString("3,13"));
    QCOMPARE(FormatPercent(0, 0), QString("0,00"));
    // The number is the same whatever separator the text takes.
    QCOMPARE(PercentShown(1, 32), 3.13);
    QCOMPARE(PercentShown(-1, 32), -3.13);
    QCOMPARE(PercentShown(5, 4), 125.0);
    // No grouping of thousands, whatever the locale does elsewhere.
    QCOMPARE(FormatNumber00(1234567.5L), QString("1234567,50"));
    QCOMPARE(FormatNumber00(-0.005L), QString("-0,01"));
}

void TestNumberFormat::percentAgreesWithTheExtendedQuotient_data()
{
    QTest::addColumn<qint64>("firstTotal");
    QTest::addColumn<qint64>("lastTotal");
    QTest::addColumn<qint64>("countStep");

    // Every share of small zones, and a sample of the shares of large ones and of totals at
    // the end of the counters' range.
    QTest::newRow("small zones") << qint64(1) << qint64(400) << qint64(1);
    QTest::newRow("large zones") << qint64(99990) << qint64(100010) << qint64(97);
    // A step of 21474817 gives 101 counts for each of the 48 totals, from 0 to 2147481700.
    QTest::newRow("counters' end") << qint64(2147483600) << qint64(2147483647) << qint64(21474817);
}

void TestNumberFormat::percentAgreesWithTheExtendedQuotient()
{
    QFETCH(qint64, firstTotal);
    QFETCH(qint64, lastTotal);
    QFETCH(qint64, countStep);
    // The totals start at 1 or higher, so the division below never meets a zero.
    for (qint64 total = firstTotal; total <= lastTotal; ++total) {
        for (qint64 count = 0; count <= total; count += countStep) {
            const QString expected =
                FormatNumber00(static_cast<long double>(count) / total * 100.0L);
            // The message names the count and total that differ; QCOMPARE would show the two texts
            // alone.
            if (FormatPercent(count, total) != expected)
                QFAIL(qPrintable(QStringLiteral("%1 of %2: %3, not %4")
                                     .arg(count)
                                     .arg(total)
                                     .arg(FormatPercent(count, total), expected)));
        }
        // The whole total too, which a step may pass by.
        QCOMPARE(FormatPercent(total, total), QString("100.00"));
    }
}

QTEST_GUILESS_MAIN(TestNumberFormat)
#include "TestNumberFormat.moc"
