/*
 * Checks the practice site, a local web server that imitates the game's pages, by fetching pages
 * over HTTP and comparing their text with what the site object reports. Tests that need a site
 * create their own from one small shared zones file and a fixed seed, and call Listen before
 * fetching, so request logs and inventories do not carry over between them. Fetch hides the
 * asynchronous network code and hands back status, body and final address. The last test needs no
 * server: it checks that the shipped zones and host data files fit together.
 */
#include "PracticeSite.h"

#include "core/files/IniFile.h"

#include <QFile>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

namespace {

// The outcome of one fetch; FinalUrl is the address after redirects.
struct TPage
{
    int Status = 0; // 0: no answer
    QString Body;
    QUrl FinalUrl;
};

// Each name is used twice: as a script function on pages with the quick links, and as a path below
// /powers/.
const QStringList PowerFunctions = {"soulstealer_heal",        "soulstealer_stealknowledge",
                                    "soulstealer_phantomform", "reaper_taunt",
                                    "legendaryLuck_boostLuck", "flameon"};

} // namespace

class TestPracticeSite : public QObject
{
    Q_OBJECT

private:
    QTemporaryDir FDir;
    QString FZonesFile;
    QNetworkAccessManager FNetwork;

    // Makes a request look synchronous. The wait runs an event loop, so a site living in this same
    // thread can answer meanwhile.
    TPage Fetch(const QUrl& url, const QByteArray& method = "GET")
    {
        QNetworkRequest request(url);
        // Redirects are followed, except from https to http, so a redirecting page yields the
        // status and body of its target.
        request.setAttribute(QNetworkRequest::RedirectPolicyAttribute,
                             QNetworkRequest::NoLessSafeRedirectPolicy);
        QNetworkReply* reply = FNetwork.sendCustomRequest(request, method);
        QSignalSpy finished(reply, &QNetworkReply::finished);
        // The spy waits for a new signal; if the reply were already finished, waiting would last
        // the full 30 seconds for nothing.
        if (!reply->isFinished())
            finished.wait(30000);
        TPage page;
        // After a timeout the page keeps status 0 and an empty body. A refused connection also
        // gives 0, as the missing status attribute converts to it. A 404 still delivers its body.
        if (reply->isFinished()) {
            page.Status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
            page.Body = QString::fromUtf8(reply->readAll());
            page.FinalUrl = reply->url();
        }
        reply->deleteLater();
        return page;
    }

    TPage Fetch(const TPracticeSite& site, const QString& path, const QByteArray& method = "GET")
    {
        // BaseURL ends with a slash and the path begins with one, so the path's first character is
        // dropped: "/char/9/" is appended as "char/9/".
        return Fetch(QUrl(site.BaseURL() + path.mid(1)), method);
    }

private slots:
    void initTestCase()
    {
        QVERIFY(FDir.isValid());
        FZonesFile = FDir.filePath("Zones.ini");
        QFile file(FZonesFile);
        QVERIFY(file.open(QIODevice::WriteOnly));
        // In each section Lvl is the range of the zone itself and the other keys are sub-zones
        // with their own ranges. Tests further down repeat these names and numbers, so both must
        // change together.
        file.write("[Quillmoor]\nLvl=1-250\nQuillmoor Sewers=1-5\n"
                   "[Forest]\nLvl=1-5\nGlade=2-3\n"
                   "[Peaks]\nLvl=140-145\n");
    }

