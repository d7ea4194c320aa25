/*
 * Builds the main window around an embedded game page and keeps the player's kill statistics in
 * step with what that page shows. Commands come from one table of actions that menus, buttons and
 * shortcuts share, and most of them end in a navigation of the browser. Each finished load comes
 * back through WebBrowser1DocumentComplete, which clears or reads the character name, has kills
 * counted and journalled, moves the zone lists on and refreshes the enabled states. FCharName,
 * FCurrentZone and FConfig are the state these steps share. The constructor creates controls
 * first, then stores, then the zone panels that need both; the destructor takes the panels and the
 * tool windows down before the stores.
 */
#include "gui/main/FrmMain.h"

#include "core/data/Config.h"
#include "core/data/DataConfig.h"
#include "core/data/ZoneConfig.h"
#include "core/hunting/CsvExport.h"
#include "core/hunting/ZonePanelLogic.h"
#include "core/journal/KillJournal.h"
#include "core/site/LocationPage.h"
#include "core/site/SiteUrl.h"
#include "core/text/AsciiText.h"
#include "gui/analysis/DlgAnalyze.h"
#include "gui/dialogs/DlgAbout.h"
#include "gui/dialogs/DlgHotkeys.h"
#include "gui/dialogs/DlgPageSource.h"
#include "gui/dialogs/ExportDialog.h"
#include "gui/inventory/CubeRun.h"
#include "gui/main/ZonePanels.h"
#include "gui/session/DlgSession.h"
#include "gui/settings/DlgPreferences.h"
#include "gui/widgets/DesignScale.h"
#include "gui/widgets/ListView.h"
#include "gui/widgets/ReadableColour.h"
#include "gui/widgets/WindowPlace.h"
#include "web/ScriptLiteral.h"
#include "web/WebBrowser.h"

#include <QAbstractItemView>
#include <QAction>
#include <QCloseEvent>
#include <QComboBox>
#include <QDateTime>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QIcon>
#include <QKeySequence>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QScrollArea>
#include <QScrollBar>
#include <QSplitter>
#include <QStatusBar>
#include <QStyle>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <exception>
#include <utility>

namespace {

// Compared with FCurrentZone by exact, case-sensitive equality in RefreshActionStates, so it has
// to be spelled just as the zone name arrives there.
const QString TavernZone = QStringLiteral("Quillmoor");
// Stands in the zone title while no zone is known: at start, and when a page of the site outside
// the character's own pages resets the active zone.
const QString ActiveZoneListTitle = QStringLiteral("...");

// Pieces of frame URLs that never go into the address field: empty frames and the
// widgets of other sites that the game's pages embed (sharing, social network, its static
// content, advertising).
const QString FrameFilter[] = {
    QStringLiteral("javascript:false"), QStringLiteral("about:blank"),
    QStringLiteral("addthis.com"),      QStringLiteral("facebook.com"),
    QStringLiteral("fbcdn.net"),        QStringLiteral("doubleclick.net"),
};

// A plain substring test, case-sensitive and anywhere in the address, so a piece matches in a host
// name, a path or a query alike. A match only keeps the address out of the address field; the rest
// of the page handling still runs for it.
bool IsFilteredFrame(const QString& url)
{
    for (const QString& piece : FrameFilter) {
        if (url.contains(piece))
            return true;
    }
    return false;
}

QFrame* Separator(QWidget* parent, const QString& name)
{
    auto* line = new QFrame(parent);
    line->setObjectName(name);
    line->setFrameShape(QFrame::HLine);
    line->setFrameShadow(QFrame::Sunken);
    return line;
}

QLabel* Label(const QString& caption, const QString& name, QWidget* parent)
{
    auto* label = new QLabel(caption, parent);
    label->setObjectName(name);
    // Some of them show names from pages and files, which must never be taken for markup.
    label->setTextFormat(Qt::PlainText);
    return label;
}

// Both zone lists come from here so that their columns agree. The widths are design figures adding
// up to 256, and column 0 then gives or takes whatever the real width of the panel differs by.
TListView* ZoneListView(const QString& name, QWidget* parent)
{
    auto* list = new TListView(parent);
    list->setObjectName(name);
    list->AddColumn(QStringLiteral("Name"), 110);
    list->AddColumn(QStringLiteral("Host"), 48, Qt::AlignRight);
    list->AddColumn(QStringLiteral("Local"), 48, Qt::AlignRight);
    list->AddColumn(QStringLiteral("Total"), 50, Qt::AlignRight);
    // The panel is narrow: the names take what the counts leave.
    list->SetFillColumn(0);
    return list;
}

} // namespace

