/*
 * Takes the cube run from its inventory dialog to the last recycle request without loading a web
 * page. The run gets the page as text, and its navigation callback hands each link to FNavigate,
 * where a case records it and may step in. A driver set up before the start answers the inventory
 * dialog; the ticked links then go out one by one, with a pause of CubeDelay between them. Cases
 * keep the event loop running until Active() turns false, and cleanup fails a case that leaves a
 * run going.
 */
#include "MemorySecretStore.h"
#include "ModalWindows.h"
#include "core/settings/Settings.h"
#include "gui/inventory/CubeRun.h"
#include "gui/inventory/DlgCubeProgress.h"
#include "gui/inventory/DlgInventory.h"
#include "widgets/ListView.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

namespace {

// Has no final slash, because the links of the page begin with one, as in /char/5/recycle/11/.
const QString SiteRoot = QStringLiteral("http://127.0.0.1:8080");

// Ticks the rows whose name is in the list, then presses the OK button. It goes through the rows
// from top to bottom, so the order of the names given has no effect, and a name that no row bears
// is passed over silently.
void TickAndConfirm(TDlgInventory& dialog, const QStringList& names)
{
    auto* list = dialog.findChild<TListView*>("LvInventory");
    for (int i = 0; i < list->RowCount(); ++i) {
        if (names.contains(list->Row(i)->text(0)))
            list->Row(i)->setCheckState(0, Qt::Checked);
    }
    QTest::mouseClick(dialog.findChild<QPushButton*>("BtnOK"), Qt::LeftButton);
}

// Every request the run makes, when it was made, and what the progress window showed then.
struct TRequests
{
    // The clock starts here, before the run does. The cases use the differences between the times,
    // not the times themselves.
    explicit TRequests(QWidget* owner) : Owner(owner) { Clock.start(); }

    void operator()(const QString& url)
    {
        Times << Clock.elapsed();
        Urls << url;
        // Looked up anew at each request, since the window comes and goes with the run. "none"
        // stands both for no window and for a hidden one.
        auto* progress = Owner->findChild<TDlgCubeProgress*>();
        Progress << (progress && progress->isVisible()
                         ? progress->findChild<QLabel*>("LblCount")->text()
                         : QStringLiteral("none"));
    }

    // Not owned, but used at each request, so no request may arrive once the owner has been
    // destroyed.
    QWidget* Owner;
    QElapsedTimer Clock;
    // The three lists grow together, so an index means the same request in each of them.
    QStringList Urls;
    QList<qint64> Times;
    QStringList Progress;
};

} // namespace

class TestCubeRun : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void fiveItemsShowProgress();
    void tickingEveryItemRecyclesExactlyItsOwn_data();
    void tickingEveryItemRecyclesExactlyItsOwn();
    void twoItemsWithoutProgress();
    void pageWithoutCubeRequestsNothing();
    void cancelRequestsNothing();
    void pageWithoutItemsShowsNothing();
    void delayBroughtIntoRange_data();
    void delayBroughtIntoRange();
    void secondStartDuringRunIsIgnored();
    void inventoryListLoadsItsPageFirst_data();
    void inventoryListLoadsItsPageFirst();
    void ownerClosedDuringRunEndsIt();
    void stopDuringPauseEndsRunAtOnce();
    void stopWhileDialogIsOpen();
    void progressWindowStopsRun_data();
    void progressWindowStopsRun();
    void statusCountsEveryRun_data();
    void statusCountsEveryRun();
    void failedLinkStopsRun_data();
    void failedLinkStopsRun();

private:
    void Run(const QString& page, TRequests& requests);
    void VerifyPacing(const TRequests& requests, qint64 delay);

    std::unique_ptr<QTemporaryDir> FFolder;
    std::unique_ptr<TMemorySecretStore> FSecrets;
    std::unique_ptr<TSettings> FSettings;
    std::unique_ptr<QWidget> FOwner;
    std::unique_ptr<TCubeRun> FRun;
    // The callback given to the run reads this member at the time of the call, so a case can set
    // its own handler after init has created the run.
    std::function<void(const QString&)> FNavigate;
    // The texts the run reported for the status bar, oldest first.
    QStringList FStatus;
    QString FPage;
    int FFocusCalls = 0;
};

