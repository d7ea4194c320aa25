/*
 * Drives the program's main window from outside and checks what it shows, requests and writes. One
 * group of tests gives the window a web profile whose requests are recorded and blocked; the other
 * writes settings that point it at a practice site served from this process. A test makes a
 * program folder, builds the window over it, loads pages through the address field, waits until
 * the kills they brought are reported, and then reads the window's members, the folder's files and
 * the site's request log. The folder has to outlive its window, and answers to modal dialogs have
 * to be arranged before the command that opens them.
 */
#include "gui/main/MainWindow.h"

#include "gui/inventory/CubeRun.h"
#include "gui/main/BrowserBar.h"
#include "gui/main/SidePanel.h"
#include "gui/main/StatisticsWindows.h"
#include "gui/main/ZonePanels.h"

#include "HeldService.h"
#include "MemorySecretStore.h"
#include "ModalWindows.h"
#include "PracticeSite.h"
#include "TestFiles.h"
#include "WorkspaceFolder.h"
#include "core/Workspace.h"
#include "core/counting/KillJournal.h"
#include "core/counting/KillRecorder.h"
#include "core/data/KillCounts.h"
#include "core/files/IniFile.h"
#include "core/service/DataService.h"
#include "core/settings/Settings.h"
#include "gui/analysis/DlgAnalyze.h"
#include "gui/dialogs/DlgRestoreBackup.h"
#include "gui/session/DlgSession.h"
#include "gui/settings/DlgPreferences.h"
#include "web/BrowserEngine.h"
#include "web/WebBrowser.h"
#include "widgets/DesignScale.h"
#include "widgets/ListView.h"
#include "widgets/ReportView.h"

#include <QAbstractButton>
#include <QAccessible>
#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QDeadlineTimer>
#include <QDialog>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHeaderView>
#include <QKeySequence>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QProcess>
#include <QPushButton>
#include <QSet>
#include <QSignalSpy>
#include <QSplitter>
#include <QStatusBar>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>
#include <QTreeWidget>
#include <QUrlQuery>
#include <QWebEnginePage>
#include <QWebEngineProfile>
#include <QWebEngineScript>
#include <QWebEngineUrlRequestInterceptor>
#include <QWindow>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <functional>
#include <future>
#include <limits>
#include <memory>
#include <thread>

namespace {

// In milliseconds, and a ceiling: the waits end as soon as what they wait for happens, so the full
// time is spent on a failure. Parts of it are used too: half of it, 30000, for calls into the
// browser, a third, 20000, where nothing has to load, and divided by 1000 it is the 60 seconds of
// the ceiling thread in closeWaitsForTheLastKills.
constexpr int LoadLimit = 60000;

// Given both to the practice site and to each program folder, so a zone the site puts on a page is
// one the program knows. The tests rely on the names Quillmoor, Darkwood and Spider Thicket;
// Quillmoor is the zone where refreshActionStates expects the tavern command to be off.
const QByteArray ZonesFixture = "[Quillmoor]\nLvl=1-250\nQuillmoor Sewers=1-5\n\n"
                                "[Darkwood]\nLvl=8-20\nSpider Thicket=12-16\n";
// Counts by zone section and creature. The 10 for Beast comes back as the Host column in
// characterPageCountsKill. Several tests compare the file with this text byte for byte after the
// window has run, so a change to it has to go through the constant.
const QByteArray HostDataFixture = "[Darkwood]\nBeast=10\nUndead=4\n\n[Spider Thicket]\nInsect=7\n";

// The keys that VerifyFullSettingsSet demands in the Options section after a close. Presence is
// checked, not the value, so a key that the window writes with a default value counts as well. A
// setting newly saved at each close belongs in one of these lists.
const QStringList OptionsFullSet = {"MainScreen_Top",
                                    "MainScreen_Left",
                                    "MainScreen_Width",
                                    "MainScreen_Height",
                                    "ZoneViewSortColumn",
                                    "ZoneViewSortDescending",
                                    "DataViewSortColumn",
                                    "DataViewSortDescending",
                                    "InventoryScreen_Top",
                                    "InventoryScreen_Left",
                                    "InventoryScreen_Width",
                                    "InventoryScreen_Height",
                                    "InventoryScreenSortColumn",
                                    "InventoryScreenSortDescending"};
const QStringList GlobalsFullSet = {"LastStartedVersion", "LogEventCreatures"};
const QStringList LoginFullSet = {"UserName"};
const QStringList CustomizationFullSet = {"ShowBrowserNavBar",   "HostLocalDataColumns",
                                          "IncludeHostData",     "ColorBelowMinimumKills",
                                          "UseAnalyzeHighest",   "AnalyzeHighestPercent",
                                          "UseAnalyzeHigh",      "AnalyzeHighPercent",
                                          "AnalyzeMinimumKills", "LazyZoneView",
                                          "ExportPercentages",   "LimitInvCubeCharges",
                                          "HideBeerRealm",       "BestHuntingColumns",
                                          "OrderByCreature",     "DynamicDataview",
                                          "DataViewItemIndex",   "LastDataZone",
                                          "DetectSoulStatus",    "ImmortalSoulStealer",
                                          "ForcedCharacterID",   "CubeDelay",
                                          "ReferrerID"};
// Keys that belong to the analysis window and must be missing after a close in which it was not
// opened. The order matters: analysisWindowIsKeptAndSavedAtClose looks for the first six in
// Options and for the rest in Customization, so a new key has to go into its own part and the
// split moved with it.
const QStringList AnalysisSet = {
    "AnalyzeScreen_Top",    "AnalyzeScreen_Left",      "AnalyzeScreen_Width",
    "AnalyzeScreen_Height", "AnalyzeScreenSortColumn", "AnalyzeScreenSortDescending",
    "FilterAnalyzer",       "FilterAnalyzerIndex",     "FilterAnalyzerValue"};

// Replaces the whole file, and the bytes are on disk once this returns, because the destructor of
// QFile closes it. QVERIFY2 returns from this helper alone: a path that cannot be opened marks the
// test as failed, but the caller runs on to its next line.
void WriteFile(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    QVERIFY2(file.open(QIODevice::WriteOnly | QIODevice::Truncate), qPrintable(path));
    file.write(bytes);
}

// A missing file and an empty one both give an empty array, so tests for which the difference
// matters ask QFile::exists as well. The file is opened without text mode, which keeps line ends
// as they are for comparisons byte for byte.
QByteArray ReadFile(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Records the top-level requests of a profile and lets none of them out, so start-up can
// be watched without any network.
class TRequestRecorder : public QWebEngineUrlRequestInterceptor
{
public:
    void interceptRequest(QWebEngineUrlRequestInfo& info) override
    {
        // Frames, images and scripts are left out of the list, so its first entry is the address
        // the window itself went to. startupWithoutSettingsFile compares that entry with the start
        // address, including its percent escapes.
        if (info.resourceType() == QWebEngineUrlRequestInfo::ResourceTypeMainFrame)
            Urls.append(info.requestUrl().toString(QUrl::FullyEncoded));
        // Outside the condition on purpose of the rule above the class: subresources are not
        // recorded but have to be blocked too, or a test would reach the network.
        info.block(true);
    }

    // In the order of the requests. It is filled while the event loop runs, so a test has to wait
    // for it to become non-empty before it reads the first entry.
    QStringList Urls;
};

// A caption as shown: the mnemonic's marker gone, a doubled one standing for itself.
QString ShownCaption(const QString& text)
{
    QString shown;
    for (qsizetype i = 0; i < text.size(); ++i) {
        // Steps over the marker and lets the line below append the character after it, whatever
        // that is. "E&xit" becomes "Exit", and "A && B" becomes "A & B" because the second
        // ampersand is taken as an ordinary character. An ampersand at the very end has nothing
        // after it and is kept.
        if (text.at(i) == u'&' && i + 1 < text.size())
            ++i;
        shown.append(text.at(i));
    }
    return shown;
}

// Closes the next modal dialog that opens, after handing it to inspect.
void CloseNextModal(const std::function<void(QDialog&)>& inspect)
{
    // Has to be called before the command that opens the dialog: a modal dialog runs its own event
    // loop inside the trigger, so code after the trigger would come too late. The function is
    // copied into the closure, as the caller's temporary is gone by then; what that function
    // refers to must still be alive when the dialog opens.
    WhenModalOf<QDialog>([inspect](QDialog* dialog) {
        inspect(*dialog);
        // Ends the dialog as cancelled, so nothing it offers is accepted. Tests that need the OK
        // path use WhenModalOf directly and close the dialog themselves.
        dialog->reject();
    });
}

} // namespace

// One program folder: the program file path, the fixtures beside it, the protected storage.
struct TProgramFolder : TWorkspaceFolder
{
    // Writes the zones and the host data and nothing more. The settings file and the local data
    // file are left missing, so a window made over a fresh folder starts as on a first run unless
    // the test writes settings first.
    TProgramFolder()
    {
        WriteFile(File("_Zones.ini"), ZonesFixture);
        WriteFile(File("_Data.ini"), HostDataFixture);
    }
};

// Qt Test runs the private slots in the order they are declared, and a slot whose name ends in
// _data supplies the rows for the slot of the same name before it. The object lives through the
// whole run: the practice site and the load counter are shared by the tests, while folder and
// window are made anew in each.
class TestMainWindow : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanup();

    void refreshActionStates_data();
    void refreshActionStates();
    void controlsAndActionsAreNamed();
    void menusHoldTheirEntries_data();
    void menusHoldTheirEntries();
    void mnemonicsAreUniquePerMenu_data();
    void mnemonicsAreUniquePerMenu();
    void keysDoTheirJob_data();
    void keysDoTheirJob();
    void mouseButtonsGoBackAndForward();
    void everyControlHasAName();
    void iconButtonsAreNamed_data();
    void iconButtonsAreNamed();
    void listsAnnounceTheirColumns_data();
    void listsAnnounceTheirColumns();
    void startupWithoutSettingsFile_data();
    void startupWithoutSettingsFile();
    void closeWritesTheFullSetOnly();
    void closeNeverWaitsForTheKeyring_data();
    void closeNeverWaitsForTheKeyring();
    void splitterAndListColumnsKept();
    void sideListColumnsKeptWithTheirLayout();
    void boundsRoundTrip_data();
    void boundsRoundTrip();
    void damagedFilesGiveDefaults_data();
    void damagedFilesGiveDefaults();

    void startPageLoginPrefill_data();
    void startPageLoginPrefill();
    void otherSiteFramingStartPageGetsNoLogin();
    void otherSitePageCountsNoKill_data();
    void otherSitePageCountsNoKill();
    void siteBaseUrlWithCapitals();
    void characterPageCountsKill();
    void characterPageWithoutMarkers();
    void namesWithMarkupShowAsText();
    void soulWarning();
    void failedKillWriteIsReported();
    void statusTextKeptWhileHovering();
    void characterListPage();
    void otherSitePage_data();
    void otherSitePage();
    void forumsStartPageForgetsCharacter();
    void refusedSettingsSaveAtCloseIsShown();
    void failingCommandIsShown();
    void oneKillPerDocumentLoad_data();
    void oneKillPerDocumentLoad();
    void addressFieldFrameFilter();
    void addressFieldNavigatesAsTyped();
    void pageThatFailsToLoad();
    void navigationCommands_data();
    void navigationCommands();
    void specialPowers_data();
    void specialPowers();
    void specialPowerWithoutForcedId();
    void dialogsReleaseAndFocus_data();
    void dialogsReleaseAndFocus();
    void optionsReappliesSettingsAfterCancel();
    void passwordNotKeptIsToldInTheStatusBar();
    void analysisWindowIsKeptAndSavedAtClose();
    void exportAsksForTheFile();
    void inventoryListOpensThePageFirst();
    void sigtermSavesSettings();
    void killsReachTheJournalAndTheSessionWindow();
    void backupAtTheDaysFirstCountedKill();
    void failedBackupIsToldOnceAndCountingGoesOn();
    void backUpNowReportsTheFolderOrTheProblem();
    void restoreThroughItsWindowShowsTheRestoredFiles();
    void closeWaitsForTheLastKills();
    void journalTroubleKeepsCounting_data();
    void journalTroubleKeepsCounting();

private:
    std::unique_ptr<TMainWindow> Window(TProgramFolder& folder,
                                        QWebEngineProfile* profile = nullptr);
    // The settings of a folder pointed at the practice site, plus extra lines per section.
    void SiteSettings(TProgramFolder& folder, const QByteArray& customization = {},
                      const QByteArray& login = {});
    bool Load(TMainWindow& window, const QString& url);
    // Waits until every kill the window's pages brought is reported back to it.
    bool KillsReported(TMainWindow& window);
    bool WaitForCompleted(QSignalSpy& spy, const QString& url);
    // The started window, once its start page has completed.
    std::unique_ptr<TMainWindow> StartedWindow(TProgramFolder& folder);
    // The Beast page as the browser reports a load of its own of the location page.
    void ReadBeastPage(TMainWindow& window);
    // Number of the last page handed to ReadLocationPage by hand. It goes up before each use, so
    // each page stands for a document load of its own and counts as a kill of its own. It is not
    // reset between tests, which does no harm since what matters is that the numbers differ.
    quint64 FLoad = 0;
    // The index of the first request from index from on that matches, or -1.
    int WaitForRequest(const std::function<bool(const TPracticeRequest&)>& matches, int from);
    int WaitForRequest(const QString& path, int from);
    QVariant PageValue(TMainWindow& window, const QString& script);
    void VerifyFullSettingsSet(const QString& settingsFile);

    // Holds the zones file whose path the site is given. Declared before the site, so it is
    // destroyed after it and the file is there for as long as the site lives.
    QTemporaryDir FSiteDir;
    // One site for the whole run, so its request log holds the requests of earlier tests too. A
    // test that looks for a request notes the size of the log first and searches from there.
    std::unique_ptr<TPracticeSite> FSite;
};

void TestMainWindow::initTestCase()
{
    // The site's zones are the ones the program is given.
    const QString zones = FSiteDir.filePath("Zones.ini");
    WriteFile(zones, ZonesFixture);
    FSite = std::make_unique<TPracticeSite>(zones, 20240601);
    // The site's addresses carry the port it listens on, and the settings of the later tests are
    // made from them. When this fails, Qt Test runs none of the test functions, which beats having
    // each of them wait for its time limit.
    QVERIFY(FSite->Listen());
}

void TestMainWindow::cleanup()
{
    // Runs after each data row as well, also when the row ended early on a failed check. An answer
    // arranged for a dialog that did not open refers to locals of a test that is over, so it must
    // not be left for a dialog of the next one.
    ForgetModalAnswers();
}

std::unique_ptr<TMainWindow> TestMainWindow::Window(TProgramFolder& folder,
                                                    QWebEngineProfile* profile)
{
    // Takes a new workspace from the folder on each call, so a second window over the same folder
    // is a second start of the program: it finds the files the first one left at its close. With a
    // null profile the requests go out, which the tests against the practice site need.
    auto window = std::make_unique<TMainWindow>(folder.NewWorkspace(), profile);
    // Shared machines run several browsers at once; a page may take its time to answer.
    window->FBrowser->SetCallTimeout(LoadLimit / 2);
    return window;
}

void TestMainWindow::SiteSettings(TProgramFolder& folder, const QByteArray& customization,
                                  const QByteArray& login)
{
    // Writes the whole settings file, so it has to come before the window is made and drops what
    // the file held. The extra lines are put straight below their section heading:
    // "CubeDelay=700\n" as customization lands in Customization, "UserName=hero\n" as login lands
    // in Login. More than one line per section works as long as they are separated by line breaks.
    WriteFile(folder.SettingsFile(), "[Globals]\nSiteBaseURL=" + FSite->BaseURL().toUtf8() +
                                         "\nForumsBaseURL=" + FSite->ForumsBaseURL().toUtf8() +
                                         "\n\n[Login]\n" + login + "\n[Customization]\n" +
                                         customization);
}

bool TestMainWindow::WaitForCompleted(QSignalSpy& spy, const QString& url)
{
    // Looks through everything the spy has recorded so far, so a completion that came before this
    // call counts too. The other side of that is that a page loaded a second time needs a fresh
    // spy, or the first completion answers for it. The address has to match exactly as the browser
    // reports it, with its closing slash, query and percent escapes.
    const QDeadlineTimer deadline(LoadLimit);
    while (!deadline.hasExpired()) {
        for (const QList<QVariant>& arguments : spy) {
            if (arguments.at(0).toString() == url)
                return true;
        }
        // Runs the event loop until the next signal or for 200 ms at most. The short slice lets
        // the loop look at the deadline again when no page completes at all.
        spy.wait(200);
    }
    // A failed QVERIFY around this call says merely that it returned false; this line puts the
    // address that was waited for into the log.
    qWarning() << "Never completed:" << url;
    return false;
}

// Navigates the way the address field does and waits until the page-load handler has run
// for the top document.
bool TestMainWindow::Load(TMainWindow& window, const QString& url)
{
    // Made before the command runs, so completions of earlier loads are not in it and loading the
    // same address twice waits twice.
    QSignalSpy completed(window.FBrowser, &TWebBrowser::PageCompleted);
    window.FBrowserBar->AddressBar().setText(url);
    window.FCommands.ActGoto->trigger();
    // The completion alone is not enough: a kill read from the page is written by the data service
    // and reported back later. Waiting for both lets the caller check the data file and the side
    // panel straight away.
    return WaitForCompleted(completed, url) && KillsReported(window);
}

bool TestMainWindow::KillsReported(TMainWindow& window)
{
    const TKillRecorder& recorder = window.FWorkspace.Recorder();
    const QDeadlineTimer deadline(LoadLimit);
    // Waits with the event loop running, because the service's reports reach the window as events;
    // a plain sleep here would keep the number from ever going down.
    while (recorder.KillsInFlight() > 0 && !deadline.hasExpired())
        QTest::qWait(10);
    // Read again after the loop, so a wait that ran into its limit gives false. A page that
    // brought no kill gives true at once.
    return recorder.KillsInFlight() == 0;
}

