#include "gui/main/MainWindow.h"

#include "core/Error.h"
#include "core/Workspace.h"
#include "core/backup/Backups.h"
#include "core/settings/Settings.h"
#include "core/data/KillCounts.h"
#include "core/data/ZoneCatalogue.h"
#include "core/views/CsvExport.h"
#include "core/counting/KillRecorder.h"
#include "core/views/ZonePanelLogic.h"
#include "core/counting/JournalReplay.h"
#include "core/counting/KillJournal.h"
#include "core/site/LocationPage.h"
#include "core/site/SiteUrl.h"
#include "core/text/AsciiText.h"
#include "gui/analysis/DlgAnalyze.h"
#include "gui/dialogs/DlgAbout.h"
#include "gui/dialogs/DlgHotkeys.h"
#include "gui/dialogs/DlgPageSource.h"
#include "gui/dialogs/DlgRestoreBackup.h"
#include "gui/dialogs/ExportDialog.h"
#include "gui/inventory/CubeRun.h"
#include "gui/main/BrowserBar.h"
#include "gui/main/SidePanel.h"
#include "gui/main/ZonePanels.h"
#include "gui/session/DlgSession.h"
#include "gui/settings/DlgPreferences.h"
#include "web/ScriptLiteral.h"
#include "web/WebBrowser.h"
#include "widgets/DesignScale.h"
#include "widgets/ListView.h"
#include "widgets/PlainMessageBox.h"
#include "widgets/UserAction.h"
#include "widgets/WindowPlace.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QFrame>
#include <QIcon>
#include <QKeySequence>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QMouseEvent>
#include <QScrollArea>
#include <QSizeGrip>
#include <QSplitter>
#include <QStatusBar>
#include <QStyle>
#include <QVBoxLayout>

#include <algorithm>
#include <exception>
#include <utility>

namespace {

const QString TavernZone = QStringLiteral("Quillmoor");
// What the zone title shows on pages of the site without a zone.
const QString ActiveZoneListTitle = QStringLiteral("...");

// Pieces of frame URLs that never go into the address field: empty frames and the
// widgets of other sites that the game's pages embed (sharing, social network, its static
// content, advertising).
const QString FrameFilter[] = {
    QStringLiteral("javascript:false"), QStringLiteral("about:blank"),
    QStringLiteral("addthis.com"),      QStringLiteral("facebook.com"),
    QStringLiteral("fbcdn.net"),        QStringLiteral("doubleclick.net"),
};

bool IsFilteredFrame(const QString& url)
{
    for (const QString& piece : FrameFilter) {
        if (url.contains(piece))
            return true;
    }
    return false;
}

} // namespace

