#include "MemorySecretStore.h"
#include "ModalWindows.h"
#include "PracticeSite.h"
#include "core/Workspace.h"
#include "gui/inventory/CubeRun.h"
#include "gui/inventory/DlgCubeProgress.h"
#include "gui/inventory/DlgInventory.h"
#include "gui/main/MainWindow.h"
#include "web/BrowserEngine.h"
#include "web/WebBrowser.h"
#include "widgets/ListView.h"

#include <QAction>
#include <QApplication>
#include <QFile>
#include <QLabel>
#include <QPointer>
#include <QProcess>
#include <QPushButton>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <functional>
#include <memory>

namespace {

// Generous: the machines running the tests are shared and at times slow.
const int LoadLimit = 60000;
const QString CharId = QStringLiteral("1201");
const QString InventoryPath = QStringLiteral("/char/1201/inventory/");
const int ItemCount = 7;

// The practice site stamps each request when it arrives, not when the browser was told to go
// there; the way through the browser's network process takes a little longer one time than
// the next, so two arrivals may lie this much closer together than the two navigations did.
const qint64 ArrivalJitter = 60;

bool IsRecycle(const QString& path)
{
    static const QRegularExpression pattern(QStringLiteral("^/char/1201/recycle/\\d+/$"));
    return pattern.match(path).hasMatch();
}

bool WriteFile(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

TListView* ItemList(TDlgInventory& dialog)
{
    return dialog.findChild<TListView*>(QStringLiteral("LvInventory"));
}

QPushButton* Button(TDlgInventory& dialog, const char* name)
{
    return dialog.findChild<QPushButton*>(QLatin1String(name));
}

// Ticks the topmost rows and returns their recycle links in the order the list shows them.
QStringList TickTopRows(TDlgInventory& dialog, int count)
{
    TListView* list = ItemList(dialog);
    QStringList links;
    for (int i = 0; i < count && i < list->RowCount(); ++i) {
        list->Row(i)->setCheckState(0, Qt::Checked);
        links << TListView::SubItem(*list->Row(i), 4);
    }
    return links;
}

// What the progress window shows at this moment: its count, or "none" when it is not up.
QString ProgressShown()
{
    for (QWidget* window : QApplication::topLevelWidgets()) {
        auto* progress = qobject_cast<TDlgCubeProgress*>(window);
        if (progress && progress->isVisible())
            return progress->findChild<QLabel*>(QStringLiteral("LblCount"))->text();
    }
    return QStringLiteral("none");
}

bool ProgressWindowExists()
{
    for (QWidget* window : QApplication::topLevelWidgets())
        if (qobject_cast<TDlgCubeProgress*>(window))
            return true;
    return false;
}

} // namespace

class TestInventoryRun : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void portalItRequestsTickedLinks();
    void cancelRequestsNothing();
    void stoppedAfterFirstLink();
    void pageWithoutCubeRequestsNothing();
    void commandDuringRun_data();
    void commandDuringRun();
    void delayOutOfRangeIsClamped_data();
    void delayOutOfRangeIsClamped();
    void endedDuringRun_data();
    void endedDuringRun();

private:
    [[nodiscard]] bool OpenWindow(int cubeDelay);
    [[nodiscard]] bool WaitForCompleted(QSignalSpy& completed, const QString& url);
    [[nodiscard]] bool Load(const QString& url);
    [[nodiscard]] bool GoToLocation();
    [[nodiscard]] bool AfterRun(const QString& lastPage);
    QAction* Action(const char* name) const;
    QStringList Paths() const;
    QList<TPracticeRequest> Recycles() const;

    std::unique_ptr<TPracticeSite> FSite;
    std::unique_ptr<QTemporaryDir> FFolder;
    std::unique_ptr<TMemorySecretStore> FSecrets;
    std::unique_ptr<TWorkspace> FWorkspace;
    std::unique_ptr<TMainWindow> FWindow;
    TWebBrowser* FBrowser = nullptr;
    std::unique_ptr<TMessageBoxCloser> FErrors;
    std::unique_ptr<QSignalSpy> FCompleted;
};

void TestInventoryRun::initTestCase()
{
    FSite = std::make_unique<TPracticeSite>(
        QStringLiteral(QUILLMOOR_DATA_DIR "/QuillmoorLogger_Zones.ini"), 11);
    QVERIFY(FSite->Listen());
}