// Gives null when the window was not exposed or its start page did not complete, so callers check
// the pointer before they use it. The window is destroyed on that way out.
std::unique_ptr<TMainWindow> TestMainWindow::StartedWindow(TProgramFolder& folder)
{
    auto window = Window(folder);
    QSignalSpy completed(window->FBrowser, &TWebBrowser::PageCompleted);
    // Shown as the program shows it: the engine may hold back script of a page never shown.
    window->show();
    if (!QTest::qWaitForWindowExposed(window.get()))
        return nullptr;
    const QString referrer = window->FSettings->ReferrerID;
    // Builds the start address from the settings the window has read: the base address plus
    // "?ref=" and the referrer id, or the base address alone for an empty id. With the default id
    // that is "?ref=qmlogger". The id is added as it stands, so tests with ids that the browser
    // reports percent-encoded wait for their start page themselves.
    if (!WaitForCompleted(completed,
                          FSite->BaseURL() + (referrer.isEmpty() ? "" : "?ref=" + referrer)))
        return nullptr;
    return window;
}

int TestMainWindow::WaitForRequest(const std::function<bool(const TPracticeRequest&)>& matches,
                                   int from)
{
    // Takes a fresh copy of the log in each round and searches it from the given index, until a
    // request matches or the limit is reached. The index returned counts from the start of the
    // whole log, so it can be used with Requests().at directly.
    const QDeadlineTimer deadline(LoadLimit);
    while (!deadline.hasExpired()) {
        const QList<TPracticeRequest> requests = FSite->Requests();
        for (int i = from; i < requests.size(); ++i) {
            if (matches(requests.at(i)))
                return i;
        }
        // Lets events run between two looks: the window, its browser and the site in this process
        // need them to get any further.
        QTest::qWait(50);
    }
    return -1;
}

int TestMainWindow::WaitForRequest(const QString& path, int from)
{
    // The recorded path includes the query, so "/?ref=qmlogger" and "/" are different requests
    // here. The comparison is on the text as it was sent, with percent escapes left as they are.
    const int index = WaitForRequest(
        [&path](const TPracticeRequest& request) { return request.Path == path; }, from);
    if (index < 0)
        qWarning() << "Never requested:" << path;
    return index;
}

QVariant TestMainWindow::PageValue(TMainWindow& window, const QString& script)
{
    // The answer sits in shared storage because the script may still answer after this method has
    // given up and returned. The optional tells "no answer yet" from an answer that is itself null
    // or undefined.
    auto answer = std::make_shared<std::optional<QVariant>>();
    // Runs in the application's script world, which sees the same document as the page but not the
    // variables of the page's own scripts. Form fields, the title and the body can be read and
    // changed from here.
    window.FBrowser->page()->runJavaScript(script, QWebEngineScript::ApplicationWorld,
                                           [answer](const QVariant& value) { *answer = value; });
    const QDeadlineTimer deadline(LoadLimit);
    while (!*answer && !deadline.hasExpired())
        QTest::qWait(20);
    // Without an answer in time this is an invalid QVariant, which reads as an empty string.
    return answer->value_or(QVariant());
}

// Checks a settings file after a close in which the analysis window was not opened. The checks
// return from this helper alone, so a caller goes on after a failure here although the test is
// already marked as failed.
void TestMainWindow::VerifyFullSettingsSet(const QString& settingsFile)
{
    const TIniFile ini(settingsFile);
    QVERIFY(QFile::exists(settingsFile));
    const QStringList sections = ini.ReadSections();
    for (const char* section : {"Options", "Globals", "Login", "Customization"})
        QVERIFY2(sections.contains(section), qPrintable(section));
    // The checks inside return from the lambda, so a missing key ends its own section while the
    // other three are still looked at. The message gives section and key, for example
    // "Options/MainScreen_Top".
    const auto verifyKeys = [&ini](const QString& section, const QStringList& keys) {
        for (const QString& key : keys)
            QVERIFY2(ini.ValueExists(section, key), qPrintable(section + "/" + key));
    };
    verifyKeys("Options", OptionsFullSet);
    verifyKeys("Globals", GlobalsFullSet);
    verifyKeys("Login", LoginFullSet);
    verifyKeys("Customization", CustomizationFullSet);
    // Searches all sections of the file, not just the two where the keys would belong, so a key
    // saved under a wrong heading is found as well.
    for (const QString& section : sections) {
        for (const QString& key : AnalysisSet)
            QVERIFY2(!ini.ValueExists(section, key), qPrintable(section + "/" + key));
    }
    // The password has its place in the secret store; the settings file must not carry a key for
    // it, whatever the test did with the store.
    QVERIFY(!ini.ValueExists("Login", "Password"));
    QCOMPARE(ini.ReadString("Globals", "LastStartedVersion", {}), ProgramVersion);
}

// ---------------------------------------------------------------------------------------
// The window on its own (no site: every request is blocked and recorded)

void TestMainWindow::refreshActionStates_data()
{
    QTest::addColumn<QString>("charName");
    QTest::addColumn<QString>("zone");
    QTest::addColumn<bool>("hostLocal");
    QTest::addColumn<bool>("dynamic");
    QTest::addColumn<bool>("navBar");
    QTest::addColumn<bool>("characterActions");
    QTest::addColumn<bool>("zoneActions");
    QTest::addColumn<bool>("tavernAction");

    // charName, zone, hostLocal, dynamic, navBar; character, zone, tavern actions enabled
    QTest::newRow("no character") << ""
                                  << "" << false << true << true << false << false << false;
    QTest::newRow("no character, known zone")
        << ""
        << "Darkwood" << true << false << false << false << false << false;
    // With a character but no zone there is nothing to explore and no difficulty to change, yet
    // the way to the tavern is open.
    QTest::newRow("character, no zone") << "42"
                                        << "" << false << false << true << true << false << true;
    QTest::newRow("character in a zone")
        << "42"
        << "Darkwood" << true << true << false << true << true << true;
    // The zone Quillmoor is where the tavern command leads, so both the zone commands and the
    // tavern command are off while the commands of the character stay on.
    QTest::newRow("character in the tavern")
        << "42"
        << "Quillmoor" << false << true << true << true << false << false;
    // The zone name is compared with its case: "QUILLMOOR" is not taken for the town, so it
    // behaves like Darkwood in the rows above.
    QTest::newRow("tavern in other case counts as a zone")
        << "42"
        << "QUILLMOOR" << true << false << true << true << true << true;
}

void TestMainWindow::refreshActionStates()
{
    QFETCH(QString, charName);
    QFETCH(QString, zone);
    QFETCH(bool, hostLocal);
    QFETCH(bool, dynamic);
    QFETCH(bool, navBar);
    QFETCH(bool, characterActions);
    QFETCH(bool, zoneActions);
    QFETCH(bool, tavernAction);

    TProgramFolder folder;
    QWebEngineProfile profile;
    TRequestRecorder recorder;
    // Set before the window is built, since building it starts the request for the start page.
    // Profile and recorder are declared ahead of the window, so they are destroyed after it.
    profile.setUrlRequestInterceptor(&recorder);
    auto window = Window(folder, &profile);
    // Puts the state straight into the window's members instead of loading a page.
    // RefreshActionStates then has to derive the enabled commands, column widths, captions and the
    // browser bar from these values, so it comes last.
    window->FCharName = charName;
    window->FPanels->ShowZone(zone, QString());
    window->FSettings->HostLocalDataColumns = hostLocal;
    window->FSettings->DynamicDataview = dynamic;
    window->FSettings->ShowBrowserNavBar = navBar;
    window->RefreshActionStates();

    const TMainCommands& c = window->FCommands;
    for (QAction* action :
         {c.ActCharsheet, c.ActAdvantages, c.ActRecentHappenings, c.ActReturnToLocation,
          c.ActRankings, c.ActInventory, c.ActInventoryList, c.ActCompetitionGroups, c.ActTitles,
          c.ActPublicPage})
        QVERIFY2(action->isEnabled() == characterActions, qPrintable(action->objectName()));
    for (QAction* action : {c.ActIncreaseDifficulty, c.ActDecreaseDifficulty, c.ActExplore})
        QVERIFY2(action->isEnabled() == zoneActions, qPrintable(action->objectName()));
    QCOMPARE(c.ActReturnToTavern->isEnabled(), tavernAction);
    // These do not depend on a character or a zone, so they are expected to be on in each row, the
    // one without a character included.
    for (QAction* action :
         {c.ActHealWound, c.ActStealKnowledge, c.ActPhantomForm, c.ActTauntReaper, c.ActBoostLuck,
          c.ActFlamingWeapon, c.ActGoLogin, c.ActGoCharList, c.ActGoForums, c.ActGoFaq,
          c.ActOptions, c.ActAnalyze, c.ActPrev, c.ActStop})
        QVERIFY2(action->isEnabled(), qPrintable(action->objectName()));

    TListView& active = window->FSidePanel->ActiveZoneList();
    // The widths add up to the same sum in both layouts: 110 + 48 + 48 + 50 is 256, and 206 + 0 +
    // 0 + 50 is 256 too. The name column takes the room of the two hidden ones, so a change to one
    // width has to be made up in another.
    QCOMPARE(active.ColumnWidthOf(0), hostLocal ? 110 : 206);
    QCOMPARE(active.ColumnWidthOf(1), hostLocal ? 48 : 0);
    QCOMPARE(active.ColumnWidthOf(2), hostLocal ? 48 : 0);
    QCOMPARE(active.ColumnWidthOf(3), 50);
    TListView& data = window->FSidePanel->DataView();
    // The best-hunting layout wins over the host and local columns in this list: the row
    // "character in a zone" has both settings on, and the data view still shows 120, 68, 68 and 0,
    // again 256 in all, while the active zone list above follows the other setting.
    if (dynamic) {
        QCOMPARE(data.ColumnWidthOf(0), 120);
        QCOMPARE(data.ColumnWidthOf(1), 68);
        QCOMPARE(data.ColumnWidthOf(2), 68);
        QCOMPARE(data.ColumnWidthOf(3), 0);
        QCOMPARE(data.ColumnCaption(1), QString("Best"));
        QCOMPARE(data.ColumnCaption(2), QString("2nd Best"));
    } else {
        QCOMPARE(data.ColumnWidthOf(0), hostLocal ? 110 : 206);
        QCOMPARE(data.ColumnWidthOf(1), hostLocal ? 48 : 0);
        QCOMPARE(data.ColumnWidthOf(2), hostLocal ? 48 : 0);
        QCOMPARE(data.ColumnWidthOf(3), 50);
        QCOMPARE(data.ColumnCaption(1), QString("Host"));
        // The third column is called Total when it is hidden, as its width is 0 without the host
        // and local columns. The caption is checked all the same.
        QCOMPARE(data.ColumnCaption(2), QString(hostLocal ? "Local" : "Total"));
    }
    // The designed height for the font in use, or what the bar's controls need.
    const int barHeight =
        std::max(TDesignScale::Of(*window).Y(34), window->FBrowserBar->minimumSizeHint().height());
    QCOMPARE(window->FBrowserBar->height(), navBar ? barHeight : 0);
    // The window is not shown in this test, so isVisible would be false in both cases. isVisibleTo
    // asks whether the bar would be seen if the window were.
    QCOMPARE(window->FBrowserBar->isVisibleTo(window.get()), navBar);
}

void TestMainWindow::controlsAndActionsAreNamed()
{
    TProgramFolder folder;
    QWebEngineProfile profile;
    TRequestRecorder recorder;
    profile.setUrlRequestInterceptor(&recorder);
    auto window = Window(folder, &profile);

    // Other code finds the controls by these object names: the tests here look up buttons, menus
    // and lists that way, and the recycle-run program finds the browser as WebBrowser1. A renamed
    // control would make those lookups return null.
    for (const char* name : {"PnlBrowserBar", "EditAddressBar", "WebBrowser1", "Splitter1",
                             "Panel2", "LblCurZoneTitle", "LblSoulWarning", "LvActiveZoneData",
                             "CbxShow", "LvDataView", "StatusBar1"})
        QVERIFY2(window->findChild<QWidget*>(name), name);
    QCOMPARE(window->windowTitle(), QString("Quillmoor Logger"));
    const TDesignScale scale = TDesignScale::Of(*window);
    // The minimum is the designed 600 by 350 for the font in use, or more where the layout needs
    // it. Together with the next check the height is exactly the designed one: it cannot be less
    // because of expandedTo, and it may not be more.
    QCOMPARE(window->minimumSize(), scale.Size(600, 350).expandedTo(window->minimumSizeHint()));
    QVERIFY(window->minimumSize().height() <= scale.Y(350));
    QCOMPARE(window->FSidePanel->ZoneTitle().text(), QString("..."));
    QCOMPARE(window->FSidePanel->SoulWarning().text(), QString("Souls!"));
    // isHidden reflects the explicit hiding of the label, so it can be asked before the window is
    // shown.
    QVERIFY(window->FSidePanel->SoulWarning().isHidden());
    QCOMPARE(window->FSidePanel->ActiveZoneList().height(), scale.Y(252));
    QCOMPARE(window->FSidePanel->ShowCombo().maxVisibleItems(), 30);
    // The panel's width is given by the layout when the window is shown, so the window has to be
    // on screen before that check.
    window->show();
    QVERIFY(QTest::qWaitForWindowExposed(window.get()));
    QVERIFY(window->FSidePanel->width() >= scale.X(262));

    const auto action = [&window](const char* name) { return window->findChild<QAction*>(name); };
    QVERIFY(action("ActShowAbout"));
    QCOMPARE(action("ActShowAbout")->shortcut(), QKeySequence(Qt::Key_F2));
    QCOMPARE(action("ActShowHotKeys")->shortcut(), QKeySequence(Qt::Key_F1));
    QCOMPARE(action("ActAnalyze")->shortcut(), QKeySequence(Qt::Key_F9));
    QCOMPARE(action("ActOptions")->shortcut(), QKeySequence(Qt::Key_F11));
    QCOMPARE(action("ActExitApplication")->shortcut(), QKeySequence(Qt::ALT | Qt::Key_F4));
    QCOMPARE(action("ActBoostLuck")->toolTip(), QString("Boost Luck! (1 AP)"));
    QCOMPARE(ShownCaption(action("ActGoReferral")->text()), QString("Referral System"));
    QCOMPARE(action("ActExplore")->property("category").toString(), QString("Travel"));

    // Buttons show their own captions, also after the actions changed state.
    window->FCharName = "42";
    window->RefreshActionStates();
    const auto button = [&window](const char* name) {
        return window->findChild<QAbstractButton*>(name);
    };
    // The captions are the buttons' own and not those of the actions behind them: the action
    // ActReturnToTavern reads "Return to Tavern" in its menu, while this button stays "Tavern"
    // after the refresh above. The tooltip, in contrast, is the longer text.
    QCOMPARE(button("BtnTavern")->text(), QString("Tavern"));
    QCOMPARE(button("BtnCharacter")->text(), QString("Character"));
    QCOMPARE(button("BtnList")->text(), QString("List"));
    QCOMPARE(button("BtnCharacter")->toolTip(), QString("Character Sheet"));
    QVERIFY(button("BtnCharacter")->isEnabled());

    QStringList menus;
    for (QAction* menu : window->menuBar()->actions())
        menus.append(ShownCaption(menu->text()));
    QCOMPARE(menus,
             QStringList({"Browser", "Quillmoor", "Character", "Immortal", "Travel", "Help"}));
    QStringList immortal;
    // Index 3 is the Immortal menu by the order checked just above, counted from 0 for Browser. A
    // menu put in before it would fail that check first.
    for (QAction* entry : window->menuBar()->actions().at(3)->menu()->actions())
        immortal.append(entry->objectName());
    QCOMPARE(immortal, QStringList({"ActHealWound", "ActStealKnowledge", "ActPhantomForm",
                                    "ActTauntReaper", "ActBoostLuck"}));
}

void TestMainWindow::menusHoldTheirEntries_data()
{
    QTest::addColumn<QString>("menu");
    QTest::addColumn<QString>("caption");
    // Each entry's action and caption; "-" is a separator line.
    QTest::addColumn<QStringList>("entries");

    // The expected texts are "action name:caption" with the mnemonic's marker removed, in the
    // order of the menu. Both halves are compared, so a caption attached to the wrong action fails
    // as well as an entry in the wrong place.
    QTest::newRow("Browser")
        << "MnuBrowser"
        << "Browser"
        << QStringList{"ActPageSource:Page source...", "ActOptions:Options...",
                       "ActAnalyze:Data analysis...",  "ActSession:Session...",
                       "ActBackUpNow:Back up now",     "ActRestoreBackup:Restore from backup...",
                       "ActExportData:Export data...", "-",
                       "ActExitApplication:Exit"};
    QTest::newRow("Quillmoor") << "MnuQuillmoor"
                               << "Quillmoor"
                               << QStringList{"ActGoLogin:Login",
                                              "ActGoLogout:Logout",
                                              "-",
                                              "ActGoCharList:Character List",
                                              "ActGoAccountSettings:Account Settings",
                                              "ActGoReferral:Referral System",
                                              "ActGoReplenish:Replenish Credits",
                                              "ActGoForums:Forums",
                                              "ActGoFaq:FAQ",
                                              "ActNewsArchive:News Archive"};
    QTest::newRow("Character") << "MnuCharacter"
                               << "Character"
                               << QStringList{"ActInventory:Inventory",
                                              "ActInventoryList:Inventory List...",
                                              "-",
                                              "ActCharsheet:Character Sheet",
                                              "ActAdvantages:Advantages",
                                              "ActPublicPage:Public Page",
                                              "ActRankings:Rankings",
                                              "ActRecentHappenings:Recent Happenings",
                                              "ActCompetitionGroups:Competition Groups",
                                              "ActTitles:Change Title"};
    QTest::newRow("Immortal") << "MnuImmortal"
                              << "Immortal"
                              << QStringList{
                                     "ActHealWound:Heal", "ActStealKnowledge:Steal knowledge",
                                     "ActPhantomForm:Phantom Form", "ActTauntReaper:Taunt Reaper",
                                     "ActBoostLuck:Boost Luck"};
    QTest::newRow("Travel") << "MnuTravel"
                            << "Travel"
                            << QStringList{"ActExplore:Explore",
                                           "ActReturnToLocation:Return to Location",
                                           "ActReturnToTavern:Return to Tavern",
                                           "-",
                                           "ActIncreaseDifficulty:Increase Difficulty",
                                           "ActDecreaseDifficulty:Decrease Difficulty"};
    QTest::newRow("Help") << "MnuHelp"
                          << "Help"
                          << QStringList{"ActShowHotKeys:Hotkeys...", "ActShowAbout:About..."};
}