TMainWindow::TMainWindow(TWorkspace& workspace, QWebEngineProfile* profile,
                                           QWidget* parent)
    : QMainWindow(parent), FWorkspace(workspace), FSettings(&workspace.Settings()),
      FKillCounts(&workspace.Data()), FZoneCatalogue(&workspace.Zones()),
      FJournal(&workspace.Journal())
{
    setObjectName(QStringLiteral("FrmQuillmoorBrowser"));
    setWindowTitle(QStringLiteral("Quillmoor Logger"));
    // The desktop's font; every designed size follows it.
    const TDesignScale scale = TDesignScale::Of(*this);

    CreateMenus();
    CreateActions();

    auto* central = new QWidget(this);
    central->setObjectName(QStringLiteral("PnlCentral"));
    auto* centralLayout = new QVBoxLayout(central);
    centralLayout->setContentsMargins(0, 0, 0, 0);
    centralLayout->setSpacing(0);
    FBrowserBar =
        new TBrowserBar({ActPrev, ActNext, ActRefresh, ActGoto, ActPageSource}, central);
    centralLayout->addWidget(FBrowserBar);
    FSplitter = new QSplitter(Qt::Horizontal, central);
    FSplitter->setObjectName(QStringLiteral("Splitter1"));
    FBrowser = new TWebBrowser(profile, FSplitter);
    FBrowser->setObjectName(QStringLiteral("WebBrowser1"));
    FSplitter->addWidget(FBrowser);
    // On a short window the side panel scrolls rather than squash its buttons and lists.
    auto* sidePanelArea = new QScrollArea(FSplitter);
    sidePanelArea->setObjectName(QStringLiteral("ScrSidePanel"));
    sidePanelArea->setFrameShape(QFrame::NoFrame);
    sidePanelArea->setWidgetResizable(true);
    sidePanelArea->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    FSidePanel = new TSidePanel({.ReturnToTavern = ActReturnToTavern,
                             .GoCharList = ActGoCharList,
                             .Advantages = ActAdvantages,
                             .Charsheet = ActCharsheet,
                             .IncreaseDifficulty = ActIncreaseDifficulty,
                             .RecentHappenings = ActRecentHappenings,
                             .ReturnToLocation = ActReturnToLocation,
                             .DecreaseDifficulty = ActDecreaseDifficulty,
                             .Rankings = ActRankings,
                             .Inventory = ActInventory,
                             .InventoryList = ActInventoryList,
                             .CompetitionGroups = ActCompetitionGroups,
                             .GoForums = ActGoForums,
                             .GoAccountSettings = ActGoAccountSettings,
                             .GoFaq = ActGoFaq,
                             .RefreshDataView = ActRefreshDataView,
                             .Analyze = ActAnalyze},
                            sidePanelArea);
    sidePanelArea->setWidget(FSidePanel);
    FSplitter->addWidget(sidePanelArea);
    FSplitter->setStretchFactor(0, 1);
    FSplitter->setStretchFactor(1, 0);
    FSplitter->setCollapsible(0, false);
    FSplitter->handle(1)->setAccessibleName(QStringLiteral("Side panel width"));
    centralLayout->addWidget(FSplitter, 1);
    setCentralWidget(central);

    FStatusBar = new QStatusBar(this);
    FStatusBar->setObjectName(QStringLiteral("StatusBar1"));
    setStatusBar(FStatusBar);
    if (auto* grip = FStatusBar->findChild<QSizeGrip*>())
        grip->setAccessibleName(QStringLiteral("Window size"));
    // The run's count stays beside the browser's status text, which would overwrite it.
    auto* runStatus = new QLabel(FStatusBar);
    runStatus->setObjectName(QStringLiteral("LblCubeRunStatus"));
    runStatus->setTextFormat(Qt::PlainText);
    runStatus->setAccessibleName(QStringLiteral("Recycling run"));
    FStatusBar->addPermanentWidget(runStatus);

    resize(scale.Size(1183, 767));

    // A page that cannot be taken in must not interrupt the player: told in the status bar.
    connect(FBrowser, &TWebBrowser::PageCompleted, this,
            [this](const QString& url, bool topDocument, quint64 loadId) {
                RunUserAction([this](const QString& error) { FStatusBar->showMessage(error); },
                              [&] { OnPageCompleted(url, topDocument, loadId); });
            });
    connect(FBrowser, &TWebBrowser::StatusTextChanged, FStatusBar,
            [this](const QString& text) { FStatusBar->showMessage(text); });
    connect(FBrowserBar, &TBrowserBar::AddressEntered, FBrowser, &TWebBrowser::Navigate);
    // The page's own widgets come and go with the engine's renderers, so the mouse buttons
    // are watched where every widget's events pass.
    qApp->installEventFilter(this);

    connect(&workspace.Recorder(), &TKillRecorder::KillRecorded, this,
            &TMainWindow::KillRecorded);

    // The keyring answers a save when it can. Told once, where it does not stand in the way;
    // the preferences say it again while it holds.
    FSettings->OnPasswordNotKept([this] {
        if (!std::exchange(FPasswordNotKeptTold, true))
            FStatusBar->showMessage(TDlgPreferences::PasswordNotKeptText());
    });
    FCharName.clear();
    FWantInventoryList = false;
    RefreshActionStates();
    if (!workspace.JournalNote().isEmpty())
        ShowKillWarning(workspace.JournalNote());
    ApplySavedBounds();
    if (!SameTextAscii(FSettings->LastStartedVersion, ProgramVersion))
        FSettings->LastStartedVersion = ProgramVersion;
    FZoneNames = std::make_unique<TZoneList>();
    FZoneCatalogue->GetZoneObjects(*FZoneNames, true);
    FCubeRun = std::make_unique<TCubeRun>(
        this, *FSettings, [this](const QString& url) { FBrowser->Navigate(url); },
        [this] { FocusPageWindow(); },
        [runStatus](const QString& text) { runStatus->setText(text); });
    connect(FBrowser, &TWebBrowser::LoadFailed, FCubeRun.get(), &TCubeRun::PageFailed);
    connect(FBrowser, &TWebBrowser::PageSourceRequested, this,
            &TMainWindow::ActPageSourceExecute);
    FPanels = std::make_unique<TZonePanels>(
        TZonePanels::TControls{FSidePanel->ZoneTitle(), FSidePanel->ActiveZoneList(), FSidePanel->ShowCombo(),
                               FSidePanel->DataView()},
        TZonePanels::TSources{*FSettings, *FKillCounts, *FZoneCatalogue, *FZoneNames,
                              [this] { return FCharName; }});
    const int panelWidth = FSidePanel->WidthFor(*FZoneNames);
    FSplitter->setSizes({width() - panelWidth, panelWidth});
    TWindowPlace::RestoreSplitter(*FSplitter, FSettings->MainScreen_Splitter);
    // Never smaller than the controls need, so no caption is ever squashed.
    setMinimumSize(scale.Size(600, 350).expandedTo(minimumSizeHint()));
    FBrowser->SetSilent(true);
    FSidePanel->DataView().clear();
    FillShowCombo();
    RefreshDataView();
    if (!FSettings->ReferrerID.isEmpty())
        FBrowser->Navigate(SiteBaseURL() + QStringLiteral("?ref=") + FSettings->ReferrerID);
    else
        FBrowser->Navigate(SiteBaseURL());
    RefreshActionStates();
    FocusPageWindow();
}

TMainWindow::~TMainWindow()
{
    // The browser outlives this body (it is a child widget); nothing it still reports may
    // reach a window whose stores are gone.
    disconnect(FBrowser, nullptr, this, nullptr);
    disconnect(FBrowser, nullptr, FStatusBar, nullptr);
    disconnect(&FWorkspace.Recorder(), nullptr, this, nullptr);
    qApp->removeEventFilter(this);
    FCubeRun.reset();
    FPanels.reset();
    // Without a close before, the analysis window still saves its own settings here.
    FDlgAnalyze.reset();
    FDlgSession.reset();
    FZoneNames.reset();
}