TFrmQuillmoorBrowser::TFrmQuillmoorBrowser(const QString& programFile, TSecretStore& secrets,
                                           QWebEngineProfile* profile, QWidget* parent)
    : QMainWindow(parent), FClock(&QDateTime::currentMSecsSinceEpoch)
{
    setObjectName(QStringLiteral("FrmQuillmoorBrowser"));
    setWindowTitle(QStringLiteral("Quillmoor Logger"));
    // The desktop's font; every designed size follows it.
    const TDesignScale scale = TDesignScale::Of(*this);

    // The actions must exist before the menus, the browser bar and the side panel are built,
    // because each of these reads the action fields and binds to what it finds there.
    CreateActions();
    CreateMenus();

    auto* central = new QWidget(this);
    central->setObjectName(QStringLiteral("PnlCentral"));
    auto* centralLayout = new QVBoxLayout(central);
    centralLayout->setContentsMargins(0, 0, 0, 0);
    centralLayout->setSpacing(0);
    centralLayout->addWidget(CreateBrowserBar());
    Splitter1 = new QSplitter(Qt::Horizontal, central);
    Splitter1->setObjectName(QStringLiteral("Splitter1"));
    WebBrowser1 = new TWebBrowser(profile, Splitter1);
    WebBrowser1->setObjectName(QStringLiteral("WebBrowser1"));
    Splitter1->addWidget(WebBrowser1);
    // On a short window the side panel scrolls rather than squash its buttons and lists.
    auto* sidePanelArea = new QScrollArea(Splitter1);
    sidePanelArea->setObjectName(QStringLiteral("ScrSidePanel"));
    sidePanelArea->setFrameShape(QFrame::NoFrame);
    // The panel follows the width of the scroll area, and with the horizontal bar switched off it
    // can only ever scroll up and down.
    sidePanelArea->setWidgetResizable(true);
    sidePanelArea->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    sidePanelArea->setWidget(CreateSidePanel());
    Splitter1->addWidget(sidePanelArea);
    // Width gained or lost by the window goes to the browser and the side panel keeps its own. The
    // browser also cannot be dragged shut, whereas the panel keeps the splitter's default of being
    // collapsible.
    Splitter1->setStretchFactor(0, 1);
    Splitter1->setStretchFactor(1, 0);
    Splitter1->setCollapsible(0, false);
    centralLayout->addWidget(Splitter1, 1);
    setCentralWidget(central);

    StatusBar1 = new QStatusBar(this);
    StatusBar1->setObjectName(QStringLiteral("StatusBar1"));
    setStatusBar(StatusBar1);

    // The designed size applies until ApplySavedBounds has read the stored placement further down,
    // once the configuration exists.
    resize(scale.Size(1183, 767));

    connect(WebBrowser1, &TWebBrowser::PageCompleted, this,
            &TFrmQuillmoorBrowser::WebBrowser1DocumentComplete);
    // The status bar is the context object of this connection, not the window, which is why the
    // destructor has to disconnect the browser from the status bar separately.
    connect(WebBrowser1, &TWebBrowser::StatusTextChanged, StatusBar1,
            [this](const QString& text) { StatusBar1->showMessage(text); });
    connect(EditAddressBar, &QLineEdit::returnPressed, this,
            &TFrmQuillmoorBrowser::EditAddressBarReturnPressed);

    FConfig = std::make_unique<TConfig>(programFile, secrets);
    FConfig->ReadValues();
    // The keyring answers a save when it can. Told once, where it does not stand in the way;
    // the preferences say it again while it holds.
    FConfig->OnPasswordNotKept([this] {
        // std::exchange returns the old flag while setting it: the first call gets false and shows
        // the message, later calls get true and stay quiet.
        if (!std::exchange(FPasswordNotKeptTold, true))
            StatusBar1->showMessage(TDlgPreferences::PasswordNotKeptText());
    });
    FCharName.clear();
    FWantInventoryList = false;
    FCurrentDataZone = FConfig->LastDataZone;
    // This early call sets the buttons and the browser bar from the configuration, so it cannot
    // move above ReadValues. FPanels is still null here, and the column layout waits for the
    // second call at the end of the constructor.
    RefreshActionStates();
    FDataConfig = std::make_unique<TDataConfig>(programFile);
    FDataConfig->Initialize();
    FJournal = std::make_unique<TKillJournal>(programFile);
    // A non-empty note is trouble worth telling, but the program goes on. The flag remembers that
    // the warning on show came from the journal, so that JournalKill can take it away after the
    // first append that has nothing to report.
    if (const QString note = FJournal->Initialize(); !note.isEmpty()) {
        ShowKillWarning(note);
        FJournalWarned = true;
    }
    // Taken once per run, from the same clock that stamps the journalled kills, so the session
    // window compares like with like however late it is opened.
    FSessionStart = FClock();
    FZoneConfig = std::make_unique<TZoneConfig>(programFile);
    FZoneConfig->Initialize();
    ApplySavedBounds();
    if (!SameTextAscii(FConfig->LastStartedVersion, ProgramVersion))
        FConfig->LastStartedVersion = ProgramVersion;
    // The catalogue of zone names is filled from the zone store, so it follows FZoneConfig's
    // Initialize. Both the panels and SidePanelWidth below depend on it being filled.
    FZoneNames = std::make_unique<TZoneList>();
    FZoneConfig->GetZoneObjects(*FZoneNames, true);
    // Stores, names and controls are dereferenced here, so each of them must exist by now. The
    // destructor keeps the reverse order and drops the panels before any store.
    FPanels = std::make_unique<TZonePanels>(
        *FConfig, *FDataConfig, *FZoneConfig, *FZoneNames, FCurrentZone, FCurrentDataZone,
        FCharName, *LblCurZoneTitle, *LvActiveZoneData, *CbxShow, *LvDataView);
    // Measured only now, because it needs the zone names and the finished data view. The split
    // also uses the window's width, which ApplySavedBounds may have changed, and the stored
    // splitter sizes are applied on top of this default.
    const int panelWidth = SidePanelWidth();
    Splitter1->setSizes({width() - panelWidth, panelWidth});
    // The order matters here: the default sizes first, the player's own split after them. The
    // other way round, the default would overwrite what the last close stored.
    TWindowPlace::RestoreSplitter(*Splitter1, FConfig->MainScreen_Splitter);
    // Never smaller than the controls need, so no caption is ever squashed.
    setMinimumSize(scale.Size(600, 350).expandedTo(minimumSizeHint()));
    WebBrowser1->SetSilent(true);
    LvDataView->clear();
    // The combo is filled before the data view is refreshed, the same order as after the options
    // dialog.
    FillShowCombo();
    RefreshDataView();
    // IsStartPage rebuilds these two addresses to recognise the start page. If one of them changes
    // here but not there, the login form is no longer filled in on arrival.
    if (!FConfig->ReferrerID.isEmpty())
        WebBrowser1->Navigate(SiteBaseURL() + QStringLiteral("?ref=") + FConfig->ReferrerID);
    else
        WebBrowser1->Navigate(SiteBaseURL());
    BtnAnalyze->setText(QString());
    // The combo box itself is kept from growing with its entries, so the list it opens gets a
    // minimum width of its own to leave room for zone names.
    CbxShow->view()->setMinimumWidth(scale.X(215));
    // With FPanels in place, this second call also applies the column layout that the first one
    // had to leave out.
    RefreshActionStates();
    FocusPageWindow();
}

TFrmQuillmoorBrowser::~TFrmQuillmoorBrowser()
{
    // The browser outlives this body (it is a child widget); nothing it still reports may
    // reach a window whose stores are gone.
    disconnect(WebBrowser1, nullptr, this, nullptr);
    // Stops the status text connection, whose context is the status bar. The line above covers the
    // connections that end in this window.
    disconnect(WebBrowser1, nullptr, StatusBar1, nullptr);
    // The panels work on the stores and the zone names, so they go before any of those are
    // released.
    FPanels.reset();
    // Without a close before, the analysis window still saves its own settings here.
    FDlgAnalyze.reset();
    // The session window holds plain pointers to the configuration and the journal and a clock
    // that reads FClock through this window, so it must be gone before they are.
    FDlgSession.reset();
    FConfig.reset();
    FJournal->Cleanup();
    FJournal.reset();
    FDataConfig->Cleanup();
    FDataConfig.reset();
    FZoneConfig->Cleanup();
    FZoneConfig.reset();
    FZoneNames.reset();
}

// ---------------------------------------------------------------------------------------
// Controls, actions and menus