void TestMainWindow::menusHoldTheirEntries()
{
    QFETCH(QString, menu);
    QFETCH(QString, caption);
    QFETCH(QStringList, entries);
    TProgramFolder folder;
    QWebEngineProfile profile;
    TRequestRecorder recorder;
    profile.setUrlRequestInterceptor(&recorder);
    auto window = Window(folder, &profile);

    auto* shown = window->menuBar()->findChild<QMenu*>(menu);
    QVERIFY(shown);
    QCOMPARE(ShownCaption(shown->title()), caption);
    QStringList actual;
    // Builds the same text form as the rows: a separator becomes "-", any other entry its object
    // name, a colon and the caption as shown. Comparing whole lists also catches entries that are
    // missing or too many.
    for (QAction* entry : shown->actions()) {
        actual.append(entry->isSeparator()
                          ? QString("-")
                          : entry->objectName() + ":" + ShownCaption(entry->text()));
    }
    QCOMPARE(actual, entries);
}

void TestMainWindow::mnemonicsAreUniquePerMenu_data()
{
    // The menu's object name; empty for the menu bar itself.
    QTest::addColumn<QString>("menu");
    QTest::newRow("menu bar") << QString();
    for (const char* menu :
         {"MnuBrowser", "MnuQuillmoor", "MnuCharacter", "MnuImmortal", "MnuTravel", "MnuHelp"})
        QTest::newRow(menu) << QString(menu);
}

void TestMainWindow::mnemonicsAreUniquePerMenu()
{
    QFETCH(QString, menu);
    TProgramFolder folder;
    QWebEngineProfile profile;
    TRequestRecorder recorder;
    profile.setUrlRequestInterceptor(&recorder);
    auto window = Window(folder, &profile);

    // The menu bar's own titles are the default; a menu's name in the row replaces them with the
    // entries of that menu. Titles and entries are checked apart because a letter has to be unique
    // just among what is open at the same time.
    QList<QAction*> entries = window->menuBar()->actions();
    if (!menu.isEmpty()) {
        auto* shown = window->menuBar()->findChild<QMenu*>(menu);
        QVERIFY(shown);
        entries = shown->actions();
    }
    QVERIFY(!entries.isEmpty());
    QSet<QKeySequence> taken;
    for (const QAction* entry : std::as_const(entries)) {
        if (entry->isSeparator())
            continue;
        // Gives Alt and the marked letter, so "E&xit" gives Alt+X and a text without a marker
        // gives an empty sequence. Two entries with the same letter would make the key move
        // between them instead of choosing one.
        const QKeySequence mnemonic = QKeySequence::mnemonic(entry->text());
        QVERIFY2(!mnemonic.isEmpty(), qPrintable(entry->text()));
        QVERIFY2(!taken.contains(mnemonic), qPrintable(entry->text()));
        taken.insert(mnemonic);
    }
}

void TestMainWindow::keysDoTheirJob_data()
{
    QTest::addColumn<QKeySequence>("key");
    // "address", "back", "forward", "close", or the object name of the menu that opens.
    QTest::addColumn<QString>("job");

    // The key's text serves twice, as the name of the row and as the sequence it is parsed into.
    const auto row = [](const char* key, const char* job) {
        QTest::addRow("%s", key) << QKeySequence(QString(key)) << QString(job);
    };
    row("Ctrl+L", "address");
    row("F6", "address");
    row("Alt+D", "address");
    row("Alt+Left", "back");
    row("Alt+Right", "forward");
    row("Ctrl+Q", "close");
    row("Alt+F4", "close");
    // F10 goes to the menu bar as such and opens its first menu, which is Browser; the Alt keys
    // below open the menu of their letter.
    row("F10", "MnuBrowser");
    row("Alt+B", "MnuBrowser");
    row("Alt+Q", "MnuQuillmoor");
    row("Alt+C", "MnuCharacter");
    row("Alt+I", "MnuImmortal");
    row("Alt+T", "MnuTravel");
    row("Alt+H", "MnuHelp");
    // The shortcuts that were there before the desktop's own.
    row("F1", "TDlgHotkeys");
    row("F2", "TDlgAbout");
    row("F11", "TDlgPreferences");
}

void TestMainWindow::keysDoTheirJob()
{
    QFETCH(QKeySequence, key);
    QFETCH(QString, job);
    TProgramFolder folder;
    SiteSettings(folder);
    auto window = StartedWindow(folder);
    QVERIFY(window);
    QVERIFY(QTest::qWaitForWindowActive(window.get()));
    const QString first = FSite->BaseURL() + "faq/";
    const QString second = FSite->BaseURL() + "archives/";
    // Two loads after the start page give the browser a history: start page, faq/, archives/. From
    // here "back" has to bring faq/.
    QVERIFY(Load(*window, first));
    QVERIFY(Load(*window, second));
    // There is no page ahead yet, so the test goes back once before the key is pressed. This spy
    // ends with the block, and the one that judges the key is made afterwards and does not contain
    // this step.
    if (job == "forward") {
        QSignalSpy completed(window->FBrowser, &TWebBrowser::PageCompleted);
        window->FCommands.ActPrev->trigger();
        QVERIFY(WaitForCompleted(completed, first));
    }
    // The keys are pressed where the player is: in the page.
    window->FBrowser->FocusDocument();
    QTRY_VERIFY_WITH_TIMEOUT(window->FBrowser->hasFocus(), LoadLimit);

    QSignalSpy completed(window->FBrowser, &TWebBrowser::PageCompleted);
    QString dialogShown;
    // Arranged before the key is pressed, as the dialog may run its own event loop inside the
    // key's handling. The class name is noted and the dialog cancelled.
    if (job.startsWith("TDlg")) {
        CloseNextModal(
            [&dialogShown](QDialog& dialog) { dialogShown = dialog.metaObject()->className(); });
    }
    // Sent to the widget that holds the focus, the one inside the browser, so the test also shows
    // that the page does not keep these keys from the window.
    QTest::keySequence(QApplication::focusWidget(), key);

    if (job == "address") {
        QLineEdit& address = window->FBrowserBar->AddressBar();
        // Nothing has to load for these, so the wait is shorter than for a page.
        QTRY_VERIFY_WITH_TIMEOUT(address.hasFocus(), LoadLimit / 3);
        QCOMPARE(address.text(), second);
        // The whole address is selected, so that typing replaces it.
        QCOMPARE(address.selectedText(), second);
    } else if (job == "back") {
        QVERIFY(WaitForCompleted(completed, first));
    } else if (job == "forward") {
        QVERIFY(WaitForCompleted(completed, second));
    } else if (job == "close") {
        QTRY_VERIFY_WITH_TIMEOUT(!window->isVisible(), LoadLimit);
        QVERIFY(QFile::exists(folder.SettingsFile()));
    } else if (job.startsWith("TDlg")) {
        QTRY_COMPARE_WITH_TIMEOUT(dialogShown, job, LoadLimit / 3);
    } else {
        auto* menu = window->menuBar()->findChild<QMenu*>(job);
        QVERIFY(menu);
        QTRY_COMPARE_WITH_TIMEOUT(QApplication::activePopupWidget(), menu, LoadLimit / 3);
        // Closes the popup before the window is destroyed; an open popup would also take the input
        // of the next row.
        menu->close();
    }
}

void TestMainWindow::mouseButtonsGoBackAndForward()
{
    TProgramFolder folder;
    SiteSettings(folder);
    auto window = StartedWindow(folder);
    QVERIFY(window);
    QVERIFY(QTest::qWaitForWindowActive(window.get()));
    const QString first = FSite->BaseURL() + "faq/";
    const QString second = FSite->BaseURL() + "archives/";
    QVERIFY(Load(*window, first));
    QVERIFY(Load(*window, second));
    // The browser shares its focus with a widget of the engine, which is the one QApplication
    // reports afterwards. The clicks have to go to that widget, since a click sent to the outer
    // one would pass by the engine's own handling.
    window->FBrowser->FocusDocument();
    QTRY_VERIFY_WITH_TIMEOUT(window->FBrowser->hasFocus(), LoadLimit);
    // Over the page, where the engine's own widget takes the mouse.
    QWidget* page = QApplication::focusWidget();
    QVERIFY(page);

    QSignalSpy back(window->FBrowser, &TWebBrowser::PageCompleted);
    // With the history start page, faq/, archives/, one step back is faq/. Button and engine must
    // not both act on the click, or it would be two steps.
    QTest::mouseClick(page, Qt::BackButton);
    QVERIFY(WaitForCompleted(back, first));
    // Over the side panel as well.
    QSignalSpy forward(window->FBrowser, &TWebBrowser::PageCompleted);
    QTest::mouseClick(&window->FSidePanel->DataView(), Qt::ForwardButton);
    QVERIFY(WaitForCompleted(forward, second));
    // One click is one step: after both, the page is the second one still.
    QCOMPARE(window->FBrowserBar->AddressBar().text(), second);
}

void TestMainWindow::everyControlHasAName()
{
    TProgramFolder folder;
    QWebEngineProfile profile;
    TRequestRecorder recorder;
    profile.setUrlRequestInterceptor(&recorder);
    auto window = Window(folder, &profile);
    window->show();
    QVERIFY(QTest::qWaitForWindowExposed(window.get()));

    // What a screen reader lets the user reach and act on; scroll bars and the panel's
    // frames are read by their role and value alone.
    const QSet<QAccessible::Role> controls = {
        QAccessible::PushButton,  QAccessible::ButtonMenu, QAccessible::CheckBox,
        QAccessible::RadioButton, QAccessible::ComboBox,   QAccessible::EditableText,
        QAccessible::List,        QAccessible::Table,      QAccessible::Tree,
        QAccessible::SpinBox,     QAccessible::Slider,     QAccessible::PageTab,
        QAccessible::MenuItem,    QAccessible::MenuBar,    QAccessible::Grip,
        QAccessible::Link};
    QStringList unnamed;
    int controlsSeen = 0;
    // A std::function, as the lambda calls itself for the children. It returns early at the
    // browser, whose content belongs to the site, and does not go below lists and tables.
    const std::function<void(QAccessibleInterface*)> walk = [&](QAccessibleInterface* node) {
        // The page inside the browser is the game's to name.
        if (node->object() == window->FBrowser)
            return;
        // Controls that are not on screen now are passed over by their invisible state, so a
        // hidden label or bar does not have to be named.
        if (controls.contains(node->role()) && !node->state().invisible) {
            ++controlsSeen;
            // A name made of blanks counts as none. The role is put into the message because a
            // control without an accessible name often has no object name either.
            if (node->text(QAccessible::Name).trimmed().isEmpty()) {
                const QObject* object = node->object();
                unnamed.append(QString("%1 (role %2)")
                                   .arg(object ? object->objectName() : QString("?"))
                                   .arg(int(node->role())));
            }
        }
        // Rows and cells of the lists are named by their texts; the list is what is checked.
        if (node->role() == QAccessible::Tree || node->role() == QAccessible::Table)
            return;
        for (int i = 0; i < node->childCount(); ++i) {
            if (QAccessibleInterface* child = node->child(i))
                walk(child);
        }
    };
    // Asking for the interface creates it, so no screen reader has to be running.
    QAccessibleInterface* root = QAccessible::queryAccessibleInterface(window.get());
    QVERIFY(root);
    walk(root);
    // Guards the test itself: if the walk stopped early, the list of unnamed controls would be
    // empty and the next check would pass without having looked at anything.
    QVERIFY(controlsSeen > 20);
    QVERIFY2(unnamed.isEmpty(), qPrintable(unnamed.join(", ")));
}

void TestMainWindow::iconButtonsAreNamed_data()
{
    QTest::addColumn<QString>("button");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("description");
    QTest::newRow("previous") << "BtnPrev"
                              << "Previous"
                              << "Previous";
    QTest::newRow("next") << "BtnNext"
                          << "Next"
                          << "Next";
    QTest::newRow("refresh") << "BtnRefresh"
                             << "Refresh"
                             << "Refresh";
    QTest::newRow("go to url") << "BtnGoto"
                               << "Go to url"
                               << "Go to url";
    // The one row where name and description differ. The tooltip "Refresh" is the same as that of
    // the page's refresh button, so the name has to say which of the two this is.
    QTest::newRow("refresh data view") << "BtnRefreshDataView"
                                       << "Refresh data view"
                                       << "Refresh";
    QTest::newRow("data analysis") << "BtnAnalyze"
                                   << "Data analysis"
                                   << "Data analysis";
}

void TestMainWindow::iconButtonsAreNamed()
{
    QFETCH(QString, button);
    QFETCH(QString, name);
    QFETCH(QString, description);
    TProgramFolder folder;
    QWebEngineProfile profile;
    TRequestRecorder recorder;
    profile.setUrlRequestInterceptor(&recorder);
    auto window = Window(folder, &profile);

    auto* widget = window->findChild<QAbstractButton*>(button);
    QVERIFY(widget);
    // Only the icon shows, so the name is all a screen reader has.
    QVERIFY(widget->text().isEmpty() ||
            qobject_cast<QToolButton*>(widget)->toolButtonStyle() == Qt::ToolButtonIconOnly);
    // Read through the accessibility interface and not from the widget's properties, so what is
    // checked is what a screen reader gets, whichever property Qt takes it from.
    QAccessibleInterface* node = QAccessible::queryAccessibleInterface(widget);
    QVERIFY(node);
    QCOMPARE(node->role(), QAccessible::PushButton);
    QCOMPARE(node->text(QAccessible::Name), name);
    QCOMPARE(node->text(QAccessible::Description), description);
}

void TestMainWindow::listsAnnounceTheirColumns_data()
{
    QTest::addColumn<QString>("control");
    QTest::addColumn<QString>("name");
    // The label that a screen reader reads with the control; empty: none.
    QTest::addColumn<QString>("label");
    QTest::addColumn<QStringList>("columns");
    QTest::newRow("address field") << "EditAddressBar"
                                   << "Address" << QString() << QStringList();
    // On Linux a combo's name is its current item, and the label says what it picks.
    QTest::newRow("show combo") << "CbxShow"
                                << "- None -"
                                << "Show:" << QStringList();
    QTest::newRow("active zone list")
        << "LvActiveZoneData"
        << "Active zone" << QString() << QStringList{"Name", "Host", "Local", "Total"};
    QTest::newRow("data view") << "LvDataView"
                               << "Data view" << QString()
                               << QStringList{"Name", "Best", "2nd Best", "Total"};
}

void TestMainWindow::listsAnnounceTheirColumns()
{
    QFETCH(QString, control);
    QFETCH(QString, name);
    QFETCH(QString, label);
    QFETCH(QStringList, columns);
    TProgramFolder folder;
    // Turns on the host and local columns, which gives the active zone list its four captions. The
    // best-hunting setting is not in the file, so the data view's captions Best and 2nd Best show
    // its default.
    WriteFile(folder.SettingsFile(), "[Customization]\nHostLocalDataColumns=1\n");
    QWebEngineProfile profile;
    TRequestRecorder recorder;
    profile.setUrlRequestInterceptor(&recorder);
    auto window = Window(folder, &profile);

    auto* widget = window->findChild<QWidget*>(control);
    QVERIFY(widget);
    QAccessibleInterface* node = QAccessible::queryAccessibleInterface(widget);
    QVERIFY(node);
    QCOMPARE(node->text(QAccessible::Name), name);
    QStringList labels;
    // Asks for the objects that stand to the control as its label; the pair's first part is the
    // label itself. The comparison below takes the list as a whole, so a second label would fail
    // as much as a missing one.
    for (const auto& [other, relation] : node->relations(QAccessible::Label))
        labels.append(other->text(QAccessible::Name));
    QCOMPARE(labels, label.isEmpty() ? QStringList() : QStringList{label});
    if (columns.isEmpty())
        return;
    // Rows without column captions have ended above, so from here a control that has no table
    // interface is a failure.
    QAccessibleTableInterface* table = node->tableInterface();
    QVERIFY(table);
    QStringList announced;
    for (int column = 0; column < table->columnCount(); ++column)
        announced.append(table->columnDescription(column));
    QCOMPARE(announced, columns);
}

void TestMainWindow::startupWithoutSettingsFile_data()
{
    QTest::addColumn<QByteArray>("settings");
    QTest::addColumn<QString>("startURL");
    QTest::newRow("no settings file")
        << QByteArray() << DefaultSiteBaseURL + "?ref=" + DefaultReferrerID;
    // An empty referrer id is not the same as a missing one: the missing key takes the default id,
    // while the empty one leaves the query out of the start address.
    QTest::newRow("referral id set empty")
        << QByteArray("[Customization]\nReferrerID=\n") << DefaultSiteBaseURL;
}

void TestMainWindow::startupWithoutSettingsFile()
{
    QFETCH(QByteArray, settings);
    QFETCH(QString, startURL);
    TProgramFolder folder;
    if (!settings.isEmpty())
        WriteFile(folder.SettingsFile(), settings);
    // Taken before the window is made, to show at the end that starting has left both files as
    // they were.
    const QByteArray zones = ReadFile(folder.File("_Zones.ini"));
    const QByteArray hostData = ReadFile(folder.File("_Data.ini"));
    QWebEngineProfile profile;
    TRequestRecorder recorder;
    profile.setUrlRequestInterceptor(&recorder);

    auto window = Window(folder, &profile);
    // The client area without the frame, as the window has not been shown yet: 1183 by 767 in
    // design units, scaled to the font in use.
    QCOMPARE(window->geometry().size(), TDesignScale::Of(*window).Size(1183, 767));
    // The request goes out from the event loop some time after the window is made, so the test
    // waits for the first entry and does not expect it at once.
    QTRY_VERIFY_WITH_TIMEOUT(!recorder.Urls.isEmpty(), LoadLimit);
    QCOMPARE(recorder.Urls.first(), startURL);
    QCOMPARE(window->FSettings->LastStartedVersion, ProgramVersion);

    // Starting writes nothing: the settings file comes with the first close.
    QCOMPARE(QFile::exists(folder.SettingsFile()), !settings.isEmpty());
    QVERIFY(!QFile::exists(folder.File("_DataLocal.ini")));
    QCOMPARE(ReadFile(folder.File("_Zones.ini")), zones);
    QCOMPARE(ReadFile(folder.File("_Data.ini")), hostData);
}

