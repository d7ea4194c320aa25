/*
 * Drives a real TWebBrowser through its public calls and checks what it reports: completions, page
 * text, status, failures and recovery. The pages come from two local servers started once for the
 * whole run, a fixture server that tests fill with their own pages and the practice site. Each
 * test gets a fresh browser, while fixture pages and the record of requested paths carry over, so
 * the tests use paths of their own. Most tests load a page through Load(), which runs the event
 * loop until that address is completed, and then read its text or act on it through javascript:
 * addresses.
 */
#include "core/Error.h"
#include "core/site/InventoryPage.h"
#include "core/site/LocationPage.h"
#include "web/BrowserEngine.h"
#include "web/WebBrowser.h"

#include "ModalWindows.h"
#include "PracticeSite.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QMenu>
#include <QPointer>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>
#include <QWebEnginePage>

#include <csignal>
#include <utility>

namespace {

// Milliseconds. The waits end as soon as their condition holds, so this only bounds a failing run
// and gives a slow machine time.
const int LoadLimit = 30000;

// A tiny web server for fixture pages. Besides whole pages it can send a page that never
// ends (until told to), hold back a page until told to send it, and it records the paths
// asked for.
class TFixtureServer : public QTcpServer
{
public:
    TFixtureServer()
    {
        // One signal can stand for several connections, so the queue is emptied until
        // nextPendingConnection() gives null.
        connect(this, &QTcpServer::newConnection, this, [this] {
            while (QTcpSocket* socket = nextPendingConnection())
                Serve(socket);
        });
    }

    // With no port named, listen() takes a free one; Url() therefore gives a usable address only
    // after this has succeeded.
    bool Start() { return listen(QHostAddress::LocalHost); }
    QString Url(const QString& path) const
    {
        return QStringLiteral("http://127.0.0.1:%1%2").arg(serverPort()).arg(path);
    }

    void AddPage(const QString& path, const QByteArray& html) { FPages.insert(path, html); }
    // Sends this start of a page and then nothing, the connection held open.
    void AddEndlessPage(const QString& path, const QByteArray& start)
    {
        FEndless.insert(path, start);
    }
    // Ends every endless page sent so far with this rest of it.
    void EndEndlessPages(const QByteArray& rest)
    {
        // Taking the list out leaves FOpen empty, so a later call ends only the pages sent since.
        for (const QPointer<QTcpSocket>& socket : std::exchange(FOpen, {})) {
            // The browser may have hung up in the meantime; the socket is then deleted and its
            // QPointer reads null.
            if (!socket)
                continue;
            // The header of an endless page gives no length, so closing the connection is what
            // tells the browser that the page is complete. disconnectFromHost() closes only after
            // the waiting bytes are written.
            socket->write(rest);
            socket->disconnectFromHost();
        }
    }
    // A request for this page waits until the page is released.
    void HoldPage(const QString& path) { FHeld.insert(path, {}); }
    void ReleasePage(const QString& path)
    {
        // take() lifts the hold and hands over the waiting sockets in one step. It has to come
        // before Respond(), which would put each socket back in the queue if the path were still
        // held. Later requests for the path are answered at once.
        for (QTcpSocket* socket : FHeld.take(path))
            Respond(socket, path);
    }
    QStringList Requested() const { return FRequested; }

private:
    void Serve(QTcpSocket* socket)
    {
        // A request may arrive in pieces, so the bytes gather per socket until the blank line that
        // ends the headers is there.
        connect(socket, &QTcpSocket::readyRead, socket, [this, socket] {
            QByteArray& buffer = FBuffers[socket];
            buffer += socket->readAll();
            if (!buffer.contains("\r\n\r\n"))
                return;
            // From "GET /first HTTP/1.1" the second word, /first, is taken. A request line without
            // a space gives an empty path.
            const QList<QByteArray> requestLine = buffer.left(buffer.indexOf("\r\n")).split(' ');
            // Emptied before the answer, since Respond() may end the connection, and the
            // disconnected handler then removes the entry this reference points into.
            buffer.clear();
            const QString path =
                requestLine.size() > 1 ? QString::fromUtf8(requestLine[1]) : QString();
            FRequested << path;
            Respond(socket, path);
        });
        // FBuffers and FHeld hold plain pointers, so the socket must leave both before it goes;
        // otherwise ReleasePage() could write to a deleted socket. FOpen needs no such step,
        // because its QPointers become null by themselves.
        connect(socket, &QTcpSocket::disconnected, socket, [this, socket] {
            FBuffers.remove(socket);
            for (QList<QTcpSocket*>& waiting : FHeld)
                waiting.removeAll(socket);
            // Not deleted at once, because this runs inside a signal of the socket itself.
            socket->deleteLater();
        });
    }

    // Answers by the first match in this order: endless page, held page, stored page, and 404 for
    // the rest. A path both stored and held is queued first and gets its stored page once
    // ReleasePage() has lifted the hold.
    void Respond(QTcpSocket* socket, const QString& path)
    {
        if (FEndless.contains(path)) {
            // With no Content-Length and the connection left open, the browser shows what has come
            // and takes the page as still loading.
            socket->write("HTTP/1.1 200 OK\r\nContent-Type: text/html; charset=utf-8\r\n"
                          "Cache-Control: no-store\r\n\r\n");
            socket->write(FEndless.value(path));
            FOpen.append(socket);
            return;
        }
        // HoldPage() inserts an empty list, so the presence of the key alone means held, even
        // while no socket waits.
        if (const auto held = FHeld.find(path); held != FHeld.end()) {
            held->append(socket);
            return;
        }
        const bool found = FPages.contains(path);
        const QByteArray body = found ? FPages.value(path) : QByteArray("<p>Not found</p>");
        socket->write(found ? "HTTP/1.1 200 OK\r\n" : "HTTP/1.1 404 Not Found\r\n");
        // no-store makes the browser ask again when it goes forward or refreshes, so that
        // Requested() counts those visits too. The length is that of the body in bytes, for the
        // 404 text as well.
        socket->write("Content-Type: text/html; charset=utf-8\r\nCache-Control: no-store\r\n"
                      "Connection: close\r\nContent-Length: " +
                      QByteArray::number(body.size()) + "\r\n\r\n");
        socket->write(body);
        socket->disconnectFromHost();
    }

    QHash<QString, QByteArray> FPages;
    QHash<QString, QByteArray> FEndless;
    QList<QPointer<QTcpSocket>> FOpen;
    QHash<QString, QList<QTcpSocket*>> FHeld;
    QHash<QTcpSocket*, QByteArray> FBuffers;
    // In order of arrival, repeats included, and never cleared. A count of a path is right only
    // while no other test asks for the same path.
    QStringList FRequested;
};

// The first argument of each recorded signal, in order. For the completion and failure signals
// that is the address, for StatusTextChanged the text itself.
QStringList Urls(const QSignalSpy& spy)
{
    QStringList urls;
    for (const QList<QVariant>& arguments : spy)
        urls << arguments.at(0).toString();
    return urls;
}

} // namespace