void TestCubeRun::init()
{
    FFolder = std::make_unique<QTemporaryDir>();
    QVERIFY(FFolder->isValid());
    FSecrets = std::make_unique<TMemorySecretStore>();
    FSettings = std::make_unique<TSettings>(FFolder->filePath("QuillmoorLogger"), *FSecrets);
    FSettings->ReadValues();
    // Column 0 holds the names, and the requests follow the order of the rows. The sort therefore
    // settles the order of links that the cases expect.
    FSettings->InventoryScreenSortColumn = 0;
    FSettings->InventoryScreenSortDescending = false;
    // Keeps the cases quick, while not going below the 200 ms that a run keeps to in any case, as
    // delayBroughtIntoRange checks.
    FSettings->CubeDelay = 200;
    FOwner = std::make_unique<QWidget>();
    QFile file(QFINDTESTDATA("InventoryPage.html"));
    QVERIFY(file.open(QIODevice::ReadOnly));
    FPage = QString::fromUtf8(file.readAll());
    FFocusCalls = 0;
    FStatus.clear();
    // Drops the handler of the case before, whose captured locals are gone. A case has to set its
    // own before a request is made, as calling an empty std::function throws.
    FNavigate = nullptr;
    FRun = std::make_unique<TCubeRun>(
        FOwner.get(), *FSettings, [this](const QString& url) { FNavigate(url); },
        [this] { ++FFocusCalls; }, [this](const QString& text) { FStatus << text; });
}

void TestCubeRun::cleanup()
{
    // Noted first and checked last: a failing QVERIFY returns at once and would skip the two
    // resets. The run goes before the owner, to which it holds a pointer.
    const bool active = FRun->Active();
    FRun.reset();
    FOwner.reset();
    QVERIFY(!active);
}

// Starts a run and waits until it is over.
void TestCubeRun::Run(const QString& page, TRequests& requests)
{
    // The handler refers to the caller's record, so that record has to live until the run is over.
    FNavigate = [&requests](const QString& url) { requests(url); };
    FRun->Start(page, SiteRoot);
    // The pauses of the run need the event loop, which this wait keeps going. The limit lies far
    // above what the longest run here takes.
    QTRY_VERIFY_WITH_TIMEOUT(!FRun->Active(), 120000);
}

// Checks that neighbouring requests lie at least the delay apart. There is no upper bound, as a
// busy machine may add to a pause. With fewer than two requests there is no gap, and the check
// passes.
void TestCubeRun::VerifyPacing(const TRequests& requests, qint64 delay)
{
    for (int i = 1; i < requests.Times.size(); ++i) {
        const qint64 gap = requests.Times.at(i) - requests.Times.at(i - 1);
        QVERIFY2(gap >= delay,
                 qPrintable(QString("request %1 came %2 ms after the one before").arg(i).arg(gap)));
    }
}

void TestCubeRun::fiveItemsShowProgress()
{
    TEachShown<TDlgInventory> driver([](TDlgInventory& dialog) {
        TickAndConfirm(dialog,
                       {"Ashwood Bow", "Bronze Helm", "Cracked Shield", "Dusty Tome", "Flint Axe"});
    });
    TRequests requests(FOwner.get());
    Run(FPage, requests);

    // One run asks once: a second dialog would count here too.
    QCOMPARE(driver.Shown, 1);
    QCOMPARE(requests.Urls,
             QStringList({SiteRoot + "/char/5/recycle/11/", SiteRoot + "/char/5/recycle/12/",
                          SiteRoot + "/char/5/recycle/13/", SiteRoot + "/char/5/recycle/14/",
                          SiteRoot + "/char/5/recycle/15/"}));
    // The label is read while a request is being made and counts those sent before it, so the
    // first of five sees 0/5 and the last sees 4/5, not 5/5.
    QCOMPARE(requests.Progress, QStringList({"0/5", "1/5", "2/5", "3/5", "4/5"}));
    VerifyPacing(requests, 200);
    QVERIFY(!FOwner->findChild<TDlgCubeProgress*>());
    // The focus callback comes once for the run, not once for each request.
    QCOMPARE(FFocusCalls, 1);
}