void TFrmQuillmoorBrowser::CreateActions()
{
    using TFrm = TFrmQuillmoorBrowser;
    // One row for each action. Field is a pointer to member, so a row names the window's field
    // without needing a window, and the loop below stores the new action through it. Caption, Hint
    // and Shortcut may be empty strings but never null, while IconName may be null and then means
    // no icon.
    struct TActionSpec
    {
        QAction* TFrm::*Field;
        const char* Name;
        const char* Category;
        const char* Caption;
        const char* Hint;
        const char* Shortcut;
        void (TFrm::*Handler)();
        const char* IconName;
        QStyle::StandardPixmap IconFallback;
    };
    // Fills the fallback column of rows without an icon name. The loop reads that column only when
    // IconName is set, so this value never reaches the style.
    constexpr auto none = QStyle::SP_CustomBase;
    // The table can be static because it holds pointers to members and literals, nothing of a
    // particular window. To add an action, give it a field, a handler and a row here; a menu entry
    // or a button is a separate step.
    static const TActionSpec specs[] = {
        {&TFrm::ActPhantomForm, "ActPhantomForm", "Immortal", "Phantom Form",
         "Phantom Form (Lasts for 10 AP, costs 3 souls)", "", &TFrm::ActPhantomFormExecute, nullptr,
         none},
        {&TFrm::ActStealKnowledge, "ActStealKnowledge", "Immortal", "Steal knowledge",
         "Steal Knowledge (gain level*100xp - costs 5 souls)", "", &TFrm::ActStealKnowledgeExecute,
         nullptr, none},
        {&TFrm::ActPrev, "ActPrev", "Browser", "", "Previous", "", &TFrm::ActPrevExecute,
         "go-previous", QStyle::SP_ArrowBack},
        {&TFrm::ActNext, "ActNext", "Browser", "", "Next", "", &TFrm::ActNextExecute, "go-next",
         QStyle::SP_ArrowForward},
        {&TFrm::ActRefreshDataView, "ActRefreshDataView", "Application", "", "Refresh", "",
         &TFrm::ActRefreshDataViewExecute, "view-refresh", QStyle::SP_BrowserReload},
        {&TFrm::ActRefresh, "ActRefresh", "Browser", "", "Refresh", "", &TFrm::ActRefreshExecute,
         "view-refresh", QStyle::SP_BrowserReload},
        {&TFrm::ActGoto, "ActGoto", "Browser", "", "Go to url", "", &TFrm::ActGotoExecute,
         "go-jump", QStyle::SP_CommandLink},
        {&TFrm::ActReturnToTavern, "ActReturnToTavern", "Travel", "Return to Tavern",
         "Return to tavern", "", &TFrm::ActReturnToTavernExecute, nullptr, none},
        {&TFrm::ActAdvantages, "ActAdvantages", "Character", "Advantages", "Advantages", "",
         &TFrm::ActAdvantagesExecute, nullptr, none},
        {&TFrm::ActCharsheet, "ActCharsheet", "Character", "Character Sheet", "Character Sheet", "",
         &TFrm::ActCharsheetExecute, nullptr, none},
        {&TFrm::ActRecentHappenings, "ActRecentHappenings", "Character", "Recent Happenings",
         "Recent Happenings", "", &TFrm::ActRecentHappeningsExecute, nullptr, none},
        {&TFrm::ActGoCharList, "ActGoCharList", "Account", "Character List", "Character List", "",
         &TFrm::ActGoCharListExecute, nullptr, none},
        {&TFrm::ActReturnToLocation, "ActReturnToLocation", "Travel", "Return to Location",
         "Return to Location", "", &TFrm::ActReturnToLocationExecute, nullptr, none},
        {&TFrm::ActRankings, "ActRankings", "Character", "Rankings", "Rankings", "",
         &TFrm::ActRankingsExecute, nullptr, none},
        {&TFrm::ActInventory, "ActInventory", "Character", "Inventory", "Inventory", "",
         &TFrm::ActInventoryExecute, nullptr, none},
        {&TFrm::ActCompetitionGroups, "ActCompetitionGroups", "Character", "Competition Groups",
         "Competition Groups", "", &TFrm::ActCompetitionGroupsExecute, nullptr, none},
        {&TFrm::ActGoForums, "ActGoForums", "Account", "Forums", "Forums", "",
         &TFrm::ActGoForumsExecute, nullptr, none},
        {&TFrm::ActGoAccountSettings, "ActGoAccountSettings", "Account", "Account Settings",
         "Account Settings", "", &TFrm::ActGoAccountSettingsExecute, nullptr, none},
        {&TFrm::ActGoFaq, "ActGoFaq", "Account", "FAQ", "FAQ", "", &TFrm::ActGoFaqExecute, nullptr,
         none},
        {&TFrm::ActStop, "ActStop", "Browser", "", "Stop", "", &TFrm::ActStopExecute,
         "process-stop", QStyle::SP_BrowserStop},
        {&TFrm::ActShowAbout, "ActShowAbout", "Help", "About...", "About", "F2",
         &TFrm::ActShowAboutExecute, "help-about", QStyle::SP_MessageBoxInformation},
        {&TFrm::ActInventoryList, "ActInventoryList", "Character", "Inventory List...",
         "Inventory List", "", &TFrm::ActInventoryListExecute, nullptr, none},
        {&TFrm::ActShowHotKeys, "ActShowHotKeys", "Help", "Hotkeys...", "Hotkeys", "F1",
         &TFrm::ActShowHotKeysExecute, "help-contents", QStyle::SP_DialogHelpButton},
        {&TFrm::ActGoLogin, "ActGoLogin", "Account", "Login", "Login", "", &TFrm::ActGoLoginExecute,
         nullptr, none},
        {&TFrm::ActGoReferral, "ActGoReferral", "Account", "Referral System", "Referral system", "",
         &TFrm::ActGoReferralExecute, nullptr, none},
        {&TFrm::ActGoReplenish, "ActGoReplenish", "Account", "Replenish Credits",
         "Replenish credits", "", &TFrm::ActGoReplenishExecute, nullptr, none},
        {&TFrm::ActPageSource, "ActPageSource", "Browser", "Page source...", "Show page source", "",
         &TFrm::ActPageSourceExecute, "text-html", QStyle::SP_FileIcon},
        {&TFrm::ActExitApplication, "ActExitApplication", "Application", "Exit", "Exit application",
         "Alt+F4", &TFrm::ActExitApplicationExecute, "application-exit",
         QStyle::SP_DialogCloseButton},
        {&TFrm::ActOptions, "ActOptions", "Application", "Options...", "Options", "F11",
         &TFrm::ActOptionsExecute, "preferences-system", QStyle::SP_FileDialogListView},
        {&TFrm::ActPublicPage, "ActPublicPage", "Character", "Public Page", "Public character page",
         "", &TFrm::ActPublicPageExecute, nullptr, none},
        {&TFrm::ActTitles, "ActTitles", "Character", "Change Title", "Change title", "",
         &TFrm::ActTitlesExecute, nullptr, none},
        {&TFrm::ActDecreaseDifficulty, "ActDecreaseDifficulty", "Travel", "Decrease Difficulty",
         "Decrease difficulty", "", &TFrm::ActDecreaseDifficultyExecute, nullptr, none},
        {&TFrm::ActIncreaseDifficulty, "ActIncreaseDifficulty", "Travel", "Increase Difficulty",
         "Increase difficulty", "", &TFrm::ActIncreaseDifficultyExecute, nullptr, none},
        {&TFrm::ActGoLogout, "ActGoLogout", "Account", "Logout", "Logout", "",
         &TFrm::ActGoLogoutExecute, nullptr, none},
        {&TFrm::ActExplore, "ActExplore", "Travel", "Explore", "Explore again", "",
         &TFrm::ActExploreExecute, nullptr, none},
        {&TFrm::ActNewsArchive, "ActNewsArchive", "Account", "News Archive", "News archive", "",
         &TFrm::ActNewsArchiveExecute, nullptr, none},
        {&TFrm::ActAnalyze, "ActAnalyze", "Application", "Data analysis...", "Data analysis", "F9",
         &TFrm::ActAnalyzeExecute, "x-office-spreadsheet", QStyle::SP_FileDialogDetailedView},
        {&TFrm::ActSession, "ActSession", "Application", "Session...", "Session statistics", "F8",
         &TFrm::ActSessionExecute, nullptr, none},
        {&TFrm::ActExportData, "ActExportData", "Application", "Export data...", "Export data", "",
         &TFrm::ActExportDataExecute, "document-save-as", QStyle::SP_DialogSaveButton},
        {&TFrm::ActHealWound, "ActHealWound", "Immortal", "Heal", "Heal 1 wound (costs 1 soul)", "",
         &TFrm::ActHealWoundExecute, nullptr, none},
        {&TFrm::ActTauntReaper, "ActTauntReaper", "Immortal", "Taunt Reaper",
         "Taunt the Reaper! Double or nothing Reaper XP", "", &TFrm::ActTauntReaperExecute, nullptr,
         none},
        {&TFrm::ActBoostLuck, "ActBoostLuck", "Immortal", "Boost Luck", "Boost Luck! (1 AP)", "",
         &TFrm::ActBoostLuckExecute, nullptr, none},
        {&TFrm::ActFlamingWeapon, "ActFlamingWeapon", "Immortal", "Flaming Weapon", "Activate, 1AP",
         "", &TFrm::ActFlamingWeaponExecute, nullptr, none},
    };

    for (const TActionSpec& spec : specs) {
        // The window is the parent and so deletes the action; the field is only a way to reach it.
        auto* action = new QAction(QString::fromUtf8(spec.Caption), this);
        action->setObjectName(QString::fromUtf8(spec.Name));
        action->setProperty("category", QString::fromUtf8(spec.Category));
        // Hints show as tooltips only: the status bar belongs to the browser's text.
        action->setToolTip(QString::fromUtf8(spec.Hint));
        // Looks at the first character, so an empty string means no shortcut. A null pointer here
        // would be dereferenced.
        if (*spec.Shortcut)
            action->setShortcut(QKeySequence(QString::fromUtf8(spec.Shortcut)));
        // The desktop's icon theme is asked first, and the style's standard pixmap steps in where
        // the theme has no icon of that name.
        if (spec.IconName) {
            action->setIcon(QIcon::fromTheme(QString::fromUtf8(spec.IconName),
                                             style()->standardIcon(spec.IconFallback)));
        }
        connect(action, &QAction::triggered, this, spec.Handler);
        // Shortcuts of actions that sit on no menu still belong to the window.
        addAction(action);
        // Writes the action to the field its row names, for example this->ActPrev for the ActPrev
        // row. From here on the menus, the buttons and RefreshActionStates can use it.
        this->*spec.Field = action;
    }
}