void TestMainWindow::closeWritesTheFullSetOnly()
{
    TProgramFolder folder;
    // A mix of keys: the old version and the old data zone have to be replaced at the close, while
    // AnalyzeCreatures and ButtonStyle are entries the window does not write itself and has to
    // carry over.
    WriteFile(folder.SettingsFile(),
              "[Globals]\nLastStartedVersion=0.9\nAnalyzeCreatures=Beast,Goo\n"
              "[Customization]\nLastDataZone=Darkwood\nButtonStyle=2\n");
    folder.Secrets.Secret = "s3cret";
    QWebEngineProfile profile;
    TRequestRecorder recorder;
    profile.setUrlRequestInterceptor(&recorder);
    auto window = Window(folder, &profile);
    window->show();
    QVERIFY(QTest::qWaitForWindowExposed(window.get()));
    // The data view follows the character on "- Active Zone -".
    window->FSidePanel->ShowCombo().setCurrentIndex(1);
    // The zone differs from the one in the file, so the LastDataZone found after the close shows
    // that the current zone was saved and not the old value kept.
    window->FPanels->ShowZone("Spider Thicket", QString());
    // The frame is kept: its place and its outer size.
    const QRect bounds = window->frameGeometry();
    QVERIFY(window->close());

    VerifyFullSettingsSet(folder.SettingsFile());
    const TIniFile ini(folder.SettingsFile());
    QCOMPARE(ini.ReadInteger("Options", "MainScreen_Top", -1), bounds.top());
    QCOMPARE(ini.ReadInteger("Options", "MainScreen_Left", -1), bounds.left());
    QCOMPARE(ini.ReadInteger("Options", "MainScreen_Width", -1), bounds.width());
    QCOMPARE(ini.ReadInteger("Options", "MainScreen_Height", -1), bounds.height());
    QCOMPARE(ini.ReadString("Customization", "LastDataZone", {}), QString("Spider Thicket"));
    // Entries that only the file sets stay as they were.
    QCOMPARE(ini.ReadString("Globals", "AnalyzeCreatures", {}), QString("Beast,Goo"));
    QCOMPARE(ini.ReadString("Customization", "ButtonStyle", {}), QString("2"));
    // The address in use is the default one and was not in the file. It is not written out, so a
    // later default can still take effect; sigtermSavesSettings checks the other case, an address
    // that was in the file and stays.
    QVERIFY(!ini.ValueExists("Globals", "SiteBaseURL"));
    QCOMPARE(folder.Secrets.Secret, std::optional<QString>("s3cret"));
}

void TestMainWindow::closeNeverWaitsForTheKeyring_data()
{
    QTest::addColumn<QString>("typed");
    // How often the close may ask the store to write: not at all without a password, once when one
    // was typed.
    QTest::addColumn<int>("writes");

    QTest::newRow("never typed") << "" << 0;
    QTest::newRow("typed before closing") << "s3cret" << 1;
}

void TestMainWindow::closeNeverWaitsForTheKeyring()
{
    QFETCH(QString, typed);
    QFETCH(int, writes);

    TProgramFolder folder;
    // The store takes requests but does not answer them. A close that waited for an answer would
    // hang here, and the settings have to be complete without one.
    folder.Secrets.Answers = false;
    auto window = Window(folder);
    window->show();
    QVERIFY(QTest::qWaitForWindowExposed(window.get()));
    // Set in the settings record, which is where a typed password ends up, so the preferences
    // dialog is not needed.
    window->FSettings->Password = typed;
    QVERIFY(window->close());
    QVERIFY(!window->isVisible());
    VerifyFullSettingsSet(folder.SettingsFile());
    QCOMPARE(folder.Secrets.Writes, writes);
    // A password whose storing is not confirmed must not be written to the settings file in its
    // place.
    QVERIFY(!ReadFile(folder.SettingsFile()).contains("s3cret"));
}

// The side panel's width and the analysis list's columns come back as the user left them.
void TestMainWindow::splitterAndListColumnsKept()
{
    TProgramFolder folder;
    QList<int> sizes;
    // The first round sets the sizes and closes, the second starts over the same folder and finds
    // them. The window of a round is destroyed before the next one is made, as with two runs of
    // the program.
    for (int start = 0; start < 2; ++start) {
        auto window = Window(folder);
        window->show();
        QVERIFY(QTest::qWaitForWindowExposed(window.get()));
        // The analysis window is made by this command, and its list can be measured just while it
        // exists, so both rounds open it.
        window->FCommands.ActAnalyze->trigger();
        auto* analysis = window->findChild<QDialog*>("DlgAnalyze");
        QVERIFY(analysis);
        auto* list = analysis->findChild<TReportView*>("LvAnalyze");
        QVERIFY(list);
        if (start == 0) {
            const QList<int> before = window->FSplitter->sizes();
            // Moves 77 pixels from the browser to the side panel and keeps the sum as it was. The
            // result is read back because a splitter may limit what it is given; the check below
            // makes sure that this did not happen, or the second round would prove nothing.
            window->FSplitter->setSizes({before.at(0) - 77, before.at(1) + 77});
            sizes = window->FSplitter->sizes();
            QCOMPARE(sizes.at(1), before.at(1) + 77);
            list->setColumnWidth(0, 233);
            list->setColumnWidth(3, 97);
        } else {
            QCOMPARE(window->FSplitter->sizes(), sizes);
            QCOMPARE(list->columnWidth(0), 233);
            QCOMPARE(list->columnWidth(3), 97);
        }
        QVERIFY(window->close());
    }
}

// A column the user widened keeps its width through every page load and the next start, as
// long as the lists keep the layout it was widened in.
void TestMainWindow::sideListColumnsKeptWithTheirLayout()
{
    TProgramFolder folder;
    for (int start = 0; start < 2; ++start) {
        auto window = Window(folder);
        window->show();
        QVERIFY(QTest::qWaitForWindowExposed(window.get()));
        TListView& list = window->FSidePanel->DataView();
        // The name column fills the list; the one beside it is the user's to size.
        if (start == 0)
            list.header()->resizeSection(1, 121);
        // This is what a page load does to the lists: it lays the columns out again. The width the
        // user chose, 121 instead of the designed 68, has to survive it, and in the second round
        // it has to come from the settings file.
        window->RefreshActionStates();
        QCOMPARE(list.columnWidth(1), 121);
        // Widths are kept per layout. Without the best-hunting columns the same column has another
        // meaning, so the 121 must not be carried over to it.
        if (start == 1) {
            // Another layout (no best-hunting columns) takes its own widths.
            window->FSettings->DynamicDataview = false;
            window->RefreshActionStates();
            QVERIFY(list.columnWidth(1) != 121);
        }
        QVERIFY(window->close());
    }
}

void TestMainWindow::boundsRoundTrip_data()
{
    QTest::addColumn<QByteArray>("options");
    QTest::addColumn<QRect>("expected");
    // The file names top before left, QRect takes left before top: top 120 and left 140 become
    // QRect(140, 120, ...). In the rows below, -1 in the expected rectangle stands for a value
    // that is not checked against the file.
    QTest::newRow("all four saved")
        << QByteArray("MainScreen_Top=120\nMainScreen_Left=140\nMainScreen_Width=900\n"
                      "MainScreen_Height=600\n")
        << QRect(140, 120, 900, 600);
    QTest::newRow("only the size saved")
        << QByteArray("MainScreen_Top=-1\nMainScreen_Left=0\nMainScreen_Width=800\n"
                      "MainScreen_Height=500\n")
        << QRect(-1, -1, 800, 500);
    // The height of -1 in the file means that none was saved, so the window keeps its designed
    // height while the width is taken over.
    QTest::newRow("only the width saved")
        << QByteArray("MainScreen_Width=1000\nMainScreen_Height=-1\n") << QRect(-1, -1, 1000, -1);
}

// Starting and closing again and again leaves the window where it was.
void TestMainWindow::boundsRoundTrip()
{
    QFETCH(QByteArray, options);
    QFETCH(QRect, expected);
    TProgramFolder folder;
    WriteFile(folder.SettingsFile(), "[Options]\n" + options);
    QWebEngineProfile profile;
    TRequestRecorder recorder;
    profile.setUrlRequestInterceptor(&recorder);

    QRect first;
    // Three runs, because a mistake between outer and inner size shows as a drift: a frame saved
    // with its border and restored without it would grow or move a little with each start.
    for (int run = 0; run < 3; ++run) {
        auto window = Window(folder, &profile);
        window->show();
        QVERIFY(QTest::qWaitForWindowExposed(window.get()));
        // The frame as the window system has it, once the window is framed and placed.
        const auto frame = [&window] { return window->windowHandle()->frameGeometry(); };
        // The window system places the window in its own time, so the frame is asked for again
        // until it is where it belongs. Rows without a saved position skip this.
        if (expected.top() > 0)
            QTRY_COMPARE_WITH_TIMEOUT(frame().topLeft(), expected.topLeft(), LoadLimit);
        // From the second run on, the frame of the first run is the measure, also for the rows
        // where the place was chosen by the window system.
        if (run > 0)
            QTRY_COMPARE_WITH_TIMEOUT(frame(), first, LoadLimit);
        // Saved sizes are outer ones; a height not saved keeps the designed client height.
        const QRect bounds = frame();
        QCOMPARE(bounds.width(), expected.width());
        // A saved height is that of the frame and is compared with the frame. Without one the
        // designed 767 applies to the client area, so it is compared with the window's own height.
        if (expected.height() > 0)
            QCOMPARE(bounds.height(), expected.height());
        else
            QCOMPARE(window->height(), TDesignScale::Of(*window).Y(767));
        if (expected.top() > 0)
            QCOMPARE(bounds.topLeft(), expected.topLeft());
        if (run == 0)
            first = bounds;
        QCOMPARE(bounds, first);
        QVERIFY(window->close());
        const TIniFile ini(folder.SettingsFile());
        // What the close has written must be the frame of the first run in each round. The
        // fallback of 0 would show a missing key as a difference.
        QCOMPARE(QRect(ini.ReadInteger("Options", "MainScreen_Left", 0),
                       ini.ReadInteger("Options", "MainScreen_Top", 0),
                       ini.ReadInteger("Options", "MainScreen_Width", 0),
                       ini.ReadInteger("Options", "MainScreen_Height", 0)),
                 first);
    }
}

void TestMainWindow::damagedFilesGiveDefaults_data()
{
    QTest::addColumn<QByteArray>("settings");
    QTest::addColumn<QByteArray>("zones");
    QTest::addColumn<QByteArray>("localData");
    // The length is given because the bytes contain zeros, the first of them at the start; without
    // it the array would end there and be empty.
    const QByteArray garbage("\x00\xff\xfe[[[=\n\x81\x8d=\x00\n", 14);
    QTest::newRow("empty files") << QByteArray("") << QByteArray("") << QByteArray("");
    QTest::newRow("garbage files") << garbage << garbage << garbage;
    // Well-formed files with values that are not what the keys take: text for numbers, neither yes
    // nor no for switches, a section that is no known zone. The defaults have to step in value by
    // value.
    QTest::newRow("foreign values")
        << QByteArray("[Options]\nMainScreen_Width=12abc\nMainScreen_Height=yes\n"
                      "[Customization]\nShowBrowserNavBar=maybe\nDynamicDataview=2\n")
        << QByteArray("[Nowhere]\n=\nLvl\n") << QByteArray("[Darkwood]\nBeast=lots\n");
}

// Damaged files start the window on defaults; closing writes the settings and nothing else.
void TestMainWindow::damagedFilesGiveDefaults()
{
    QFETCH(QByteArray, settings);
    QFETCH(QByteArray, zones);
    QFETCH(QByteArray, localData);
    TProgramFolder folder;
    WriteFile(folder.SettingsFile(), settings);
    WriteFile(folder.File("_Zones.ini"), zones);
    WriteFile(folder.File("_DataLocal.ini"), localData);
    QWebEngineProfile profile;
    TRequestRecorder recorder;
    profile.setUrlRequestInterceptor(&recorder);

    auto window = Window(folder, &profile);
    QCOMPARE(window->geometry().size(), TDesignScale::Of(*window).Size(1183, 767));
    QCOMPARE(
        window->FBrowserBar->height(),
        std::max(TDesignScale::Of(*window).Y(34), window->FBrowserBar->minimumSizeHint().height()));
    QTRY_VERIFY_WITH_TIMEOUT(!recorder.Urls.isEmpty(), LoadLimit);
    window->FCommands.ActRefreshDataView->trigger();
    // Chooses the last entry of the combo, if there is one; with damaged zones the list may be
    // empty, and then the index would be -1.
    if (const int last = window->FSidePanel->ShowCombo().count() - 1; last >= 0) {
        window->FSidePanel->ShowCombo().setCurrentIndex(last);
        // setCurrentIndex does not raise activated, which Qt reserves for a choice made by the
        // user, so the signal is raised by hand to run the window's handler.
        emit window->FSidePanel->ShowCombo().activated(last);
    }
    window->ShowZone("Darkwood", "Beast");
    QVERIFY(window->close());
    // Destroyed before the files are compared, so that anything its destructor might write would
    // be seen too.
    window.reset();

    VerifyFullSettingsSet(folder.SettingsFile());
    // The damaged bytes are still there: the window reads around them and does not repair or
    // replace the files.
    QCOMPARE(ReadFile(folder.File("_Zones.ini")), zones);
    QCOMPARE(ReadFile(folder.File("_DataLocal.ini")), localData);
    QCOMPARE(ReadFile(folder.File("_Data.ini")), HostDataFixture);
}

// ---------------------------------------------------------------------------------------
// End to end against the practice site

void TestMainWindow::startPageLoginPrefill_data()
{
    QTest::addColumn<QByteArray>("customization");
    QTest::addColumn<QString>("userName");
    QTest::addColumn<QString>("password");
    QTest::addColumn<QString>("startPath");
    QTest::newRow("referral start page") << QByteArray() << "hero"
                                         << "s3cret"
                                         << "?ref=qmlogger";
    QTest::newRow("plain start page") << QByteArray("ReferrerID=\n") << "hero"
                                      << "s3cret"
                                      << "";
    // The password is filled in although there is no user name to go with it: the two fields do
    // not depend on each other.
    QTest::newRow("password only") << QByteArray("ReferrerID=\n") << ""
                                   << "s3cret"
                                   << "";
    QTest::newRow("nothing stored") << QByteArray() << ""
                                    << ""
                                    << "?ref=qmlogger";
    // The browser reports the address percent-encoded.
    QTest::newRow("referral with a blank") << QByteArray("ReferrerID=old friend\n") << "hero"
                                           << "s3cret"
                                           << "?ref=old%20friend";
    // The settings file is read as UTF-8: the bytes C3 B6 in it are one letter, and the address
    // carries them as %C3%B6.
    QTest::newRow("referral with a letter outside ASCII")
        << QByteArray("ReferrerID=J\xc3\xb6rg\n") << "hero"
        << "s3cret"
        << "?ref=J%C3%B6rg";
}

void TestMainWindow::startPageLoginPrefill()
{
    QFETCH(QByteArray, customization);
    QFETCH(QString, userName);
    QFETCH(QString, password);
    QFETCH(QString, startPath);
    TProgramFolder folder;
    SiteSettings(folder, customization, "UserName=" + userName.toUtf8() + "\n");
    // Without a password the store stays empty, which is not the same as holding an empty one.
    if (!password.isEmpty())
        folder.Secrets.Secret = password;

    auto window = Window(folder);
    // Uses Window and a wait of its own, since StartedWindow would look for the referrer id as it
    // stands in the settings and not in the encoded form these rows expect.
    QSignalSpy completed(window->FBrowser, &TWebBrowser::PageCompleted);
    QVERIFY(WaitForCompleted(completed, FSite->BaseURL() + startPath));
    QCOMPARE(window->FBrowserBar->AddressBar().text(), FSite->BaseURL() + startPath);
    QCOMPARE(PageValue(*window, "document.getElementById('login-username').value").toString(),
             userName);
    QCOMPARE(PageValue(*window, "document.getElementById('login-password').value").toString(),
             password);
    // The search field of the same page is left alone.
    QCOMPARE(PageValue(*window, "document.getElementById('site-search').value").toString(),
             QString());
    QCOMPARE(window->FSidePanel->ZoneTitle().text(), QString("..."));
}

// A page of another site that frames the start page and carries login fields of its own:
// the frame's completion names the start page, but the top document is not the game's.
void TestMainWindow::otherSiteFramingStartPageGetsNoLogin()
{
    TProgramFolder folder;
    SiteSettings(folder, {}, "UserName=hero\n");
    folder.Secrets.Secret = "s3cret";
    auto window = StartedWindow(folder);
    QVERIFY(window);
    QCOMPARE(PageValue(*window, "document.getElementById('login-password').value").toString(),
             QString("s3cret"));

    // The framed page completes during Load, maybe before the top document, so this spy is made
    // first. The check above has shown that the same settings do fill in the login on the start
    // page itself; the empty fields below therefore mean that it was held back here.
    QSignalSpy completed(window->FBrowser, &TWebBrowser::PageCompleted);
    const int from = FSite->Requests().size();
    QVERIFY(Load(*window, FSite->OtherSiteURL() + "framing/"));
    QVERIFY(WaitForCompleted(completed, FSite->BaseURL()));
    QCOMPARE(PageValue(*window, "document.getElementById('login-username').value").toString(),
             QString());
    QCOMPARE(PageValue(*window, "document.getElementById('login-password').value").toString(),
             QString());
    // The framed start page was loaded, from the game's own port.
    QVERIFY(WaitForRequest(
                [this](const TPracticeRequest& request) {
                    // The path "/" alone could be a page of the other site; the port in the host
                    // shows that the game's site was asked.
                    return request.Path == "/" &&
                           request.Host.endsWith(QString(":%1").arg(FSite->Port()));
                },
                from) >= 0);
    // Looks at the requests made since the framing page was opened. A request below /leak would
    // mean that something from the fields had been sent on.
    for (const TPracticeRequest& request : FSite->Requests().mid(from))
        QVERIFY2(!request.Path.startsWith("/leak"), qPrintable(request.Path));
}

void TestMainWindow::otherSitePageCountsNoKill_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("eventUrl");
    // The data function runs after initTestCase, so the site is listening and its address is
    // known.
    const QString characterPage = FSite->BaseURL() + "char/1201/";
    // Two ways to meet the address of a character page outside the game: in the query of the top
    // document, and in that of a frame within it. A search for the text anywhere in the address
    // would take both for location pages.
    QTest::newRow("its address holds a character page's")
        << "copy/?from=" + characterPage << FSite->OtherSiteURL() + "copy/?from=" + characterPage;
    QTest::newRow("its frame's address holds a character page's")
        << "copy-framed/" << FSite->OtherSiteURL() + "copy/?from=" + characterPage;
}