void TestCubeRun::tickingEveryItemRecyclesExactlyItsOwn_data()
{
    QTest::addColumn<QString>("lines");
    QTest::addColumn<QStringList>("links");
    QTest::addColumn<QStringList>("untickable");
    // Each row of the dialog as its name and the link it would recycle.
    QTest::addColumn<QStringList>("rows");
    // Builds one item in the markup of the inventory page. An empty value leaves out the worth and
    // its marker, and an empty link leaves out the anchor, so a row of test data can spoil just
    // one item between two whole ones.
    const auto line = [](const QString& name, const QString& value, const QString& link) {
        QString text = "<LI><B>" + name + "</B> <SPAN><SPAN class=lootType-com>[C]</SPAN></SPAN>";
        if (!value.isEmpty())
            text += " worth <SPAN class=lootValue>" + value + "</SPAN> gold,";
        text += " weighing <SPAN class=lootWeight>3</SPAN>";
        if (!link.isEmpty())
            text += " <A href=\"" + link + "\">Recycle</A>";
        return text + "</LI>\n";
    };
    const QString first = line("Ashwood Bow", "10", "/char/5/recycle/1/");
    const QString last = line("Bronze Helm", "20", "/char/5/recycle/3/");
    // The list shows the rows by name.
    QTest::newRow("item without a link in the middle")
        << first + line("Cracked Shield", "30", QString()) + last
        << QStringList{"/char/5/recycle/1/", "/char/5/recycle/3/"} << QStringList{"Cracked Shield"}
        << QStringList{"Ashwood Bow /char/5/recycle/1/", "Bronze Helm /char/5/recycle/3/",
                       "Cracked Shield "};
    // An item without the value markers is not listed at all: two rows remain, and link 2 is not
    // requested.
    QTest::newRow("item without value markers in the middle")
        << first + line("Cracked Shield", QString(), "/char/5/recycle/2/") + last
        << QStringList{"/char/5/recycle/1/", "/char/5/recycle/3/"} << QStringList{}
        << QStringList{"Ashwood Bow /char/5/recycle/1/", "Bronze Helm /char/5/recycle/3/"};
    // Cracked Shield stands second on the page but last by name, so the links go out as 1, 3, 2.
    QTest::newRow("every item whole")
        << first + line("Cracked Shield", "30", "/char/5/recycle/2/") + last
        << QStringList{"/char/5/recycle/1/", "/char/5/recycle/3/", "/char/5/recycle/2/"}
        << QStringList{}
        << QStringList{"Ashwood Bow /char/5/recycle/1/", "Bronze Helm /char/5/recycle/3/",
                       "Cracked Shield /char/5/recycle/2/"};
}