void TFrmQuillmoorBrowser::CreateMenus()
{
    QMenuBar* bar = menuBar();
    bar->setObjectName(QStringLiteral("MainMenu1"));
    // Adds one menu with its entries in the order given, where a null entry stands for a
    // separator. An action field that was still null would therefore turn into a separator line
    // instead of causing an error, one more reason for CreateActions to run first.
    const auto addMenu = [bar](const QString& name, const QString& caption,
                               std::initializer_list<QAction*> entries) {
        QMenu* menu = bar->addMenu(caption);
        menu->setObjectName(name);
        for (QAction* entry : entries) {
            if (entry)
                menu->addAction(entry);
            else
                menu->addSeparator();
        }
    };
    addMenu(QStringLiteral("MnuBrowser"), QStringLiteral("Browser"),
            {ActPageSource, ActOptions, ActAnalyze, ActSession, ActExportData, nullptr,
             ActExitApplication});
    addMenu(QStringLiteral("MnuQuillmoor"), QStringLiteral("Quillmoor"),
            {ActGoLogin, ActGoLogout, nullptr, ActGoCharList, ActGoAccountSettings, ActGoReferral,
             ActGoReplenish, ActGoForums, ActGoFaq, ActNewsArchive});
    addMenu(QStringLiteral("MnuCharacter"), QStringLiteral("Character"),
            {ActInventory, ActInventoryList, nullptr, ActCharsheet, ActAdvantages, ActPublicPage,
             ActRankings, ActRecentHappenings, ActCompetitionGroups, ActTitles});
    addMenu(QStringLiteral("MnuImmortal"), QStringLiteral("Immortal"),
            {ActHealWound, ActStealKnowledge, ActPhantomForm, ActTauntReaper, ActBoostLuck});
    addMenu(QStringLiteral("MnuTravel"), QStringLiteral("Travel"),
            {ActExplore, ActReturnToLocation, ActReturnToTavern, nullptr, ActIncreaseDifficulty,
             ActDecreaseDifficulty});
    addMenu(QStringLiteral("MnuHelp"), QStringLiteral("Help"), {ActShowHotKeys, ActShowAbout});
}

// The caption is stored on the action and not on the button. Two text buttons bound to the same
// action would therefore both show the caption that was set last.
QToolButton* TFrmQuillmoorBrowser::ActionButton(QAction* action, const QString& name,
                                                const QString& caption, QWidget* parent)
{
    // The button caption rides on the action's icon text, which only buttons show, so it
    // survives every change of the action (enabled state) that re-reads the action.
    action->setIconText(caption);
    auto* button = new QToolButton(parent);
    button->setObjectName(name);
    button->setDefaultAction(action);
    button->setToolButtonStyle(Qt::ToolButtonTextOnly);
    button->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    return button;
}

// The button is at least the designed side in both directions but grows where its own size hint is
// larger: a side of 26 and a hint of 24 by 30 give a button of 26 by 30.
QToolButton* TFrmQuillmoorBrowser::IconButton(QAction* action, const QString& name, QWidget* parent)
{
    auto* button = new QToolButton(parent);
    button->setObjectName(name);
    button->setDefaultAction(action);
    button->setToolButtonStyle(Qt::ToolButtonIconOnly);
    const int side = TDesignScale::Of(*this).Y(26);
    // The size hint depends on the icon and the button style, so it is asked for after both are
    // set.
    button->setFixedSize(QSize(side, side).expandedTo(button->sizeHint()));
    return button;
}

// Needs the action fields filled. The bar is stored in PnlBrowserBar before anything else is done,
// because BrowserBarHeight reads that field.
QWidget* TFrmQuillmoorBrowser::CreateBrowserBar()
{
    PnlBrowserBar = new QWidget(this);
    PnlBrowserBar->setObjectName(QStringLiteral("PnlBrowserBar"));
    // The bar has no controls yet, so this amounts to the designed height. RefreshActionStates
    // sets the height again once the controls are in place and can ask for more.
    PnlBrowserBar->setFixedHeight(BrowserBarHeight());
    auto* layout = new QHBoxLayout(PnlBrowserBar);
    layout->setContentsMargins(4, 4, 4, 4);
    layout->setSpacing(2);
    layout->addWidget(IconButton(ActPrev, QStringLiteral("BtnPrev"), PnlBrowserBar));
    layout->addWidget(IconButton(ActNext, QStringLiteral("BtnNext"), PnlBrowserBar));
    layout->addWidget(IconButton(ActRefresh, QStringLiteral("BtnRefresh"), PnlBrowserBar));
    layout->addWidget(IconButton(ActGoto, QStringLiteral("BtnGoto"), PnlBrowserBar));
    EditAddressBar = new QLineEdit(PnlBrowserBar);
    EditAddressBar->setObjectName(QStringLiteral("EditAddressBar"));
    // The stretch factor gives the address field all the width that the buttons leave over.
    layout->addWidget(EditAddressBar, 1);
    auto* pageSource = new QToolButton(PnlBrowserBar);
    pageSource->setObjectName(QStringLiteral("BtnPageSource"));
    pageSource->setDefaultAction(ActPageSource);
    // Icon text drops a caption's trailing dots; the button shows the whole caption.
    ActPageSource->setIconText(ActPageSource->text());
    pageSource->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    layout->addWidget(pageSource);
    return PnlBrowserBar;
}

