/*
 * Checks WithMnemonic row by row: a data row holds a caption, a key and the caption expected back,
 * and one test function compares the two. Strings are all it handles, so it runs without a GUI
 * application.
 */
#include "widgets/Mnemonic.h"

#include <QTest>

class TestMnemonic : public QObject
{
    Q_OBJECT

private slots:
    void marksFirstLetter_data();
    void marksFirstLetter();
};

void TestMnemonic::marksFirstLetter_data()
{
    QTest::addColumn<QString>("caption");
    QTest::addColumn<QChar>("key");
    QTest::addColumn<QString>("marked");
    QTest::newRow("first letter") << "Refresh" << QChar(u'r') << "&Refresh";
    QTest::newRow("later letter, either case")
        << "Show menu bar" << QChar(u'B') << "Show menu &bar";
    QTest::newRow("first of two") << "Merge local to Host" << QChar(u'l') << "Merge &local to Host";
    QTest::newRow("shown ampersand before it")
        << "Show Host && Local data columns" << QChar(u'l') << "Show Host && &Local data columns";
    // The doubled ampersand is one shown character, so even '&' itself as the key must leave the
    // caption unchanged.
    QTest::newRow("ampersand not taken as the letter") << "A && B" << QChar(u'&') << "A && B";
    QTest::newRow("letter missing") << "OK" << QChar(u'x') << "OK";
    QTest::newRow("mnemonic already") << "&Stop" << QChar(u't') << "&Stop";
}

void TestMnemonic::marksFirstLetter()
{
    QFETCH(QString, caption);
    QFETCH(QChar, key);
    QFETCH(QString, marked);
    QCOMPARE(WithMnemonic(caption, key), marked);
}

QTEST_GUILESS_MAIN(TestMnemonic)
#include "TestMnemonic.moc"
