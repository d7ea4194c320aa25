#include "core/text/CharacterReferences.h"

#include <QTest>

class TestCharacterReferences : public QObject
{
    Q_OBJECT

private slots:
    void decode_data();
    void decode();
};

void TestCharacterReferences::decode_data()
{
    QTest::addColumn<QString>("page");
    QTest::addColumn<QString>("shown");
    QTest::newRow("plain") << "Darkwood"
                           << "Darkwood";
    QTest::newRow("ampersand") << "Salt &amp; Pepper Caves"
                               << "Salt & Pepper Caves";
    QTest::newRow("decimal") << "Ol&#39; Grim"
                             << "Ol' Grim";
    QTest::newRow("hex") << "Ol&#x27; Grim &#X2014; x"
                         << "Ol' Grim \u2014 x";
    QTest::newRow("Latin-1 letter") << "Caf&eacute; Ruins"
                                    << "Caf\u00e9 Ruins";
    QTest::newRow("Latin-1 ends") << "&nbsp;&yuml;&Agrave;"
                                  << "\u00a0\u00ff\u00c0";
    QTest::newRow("typographic") << "&ldquo;Grim&rdquo; &ndash; &hellip;"
                                 << "\u201cGrim\u201d \u2013 \u2026";
    QTest::newRow("beyond the BMP") << "&#128009;" << QString::fromUcs4(U"\U0001F409");
    // Markup decoded stays text.
    QTest::newRow("markup") << "&lt;b&gt;Crypt&lt;/b&gt;"
                            << "<b>Crypt</b>";
    // Decoded once: the page meant the text "&amp;".
    QTest::newRow("twice escaped") << "&amp;amp;"
                                   << "&amp;";
    QTest::newRow("unknown name") << "A &bogus; B"
                                  << "A &bogus; B";
    QTest::newRow("no semicolon") << "Salt &amp Pepper"
                                  << "Salt &amp Pepper";
    QTest::newRow("lone ampersand") << "Salt & Pepper &"
                                    << "Salt & Pepper &";
    QTest::newRow("names are case-sensitive") << "&AMP; &Eacute;"
                                              << "&AMP; \u00c9";
    QTest::newRow("empty references") << "&; &#; &#x;"
                                      << "&; &#; &#x;";
    QTest::newRow("signs are no digits") << "&#+39; &#-1;"
                                         << "&#+39; &#-1;";
    QTest::newRow("no character") << "&#0;&#xD800;&#x110000;"
                                  << "\ufffd\ufffd\ufffd";
    QTest::newRow("references side by side") << "&#65;&#66;&amp;"
                                             << "AB&";
}

void TestCharacterReferences::decode()
{
    QFETCH(QString, page);
    QFETCH(QString, shown);
    QCOMPARE(DecodeCharacterReferences(page), shown);
}

QTEST_GUILESS_MAIN(TestCharacterReferences)
#include "TestCharacterReferences.moc"