void TestMainWindow::otherSitePageCountsNoKill()
{
    QFETCH(QString, path);
    QFETCH(QString, eventUrl);
    TProgramFolder folder;
    SiteSettings(folder);
    auto window = StartedWindow(folder);
    QVERIFY(window);

    QSignalSpy completed(window->FBrowser, &TWebBrowser::PageCompleted);
    QVERIFY(Load(*window, FSite->OtherSiteURL() + path));
    // In the framed row Load has waited for the top document, so the frame's completion is waited
    // for here. In the other row it is the same address and is already in the spy.
    QVERIFY(WaitForCompleted(completed, eventUrl));
    QVERIFY(KillsReported(*window));
    // The page does hold the text of a kill, so the missing data file is down to where the page
    // came from and not to its content.
    QVERIFY(PageValue(*window, "document.body.innerHTML").toString().contains("Forged Beast"));
    QVERIFY(!QFile::exists(folder.File("_DataLocal.ini")));
    QVERIFY(window->FCharName.isEmpty());
    QCOMPARE(window->FSidePanel->ZoneTitle().text(), QString("..."));
    QVERIFY(!window->FCommands.ActInventoryList->isEnabled());

    // The game's own location pages still count.
    QVERIFY(Load(*window, FSite->BaseURL() + "char/1201/"));
    // The counterpart to the checks above: the same window takes the character and writes the data
    // file as soon as the page is the game's.
    QCOMPARE(window->FCharName, QString("1201"));
    QVERIFY(QFile::exists(folder.File("_DataLocal.ini")));
}

// The browser writes host names in lower case; a base URL written otherwise still names
// the site.
void TestMainWindow::siteBaseUrlWithCapitals()
{
    TProgramFolder folder;
    // The settings are written here and not by SiteSettings, because the address needs its
    // capitals. The port is the site's own, so the address leads to the same server.
    const QString base = QString("http://LocalHost:%1/").arg(FSite->Port());
    WriteFile(folder.SettingsFile(),
              "[Globals]\nSiteBaseURL=" + base.toUtf8() + "\n\n[Login]\nUserName=hero\n");
    auto window = Window(folder);
    QSignalSpy completed(window->FBrowser, &TWebBrowser::PageCompleted);
    const QString site = QString("http://localhost:%1/").arg(FSite->Port());
    QVERIFY(WaitForCompleted(completed, site + "?ref=qmlogger"));
    QCOMPARE(PageValue(*window, "document.getElementById('login-username').value").toString(),
             QString("hero"));

    TPracticeLocation location;
    location.Zone = "Darkwood";
    location.Creature = "Beast";
    location.Level = 12;
    // Fixes the zone, the creature and the level of the location page the site serves next, so the
    // test knows which counter has to go up.
    FSite->ForceNextLocation(location);
    QVERIFY(Load(*window, site + "char/1201/"));
    QCOMPARE(window->FCharName, QString("1201"));
    QCOMPARE(TIniFile(folder.File("_DataLocal.ini")).ReadInteger("Darkwood", "Beast", 0), 1);
}

void TestMainWindow::characterPageCountsKill()
{
    TProgramFolder folder;
    SiteSettings(folder, "HostLocalDataColumns=1\n");
    auto window = StartedWindow(folder);
    QVERIFY(window);
    window->show();
    QVERIFY(QTest::qWaitForWindowExposed(window.get()));
    QVERIFY(!window->FCommands.ActCharsheet->isEnabled());

    TPracticeLocation location;
    location.Zone = "Darkwood";
    location.Creature = "Beast";
    location.Level = 12;
    FSite->ForceNextLocation(location);
    const QString url = FSite->BaseURL() + "char/1201/";
    QVERIFY(Load(*window, url));

    // The same object is asked again at the end of the test and has to give 2 then, so each read
    // looks at the file and not at a copy taken here.
    const TIniFile local(folder.File("_DataLocal.ini"));
    QCOMPARE(local.ReadInteger("Darkwood", "Beast", 0), 1);
    // One section, so the kill was booked under the zone of the page and nothing was written for
    // the other zones.
    QCOMPARE(local.ReadSections(), QStringList({"Darkwood"}));
    QCOMPARE(window->FCharName, QString("1201"));
    QCOMPARE(window->FPanels->CurrentZone(), QString("Darkwood"));
    QCOMPARE(window->FSidePanel->ZoneTitle().text(), QString("Darkwood"));
    QCOMPARE(window->FBrowserBar->AddressBar().text(), url);

    TListView& list = window->FSidePanel->ActiveZoneList();
    // Finds the row of the creature just fought and checks on the way that no other row is bold.
    // The columns read after the loop are Host, 10 from the fixture, and Local, 1 from this kill.
    QTreeWidgetItem* beast = nullptr;
    for (int row = 0; row < list.RowCount(); ++row) {
        QTreeWidgetItem* item = list.Row(row);
        if (item->text(0) == "Beast")
            beast = item;
        else
            QVERIFY2(!list.CellStyle(*item, 0).Bold, qPrintable(item->text(0)));
    }
    QVERIFY(beast);
    QVERIFY(list.CellStyle(*beast, 0).Bold);
    QCOMPARE(beast->text(1), QString("10"));
    QCOMPARE(beast->text(2), QString("1"));

    const TMainCommands& c = window->FCommands;
    for (QAction* action :
         {c.ActCharsheet, c.ActInventory, c.ActInventoryList, c.ActExplore, c.ActReturnToTavern})
        QVERIFY2(action->isEnabled(), qPrintable(action->objectName()));

    // The same page again counts again.
    FSite->ForceNextLocation(location);
    // Load waits for a completion of its own, so the second visit to the same address is a new
    // document load and not the first one seen again.
    QVERIFY(Load(*window, url));
    QCOMPARE(local.ReadInteger("Darkwood", "Beast", 0), 2);
}

void TestMainWindow::characterPageWithoutMarkers()
{
    TProgramFolder folder;
    SiteSettings(folder);
    auto window = StartedWindow(folder);
    QVERIFY(window);
    window->FCharName = "1201";

    // No location block, no heading: nothing is counted, the zone shows as unknown.
    QVERIFY(Load(*window, FSite->BaseURL() + "char/1201/no-such-page/"));
    // The missing file is the sign that nothing was counted, since the first kill is what creates
    // it.
    QVERIFY(!QFile::exists(folder.File("_DataLocal.ini")));
    QCOMPARE(window->FCharName, QString("1201"));
    QVERIFY(window->FPanels->CurrentZone().isEmpty());
    // "Unknown" is the title for a page of a character that names no zone; pages outside the
    // characters show "..." instead. With the zone unknown the character's commands stay on and
    // the zone's commands go off.
    QCOMPARE(window->FSidePanel->ZoneTitle().text(), QString("Unknown"));
    QVERIFY(window->FCommands.ActCharsheet->isEnabled());
    QVERIFY(!window->FCommands.ActExplore->isEnabled());
}

// Names come from the page as it stands, markup and character references included.
void TestMainWindow::namesWithMarkupShowAsText()
{
    TProgramFolder folder;
    SiteSettings(folder);
    auto window = Window(folder);
    // Holds tags and a character reference, to show the two forms apart: the title decodes "&lt;3"
    // to "<3" and keeps the tags as plain text, while the current zone and the data file keep the
    // text as the page has it.
    const QString zone = "Dark<B>wood</B> &lt;3";
    const QString page = "<HTML><BODY><DIV class=location><A class=locName "
                         "href=\"/char/1201/\">" +
                         zone +
                         "</A><SPAN> (8-20)</SPAN></DIV><H4>Level 12 Forged <I>Beast</I>"
                         "</H4></BODY></HTML>";
    // Hands the page over directly instead of loading it. The same load number, 1, is in both
    // arguments, which marks the text as belonging to that document.
    window->ReadLocationPage({page, 1}, {FSite->BaseURL() + "char/1201/", 1, true});
    // Taken at once: the start page still loading must not come between.
    window->FWorkspace.Recorder().Drain();
    QCOMPARE(window->FPanels->CurrentZone(), zone);
    // Shown as the player reads it; kept as the page wrote it.
    QCOMPARE(window->FSidePanel->ZoneTitle().text(), QString("Dark<B>wood</B> <3"));
    QCOMPARE(window->FSidePanel->ZoneTitle().textFormat(), Qt::PlainText);
    QCOMPARE(window->FSidePanel->ActiveZoneList().Row(0)->text(0), QString("Forged <I>Beast</I>"));
    // The count stands under the names as the page wrote them. Storing the shown form instead
    // would start a second counter beside one written earlier.
    QCOMPARE(TIniFile(folder.File("_DataLocal.ini")).ReadInteger(zone, "Forged <I>Beast</I>", 0),
             1);
}

void TestMainWindow::soulWarning()
{
    TProgramFolder folder;
    SiteSettings(folder, "DetectSoulStatus=1\n");
    auto window = StartedWindow(folder);
    QVERIFY(window);
    window->show();
    QVERIFY(QTest::qWaitForWindowActive(window.get()));
    TPracticeLocation location;
    location.Zone = "Darkwood";
    location.Creature = "Undead";
    location.Level = 9;
    location.SoulAdded = true;
    location.SoulsNearlyFull = true;
    FSite->ForceNextLocation(location);
    QVERIFY(Load(*window, FSite->BaseURL() + "char/1201/"));
    QVERIFY(!window->FSidePanel->SoulWarning().isHidden());
    // The warning also moves the focus from the page to the zone list.
    QVERIFY(window->FSidePanel->ActiveZoneList().hasFocus());

    // A soul added without the bursting note takes the warning back.
    location.SoulsNearlyFull = false;
    // The site uses a forced location once, so it is given again for the second load, now with the
    // note taken out.
    FSite->ForceNextLocation(location);
    QVERIFY(Load(*window, FSite->BaseURL() + "char/1201/"));
    QVERIFY(window->FSidePanel->SoulWarning().isHidden());
}

// A kill that cannot be written is told in the status bar and on the side panel, with the
// kills that wait, without anything that stops play; the page is still taken in, and the next
// saved kill takes the waiting one and clears it.
void TestMainWindow::failedKillWriteIsReported()
{
    TProgramFolder folder;
    SiteSettings(folder);
    // A folder where the local data file should be: every write to it is refused.
    QVERIFY(QDir().mkdir(folder.File("_DataLocal.ini")));
    auto window = StartedWindow(folder);
    QVERIFY(window);
    TPracticeLocation location;
    location.Zone = "Darkwood";
    location.Creature = "Beast";
    location.Level = 10;
    FSite->ForceNextLocation(location);
    // Load still succeeds: the kill counts as reported even though it could not be written, so a
    // refused write does not leave it in flight.
    QVERIFY(Load(*window, FSite->BaseURL() + "char/3417/"));
    QCOMPARE(window->FCharName, QString("3417"));
    QVERIFY(window->FCommands.ActCharsheet->isEnabled());
    // The folder is still a folder: the program did not remove it to make room for its file.
    QVERIFY(QFileInfo(folder.File("_DataLocal.ini")).isDir());
    QCOMPARE(ReadFile(folder.File("_Data.ini")), HostDataFixture);

    const QString warning = window->FSidePanel->KillWarning().text();
    QVERIFY(!window->FSidePanel->KillWarning().isHidden());
    QCOMPARE(window->FSidePanel->KillWarning().textFormat(), Qt::PlainText);
    // The warning has to name the zone, the creature, the reason with the path, and how many kills
    // wait. One kill was made, so the number is 1.
    for (const QString& part :
         {QString("Darkwood"), QString("Beast"),
          "Unable to write to " + folder.File("_DataLocal.ini"),
          QString("Kills waiting in the kill journal to be written: 1; the counts shown lack them "
                  "until the data file takes them.")})
        QVERIFY2(warning.contains(part), qPrintable(warning));
    QCOMPARE(window->FStatusBar->currentMessage(), warning);
    QVERIFY(!QApplication::activeModalWidget());

    // Once the file can be written again, the next kill is saved with the one that waited,
    // and the warning goes.
    QVERIFY(QDir().rmdir(folder.File("_DataLocal.ini")));
    FSite->ForceNextLocation(location);
    QVERIFY(Load(*window, FSite->BaseURL() + "char/3417/"));
    // Two kills: the one that had waited and the one just made. The waiting kill is written once,
    // not again with later saves.
    QCOMPARE(TIniFile(folder.File("_DataLocal.ini")).ReadInteger("Darkwood", "Beast", 0), 2);
    QVERIFY(window->FSidePanel->KillWarning().isHidden());
    QVERIFY(window->FSidePanel->KillWarning().text().isEmpty());
}

// Hints are tooltips; passing over a button or a menu entry leaves the browser's text.
void TestMainWindow::statusTextKeptWhileHovering()
{
    TProgramFolder folder;
    SiteSettings(folder);
    // Once the start page is in, the browser has nothing more to say by itself.
    auto window = StartedWindow(folder);
    QVERIFY(window);
    const QString text = "http://127.0.0.1/hovered-link";
    // Raised by hand, as the browser does when the mouse is over a link.
    emit window->FBrowser->StatusTextChanged(text);
    QCOMPARE(window->FStatusBar->currentMessage(), text);

    auto* button = window->findChild<QAbstractButton*>("BtnInventory");
    QCOMPARE(button->toolTip(), QString("Inventory"));
    // Moves onto one button and then to another, which gives the first an enter and a leave.
    QTest::mouseMove(button);
    QTest::mouseMove(window->findChild<QAbstractButton*>("BtnForums"));
    // Sends the status tip of the action the way a menu does when the mouse passes over an entry.
    // In Qt an empty tip clears the status bar, so the window has to keep such events from its
    // message.
    for (QAction* action : {window->FCommands.ActOptions, window->FCommands.ActGoForums})
        action->showStatusText(window->menuBar());
    QCOMPARE(window->FStatusBar->currentMessage(), text);
}

void TestMainWindow::characterListPage()
{
    TProgramFolder folder;
    SiteSettings(folder);
    auto window = StartedWindow(folder);
    QVERIFY(window);
    QVERIFY(Load(*window, FSite->BaseURL() + "char/3417/"));
    QCOMPARE(window->FCharName, QString("3417"));
    // The list has rows now, so the empty list after the next page shows that it was emptied and
    // not that it had been empty from the start.
    QVERIFY(window->FSidePanel->ActiveZoneList().RowCount() > 0);

    window->FCommands.ActGoCharList->trigger();
    QSignalSpy completed(window->FBrowser, &TWebBrowser::PageCompleted);
    QVERIFY(WaitForCompleted(completed, FSite->BaseURL() + "characters/"));
    // The page where a character is chosen belongs to none, so the name is forgotten and the
    // commands that need one go off, the tavern included.
    QVERIFY(window->FCharName.isEmpty());
    QCOMPARE(window->FSidePanel->ZoneTitle().text(), QString("Character selection"));
    QCOMPARE(window->FSidePanel->ActiveZoneList().RowCount(), 0);
    QVERIFY(!window->FCommands.ActCharsheet->isEnabled());
    QVERIFY(!window->FCommands.ActReturnToTavern->isEnabled());
}

void TestMainWindow::otherSitePage_data()
{
    QTest::addColumn<bool>("lazy");
    QTest::newRow("lazy zone view off") << false;
    QTest::newRow("lazy zone view on") << true;
}

void TestMainWindow::otherSitePage()
{
    QFETCH(bool, lazy);
    TProgramFolder folder;
    SiteSettings(folder, lazy ? "LazyZoneView=1\n" : "LazyZoneView=0\n");
    auto window = StartedWindow(folder);
    QVERIFY(window);
    TPracticeLocation location;
    location.Zone = "Spider Thicket";
    location.Creature = "Insect";
    location.Level = 13;
    FSite->ForceNextLocation(location);
    QVERIFY(Load(*window, FSite->BaseURL() + "char/8860/"));
    // Kept to compare with after the next page: the lazy setting has to leave exactly these rows
    // in place.
    const int rows = window->FSidePanel->ActiveZoneList().RowCount();
    QVERIFY(rows > 0);

    QVERIFY(Load(*window, FSite->BaseURL() + "archives/"));
    // The news archive belongs to no character but does not end the character either.
    QCOMPARE(window->FCharName, QString("8860"));
    QVERIFY(window->FCommands.ActCharsheet->isEnabled());
    // Both rows keep the character; the setting decides just about the zone view. With it the last
    // zone stays on show while the player reads other pages, without it the title goes back to
    // "..." and the list is emptied.
    if (lazy) {
        QCOMPARE(window->FSidePanel->ZoneTitle().text(), QString("Spider Thicket"));
        QCOMPARE(window->FSidePanel->ActiveZoneList().RowCount(), rows);
    } else {
        QCOMPARE(window->FSidePanel->ZoneTitle().text(), QString("..."));
        QCOMPARE(window->FSidePanel->ActiveZoneList().RowCount(), 0);
    }
}

void TestMainWindow::forumsStartPageForgetsCharacter()
{
    TProgramFolder folder;
    SiteSettings(folder);
    auto window = StartedWindow(folder);
    QVERIFY(window);
    QVERIFY(Load(*window, FSite->BaseURL() + "char/1201/"));
    // Kept to show that the forums leave the zone view alone, both where the character stays and
    // where it is forgotten.
    const QString zoneTitle = window->FSidePanel->ZoneTitle().text();

    // A forum board keeps the character; the forums are no site page, so the zone stays.
    QVERIFY(Load(*window, FSite->ForumsBaseURL() + "general/"));
    QCOMPARE(window->FCharName, QString("1201"));
    QCOMPARE(window->FSidePanel->ZoneTitle().text(), zoneTitle);

    window->FCommands.ActGoForums->trigger();
    QSignalSpy completed(window->FBrowser, &TWebBrowser::PageCompleted);
    QVERIFY(WaitForCompleted(completed, FSite->ForumsBaseURL()));
    QVERIFY(window->FCharName.isEmpty());
    QVERIFY(!window->FCommands.ActInventory->isEnabled());
    QCOMPARE(window->FBrowserBar->AddressBar().text(), FSite->ForumsBaseURL());
    QCOMPARE(window->FSidePanel->ZoneTitle().text(), zoneTitle);

    // Another site's page whose address only holds the account pages' keeps the character.
    window->FCharName = "1201";
    // The address of the account pages is in the query here. What counts is where the page comes
    // from, so a search for the text in the address would give a wrong result.
    QVERIFY(Load(*window, FSite->OtherSiteURL() + "copy/?from=" + FSite->BaseURL() + "account/"));
    QCOMPARE(window->FCharName, QString("1201"));

    // Account pages, whatever lies below them, forget the character too.
    QVERIFY(Load(*window, FSite->BaseURL() + "account/promote/"));
    QVERIFY(window->FCharName.isEmpty());
}