// ---------------------------------------------------------------------------------------
// Controls, actions and menus

void TMainWindow::CreateMenus()
{
    QMenuBar* bar = menuBar();
    bar->setObjectName(QStringLiteral("MainMenu1"));
    bar->setAccessibleName(QStringLiteral("Menu bar"));
    struct TMenuSpec
    {
        const char* Name;
        const char* Caption;
    };
    static const TMenuSpec menus[] = {
        {"MnuBrowser", "&Browser"},     {"MnuQuillmoor", "&Quillmoor"},
        {"MnuCharacter", "&Character"}, {"MnuImmortal", "&Immortal"},
        {"MnuTravel", "&Travel"},       {"MnuHelp", "&Help"},
    };
    for (const TMenuSpec& spec : menus)
        bar->addMenu(QString::fromUtf8(spec.Caption))->setObjectName(QString::fromUtf8(spec.Name));
}

void TMainWindow::CreateActions()
{
    using TFrm = TMainWindow;
    using enum TCommandKind;
    // One row per command, in the order of the menus and their entries; the commands on no
    // menu follow. A command either opens a page of the game (Kind and Path) or runs its
    // Handler. Captions carry their menu mnemonic; Shortcuts are separated by "; ".
    struct TActionSpec
    {
        QAction* TFrm::*Field;
        const char* Name;
        const char* Category;
        const char* Caption;
        const char* Hint;
        const char* Shortcuts;
        const char* Menu;
        bool SeparatorBefore;
        TCommandKind Kind;
        const char* Path;
        void (TFrm::*Handler)();
        const char* IconName;
        QStyle::StandardPixmap IconFallback;
    };
    constexpr auto none = QStyle::SP_CustomBase;
    static const TActionSpec specs[] = {
        {&TFrm::ActPageSource, "ActPageSource", "Browser", "&Page source...", "Show page source",
         "", "MnuBrowser", false, Handler, nullptr, &TFrm::ActPageSourceExecute, "text-html",
         QStyle::SP_FileIcon},
        {&TFrm::ActOptions, "ActOptions", "Application", "&Options...", "Options", "F11",
         "MnuBrowser", false, Handler, nullptr, &TFrm::ActOptionsExecute, "preferences-system",
         QStyle::SP_FileDialogListView},
        {&TFrm::ActAnalyze, "ActAnalyze", "Application", "&Data analysis...", "Data analysis", "F9",
         "MnuBrowser", false, Handler, nullptr, &TFrm::ActAnalyzeExecute, "x-office-spreadsheet",
         QStyle::SP_FileDialogDetailedView},
        {&TFrm::ActSession, "ActSession", "Application", "&Session...", "Session statistics", "F8",
         "MnuBrowser", false, Handler, nullptr, &TFrm::ActSessionExecute, nullptr, none},
        {&TFrm::ActBackUpNow, "ActBackUpNow", "Application", "&Back up now",
         "Back up the files now", "", "MnuBrowser", false, Handler, nullptr,
         &TFrm::ActBackUpNowExecute, nullptr, none},
        {&TFrm::ActRestoreBackup, "ActRestoreBackup", "Application", "&Restore from backup...",
         "Restore the files from a backup", "", "MnuBrowser", false, Handler, nullptr,
         &TFrm::ActRestoreBackupExecute, nullptr, none},
        {&TFrm::ActExportData, "ActExportData", "Application", "&Export data...", "Export data", "",
         "MnuBrowser", false, Handler, nullptr, &TFrm::ActExportDataExecute, "document-save-as",
         QStyle::SP_DialogSaveButton},
        {&TFrm::ActExitApplication, "ActExitApplication", "Application", "E&xit",
         "Exit application", "Alt+F4; Ctrl+Q", "MnuBrowser", true, Handler, nullptr,
         &TFrm::ActExitApplicationExecute, "application-exit", QStyle::SP_DialogCloseButton},

        {&TFrm::ActGoLogin, "ActGoLogin", "Account", "&Login", "Login", "", "MnuQuillmoor", false,
         SitePage, "", nullptr, nullptr, none},
        {&TFrm::ActGoLogout, "ActGoLogout", "Account", "Log&out", "Logout", "", "MnuQuillmoor",
         false, SitePage, "logout/", nullptr, nullptr, none},
        {&TFrm::ActGoCharList, "ActGoCharList", "Account", "&Character List", "Character List", "",
         "MnuQuillmoor", true, SitePage, "characters/", nullptr, nullptr, none},
        {&TFrm::ActGoAccountSettings, "ActGoAccountSettings", "Account", "&Account Settings",
         "Account Settings", "", "MnuQuillmoor", false, SitePage, "account/", nullptr, nullptr,
         none},
        {&TFrm::ActGoReferral, "ActGoReferral", "Account", "&Referral System", "Referral system",
         "", "MnuQuillmoor", false, SitePage, "account/promote/", nullptr, nullptr, none},
        {&TFrm::ActGoReplenish, "ActGoReplenish", "Account", "R&eplenish Credits",
         "Replenish credits", "", "MnuQuillmoor", false, SitePage, "shop/order/", nullptr, nullptr,
         none},
        {&TFrm::ActGoForums, "ActGoForums", "Account", "&Forums", "Forums", "", "MnuQuillmoor",
         false, ForumsPage, "", nullptr, nullptr, none},
        {&TFrm::ActGoFaq, "ActGoFaq", "Account", "FA&Q", "FAQ", "", "MnuQuillmoor", false, SitePage,
         "faq/", nullptr, nullptr, none},
        {&TFrm::ActNewsArchive, "ActNewsArchive", "Account", "&News Archive", "News archive", "",
         "MnuQuillmoor", false, SitePage, "archives/", nullptr, nullptr, none},

        {&TFrm::ActInventory, "ActInventory", "Character", "&Inventory", "Inventory", "",
         "MnuCharacter", false, CharacterPage, "/inventory/", nullptr, nullptr, none},
        {&TFrm::ActInventoryList, "ActInventoryList", "Character", "Inventory &List...",
         "Inventory List", "", "MnuCharacter", false, Handler, nullptr,
         &TFrm::ActInventoryListExecute, nullptr, none},
        {&TFrm::ActCharsheet, "ActCharsheet", "Character", "&Character Sheet", "Character Sheet",
         "", "MnuCharacter", true, CharacterPage, "/characterSheet/", nullptr, nullptr, none},
        {&TFrm::ActAdvantages, "ActAdvantages", "Character", "&Advantages", "Advantages", "",
         "MnuCharacter", false, CharacterPage, "/spend/", nullptr, nullptr, none},
        {&TFrm::ActPublicPage, "ActPublicPage", "Character", "&Public Page",
         "Public character page", "", "MnuCharacter", false, ChampionPage, "/", nullptr, nullptr,
         none},
        {&TFrm::ActRankings, "ActRankings", "Character", "&Rankings", "Rankings", "",
         "MnuCharacter", false, CharacterPage, "/rankings/", nullptr, nullptr, none},
        {&TFrm::ActRecentHappenings, "ActRecentHappenings", "Character", "Recent &Happenings",
         "Recent Happenings", "", "MnuCharacter", false, CharacterPage, "/events/", nullptr,
         nullptr, none},
        {&TFrm::ActCompetitionGroups, "ActCompetitionGroups", "Character", "Competition &Groups",
         "Competition Groups", "", "MnuCharacter", false, CharacterPage, "/competitionGroups/",
         nullptr, nullptr, none},
        {&TFrm::ActTitles, "ActTitles", "Character", "Change &Title", "Change title", "",
         "MnuCharacter", false, CharacterPage, "/titles/", nullptr, nullptr, none},

        {&TFrm::ActHealWound, "ActHealWound", "Immortal", "&Heal", "Heal 1 wound (costs 1 soul)",
         "", "MnuImmortal", false, Power, "soulstealer_heal", nullptr, nullptr, none},
        {&TFrm::ActStealKnowledge, "ActStealKnowledge", "Immortal", "&Steal knowledge",
         "Steal Knowledge (gain level*100xp - costs 5 souls)", "", "MnuImmortal", false, SoulPower,
         "soulstealer_stealknowledge", nullptr, nullptr, none},
        {&TFrm::ActPhantomForm, "ActPhantomForm", "Immortal", "&Phantom Form",
         "Phantom Form (Lasts for 10 AP, costs 3 souls)", "", "MnuImmortal", false, SoulPower,
         "soulstealer_phantomform", nullptr, nullptr, none},
        {&TFrm::ActTauntReaper, "ActTauntReaper", "Immortal", "&Taunt Reaper",
         "Taunt the Reaper! Double or nothing Reaper XP", "", "MnuImmortal", false, Power,
         "reaper_taunt", nullptr, nullptr, none},
        {&TFrm::ActBoostLuck, "ActBoostLuck", "Immortal", "&Boost Luck", "Boost Luck! (1 AP)", "",
         "MnuImmortal", false, Power, "legendaryLuck_boostLuck", nullptr, nullptr, none},

        {&TFrm::ActExplore, "ActExplore", "Travel", "&Explore", "Explore again", "", "MnuTravel",
         false, CharacterPage, "/explore/", nullptr, nullptr, none},
        {&TFrm::ActReturnToLocation, "ActReturnToLocation", "Travel", "Return to &Location",
         "Return to Location", "", "MnuTravel", false, CharacterPage, "/", nullptr, nullptr, none},
        {&TFrm::ActReturnToTavern, "ActReturnToTavern", "Travel", "Return to &Tavern",
         "Return to tavern", "", "MnuTravel", false, CharacterPage, "/tavern/", nullptr, nullptr,
         none},
        {&TFrm::ActIncreaseDifficulty, "ActIncreaseDifficulty", "Travel", "&Increase Difficulty",
         "Increase difficulty", "", "MnuTravel", true, CharacterPage, "/level-up.htm", nullptr,
         nullptr, none},
        {&TFrm::ActDecreaseDifficulty, "ActDecreaseDifficulty", "Travel", "&Decrease Difficulty",
         "Decrease difficulty", "", "MnuTravel", false, CharacterPage, "/level-down.htm", nullptr,
         nullptr, none},

        {&TFrm::ActShowHotKeys, "ActShowHotKeys", "Help", "&Hotkeys...", "Hotkeys", "F1", "MnuHelp",
         false, Handler, nullptr, &TFrm::ActShowHotKeysExecute, "help-contents",
         QStyle::SP_DialogHelpButton},
        {&TFrm::ActShowAbout, "ActShowAbout", "Help", "&About...", "About", "F2", "MnuHelp", false,
         Handler, nullptr, &TFrm::ActShowAboutExecute, "help-about",
         QStyle::SP_MessageBoxInformation},

        {&TFrm::ActPrev, "ActPrev", "Browser", "", "Previous", "Alt+Left", nullptr, false, Handler,
         nullptr, &TFrm::ActPrevExecute, "go-previous", QStyle::SP_ArrowBack},
        {&TFrm::ActNext, "ActNext", "Browser", "", "Next", "Alt+Right", nullptr, false, Handler,
         nullptr, &TFrm::ActNextExecute, "go-next", QStyle::SP_ArrowForward},
        {&TFrm::ActRefresh, "ActRefresh", "Browser", "", "Refresh", "", nullptr, false, Handler,
         nullptr, &TFrm::ActRefreshExecute, "view-refresh", QStyle::SP_BrowserReload},
        {&TFrm::ActGoto, "ActGoto", "Browser", "", "Go to url", "", nullptr, false, Handler,
         nullptr, &TFrm::ActGotoExecute, "go-jump", QStyle::SP_CommandLink},
        {&TFrm::ActStop, "ActStop", "Browser", "", "Stop", "", nullptr, false, Handler, nullptr,
         &TFrm::ActStopExecute, "process-stop", QStyle::SP_BrowserStop},
        {&TFrm::ActRefreshDataView, "ActRefreshDataView", "Application", "", "Refresh", "", nullptr,
         false, Handler, nullptr, &TFrm::ActRefreshDataViewExecute, "view-refresh",
         QStyle::SP_BrowserReload},
        {&TFrm::ActFlamingWeapon, "ActFlamingWeapon", "Immortal", "Flaming Weapon", "Activate, 1AP",
         "", nullptr, false, Power, "flameon", nullptr, nullptr, none},
        // The keys a desktop browser and a desktop menu bar answer to.
        {&TFrm::ActFocusAddressBar, "ActFocusAddressBar", "Browser", "", "Address",
         "Ctrl+L; F6; Alt+D", nullptr, false, Handler, nullptr, &TFrm::ActFocusAddressBarExecute,
         nullptr, none},
        {&TFrm::ActOpenMenuBar, "ActOpenMenuBar", "Application", "", "Menu bar", "F10", nullptr,
         false, Handler, nullptr, &TFrm::ActOpenMenuBarExecute, nullptr, none},
    };

    for (const TActionSpec& spec : specs) {
        auto* action = new QAction(QString::fromUtf8(spec.Caption), this);
        action->setObjectName(QString::fromUtf8(spec.Name));
        action->setProperty("category", QString::fromUtf8(spec.Category));
        // Hints show as tooltips only: the status bar belongs to the browser's text.
        action->setToolTip(QString::fromUtf8(spec.Hint));
        action->setShortcuts(QKeySequence::listFromString(QString::fromUtf8(spec.Shortcuts)));
        if (spec.IconName) {
            action->setIcon(QIcon::fromTheme(QString::fromUtf8(spec.IconName),
                                             style()->standardIcon(spec.IconFallback)));
        }
        if (spec.Kind == Handler) {
            ConnectUserAction(action, &QAction::triggered, this,
                              [this, handler = spec.Handler] { (this->*handler)(); });
        } else {
            const TCommandKind kind = spec.Kind;
            const QString path = QString::fromUtf8(spec.Path);
            ConnectUserAction(action, &QAction::triggered, this,
                              [this, kind, path] { RunCommand(kind, path); });
        }
        if (spec.Menu) {
            auto* menu = menuBar()->findChild<QMenu*>(QString::fromUtf8(spec.Menu));
            if (spec.SeparatorBefore)
                menu->addSeparator();
            menu->addAction(action);
        }
        // Shortcuts of actions that sit on no menu still belong to the window.
        addAction(action);
        this->*spec.Field = action;
    }
}

