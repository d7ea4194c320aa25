/*
 * Tests the conversion between QString and Windows-1252 bytes, and the check that tells whether
 * bytes are valid UTF-8. Characters with a byte of their own are converted both ways from one
 * table, characters without one are tested towards bytes alone, and a sweep over the byte values
 * covers what the tables leave out. The UTF-8 table sets good sequences against several kinds of
 * broken ones.
 */
#include "core/text/LegacyText.h"

#include <QTest>

class TestLegacyText : public QObject
{
    Q_OBJECT

private slots:
    void bothWays_data();
    void bothWays();
    void missingCharactersBecomeQuestionMarks_data();
    void missingCharactersBecomeQuestionMarks();
    void everyByteDecodesAndEncodesBack();
    void validUtf8_data();
    void validUtf8();
};

void TestLegacyText::bothWays_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QByteArray>("bytes");
    QTest::newRow("ascii") << "Goblin=12" << QByteArray("Goblin=12");
    QTest::newRow("empty") << "" << QByteArray();
    QTest::newRow("latin-1 letters")
        << "Gr\u00fcn \u00e9t\u00e9 \u00ff" << QByteArray("Gr\xfcn \xe9t\xe9 \xff");
    // The range where the code page is not Latin-1.
    QTest::newRow("euro") << "\u20ac" << QByteArray("\x80");
    QTest::newRow("low quotes, florin") << "\u201a\u0192\u201e" << QByteArray("\x82\x83\x84");
    QTest::newRow("ellipsis, daggers") << "\u2026\u2020\u2021" << QByteArray("\x85\x86\x87");
    QTest::newRow("curly quotes") << "\u2018\u2019\u201c\u201d" << QByteArray("\x91\x92\x93\x94");
    QTest::newRow("bullet, dashes") << "\u2022\u2013\u2014" << QByteArray("\x95\x96\x97");
    QTest::newRow("trade mark") << "\u2122" << QByteArray("\x99");
    QTest::newRow("s and z caron, oe")
        << "\u0161\u017e\u0153\u0160\u017d\u0152" << QByteArray("\x9a\x9e\x9c\x8a\x8e\x8c");
    QTest::newRow("Y diaeresis") << "\u0178" << QByteArray("\x9f");
}

void TestLegacyText::bothWays()
{
    QFETCH(QString, text);
    QFETCH(QByteArray, bytes);
    // One row serves both directions, so a character that turns into a question mark has no place
    // in this table.
    QCOMPARE(ToWindows1252(text), bytes);
    QCOMPARE(FromWindows1252(bytes), text);
}

// One direction only: a question mark cannot be turned back into the character it replaced.
void TestLegacyText::missingCharactersBecomeQuestionMarks_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QByteArray>("bytes");
    QTest::newRow("O macron") << "\u014cni" << QByteArray("?ni");
    QTest::newRow("CJK") << "a\u4e2d\u6587b" << QByteArray("a??b");
    // One question mark for a character outside the basic plane, not one per UTF-16 unit.
    QTest::newRow("emoji") << "x\U0001F600y" << QByteArray("x?y");
    // Half a surrogate pair costs one question mark, and the z after it survives.
    QTest::newRow("lone surrogate") << QString(QChar(0xd800)) + u'z' << QByteArray("?z");
    // A real SUB control stays what it is.
    QTest::newRow("SUB control") << "a\u001ab"
                                 << QByteArray("a\x1a"
                                               "b");
}

void TestLegacyText::missingCharactersBecomeQuestionMarks()
{
    QFETCH(QString, text);
    QFETCH(QByteArray, bytes);
    QCOMPARE(ToWindows1252(text), bytes);
}

void TestLegacyText::everyByteDecodesAndEncodesBack()
{
    // Bytes the code page leaves undefined (0x81, 0x8D, ...) must survive a round trip too.
    QByteArray all;
    // Byte 0 is left out; the other 255 values occur once each.
    for (int byte = 1; byte < 256; ++byte)
        all.append(char(byte));
    const QString text = FromWindows1252(all);
    // One UTF-16 unit per byte, so no byte is dropped or widened.
    QCOMPARE(text.size(), all.size());
    QCOMPARE(ToWindows1252(text), all);
}

void TestLegacyText::validUtf8_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<bool>("valid");
    QTest::newRow("empty") << QByteArray() << true;
    QTest::newRow("ascii") << QByteArray("[Zone]\nRat=1\n") << true;
    QTest::newRow("two and three bytes") << QByteArray("Gr\xc3\xbcn \xe2\x82\xac") << true;
    QTest::newRow("four bytes") << QByteArray("\xf0\x9f\x98\x80") << true;
    QTest::newRow("byte order mark") << QByteArray("\xef\xbb\xbfx") << true;
    // 0xFC cannot start a UTF-8 sequence.
    QTest::newRow("windows-1252 u umlaut") << QByteArray("Gr\xfcn") << false;
    // 0x80 continues a sequence, and here none was begun.
    QTest::newRow("windows-1252 euro") << QByteArray("5 \x80") << false;
    // 0xE2 announces three bytes, but the text ends after two.
    QTest::newRow("cut sequence at the end") << QByteArray("ab\xe2\x82") << false;
    // Two bytes for U+002F, which fits in one.
    QTest::newRow("overlong slash") << QByteArray("\xc0\xaf") << false;
    // The three bytes would decode to U+D800.
    QTest::newRow("encoded surrogate") << QByteArray("\xed\xa0\x80") << false;
    // The four bytes would decode to U+110000, one past the last code point.
    QTest::newRow("beyond U+10FFFF") << QByteArray("\xf4\x90\x80\x80") << false;
}

void TestLegacyText::validUtf8()
{
    QFETCH(QByteArray, bytes);
    QFETCH(bool, valid);
    QCOMPARE(IsValidUtf8(bytes), valid);
}

QTEST_GUILESS_MAIN(TestLegacyText)
#include "TestLegacyText.moc"