// Whatever the page leaves out for one item, ticking every row recycles each item's own
// link once, never another item's and never the site's root.
void TestCubeRun::tickingEveryItemRecyclesExactlyItsOwn()
{
    QFETCH(QString, lines);
    QFETCH(QStringList, links);
    QFETCH(QStringList, untickable);
    QFETCH(QStringList, rows);
    QString page = FPage;
    // Replaces the items from the first one up to the end of the list. The text around them stays,
    // including what the run needs to find the cube and the list.
    const qsizetype start = page.indexOf("<LI>");
    page.replace(start, page.indexOf("</UL>") - start, lines);
    QStringList withoutCheckBox;
    QStringList shown;
    TEachShown<TDlgInventory> driver([&withoutCheckBox, &shown](TDlgInventory& dialog) {
        auto* list = dialog.findChild<TListView*>("LvInventory");
        for (int i = 0; i < list->RowCount(); ++i) {
            QTreeWidgetItem* row = list->Row(i);
            // Column 4 holds the link, so the pair shows whether a name has kept its own link or
            // taken over a neighbour's.
            shown << row->text(0) + ' ' + TListView::SubItem(*row, 4);
            // A row lacks a check box when it cannot be ticked by the user or has no check state
            // to draw; either counts here.
            if (!(row->flags() & Qt::ItemIsUserCheckable) ||
                !row->data(0, Qt::CheckStateRole).isValid())
                withoutCheckBox << row->text(0);
            // Ticked by code even where no box is shown, which must not turn a missing link into a
            // request.
            row->setCheckState(0, Qt::Checked);
        }
        QTest::mouseClick(dialog.findChild<QPushButton*>("BtnOK"), Qt::LeftButton);
    });
    TRequests requests(FOwner.get());
    Run(page, requests);

    QStringList expected;
    for (const QString& link : links)
        expected << SiteRoot + link;
    QCOMPARE(shown, rows);
    QCOMPARE(requests.Urls, expected);
    QCOMPARE(withoutCheckBox, untickable);
}

void TestCubeRun::twoItemsWithoutProgress()
{
    TEachShown<TDlgInventory> driver([](TDlgInventory& dialog) {
        // Two items bring up no progress window, while five do. The names are given in reverse,
        // yet the links follow the rows: 12 before 14.
        TickAndConfirm(dialog, {"Dusty Tome", "Bronze Helm"});
    });
    TRequests requests(FOwner.get());
    Run(FPage, requests);

    QCOMPARE(requests.Urls, QStringList({"http://127.0.0.1:8080/char/5/recycle/12/",
                                         "http://127.0.0.1:8080/char/5/recycle/14/"}));
    QCOMPARE(requests.Progress, QStringList({"none", "none"}));
    VerifyPacing(requests, 200);
    QVERIFY(!FOwner->findChild<TDlgCubeProgress*>());
}

void TestCubeRun::pageWithoutCubeRequestsNothing()
{
    QString page = FPage;
    // Takes the cube out of the inventory. The dialog still opens, but its button reads just "OK"
    // and pressing it sends nothing.
    page.replace("Loot Transmutation Cube", "Old Sack");
    QString okText;
    TEachShown<TDlgInventory> driver([&okText](TDlgInventory& dialog) {
        auto* ok = dialog.findChild<QPushButton*>("BtnOK");
        okText = ok->text();
        QTest::mouseClick(ok, Qt::LeftButton);
    });
    TRequests requests(FOwner.get());
    Run(page, requests);

    QCOMPARE(driver.Shown, 1);
    QCOMPARE(okText, QString("OK"));
    QVERIFY(requests.Urls.isEmpty());
    QCOMPARE(FFocusCalls, 1);
}

void TestCubeRun::cancelRequestsNothing()
{
    TEachShown<TDlgInventory> driver([](TDlgInventory& dialog) {
        QTest::mouseClick(dialog.findChild<QPushButton*>("BtnSelectWeight9"), Qt::LeftButton);
        // Makes sure that there are ticks for Cancel to discard; with none, the case would prove
        // nothing.
        QVERIFY(dialog.GetCheckedCount() > 0);
        QTest::mouseClick(dialog.findChild<QPushButton*>("BtnCancel"), Qt::LeftButton);
    });
    TRequests requests(FOwner.get());
    Run(FPage, requests);

    QCOMPARE(driver.Shown, 1);
    QVERIFY(requests.Urls.isEmpty());
    QCOMPARE(FFocusCalls, 1);
}