void TMainWindow::ApplySavedBounds()
{
    // The frame is what is kept, the same measure the close stores.
    TWindowPlace::Restore(*this, FSettings->MainScreen);
}

bool TMainWindow::event(QEvent* event)
{
    // Menus and buttons send their (empty) status tips here when the mouse passes over
    // them, and QMainWindow would show them in the status bar in place of the browser's text.
    if (event->type() == QEvent::StatusTip)
        return true;
    return QMainWindow::event(event);
}

void TMainWindow::closeEvent(QCloseEvent* event)
{
    // A recycle run may be pausing beneath this call; its remaining requests must not follow
    // a window that is gone, nor hold up the end of the program.
    FCubeRun->Stop();
    // The last kills reach their files (and this window and the session window hear of them)
    // before anything closes.
    FWorkspace.Recorder().Drain();
    FSettings->MainScreen = TWindowPlace::Save(*this);
    FSettings->MainScreen_Splitter = TWindowPlace::SplitterSizes(*FSplitter);
    FSettings->LastDataZone = FPanels->CurrentDataZone();
    // The window closes even when the file refuses the settings.
    RunUserAction(this, [this] { FSettings->WriteValues(false); });
    FDlgAnalyze.reset();
    FDlgSession.reset();
    QMainWindow::closeEvent(event);
}

