#include "core/site/PageKind.h"
#include "core/site/SiteUrl.h"

#include <QTest>

Q_DECLARE_METATYPE(TPageKind)

namespace {

const QString Site = QStringLiteral("http://play.quillmoor.example/");
const QString Forums = QStringLiteral("http://forums.quillmoor.example/");

} // namespace

class TestPageKind : public QObject
{
    Q_OBJECT

private slots:
    void classifyPage_data();
    void classifyPage();
    void startPageUrl_data();
    void startPageUrl();
};

void TestPageKind::classifyPage_data()
{
    QTest::addColumn<QString>("url");
    QTest::addColumn<QString>("document");
    QTest::addColumn<QString>("referrer");
    QTest::addColumn<TPageKind>("kind");
    QTest::addColumn<bool>("clearsCharacter");
    QTest::addColumn<bool>("showsAddress");

    using enum TPageKind;
    const QString location = Site + "char/1201/";
    // Top documents of the site.
    QTest::newRow("location page") << location << location << "" << LocationPage << false << true;
    QTest::newRow("character's inventory") << location + "inventory/" << location + "inventory/"
                                           << "" << LocationPage << false << true;
    QTest::newRow("start page") << Site << Site << "" << StartPage << true << true;
    QTest::newRow("start page, host in capitals")
        << "http://Play.Quillmoor.Example/" << Site << "" << StartPage << true << true;
    QTest::newRow("referral start page") << Site + "?ref=friend" << Site + "?ref=friend"
                                         << "friend" << StartPage << false << true;
    QTest::newRow("referral start page, id in another case")
        << Site + "?ref=FRIEND" << Site + "?ref=friend"
        << "friend" << StartPage << false << true;
    QTest::newRow("referral id with a blank, as the engine reports it")
        << Site + "?ref=old%20friend" << Site + "?ref=old%20friend"
        << "old friend" << StartPage << false << true;
    QTest::newRow("referral start page without a referrer set")
        << Site + "?ref=friend" << Site + "?ref=friend"
        << "" << SitePage << false << true;
    QTest::newRow("another referrer's start page")
        << Site + "?ref=stranger" << Site + "?ref=stranger"
        << "friend" << SitePage << false << true;
    QTest::newRow("character list") << Site + "characters/" << Site + "characters/"
                                    << "" << CharacterSelection << true << true;
    QTest::newRow("character list, in capitals") << Site + "CHARACTERS/" << Site + "CHARACTERS/"
                                                 << "" << SitePage << true << true;
    QTest::newRow("character list below") << Site + "characters/new/" << Site + "characters/new/"
                                          << "" << CharacterSelection << false << true;
    QTest::newRow("faq") << Site + "faq/" << Site + "faq/"
                         << "" << SitePage << true << true;
    QTest::newRow("account") << Site + "account/" << Site + "account/"
                             << "" << SitePage << true << true;
    QTest::newRow("account's referral page")
        << Site + "account/promote/" << Site + "account/promote/"
        << "" << SitePage << true << true;
    QTest::newRow("news archive") << Site + "archives/" << Site + "archives/"
                                  << "" << SitePage << false << true;
    QTest::newRow("forums") << Forums << Forums << "" << Other << true << true;
    QTest::newRow("forums, host in capitals")
        << "http://FORUMS.quillmoor.example/" << Forums << "" << Other << true << true;
    QTest::newRow("forums thread") << Forums + "thread/7/" << Forums + "thread/7/"
                                   << "" << Other << false << true;

    // Frames.
    QTest::newRow("site's frame in a site page") << location << Site + "archives/"
                                                 << "" << LocationPage << false << true;
    QTest::newRow("start page framed by the site's other page") << Site << Site + "archives/"
                                                                << "" << SitePage << true << true;
    QTest::newRow("sharing widget in a site page")
        << "https://s7.addthis.com/static/sh.html" << location << "" << Other << false << false;
    QTest::newRow("empty frame") << "about:blank" << location << "" << Other << false << false;
    QTest::newRow("script frame") << "javascript:false" << location << "" << Other << false
                                  << false;
    QTest::newRow("advert") << "https://ad.doubleclick.net/x" << Site << "" << Other << false
                            << false;

    // Another site that frames the game's pages, or carries its address.
    QTest::newRow("location page framed by another site") << location << "http://evil.example/"
                                                          << "" << Other << false << true;
    QTest::newRow("start page framed by another site") << Site << "http://evil.example/"
                                                       << "" << SitePage << true << true;
    QTest::newRow("referral start page framed by another site")
        << Site + "?ref=friend"
        << "http://evil.example/?ref=friend"
        << "friend" << SitePage << false << true;
    QTest::newRow("other site's page") << "http://evil.example/"
                                       << "http://evil.example/"
                                       << "" << Other << false << true;
    QTest::newRow("site's address in another site's path")
        << "http://evil.example/play.quillmoor.example/char/1/"
        << "http://evil.example/play.quillmoor.example/char/1/"
        << "" << Other << false << true;
    QTest::newRow("site's address before an @")
        << "http://play.quillmoor.example@evil.example/char/1/"
        << "http://play.quillmoor.example@evil.example/char/1/"
        << "" << Other << false << true;
}

void TestPageKind::classifyPage()
{
    QFETCH(QString, url);
    QFETCH(QString, document);
    QFETCH(QString, referrer);
    QFETCH(TPageKind, kind);
    QFETCH(bool, clearsCharacter);
    QFETCH(bool, showsAddress);

    const TPageClass page = ClassifyPage(url, document, {Site, Forums, referrer});
    QCOMPARE(page.Kind, kind);
    QCOMPARE(page.ClearsCharacter, clearsCharacter);
    QCOMPARE(page.ShowsAddress, showsAddress);
}

void TestPageKind::startPageUrl_data()
{
    QTest::addColumn<QString>("referrer");
    QTest::addColumn<QString>("url");
    QTest::newRow("no referrer") << "" << Site;
    QTest::newRow("referrer") << "friend" << Site + "?ref=friend";
    QTest::newRow("referrer with a blank") << "old friend" << Site + "?ref=old friend";
}

void TestPageKind::startPageUrl()
{
    QFETCH(QString, referrer);
    QFETCH(QString, url);
    const TSiteAddresses site{Site, Forums, referrer};
    QCOMPARE(StartPageURL(site), url);
    // The page the program starts on, as the browser reports it, is the one whose login it
    // fills.
    const QString reported = EngineUrlForm(url);
    QCOMPARE(ClassifyPage(reported, reported, site).Kind, TPageKind::StartPage);
}

QTEST_APPLESS_MAIN(TestPageKind)
#include "TestPageKind.moc"