// Creates, besides the link buttons, the zone title, the two warnings, both lists and the combo
// that the constructor later hands to TZonePanels. It must therefore run before the panels are
// made, and after CreateActions.
QWidget* TFrmQuillmoorBrowser::CreateSidePanel()
{
    Panel2 = new QWidget(this);
    Panel2->setObjectName(QStringLiteral("Panel2"));
    auto* layout = new QVBoxLayout(Panel2);
    layout->setContentsMargins(4, 4, 4, 4);
    layout->setSpacing(4);

    layout->addWidget(
        Label(QStringLiteral("Quicklinks:"), QStringLiteral("LblQuicklinks"), Panel2));
    struct TButtonSpec
    {
        QAction* Action;
        const char* Name;
        const char* Caption;
    };
    // Holds the action pointers themselves, unlike the static table in CreateActions, so it is
    // built anew on each call, from fields that must be set already.
    const TButtonSpec quickLinks[] = {
        {ActReturnToTavern, "BtnTavern", "Tavern"},
        {ActGoCharList, "BtnChars", "Chars"},
        {ActAdvantages, "BtnAdvantages", "Advantages"},
        {ActCharsheet, "BtnCharacter", "Character"},
        {ActIncreaseDifficulty, "BtnInc", "Inc"},
        {ActRecentHappenings, "BtnRecent", "Recent"},
        {ActReturnToLocation, "BtnReturn", "Return"},
        {ActDecreaseDifficulty, "BtnDec", "Dec"},
        {ActRankings, "BtnRankings", "Rankings"},
        {ActInventory, "BtnInventory", "Inventory"},
        {ActInventoryList, "BtnList", "List"},
        {ActCompetitionGroups, "BtnCompetition", "Competition"},
    };
    const TButtonSpec siteLinks[] = {
        {ActGoForums, "BtnForums", "Forums"},
        {ActGoAccountSettings, "BtnAccount", "Account"},
        {ActGoFaq, "BtnFaq", "FAQ"},
    };
    // Takes the array by reference through a generic parameter, which keeps its length, so one
    // lambda serves tables of different sizes. Each table gets a grid of its own.
    const auto addGrid = [this, layout](const auto& buttons) {
        auto* grid = new QGridLayout;
        grid->setSpacing(2);
        int index = 0;
        for (const TButtonSpec& spec : buttons) {
            // Fills rows of three from left to right. Inc has index 4 and lands in row 1, column
            // 1; Dec has index 7 and lands in row 2, column 1, directly beneath it. Inserting a
            // button moves everything after it and would break up such pairs.
            grid->addWidget(ActionButton(spec.Action, QString::fromUtf8(spec.Name),
                                         QString::fromUtf8(spec.Caption), Panel2),
                            index / 3, index % 3);
            ++index;
        }
        layout->addLayout(grid);
    };
    addGrid(quickLinks);
    layout->addWidget(Separator(Panel2, QStringLiteral("Bevel1")));
    addGrid(siteLinks);
    layout->addWidget(Separator(Panel2, QStringLiteral("Bevel2")));

    auto* zoneRow = new QHBoxLayout;
    zoneRow->addWidget(Label(QStringLiteral("Zone:"), QStringLiteral("LblZone"), Panel2));
    LblCurZoneTitle = Label(ActiveZoneListTitle, QStringLiteral("LblCurZoneTitle"), Panel2);
    zoneRow->addWidget(LblCurZoneTitle, 1);
    LblSoulWarning = Label(QStringLiteral("Souls!"), QStringLiteral("LblSoulWarning"), Panel2);
    TReadableColour::ShowAsWarning(*LblSoulWarning);
    // Hidden until ReadLocationPage finds a page that calls for the warning.
    LblSoulWarning->setVisible(false);
    zoneRow->addWidget(LblSoulWarning);
    layout->addLayout(zoneRow);
    LblKillWarning = Label(QString(), QStringLiteral("LblKillWarning"), Panel2);
    LblKillWarning->setTextFormat(Qt::PlainText);
    // The text can be a whole sentence with names and an error message in it, and wrapping lets it
    // grow downwards in the narrow panel.
    LblKillWarning->setWordWrap(true);
    TReadableColour::ShowAsWarning(*LblKillWarning);
    LblKillWarning->setVisible(false);
    layout->addWidget(LblKillWarning);

    LvActiveZoneData = ZoneListView(QStringLiteral("LvActiveZoneData"), Panel2);
    // The upper list keeps a fixed height, and the data view at the bottom, added with a stretch
    // factor, takes the height that remains.
    LvActiveZoneData->setFixedHeight(TDesignScale::Of(*this).Y(252));
    layout->addWidget(LvActiveZoneData);

    auto* showRow = new QHBoxLayout;
    showRow->addWidget(Label(QStringLiteral("Show:"), QStringLiteral("LblShow"), Panel2));
    CbxShow = new QComboBox(Panel2);
    CbxShow->setObjectName(QStringLiteral("CbxShow"));
    CbxShow->setMaxVisibleItems(30);
    // Styles that open a combo's list as a menu at the current item ignore the row limit;
    // a list that drops down honours it in every style.
    CbxShow->setStyleSheet(QStringLiteral("QComboBox { combobox-popup: 0; }"));
    // Sizes the box by a minimum length and not by its longest entry, so a long zone name cannot
    // force the panel wider.
    CbxShow->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    CbxShow->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    showRow->addWidget(CbxShow, 1);
    showRow->addWidget(
        IconButton(ActRefreshDataView, QStringLiteral("BtnRefreshDataView"), Panel2));
    BtnAnalyze = IconButton(ActAnalyze, QStringLiteral("BtnAnalyze"), Panel2);
    showRow->addWidget(BtnAnalyze);
    layout->addLayout(showRow);

    LvDataView = ZoneListView(QStringLiteral("LvDataView"), Panel2);
    layout->addWidget(LvDataView, 1);
    return Panel2;
}

void TFrmQuillmoorBrowser::ApplySavedBounds()
{
    // The frame is what is kept, the same measure the close stores.
    TWindowPlace::Restore(*this, {FConfig->MainScreen_Top, FConfig->MainScreen_Left,
                                  FConfig->MainScreen_Width, FConfig->MainScreen_Height,
                                  FConfig->MainScreen_State});
}

// The larger of the designed height and what the controls ask for, so a big font or a style with
// tall fields does not get cut off. With 34 designed and 38 needed, the bar is 38 high.
int TFrmQuillmoorBrowser::BrowserBarHeight() const
{
    return std::max(TDesignScale::Of(*this).Y(34), PnlBrowserBar->minimumSizeHint().height());
}

// Finds the widest label in the catalogue, adds two count columns and the fixed surroundings, and
// never goes below the design. At a scale of one, with surroundings of 30, a widest name of 150
// gives 150 + 136 + 30 = 316, while one of 90 gives 256 and the designed 262 holds.
int TFrmQuillmoorBrowser::SidePanelWidth() const
{
    // The designed width, or more when a zone name of the catalogue would not fit the data
    // view beside its two best-hunting columns.
    const TDesignScale scale = TDesignScale::Of(*this);
    int nameWidth = 0;
    for (int i = 0; i < FZoneNames->Count(); ++i) {
        const TZoneObj& zone = FZoneNames->Items(i);
        // Sub zones are measured by the label made for them, not by their bare name, so that the
        // width fits the text the list shows.
        const QString label = zone.AmSubZone ? SubZoneLabel(zone) : zone.Name;
        nameWidth = std::max(nameWidth, LvDataView->CellWidthNeeded(label, !zone.AmSubZone));
    }
    const QMargins margins = Panel2->layout()->contentsMargins();
    // The layout margins, the list's frame on both sides and a vertical scroll bar. The bar is
    // counted whether or not it is showing, so the names still fit when the list grows long enough
    // to need it.
    const int chrome = margins.left() + margins.right() + 2 * LvDataView->frameWidth() +
                       LvDataView->verticalScrollBar()->sizeHint().width();
    return std::max(scale.X(262), nameWidth + 2 * scale.X(68) + chrome);
}

bool TFrmQuillmoorBrowser::event(QEvent* event)
{
    // Menus and buttons send their (empty) status tips here when the mouse passes over
    // them, and QMainWindow would show them in the status bar in place of the browser's text.
    if (event->type() == QEvent::StatusTip)
        return true;
    return QMainWindow::event(event);
}

// Copies the placement, the split and the chosen data zone into the configuration and then writes
// it, so anything new to be kept must be set before WriteValues. The stores stay alive until the
// destructor.
void TFrmQuillmoorBrowser::closeEvent(QCloseEvent* event)
{
    // A recycle run may be pausing beneath this call; its remaining requests must not follow
    // a window that is gone, nor hold up the end of the program.
    StopCubeRecycling();
    const TWindowPlace::TBounds bounds = TWindowPlace::Save(*this);
    FConfig->MainScreen_Top = bounds.Top;
    FConfig->MainScreen_Left = bounds.Left;
    FConfig->MainScreen_Width = bounds.Width;
    FConfig->MainScreen_Height = bounds.Height;
    FConfig->MainScreen_State = bounds.State;
    FConfig->MainScreen_Splitter = TWindowPlace::SplitterSizes(*Splitter1);
    FConfig->LastDataZone = FCurrentDataZone;
    FConfig->WriteValues(false);
    // Dropped while FConfig still exists, because the analysis window saves its settings as it
    // goes. The destructor's own resets then find nothing left to do.
    FDlgAnalyze.reset();
    FDlgSession.reset();
    QMainWindow::closeEvent(event);
}

