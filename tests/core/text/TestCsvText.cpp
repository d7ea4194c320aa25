/*
 * Checks the CSV writer at three depths: the text of one field, the exact bytes of a tiny file,
 * and a whole file parsed back by a python3 reader. The table of fields settles when quotes are
 * added, the byte check fixes the byte order mark and line ends, and the round trip shows that
 * another program gets the same rows.
 */
#include "core/text/CsvText.h"

#include "CsvReader.h"
#include "TestFiles.h"

#include <QTemporaryDir>
#include <QTest>

class TestCsvText : public QObject
{
    Q_OBJECT

private slots:
    void fields_data();
    void fields();
    void fileBytes();
    void roundTrip();
};

void TestCsvText::fields_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("field");
    QTest::newRow("plain") << "Darkwood"
                           << "Darkwood";
    QTest::newRow("empty") << ""
                           << "";
    QTest::newRow("semicolon needs nothing") << "Salt & Pepper; Caves"
                                             << "Salt & Pepper; Caves";
    // A comma in the text would end the field, so the whole text goes into quotes.
    QTest::newRow("comma") << "Grim, the Old"
                           << "\"Grim, the Old\"";
    // An inner quote is written twice inside the outer pair.
    QTest::newRow("quote") << "The \"Pit\""
                           << "\"The \"\"Pit\"\"\"";
    QTest::newRow("line break") << "two\nlines"
                                << "\"two\nlines\"";
    QTest::newRow("carriage return") << "a\rb"
                                     << "\"a\rb\"";
    QTest::newRow("leading blank") << " Bog"
                                   << "\" Bog\"";
    QTest::newRow("trailing blank") << "Bog "
                                    << "\"Bog \"";
    QTest::newRow("not Latin") << "Алиса"
                               << "Алиса";
}

void TestCsvText::fields()
{
    QFETCH(QString, text);
    QFETCH(QString, field);
    QCOMPARE(CsvField(text), field);
}

void TestCsvText::fileBytes()
{
    // Both rows end in CR LF, the last one too, and its empty second field leaves a bare comma.
    QCOMPARE(CsvFileBytes({{"a", "b,c"}, {"Алиса", ""}}),
             QByteArray("\xEF\xBB\xBF"
                        "a,\"b,c\"\r\n\xD0\x90\xD0\xBB\xD0\xB8\xD1\x81\xD0\xB0,\r\n"));
    // Without rows the byte order mark is still written.
    QCOMPARE(CsvFileBytes({}), QByteArray("\xEF\xBB\xBF"));
}

void TestCsvText::roundTrip()
{
    const QList<QStringList> rows = {
        {"Zone", "Creature", "Note"},
        {"Salt & Pepper; Caves", "Ol' Grim", "\"quoted\", with a comma"},
        {"Алиса", " padded ", "two\r\nlines"},
        {"", "Café", "€"},
    };
    QTemporaryDir dir;
    const QString path = dir.filePath("rows.csv");
    QVERIFY(WriteFileBytes(path, CsvFileBytes(std::vector<QStringList>(rows.begin(), rows.end()))));
    const auto read = ReadCsvByPython(path);
    // A machine without the reader skips the test here, after the write has been checked.
    if (!read)
        QSKIP("No python3 to read the file with");
    QCOMPARE(*read, rows);
}

QTEST_GUILESS_MAIN(TestCsvText)
#include "TestCsvText.moc"
