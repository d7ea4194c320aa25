/*
 * Tests that a percent sign followed by two hex digits is decoded and that other percent signs
 * stay as they are, so text such as alert('100%') comes through whole.
 */
#include "core/text/PercentDecoding.h"

#include <QTest>

class TestPercentDecoding : public QObject
{
    Q_OBJECT

private slots:
    void decodesOnlyValidEscapes_data();
    void decodesOnlyValidEscapes();
};

void TestPercentDecoding::decodesOnlyValidEscapes_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("decoded");
    QTest::newRow("no escapes") << "alert(1)"
                                << "alert(1)";
    QTest::newRow("escapes") << "a%20b%27c%25d"
                             << "a b'c%d";
    QTest::newRow("letters in either case") << "%4a%4A"
                                            << "JJ";
    QTest::newRow("percent before a quote") << "alert('100%')"
                                            << "alert('100%')";
    // One digit is not enough: the text ends before the second.
    QTest::newRow("percent before one hex digit") << "x%4"
                                                  << "x%4";
    QTest::newRow("percent at the end") << "x%"
                                        << "x%";
    // In %g1 the second digit is valid, but the first already rules the escape out.
    QTest::newRow("percent before a non-hex letter") << "%zz%g1"
                                                     << "%zz%g1";
    // C3 and A9 are the two UTF-8 bytes of one é, so neighbouring escapes must be read together as
    // bytes and not as two characters.
    QTest::newRow("escaped UTF-8") << "%C3%A9t%C3%A9" << QString::fromUtf8("été");
    QTest::newRow("text outside ASCII stays")
        << QString::fromUtf8("é%20ü") << QString::fromUtf8("é ü");
}

void TestPercentDecoding::decodesOnlyValidEscapes()
{
    QFETCH(QString, text);
    QFETCH(QString, decoded);
    QCOMPARE(DecodeValidPercentEscapes(text), decoded);
}

QTEST_GUILESS_MAIN(TestPercentDecoding)
#include "TestPercentDecoding.moc"