void TestInventoryRun::init()
{
    FSite->SetCube(10, 10);
    FSite->SetItemCount(ItemCount);
    FSite->ClearRequests();
}

void TestInventoryRun::cleanup()
{
    QStringList errors;
    if (FErrors) {
        for (const TShownBox& box : FErrors->Shown)
            errors << box.Text;
    }
    FErrors.reset();
    FCompleted.reset();
    if (FWindow)
        FWindow->close();
    FWindow.reset();
    FWorkspace.reset();
    FBrowser = nullptr;
    FSecrets.reset();
    FFolder.reset();
    QVERIFY2(errors.isEmpty(), qPrintable(errors.join(u'\n')));
}

// The main window on settings that point it at the practice site, once it shows the start
// page. The start page has no referral id, so its URL is known.
bool TestInventoryRun::OpenWindow(int cubeDelay)
{
    FFolder = std::make_unique<QTemporaryDir>();
    const QString program = FFolder->filePath(QStringLiteral("QuillmoorLogger"));
    const bool filesWritten =
        FFolder->isValid() &&
        WriteFile(program + ".ini", "[Globals]\nSiteBaseURL=" + FSite->BaseURL().toUtf8() +
                                        "\nForumsBaseURL=" + FSite->ForumsBaseURL().toUtf8() +
                                        "\n[Customization]\nReferrerID=\nCubeDelay=" +
                                        QByteArray::number(cubeDelay) + "\n") &&
        QFile::copy(QStringLiteral(QUILLMOOR_DATA_DIR "/QuillmoorLogger_Zones.ini"),
                    program + "_Zones.ini");
    if (!filesWritten)
        return false;
    FSecrets = std::make_unique<TMemorySecretStore>();
    FWindow.reset();
    FWorkspace = std::make_unique<TWorkspace>(program, TFileLayout(), *FSecrets);
    FWindow = std::make_unique<TMainWindow>(*FWorkspace);
    FBrowser = FWindow->findChild<TWebBrowser*>(QStringLiteral("WebBrowser1"));
    if (!FBrowser)
        return false;
    FErrors = std::make_unique<TMessageBoxCloser>();
    FCompleted = std::make_unique<QSignalSpy>(FBrowser, &TWebBrowser::PageCompleted);
    FWindow->show();
    return WaitForCompleted(*FCompleted, FSite->BaseURL());
}

bool TestInventoryRun::WaitForCompleted(QSignalSpy& completed, const QString& url)
{
    return QTest::qWaitFor(
        [&] {
            for (const QList<QVariant>& arguments : completed)
                if (arguments.at(0).toString() == url)
                    return true;
            return false;
        },
        LoadLimit);
}

// Waits until the page-load handler has seen the URL's top document.
bool TestInventoryRun::Load(const QString& url)
{
    QSignalSpy completed(FBrowser, &TWebBrowser::PageCompleted);
    FBrowser->Navigate(url);
    return WaitForCompleted(completed, url);
}

// A location page of the character, so the window knows whose inventory to list.
bool TestInventoryRun::GoToLocation()
{
    return Load(FSite->BaseURL() + "char/" + CharId + "/") &&
           QTest::qWaitFor([this] { return Action("ActInventoryList")->isEnabled(); }, LoadLimit);
}

// Waits until no run is going on and the last page asked for (empty: none) has come in, then
// loads another page, so that every request the run made has reached the site before the
// test looks. Each navigation waits for the one before it: one that overtakes a page still
// loading leaves the next page unread.
bool TestInventoryRun::AfterRun(const QString& lastPage)
{
    if (!QTest::qWaitFor(
            [this] { return !FWindow->CubeRunActive() && !QApplication::activeModalWidget(); },
            LoadLimit))
        return false;
    if (!lastPage.isEmpty() && !WaitForCompleted(*FCompleted, FSite->BaseURL() + lastPage.mid(1)))
        return false;
    return Load(FSite->BaseURL() + "char/" + CharId + "/characterSheet/");
}

QAction* TestInventoryRun::Action(const char* name) const
{
    auto* action = FWindow->findChild<QAction*>(QLatin1String(name));
    if (!action)
        qFatal("no action %s", name);
    return action;
}

QStringList TestInventoryRun::Paths() const
{
    QStringList paths;
    for (const TPracticeRequest& request : FSite->Requests())
        paths << request.Path;
    return paths;
}