void TestCubeRun::pageWithoutItemsShowsNothing()
{
    QString page = FPage;
    // Removes the sentence that introduces the items, after which the run finds nothing to list.
    page.replace("currently carrying the following items:", "carrying nothing.");
    // No dialog is expected. Should one open all the same, it is dismissed, so that the case fails
    // by its count and does not hang.
    TEachShown<TDlgInventory> driver([](TDlgInventory& dialog) { dialog.reject(); });
    TRequests requests(FOwner.get());
    Run(page, requests);
    // A dialog shown on its own, without a loop of its own, would be handed over here.
    QCoreApplication::processEvents();

    QCOMPARE(driver.Shown, 0);
    QVERIFY(requests.Urls.isEmpty());
    // With no dialog shown, the focus callback is not called either.
    QCOMPARE(FFocusCalls, 0);
}

void TestCubeRun::delayBroughtIntoRange_data()
{
    QTest::addColumn<int>("cubeDelay");
    QTest::addColumn<int>("shortest");
    QTest::addColumn<int>("longest");

    // The bounds apply to the gap between two requests. A delay of 10 or -500 ms must be raised to
    // at least 200, with room up to 4000 for a slow machine. A delay of 600000 ms must be cut
    // below 60000 but stay at 5000 or more; left as it is, it would outlast the wait in Run.
    QTest::newRow("too short") << 10 << 200 << 4000;
    QTest::newRow("negative") << -500 << 200 << 4000;
    QTest::newRow("too long") << 600000 << 5000 << 60000;
}

void TestCubeRun::delayBroughtIntoRange()
{
    QFETCH(int, cubeDelay);
    QFETCH(int, shortest);
    QFETCH(int, longest);

    FSettings->CubeDelay = cubeDelay;
    TEachShown<TDlgInventory> driver([](TDlgInventory& dialog) {
        TickAndConfirm(dialog, {"Ashwood Bow", "Bronze Helm"});
    });
    TRequests requests(FOwner.get());
    Run(FPage, requests);

    QCOMPARE(requests.Urls.size(), 2);
    // Two items give exactly one gap to measure.
    const qint64 gap = requests.Times.at(1) - requests.Times.at(0);
    QVERIFY2(gap >= shortest && gap < longest, qPrintable(QString::number(gap)));
    // The record keeps what the file said; only the run brings it into range.
    QCOMPARE(FSettings->CubeDelay, cubeDelay);
}

void TestCubeRun::secondStartDuringRunIsIgnored()
{
    TEachShown<TDlgInventory> driver([](TDlgInventory& dialog) {
        TickAndConfirm(dialog, {"Ashwood Bow", "Bronze Helm", "Cracked Shield"});
    });
    TRequests requests(FOwner.get());
    bool nestedStarted = false;
    bool activeMeanwhile = false;
    QVERIFY(!FRun->Active());
    FNavigate = [&](const QString& url) {
        requests(url);
        // The nested start is tried once, after the first request; the later ones are just
        // recorded.
        if (requests.Urls.size() != 1)
            return;
        // The command started again while the run pauses between two requests.
        QTimer::singleShot(20, FOwner.get(), [&] {
            // These flags are checked after the run. Otherwise the case would pass if the timer
            // had not fired, or had fired when the run was already over.
            nestedStarted = true;
            activeMeanwhile = FRun->Active();
            FRun->Start(FPage, SiteRoot);
            // Nor does the list command take the browser off to the inventory page.
            FRun->ListInventory(
                SiteRoot + "/char/5/", SiteRoot + "/char/5/inventory/", [this] { return FPage; },
                SiteRoot + "/");
            QVERIFY(!FRun->InventoryAwaited());
        });
    };
    FRun->Start(FPage, SiteRoot);
    QTRY_VERIFY_WITH_TIMEOUT(!FRun->Active(), 120000);

    QVERIFY(nestedStarted);
    QVERIFY(activeMeanwhile);
    // The nested start opened no second dialog, and the links below show that it neither added a
    // request nor repeated one.
    QCOMPARE(driver.Shown, 1);
    QCOMPARE(requests.Urls,
             QStringList({SiteRoot + "/char/5/recycle/11/", SiteRoot + "/char/5/recycle/12/",
                          SiteRoot + "/char/5/recycle/13/"}));
    VerifyPacing(requests, 200);
    QCOMPARE(FFocusCalls, 1);
}