// ---------------------------------------------------------------------------------------
// Shared routines

void TFrmQuillmoorBrowser::RefreshActionStates()
{
    // Everything here follows from FCharName and FCurrentZone, so call this after either may have
    // changed. Actions not named below, such as the account links and the special powers, are left
    // as they are.
    const bool hasCharacter = !FCharName.isEmpty();
    for (QAction* action :
         {ActCharsheet, ActAdvantages, ActRecentHappenings, ActReturnToLocation, ActRankings,
          ActInventory, ActInventoryList, ActCompetitionGroups, ActTitles, ActPublicPage})
        action->setEnabled(hasCharacter);
    // Requires a known zone, whereas the return to the tavern below does not. With a character but
    // an empty zone, Explore is off and Return to Tavern is on, so the player still has a way back
    // to a known place.
    const bool inHuntingZone =
        hasCharacter && !FCurrentZone.isEmpty() && FCurrentZone != TavernZone;
    for (QAction* action : {ActIncreaseDifficulty, ActDecreaseDifficulty, ActExplore})
        action->setEnabled(inHuntingZone);
    ActReturnToTavern->setEnabled(hasCharacter && FCurrentZone != TavernZone);

    // The first call at start comes before the lists' data exists.
    if (FPanels)
        FPanels->ApplyColumnLayout();
    const bool showBar = FConfig->ShowBrowserNavBar;
    // A hidden bar also gets a fixed height of zero; showing it again measures the controls
    // afresh.
    PnlBrowserBar->setFixedHeight(showBar ? BrowserBarHeight() : 0);
    PnlBrowserBar->setVisible(showBar);
}

void TFrmQuillmoorBrowser::FocusPageWindow()
{
    // Without a document there is nothing to focus, so callers need not check whether a page has
    // loaded.
    if (WebBrowser1->HasDocument())
        WebBrowser1->FocusDocument();
}

QString TFrmQuillmoorBrowser::GetRootElement()
{
    return WebBrowser1->RootElementOuterHtml();
}

// Scans the page text once and then acts on the result in a fixed order: name, kill, soul warning,
// zone, action states. Exceptions from RecordKill are handled here; others go on to
// WebBrowser1DocumentComplete, which swallows them when they derive from std::exception.
void TFrmQuillmoorBrowser::ReadLocationPage(const QString& pageText)
{
    const TLocationPageScan scan =
        ScanLocationPage(pageText, FConfig->LogEventCreatures, FConfig->DetectSoulStatus);
    // A page without a name leaves the last known character in place; clearing it is up to
    // WebBrowser1DocumentComplete.
    if (scan.CharNameFound)
        FCharName = scan.CharName;
    if (scan.CountKill) {
        // The player goes on hunting whatever happens to the file; a lost kill is told,
        // without a box that would stand in the way.
        bool counted = false;
        // If RecordKill throws, counted stays false and the journal is skipped, so the journal
        // does not gain a kill that the data file refused. On success an older warning is cleared
        // first, and JournalKill may then put up a new one of its own.
        try {
            RecordKill(scan, *FDataConfig);
            counted = true;
            ClearKillWarning();
        } catch (const std::exception& error) {
            // The three texts go in with a single arg call, which replaces the markers in one
            // pass. A creature name that itself contained %2 would be shown as it is and not be
            // filled in.
            ShowKillWarning(
                QStringLiteral("The kill of %1 in %2 was not saved: %3")
                    .arg(scan.CreatureName, scan.ZoneName, QString::fromUtf8(error.what())));
        }
        if (counted)
            JournalKill(scan);
    }
    switch (scan.SoulWarning) {
    case TSoulWarning::Show:
        LblSoulWarning->setVisible(true);
        // Takes the keyboard away from the page, so keys pressed next go to the list and not to
        // the game.
        LvActiveZoneData->setFocus();
        break;
    case TSoulWarning::Hide:
        LblSoulWarning->setVisible(false);
        break;
    // The page says nothing either way, so the label keeps the state an earlier page gave it.
    case TSoulWarning::Leave:
        break;
    }
    // Comes after the kill was recorded, so that the zone lists are brought up to date with this
    // kill already counted.
    ShowZone(scan.ZoneName, scan.CreatureName);
    RefreshActionStates();
}

// Called only for a kill that RecordKill has stored. The result and the note are separate answers:
// Append may write the kill and still have something to report, so each is looked at on its own.
void TFrmQuillmoorBrowser::JournalKill(const TLocationPageScan& scan)
{
    const TJournalKill kill{FClock(), scan.CharName, scan.ZoneName, scan.CreatureName,
                            scan.SoulPage};
    QString note;
    const bool written = FJournal->Append(kill, note);
    // The count is in the data file already; the journal's trouble is only reported.
    if (!note.isEmpty()) {
        ShowKillWarning(note);
        FJournalWarned = true;
    } else if (FJournalWarned) {
        ClearKillWarning();
        FJournalWarned = false;
    }
    // An open session window gets the kill at once, and only when it was written, so it agrees
    // with the journal. A window opened later is given the journal itself in ActSessionExecute.
    if (written && FDlgSession)
        FDlgSession->AddKill(kill);
}

// The status bar message lasts only until the browser reports its next status text, so the same
// text also goes into the label, which stays until it is cleared. An empty text hides the label.
void TFrmQuillmoorBrowser::ShowKillWarning(const QString& text)
{
    StatusBar1->showMessage(text);
    LblKillWarning->setText(text);
    LblKillWarning->setVisible(!text.isEmpty());
}

// Leaves the status bar alone, since by now it may be showing text from the browser.
void TFrmQuillmoorBrowser::ClearKillWarning()
{
    LblKillWarning->clear();
    LblKillWarning->setVisible(false);
}

void TFrmQuillmoorBrowser::ShowZone(const QString& zoneName, const QString& creatureName)
{
    FPanels->ShowZone(zoneName, creatureName);
}

void TFrmQuillmoorBrowser::FillShowCombo()
{
    FPanels->FillShowCombo();
}

void TFrmQuillmoorBrowser::RefreshDataView()
{
    FPanels->RefreshDataView();
}

QString TFrmQuillmoorBrowser::SiteBaseURL() const
{
    return FConfig->SiteBaseURL;
}

QString TFrmQuillmoorBrowser::ForumsBaseURL() const
{
    return FConfig->ForumsBaseURL;
}

// Joins without adding separators: the base address has to end in a slash and the piece has to
// begin with one. The piece "/inventory/" gives the base, "char/", the name and then
// "/inventory/". The name must be known, which is why most callers sit behind actions that are
// disabled without one.
QString TFrmQuillmoorBrowser::CharacterURL(const QString& piece) const
{
    return SiteBaseURL() + QStringLiteral("char/") + FCharName + piece;
}

// ---------------------------------------------------------------------------------------
// Page loads