// The settings file refuses the save (a folder stands in its place): the window tells it and
// closes all the same.
void TestMainWindow::refusedSettingsSaveAtCloseIsShown()
{
    TProgramFolder folder;
    // A folder at the path of the settings file makes the write fail on each platform without
    // touching permissions.
    QVERIFY(QDir().mkdir(folder.SettingsFile()));
    auto window = Window(folder);
    window->show();
    QVERIFY(QTest::qWaitForWindowExposed(window.get()));
    TMessageBoxCloser closer;
    QVERIFY(window->close());
    // The box may come up after close has returned, so the test waits for it. It is one box, and
    // the window is gone by then all the same.
    QTRY_COMPARE_WITH_TIMEOUT(closer.Shown.size(), 1, LoadLimit);
    QCOMPARE(closer.Shown[0].Text, "Unable to write to " + folder.SettingsFile());
    // The text contains a path, and a path may contain characters that would be read as markup.
    QCOMPARE(closer.Shown[0].Format, Qt::PlainText);
    QVERIFY(!window->isVisible());
}

// A command whose page cannot be read tells why in a plain box; the window goes on.
void TestMainWindow::failingCommandIsShown()
{
    TProgramFolder folder;
    SiteSettings(folder);
    auto window = StartedWindow(folder);
    QVERIFY(window);
    // A document without a body: nothing to show as the page source.
    PageValue(*window, "document.documentElement.removeChild(document.body); 1");
    TMessageBoxCloser closer;
    window->FCommands.ActPageSource->trigger();
    // The source is asked from the browser, whose answer comes through the event loop, so the box
    // is waited for.
    QTRY_COMPARE_WITH_TIMEOUT(closer.Shown.size(), 1, LoadLimit);
    QCOMPARE(closer.Shown[0].Text, QString("The page has no body element."));
    QCOMPARE(closer.Shown[0].Icon, QMessageBox::Critical);
    QVERIFY(!QApplication::activeModalWidget());
    // After the box the window still loads pages and takes the character from them.
    QVERIFY(Load(*window, FSite->BaseURL() + "char/1201/"));
    QCOMPARE(window->FCharName, QString("1201"));
}

void TestMainWindow::oneKillPerDocumentLoad_data()
{
    // Where the browser starts, below the site's base address.
    QTest::addColumn<QString>("page");
    // The completions that end what the page does, in the order they come.
    QTest::addColumn<QStringList>("ending");
    QTest::newRow("frames under the character path, one loading itself again")
        << "char/1201/framed/"
        << QStringList{"char/1201/frame-clock/?left=0", "char/1201/inventory/"};
    // The first page leads on to the location page while it is still loading, so its own
    // completion is not relied on; the location page is the one to wait for.
    QTest::newRow("a page that makes way for the location page as it loads")
        << "char/1201/onward/" << QStringList{"char/1201/"};
}

void TestMainWindow::oneKillPerDocumentLoad()
{
    QFETCH(QString, page);
    QFETCH(QStringList, ending);
    TProgramFolder folder;
    SiteSettings(folder);
    auto window = StartedWindow(folder);
    QVERIFY(window);
    TPracticeLocation location;
    location.Zone = "Darkwood";
    location.Creature = "Beast";
    location.Level = 10;
    FSite->ForceNextLocation(location);

    QSignalSpy completed(window->FBrowser, &TWebBrowser::PageCompleted);
    // Does what Load does, but without waiting for the address typed: that page may be replaced
    // before it completes. The waits below are for the completions named in the row instead.
    window->FBrowserBar->AddressBar().setText(FSite->BaseURL() + page);
    window->FCommands.ActGoto->trigger();
    for (const QString& url : ending)
        QVERIFY(WaitForCompleted(completed, FSite->BaseURL() + url));
    QVERIFY(KillsReported(*window));
    // One kill, although several documents under the character's path completed. Counting by
    // completions or by path would give more.
    QCOMPARE(TIniFile(folder.File("_DataLocal.ini")).ReadInteger("Darkwood", "Beast", 0), 1);
    QCOMPARE(window->FCharName, QString("1201"));
    QCOMPARE(window->FSidePanel->ZoneTitle().text(), QString("Darkwood"));

    // The same location page loaded again is a kill of its own.
    FSite->ForceNextLocation(location);
    QVERIFY(Load(*window, FSite->BaseURL() + "char/1201/"));
    QCOMPARE(TIniFile(folder.File("_DataLocal.ini")).ReadInteger("Darkwood", "Beast", 0), 2);
}

void TestMainWindow::addressFieldFrameFilter()
{
    TProgramFolder folder;
    SiteSettings(folder);
    auto window = StartedWindow(folder);
    QVERIFY(window);
    const QString top = FSite->BaseURL() + "faq/";
    QVERIFY(Load(*window, top));

    QSignalSpy completed(window->FBrowser, &TWebBrowser::PageCompleted);
    // The address has the mark of an advertising frame in its query, which is what the window's
    // filter looks for; the page itself is the same as the plain one further down.
    const QString adFrame = FSite->BaseURL() + "frames/ad/?via=doubleclick.net";
    // Adds the frame to the loaded page by script. The closing "true" gives the script a simple
    // value to answer with, so PageValue returns as soon as the frame has been added.
    PageValue(*window, "const f = document.createElement('iframe'); f.src = '" + adFrame +
                           "'; document.body.appendChild(f); true");
    QVERIFY(WaitForCompleted(completed, adFrame));
    QCOMPARE(window->FBrowserBar->AddressBar().text(), top);
    window->FBrowser->Navigate("about:blank");
    QVERIFY(WaitForCompleted(completed, "about:blank"));
    QCOMPARE(window->FBrowserBar->AddressBar().text(), top);
    // The browser did go to the blank page; it is the address field that keeps the last address
    // worth showing.
    QVERIFY(window->FBrowser->LocationURL().startsWith("about:blank"));

    // A frame that passes the filter is shown like any other page.
    completed.clear();
    const QString plainFrame = FSite->BaseURL() + "frames/ad/";
    // The name f can be declared again because the blank page is a new document with its own
    // script scope; in the same document a second const of that name would be an error.
    PageValue(*window, "const f = document.createElement('iframe'); f.src = '" + plainFrame +
                           "'; document.body.appendChild(f); true");
    QVERIFY(WaitForCompleted(completed, plainFrame));
    QCOMPARE(window->FBrowserBar->AddressBar().text(), plainFrame);
}

void TestMainWindow::addressFieldNavigatesAsTyped()
{
    TProgramFolder folder;
    SiteSettings(folder);
    auto window = StartedWindow(folder);
    QVERIFY(window);
    window->show();
    QVERIFY(QTest::qWaitForWindowExposed(window.get()));

    // Enter in the field loads exactly the text, and the focus stays in the field.
    const int from = FSite->Requests().size();
    window->FBrowserBar->AddressBar().setFocus();
    window->FBrowserBar->AddressBar().setText(FSite->BaseURL() + "archives/?q=a%20b");
    QTest::keyClick(&window->FBrowserBar->AddressBar(), Qt::Key_Return);
    // The escape arrives as it was typed. Encoding the text once more would turn %20 into %2520.
    QVERIFY(WaitForRequest("/archives/?q=a%20b", from) >= 0);
    QVERIFY(window->FBrowserBar->AddressBar().hasFocus());

    // Text that is no URL is handed over all the same; the browser copes, the window goes on.
    window->FBrowserBar->AddressBar().setText("not a url at all");
    // Two entries that lead to no page of the site, words and then an empty field. Nothing is
    // checked in between; the load that follows shows that the window still works.
    QTest::keyClick(&window->FBrowserBar->AddressBar(), Qt::Key_Return);
    window->FBrowserBar->AddressBar().setText(QString());
    window->FCommands.ActGoto->trigger();
    QVERIFY(Load(*window, FSite->BaseURL() + "faq/"));
    QVERIFY(window->isVisible());
}

void TestMainWindow::pageThatFailsToLoad()
{
    TProgramFolder folder;
    SiteSettings(folder);
    auto window = StartedWindow(folder);
    QVERIFY(window);
    QVERIFY(Load(*window, FSite->BaseURL() + "char/1201/"));

    // Nothing listens on port 1: the browser shows its error page, the program goes on.
    window->FBrowserBar->AddressBar().setText("http://127.0.0.1:1/");
    window->FCommands.ActGoto->trigger();
    // Waits for the location and not for a completion, since the address is not answered by a page
    // of its own.
    QTRY_VERIFY_WITH_TIMEOUT(window->FBrowser->LocationURL().startsWith("http://127.0.0.1:1"),
                             LoadLimit);
    // A failed load tells nothing about the character, so the name stays until a page says
    // otherwise.
    QCOMPARE(window->FCharName, QString("1201"));
    QVERIFY(Load(*window, FSite->BaseURL() + "characters/"));
    QVERIFY(window->FCharName.isEmpty());
}

void TestMainWindow::navigationCommands_data()
{
    QTest::addColumn<QString>("action");
    QTest::addColumn<QString>("path");
    QTest::addColumn<bool>("forums");

    // The forums flag is false unless given; one row sets it, for the command that goes to the
    // other base address.
    const auto row = [](const char* action, const char* path, bool forums = false) {
        QTest::newRow(action) << QString(action) << QString(path) << forums;
    };
    // In these rows 1201 is the character name the test puts into the window, so the paths show
    // that the commands build their address from it.
    row("ActInventory", "/char/1201/inventory/");
    row("ActCharsheet", "/char/1201/characterSheet/");
    row("ActAdvantages", "/char/1201/spend/");
    row("ActPublicPage", "/champions/1201/");
    row("ActRankings", "/char/1201/rankings/");
    row("ActRecentHappenings", "/char/1201/events/");
    row("ActCompetitionGroups", "/char/1201/competitionGroups/");
    row("ActTitles", "/char/1201/titles/");
    row("ActExplore", "/char/1201/explore/");
    row("ActReturnToLocation", "/char/1201/");
    row("ActReturnToTavern", "/char/1201/tavern/");
    row("ActIncreaseDifficulty", "/char/1201/level-up.htm");
    row("ActDecreaseDifficulty", "/char/1201/level-down.htm");
    row("ActGoLogin", "/");
    row("ActGoLogout", "/logout/");
    row("ActGoCharList", "/characters/");
    row("ActGoAccountSettings", "/account/");
    row("ActGoReferral", "/account/promote/");
    row("ActGoReplenish", "/shop/order/");
    row("ActGoForums", "/forums/", true);
    row("ActGoFaq", "/faq/");
    row("ActNewsArchive", "/archives/");
}

void TestMainWindow::navigationCommands()
{
    QFETCH(QString, action);
    QFETCH(QString, path);
    QFETCH(bool, forums);
    TProgramFolder folder;
    SiteSettings(folder);
    auto window = StartedWindow(folder);
    QVERIFY(window);
    window->show();
    QVERIFY(QTest::qWaitForWindowActive(window.get()));
    // A page without a character, so the state set by hand below is what the commands use. It is
    // set after the load, because a completed page would change the zone view again.
    QVERIFY(Load(*window, FSite->BaseURL() + "faq/"));
    window->FCharName = "1201";
    window->FPanels->ShowZone("Darkwood", QString());
    window->RefreshActionStates();
    // Puts the focus somewhere else first, so that the wait at the end shows that the command gave
    // it to the page.
    window->FBrowserBar->AddressBar().setFocus();

    const int from = FSite->Requests().size();
    QAction* command = window->findChild<QAction*>(action);
    QVERIFY(command);
    QVERIFY(command->isEnabled());
    command->trigger();
    const int index = WaitForRequest(path, from);
    QVERIFY(index >= 0);
    // Site and forums are told apart by host and port, which the path does not show. authority
    // gives both parts in the form of the Host header.
    QCOMPARE(FSite->Requests().at(index).Host,
             QUrl(forums ? FSite->ForumsBaseURL() : FSite->BaseURL()).authority());
    QTRY_VERIFY_WITH_TIMEOUT(window->FBrowser->hasFocus(), forums ? 5000 : LoadLimit);
}

void TestMainWindow::specialPowers_data()
{
    QTest::addColumn<QString>("action");
    QTest::addColumn<QString>("function");
    QTest::addColumn<QString>("forcedId");
    QTest::addColumn<bool>("hidesSoulWarning");

    QTest::newRow("heal") << "ActHealWound"
                          << "soulstealer_heal"
                          << "777" << false;
    QTest::newRow("steal knowledge") << "ActStealKnowledge"
                                     << "soulstealer_stealknowledge"
                                     << "777" << true;
    QTest::newRow("phantom form") << "ActPhantomForm"
                                  << "soulstealer_phantomform"
                                  << "777" << true;
    QTest::newRow("taunt reaper") << "ActTauntReaper"
                                  << "reaper_taunt"
                                  << "777" << false;
    QTest::newRow("boost luck") << "ActBoostLuck"
                                << "legendaryLuck_boostLuck"
                                << "777" << false;
    QTest::newRow("flaming weapon") << "ActFlamingWeapon"
                                    << "flameon"
                                    << "777" << false;
    // An id that contains quotes has to reach the site whole, as one argument of the call. If its
    // quote ended the script's string, the middle part would run and change the title, and the id
    // would arrive in pieces.
    QTest::newRow("quotes cannot break out")
        << "ActBoostLuck"
        << "legendaryLuck_boostLuck"
        << "7' ); document.title = 'hacked'; legendaryLuck_boostLuck( '8" << false;
    // %27 is the percent-encoded quote. A script that is decoded once on its way to the page would
    // hold real quotes after that, even if the id was free of them when the script was put
    // together.
    QTest::newRow("percent escapes cannot break out")
        << "ActHealWound"
        << "soulstealer_heal"
        << "7%27 ); document.title = %27hacked%27; soulstealer_heal( %278" << false;
    // A backslash before the quote would undo an escape that treats quotes alone, and a line break
    // ends a string literal in JavaScript, so both have to be escaped as well.
    QTest::newRow("backslash and line break") << "ActTauntReaper"
                                              << "reaper_taunt"
                                              << "7\\' );\ndocument.title = 'hacked'; //" << false;
}

void TestMainWindow::specialPowers()
{
    QFETCH(QString, action);
    QFETCH(QString, function);
    QFETCH(QString, forcedId);
    QFETCH(bool, hidesSoulWarning);
    TProgramFolder folder;
    SiteSettings(folder);
    auto window = StartedWindow(folder);
    QVERIFY(window);
    window->show();
    QVERIFY(QTest::qWaitForWindowActive(window.get()));
    QVERIFY(Load(*window, FSite->BaseURL() + "char/12345/"));
    // Set after the page of another character was loaded, so the id in the request shows that the
    // forced one is used.
    window->FSettings->ForcedCharacterID = forcedId;
    // Made visible by hand, so the last checks can tell the powers that take the warning away from
    // those that leave it.
    window->FSidePanel->SoulWarning().setVisible(true);
    window->FBrowserBar->AddressBar().setFocus();

    const int from = FSite->Requests().size();
    window->findChild<QAction*>(action)->trigger();
    const QString prefix = "/powers/" + function + "?";
    QVERIFY(
        WaitForRequest(
            [&prefix](const TPracticeRequest& request) { return request.Path.startsWith(prefix); },
            from) >= 0);
    QList<TPracticeRequest> powers;
    for (const TPracticeRequest& request : FSite->Requests().mid(from)) {
        if (request.Path.startsWith("/powers/"))
            powers.append(request);
    }
    // Exactly one call per command. The requests are filtered by path, as the page may ask for
    // other things in the same time.
    QCOMPARE(powers.size(), 1);
    // Decoded fully, the id has to be the text of the settings again, character by character.
    QCOMPARE(QUrlQuery(QUrl(powers.first().Path).query()).queryItemValue("id", QUrl::FullyDecoded),
             forcedId);
    QVERIFY(PageValue(*window, "document.title").toString() != "hacked");
    QCOMPARE(window->FSidePanel->SoulWarning().isHidden(), hidesSoulWarning);
    QTRY_VERIFY_WITH_TIMEOUT(window->FBrowser->hasFocus(), LoadLimit);
}

void TestMainWindow::specialPowerWithoutForcedId()
{
    TProgramFolder folder;
    SiteSettings(folder);
    auto window = StartedWindow(folder);
    QVERIFY(window);
    window->show();
    QVERIFY(QTest::qWaitForWindowActive(window.get()));
    QVERIFY(Load(*window, FSite->BaseURL() + "char/12345/"));
    window->FSidePanel->SoulWarning().setVisible(true);
    window->FBrowserBar->AddressBar().setFocus();

    const int from = FSite->Requests().size();
    const TMainCommands& c = window->FCommands;
    for (QAction* power : {c.ActHealWound, c.ActPhantomForm, c.ActBoostLuck})
        power->trigger();
    // The phantom form takes the warning away even though no call can be made without an id; the
    // focus goes to the page too.
    QVERIFY(window->FSidePanel->SoulWarning().isHidden());
    QTRY_VERIFY_WITH_TIMEOUT(window->FBrowser->hasFocus(), LoadLimit);
    // A page load after them shows that no power call was on its way.
    QVERIFY(Load(*window, FSite->BaseURL() + "faq/"));
    for (const TPracticeRequest& request : FSite->Requests().mid(from))
        QVERIFY2(!request.Path.startsWith("/powers/"), qPrintable(request.Path));
    QCOMPARE(window->FCharName, QString());
}

void TestMainWindow::dialogsReleaseAndFocus_data()
{
    QTest::addColumn<QString>("action");
    QTest::addColumn<QString>("dialogClass");
    QTest::newRow("page source") << "ActPageSource"
                                 << "TDlgPageSource";
    QTest::newRow("about") << "ActShowAbout"
                           << "TDlgAbout";
    QTest::newRow("hotkeys") << "ActShowHotKeys"
                             << "TDlgHotkeys";
}

void TestMainWindow::dialogsReleaseAndFocus()
{
    QFETCH(QString, action);
    QFETCH(QString, dialogClass);
    TProgramFolder folder;
    SiteSettings(folder);
    auto window = StartedWindow(folder);
    QVERIFY(window);
    window->show();
    QVERIFY(QTest::qWaitForWindowActive(window.get()));
    QVERIFY(Load(*window, FSite->BaseURL() + "faq/"));
    window->FBrowserBar->AddressBar().setFocus();

    QString shownClass;
    QString shownText;
    // Memo1 is looked for in each of the dialogs and found in the page source window, so its text
    // stays empty in the other rows.
    CloseNextModal([&](QDialog& dialog) {
        shownClass = dialog.metaObject()->className();
        if (auto* memo = dialog.findChild<QPlainTextEdit*>("Memo1"))
            shownText = memo->toPlainText();
    });
    // Returns when the dialog has been closed, so the class name and the text can be compared
    // straight after it.
    window->findChild<QAction*>(action)->trigger();
    QCOMPARE(shownClass, dialogClass);
    if (action == "ActPageSource") {
        QVERIFY(shownText.startsWith("<HTML"));
        QVERIFY(shownText.contains("<H3>Frequently Asked Questions</H3>"));
    }
    // The dialog is gone and not just hidden: a hidden one would still be found among the window's
    // children.
    QVERIFY(window->findChildren<QDialog*>().isEmpty());
    // Back in the main window (the window manager's part), the page holds the focus.
    window->activateWindow();
    QTRY_VERIFY_WITH_TIMEOUT(window->FBrowser->hasFocus(), LoadLimit);
}