class TestWebBrowser : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void practicePageMarkers_data();
    void practicePageMarkers();
    void readersTakeThePracticePages();
    void practiceLoginAndPowers();
    void noDocumentRaises();
    void pageTextSerialisation();
    void pageCompletedForEveryFrame();
    void forgedReportRaisesNothing();
    void failedLoadStillCompletes();
    void javaScriptUrlReachesPageFunction();
    void fillLoginForm();
    void pageWithoutBodyRaises();
    void hungPageTimesOutAndBrowserRecovers();
    void slowAnswerAfterTimeoutIsHarmless();
    void handlerReadsPageOnEveryCompletion();
    void handlerReadsPageWhenTheNextNavigationOvertakes();
    void completionsTellTheirLoad();
    void textOfAReplacedPageBelongsToNoLoad();
    void history();
    void endlessPage();
    void navigationOvertakingAFinishingPageCompletes();
    void hugePage();
    void silentModeKeepsPageDialogs();
    void statusTextFromHoveredLink();
    void loadFailedNamesTheUrl();
    void contextMenuKeepsWorkingEntries();
    void crashedRendererReloadsOnce();

private:
    // False when no completion for the address came within LoadLimit. Callers wrap it in QVERIFY,
    // so that a test stops there and does not go on with the wrong page.
    [[nodiscard]] bool Load(const QString& url);

    TFixtureServer FServer;
    std::unique_ptr<TPracticeSite> FSite;
    std::unique_ptr<TWebBrowser> FBrowser;
};

void TestWebBrowser::initTestCase()
{
    // A failed check here ends the run before the first test, as the tests have no pages without
    // the servers.
    QVERIFY(FServer.Start());
    FSite = std::make_unique<TPracticeSite>(
        QStringLiteral(QUILLMOOR_DATA_DIR "/QuillmoorLogger_Zones.ini"), 7);
    QVERIFY(FSite->Listen());
}

void TestWebBrowser::init()
{
    // A new browser also means a new history, the default call timeout and the default silent
    // mode, so that what one test or data row sets does not reach the next.
    FBrowser = std::make_unique<TWebBrowser>();
    // The hover test relies on a shown window of this size: its point at 100, 100 has to lie on
    // the link.
    FBrowser->resize(800, 600);
    FBrowser->show();
}

void TestWebBrowser::cleanup()
{
    // Destroying the browser also drops its connections. Handlers that tests connect hold
    // references to local variables of the test and must not run during a later one.
    FBrowser.reset();
}

// Completions of frames inside the page do not end the wait, only one that names exactly this
// address. The comparison is by text, so the address has to be spelled as the browser reports it.
bool TestWebBrowser::Load(const QString& url)
{
    // Made before Navigate(), so that no completion slips by. It starts empty, so loading the same
    // address again waits for a new completion and is not satisfied by the earlier one.
    QSignalSpy completed(FBrowser.get(), &TWebBrowser::PageCompleted);
    FBrowser->Navigate(url);
    return QTest::qWaitFor([&] { return Urls(completed).contains(url); }, LoadLimit);
}

// The page readers' markers must be found in the page text of the site's pages, which are
// written in ordinary lower-case, fully quoted markup.
void TestWebBrowser::practicePageMarkers_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<QStringList>("markers");
    // The markers are written as the page text has them: tag names in capitals, no quotes around a
    // plain value such as locName, quotes kept around /char/42/ because of its slashes.
    QTest::newRow("location") << u"char/42/explore/"_qs
                              << QStringList{
                                     u"<A class=locName href=\"/char/42/\">Darkwood</A><SPAN>"_qs,
                                     u"</SPAN></DIV>"_qs,
                                     u"<H4>Level 12 Cave Troll</H4>"_qs,
                                     u"<SPAN class=gold>Double XP"_qs,
                                     u"note-immortal>You add a soul"_qs,
                                     u"note-immortal>You feel yourself almost bursting"_qs};
    // The 3 and the 10 among these markers are the numbers practicePageMarkers() hands to
    // SetCube(3, 10); change them together.
    QTest::newRow("inventory") << u"char/42/inventory/"_qs
                               << QStringList{u"currently carrying the following items:"_qs,
                                              u"<LI><B>"_qs,
                                              u"</B>"_qs,
                                              u"class=lootType-"_qs,
                                              u"]</SPAN></SPAN>"_qs,
                                              u"class=lootValue>"_qs,
                                              u"</SPAN> gold"_qs,
                                              u"class=lootWeight>"_qs,
                                              u"href=\"/char/42/recycle/"_qs,
                                              u"Total Value:"_qs,
                                              u"Loot Transmutation Cube"_qs,
                                              u"\">3</SPAN>"_qs,
                                              u"white>10<"_qs,
                                              u"left today."_qs};
}

void TestWebBrowser::practicePageMarkers()
{
    QFETCH(QString, path);
    QFETCH(QStringList, markers);
    // These values feed the location markers: the zone is the link text, level and creature make
    // up "Level 12 Cave Troll", and the flags bring the double XP and soul notes. They are set for
    // the inventory row too, which does not look at them.
    TPracticeLocation location;
    location.Zone = u"Darkwood"_qs;
    location.Creature = u"Cave Troll"_qs;
    location.Level = 12;
    location.DoubleXp = true;
    location.SoulAdded = true;
    location.SoulsNearlyFull = true;
    FSite->ForceNextLocation(location);
    FSite->SetCube(3, 10);
    QVERIFY(Load(FSite->BaseURL() + path));
    const QString text = FBrowser->RootElementOuterHtml();
    // The marker serves as the failure message, since the row name alone would not tell which one
    // is absent.
    for (const QString& marker : markers)
        QVERIFY2(text.contains(marker), qPrintable(marker));
}