QList<TPracticeRequest> TestInventoryRun::Recycles() const
{
    QList<TPracticeRequest> recycles;
    for (const TPracticeRequest& request : FSite->Requests())
        if (IsRecycle(request.Path))
            recycles << request;
    return recycles;
}

void TestInventoryRun::portalItRequestsTickedLinks()
{
    // Long enough for each recycle page to come in before the next request: a navigation that
    // overtakes a page still loading leaves the next page unread, which this does not test.
    const int delay = 600;
    QVERIFY(OpenWindow(delay));
    QVERIFY(GoToLocation());
    FSite->ClearRequests();

    int rowsShown = 0;
    QString buttonCaption;
    QStringList chosen;
    TEachShown<TDlgInventory> driver([&](TDlgInventory& dialog) {
        rowsShown = ItemList(dialog)->RowCount();
        buttonCaption = Button(dialog, "BtnOK")->text();
        chosen = TickTopRows(dialog, 5);
        QTest::mouseClick(Button(dialog, "BtnOK"), Qt::LeftButton);
    });
    QStringList progressAtRequest;
    connect(FSite.get(), &TPracticeSite::RequestReceived, &driver,
            [&](const TPracticeRequest& request) {
                if (IsRecycle(request.Path))
                    progressAtRequest << ProgressShown();
            });

    Action("ActInventoryList")->trigger();
    QTRY_VERIFY_WITH_TIMEOUT(Recycles().size() >= 5, LoadLimit);
    QVERIFY(AfterRun(chosen.last()));

    // The inventory page first, then the dialog without a second command.
    QCOMPARE(Paths().value(0), InventoryPath);
    QCOMPARE(driver.Shown, 1);
    QCOMPARE(rowsShown, ItemCount);
    QCOMPARE(buttonCaption, QStringLiteral("Portal it!"));

    QCOMPARE(chosen.size(), 5);
    QStringList requested;
    for (const TPracticeRequest& request : Recycles())
        requested << request.Path;
    QCOMPARE(requested, chosen);
    QCOMPARE(Paths().count(InventoryPath), 1);

    const QList<TPracticeRequest> recycles = Recycles();
    for (int i = 1; i < recycles.size(); ++i) {
        const qint64 gap = recycles[i].TimeMs - recycles[i - 1].TimeMs;
        QVERIFY2(gap >= delay - ArrivalJitter, qPrintable(QString::number(gap)));
    }

    // The window counts the steps while the run goes on, and is gone when it is over.
    QCOMPARE(progressAtRequest.size(), 5);
    for (int i = 0; i < 4; ++i) {
        const QStringList parts = progressAtRequest[i].split(u'/');
        QVERIFY2(parts.size() == 2, qPrintable(progressAtRequest[i]));
        QCOMPARE(parts[1], QStringLiteral("5"));
        // Step i + 1 is shown right behind its request; the next only after the pause.
        QVERIFY2(parts[0].toInt() >= i + 1 && parts[0].toInt() <= 4,
                 qPrintable(progressAtRequest[i]));
    }
    QVERIFY(!ProgressWindowExists());
}

void TestInventoryRun::cancelRequestsNothing()
{
    QVERIFY(OpenWindow(300));
    QVERIFY(GoToLocation());
    FSite->ClearRequests();
    TEachShown<TDlgInventory> driver([](TDlgInventory& dialog) {
        TickTopRows(dialog, 5);
        QTest::mouseClick(Button(dialog, "BtnCancel"), Qt::LeftButton);
    });
    Action("ActInventoryList")->trigger();
    QTRY_VERIFY_WITH_TIMEOUT(driver.Shown == 1, LoadLimit);
    QVERIFY(AfterRun(QString()));
    QVERIFY(Recycles().isEmpty());
    QCOMPARE(Paths().value(0), InventoryPath);
    QVERIFY(!ProgressWindowExists());
}