void TestCubeRun::inventoryListLoadsItsPageFirst_data()
{
    QTest::addColumn<QString>("document");
    QTest::addColumn<bool>("onThePage");
    QTest::newRow("another page") << SiteRoot + "/char/5/" << false;
    // The address has to match as a whole: the inventory of character 6 does not pass for that of
    // character 5.
    QTest::newRow("another character's inventory") << SiteRoot + "/char/6/inventory/" << false;
    QTest::newRow("the inventory page") << SiteRoot + "/char/5/inventory/" << true;
    QTest::newRow("the inventory page, scheme in capitals")
        << "HTTP://127.0.0.1:8080/char/5/inventory/" << true;
}

void TestCubeRun::inventoryListLoadsItsPageFirst()
{
    QFETCH(QString, document);
    QFETCH(bool, onThePage);
    TEachShown<TDlgInventory> driver(
        [](TDlgInventory& dialog) { TickAndConfirm(dialog, {"Ashwood Bow"}); });
    TRequests requests(FOwner.get());
    FNavigate = [&requests](const QString& url) { requests(url); };
    int pageReads = 0;
    const QString inventory = SiteRoot + "/char/5/inventory/";
    // The page is handed over as a function, and counting its calls shows that the text is read
    // just when the browser is already on the inventory page.
    const auto pageText = [&] {
        ++pageReads;
        return FPage;
    };
    // The checks follow without a wait. With one item ticked the request needs no pause before it,
    // and on another page the call just sends the browser to the inventory.
    FRun->ListInventory(document, inventory, pageText, SiteRoot + "/");

    QCOMPARE(FFocusCalls, 1);
    QCOMPARE(FRun->InventoryAwaited(), !onThePage);
    if (onThePage) {
        QCOMPARE(pageReads, 1);
        QCOMPARE(driver.Shown, 1);
        // The site base's final "/" is not doubled in the links.
        QCOMPARE(requests.Urls, QStringList{SiteRoot + "/char/5/recycle/11/"});
        QVERIFY(!FRun->TakeAwaitedPage());
    } else {
        QCOMPARE(pageReads, 0);
        QCOMPARE(driver.Shown, 0);
        QCOMPARE(requests.Urls, QStringList{inventory});
        // The next completed page is the one waited for, and only that one.
        QVERIFY(FRun->TakeAwaitedPage());
        QVERIFY(!FRun->InventoryAwaited());
        QVERIFY(!FRun->TakeAwaitedPage());
    }
}

void TestCubeRun::ownerClosedDuringRunEndsIt()
{
    TEachShown<TDlgInventory> driver([](TDlgInventory& dialog) {
        TickAndConfirm(dialog, {"Ashwood Bow", "Bronze Helm", "Cracked Shield"});
    });
    TRequests requests(FOwner.get());
    // Turns null by itself when the window is destroyed. Once the owner is gone there is nothing
    // left to search for the window.
    QPointer<TDlgCubeProgress> progress;
    auto navigate = [&](const QString& url) {
        requests(url);
        progress = FOwner->findChild<TDlgCubeProgress*>();
        // The owner is destroyed from a timer, after the navigation callback has returned, so that
        // it falls into the pause before the second request.
        QTimer::singleShot(20, FOwner.get(), [this] { FOwner.reset(); });
    };
    FNavigate = navigate;
    FRun->Start(FPage, SiteRoot);
    QTRY_VERIFY_WITH_TIMEOUT(!FRun->Active(), 120000);

    QCOMPARE(requests.Urls, QStringList({SiteRoot + "/char/5/recycle/11/"}));
    QVERIFY(progress.isNull());
}