// The readers on the page text as the browser writes it: what the site showed is what they
// read.
void TestWebBrowser::readersTakeThePracticePages()
{
    TPracticeLocation location;
    location.Zone = u"Darkwood"_qs;
    location.Creature = u"Cave Troll"_qs;
    location.Level = 7;
    location.SoulAdded = true;
    FSite->ForceNextLocation(location);
    QVERIFY(Load(FSite->BaseURL() + u"char/42/explore/"_qs));
    // The scan gets the text as the browser wrote it, not the markup the site sent, so a change in
    // how the text is written shows up here as a wrong name or a missed kill.
    const TLocationPageScan scan = ScanLocationPage(FBrowser->RootElementOuterHtml(), false, true);
    QVERIFY(scan.CharNameFound);
    // The 42 is the one in the address, /char/42/explore/.
    QCOMPARE(scan.CharName, u"42"_qs);
    QCOMPARE(scan.ZoneName, u"Darkwood"_qs);
    QCOMPARE(scan.CreatureName, u"Cave Troll"_qs);
    QVERIFY(scan.CountKill);
    // A soul was added, but SoulsNearlyFull was left alone, and for that the scan answers Hide.
    QCOMPARE(scan.SoulWarning, TSoulWarning::Hide);

    FSite->SetItemCount(4);
    FSite->SetCube(2, 6);
    QVERIFY(Load(FSite->BaseURL() + u"char/42/inventory/"_qs));
    TInvItemList items;
    // The page never shows -1, so a reader that returned true without setting the numbers would be
    // caught below.
    int current = -1;
    int maximum = -1;
    QVERIFY(ReadInventoryPage(FBrowser->RootElementOuterHtml(), items, current, maximum));
    QCOMPARE(current, 2);
    QCOMPARE(maximum, 6);
    QCOMPARE(items.Count(), 4);
    // The links are numbered from 1 in the order of the items: item 0 has /char/42/recycle/1/ and
    // item 3 has /char/42/recycle/4/. Names and values are the site's choice, so they are only
    // checked for being there.
    for (int i = 0; i < items.Count(); ++i) {
        const TInvItem& item = items.Items(i);
        QCOMPARE(item.RecycleUrl, u"/char/42/recycle/%1/"_qs.arg(i + 1));
        QVERIFY(!item.Name.isEmpty());
        QVERIFY(item.Value > 0);
    }
}

void TestWebBrowser::practiceLoginAndPowers()
{
    QVERIFY(Load(FSite->BaseURL()));
    // Cleared once the login page is there, so the list checked below holds what was requested
    // since. A form sent by mistake would appear in it as /login/.
    FSite->ClearRequests();
    FBrowser->FillLoginForm(u"Aldric"_qs, u"hunter2-secret"_qs, FBrowser->DocumentURL());
    const QString text = FBrowser->RootElementOuterHtml();
    // The first check proves that the text is that of the page with the password field; without
    // it, the absence of the password would prove nothing.
    QVERIFY(text.contains(u"id=login-password"));
    QVERIFY(!text.contains(u"hunter2-secret"));

    QVERIFY(Load(FSite->BaseURL() + u"char/42/"_qs));
    // Calling a function of the page brings no completion to wait for, so the page text is polled
    // until the function has written its result.
    FBrowser->Navigate(u"javascript:soulstealer_heal( '42' );"_qs);
    QTRY_VERIFY_WITH_TIMEOUT(FBrowser->RootElementOuterHtml().contains(u"soulstealer_heal(42)"),
                             LoadLimit);
    QStringList paths;
    for (const TPracticeRequest& request : FSite->Requests())
        paths << request.Path;
    // Checked after another page has loaded and answered, which gave a submitted form time to
    // reach the site.
    QVERIFY(!paths.contains(u"/login/"_qs));
    // The lambda is called within the condition, so each try looks through the requests as they
    // are by then.
    QTRY_VERIFY_WITH_TIMEOUT(
        [&] {
            for (const TPracticeRequest& request : FSite->Requests())
                if (request.Path == u"/powers/soulstealer_heal?id=42")
                    return true;
            return false;
        }(),
        LoadLimit);
}

void TestWebBrowser::noDocumentRaises()
{
    // A browser that was never sent anywhere has no document. Reading and filling then raise
    // TError, so a caller cannot take the lack of a page for an empty one.
    QVERIFY(!FBrowser->HasDocument());
    QVERIFY_THROWS_EXCEPTION(TError, FBrowser->RootElementOuterHtml());
    QVERIFY_THROWS_EXCEPTION(TError, FBrowser->FillLoginForm(u"a"_qs, u"b"_qs, QString()));
}

void TestWebBrowser::pageTextSerialisation()
{
    FServer.AddPage(
        u"/serial"_qs,
        "<!DOCTYPE html><html lang='en'><head><title>T</title>"
        "<style>p > b { color: red }</style></head>"
        "<body class=\"main page\" id=top data-x=''>"
        "<!-- note & <remark> -->"
        "<div class='locName'>Fish &amp; Chips &lt;3&gt;&nbsp;now</div>"
        "<a href=\"/char/42/\" title='say \"hi\" &amp; go'>Go</a><br><img src=x.png alt=pic>"
        "<input type=text value=typed>"
        "<script>if (1 < 2 && true) { var s = '<b>'; }</script>"
        "</body></html>");
    QVERIFY(Load(FServer.Url(u"/serial"_qs)));
    // Each piece of the source shows a rule of the page text. Tag names become capitals, attribute
    // names stay. Quotes go from plain values such as top and stay where a value is empty or has a
    // space, a dot or a slash. A double quote inside a value becomes &quot;. Text keeps its
    // escapes and the &nbsp;, while style, script and comment contents are copied raw. BR, IMG and
    // INPUT get no closing tag, and the doctype is left out.
    QCOMPARE(FBrowser->RootElementOuterHtml(),
             u"<HTML lang=en><HEAD><TITLE>T</TITLE>"
             "<STYLE>p > b { color: red }</STYLE></HEAD>"
             "<BODY class=\"main page\" id=top data-x=\"\">"
             "<!-- note & <remark> -->"
             "<DIV class=locName>Fish &amp; Chips &lt;3&gt;&nbsp;now</DIV>"
             "<A href=\"/char/42/\" title=\"say &quot;hi&quot; &amp; go\">Go</A><BR><IMG "
             "src=\"x.png\" alt=pic>"
             "<INPUT type=text value=typed>"
             "<SCRIPT>if (1 < 2 && true) { var s = '<b>'; }</SCRIPT>"
             "</BODY></HTML>"_qs);
}

