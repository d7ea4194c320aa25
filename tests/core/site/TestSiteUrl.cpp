#include "core/site/SiteUrl.h"

#include <QTest>

class TestSiteUrl : public QObject
{
    Q_OBJECT

private slots:
    void engineUrlForm_data();
    void engineUrlForm();
    void urlBeginsWith_data();
    void urlBeginsWith();
};

void TestSiteUrl::engineUrlForm_data()
{
    QTest::addColumn<QString>("url");
    QTest::addColumn<QString>("form");
    QTest::newRow("already normal") << "http://127.0.0.1:8080/?ref=qmlogger"
                                    << "http://127.0.0.1:8080/?ref=qmlogger";
    QTest::newRow("capitals in scheme and host") << "HTTP://Play.Quillmoor.Example/"
                                                 << "http://play.quillmoor.example/";
    QTest::newRow("blank in the referral") << "http://q.example/?ref=old friend"
                                           << "http://q.example/?ref=old%20friend";
    QTest::newRow("letter outside ASCII")
        << QString::fromUtf8("http://q.example/?ref=Jörg") << "http://q.example/?ref=J%C3%B6rg";
    QTest::newRow("escapes stay") << "http://q.example/?ref=a%20b"
                                  << "http://q.example/?ref=a%20b";
}

void TestSiteUrl::engineUrlForm()
{
    QFETCH(QString, url);
    QFETCH(QString, form);
    QCOMPARE(EngineUrlForm(url), form);
}

void TestSiteUrl::urlBeginsWith_data()
{
    QTest::addColumn<QString>("url");
    QTest::addColumn<QString>("base");
    QTest::addColumn<bool>("begins");
    const QString site = "http://127.0.0.1:8080/";
    QTest::newRow("the root itself") << site << site << true;
    QTest::newRow("a page of the site") << site + "char/12/" << site << true;
    QTest::newRow("character page under the character root")
        << site + "char/12/inventory/" << site + "char/" << true;
    QTest::newRow("character list is no character page")
        << site + "characters/" << site + "char/" << false;
    QTest::newRow("host written in capitals") << "http://quillmoor.example/char/1/"
                                              << "http://Quillmoor.Example/" << true;
    QTest::newRow("default port written out") << "http://q.example/faq/"
                                              << "http://q.example:80/" << true;
    QTest::newRow("other port") << "http://127.0.0.1:8081/char/12/" << site << false;
    QTest::newRow("other scheme") << "https://127.0.0.1:8080/" << site << false;
    QTest::newRow("other host") << "http://localhost:8080/" << site << false;
    QTest::newRow("site inside the query")
        << "http://127.0.0.1:9090/copy/?from=" + site + "char/12/" << site + "char/" << false;
    QTest::newRow("site inside the path")
        << "http://evil.example/http://127.0.0.1:8080/char/12/" << site + "char/" << false;
    QTest::newRow("site before an at sign")
        << "http://127.0.0.1:8080@evil.example/char/12/" << site << false;
    QTest::newRow("path case matters") << site + "Char/12/" << site + "char/" << false;
    QTest::newRow("base under a path") << "http://q.example/game/faq/"
                                       << "http://q.example/game/" << true;
    QTest::newRow("outside the base's path") << "http://q.example/forums/"
                                             << "http://q.example/game/" << false;
    QTest::newRow("blank frame") << "about:blank" << site << false;
    QTest::newRow("empty base") << site << "" << false;
}

void TestSiteUrl::urlBeginsWith()
{
    QFETCH(QString, url);
    QFETCH(QString, base);
    QFETCH(bool, begins);
    QCOMPARE(UrlBeginsWith(url, base), begins);
}

QTEST_GUILESS_MAIN(TestSiteUrl)
#include "TestSiteUrl.moc"