// ---------------------------------------------------------------------------------------
// Shared routines

void TMainWindow::RefreshActionStates()
{
    const bool hasCharacter = !FCharName.isEmpty();
    for (QAction* action :
         {ActCharsheet, ActAdvantages, ActRecentHappenings, ActReturnToLocation, ActRankings,
          ActInventory, ActInventoryList, ActCompetitionGroups, ActTitles, ActPublicPage})
        action->setEnabled(hasCharacter);
    const QString zone = FPanels ? FPanels->CurrentZone() : QString();
    const bool inHuntingZone = hasCharacter && !zone.isEmpty() && zone != TavernZone;
    for (QAction* action : {ActIncreaseDifficulty, ActDecreaseDifficulty, ActExplore})
        action->setEnabled(inHuntingZone);
    ActReturnToTavern->setEnabled(hasCharacter && zone != TavernZone);

    // The first call at start comes before the lists' data exists.
    if (FPanels)
        FPanels->ApplyColumnLayout();
    FBrowserBar->SetShown(FSettings->ShowBrowserNavBar);
}

void TMainWindow::FocusPageWindow()
{
    if (FBrowser->HasDocument())
        FBrowser->FocusDocument();
}

QString TMainWindow::GetRootElement()
{
    return FBrowser->RootElementOuterHtml();
}