void TestMainWindow::optionsReappliesSettingsAfterCancel()
{
    TProgramFolder folder;
    // The referrer id serves twice: StartedWindow waits for the start address made from it, and
    // the dialog has to show it in its field.
    SiteSettings(folder, "ReferrerID=friend\nDynamicDataview=1\n");
    auto window = StartedWindow(folder);
    QVERIFY(window);
    window->show();
    QVERIFY(QTest::qWaitForWindowActive(window.get()));
    // The number of entries with the best-hunting settings, to be compared after the combo was
    // filled anew for the other kind of view.
    const int bestHuntingItems = window->FSidePanel->ShowCombo().count();
    // Changes the settings record without telling the window, so the new columns can only come
    // from what the options command does after its dialog.
    window->FSettings->HostLocalDataColumns = true;
    window->FSettings->DynamicDataview = false;
    window->FBrowserBar->AddressBar().setFocus();

    QString shownReferrer;
    CloseNextModal([&](QDialog& dialog) {
        QCOMPARE(dialog.metaObject()->className(), "TDlgPreferences");
        shownReferrer = dialog.findChild<QLineEdit*>("EditReferrerID")->text();
    });
    window->FCommands.ActOptions->trigger();
    QCOMPARE(shownReferrer, QString("friend"));
    QVERIFY(window->findChildren<QDialog*>().isEmpty());
    // Cancelled, yet the changed record takes effect: columns, then the kill-mode combo.
    QCOMPARE(window->FSidePanel->ActiveZoneList().ColumnWidthOf(0), 110);
    QCOMPARE(window->FSidePanel->DataView().ColumnCaption(1), QString("Host"));
    QVERIFY(window->FSidePanel->ShowCombo().count() != bestHuntingItems);
    window->activateWindow();
    QTRY_VERIFY_WITH_TIMEOUT(window->FBrowser->hasFocus(), LoadLimit);
}

void TestMainWindow::passwordNotKeptIsToldInTheStatusBar()
{
    TProgramFolder folder;
    SiteSettings(folder);
    // Unlike a store that does not answer, this one refuses, so the window learns at once that the
    // password was not kept.
    folder.Secrets.Reachable = false;
    auto window = Window(folder);
    // Takes the OK path, which CloseNextModal does not offer. The password goes into the field as
    // if typed.
    WhenModalOf<TDlgPreferences>([](TDlgPreferences* dialog) {
        dialog->EditPassword->setText("s3cret");
        dialog->BtnOKClick();
    });
    window->FCommands.ActOptions->trigger();
    QCOMPARE(window->FStatusBar->currentMessage(), TDlgPreferences::PasswordNotKeptText());
    // The password stays usable for this run; it is the storing that failed, and the settings file
    // does not take its place.
    QCOMPARE(window->FSettings->Password, QString("s3cret"));
    QVERIFY(!ReadFile(folder.SettingsFile()).contains("s3cret"));
}

void TestMainWindow::analysisWindowIsKeptAndSavedAtClose()
{
    TProgramFolder folder;
    SiteSettings(folder);
    auto window = StartedWindow(folder);
    QVERIFY(window);
    window->show();
    QVERIFY(QTest::qWaitForWindowExposed(window.get()));
    window->FCommands.ActAnalyze->trigger();
    // The second command finds the window open and brings up no other, so one dialog is among the
    // children.
    window->FCommands.ActAnalyze->trigger();
    const QList<QDialog*> dialogs = window->findChildren<QDialog*>();
    QCOMPARE(dialogs.size(), 1);
    QCOMPARE(dialogs.first()->metaObject()->className(), "TDlgAnalyze");
    QVERIFY(dialogs.first()->isVisible());
    QVERIFY(!dialogs.first()->isModal());

    QVERIFY(window->close());
    // The close of the main window takes the analysis window with it, after its place and its
    // filter have been saved.
    QVERIFY(window->findChildren<QDialog*>().isEmpty());
    const TIniFile ini(folder.SettingsFile());
    for (const QString& key : AnalysisSet.mid(0, 6))
        QVERIFY2(ini.ValueExists("Options", key), qPrintable(key));
    for (const QString& key : AnalysisSet.mid(6))
        QVERIFY2(ini.ValueExists("Customization", key), qPrintable(key));
    QVERIFY(ini.ValueExists("Options", "MainScreen_Width"));
}

void TestMainWindow::exportAsksForTheFile()
{
    TProgramFolder folder;
    SiteSettings(folder);
    auto window = StartedWindow(folder);
    QVERIFY(window);
    QString shownClass;
    CloseNextModal([&](QDialog& dialog) { shownClass = dialog.metaObject()->className(); });
    window->FCommands.ActExportData->trigger();
    QCOMPARE(shownClass, QString("QFileDialog"));
    // A modal dialog blocks the window behind it; cancelled, it has to leave the window usable.
    QVERIFY(window->isEnabled());
}

// The list command on another page first loads the inventory; the dialog follows by itself.
void TestMainWindow::inventoryListOpensThePageFirst()
{
    TProgramFolder folder;
    SiteSettings(folder);
    auto window = StartedWindow(folder);
    QVERIFY(window);
    QVERIFY(Load(*window, FSite->BaseURL() + "char/1201/"));
    QVERIFY(window->FCommands.ActInventoryList->isEnabled());

    QString shownClass;
    CloseNextModal([&](QDialog& dialog) { shownClass = dialog.metaObject()->className(); });
    const int from = FSite->Requests().size();
    window->FCommands.ActInventoryList->trigger();
    // The command returns while the page is still loading and leaves a note that the inventory is
    // awaited. The completed page takes the note up and opens the dialog, after which it is
    // cleared.
    QVERIFY(window->FCubeRun->InventoryAwaited());
    QVERIFY(WaitForRequest("/char/1201/inventory/", from) >= 0);
    QTRY_COMPARE_WITH_TIMEOUT(shownClass, QString("TDlgInventory"), LoadLimit);
    QVERIFY(!window->FCubeRun->InventoryAwaited());
    // Cancelled: no recycle link was asked for.
    for (const TPracticeRequest& request : FSite->Requests().mid(from))
        QVERIFY2(!request.Path.contains("/recycle/"), qPrintable(request.Path));
}

// The program itself, ended by SIGTERM as a session end does: it saves as on a normal close.
void TestMainWindow::sigtermSavesSettings()
{
    TProgramFolder folder;
    SiteSettings(folder);
    // The program looks for its files beside itself, so a copy in the test's folder uses the
    // settings written there.
    QVERIFY(QFile::copy(QUILLMOOR_PROGRAM, folder.ProgramFile));
    QVERIFY(QFile::setPermissions(folder.ProgramFile, QFile::permissions(QUILLMOOR_PROGRAM)));
    QTemporaryDir home;

    QProcess program;
    // Starts from the environment of the test and moves the home and the data folders into a
    // temporary one, so the program neither reads nor changes the files of the user who runs the
    // test.
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert("QT_QPA_PLATFORM", "offscreen");
    environment.insert("HOME", home.path());
    environment.insert("XDG_DATA_HOME", home.filePath("data"));
    environment.insert("XDG_CACHE_HOME", home.filePath("cache"));
    environment.insert("XDG_CONFIG_HOME", home.filePath("config"));
    // No keychain in reach: the password stays out of every file.
    environment.remove("DBUS_SESSION_BUS_ADDRESS");
    environment.remove("DISPLAY");
    program.setProcessEnvironment(environment);
    program.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    QSignalSpy finished(&program, &QProcess::finished);

    const int from = FSite->Requests().size();
    program.start(folder.ProgramFile, {});
    QVERIFY(program.waitForStarted());
    // The first request shows that the program is up and its window made. A signal sent right
    // after the start could come before the program is ready to handle it.
    QVERIFY(WaitForRequest("/?ref=qmlogger", from) >= 0);
    // Sends SIGTERM on Unix. Unhandled, it would end the process at once, and exitStatus would not
    // be NormalExit.
    program.terminate();
    QVERIFY(finished.wait(LoadLimit));
    QCOMPARE(program.exitStatus(), QProcess::NormalExit);
    QCOMPARE(program.exitCode(), 0);

    VerifyFullSettingsSet(folder.SettingsFile());
    const TIniFile ini(folder.SettingsFile());
    // The designed width for the desktop's font, and the frame around it.
    const int width = ini.ReadInteger("Options", "MainScreen_Width", -1);
    const int designed = TDesignScale(QApplication::font()).X(1183);
    // The saved width is that of the frame, so it may be larger than the designed width; 40 pixels
    // leave room for the borders of a window system.
    QVERIFY2(width >= designed && width <= designed + 40, qPrintable(QString::number(width)));
    QCOMPARE(ini.ReadString("Globals", "SiteBaseURL", {}), FSite->BaseURL());
    // The browser keeps its storage under the user's data folder, not beside the program.
    QVERIFY(QDir(home.filePath("data/QuillmoorLogger")).exists());
}

void TestMainWindow::killsReachTheJournalAndTheSessionWindow()
{
    TProgramFolder folder;
    SiteSettings(folder);
    // The program's clock, set to a known moment: 10 March 2026, 08:00 UTC.
    qint64 now = QDateTime(QDate(2026, 3, 10), QTime(8, 0), Qt::UTC).toMSecsSinceEpoch();
    const qint64 start = now;
    // The closure refers to the local variable, so setting it moves the program's clock. It is
    // given to the folder before the window is made and declared ahead of the window, so it is
    // there until the window is gone.
    folder.Clock = [&now] { return now; };
    auto window = StartedWindow(folder);
    QVERIFY(window);
    QCOMPARE(ShownCaption(window->FCommands.ActSession->text()), QString("Session..."));
    QCOMPARE(window->FCommands.ActSession->toolTip(), QString("Session statistics"));
    QCOMPARE(window->FCommands.ActSession->shortcut(), QKeySequence(Qt::Key_F8));
    const QList<QAction*> browserMenu = window->findChild<QMenu*>("MnuBrowser")->actions();
    QCOMPARE(browserMenu.indexOf(window->FCommands.ActSession),
             browserMenu.indexOf(window->FCommands.ActAnalyze) + 1);

    constexpr qint64 minute = 60000;

    TPracticeLocation location;
    location.Zone = "Darkwood";
    location.Creature = "Beast";
    location.Level = 12;
    // Five minutes into the session, which starts with the window. The times that follow are all
    // counted from the same start.
    now = start + 5 * minute;
    FSite->ForceNextLocation(location);
    QVERIFY(Load(*window, FSite->BaseURL() + "char/1201/"));

    now = start + 10 * minute;
    window->FCommands.ActSession->trigger();
    // The session window gets its data from the service, which works on its own; Drain waits until
    // it is done, so the rows can be read.
    window->FWorkspace.Service().Drain();
    TDlgSession* session = window->FStatisticsWindows->Session();
    QVERIFY(session && session->isVisible());
    QCOMPARE(session->LvSession->RowCount(), 1);
    // One kill in the 10 minutes since the start is 6 per hour. The range in brackets fits the
    // exact 95 percent limits for a count of 1, which are about 0.0253 and 5.57: times 6 that is
    // 0.152 and 33.4.
    QCOMPARE(TListView::RowTexts(*session->LvSession->Row(0)),
             QStringList({"Darkwood", "Beast", "1", "~6.0 /h (0.152–33.4)"}));

    // Back to the game: the next kill reaches the window, which leaves the focus alone.
    window->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(window.get()));
    window->FBrowser->FocusDocument();
    location.Zone = "Spider Thicket";
    location.Creature = "Insect";
    location.SoulAdded = true;
    now = start + 20 * minute;
    FSite->ForceNextLocation(location);
    QVERIFY(Load(*window, FSite->BaseURL() + "char/1201/"));
    QCOMPARE(session->LvSession->RowCount(), 2);
    // The second kill comes from the main window's page and reaches the open session window
    // without a command.
    QCOMPARE(session->LblTotalKills->text(), QString("Total kills: 2"));
    // Five minutes of hunting up to the first kill; the 15 minutes after it were idle.
    QCOMPARE(session->LblKillsPerHour->text(), QString("Kills per hour: ~24.0 /h (2.91–86.7)"));
    // New numbers in the session window must not bring it to the front, or it would take the keys
    // from the game with each kill.
    QCOMPARE(QApplication::activeWindow(), window.get());
    QVERIFY(session->isVisible());

    // A goal set in the session window shows in the status bar as well.
    session->SetGoal({"Beast", "", 5}, false);
    // The session has one Beast so far, so the goal of 5 starts at "1 of 5" and not at 0. The
    // label in the status bar has to carry the same text as the one in the session window.
    auto* goal = window->FStatusBar->findChild<QLabel*>("LblGoalStatus");
    QVERIFY(goal);
    QCOMPARE(goal->text(), session->LblGoal->text());
    QVERIFY2(goal->text().startsWith("Goal: 1 of 5 Beast, about "), qPrintable(goal->text()));

    // What the journal holds, read by a reader of its own.
    TKillJournal reader(folder.ProgramFile);
    QCOMPARE(reader.OpenNote(), QString());
    QList<TJournalKill> kills;
    // The upper end lies one millisecond past the current time, so a kill at this very moment is
    // inside. The kills come in the order of their times.
    reader.ReadKills(0, now + 1, [&kills](const TJournalKill& kill) { kills.append(kill); });
    QCOMPARE(kills.size(), 2);
    QCOMPARE(kills[0].TimeMs, start + 5 * minute);
    QCOMPARE(kills[0].CharName, QString("1201"));
    QCOMPARE(kills[0].ZoneName, QString("Darkwood"));
    QCOMPARE(kills[0].CreatureName, QString("Beast"));
    QCOMPARE(kills[0].SoulPage, false);
    QCOMPARE(kills[1].TimeMs, start + 20 * minute);
    QCOMPARE(kills[1].ZoneName, QString("Spider Thicket"));
    QCOMPARE(kills[1].SoulPage, true);

    // A new session: nothing counted yet, the journal and the counts as they were.
    now = start + 30 * minute;
    QTest::mouseClick(session->BtnResetSession, Qt::LeftButton);
    QCOMPARE(session->LvSession->RowCount(), 0);
    QCOMPARE(session->LblSessionLength->text(), QString("Session length: 0:00:00"));
    // Two pairs of zone and creature, as before: the new session changes what the window counts
    // from, not what the journal holds.
    QCOMPARE(reader.KillsByZoneCreature(0, now + 1).size(), size_t(2));
    QCOMPARE(TIniFile(folder.File("_DataLocal.ini")).ReadInteger("Darkwood", "Beast", 0), 1);
    QVERIFY(window->FSidePanel->KillWarning().isHidden());

    // Kept while the program runs, saved with the main window's close.
    window->FCommands.ActSession->trigger();
    QCOMPARE(window->FStatisticsWindows->Session(), session);
    QVERIFY(window->close());
    // The session window is destroyed with the close, so the pointer kept above must not be used
    // from here on.
    QVERIFY(!window->FStatisticsWindows->Session());
    QVERIFY(TIniFile(folder.SettingsFile()).ValueExists("Options", "SessionScreen_Width"));
}

namespace {

// Here the creature is "Forged Beast": the level is cut off the heading and the rest is the name.
// Tests that use this page look for that name in the data file, while those with a forced location
// look for "Beast".
const QString BeastPage = "<HTML><BODY><DIV class=location><A class=locName "
                          "href=\"/char/1201/\">Darkwood</A><SPAN> (8-20)</SPAN></DIV>"
                          "<H4>Level 12 Forged Beast</H4></BODY></HTML>";

} // namespace

void TestMainWindow::ReadBeastPage(TMainWindow& window)
{
    // Skips the browser: the page is handed to the window with a new load number in both
    // arguments, so it counts as a fresh document. It works with a window whose start page is not
    // loaded yet.
    ++FLoad;
    window.ReadLocationPage({BeastPage, FLoad}, {FSite->BaseURL() + "char/1201/", FLoad, true});
    // Waits until the kill is written and reported, so callers can check the files and the panel
    // at once, as after Load.
    window.FWorkspace.Recorder().Drain();
}

// The close waits for the kills the service has still to write, and says so when that takes
// longer than a moment: the disk lets go only once the window says it waits.
void TestMainWindow::closeWaitsForTheLastKills()
{
    TProgramFolder folder;
    SiteSettings(folder);
    auto window = Window(folder);
    TDataService& service = window->FWorkspace.Service();
    // Empties the service of its start-up work before it is held and before the spy is made, so
    // what waits later is the one kill of this test.
    service.Drain();
    QSignalSpy recorded(&service, &TDataService::KillRecorded);
    THeldService disk(service);
    ++FLoad;
    window->ReadLocationPage({BeastPage, FLoad}, {FSite->BaseURL() + "char/1201/", FLoad, true});
    QCOMPARE(window->FWorkspace.Recorder().KillsInFlight(), 1);
    // Both this thread and the ceiling thread may let the disk go. The exchange gives false to the
    // first caller alone, so Release runs once.
    std::atomic<bool> released = false;
    const auto letGo = [&disk, &released] {
        if (!released.exchange(true))
            disk.Release();
    };
    QString notice;
    TEachShown<QDialog> shown([&](QDialog& dialog) {
        // The observer is called for other dialogs too; the name picks the notice that the close
        // shows.
        if (dialog.objectName() != "DlgSavingKills")
            return;
        const QList<QLabel*> labels = dialog.findChildren<QLabel*>();
        // The text is taken when the notice holds exactly one label; otherwise it stays empty and
        // the comparison further down fails.
        notice = labels.size() == 1 ? labels[0]->text() : QString();
        letGo();
    });
    // A close that waited without a word would wait for ever: the disk goes on at a ceiling.
    std::promise<void> closed;
    // Waits for the close to end and, if that takes 60 seconds, lets the disk go so that the test
    // fails instead of hanging. In a good run the promise ends the thread early.
    std::thread ceiling([&letGo, done = closed.get_future()] {
        if (done.wait_for(std::chrono::seconds(LoadLimit / 1000)) == std::future_status::timeout)
            letGo();
    });
    // The result is kept and not checked yet. A failed QVERIFY leaves the function, and leaving it
    // with the thread still running would end the whole program.
    const bool closedNow = window->close();
    closed.set_value();
    ceiling.join();
    QVERIFY(closedNow);
    QCOMPARE(notice, QString("Saving the last kills..."));
    // By the time the close has returned, the kill has been written and its report delivered: the
    // spy has it, and none is in flight.
    QCOMPARE(recorded.size(), 1);
    QCOMPARE(window->FWorkspace.Recorder().KillsInFlight(), 0);
    QVERIFY(!window->findChild<QDialog*>("DlgSavingKills"));
    QCOMPARE(TIniFile(folder.File("_DataLocal.ini")).ReadInteger("Darkwood", "Forged Beast", 0), 1);
    TKillJournal reader(folder.ProgramFile);
    QCOMPARE(reader.OpenNote(), QString());
    qint64 kills = 0;
    // The largest time there is as the upper end, since this test does not set the clock and the
    // kill has the real time.
    reader.ReadKills(0, std::numeric_limits<qint64>::max(),
                     [&kills](const TJournalKill&) { ++kills; });
    QCOMPARE(kills, qint64(1));
}

