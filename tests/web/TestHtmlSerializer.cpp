/*
 * Feeds pieces of markup, as a browser's outerHTML would give them, to RewriteOuterHtml() and
 * compares the result with the page text the program's readers expect. Each row is one rule: an
 * input and the exact output, run by the single test function. Many inputs are fragments with no
 * closing tags, so the rewriting must work tag by tag and not need a whole document.
 */
#include "web/HtmlSerializer.h"

#include <QTest>

class TestHtmlSerializer : public QObject
{
    Q_OBJECT

private slots:
    void rewrite_data();
    void rewrite();
};

void TestHtmlSerializer::rewrite_data()
{
    QTest::addColumn<QString>("outerHtml");
    QTest::addColumn<QString>("pageText");

    QTest::newRow("tag names in capitals")
        << u"<html><head></head><body><div><my-widget>x</my-widget></div></body></html>"_qs
        << u"<HTML><HEAD></HEAD><BODY><DIV><MY-WIDGET>x</MY-WIDGET></DIV></BODY></HTML>"_qs;
    // The class and id hold just letters, digits, a hyphen and an underscore, so they lose their
    // quotes; the slashes keep them on the href.
    QTest::newRow("simple values lose their quotes")
        << uR"(<a class="locName" id="a-1_B" href="/char/42/">)"_qs
        << uR"(<A class=locName id=a-1_B href="/char/42/">)"_qs;
    // One reason to keep quotes in each value: a space, a dot, a letter outside ASCII, a colon.
    QTest::newRow("other values keep them")
        << uR"(<p title="two words" data-n="1.5" lang="é" x="a:b">)"_qs
        << uR"(<P title="two words" data-n="1.5" lang="é" x="a:b">)"_qs;
    QTest::newRow("empty value is quoted")
        << uR"(<input disabled="" value="">)"_qs << uR"(<INPUT disabled="" value="">)"_qs;
    QTest::newRow("quotes and ampersands stay escaped")
        << uR"(<a title="say &quot;hi&quot; &amp; go" href="?a=1&amp;b=2">)"_qs
        << uR"(<A title="say &quot;hi&quot; &amp; go" href="?a=1&amp;b=2">)"_qs;
    // Entities are decoded, then just & and the quote are escaped again: &lt; ends as a bare <,
    // while &amp;lt; becomes the text &lt; and returns to &amp;lt;.
    QTest::newRow("only & and quote escaped in values")
        << u"<p title=\"a&nbsp;b &lt;c&gt; &amp;lt;\">"_qs
        << u"<P title=\"a\u00a0b <c> &amp;lt;\">"_qs;
    QTest::newRow("markup-like text inside a value")
        << uR"(<p title="<b>bold</b>" class="x">)"_qs << uR"(<P title="<b>bold</b>" class=x>)"_qs;
    QTest::newRow("text escapes kept") << u"<td>Fish &amp; Chips &lt;3&gt;&nbsp;now</td>"_qs
                                       << u"<TD>Fish &amp; Chips &lt;3&gt;&nbsp;now</TD>"_qs;
    QTest::newRow("void elements have no end tag")
        << u"<p>a<br>b<img src=\"x.png\" alt=\"pic\"><hr></p>"_qs
        << u"<P>a<BR>b<IMG src=\"x.png\" alt=pic><HR></P>"_qs;
    // The <b> after the script becomes <B>, which shows that rewriting resumes once the raw text
    // has ended.
    QTest::newRow("script text raw")
        << u"<script type=\"text/javascript\">if (a < b && c > d) { s = '<b class=\"x\">'; }</script><b>"_qs
        << u"<SCRIPT type=\"text/javascript\">if (a < b && c > d) { s = '<b class=\"x\">'; }</SCRIPT><B>"_qs;
    // </scriptx> must not end the raw text, since its name goes on after "script"; if it did, the
    // </b> in the string would become </B>.
    QTest::newRow("script text holding another end tag")
        << u"<script>s = '</scriptx>' + '</b>';</script>"_qs
        << u"<SCRIPT>s = '</scriptx>' + '</b>';</SCRIPT>"_qs;
    QTest::newRow("style text raw") << u"<style>p > a[href=\"x\"] { color: red }</style>"_qs
                                    << u"<STYLE>p > a[href=\"x\"] { color: red }</STYLE>"_qs;
    QTest::newRow("noscript text raw")
        << u"<noscript><img src=\"x\"></noscript>"_qs << u"<NOSCRIPT><img src=\"x\"></NOSCRIPT>"_qs;
    QTest::newRow("comments kept as they are")
        << u"<div><!-- a <b class=\"c\"> & d --><!----></div>"_qs
        << u"<DIV><!-- a <b class=\"c\"> & d --><!----></DIV>"_qs;
    QTest::newRow("attribute names untouched")
        << uR"(<svg viewBox="0 0 1 1" xlink:href="#a" data-Mixed="Q">)"_qs
        << uR"(<SVG viewBox="0 0 1 1" xlink:href="#a" data-Mixed=Q>)"_qs;
    QTest::newRow("non-ASCII text untouched")
        << u"<p>Ærø – ünïcode 😀</p>"_qs << u"<P>Ærø – ünïcode 😀</P>"_qs;
    QTest::newRow("cut-off end kept") << u"<p>text<"_qs << u"<P>text<"_qs;
    QTest::newRow("empty") << QString() << QString();
}

void TestHtmlSerializer::rewrite()
{
    QFETCH(QString, outerHtml);
    QFETCH(QString, pageText);
    QCOMPARE(RewriteOuterHtml(outerHtml), pageText);
}

QTEST_GUILESS_MAIN(TestHtmlSerializer)

#include "TestHtmlSerializer.moc"