void TMainWindow::ReadLocationPage(const TPageRead& text, const TPageDocument& document)
{
    const std::optional<TLocationPageScan> read = FWorkspace.Recorder().ReadPage(text, document);
    if (!read)
        return;
    const TLocationPageScan& scan = *read;
    if (scan.CharNameFound)
        FCharName = scan.CharName;
    switch (scan.SoulWarning) {
    case TSoulWarning::Show:
        FSidePanel->SoulWarning().setVisible(true);
        FSidePanel->ActiveZoneList().setFocus();
        break;
    case TSoulWarning::Hide:
        FSidePanel->SoulWarning().setVisible(false);
        break;
    case TSoulWarning::Leave:
        break;
    }
    ShowZone(scan.ZoneName, scan.CreatureName);
    RefreshActionStates();
}

void TMainWindow::KillRecorded(const TKillOutcome& outcome)
{
    // The player goes on hunting whatever happens to the files; a kill in trouble is told,
    // without a box that would stand in the way.
    if (outcome.Warning.isEmpty())
        ClearKillWarning();
    else
        ShowKillWarning(outcome.Warning);
    // The zone was shown when its page came, before the kill had reached the data file.
    if (outcome.Counted)
        FPanels->RefreshZone(outcome.Kill.ZoneName);
    // The day's backup follows a kill the data file took: one it refused has its warning
    // standing, which no backup message may replace.
    if (outcome.Counted)
        AutomaticBackUp(true);
}

void TMainWindow::AutomaticBackUp(bool daily)
{
    try {
        if (daily)
            FWorkspace.Backups().BackUpDaily();
        else
            FWorkspace.Backups().BackUp();
        FBackupFailureTold = false;
    } catch (const TError& error) {
        if (!FBackupFailureTold)
            FStatusBar->showMessage(
                QStringLiteral("No backup could be made: %1").arg(error.Message()));
        FBackupFailureTold = true;
    }
}

void TMainWindow::ShowKillWarning(const QString& text)
{
    FStatusBar->showMessage(text);
    FSidePanel->ShowKillWarning(text);
}

void TMainWindow::ClearKillWarning()
{
    FSidePanel->ShowKillWarning(QString());
}

void TMainWindow::ShowZone(const QString& zoneName, const QString& creatureName)
{
    FPanels->ShowZone(zoneName, creatureName);
}

void TMainWindow::FillShowCombo()
{
    FPanels->FillShowCombo();
}

void TMainWindow::RefreshDataView()
{
    FPanels->RefreshDataView();
}

QString TMainWindow::SiteBaseURL() const
{
    return FSettings->SiteBaseURL;
}

QString TMainWindow::ForumsBaseURL() const
{
    return FSettings->ForumsBaseURL;
}

QString TMainWindow::CharacterURL(const QString& piece) const
{
    return SiteBaseURL() + QStringLiteral("char/") + FCharName + piece;
}

// ---------------------------------------------------------------------------------------
// Page loads