void TestWebBrowser::pageCompletedForEveryFrame()
{
    FServer.AddPage(u"/frames/child"_qs, "<html><body>child</body></html>");
    FServer.AddPage(u"/frames/leaf"_qs, "<html><body>leaf</body></html>");
    FServer.AddPage(u"/frames/nest"_qs,
                    "<html><body>nest<iframe src='/frames/leaf'></iframe></body></html>");
    FServer.AddPage(u"/frames/late"_qs, "<html><body>late</body></html>");
    // Three frames stand in the markup: a plain page, one without an address, which loads
    // about:blank, and one holding a further frame. The script adds a fourth frame 200 ms after
    // the load event, when the page as a whole has already finished.
    FServer.AddPage(u"/frames/"_qs, "<html><body>top"
                                    "<iframe src='/frames/child'></iframe>"
                                    "<iframe></iframe>"
                                    "<iframe src='/frames/nest'></iframe>"
                                    "<script>window.addEventListener('load', function () {"
                                    "  setTimeout(function () {"
                                    "    var f = document.createElement('iframe');"
                                    "    f.src = '/frames/late';"
                                    "    document.body.appendChild(f);"
                                    "  }, 200);"
                                    "});</script>"
                                    "</body></html>");
    QSignalSpy completed(FBrowser.get(), &TWebBrowser::PageCompleted);
    const QString top = FServer.Url(u"/frames/"_qs);
    const QString late = FServer.Url(u"/frames/late"_qs);
    FBrowser->Navigate(top);
    // The late frame is the last to load, so once it has completed the list holds the others as
    // well.
    QTRY_VERIFY_WITH_TIMEOUT(Urls(completed).contains(late), LoadLimit);
    const QStringList urls = Urls(completed);
    QCOMPARE(urls.count(top), 1);
    QCOMPARE(urls.count(u"about:blank"_qs), 1);
    QCOMPARE(urls.count(FServer.Url(u"/frames/child"_qs)), 1);
    QCOMPARE(urls.count(late), 1);
    // A document finishes only after the frames it holds, which gives the order: leaf before nest,
    // and child, about:blank and nest before the top page. The late frame was not part of that
    // load and follows it.
    const qsizetype topAt = urls.indexOf(top);
    QVERIFY(urls.indexOf(FServer.Url(u"/frames/child"_qs)) < topAt);
    QVERIFY(urls.indexOf(u"about:blank"_qs) < topAt);
    QVERIFY(urls.indexOf(FServer.Url(u"/frames/leaf"_qs)) <
            urls.indexOf(FServer.Url(u"/frames/nest"_qs)));
    QVERIFY(urls.indexOf(FServer.Url(u"/frames/nest"_qs)) < topAt);
    QVERIFY(urls.indexOf(late) > topAt);
    // The top page, child, about:blank, nest, leaf and late: six documents with one completion
    // each.
    QCOMPARE(urls.size(), 6);
    // The last completion named a frame, yet the location is still that of the top page.
    QCOMPARE(FBrowser->LocationURL(), top);
}

void TestWebBrowser::forgedReportRaisesNothing()
{
    // The page logs three lines shaped like a report, each ending in an address that was never
    // loaded: one led by a string of digits and letters, one by a name, and one from a script that
    // gives itself another source name through sourceURL.
    FServer.AddPage(u"/forged"_qs, "<html><body>forged<script>"
                                   "var url = 'http://forged.invalid/';"
                                   "console.log('0123456789abcdef0123456789abcdef ' + url);"
                                   "console.log('quillmoor ' + url);"
                                   "eval(\"console.log('fedcba9876543210fedcba9876543210 ' + url)"
                                   "//# sourceURL=quillmoor-load-reporter\");"
                                   "</script></body></html>");
    QSignalSpy completed(FBrowser.get(), &TWebBrowser::PageCompleted);
    QVERIFY(Load(FServer.Url(u"/forged"_qs)));
    // The spy has listened since before the load, so this one entry shows that none of the logged
    // lines became a completion.
    QCOMPARE(Urls(completed), QStringList{FServer.Url(u"/forged"_qs)});
}

void TestWebBrowser::failedLoadStillCompletes()
{
    // Listening and closing again yields a port that was free a moment ago and on which nobody
    // answers, so the connection is refused.
    QTcpServer closed;
    QVERIFY(closed.listen(QHostAddress::LocalHost));
    const QString url = QStringLiteral("http://127.0.0.1:%1/refused/").arg(closed.serverPort());
    closed.close();
    QVERIFY(Load(url));
    // The address asked for remains the location, not that of an error page.
    QCOMPARE(FBrowser->LocationURL(), url);
}

void TestWebBrowser::javaScriptUrlReachesPageFunction()
{
    FServer.AddPage(u"/powers"_qs,
                    "<html><body><p id=out>none</p><script>"
                    "function soulstealer_heal(id) {"
                    "  document.getElementById('out').textContent = 'healed ' + id; }"
                    "</script></body></html>");
    QVERIFY(Load(FServer.Url(u"/powers"_qs)));
    // Made only after the page has loaded, so that it records what the call itself causes. A
    // javascript: address runs in the current page and is no navigation: the location stays and
    // nothing completes.
    QSignalSpy completed(FBrowser.get(), &TWebBrowser::PageCompleted);
    FBrowser->Navigate(u"javascript:soulstealer_heal( '4711' );"_qs);
    QTRY_VERIFY_WITH_TIMEOUT(
        FBrowser->RootElementOuterHtml().contains(u"<P id=out>healed 4711</P>"), LoadLimit);
    QCOMPARE(FBrowser->LocationURL(), FServer.Url(u"/powers"_qs));
    QVERIFY(completed.isEmpty());

    // Only valid escapes are decoded; a '%' before anything else stays a '%'.
    FBrowser->Navigate(u"javascript:soulstealer_heal('100%' + ' %41%zz');"_qs);
    // The % of '100%' is followed by a quote and stays, %41 becomes A, and %zz is no valid escape
    // and stays, which makes "100% A%zz".
    QTRY_VERIFY_WITH_TIMEOUT(
        FBrowser->RootElementOuterHtml().contains(u"<P id=out>healed 100% A%zz</P>"), LoadLimit);
}

void TestWebBrowser::fillLoginForm()
{
    // The id login-username occurs three times: on a textarea in an earlier form, on the input to
    // be filled, and on a second input after the password. Only the middle one may change, so a
    // plain lookup by id, which finds the textarea first, would not do.
    FServer.AddPage(u"/login"_qs,
                    "<html><body>"
                    "<form id=search><input id=query value=keep>"
                    "<textarea id=login-username>area</textarea></form>"
                    "<form id=login action='/submitted' method=get>"
                    "<input id=login-username name=user value=old>"
                    "<input id=other value=untouched>"
                    "<input id=login-password type=password name=pass value=oldpass>"
                    "<input id=login-username class=second value=second>"
                    "</form>"
                    "<script>document.getElementById('login').addEventListener('submit',"
                    " function () { document.title = 'submitted'; });</script>"
                    "</body></html>");
    QVERIFY(Load(FServer.Url(u"/login"_qs)));
    // Quotes, a backslash, a closing script tag and a letter outside ASCII: each could be mangled
    // or end a string early on its way into the page, and all have to arrive unchanged.
    const QString user = u"Quote\" back\\slash </script> \u00e9"_qs;
    const QString password = u"s3cr3t-'\"-pw"_qs;
    FBrowser->FillLoginForm(user, password, FBrowser->DocumentURL());
    const QString text = FBrowser->RootElementOuterHtml();
    QVERIFY(!text.contains(u"s3cr3t"));
    // Filling changes what the field holds, not its value attribute. The page text is written from
    // the attributes, so it still shows oldpass and the password never appears in it.
    QVERIFY(text.contains(u"value=oldpass"));

    // Read back from the page's own world, as the game's scripts would see the fields.
    FBrowser->Navigate(
        u"javascript:document.title = JSON.stringify(Array.prototype.map.call("
        "document.querySelectorAll('input, textarea'), function (e) { return e.value; }));"_qs);
    // The title carries the result out of the page. It begins with a bracket only once the script
    // has written the array.
    QTRY_VERIFY_WITH_TIMEOUT(FBrowser->title().startsWith(u'['), LoadLimit);
    const QJsonArray values = QJsonDocument::fromJson(FBrowser->title().toUtf8()).array();
    // The fields come in document order, the textarea included: query, textarea, user name, other,
    // password, second user name.
    QCOMPARE(values.size(), 6);
    QCOMPARE(values[0].toString(), u"keep"_qs);
    QCOMPARE(values[1].toString(), u"area"_qs);
    QCOMPARE(values[2].toString(), user);
    QCOMPARE(values[3].toString(), u"untouched"_qs);
    QCOMPARE(values[4].toString(), password);
    QCOMPARE(values[5].toString(), u"second"_qs);

    // A submitted form would have requested /submitted.
    QVERIFY(!FServer.Requested().join(u' ').contains(u"submitted"));

    // Empty strings are written like any others, so this clears both fields. The call after it
    // names another document and must not fill them again.
    FBrowser->FillLoginForm(QString(), QString(), FBrowser->DocumentURL());
    // A document other than the one named is left alone.
    FBrowser->FillLoginForm(user, password, FServer.Url(u"/other"_qs));
    // The user name is reached through the second form's first field, because a lookup by its id
    // would find the textarea. With both fields empty nothing follows the x.
    FBrowser->Navigate(
        u"javascript:document.title = 'x' + document.getElementById('login-password').value + "
        "document.forms[1].elements[0].value;"_qs);
    QTRY_COMPARE_WITH_TIMEOUT(FBrowser->title(), u"x"_qs, LoadLimit);
}