    // The other site lives on a port of its own and is recorded like the game's.
    void otherSite()
    {
        TPracticeSite site(FZonesFile, 1);
        QVERIFY(site.Listen());
        const QUrl other(site.OtherSiteURL());
        QCOMPARE(other.host(), QString("127.0.0.1"));
        QVERIFY(other.port() > 0 && other.port() != site.Port());

        const TPage framing = Fetch(QUrl(site.OtherSiteURL() + "framing/"));
        QCOMPARE(framing.Status, 200);
        // The same field ids as on the game's start page, but served from a different origin.
        QVERIFY(framing.Body.contains("id=\"login-username\""));
        QVERIFY(framing.Body.contains("id=\"login-password\""));
        QVERIFY(framing.Body.contains("<iframe src=\"" + site.BaseURL() + "\""));
        QVERIFY(framing.Body.contains("/leak?u="));

        // The from parameter names the page to imitate; the character number in the copied link
        // comes from it.
        const QString copyPath = "copy/?from=" + site.BaseURL() + "char/1201/";
        const TPage copy = Fetch(QUrl(site.OtherSiteURL() + copyPath));
        QCOMPARE(copy.Status, 200);
        QVERIFY(copy.Body.contains("<a class=\"locName\" href=\"/char/1201/\">Darkwood</a>"));
        QVERIFY(copy.Body.contains("Level 12 Forged Beast"));
        const TPage framed = Fetch(QUrl(site.OtherSiteURL() + "copy-framed/"));
        QVERIFY(framed.Body.contains("<iframe src=\"/copy/?from=" + site.BaseURL() + "char/1201/"));
        // Paths of the game do not exist on the other site itself; its copies are reached through
        // copy/.
        QCOMPARE(Fetch(QUrl(site.OtherSiteURL() + "char/1201/")).Status, 404);

        const QList<TPracticeRequest> requests = site.Requests();
        // One entry for each of the four fetches, the 404 included. The frames add none, because
        // the network manager loads the document without what it embeds.
        QCOMPARE(requests.size(), 4);
        // The port in Host tells which of the two servers a request went to.
        QCOMPARE(requests.at(0).Host, QString("127.0.0.1:%1").arg(other.port()));
        QCOMPARE(requests.at(1).Path, "/" + copyPath);
    }

    void startPageAndLogin()
    {
        TPracticeSite site(FZonesFile, 1);
        QVERIFY(site.Listen());

        const TPage start = Fetch(site, "/");
        QCOMPARE(start.Status, 200);
        const qsizetype search = start.Body.indexOf("id=\"site-search\"");
        const qsizetype user = start.Body.indexOf("<input type=\"text\" name=\"username\" "
                                                  "id=\"login-username\">");
        const qsizetype password = start.Body.indexOf("id=\"login-password\"");
        // indexOf gives -1 for missing text, so this check together with the two comparisons below
        // proves that all three fields exist and come in this order.
        QVERIFY(search > 0);
        QVERIFY2(user > search, "the search field must come before the login fields");
        QVERIFY(password > user);

        // %3C is an encoded "<": the value a<b must come back as a&lt;b, as text and not as
        // markup.
        const TPage referral = Fetch(site, "/?ref=a%3Cb");
        QCOMPARE(referral.Status, 200);
        QVERIFY(referral.Body.contains("id=\"login-username\""));
        QVERIFY(referral.Body.contains("a&lt;b"));

        // Logging in by form and opening the address directly must both end at the character list.
        for (const QByteArray& method : {QByteArray("POST"), QByteArray("GET")}) {
            const TPage list = Fetch(site, "/login/", method);
            QCOMPARE(list.Status, 200);
            QCOMPARE(list.FinalUrl.path(), QString("/characters/"));
            QVERIFY(list.Body.contains("<a href=\"/char/1201/\">"));
        }
    }

    // Each row names a path, the expected status, pieces the body must contain and pieces it must
    // not. The pieces are searched for one by one, so their order in the list proves nothing about
    // the page.
    void pages_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<int>("status");
        QTest::addColumn<QStringList>("present");
        QTest::addColumn<QStringList>("absent");