void TMainWindow::OnPageCompleted(const QString& url, bool topDocument,
                                                       quint64 loadId)
{
    const QString site = EngineUrlForm(SiteBaseURL());
    if (SameTextAscii(url, site) || SameTextAscii(url, site + QStringLiteral("characters/")) ||
        SameTextAscii(url, EngineUrlForm(ForumsBaseURL())) ||
        SameTextAscii(url, site + QStringLiteral("faq/")) ||
        UrlBeginsWith(url, site + QStringLiteral("account/")))
        FCharName.clear();

    if (!IsFilteredFrame(url))
        FBrowserBar->AddressBar().setText(url);

    if (FWantInventoryList) {
        FWantInventoryList = false;
        ActInventoryListExecute();
        return;
    }

    if (UrlBeginsWith(url, site)) {
        // The event may name a frame, but the readers and the pre-fill work on the top
        // document: a page of another site that frames the game's pages must get neither the
        // password nor a say in the kill counts.
        const QString document = FBrowser->DocumentURL();
        if (UrlBeginsWith(url, site + QStringLiteral("char/"))) {
            if (UrlBeginsWith(document, site)) {
                // The action states below still follow a page that could not be read.
                RunUserAction([this](const QString& error) { FStatusBar->showMessage(error); },
                              [&] {
                                  ReadLocationPage(FBrowser->CompletedPageText(),
                                                   {url, loadId, topDocument});
                              });
            }
        } else if (UrlBeginsWith(url, site + QStringLiteral("characters/"))) {
            FPanels->ResetActiveZone(QStringLiteral("Character selection"));
        } else {
            const bool hasLogin = !FSettings->UserName.isEmpty() || !FSettings->Password.isEmpty();
            if (hasLogin && IsStartPage(url) && IsStartPage(document))
                FBrowser->FillLoginForm(FSettings->UserName, FSettings->Password, document);
            if (!FSettings->LazyZoneview)
                FPanels->ResetActiveZone(ActiveZoneListTitle);
        }
    }

    RefreshActionStates();
}

bool TMainWindow::IsStartPage(const QString& url) const
{
    const QString site = SiteBaseURL();
    return SameTextAscii(url, EngineUrlForm(site)) ||
           (!FSettings->ReferrerID.isEmpty() &&
            SameTextAscii(url,
                          EngineUrlForm(site + QStringLiteral("?ref=") + FSettings->ReferrerID)));
}

// ---------------------------------------------------------------------------------------
// Browser commands

void TMainWindow::ActPrevExecute()
{
    FBrowser->GoBack();
}

void TMainWindow::ActNextExecute()
{
    FBrowser->GoForward();
}

void TMainWindow::ActRefreshExecute()
{
    FBrowser->Refresh();
}

void TMainWindow::ActStopExecute()
{
    FBrowser->Stop();
}

void TMainWindow::ActGotoExecute()
{
    FBrowser->Navigate(FBrowserBar->AddressBar().text());
}

void TMainWindow::ActFocusAddressBarExecute()
{
    FBrowserBar->FocusAddressBar();
}

void TMainWindow::ActOpenMenuBarExecute()
{
    // As on the rest of the desktop: the first menu opens, and the arrow keys go on from it.
    const QList<QAction*> menus = menuBar()->actions();
    if (!menus.isEmpty())
        menuBar()->setActiveAction(menus.first());
}

bool TMainWindow::eventFilter(QObject* watched, QEvent* event)
{
    // The mouse's back and forward buttons, anywhere over the window (the page included),
    // go back and forward as in a browser; the engine never sees them, so it cannot go a
    // second step of its own.
    const QEvent::Type type = event->type();
    if (type == QEvent::MouseButtonPress || type == QEvent::MouseButtonRelease ||
        type == QEvent::MouseButtonDblClick) {
        auto* widget = qobject_cast<QWidget*>(watched);
        const Qt::MouseButton button = static_cast<QMouseEvent*>(event)->button();
        if (widget && widget->window() == this &&
            (button == Qt::BackButton || button == Qt::ForwardButton)) {
            // A quick second click arrives as a double click: one more step.
            if (type != QEvent::MouseButtonRelease)
                (button == Qt::BackButton ? ActPrev : ActNext)->trigger();
            return true;
        }
    }
    return QMainWindow::eventFilter(watched, event);
}

void TMainWindow::ActRefreshDataViewExecute()
{
    RefreshDataView();
}

void TMainWindow::ActExitApplicationExecute()
{
    close();
}

// ---------------------------------------------------------------------------------------
// Game navigation

void TMainWindow::NavigateAndFocus(const QString& url)
{
    FBrowser->Navigate(url);
    FocusPageWindow();
}

void TMainWindow::RunCommand(TCommandKind kind, const QString& path)
{
    switch (kind) {
    case TCommandKind::SitePage:
        NavigateAndFocus(SiteBaseURL() + path);
        break;
    case TCommandKind::ForumsPage:
        NavigateAndFocus(ForumsBaseURL() + path);
        break;
    case TCommandKind::CharacterPage:
        NavigateAndFocus(CharacterURL(path));
        break;
    case TCommandKind::ChampionPage:
        NavigateAndFocus(SiteBaseURL() + QStringLiteral("champions/") + FCharName + path);
        break;
    case TCommandKind::Power:
    case TCommandKind::SoulPower:
        RunSpecialPower(path);
        if (kind == TCommandKind::SoulPower)
            FSidePanel->SoulWarning().setVisible(false);
        break;
    case TCommandKind::Handler:
        break;
    }
}

void TMainWindow::RunSpecialPower(const QString& function)
{
    // The id is typed by the user but lands inside script: written as a string literal (and
    // kept from the URL's percent decoding) it reaches the game's function whole and can
    // never become code of its own.
    const QString& id = FSettings->ForcedCharacterID;
    if (!id.isEmpty()) {
        FBrowser->Navigate(QStringLiteral("javascript:") + function + QStringLiteral("( '") +
                              JavaScriptUrlStringBody(id) + QStringLiteral("' );"));
    }
    FocusPageWindow();
}