void TestWebBrowser::pageWithoutBodyRaises()
{
    // The body goes once the markup is parsed and before the load ends, so the page completes with
    // a root element but no body.
    FServer.AddPage(u"/nobody"_qs, "<html><head><script>"
                                   "document.addEventListener('DOMContentLoaded', function () {"
                                   "  document.body.remove(); });"
                                   "</script></head><body>x</body></html>");
    QVERIFY(Load(FServer.Url(u"/nobody"_qs)));
    // Raising tells the caller that there is no whole page to read; a text without a body could
    // pass for one in which nothing was found.
    QVERIFY_THROWS_EXCEPTION(TError, FBrowser->RootElementOuterHtml());
}

void TestWebBrowser::hungPageTimesOutAndBrowserRecovers()
{
    FServer.AddPage(
        u"/spin"_qs,
        "<html><body>spin<script>function spin() { for (;;) {} }</script></body></html>");
    FServer.AddPage(u"/after"_qs, "<html><body>after</body></html>");
    QVERIFY(Load(FServer.Url(u"/spin"_qs)));
    // The timeout, in milliseconds, bounds how long a read waits for the page. spin() never
    // returns, so without a bound the read would never come back.
    FBrowser->SetCallTimeout(1500);
    FBrowser->Navigate(u"javascript:spin()"_qs);
    QElapsedTimer clock;
    clock.start();
    QVERIFY_THROWS_EXCEPTION(TError, FBrowser->RootElementOuterHtml());
    // The read has to give up within 6500 ms: the timeout of 1500 and 5000 of leeway for a slow
    // machine.
    QVERIFY2(clock.elapsed() < 1500 + 5000, qPrintable(QString::number(clock.elapsed())));

    const QString after = FServer.Url(u"/after"_qs);
    // The old page is still in its loop when this one is asked for. The load has to complete all
    // the same, and the short timeout still applies to the read after it.
    QVERIFY(Load(after));
    QVERIFY(FBrowser->RootElementOuterHtml().contains(u"after"));
}

void TestWebBrowser::slowAnswerAfterTimeoutIsHarmless()
{
    FServer.AddPage(u"/busy"_qs, "<html><body><p id=state>idle</p><script>"
                                 "function busy(ms) { var end = Date.now() + ms;"
                                 "  while (Date.now() < end) {}"
                                 "  document.getElementById('state').textContent = 'rested'; }"
                                 "</script></body></html>");
    QVERIFY(Load(FServer.Url(u"/busy"_qs)));
    FBrowser->SetCallTimeout(500);
    // The page is busy for 3000 ms and the read waits only 500, so the answer comes when nobody
    // waits for it any more. It must neither do harm nor be taken for the answer to a later read.
    FBrowser->Navigate(u"javascript:busy(3000)"_qs);
    QVERIFY_THROWS_EXCEPTION(TError, FBrowser->RootElementOuterHtml());
    // Longer than the page can still be busy, so that one of the next reads lasts until the page
    // answers.
    FBrowser->SetCallTimeout(5000);
    // Once the late answer has come the page is usable again, its state intact.
    QTRY_VERIFY_WITH_TIMEOUT(
        [this] {
            // A TError here only means not yet. It is turned into false so that the wait tries
            // again; let through, it would end the test.
            try {
                return FBrowser->RootElementOuterHtml().contains(u"<P id=state>rested</P>");
            } catch (const TError&) {
                return false;
            }
        }(),
        LoadLimit);
}

// The main window reads the page from inside its page-completed handler.
void TestWebBrowser::handlerReadsPageOnEveryCompletion()
{
    FServer.AddPage(u"/inner"_qs, "<html><body>inner</body></html>");
    FServer.AddPage(u"/outer"_qs, "<html><body><form><input id=login-username></form>"
                                  "outer<iframe src='/inner'></iframe></body></html>");
    QStringList texts;
    QStringList documents;
    QStringList errors;
    // Connected before Load() makes its own spy, and slots run in the order of connection, so when
    // Load() sees the completion this handler has already read the page. Errors are collected and
    // checked later, as an exception must not leave a slot.
    connect(FBrowser.get(), &TWebBrowser::PageCompleted, this, [&](const QString&) {
        try {
            documents << FBrowser->DocumentURL();
            FBrowser->FillLoginForm(u"Aldric"_qs, QString(), documents.last());
            texts << FBrowser->RootElementOuterHtml();
        } catch (const TError& error) {
            errors << error.Message();
        }
    });
    QSignalSpy navigated(FBrowser.get(), &TWebBrowser::NavigationCompleted);
    QVERIFY(Load(FServer.Url(u"/outer"_qs)));
    QCOMPARE(errors, QStringList());
    // One text for the completion of /inner and one for that of /outer.
    QCOMPARE(texts.size(), 2);
    // A frame appears in the text as an empty element; the words of its own document are not
    // included.
    QVERIFY(texts.last().contains(u"outer<IFRAME src=\"/inner\"></IFRAME>"));
    // The frame's completion names the frame; the document read is the top one all the same.
    QCOMPARE(documents, QStringList(2, FServer.Url(u"/outer"_qs)));
    QVERIFY(Urls(navigated).contains(FServer.Url(u"/outer"_qs)));
}