// The pause is a timer the run waits on: a stop ends it before the next request, long before
// the pause would have run out.
void TestCubeRun::stopDuringPauseEndsRunAtOnce()
{
    // Far longer than the 20 ms after which Stop is called, so the run is certain to be pausing at
    // that time.
    FSettings->CubeDelay = 5000;
    TEachShown<TDlgInventory> driver([](TDlgInventory& dialog) {
        TickAndConfirm(dialog, {"Ashwood Bow", "Bronze Helm", "Cracked Shield"});
    });
    TRequests requests(FOwner.get());
    auto navigate = [&](const QString& url) {
        requests(url);
        QTimer::singleShot(20, FOwner.get(), [this] { FRun->Stop(); });
    };
    QElapsedTimer clock;
    clock.start();
    FNavigate = navigate;
    FRun->Start(FPage, SiteRoot);
    QTRY_VERIFY_WITH_TIMEOUT(!FRun->Active(), 120000);

    // A run that sat out its first pause would need at least 5000 ms, so a shorter time shows that
    // the stop cut it off.
    QVERIFY2(clock.elapsed() < 5000, qPrintable(QString::number(clock.elapsed())));
    QCOMPARE(requests.Urls, QStringList({SiteRoot + "/char/5/recycle/11/"}));
    QVERIFY(!FOwner->findChild<TDlgCubeProgress*>());
    // A later run goes ahead as usual.
    FSettings->CubeDelay = 200;
    // Run puts in a new handler that does not call Stop, and the driver above is still there to
    // tick the same three items.
    TRequests again(FOwner.get());
    Run(FPage, again);
    QCOMPARE(again.Urls.size(), 3);
}

void TestCubeRun::stopWhileDialogIsOpen()
{
    // The driver neither confirms nor cancels, so it is Stop that closes the dialog. With one row
    // ticked, a dialog taken as confirmed would lead to a request.
    TEachShown<TDlgInventory> driver([this](TDlgInventory& dialog) {
        auto* list = dialog.findChild<TListView*>("LvInventory");
        list->Row(0)->setCheckState(0, Qt::Checked);
        FRun->Stop();
    });
    TRequests requests(FOwner.get());
    Run(FPage, requests);

    QCOMPARE(driver.Shown, 1);
    QVERIFY(requests.Urls.isEmpty());
    QVERIFY(!FOwner->findChild<TDlgInventory*>());
}

void TestCubeRun::progressWindowStopsRun_data()
{
    QTest::addColumn<QString>("how");
    QTest::newRow("Stop button") << QStringLiteral("button");
    QTest::newRow("Escape") << QStringLiteral("escape");
    QTest::newRow("close box") << QStringLiteral("close");
}

// However the player stops the run in its progress window, the links after the one just
// sent are never requested, the window goes, and the status bar says how many were sent.
void TestCubeRun::progressWindowStopsRun()
{
    QFETCH(QString, how);
    // Leaves ample time between the first request and the second for the window to be operated.
    FSettings->CubeDelay = 1000;
    TEachShown<TDlgInventory> driver([](TDlgInventory& dialog) {
        TickAndConfirm(dialog,
                       {"Ashwood Bow", "Bronze Helm", "Cracked Shield", "Dusty Tome", "Flint Axe"});
    });
    TRequests requests(FOwner.get());
    FNavigate = [&](const QString& url) {
        requests(url);
        // A timer of 0 ms fires when control is back in the event loop, so the window is operated
        // during the pause and not from inside the navigation callback.
        QTimer::singleShot(0, FOwner.get(), [this, how] {
            auto* progress = FOwner->findChild<TDlgCubeProgress*>();
            QVERIFY(progress);
            if (how == "button")
                QTest::mouseClick(progress->findChild<QPushButton*>("BtnStop"), Qt::LeftButton);
            else if (how == "escape")
                QTest::keyClick(progress, Qt::Key_Escape);
            else
                progress->close();
        });
    };
    FRun->Start(FPage, SiteRoot);
    QTRY_VERIFY_WITH_TIMEOUT(!FRun->Active(), 120000);

    QCOMPARE(requests.Urls, QStringList({SiteRoot + "/char/5/recycle/11/"}));
    QVERIFY(!FOwner->findChild<TDlgCubeProgress*>());
    // value() gives an empty text when no status was reported, where at() would fail on index -1.
    // One of the five links had been sent.
    QCOMPARE(FStatus.value(FStatus.size() - 1), TCubeRun::StoppedText(1, 5));
}