// The player stops the run from its progress window once the first link has come back: the
// site sees that one request and no other, and the status bar tells so.
void TestInventoryRun::stoppedAfterFirstLink()
{
    QVERIFY(OpenWindow(2000));
    QVERIFY(GoToLocation());
    FSite->ClearRequests();
    QStringList chosen;
    TEachShown<TDlgInventory> driver([&](TDlgInventory& dialog) {
        chosen = TickTopRows(dialog, 5);
        QTest::mouseClick(Button(dialog, "BtnOK"), Qt::LeftButton);
    });
    bool stopped = false;
    connect(FBrowser, &TWebBrowser::PageCompleted, &driver, [&](const QString& url) {
        if (stopped || !IsRecycle(QUrl(url).path()))
            return;
        stopped = true;
        for (QWidget* window : QApplication::topLevelWidgets())
            if (auto* progress = qobject_cast<TDlgCubeProgress*>(window))
                QTest::mouseClick(progress->findChild<QPushButton*>(QStringLiteral("BtnStop")),
                                  Qt::LeftButton);
    });
    Action("ActInventoryList")->trigger();
    QTRY_VERIFY_WITH_TIMEOUT(stopped, LoadLimit);
    QVERIFY(AfterRun(chosen.value(0)));

    QCOMPARE(Recycles().size(), 1);
    QCOMPARE(Recycles().value(0).Path, chosen.value(0));
    QVERIFY(!ProgressWindowExists());
    QCOMPARE(FWindow->findChild<QLabel*>(QStringLiteral("LblCubeRunStatus"))->text(),
             TCubeRun::StoppedText(1, 5));
}

void TestInventoryRun::pageWithoutCubeRequestsNothing()
{
    FSite->SetCube(0, 0);
    QVERIFY(OpenWindow(300));
    QVERIFY(GoToLocation());
    FSite->ClearRequests();
    QString buttonCaption;
    bool checkboxes = true;
    QString carried;
    TEachShown<TDlgInventory> driver([&](TDlgInventory& dialog) {
        buttonCaption = Button(dialog, "BtnOK")->text();
        checkboxes = Button(dialog, "BtnUnselectAll")->isVisible();
        carried = dialog.findChild<QLabel*>(QStringLiteral("LblItemsSelectedCount"))->text();
        QTest::mouseClick(Button(dialog, "BtnOK"), Qt::LeftButton);
    });
    Action("ActInventoryList")->trigger();
    QTRY_VERIFY_WITH_TIMEOUT(driver.Shown == 1, LoadLimit);
    QVERIFY(AfterRun(QString()));
    QCOMPARE(buttonCaption, QStringLiteral("OK"));
    QVERIFY(!checkboxes);
    QCOMPARE(carried, QString::number(ItemCount));
    QVERIFY(Recycles().isEmpty());
    QCOMPARE(Paths().value(0), InventoryPath);
}

// Commands keep working while a run pauses; whatever they start, the run requests the
// ticked links once each and in order, and ends.
void TestInventoryRun::commandDuringRun_data()
{
    QTest::addColumn<QByteArray>("command");
    QTest::addColumn<QString>("commandPath");
    // A second list would read a page the run is still changing: it must not start, nor
    // take the browser off to the inventory page in the middle of the run.
    QTest::newRow("Inventory List...") << QByteArray("ActInventoryList") << QString();
    QTest::newRow("Return to location")
        << QByteArray("ActReturnToLocation") << QStringLiteral("/char/1201/");
}

void TestInventoryRun::commandDuringRun()
{
    QFETCH(QByteArray, command);
    QFETCH(QString, commandPath);
    // Long pauses, so the command surely comes while the run is waiting.
    QVERIFY(OpenWindow(1000));
    QVERIFY(GoToLocation());
    FSite->ClearRequests();

    QStringList chosen;
    TEachShown<TDlgInventory> driver([&](TDlgInventory& dialog) {
        chosen = TickTopRows(dialog, 5);
        QTest::mouseClick(Button(dialog, "BtnOK"), Qt::LeftButton);
    });
    bool sent = false;
    bool sentDuringRun = false;
    connect(FBrowser, &TWebBrowser::PageCompleted, &driver, [&](const QString& url) {
        if (sent || !IsRecycle(QUrl(url).path()))
            return;
        sent = true;
        sentDuringRun = FWindow->CubeRunActive();
        Action(command.constData())->trigger();
    });

    Action("ActInventoryList")->trigger();
    QTRY_VERIFY_WITH_TIMEOUT(Recycles().size() >= 5, LoadLimit);
    QVERIFY(AfterRun(chosen.last()));

    QVERIFY(sent);
    QVERIFY(sentDuringRun);
    QCOMPARE(driver.Shown, 1);
    QStringList requested;
    for (const TPracticeRequest& request : Recycles())
        requested << request.Path;
    QCOMPARE(chosen.size(), 5);
    QCOMPARE(requested, chosen);

    const QStringList paths = Paths();
    const qsizetype firstRecycle = paths.indexOf(chosen.first());
    const qsizetype lastRecycle = paths.indexOf(chosen.last());
    const QStringList duringRun = paths.mid(firstRecycle, lastRecycle - firstRecycle + 1);
    // A second "Inventory List..." during the run must not take the browser off to the
    // inventory page again.
    QCOMPARE(paths.count(InventoryPath), 1);
    if (!commandPath.isEmpty())
        QVERIFY2(duringRun.contains(commandPath), qPrintable(duringRun.join(u' ')));
    QVERIFY(!ProgressWindowExists());
}