// The recycle run requests its links without waiting for the pages, so the next navigation
// often starts while a handler is still reading the page that just completed.
void TestWebBrowser::handlerReadsPageWhenTheNextNavigationOvertakes()
{
    QStringList texts;
    QStringList errors;
    connect(FBrowser.get(), &TWebBrowser::PageCompleted, this, [&](const QString& url) {
        try {
            texts << url + u' ' + FBrowser->RootElementOuterHtml();
        } catch (const TError& error) {
            errors << error.Message();
        }
    });
    // Timing decides how far the overtaken page gets, so the race is run three times. Whether that
    // page completes at all is left open, and only the last one is waited for.
    for (int round = 0; round < 3; ++round) {
        const QString overtaken = FSite->BaseURL() + u"char/7/tavern/"_qs;
        const QString last = FSite->BaseURL() + u"char/7/characterSheet/"_qs;
        QVERIFY(Load(FSite->BaseURL() + u"char/7/spend/"_qs));
        QSignalSpy completed(FBrowser.get(), &TWebBrowser::PageCompleted);
        // No event loop runs between the two calls, so the second navigation overtakes the first
        // right at its start.
        FBrowser->Navigate(overtaken);
        FBrowser->Navigate(last);
        QVERIFY(QTest::qWaitFor([&] { return Urls(completed).contains(last); }, LoadLimit));
    }
    // A handler whose page is being replaced must still get a text and not an error.
    QCOMPARE(errors, QStringList());
    QVERIFY(!texts.isEmpty());
    // The handler put the address in front of each text, so the first 200 characters printed on
    // failure name the page.
    for (const QString& text : texts) {
        // Every handler got the text of a whole page of the site.
        QVERIFY2(text.contains(u"</BODY></HTML>"), qPrintable(text.left(200)));
    }
}

namespace {

// One PageCompleted signal: its arguments, and the page text as CompletedPageText() gave it inside
// the handler.
struct TCompletion
{
    QString Url;
    bool TopDocument = false;
    quint64 Load = 0;
    // Carries a LoadId of its own, the load the text was read for, which the tests compare with
    // Load. It is 0 when the text cannot be tied to a load.
    TPageRead Text;
};

} // namespace

void TestWebBrowser::completionsTellTheirLoad()
{
    FServer.AddPage(u"/load/frame"_qs, "<html><body>frame</body></html>");
    FServer.AddPage(u"/load/top"_qs,
                    "<html><body>top<iframe src='/load/frame'></iframe></body></html>");
    QList<TCompletion> completions;
    connect(FBrowser.get(), &TWebBrowser::PageCompleted, this,
            [&](const QString& url, bool topDocument, quint64 load) {
                completions.append({url, topDocument, load, FBrowser->CompletedPageText()});
            });
    for (int round = 0; round < 2; ++round)
        QVERIFY(Load(FServer.Url(u"/load/top"_qs)));
    // Each round adds the frame and then the top page, so round 0 fills places 0 and 1, and round
    // 1 places 2 and 3.
    QCOMPARE(completions.size(), 4);
    for (int round = 0; round < 2; ++round) {
        const TCompletion& frame = completions[2 * round];
        const TCompletion& top = completions[2 * round + 1];
        QCOMPARE(frame.Url, FServer.Url(u"/load/frame"_qs));
        QVERIFY(!frame.TopDocument);
        QCOMPARE(top.Url, FServer.Url(u"/load/top"_qs));
        QVERIFY(top.TopDocument);
        // The frame belongs to the load of the top document it was loaded in.
        QCOMPARE(frame.Load, top.Load);
        QCOMPARE(top.Text.LoadId, top.Load);
        QVERIFY(top.Text.Text.contains(u"top<IFRAME"_qs));
    }
    // Places 1 and 3 are the same address loaded twice. The second load has the higher number, so
    // the two visits can be told apart where the address cannot do it.
    QVERIFY(completions[3].Load > completions[1].Load);
}

// The page makes way for the next one as soon as it has loaded, and keeps its process busy
// meanwhile, so the text of its completion is often asked for once the next load has begun.
void TestWebBrowser::textOfAReplacedPageBelongsToNoLoad()
{
    FServer.AddPage(u"/onward/final"_qs, "<html><body>final</body></html>");
    // The timer runs just after the load event. It asks for the next page and then loops for 300
    // ms, during which the page cannot answer, so the read made in the completion handler is still
    // waiting while the next load sets in.
    FServer.AddPage(u"/onward/"_qs,
                    "<html><body>stub<script>window.addEventListener('load', function () {"
                    "  setTimeout(function () {"
                    "    location.replace('/onward/final');"
                    "    var until = Date.now() + 300;"
                    "    while (Date.now() < until) {}"
                    "  }, 0);"
                    "});</script></body></html>");
    QList<TCompletion> completions;
    connect(FBrowser.get(), &TWebBrowser::PageCompleted, this,
            [&](const QString& url, bool topDocument, quint64 load) {
                completions.append({url, topDocument, load, FBrowser->CompletedPageText()});
            });
    FBrowser->Navigate(FServer.Url(u"/onward/"_qs));
    const QString final = FServer.Url(u"/onward/final"_qs);
    // How many completions come is left open here, so the wait is for the last address and not for
    // a number.
    QTRY_VERIFY_WITH_TIMEOUT(!completions.isEmpty() && completions.last().Url == final, LoadLimit);
    const TCompletion& last = completions.last();
    // Nothing replaces the final page, so its text must name its load; 0 will not do here.
    QCOMPARE(last.Text.LoadId, last.Load);
    QVERIFY(last.Text.Text.contains(u"final"_qs));
    for (const TCompletion& completion : completions) {
        QVERIFY(completion.TopDocument);
        // A text said to be read for a load is that load's document's, whenever it came.
        if (completion.Text.LoadId != 0) {
            QCOMPARE(completion.Text.LoadId, completion.Load);
            QVERIFY2(
                completion.Text.Text.contains(completion.Url == final ? u"final"_qs : u"stub"_qs),
                qPrintable(completion.Url));
        }
        // Numbers grow from load to load, so a completion of the first page can never pass for one
        // of the final page.
        if (completion.Url != final)
            QVERIFY(completion.Load < last.Load);
    }
}

void TestWebBrowser::history()
{
    FServer.AddPage(u"/first"_qs, "<html><body>first</body></html>");
    FServer.AddPage(u"/second"_qs, "<html><body>second</body></html>");
    const QString first = FServer.Url(u"/first"_qs);
    const QString second = FServer.Url(u"/second"_qs);
    QVERIFY(Load(first));
    QVERIFY(Load(second));
    // Made after both loads, so the list starts empty and holds only what the three steps below
    // bring.
    QSignalSpy completed(FBrowser.get(), &TWebBrowser::PageCompleted);
    FBrowser->GoBack();
    // Each step is awaited before the next is taken. The whole list is compared, so a step that
    // completed under another address would fail as well.
    QTRY_COMPARE_WITH_TIMEOUT(Urls(completed), QStringList{first}, LoadLimit);
    FBrowser->GoForward();
    QTRY_COMPARE_WITH_TIMEOUT(Urls(completed), (QStringList{first, second}), LoadLimit);
    FBrowser->Refresh();
    QTRY_COMPARE_WITH_TIMEOUT(Urls(completed), (QStringList{first, second, second}), LoadLimit);
    QCOMPARE(FBrowser->LocationURL(), second);
    // Once for the first load, once for going forward and once for the refresh.
    QCOMPARE(FServer.Requested().count(u"/second"_qs), 3);
}