void TFrmQuillmoorBrowser::WebBrowser1DocumentComplete(const QString& url)
{
    // The browser reports addresses in its own form, so the configured ones are brought into that
    // form before comparing. The start page, the character list, the forums and the FAQ must match
    // in full, while the account pages match by containing the address, which takes in their
    // subpages. None of these belongs to one character, so the name is forgotten.
    const QString site = EngineUrlForm(SiteBaseURL());
    if (SameTextAscii(url, site) || SameTextAscii(url, site + QStringLiteral("characters/")) ||
        SameTextAscii(url, EngineUrlForm(ForumsBaseURL())) ||
        SameTextAscii(url, site + QStringLiteral("faq/")) ||
        url.contains(site + QStringLiteral("account/")))
        FCharName.clear();

    if (!IsFilteredFrame(url))
        EditAddressBar->setText(url);

    if (FWantInventoryList) {
        // Cleared before the call, because ActInventoryListExecute sets it again when the
        // inventory page is not there yet. Clearing it afterwards would lose that new request.
        FWantInventoryList = false;
        ActInventoryListExecute();
        return;
    }

    if (UrlBeginsWith(url, site)) {
        // The event may name a frame, but the readers and the pre-fill work on the top
        // document: a page of another site that frames the game's pages must get neither the
        // password nor a say in the kill counts.
        const QString document = WebBrowser1->DocumentURL();
        if (UrlBeginsWith(url, site + QStringLiteral("char/"))) {
            if (UrlBeginsWith(document, site)) {
                const QString pageText = GetRootElement();
                try {
                    ReadLocationPage(pageText);
                } catch (const std::exception&) {
                    // A page the reader cannot take must not interrupt the player; the
                    // action states below still follow the page.
                }
            }
        } else if (UrlBeginsWith(url, site + QStringLiteral("characters/"))) {
            // The character list belongs to no zone, so the active zone is reset and the title
            // says where the player is.
            FPanels->ResetActiveZone(QStringLiteral("Character selection"));
        } else {
            // One of the two is enough: with just a name stored, the form is still filled and the
            // player types the rest.
            const bool hasLogin = !FConfig->UserName.isEmpty() || !FConfig->Password.isEmpty();
            // Both the address that finished loading and the top document must be the start page,
            // so neither a frame nor a framing page is enough by itself.
            if (hasLogin && IsStartPage(url) && IsStartPage(document))
                WebBrowser1->FillLoginForm(FConfig->UserName, FConfig->Password, document);
            // With LazyZoneview set, the last zone stays on show while the player visits other
            // pages of the site; otherwise it gives way to the placeholder title.
            if (!FConfig->LazyZoneview)
                FPanels->ResetActiveZone(ActiveZoneListTitle);
        }
    }

    // Also reached for pages of other sites, because the forums address can have cleared the name
    // above.
    RefreshActionStates();
}

// Accepts the bare site address and, when a referrer is configured, the address with its ?ref=
// part as the constructor opens it. The check for an empty ReferrerID keeps a bare "?ref=" from
// counting as the start page.
bool TFrmQuillmoorBrowser::IsStartPage(const QString& url) const
{
    const QString site = SiteBaseURL();
    return SameTextAscii(url, EngineUrlForm(site)) ||
           (!FConfig->ReferrerID.isEmpty() &&
            SameTextAscii(url,
                          EngineUrlForm(site + QStringLiteral("?ref=") + FConfig->ReferrerID)));
}

// ---------------------------------------------------------------------------------------
// Browser commands

void TFrmQuillmoorBrowser::ActPrevExecute()
{
    WebBrowser1->GoBack();
}

void TFrmQuillmoorBrowser::ActNextExecute()
{
    WebBrowser1->GoForward();
}

void TFrmQuillmoorBrowser::ActRefreshExecute()
{
    WebBrowser1->Refresh();
}

void TFrmQuillmoorBrowser::ActStopExecute()
{
    WebBrowser1->Stop();
}

void TFrmQuillmoorBrowser::ActGotoExecute()
{
    WebBrowser1->Navigate(EditAddressBar->text());
}

void TFrmQuillmoorBrowser::EditAddressBarReturnPressed()
{
    WebBrowser1->Navigate(EditAddressBar->text());
}

void TFrmQuillmoorBrowser::ActRefreshDataViewExecute()
{
    RefreshDataView();
}

void TFrmQuillmoorBrowser::ActExitApplicationExecute()
{
    close();
}

// ---------------------------------------------------------------------------------------
// Game navigation

void TFrmQuillmoorBrowser::NavigateAndFocus(const QString& url)
{
    // Starts the load and puts the keyboard back in the page, so a click on a menu or button does
    // not leave the focus there. What the new page means is worked out later, in
    // WebBrowser1DocumentComplete.
    WebBrowser1->Navigate(url);
    FocusPageWindow();
}

void TFrmQuillmoorBrowser::ActInventoryExecute()
{
    NavigateAndFocus(CharacterURL(QStringLiteral("/inventory/")));
}

void TFrmQuillmoorBrowser::ActCharsheetExecute()
{
    NavigateAndFocus(CharacterURL(QStringLiteral("/characterSheet/")));
}

void TFrmQuillmoorBrowser::ActAdvantagesExecute()
{
    NavigateAndFocus(CharacterURL(QStringLiteral("/spend/")));
}

void TFrmQuillmoorBrowser::ActPublicPageExecute()
{
    // Lives under champions/ and not under char/, so CharacterURL does not fit. For the same
    // reason the page is not read as a location page when it arrives.
    NavigateAndFocus(SiteBaseURL() + QStringLiteral("champions/") + FCharName +
                     QStringLiteral("/"));
}

void TFrmQuillmoorBrowser::ActRankingsExecute()
{
    NavigateAndFocus(CharacterURL(QStringLiteral("/rankings/")));
}

void TFrmQuillmoorBrowser::ActRecentHappeningsExecute()
{
    NavigateAndFocus(CharacterURL(QStringLiteral("/events/")));
}

void TFrmQuillmoorBrowser::ActCompetitionGroupsExecute()
{
    NavigateAndFocus(CharacterURL(QStringLiteral("/competitionGroups/")));
}

void TFrmQuillmoorBrowser::ActTitlesExecute()
{
    NavigateAndFocus(CharacterURL(QStringLiteral("/titles/")));
}

void TFrmQuillmoorBrowser::ActExploreExecute()
{
    NavigateAndFocus(CharacterURL(QStringLiteral("/explore/")));
}

void TFrmQuillmoorBrowser::ActReturnToLocationExecute()
{
    NavigateAndFocus(CharacterURL(QStringLiteral("/")));
}

void TFrmQuillmoorBrowser::ActReturnToTavernExecute()
{
    NavigateAndFocus(CharacterURL(QStringLiteral("/tavern/")));
}

void TFrmQuillmoorBrowser::ActIncreaseDifficultyExecute()
{
    // The address still begins with the char/ part, so the page that comes back goes through
    // ReadLocationPage like any other page of the character.
    NavigateAndFocus(CharacterURL(QStringLiteral("/level-up.htm")));
}

void TFrmQuillmoorBrowser::ActDecreaseDifficultyExecute()
{
    NavigateAndFocus(CharacterURL(QStringLiteral("/level-down.htm")));
}

void TFrmQuillmoorBrowser::ActGoLoginExecute()
{
    // Logging in means opening the start page; its arrival clears the character name and fills in
    // the stored login.
    NavigateAndFocus(SiteBaseURL());
}

void TFrmQuillmoorBrowser::ActGoLogoutExecute()
{
    NavigateAndFocus(SiteBaseURL() + QStringLiteral("logout/"));
}

void TFrmQuillmoorBrowser::ActGoCharListExecute()
{
    NavigateAndFocus(SiteBaseURL() + QStringLiteral("characters/"));
}

void TFrmQuillmoorBrowser::ActGoAccountSettingsExecute()
{
    NavigateAndFocus(SiteBaseURL() + QStringLiteral("account/"));
}