void TestMainWindow::backupAtTheDaysFirstCountedKill()
{
    TProgramFolder folder;
    SiteSettings(folder);
    qint64 now = QDateTime(QDate(2026, 3, 10), QTime(8, 0), Qt::UTC).toMSecsSinceEpoch();
    folder.Clock = [&now] { return now; };
    auto window = Window(folder);
    const QList<QAction*> browserMenu = window->findChild<QMenu*>("MnuBrowser")->actions();
    QCOMPARE(browserMenu.indexOf(window->FCommands.ActBackUpNow),
             browserMenu.indexOf(window->FCommands.ActSession) + 1);
    QCOMPARE(browserMenu.indexOf(window->FCommands.ActRestoreBackup),
             browserMenu.indexOf(window->FCommands.ActSession) + 2);
    QCOMPARE(window->FCommands.ActBackUpNow->text().remove('&'), QString("Back up now"));
    QCOMPARE(window->FCommands.ActRestoreBackup->text().remove('&'),
             QString("Restore from backup..."));

    const QString backups = folder.Dir.filePath("Backups");
    // The first kill of the day makes the backup, in a folder named after the program's clock.
    ReadBeastPage(*window);
    QCOMPARE(FolderEntries(backups), QStringList{"2026-03-10_08-00-00"});
    // One hour on, still the same day: the second kill makes no further backup.
    now += 3600000;
    ReadBeastPage(*window);
    QCOMPARE(FolderEntries(backups), QStringList{"2026-03-10_08-00-00"});
    now += 86400000;
    // A day later, 25 hours after the first kill, so the name is that of 11 March, 09:00. The
    // backup is expected to hold 3 kills, this one included, so it is made once the kill has been
    // written.
    ReadBeastPage(*window);
    QCOMPARE(FolderEntries(backups), (QStringList{"2026-03-10_08-00-00", "2026-03-11_09-00-00"}));
    // The second day's backup holds the kills before it.
    QCOMPARE(TIniFile(backups + "/2026-03-11_09-00-00/QuillmoorLogger_DataLocal.ini")
                 .ReadInteger("Darkwood", "Forged Beast", 0),
             3);
}

void TestMainWindow::failedBackupIsToldOnceAndCountingGoesOn()
{
    TProgramFolder folder;
    SiteSettings(folder);
    qint64 now = QDateTime(QDate(2026, 3, 10), QTime(8, 0), Qt::UTC).toMSecsSinceEpoch();
    folder.Clock = [&now] { return now; };
    auto window = Window(folder);
    // No folder can be made where the backups go.
    QVERIFY(WriteFileBytes(folder.Dir.filePath("Backups"), "not a folder"));
    ReadBeastPage(*window);
    QCOMPARE(window->FStatusBar->currentMessage(),
             "No backup could be made: Unable to write to " + folder.Dir.filePath("Backups"));
    // Cleared by hand so that the next check can tell a new message from the one still standing.
    window->FStatusBar->clearMessage();
    // The next day asks for a backup again, which fails for the same reason. It was told once in
    // this run and is not told again; both kills are in the data file.
    now += 86400000;
    ReadBeastPage(*window);
    QCOMPARE(window->FStatusBar->currentMessage(), QString());
    QCOMPARE(TIniFile(folder.File("_DataLocal.ini")).ReadInteger("Darkwood", "Forged Beast", 0), 2);
    QCOMPARE(ReadFileBytes(folder.Dir.filePath("Backups")), QByteArray("not a folder"));
}

void TestMainWindow::backUpNowReportsTheFolderOrTheProblem()
{
    TProgramFolder folder;
    qint64 now = QDateTime(QDate(2026, 3, 10), QTime(8, 0), Qt::UTC).toMSecsSinceEpoch();
    folder.Clock = [&now] { return now; };
    auto window = Window(folder);
    TDataService& service = window->FWorkspace.Service();
    const QString backups = folder.Dir.filePath("Backups");
    window->FCommands.ActBackUpNow->trigger();
    // The command hands the backup to the service and returns. Drain waits until it is made and
    // its result has come back to the window.
    service.Drain();
    QCOMPARE(window->FStatusBar->currentMessage(),
             "Backed up to " + backups + "/2026-03-10_08-00-00");
    QCOMPARE(FolderEntries(backups), QStringList{"2026-03-10_08-00-00"});

    // No folder can be made where the backups go.
    QVERIFY(QDir(backups).removeRecursively());
    QVERIFY(WriteFileBytes(backups, "not a folder"));
    TMessageBoxCloser closer;
    window->FCommands.ActBackUpNow->trigger();
    service.Drain();
    // A backup the user asked for tells its failure in a box, while the daily one, in the test
    // above, uses the status bar.
    QCOMPARE(closer.Shown.size(), 1);
    QCOMPARE(closer.Shown[0].Title, QString("Back up now"));
    QCOMPARE(closer.Shown[0].Text, "No backup could be made: Unable to write to " + backups);
    QCOMPARE(closer.Shown[0].Icon, QMessageBox::Critical);
}

// The restore window's restore reaches the windows at once: the side panel shows the restored
// counts without a page, the settings in use are the restored ones, and the journal takes
// the next kill.
void TestMainWindow::restoreThroughItsWindowShowsTheRestoredFiles()
{
    TProgramFolder folder;
    SiteSettings(folder, "CubeDelay=700\n");
    qint64 now = QDateTime(QDate(2026, 3, 10), QTime(8, 0), Qt::UTC).toMSecsSinceEpoch();
    folder.Clock = [&now] { return now; };
    auto window = Window(folder);
    TDataService& service = window->FWorkspace.Service();
    // This first kill of the day also makes the daily backup, at 08:00:00.
    ReadBeastPage(*window);
    // Backup folders are named to the second, so one second on, the manual backup gets a folder of
    // its own next to the daily one.
    now += 1000;
    window->FCommands.ActBackUpNow->trigger();
    service.Drain();
    const QString backup = folder.Dir.filePath("Backups") + "/2026-03-10_08-00-01";
    QCOMPARE(window->FStatusBar->currentMessage(), "Backed up to " + backup);
    // The data file as the backup holds it, with one kill. The two kills that follow have to be
    // gone again after the restore.
    const QByteArray localThen = ReadFileBytes(folder.File("_DataLocal.ini"));
    ReadBeastPage(*window);
    ReadBeastPage(*window);
    // Reads the Local column from the list on the side panel and not from the file, since the
    // point is what the window shows. Without a row for the creature it gives an empty text.
    const auto localBeasts = [&window] {
        const QList<QTreeWidgetItem*> rows =
            window->FSidePanel->ActiveZoneList().findItems("Forged Beast", Qt::MatchExactly);
        return rows.isEmpty() ? QString() : rows.first()->text(2);
    };
    QCOMPARE(localBeasts(), QString("3"));
    // An open analysis window shows the restored counts at once too.
    window->FCommands.ActAnalyze->trigger();
    auto* analysis = window->findChild<TDlgAnalyze*>();
    QVERIFY(analysis);
    // The row of a zone as a whole has an empty creature; its total is in the last column. -1 says
    // that there is no such row, which cannot be mistaken for a count.
    const auto darkwoodTotal = [analysis] {
        const QAbstractItemModel& rows = *analysis->LvAnalyze->model();
        for (int row = 0; row < rows.rowCount(); ++row) {
            if (rows.index(row, 0).data().toString() == "Darkwood" &&
                rows.index(row, 1).data().toString().isEmpty())
                return rows.index(row, 3).data().toString().toInt();
        }
        return -1;
    };
    const int totalBefore = darkwoodTotal();
    QVERIFY(totalBefore > 0);
    // Saved after the backup was made, so the settings file and the settings in use both differ
    // from the backup's 700 when the restore begins.
    window->FSettings->CubeDelay = 900;
    window->FSettings->WriteValues(false);

    now += 1000;
    QStringList reports;
    // Three windows open one inside the other: the restore window, the question and the report.
    // Each answer is arranged before the click that brings up its window, as that click does not
    // return until it is closed.
    WhenModalOf<TDlgRestoreBackup>([&](TDlgRestoreBackup* dialog) {
        // The list of backups is read by the service; it has to be there before a row can be
        // chosen.
        service.Drain();
        QTreeWidget& list = *dialog->LvBackups;
        for (int row = 0; row < list.topLevelItemCount(); ++row) {
            // The item carries the path of its backup folder, which picks the manual backup and
            // not the daily one made a second earlier.
            if (list.topLevelItem(row)->data(0, Qt::UserRole).toString() == backup)
                list.setCurrentItem(list.topLevelItem(row));
        }
        WhenModalOf<QMessageBox>([&reports](QMessageBox* question) {
            WhenModalOf<QMessageBox>([&reports](QMessageBox* report) {
                reports.append(report->text());
                report->accept();
            });
            question->button(QMessageBox::Yes)->click();
        });
        QTest::mouseClick(dialog->BtnRestore, Qt::LeftButton);
        service.Drain();
        // Closes the window if the restore has left it open, or the command below would not
        // return.
        if (dialog->isVisible())
            dialog->reject();
    });
    window->FCommands.ActRestoreBackup->trigger();
    QCOMPARE(reports.size(), 1);
    QVERIFY2(reports[0].startsWith("Restored from the backup of "), qPrintable(reports[0]));
    QCOMPARE(ReadFileBytes(folder.File("_DataLocal.ini")), localThen);
    // The side panel and the analysis window show the restored counts at once.
    QCOMPARE(localBeasts(), QString("1"));
    // Two less than before: the two kills made after the backup are gone from the analysis window
    // too.
    QCOMPARE(darkwoodTotal(), totalBefore - 2);
    QVERIFY(window->FSidePanel->KillWarning().isHidden());
    // The settings in use are the restored ones, so the close does not write the others back.
    QCOMPARE(window->FSettings->CubeDelay, 700);
    // The journal was opened again on the restored file and takes the next kill.
    ReadBeastPage(*window);
    QCOMPARE(localBeasts(), QString("2"));
    int kills = 0;
    // Asks the program's own journal through the service. The function runs there and returns an
    // empty one, as nothing has to be done in the window afterwards. It writes into a local
    // variable, so the Drain that follows is needed before the variable is read.
    service.ReadJournal(window.get(), [&kills, now](const TKillJournal& journal) {
        journal.ReadKills(0, now + 1, [&kills](const TJournalKill&) { ++kills; });
        return std::function<void()>();
    });
    service.Drain();
    // One kill restored with the backup and one made after it. The two in between are not in the
    // journal either, so it was restored along with the counts.
    QCOMPARE(kills, 2);
    // The file on disk holds them too.
    TKillJournal reader(folder.ProgramFile);
    QCOMPARE(reader.OpenNote(), QString());
    kills = 0;
    reader.ReadKills(0, now + 1, [&kills](const TJournalKill&) { ++kills; });
    QCOMPARE(kills, 2);
    QVERIFY(window->close());
    // The close wrote the settings in use, which the restore had replaced; had it kept the old
    // ones, 900 would be back in the file.
    QCOMPARE(TIniFile(folder.SettingsFile()).ReadInteger("Customization", "CubeDelay", 0), 700);
}

void TestMainWindow::journalTroubleKeepsCounting_data()
{
    QTest::addColumn<QString>("trouble");
    QTest::addColumn<QString>("warning");
    QTest::newRow("none") << QString() << QString();
    QTest::newRow("journal cannot be made") << QString("folder") << QString("cannot be used");
    QTest::newRow("damaged journal") << QString("damaged") << QString("set aside");
    QTest::newRow("read-only folder") << QString("read-only") << QString("cannot be used");
}

void TestMainWindow::journalTroubleKeepsCounting()
{
    QFETCH(QString, trouble);
    QFETCH(QString, warning);
    // The local data file as the counts alone make it, no journal involved.
    QByteArray expected;
    {
        QTemporaryDir reference;
        // The counts are written with each AddValue, so the file can be read while this object
        // still exists. Two kills of the same creature are what the window is given further down,
        // and the files are compared byte for byte.
        TKillCounts data(reference.filePath("QuillmoorLogger"));
        data.AddValue("Darkwood", "Beast");
        data.AddValue("Darkwood", "Beast");
        expected = ReadFile(reference.filePath("QuillmoorLogger_DataLocal.ini"));
    }

    TProgramFolder folder;
    SiteSettings(folder);
    const QString journal = folder.File("_Journal.sqlite");
    // 16 characters repeated 100 times, 1600 bytes of plain text. That is longer than the 100
    // bytes of an SQLite header, so the journal is refused for what it contains and not for being
    // too short.
    const QByteArray damaged = QByteArray("not a database, ").repeated(100);
    if (trouble == "folder")
        QVERIFY(QDir().mkdir(journal));
    else if (trouble == "damaged")
        WriteFile(journal, damaged);
    // The local data file is writable in the read-only folder; no journal can be made.
    std::optional<TLocalDataFolder> localData;
    // Empty unless the row needs it. Declared after the folder and before the window, so it ends
    // after the window is gone and before the folder is removed.
    std::optional<TUnprivileged> unprivileged;
    if (trouble == "read-only") {
        localData.emplace();
        WriteFile(folder.File("_DataLocal.ini"), "");
        QVERIFY(QFile::setPermissions(folder.File("_DataLocal.ini"),
                                      QFile::ReadOwner | QFile::WriteOwner | QFile::ReadOther |
                                          QFile::WriteOther));
        // Without the right to write in the folder no new file can be made there, the journal
        // among them, while the data file made above stays writable. The rights are given for
        // other users too, since the program may run as one of them from here on.
        QVERIFY(QFile::setPermissions(folder.Dir.path(), QFile::ReadOwner | QFile::ExeOwner |
                                                             QFile::ReadOther | QFile::ExeOther));
        unprivileged.emplace();
        // Root may write whatever the permissions say, so without the switch to another user the
        // folder would not be read-only and the row would prove nothing.
        if (!unprivileged->Works())
            QSKIP("running as root without the right to act as another user");
    }
    auto window = StartedWindow(folder);
    QVERIFY(window);
    // What went wrong at start is on the side panel, as plain text.
    QCOMPARE(window->FSidePanel->KillWarning().isVisible(), !warning.isEmpty());
    // The row without trouble has an empty text here, which any text contains; that nothing is
    // shown in that case is what the check before it covers.
    QVERIFY2(window->FSidePanel->KillWarning().text().contains(warning),
             qPrintable(window->FSidePanel->KillWarning().text()));
    QCOMPARE(window->FSidePanel->KillWarning().textFormat(), Qt::PlainText);

    TPracticeLocation location;
    location.Zone = "Darkwood";
    location.Creature = "Beast";
    location.Level = 12;
    // Forced anew for each load, so both kills are of the same creature in the same zone, like the
    // two in the reference file.
    for (int kill = 0; kill < 2; ++kill) {
        FSite->ForceNextLocation(location);
        QVERIFY(Load(*window, FSite->BaseURL() + "char/1201/"));
    }
    // The counts come out as if there were no journal at all, whatever is wrong with it.
    QCOMPARE(ReadFile(folder.File("_DataLocal.ini")), expected);
    QCOMPARE(ReadFile(folder.File("_Data.ini")), HostDataFixture);
    QCOMPARE(window->FSidePanel->ZoneTitle().text(), QString("Darkwood"));

    if (trouble == "folder" || trouble == "read-only") {
        // Still no journal, told at the start: the kills counted without it do not tell it
        // again.
        QVERIFY2(window->FSidePanel->KillWarning().isHidden(),
                 qPrintable(window->FSidePanel->KillWarning().text()));
        // What stood in the journal's place is still there: the folder in one row, nothing in the
        // other.
        QCOMPARE(QFileInfo(journal).isDir(), trouble == "folder");
        QVERIFY(!QFileInfo(journal).isFile());
    } else {
        // The damaged file stands beside the fresh journal, which took both kills.
        QVERIFY(window->FSidePanel->KillWarning().isHidden());
        TKillJournal reader(folder.ProgramFile);
        // Adds up the kills over all pairs of zone and creature. The upper end is the real time
        // plus one millisecond, as the clock is not set in this test.
        const auto journalKills = [&reader] {
            qint64 kills = 0;
            for (const TZoneCreatureKills& row :
                 reader.KillsByZoneCreature(0, QDateTime::currentMSecsSinceEpoch() + 1))
                kills += row.Kills;
            return kills;
        };
        QCOMPARE(reader.OpenNote(), QString());
        QCOMPARE(journalKills(), 2);
        // A journal that cannot be read is renamed and not deleted; the pattern finds it beside
        // the fresh one, with its bytes unchanged. In the row without trouble there is none.
        const QStringList aside = QDir(folder.Dir.path()).entryList({"*-damaged-*.sqlite"});
        QCOMPARE(aside.size(), trouble == "damaged" ? 1 : 0);
        if (trouble == "damaged")
            QCOMPARE(ReadFile(folder.Dir.filePath(aside[0])), damaged);
    }
}

int main(int argc, char* argv[])
{
    // Called before the application object is made, which the macros of Qt Test for a main
    // function leave no room for; hence a main of its own here.
    PrepareBrowserEngine();
    QApplication app(argc, argv);
    TestMainWindow test;
    return QTest::qExec(&test, argc, argv);
}

#include "TestMainWindow.moc"