void TestWebBrowser::endlessPage()
{
    FServer.AddEndlessPage(u"/endless"_qs, "<html><body><p>first part</p>");
    QSignalSpy completed(FBrowser.get(), &TWebBrowser::PageCompleted);
    FBrowser->Navigate(FServer.Url(u"/endless"_qs));
    QTRY_VERIFY_WITH_TIMEOUT(FServer.Requested().contains(u"/endless"_qs), LoadLimit);
    // The part that has arrived can be read while the rest is outstanding. Until there is a
    // document the read raises, which counts as another try.
    QTRY_VERIFY_WITH_TIMEOUT(
        [this] {
            try {
                return FBrowser->RootElementOuterHtml().contains(u"first part");
            } catch (const TError&) {
                return false;
            }
        }(),
        LoadLimit);
    // The page can be read but has not finished, so nothing may have completed yet.
    QVERIFY(completed.isEmpty());

    // A stopped load reports nothing; the browser goes on with the next page.
    FBrowser->Stop();
    FServer.AddPage(u"/next"_qs, "<html><body>next</body></html>");
    QVERIFY(Load(FServer.Url(u"/next"_qs)));
    // The spy has listened since before the endless page, so the single entry also shows that
    // stopping it reported nothing.
    QCOMPARE(Urls(completed), QStringList{FServer.Url(u"/next"_qs)});
}

// The next page is asked for while the last one still loads, and comes only once that one
// has finished: the engine then announces neither the start nor the end of the next load,
// which completes all the same, as a load of its own.
void TestWebBrowser::navigationOvertakingAFinishingPageCompletes()
{
    const QString slow = FServer.Url(u"/overtaken/slow"_qs);
    const QString next = FServer.Url(u"/overtaken/next"_qs);
    FServer.AddEndlessPage(u"/overtaken/slow"_qs, "<html><body><p>slow</p>");
    FServer.AddPage(u"/overtaken/next"_qs, "<html><body><p>next</p></body></html>");
    // The request for the next page is to reach the server and wait there, which lets the test
    // decide when the answer comes.
    FServer.HoldPage(u"/overtaken/next"_qs);
    QList<TCompletion> completions;
    connect(FBrowser.get(), &TWebBrowser::PageCompleted, this,
            [&](const QString& url, bool topDocument, quint64 load) {
                completions.append({url, topDocument, load, FBrowser->CompletedPageText()});
            });
    FBrowser->Navigate(slow);
    // The slow page has to be the current document before the next one is asked for; otherwise it
    // would simply be dropped and never finish.
    QTRY_VERIFY_WITH_TIMEOUT(
        [this] {
            try {
                return FBrowser->RootElementOuterHtml().contains(u"<P>slow</P>");
            } catch (const TError&) {
                return false;
            }
        }(),
        LoadLimit);
    FBrowser->Navigate(next);
    // Only when this request is waiting at the server may the slow page end. Then it finishes
    // while the next navigation is already under way.
    QTRY_VERIFY_WITH_TIMEOUT(FServer.Requested().contains(u"/overtaken/next"_qs), LoadLimit);
    FServer.EndEndlessPages("</body></html>");
    // The slow page must have completed before the other is released, which fixes the order the
    // loop below expects.
    QTRY_COMPARE_WITH_TIMEOUT(completions.size(), 1, LoadLimit);
    FServer.ReleasePage(u"/overtaken/next"_qs);
    QTRY_COMPARE_WITH_TIMEOUT(completions.size(), 2, LoadLimit);
    // Each document completed once, as its own load: a kill of either page is counted.
    for (int i = 0; i < 2; ++i) {
        const TCompletion& completion = completions[i];
        QCOMPARE(completion.Url, i == 0 ? slow : next);
        QVERIFY(completion.TopDocument);
        QVERIFY(completion.Text.Text.contains(i == 0 ? u"<P>slow</P>"_qs : u"<P>next</P>"_qs));
        // The text must carry the number of its own load, though the second load was asked for
        // before the first had ended.
        QCOMPARE(completion.Text.LoadId, completion.Load);
    }
    QVERIFY(completions[1].Load > completions[0].Load);
    // Time for a stray third completion to arrive, which waiting for a count of two would miss.
    QTest::qWait(500);
    QCOMPARE(completions.size(), 2);
}

void TestWebBrowser::hugePage()
{
    QByteArray html = "<html><body><table>";
    for (int row = 0; row < 80000; ++row)
        html += "<tr><td class=c>row " + QByteArray::number(row) + " &amp; more</td></tr>";
    html += "</table><p>end</p></body></html>";
    // Makes sure the page is as large as the test needs: a row takes 42 to 46 bytes, so 80000 rows
    // come to more than 3.3 million.
    QVERIFY(html.size() > 3'000'000);
    FServer.AddPage(u"/huge"_qs, html);
    QVERIFY(Load(FServer.Url(u"/huge"_qs)));
    const QString text = FBrowser->RootElementOuterHtml();
    // The last row and the very end prove that the text came whole. It is not compared with the
    // source, because the parser adds a TBODY around the rows.
    QVERIFY(text.contains(u"<TR><TD class=c>row 79999 &amp; more</TD></TR>"));
    QVERIFY(text.endsWith(u"<P>end</P></BODY></HTML>"));
}

void TestWebBrowser::silentModeKeepsPageDialogs()
{
    FServer.AddPage(u"/dialogs"_qs, "<html><body><script>"
                                    "function fail() { throw new Error('broken on purpose'); }"
                                    "function tell() { alert('from the game'); }"
                                    "</script></body></html>");
    QVERIFY(Load(FServer.Url(u"/dialogs"_qs)));
    // Has to exist before the first box appears: an alert holds up the page until someone answers
    // it.
    TMessageBoxCloser closer;

    FBrowser->SetSilent(true);
    // The broken script runs before the alert. The first box shown is then the alert, which proves
    // that the error was kept quiet while the page's own dialog still came through.
    FBrowser->Navigate(u"javascript:fail()"_qs);
    FBrowser->Navigate(u"javascript:tell()"_qs);
    QTRY_COMPARE_WITH_TIMEOUT(closer.Shown.size(), 1, LoadLimit);
    QVERIFY(closer.Shown[0].Text.contains(u"from the game"));

    FBrowser->SetSilent(false);
    // The same error with silent mode off brings the second box.
    FBrowser->Navigate(u"javascript:fail()"_qs);
    QTRY_COMPARE_WITH_TIMEOUT(closer.Shown.size(), 2, LoadLimit);
    QVERIFY(closer.Shown[1].Text.contains(u"broken on purpose"));
}