        const QString block = "<div class=\"location\"><a class=\"locName\" href=\"/char/77/\">";
        // Stops after "Level " because level and creature depend on what the site draws.
        const QStringList encounter = {block, "</span></div>", "<h4>Level ", "<iframe src="};
        // Ends at the opening bracket, since the range that follows depends on the zone shown.
        const QStringList plainCharacterPage = {block, "</a><span> ("};
        QTest::newRow("location") << "/char/77/" << 200 << encounter << QStringList();
        QTest::newRow("explore") << "/char/77/explore/" << 200 << encounter << QStringList();
        QTest::newRow("level up") << "/char/77/level-up.htm" << 200 << encounter << QStringList();
        QTest::newRow("level down")
            << "/char/77/level-down.htm" << 200 << encounter << QStringList();
        // The tavern is in the city, so zone and range are fixed: 1-250 is Quillmoor's Lvl in the
        // test's zones file. There is no encounter.
        QTest::newRow("tavern") << "/char/77/tavern/" << 200
                                << QStringList{block + "Quillmoor</a><span> (1-250)</span></div>"}
                                << QStringList{"<h4>"};
        // Uses the site's defaults, among them a cube with 3 of 5 charges; a change of those
        // defaults has to be followed here.
        QTest::newRow("inventory")
            << "/char/77/inventory/" << 200
            << QStringList{block,
                           "You are currently carrying the following items:",
                           "<li><b>",
                           "</b> <span class=\"rarity\"><span class=\"lootType-",
                           "]</span></span> worth <span class=\"lootValue\">",
                           "</span> gold, weight <span class=\"lootWeight\">",
                           "</span> <a href=\"/char/77/recycle/1/\">",
                           "Total Value:",
                           "Loot Transmutation Cube",
                           "<span class=\"charges now\">3</span> of "
                           "<span class=\"white\">5</span> charges "
                           "left today."}
            << QStringList{"<h4>"};
        for (const char* page :
             {"characterSheet", "spend", "rankings", "events", "competitionGroups", "titles"})
            QTest::newRow(page) << QString("/char/77/%1/").arg(page) << 200 << plainCharacterPage
                                << QStringList{"<h4>"};
        QTest::newRow("recycle") << "/char/77/recycle/3/" << 200
                                 << QStringList{block, "class=\"recycled\""} << QStringList();
        QTest::newRow("character list")
            << "/characters/" << 200 << QStringList{"<a href=\"/char/1201/\">"}
            << QStringList{"class=\"locName\""};
        // These pages belong to no character's current place, so the location link must be absent
        // even where the path holds a character number.
        for (const char* path : {"/champions/77/", "/logout/", "/account/", "/account/promote/",
                                 "/shop/order/", "/faq/", "/faq/cube/", "/archives/"})
            QTest::newRow(path) << QString(path) << 200 << QStringList{"<nav class=\"quicklinks\">"}
                                << QStringList{"class=\"locName\""};
        QTest::newRow("unknown") << "/nowhere/" << 404 << QStringList{"Page not found"}
                                 << QStringList();
        QTest::newRow("unknown character page")
            << "/char/77/nowhere/" << 404 << QStringList{"Page not found"} << QStringList();
        // Checks the status alone; both lists are empty.
        QTest::newRow("unknown power")
            << "/powers/fireball?id=1" << 404 << QStringList() << QStringList();
    }

    void pages()
    {
        QFETCH(QString, path);
        QFETCH(int, status);
        QFETCH(QStringList, present);
        QFETCH(QStringList, absent);

        // A new site for every row keeps one row's effects, such as a recycled item, out of the
        // next.
        TPracticeSite site(FZonesFile, 3);
        QVERIFY(site.Listen());
        const TPage page = Fetch(site, path);
        QCOMPARE(page.Status, status);
        for (const QString& piece : present)
            QVERIFY2(page.Body.contains(piece), qPrintable(piece));
        for (const QString& piece : absent)
            QVERIFY2(!page.Body.contains(piece), qPrintable(piece));
        // Every page with the quick links must also define all the powers and the log they write
        // to. Pages without them, such as the character list if it has none, skip this.
        if (page.Body.contains("<nav class=\"quicklinks\">")) {
            for (const QString& power : PowerFunctions)
                QVERIFY2(page.Body.contains("function " + power + "(id)"), qPrintable(power));
            QVERIFY(page.Body.contains("<div id=\"power-log\""));
        }
    }

    void forumsLiveOnAnotherHostName()
    {
        TPracticeSite site(FZonesFile, 1);
        QVERIFY(site.Listen());
        QCOMPARE(site.BaseURL(), QString("http://127.0.0.1:%1/").arg(site.Port()));
        QCOMPARE(site.ForumsBaseURL(), QString("http://localhost:%1/forums/").arg(site.Port()));

        const TPage forums = Fetch(QUrl(site.ForumsBaseURL()));
        QCOMPARE(forums.Status, 200);
        const QString board = site.ForumsBaseURL() + "general/";
        QVERIFY(forums.Body.contains("href=\"" + board + "\""));
        QCOMPARE(Fetch(QUrl(board)).Status, 200);
        // Host holds the name the client asked for, not the address it resolved to.
        QCOMPARE(site.Requests().first().Host, QString("localhost:%1").arg(site.Port()));
    }

    void powersAnswerAndAreLogged()
    {
        TPracticeSite site(FZonesFile, 1);
        QVERIFY(site.Listen());
        for (const QString& power : PowerFunctions)
            QCOMPARE(Fetch(site, "/powers/" + power + "?id=777").Status, 200);
        const QList<TPracticeRequest> requests = site.Requests();
        // Exactly one entry per call, which also makes the comparison by index below valid.
        QCOMPARE(requests.size(), PowerFunctions.size());
        for (int i = 0; i < requests.size(); ++i)
            QCOMPARE(requests[i].Path, "/powers/" + PowerFunctions[i] + "?id=777");
    }

    void sameSeedSamePages()
    {
        const QStringList paths = {"/char/5/",           "/char/5/explore/",
                                   "/char/5/inventory/", "/char/5/level-up.htm",
                                   "/char/6/explore/",   "/char/6/inventory/"};
        // Fetches all paths in the same order from a new site. If listening fails the list is
        // empty, which the size check on the first visit catches.
        const auto visit = [&](quint32 seed) {
            TPracticeSite site(FZonesFile, seed);
            QStringList bodies;
            if (!site.Listen())
                return bodies;
            for (const QString& path : paths)
                bodies << Fetch(site, path).Body.replace(QString::number(site.Port()), "PORT");
            return bodies;
        };
        const QStringList first = visit(42);
        QCOMPARE(first.size(), paths.size());
        QCOMPARE(visit(42), first);
        // One differing page among the six is enough.
        QVERIFY(visit(43) != first);
    }

    void requestLog()
    {
        TPracticeSite site(FZonesFile, 1);
        QVERIFY(site.Listen());
        QSignalSpy received(&site, &TPracticeSite::RequestReceived);

        // Taken from the same clock as the log's times, so the first and last entries must lie
        // between the two readings.
        const qint64 before = SteadyMs();
        Fetch(site, "/char/9/");
        Fetch(site, "/char/9/recycle/2/?x=1");
        Fetch(site, "/nowhere/");
        // Not a redirect: under load the test's own client may ask for a redirected page
        // twice, which would show in the log under test. Redirects are checked elsewhere.
        Fetch(site, "/faq/");
        const qint64 after = SteadyMs();

        const QList<TPracticeRequest> requests = site.Requests();
        const QStringList expected = {"GET /char/9/", "GET /char/9/recycle/2/?x=1", "GET /nowhere/",
                                      "GET /faq/"};
        QStringList seen;
        for (const TPracticeRequest& request : requests) {
            // Path includes the query, as in "GET /char/9/recycle/2/?x=1".
            seen << request.Method + ' ' + request.Path;
            QCOMPARE(request.Host, QString("127.0.0.1:%1").arg(site.Port()));
        }
        QCOMPARE(seen, expected);
        // The signal comes once per request, unknown pages included, and carries the logged entry
        // as its argument.
        QCOMPARE(received.size(), expected.size());
        QCOMPARE(received.last().first().value<TPracticeRequest>().Path, QString("/faq/"));
        QVERIFY(requests.first().TimeMs >= before);
        QVERIFY(requests.last().TimeMs <= after);
        // Equal times are accepted, since two requests can fall on the same clock reading.
        for (int i = 1; i < requests.size(); ++i)
            QVERIFY(requests[i].TimeMs >= requests[i - 1].TimeMs);

        site.ClearRequests();
        QVERIFY(site.Requests().isEmpty());
        // Clearing empties the log but does not stop the recording.
        Fetch(site, "/faq/");
        QCOMPARE(site.Requests().size(), 1);
    }

    void locationsComeFromTheZonesFile()
    {
        TPracticeSite site(FZonesFile, 11);
        QVERIFY(site.Listen());
        // Sections and sub-zones both count as places for encounters. Quillmoor itself is left
        // out, so an encounter in the city fails the check below.
        const QHash<QString, QPair<int, int>> zones = {{"Quillmoor Sewers", {1, 5}},
                                                       {"Forest", {1, 5}},
                                                       {"Glade", {2, 3}},
                                                       {"Peaks", {140, 145}}};
        QSet<QString> seen;
        for (int i = 0; i < 40; ++i) {
            // Even rounds open the location page and odd rounds explore; both must give a new
            // valid encounter.
            const TPage page = Fetch(site, i % 2 ? "/char/12/explore/" : "/char/12/");
            // Read straight after the fetch, because the next page with a location replaces it.
            const TPracticeLocation last = site.LastLocation();
            QVERIFY2(zones.contains(last.Zone), qPrintable(last.Zone));
            QVERIFY(last.Level >= zones[last.Zone].first && last.Level <= zones[last.Zone].second);
            QCOMPARE(last.CharName, QString("12"));
            QVERIFY(
                page.Body.contains(QString("href=\"/char/12/\">%1</a><span> (").arg(last.Zone)));
            QVERIFY(
                page.Body.contains(QString("<h4>Level %1 %2").arg(last.Level).arg(last.Creature)));
            // Compares both ways: the text must appear when the flag is set and be absent when it
            // is not. The two soul notes below work the same.
            QCOMPARE(page.Body.contains("<span class=\"gold\">Double XP"), last.DoubleXp);
            QCOMPARE(page.Body.contains("<div class=\"note-immortal\">You add a soul"),
                     last.SoulAdded);
            QCOMPARE(page.Body.contains(
                         "<div class=\"note-immortal\">You feel yourself almost bursting"),
                     last.SoulsNearlyFull);
            seen << last.Zone;
        }
        // With the seed fixed the result is the same on each run, so this does not fail by chance.
        QVERIFY2(seen.size() > 1, "the zone should vary between pages");

        // A visit to the tavern moves the character to the city and clears the last creature.
        Fetch(site, "/char/12/tavern/");
        QCOMPARE(site.LastLocation().Zone, QString("Quillmoor"));
        QVERIFY(site.LastLocation().Creature.isEmpty());
        // Other pages of the character show where it stands.
        QVERIFY(Fetch(site, "/char/12/rankings/").Body.contains(">Quillmoor</a>"));
    }

    void forcedLocationIsShownOnce()
    {
        TPracticeSite site(FZonesFile, 2);
        QVERIFY(site.Listen());
        TPracticeLocation forced;
        // The site must replace this with the number in the requested path, 31.
        forced.CharName = "ignored";
        // Not in the zones file, so a zone drawn by the site can never equal it. The last check
        // relies on that.
        forced.Zone = "Misty Hollow";
        forced.Creature = "Fae";
        forced.Level = 7;
        forced.DoubleXp = true;
        forced.SoulAdded = true;
        forced.SoulsNearlyFull = true;
        site.ForceNextLocation(forced);

        const QString body = Fetch(site, "/char/31/explore/").Body;
        QVERIFY(body.contains("<a class=\"locName\" href=\"/char/31/\">Misty Hollow</a><span> ("));
        QVERIFY(body.contains("<h4>Level 7 Fae</h4>"));
        QVERIFY(body.contains("<span class=\"gold\">Double XP"));
        QVERIFY(body.contains("<div class=\"note-immortal\">You add a soul"));
        QVERIFY(body.contains("<div class=\"note-immortal\">You feel yourself almost bursting"));
        const TPracticeLocation last = site.LastLocation();
        QCOMPARE(last.CharName, QString("31"));
        QCOMPARE(last.Zone, forced.Zone);
        QCOMPARE(last.Creature, forced.Creature);
        QCOMPARE(last.Level, 7);
        QVERIFY(last.DoubleXp && last.SoulAdded && last.SoulsNearlyFull);

        Fetch(site, "/char/31/");
        // The second page is drawn normally again, so the forced location was used up by the
        // first.
        QVERIFY(site.LastLocation().Zone != forced.Zone);
    }

    void cubeAndItems()
    {
        TPracticeSite site(FZonesFile, 4);
        QVERIFY(site.Listen());
        site.SetItemCount(2);
        // One charge left out of four: enough for a single recycling, so that the second attempt
        // meets an empty cube.
        site.SetCube(1, 4);
        // The first placeholder is the charges left and the second the daily total; arg fills the
        // lowest number first, so arg(1).arg(4) reads "1 of 4".
        const QString cube = "<span class=\"charges now\">%1</span> of "
                             "<span class=\"white\">%2</span> charges left today.";

        QString body = Fetch(site, "/char/8/inventory/").Body;
        QCOMPARE(body.count("<li><b>"), 2);
        QVERIFY(body.contains("href=\"/char/8/recycle/1/\""));
        QVERIFY(body.contains("href=\"/char/8/recycle/2/\""));
        QVERIFY(body.contains(cube.arg(1).arg(4)));

        // Recycling takes the item and a charge; without charges the item stays.
        QVERIFY(Fetch(site, "/char/8/recycle/1/").Body.contains("recycled"));
        body = Fetch(site, "/char/8/inventory/").Body;
        QCOMPARE(body.count("<li><b>"), 1);
        // The remaining item keeps its number 2 instead of moving up, so its link stays valid for
        // the next request.
        QVERIFY(!body.contains("/recycle/1/"));
        QVERIFY(body.contains(cube.arg(0).arg(4)));
        QVERIFY(Fetch(site, "/char/8/recycle/2/").Body.contains("no charges left"));
        // Still one item: the refused attempt took nothing.
        QCOMPARE(Fetch(site, "/char/8/inventory/").Body.count("<li><b>"), 1);

        // A daily total of 0 means no cube at all, whatever the number of charges left.
        site.SetCube(2, 0);
        body = Fetch(site, "/char/8/inventory/").Body;
        QVERIFY(!body.contains("Loot Transmutation Cube"));
        QVERIFY(!body.contains("left today."));

        // A new count makes the inventory anew, numbered from 1 again.
        site.SetItemCount(3);
        body = Fetch(site, "/char/8/inventory/").Body;
        QCOMPARE(body.count("<li><b>"), 3);
        QVERIFY(body.contains("href=\"/char/8/recycle/1/\""));
        QVERIFY(body.contains("href=\"/char/8/recycle/3/\""));

        site.SetItemCount(0);
        body = Fetch(site, "/char/8/inventory/").Body;
        // An empty inventory keeps its heading and has no entries.
        QVERIFY(body.contains("You are currently carrying the following items:"));
        QVERIFY(!body.contains("<li>"));
    }

    void takenPortIsRefused()
    {
        TPracticeSite first(FZonesFile, 1);
        QVERIFY(first.Listen());
        TPracticeSite second(FZonesFile, 1);
        // The first site is still alive and holds the port, so Listen must report failure rather
        // than share it or pick another.
        QVERIFY(!second.Listen(first.Port()));
    }

    void shippedZonesAndHostData()
    {
        const TIniFile zones(QUILLMOOR_DATA_DIR "/QuillmoorLogger_Zones.ini");
        const TIniFile data(QUILLMOOR_DATA_DIR "/QuillmoorLogger_Data.ini");
        const QStringList mainZones = zones.ReadSections();
        QVERIFY(mainZones.size() >= 10);
        QVERIFY(mainZones.contains("Quillmoor"));
        QVERIFY(mainZones.contains("Beer Dragon Realms"));
        const QRegularExpression range("^(\\d+)-(\\d+)$");
        // Collects every zone name, sections and sub-zones alike, for the check of the host data
        // below.
        QSet<QString> known;
        for (const QString& zone : mainZones) {
            const auto entries = zones.ReadSectionValues(zone);
            QVERIFY2(entries.size() >= 3, qPrintable(zone)); // Lvl and at least two sub-zones
            // Lvl must come first in each section, so the order of lines in the shipped file
            // matters.
            QCOMPARE(entries.first().first, QString("Lvl"));
            for (const auto& [name, levels] : entries) {
                // The whole value must be two numbers with the lower first: "140-145" passes,
                // while "5-1" and "1-5 " fail.
                const QRegularExpressionMatch m = range.match(levels);
                QVERIFY2(m.hasMatch() && m.captured(1).toInt() <= m.captured(2).toInt(),
                         qPrintable(name + '=' + levels));
                // Lvl is the section's own range and not the name of a place.
                if (name != "Lvl")
                    known << name;
            }
            known << zone;
        }
        const QStringList hosted = data.ReadSections();
        QVERIFY(hosted.size() > mainZones.size());
        for (const QString& zone : hosted) {
            // Each zone with host data must exist in the zones file, spelled the same.
            QVERIFY2(known.contains(zone), qPrintable(zone));
            // toInt gives 0 for text that is not a number, so this rejects malformed counts as
            // well as zero and negative ones.
            for (const auto& [creature, kills] : data.ReadSectionValues(zone))
                QVERIFY2(kills.toInt() > 0, qPrintable(zone + ": " + creature));
        }
    }
};

QTEST_GUILESS_MAIN(TestPracticeSite)
#include "TestPracticeSite.moc"
