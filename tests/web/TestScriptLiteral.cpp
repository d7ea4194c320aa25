/*
 * Checks how text is made into the body of a JavaScript string literal, in plain form and in the
 * form for a javascript: URL. The first test compares exact escapes, the second runs the result in
 * a real script engine, and the third decodes the URL form and expects the plain form back. The
 * second and third need no expected column, since the input itself tells what must come out.
 */
#include "web/ScriptLiteral.h"

#include "core/text/PercentDecoding.h"

#include <QJSEngine>
#include <QTest>

class TestScriptLiteral : public QObject
{
    Q_OBJECT

private slots:
    void escapes_data();
    void escapes();
    void staysOneString_data();
    void staysOneString();
    void urlFormDecodesToTheBody_data();
    void urlFormDecodesToTheBody();
};

void TestScriptLiteral::escapes_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("body");

    QTest::newRow("plain id") << "12345"
                              << "12345";
    QTest::newRow("empty") << ""
                           << "";
    QTest::newRow("single quote") << "a'b"
                                  << "a\\'b";
    QTest::newRow("double quote") << "a\"b"
                                  << "a\\\"b";
    QTest::newRow("backslash") << "a\\b"
                               << "a\\\\b";
    // Two characters become four: the backslash is doubled and the quote gets its own. Escaping
    // the quote first and backslashes afterwards would double the added one too.
    QTest::newRow("backslash before quote") << "\\'"
                                            << "\\\\\\'";
    QTest::newRow("line feed and return") << "a\nb\rc"
                                          << "a\\nb\\rc";
    QTest::newRow("unicode line terminators") << QStringView(u"a\u2028b\u2029c").toString()
                                              << QStringView(u"a\\u2028b\\u2029c").toString();
    // %27 stays as it is here, because percent signs matter just in the URL form.
    QTest::newRow("other characters kept")
        << QStringView(u"Ä <b>%27 ;").toString() << QStringView(u"Ä <b>%27 ;").toString();
}

void TestScriptLiteral::escapes()
{
    QFETCH(QString, text);
    QFETCH(QString, body);
    QCOMPARE(JavaScriptStringBody(text), body);
}

void TestScriptLiteral::staysOneString_data()
{
    QTest::addColumn<QString>("text");
    QTest::newRow("breaks out of the call") << "1' ); hacked = true; f( '";
    // Left single, this backslash would escape the closing quote of the call and leave the literal
    // open.
    QTest::newRow("ends the literal with a backslash") << "1\\";
    QTest::newRow("escaped quote trick") << "\\'); hacked = true; //";
    QTest::newRow("new line") << "1'\nhacked = true;//";
    QTest::newRow("line separator") << QStringView(u"1\u2028hacked = true;").toString();
    QTest::newRow("double quotes") << "\"); hacked = true; (\"";
}

// Put into the program's call form, the text arrives whole as the one argument and no
// statement of its own runs.
void TestScriptLiteral::staysOneString()
{
    QFETCH(QString, text);
    QJSEngine engine;
    engine.evaluate("var hacked = false; var got = null; function f(id) { got = id; }");
    const QJSValue result = engine.evaluate("f( '" + JavaScriptStringBody(text) + "' );");
    QVERIFY2(!result.isError(), qPrintable(result.toString()));
    // Equality with the input shows that each escape was undone by the engine and nothing was
    // lost.
    QCOMPARE(engine.globalObject().property("got").toString(), text);
    QCOMPARE(engine.globalObject().property("hacked").toBool(), false);
}

void TestScriptLiteral::urlFormDecodesToTheBody_data()
{
    QTest::addColumn<QString>("text");
    QTest::newRow("plain id") << "777";
    // Decoding the URL turns a bare %27 into a quote that would end the literal, so the URL form
    // has to protect the percent sign.
    QTest::newRow("percent-escaped quote") << "1%27 ); hacked = true; f( %27";
    QTest::newRow("percent-escaped backslash") << "%5C%27";
    QTest::newRow("lone percent") << "100%";
    QTest::newRow("quotes and non-ASCII") << QStringView(u"O'Brien \"Ä\"").toString();
}

// The browser decodes a script URL before it runs it; what runs must be the escaped body.
void TestScriptLiteral::urlFormDecodesToTheBody()
{
    QFETCH(QString, text);
    const QString urlBody = JavaScriptUrlStringBody(text);
    // For 100% the URL form must decode to 100% again, and for %5C%27 to those six characters, not
    // to a backslash and a quote.
    QCOMPARE(DecodeValidPercentEscapes(urlBody), JavaScriptStringBody(text));
}

QTEST_GUILESS_MAIN(TestScriptLiteral)
#include "TestScriptLiteral.moc"