void TestWebBrowser::statusTextFromHoveredLink()
{
    // Without a margin the block link covers the area from 0, 0 to 400, 300, so the position of
    // the mouse below needs no measuring.
    FServer.AddPage(u"/link"_qs,
                    "<html><body style='margin:0'>"
                    "<a href='/target/' style='display:block;width:400px;height:300px'>x</a>"
                    "</body></html>");
    QSignalSpy status(FBrowser.get(), &TWebBrowser::StatusTextChanged);
    QVERIFY(Load(FServer.Url(u"/link"_qs)));
    QVERIFY(!status.isEmpty());
    // Loading has already set status texts; they are dropped so that what is found below comes
    // from the hovering.
    status.clear();
    // The page is drawn by a widget inside the view, which the view names as its focus proxy.
    // Mouse events have to go there to reach the page.
    QWidget* surface = FBrowser->focusProxy();
    QVERIFY(surface);
    QTest::mouseMove(surface, QPoint(100, 100));
    // The status shows the full address, though the link gives only /target/.
    QTRY_VERIFY_WITH_TIMEOUT(Urls(status).contains(FServer.Url(u"/target/"_qs)), LoadLimit);
}

void TestWebBrowser::loadFailedNamesTheUrl()
{
    QTcpServer closed;
    QVERIFY(closed.listen(QHostAddress::LocalHost));
    const QString url = QStringLiteral("http://127.0.0.1:%1/refused/").arg(closed.serverPort());
    closed.close();
    QSignalSpy failed(FBrowser.get(), &TWebBrowser::LoadFailed);
    QVERIFY(Load(url));
    // Load() succeeded because a failed load completes too, so only this signal tells the failure
    // apart, and it comes once.
    QCOMPARE(Urls(failed), QStringList{url});
    FServer.AddPage(u"/fine"_qs, "<html><body>fine</body></html>");
    QVERIFY(Load(FServer.Url(u"/fine"_qs)));
    // Still the one from before: a page that loads well adds no failure.
    QCOMPARE(failed.size(), 1);
}

// Entries that would open a window, a tab or a download the program never makes are gone;
// "View page source" opens the program's own window.
void TestWebBrowser::contextMenuKeepsWorkingEntries()
{
    // Built by hand from the browser's own actions, so that the entries and separators are known
    // exactly and no menu has to be opened.
    QMenu menu;
    menu.addAction(FBrowser->pageAction(QWebEnginePage::Back));
    menu.addAction(FBrowser->pageAction(QWebEnginePage::Forward));
    menu.addSeparator();
    menu.addAction(FBrowser->pageAction(QWebEnginePage::OpenLinkInNewWindow));
    menu.addAction(FBrowser->pageAction(QWebEnginePage::OpenLinkInNewTab));
    menu.addAction(FBrowser->pageAction(QWebEnginePage::DownloadLinkToDisk));
    menu.addSeparator();
    menu.addAction(FBrowser->pageAction(QWebEnginePage::Copy));
    menu.addSeparator();
    menu.addAction(FBrowser->pageAction(QWebEnginePage::SavePage));
    menu.addAction(FBrowser->pageAction(QWebEnginePage::ViewSource));
    menu.addSeparator();
    menu.addAction(FBrowser->pageAction(QWebEnginePage::InspectElement));

    FBrowser->KeepWorkingEntries(menu);
    const QList<QAction*> actions = menu.actions();
    // Of thirteen entries six remain. Two groups lose all they had, and their separators go with
    // them, so that no two separators meet and none ends the menu.
    QCOMPARE(actions.size(), 6);
    QCOMPARE(actions.at(0), FBrowser->pageAction(QWebEnginePage::Back));
    QCOMPARE(actions.at(1), FBrowser->pageAction(QWebEnginePage::Forward));
    QVERIFY(actions.at(2)->isSeparator());
    QCOMPARE(actions.at(3), FBrowser->pageAction(QWebEnginePage::Copy));
    QVERIFY(actions.at(4)->isSeparator());
    // Not the engine's own action but one that stands in its place, hence the check by object name
    // and not by pageAction().
    QAction* viewSource = actions.at(5);
    QCOMPARE(viewSource->objectName(), QStringLiteral("ActViewPageSource"));
    QSignalSpy requested(FBrowser.get(), &TWebBrowser::PageSourceRequested);
    // Choosing the entry only raises the signal; opening a window is left to whoever listens.
    viewSource->trigger();
    QCOMPARE(requested.size(), 1);
}

// A renderer that dies under a page is told and the page loaded again, once: a page that
// kills it every time is not loaded over and over.
void TestWebBrowser::crashedRendererReloadsOnce()
{
    FServer.AddPage(u"/crashing"_qs, "<html><body>crashing</body></html>");
    const QString url = FServer.Url(u"/crashing"_qs);
    QVERIFY(Load(url));
    // Both spies are made after the first load, so a completion found below is that of the reload.
    QSignalSpy status(FBrowser.get(), &TWebBrowser::StatusTextChanged);
    QSignalSpy completed(FBrowser.get(), &TWebBrowser::PageCompleted);
    // The process is asked for at each call, since the reloaded page runs in a new one. A number
    // of 0 means no process and must not reach kill(), which would then signal the test's own
    // process group.
    const auto endRenderer = [this] {
        const qint64 process = FBrowser->page()->renderProcessPid();
        return process > 0 && ::kill(static_cast<pid_t>(process), SIGKILL) == 0;
    };
    // Looks through all texts so far, as later ones may already have replaced the message.
    const auto told = [&status](const QString& part) {
        for (const QList<QVariant>& arguments : status)
            if (arguments.at(0).toString().contains(part))
                return true;
        return false;
    };
    QVERIFY(endRenderer());
    QTRY_VERIFY_WITH_TIMEOUT(told(QStringLiteral("crashed the browser; it is loaded again")),
                             LoadLimit);
    QTRY_VERIFY_WITH_TIMEOUT(Urls(completed).contains(url), LoadLimit);
    // The first load and one reload.
    QCOMPARE(FServer.Requested().count(u"/crashing"_qs), 2);

    // The reloaded page succeeded, so the next crash is a new one and reloads again ...
    completed.clear();
    // The list was emptied just before, so the wait below cannot be satisfied by the completion of
    // the first reload.
    QVERIFY(endRenderer());
    QTRY_VERIFY_WITH_TIMEOUT(Urls(completed).contains(url), LoadLimit);
    QCOMPARE(FServer.Requested().count(u"/crashing"_qs), 3);
}

int main(int argc, char* argv[])
{
    // For the superuser this puts a switch into the environment that the engine's processes need
    // from their start, so it comes before anything that could launch them.
    PrepareBrowserEngine();
    QApplication app(argc, argv);
    TestWebBrowser test;
    return QTest::qExec(&test, argc, argv);
}

#include "TestWebBrowser.moc"