void TestInventoryRun::delayOutOfRangeIsClamped_data()
{
    QTest::addColumn<int>("stored");
    QTest::addColumn<int>("applied");
    QTest::newRow("too short") << 10 << 200;
    QTest::newRow("too long") << 999999 << 5000;
}

void TestInventoryRun::delayOutOfRangeIsClamped()
{
    QFETCH(int, stored);
    QFETCH(int, applied);
    QVERIFY(OpenWindow(stored));
    QVERIFY(GoToLocation());
    FSite->ClearRequests();
    QStringList chosen;
    TEachShown<TDlgInventory> driver([&](TDlgInventory& dialog) {
        chosen = TickTopRows(dialog, 2);
        QTest::mouseClick(Button(dialog, "BtnOK"), Qt::LeftButton);
    });
    Action("ActInventoryList")->trigger();
    QTRY_VERIFY_WITH_TIMEOUT(Recycles().size() >= 2, LoadLimit);
    QVERIFY(AfterRun(chosen.last()));

    const QList<TPracticeRequest> recycles = Recycles();
    QCOMPARE(recycles.size(), 2);
    QCOMPARE(recycles[0].Path, chosen.value(0));
    QCOMPARE(recycles[1].Path, chosen.value(1));
    const qint64 gap = recycles[1].TimeMs - recycles[0].TimeMs;
    QVERIFY2(gap >= applied - ArrivalJitter, qPrintable(QString::number(gap)));
    QVERIFY2(gap < applied + 5000, qPrintable(QString::number(gap)));
}

void TestInventoryRun::endedDuringRun_data()
{
    QTest::addColumn<bool>("signal");
    QTest::newRow("close box") << false;
    QTest::newRow("SIGTERM") << true;
}

// The program ended in the middle of a run, between two requests of a long pause: it is gone
// at once, and the run's remaining links are not asked for.
void TestInventoryRun::endedDuringRun()
{
    QFETCH(bool, signal);
    QTemporaryDir folder;
    const QString program = folder.filePath(QStringLiteral("QuillmoorLogger"));
    QVERIFY(WriteFile(program + ".ini", "[Globals]\nSiteBaseURL=" + FSite->BaseURL().toUtf8() +
                                            "\nForumsBaseURL=" + FSite->ForumsBaseURL().toUtf8() +
                                            "\n[Customization]\nReferrerID=\nCubeDelay=5000\n"));
    QProcess child;
    child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    QSignalSpy finished(&child, &QProcess::finished);
    child.start(QStringLiteral(RECYCLERUN_PATH), {program, CharId});
    QVERIFY(child.waitForStarted());
    QTRY_VERIFY_WITH_TIMEOUT(!Recycles().isEmpty(), LoadLimit);

    if (signal)
        child.terminate();
    else
        child.write("close\n");
    QVERIFY(finished.wait(LoadLimit));
    const qint64 endedAt = SteadyMs();
    QCOMPARE(child.exitStatus(), QProcess::NormalExit);
    QCOMPARE(child.exitCode(), 0);
    // The next request was due 5 s after the first; the program must not wait for it. Its
    // own end may take its time on a loaded machine, but not the whole pause.
    const qint64 pauseLeft = Recycles().constFirst().TimeMs + 5000 - endedAt;
    QVERIFY2(pauseLeft > 0, qPrintable(QString("gone %1 ms after the pause").arg(-pauseLeft)));
    QCOMPARE(Recycles().size(), 1);
}

int main(int argc, char* argv[])
{
    PrepareBrowserEngine();
    QApplication app(argc, argv);
    TestInventoryRun test;
    return QTest::qExec(&test, argc, argv);
}

#include "TestInventoryRun.moc"