void TFrmQuillmoorBrowser::ActGoReferralExecute()
{
    // Lies beneath account/, so its arrival clears the character name just as the account settings
    // page does.
    NavigateAndFocus(SiteBaseURL() + QStringLiteral("account/promote/"));
}

void TFrmQuillmoorBrowser::ActGoReplenishExecute()
{
    NavigateAndFocus(SiteBaseURL() + QStringLiteral("shop/order/"));
}

void TFrmQuillmoorBrowser::ActGoForumsExecute()
{
    NavigateAndFocus(ForumsBaseURL());
}

void TFrmQuillmoorBrowser::ActGoFaqExecute()
{
    NavigateAndFocus(SiteBaseURL() + QStringLiteral("faq/"));
}

void TFrmQuillmoorBrowser::ActNewsArchiveExecute()
{
    NavigateAndFocus(SiteBaseURL() + QStringLiteral("archives/"));
}

// Calls one of the game's own script functions in the loaded page, with the configured character
// id as its single argument. The id comes from the preferences and not from FCharName, and with an
// empty id no script runs and only the focus moves.
void TFrmQuillmoorBrowser::RunSpecialPower(const QString& function)
{
    // The id is typed by the user but lands inside script: written as a string literal (and
    // kept from the URL's percent decoding) it reaches the game's function whole and can
    // never become code of its own.
    const QString& id = FConfig->ForcedCharacterID;
    if (!id.isEmpty()) {
        // With the function soulstealer_heal and the id 1234 this gives
        // javascript:soulstealer_heal( '1234' ); as the address. The quotes are added here, so
        // JavaScriptUrlStringBody supplies only what goes between them.
        WebBrowser1->Navigate(QStringLiteral("javascript:") + function + QStringLiteral("( '") +
                              JavaScriptUrlStringBody(id) + QStringLiteral("' );"));
    }
    FocusPageWindow();
}

void TFrmQuillmoorBrowser::ActHealWoundExecute()
{
    RunSpecialPower(QStringLiteral("soulstealer_heal"));
}

void TFrmQuillmoorBrowser::ActStealKnowledgeExecute()
{
    RunSpecialPower(QStringLiteral("soulstealer_stealknowledge"));
    // Put away at once without waiting for a page; the scan of a later location page can bring it
    // back.
    LblSoulWarning->setVisible(false);
}

void TFrmQuillmoorBrowser::ActPhantomFormExecute()
{
    RunSpecialPower(QStringLiteral("soulstealer_phantomform"));
    LblSoulWarning->setVisible(false);
}

void TFrmQuillmoorBrowser::ActTauntReaperExecute()
{
    RunSpecialPower(QStringLiteral("reaper_taunt"));
}

void TFrmQuillmoorBrowser::ActBoostLuckExecute()
{
    RunSpecialPower(QStringLiteral("legendaryLuck_boostLuck"));
}

void TFrmQuillmoorBrowser::ActFlamingWeaponExecute()
{
    RunSpecialPower(QStringLiteral("flameon"));
}

// ---------------------------------------------------------------------------------------
// Windows opened from the menus

template <class TDialog, class TFill> void TFrmQuillmoorBrowser::ShowModalDialog(TFill&& fill)
{
    // The dialog is released before the focus returns, on every path.
    try {
        // The dialog lives on the stack inside the try block, so it is destroyed before either of
        // the focus calls. The fill callback runs before exec and hands over what the dialog is to
        // show.
        TDialog dialog(this);
        fill(dialog);
        dialog.exec();
    } catch (...) {
        FocusPageWindow();
        throw;
    }
    FocusPageWindow();
}

void TFrmQuillmoorBrowser::ActOptionsExecute()
{
    ShowModalDialog<TDlgPreferences>([this](TDlgPreferences& dialog) {
        dialog.SetConfig(FConfig.get());
        dialog.SetDataConfig(FDataConfig.get());
    });
    // The dialog's result is not looked at, so the refresh runs after a cancel as well. The order
    // is the constructor's: action states and columns, then the combo, then the data view.
    RefreshActionStates();
    FillShowCombo();
    RefreshDataView();
}

void TFrmQuillmoorBrowser::ActPageSourceExecute()
{
    // The source is fetched once as the dialog opens, so it shows the page as it stood at that
    // moment.
    ShowModalDialog<TDlgPageSource>(
        [this](TDlgPageSource& dialog) { dialog.SetMemo(GetRootElement()); });
}

void TFrmQuillmoorBrowser::ActShowAboutExecute()
{
    ShowModalDialog<TDlgAbout>([](TDlgAbout&) {});
}

void TFrmQuillmoorBrowser::ActShowHotKeysExecute()
{
    ShowModalDialog<TDlgHotkeys>([](TDlgHotkeys&) {});
}

void TFrmQuillmoorBrowser::ActAnalyzeExecute()
{
    // The window is made on first use and kept, and FConfig is handed over only then. Zones and
    // data are set again on every call, also for a window that is already open.
    if (!FDlgAnalyze) {
        FDlgAnalyze = std::make_unique<TDlgAnalyze>(this);
        FDlgAnalyze->SetConfig(FConfig.get());
    }
    FDlgAnalyze->SetZones(FZoneConfig.get());
    FDlgAnalyze->SetData(FDataConfig.get());
    FDlgAnalyze->show();
    FDlgAnalyze->raise();
    FDlgAnalyze->activateWindow();
}

void TFrmQuillmoorBrowser::ActSessionExecute()
{
    // All of the setup happens once, so calling the command again just brings the window to the
    // front. The pointers stay owned by this window.
    if (!FDlgSession) {
        FDlgSession = std::make_unique<TDlgSession>(this);
        FDlgSession->SetConfig(FConfig.get());
        // Reads FClock at each call and not once at setup, so the session window and the journal
        // share one source of time. The lambda holds this window, which must therefore outlive the
        // dialog.
        FDlgSession->SetClock([this] { return FClock(); });
        FDlgSession->SetSessionStart(FSessionStart);
        FDlgSession->SetJournal(FJournal.get());
    }
    FDlgSession->show();
    FDlgSession->raise();
    FDlgSession->activateWindow();
}

void TFrmQuillmoorBrowser::ActExportDataExecute()
{
    ExportDataInteractive(this, *FConfig, *FZoneConfig, *FDataConfig);
}

void TFrmQuillmoorBrowser::ActInventoryListExecute()
{
    // A run lets commands through while it pauses; a second one would take the browser off
    // to the inventory page in the middle of the first.
    if (CubeRecyclingActive())
        return;
    // The page is read only when the top document itself is the inventory page, and with it
    // a page of the game site.
    if (!SameTextAscii(EngineUrlForm(WebBrowser1->DocumentURL()),
                       EngineUrlForm(CharacterURL(QStringLiteral("/inventory/"))))) {
        // The command works in two steps. If another page is showing, it sets the flag and opens
        // the inventory; when that load completes, WebBrowser1DocumentComplete calls this method
        // again, and then the check above passes. The flag is set before navigating, so the
        // completion cannot come ahead of it.
        FWantInventoryList = true;
        ActInventoryExecute();
        return;
    }
    // A copy, so the configured address keeps its slash. One trailing slash at most is removed,
    // and an address without one passes through unchanged.
    QString siteRoot = SiteBaseURL();
    if (siteRoot.endsWith(u'/'))
        siteRoot.chop(1);
    // The run works on the page text as it is now and reaches the browser only through the two
    // callbacks. Both use this window, which is why closeEvent stops a run that is still going.
    RunCubeRecycling(
        this, *FConfig, GetRootElement(), siteRoot,
        [this](const QString& url) { WebBrowser1->Navigate(url); }, [this] { FocusPageWindow(); });
}
