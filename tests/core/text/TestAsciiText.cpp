#include "core/text/AsciiText.h"

#include <QTest>

class TestAsciiText : public QObject
{
    Q_OBJECT

private slots:
    void compare_data();
    void compare();
};

void TestAsciiText::compare_data()
{
    QTest::addColumn<QString>("a");
    QTest::addColumn<QString>("b");
    // Negative, 0 or positive, as CompareTextAscii orders a against b.
    QTest::addColumn<int>("order");

    QTest::newRow("same") << "Orc"
                          << "Orc" << 0;
    QTest::newRow("other case") << "Goblin Chief"
                                << "gOBLIN cHIEF" << 0;
    QTest::newRow("letters in order") << "apple"
                                      << "Zebra" << -1;
    QTest::newRow("letters reversed") << "zebra"
                                      << "Apple" << 1;
    // Folded, Z stands after the characters between Z and a; unfolded it would not.
    QTest::newRow("underscore before Z") << "_"
                                         << "Z" << -1;
    QTest::newRow("bracket before Z") << "[Elite]"
                                      << "Zombie" << -1;
    QTest::newRow("prefix first") << "Orc"
                                  << "ORCS" << -1;
    QTest::newRow("longer after") << "Orc Chief"
                                  << "orc" << 1;
    QTest::newRow("empty") << ""
                           << "" << 0;
    // Only A to Z fold.
    QTest::newRow("umlauts differ") << "\u00dcber"
                                    << "\u00fcber" << -1;
    QTest::newRow("first difference decides") << "Rat 10"
                                              << "RAT 9" << -1;
}

void TestAsciiText::compare()
{
    QFETCH(QString, a);
    QFETCH(QString, b);
    QFETCH(int, order);
    const int result = CompareTextAscii(a, b);
    QCOMPARE((result > 0) - (result < 0), order);
    QCOMPARE(-CompareTextAscii(b, a) > 0, order > 0);
    QCOMPARE(SameTextAscii(a, b), order == 0);
    QCOMPARE(LowerAsciiText(a) == LowerAsciiText(b), order == 0);
}

QTEST_GUILESS_MAIN(TestAsciiText)
#include "TestAsciiText.moc"