void TestCubeRun::statusCountsEveryRun_data()
{
    QTest::addColumn<QStringList>("names");
    QTest::addColumn<QStringList>("status");
    // The last request is reported as done and not as n of n, so a run of n items gives n texts:
    // one item gives DoneText(1) alone, and two give StatusText(1, 2) and then DoneText(2).
    QTest::newRow("one item") << QStringList{"Ashwood Bow"} << QStringList{TCubeRun::DoneText(1)};
    QTest::newRow("two items") << QStringList{"Ashwood Bow", "Bronze Helm"}
                               << QStringList{TCubeRun::StatusText(1, 2), TCubeRun::DoneText(2)};
    QTest::newRow("three items") << QStringList{"Ashwood Bow", "Bronze Helm", "Cracked Shield"}
                                 << QStringList{TCubeRun::StatusText(1, 3),
                                                TCubeRun::StatusText(2, 3), TCubeRun::DoneText(3)};
}

// Runs too short for a progress window tell their count all the same.
void TestCubeRun::statusCountsEveryRun()
{
    QFETCH(QStringList, names);
    QFETCH(QStringList, status);
    TEachShown<TDlgInventory> driver(
        [names](TDlgInventory& dialog) { TickAndConfirm(dialog, names); });
    TRequests requests(FOwner.get());
    Run(FPage, requests);
    QCOMPARE(requests.Urls.size(), names.size());
    QCOMPARE(FStatus, status);
}

void TestCubeRun::failedLinkStopsRun_data()
{
    QTest::addColumn<QString>("failed");
    QTest::addColumn<int>("requested");
    QTest::addColumn<QString>("status");
    // The failure names the item and its place in the run, here the first of three, and no further
    // link is requested.
    QTest::newRow("the link just sent")
        << SiteRoot + "/char/5/recycle/11/" << 1
        << TCubeRun::FailedText(QStringLiteral("Ashwood Bow"), 1, 3);
    // A frame or another page that fails is none of the run's business.
    QTest::newRow("another page") << SiteRoot + "/char/5/" << 3 << TCubeRun::DoneText(3);
}

void TestCubeRun::failedLinkStopsRun()
{
    QFETCH(QString, failed);
    QFETCH(int, requested);
    QFETCH(QString, status);
    // Gives the report of the failure time to arrive before the second request.
    FSettings->CubeDelay = 1000;
    TEachShown<TDlgInventory> driver([](TDlgInventory& dialog) {
        TickAndConfirm(dialog, {"Ashwood Bow", "Bronze Helm", "Cracked Shield"});
    });
    TRequests requests(FOwner.get());
    FNavigate = [&](const QString& url) {
        requests(url);
        // The failure is reported once, during the pause after the first request. In the second
        // row of the data the two later links then go out undisturbed.
        if (requests.Urls.size() == 1)
            QTimer::singleShot(0, FOwner.get(), [this, failed] { FRun->PageFailed(failed); });
    };
    FRun->Start(FPage, SiteRoot);
    QTRY_VERIFY_WITH_TIMEOUT(!FRun->Active(), 120000);

    QCOMPARE(requests.Urls.size(), requested);
    QCOMPARE(FStatus.value(FStatus.size() - 1), status);
    // The progress window goes with the run, whether the run stopped or finished.
    QVERIFY(!FOwner->findChild<TDlgCubeProgress*>());
}

QTEST_MAIN(TestCubeRun)
#include "TestCubeRun.moc"