// ---------------------------------------------------------------------------------------
// Windows opened from the menus

template <class TDialog, class TFill, class... TArguments>
void TMainWindow::ShowModalDialog(TFill&& fill, TArguments&&... arguments)
{
    // The dialog is released before the focus returns, on every path.
    try {
        TDialog dialog(std::forward<TArguments>(arguments)..., this);
        fill(dialog);
        dialog.exec();
    } catch (...) {
        FocusPageWindow();
        throw;
    }
    FocusPageWindow();
}

void TMainWindow::ActOptionsExecute()
{
    ShowModalDialog<TDlgPreferences>(
        [this](TDlgPreferences& dialog) {
            dialog.SetBeforeMerge([this] { FWorkspace.Backups().BackUp(); });
            QObject::connect(&dialog, &TDlgPreferences::Merged, this,
                             &TMainWindow::RefreshDataView);
        },
        *FSettings, *FKillCounts, FJournal, FWorkspace.Recorder());
    RefreshActionStates();
    FillShowCombo();
    RefreshDataView();
}

void TMainWindow::ActPageSourceExecute()
{
    ShowModalDialog<TDlgPageSource>(
        [this](TDlgPageSource& dialog) { dialog.SetMemo(GetRootElement()); });
}

void TMainWindow::ActShowAboutExecute()
{
    ShowModalDialog<TDlgAbout>([](TDlgAbout&) {},
                               FWorkspace.Layout().Description(FWorkspace.ProgramFile()));
}

void TMainWindow::ActShowHotKeysExecute()
{
    ShowModalDialog<TDlgHotkeys>([](TDlgHotkeys&) {});
}

void TMainWindow::ActAnalyzeExecute()
{
    if (!FDlgAnalyze)
        FDlgAnalyze = std::make_unique<TDlgAnalyze>(*FSettings, *FZoneCatalogue, *FKillCounts, this);
    else
        FDlgAnalyze->FillAnalysis();
    FDlgAnalyze->show();
    FDlgAnalyze->raise();
    FDlgAnalyze->activateWindow();
}

void TMainWindow::ActSessionExecute()
{
    if (!FDlgSession) {
        FDlgSession = std::make_unique<TDlgSession>(*FSettings, *FJournal, FWorkspace.Clock(),
                                                    FWorkspace.SessionStart(), this);
        connect(&FWorkspace.Recorder(), &TKillRecorder::KillRecorded, FDlgSession.get(),
                [session = FDlgSession.get()](const TKillOutcome& outcome) {
                    if (outcome.Journaled)
                        session->AddKill(outcome.Kill);
                });
        auto* goal = new QLabel(FStatusBar);
        goal->setObjectName(QStringLiteral("LblGoalStatus"));
        goal->setTextFormat(Qt::PlainText);
        FStatusBar->addPermanentWidget(goal);
        connect(FDlgSession.get(), &TDlgSession::GoalProgressChanged, goal, &QLabel::setText);
    }
    FDlgSession->show();
    FDlgSession->raise();
    FDlgSession->activateWindow();
}

void TMainWindow::ActBackUpNowExecute()
{
    try {
        FStatusBar->showMessage(
            QStringLiteral("Backed up to %1").arg(FWorkspace.Backups().BackUp()));
    } catch (const TError& error) {
        ShowPlainMessage(this, QMessageBox::Critical, QStringLiteral("Back up now"),
                         QStringLiteral("No backup could be made: %1").arg(error.Message()));
    }
}

void TMainWindow::ActRestoreBackupExecute()
{
    TDlgRestoreBackup dialog(this, FWorkspace.Backups(),
                             [this](const QString& folder) { return RestoreBackup(folder); });
    dialog.exec();
}

QStringList TMainWindow::RestoreBackup(const QString& folder)
{
    const TWorkspace::TRestoreOutcome outcome = FWorkspace.RestoreBackup(folder);
    if (!outcome.JournalNote.isEmpty())
        ShowKillWarning(outcome.JournalNote);
    RefreshActionStates();
    FillShowCombo();
    RefreshDataView();
    if (!outcome.Failure.isEmpty())
        throw TError(outcome.Failure);
    return outcome.Restored;
}

bool TMainWindow::CubeRunActive() const
{
    return FCubeRun->Active();
}

void TMainWindow::ActExportDataExecute()
{
    ExportDataInteractive(this, *FSettings, *FZoneCatalogue, *FKillCounts);
}

void TMainWindow::ActInventoryListExecute()
{
    // A run lets commands through while it pauses; a second one would take the browser off
    // to the inventory page in the middle of the first.
    if (FCubeRun->Active())
        return;
    // The page is read only when the top document itself is the inventory page, and with it
    // a page of the game site.
    if (!SameTextAscii(EngineUrlForm(FBrowser->DocumentURL()),
                       EngineUrlForm(CharacterURL(QStringLiteral("/inventory/"))))) {
        FWantInventoryList = true;
        NavigateAndFocus(CharacterURL(QStringLiteral("/inventory/")));
        return;
    }
    QString siteRoot = SiteBaseURL();
    if (siteRoot.endsWith(u'/'))
        siteRoot.chop(1);
    FCubeRun->Start(GetRootElement(), siteRoot);
}
