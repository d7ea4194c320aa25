/*
 * Turns one table of commands into the main window's actions and carries out those that open a
 * game page or call a function in the current page. The constructor creates the menus, then makes
 * one action per table row, places it and stores it in the member the row names; the other methods
 * rely on those members being set. A triggered page or power command goes through Run, which
 * builds the address from the current settings and character name and hands it to the Navigate
 * hook. Commands with a handler are connected separately, some of them by ConnectBrowser.
 * FollowCharacter enables and disables actions as the character and zone change, and buttons
 * sharing an action follow it.
 */
#include "gui/main/MainCommands.h"

#include "core/settings/Settings.h"
#include "core/site/PageKind.h"
#include "core/views/ZonePanelLogic.h"
#include "web/ScriptLiteral.h"
#include "web/WebBrowser.h"
#include "widgets/UserAction.h"

#include <QAction>
#include <QIcon>
#include <QKeySequence>
#include <QLineEdit>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QStyle>

#include <utility>

// The window owns the actions, but the connected lambdas keep a pointer to this object, so it must
// exist for as long as an action can be triggered.
TMainCommands::TMainCommands(QMainWindow& window, THooks hooks)
    : FWindow(window), FHooks(std::move(hooks))
{
    // This has to come first: the loop below looks up each menu by object name and would find none
    // before they are created.
    CreateMenus();
    using TCmd = TMainCommands;
    using enum TKind;
    // One row per command, in the order of the menus and their entries; the commands on no
    // menu follow. A command either opens a page of the game (Kind and Path) or runs the
    // window's handler. Captions carry their menu mnemonic; Shortcuts are separated by "; ".
    struct TActionSpec
    {
        // A pointer to member, so that a row can say which QAction field it fills without an
        // object at hand; the loop applies it to this object at the end of each pass.
        QAction* TCmd::*Field;
        const char* Name;
        const char* Category;
        const char* Caption;
        const char* Hint;
        const char* Shortcuts;
        // Must match a Name in CreateMenus exactly, or be nullptr for an action that sits on no
        // menu.
        const char* Menu;
        // Takes effect only on rows that have a Menu.
        bool SeparatorBefore;
        TKind Kind;
        // The meaning depends on Kind: text appended to a base URL for the site and forum pages,
        // the part after the character for character pages, a script function name for powers, and
        // nullptr for handlers. Character paths start with a slash and site paths do not. An empty
        // path is valid and opens the base URL itself, as Login does.
        const char* Path;
        // With nullptr the action gets no icon and IconFallback is not read.
        const char* IconName;
        QStyle::StandardPixmap IconFallback;
    };
    // Fills the IconFallback column of rows without an icon name, so it never reaches
    // standardIcon.
    constexpr auto none = QStyle::SP_CustomBase;
    // Row order is visible to the user, because entries are appended to their menus as the loop
    // meets them. A new command needs a row here and a member for Field; a page or power command
    // needs no further connection.
    static const TActionSpec specs[] = {
        {&TCmd::ActPageSource, "ActPageSource", "Browser", "&Page source...", "Show page source",
         "", "MnuBrowser", false, Handler, nullptr, "text-html", QStyle::SP_FileIcon},
        {&TCmd::ActOptions, "ActOptions", "Application", "&Options...", "Options", "F11",
         "MnuBrowser", false, Handler, nullptr, "preferences-system",
         QStyle::SP_FileDialogListView},
        {&TCmd::ActAnalyze, "ActAnalyze", "Application", "&Data analysis...", "Data analysis", "F9",
         "MnuBrowser", false, Handler, nullptr, "x-office-spreadsheet",
         QStyle::SP_FileDialogDetailedView},
        {&TCmd::ActSession, "ActSession", "Application", "&Session...", "Session statistics", "F8",
         "MnuBrowser", false, Handler, nullptr, nullptr, none},
        {&TCmd::ActBackUpNow, "ActBackUpNow", "Application", "&Back up now",
         "Back up the files now", "", "MnuBrowser", false, Handler, nullptr, nullptr, none},
        {&TCmd::ActRestoreBackup, "ActRestoreBackup", "Application", "&Restore from backup...",
         "Restore the files from a backup", "", "MnuBrowser", false, Handler, nullptr, nullptr,
         none},
        {&TCmd::ActExportData, "ActExportData", "Application", "&Export data...", "Export data", "",
         "MnuBrowser", false, Handler, nullptr, "document-save-as", QStyle::SP_DialogSaveButton},
        {&TCmd::ActExitApplication, "ActExitApplication", "Application", "E&xit",
         "Exit application", "Alt+F4; Ctrl+Q", "MnuBrowser", true, Handler, nullptr,
         "application-exit", QStyle::SP_DialogCloseButton},

        {&TCmd::ActGoLogin, "ActGoLogin", "Account", "&Login", "Login", "", "MnuQuillmoor", false,
         SitePage, "", nullptr, none},
        {&TCmd::ActGoLogout, "ActGoLogout", "Account", "Log&out", "Logout", "", "MnuQuillmoor",
         false, SitePage, "logout/", nullptr, none},
        {&TCmd::ActGoCharList, "ActGoCharList", "Account", "&Character List", "Character List", "",
         "MnuQuillmoor", true, SitePage, "characters/", nullptr, none},
        {&TCmd::ActGoAccountSettings, "ActGoAccountSettings", "Account", "&Account Settings",
         "Account Settings", "", "MnuQuillmoor", false, SitePage, "account/", nullptr, none},
        {&TCmd::ActGoReferral, "ActGoReferral", "Account", "&Referral System", "Referral system",
         "", "MnuQuillmoor", false, SitePage, "account/promote/", nullptr, none},
        {&TCmd::ActGoReplenish, "ActGoReplenish", "Account", "R&eplenish Credits",
         "Replenish credits", "", "MnuQuillmoor", false, SitePage, "shop/order/", nullptr, none},
        {&TCmd::ActGoForums, "ActGoForums", "Account", "&Forums", "Forums", "", "MnuQuillmoor",
         false, ForumsPage, "", nullptr, none},
        {&TCmd::ActGoFaq, "ActGoFaq", "Account", "FA&Q", "FAQ", "", "MnuQuillmoor", false, SitePage,
         "faq/", nullptr, none},
        {&TCmd::ActNewsArchive, "ActNewsArchive", "Account", "&News Archive", "News archive", "",
         "MnuQuillmoor", false, SitePage, "archives/", nullptr, none},

        {&TCmd::ActInventory, "ActInventory", "Character", "&Inventory", "Inventory", "",
         "MnuCharacter", false, CharacterPage, "/inventory/", nullptr, none},
        {&TCmd::ActInventoryList, "ActInventoryList", "Character", "Inventory &List...",
         "Inventory List", "", "MnuCharacter", false, Handler, nullptr, nullptr, none},
        {&TCmd::ActCharsheet, "ActCharsheet", "Character", "&Character Sheet", "Character Sheet",
         "", "MnuCharacter", true, CharacterPage, "/characterSheet/", nullptr, none},
        {&TCmd::ActAdvantages, "ActAdvantages", "Character", "&Advantages", "Advantages", "",
         "MnuCharacter", false, CharacterPage, "/spend/", nullptr, none},
        {&TCmd::ActPublicPage, "ActPublicPage", "Character", "&Public Page",
         "Public character page", "", "MnuCharacter", false, ChampionPage, "/", nullptr, none},
        {&TCmd::ActRankings, "ActRankings", "Character", "&Rankings", "Rankings", "",
         "MnuCharacter", false, CharacterPage, "/rankings/", nullptr, none},
        {&TCmd::ActRecentHappenings, "ActRecentHappenings", "Character", "Recent &Happenings",
         "Recent Happenings", "", "MnuCharacter", false, CharacterPage, "/events/", nullptr, none},
        {&TCmd::ActCompetitionGroups, "ActCompetitionGroups", "Character", "Competition &Groups",
         "Competition Groups", "", "MnuCharacter", false, CharacterPage, "/competitionGroups/",
         nullptr, none},
        {&TCmd::ActTitles, "ActTitles", "Character", "Change &Title", "Change title", "",
         "MnuCharacter", false, CharacterPage, "/titles/", nullptr, none},

        {&TCmd::ActHealWound, "ActHealWound", "Immortal", "&Heal", "Heal 1 wound (costs 1 soul)",
         "", "MnuImmortal", false, Power, "soulstealer_heal", nullptr, none},
        {&TCmd::ActStealKnowledge, "ActStealKnowledge", "Immortal", "&Steal knowledge",
         "Steal Knowledge (gain level*100xp - costs 5 souls)", "", "MnuImmortal", false, SoulPower,
         "soulstealer_stealknowledge", nullptr, none},
        {&TCmd::ActPhantomForm, "ActPhantomForm", "Immortal", "&Phantom Form",
         "Phantom Form (Lasts for 10 AP, costs 3 souls)", "", "MnuImmortal", false, SoulPower,
         "soulstealer_phantomform", nullptr, none},
        {&TCmd::ActTauntReaper, "ActTauntReaper", "Immortal", "&Taunt Reaper",
         "Taunt the Reaper! Double or nothing Reaper XP", "", "MnuImmortal", false, Power,
         "reaper_taunt", nullptr, none},
        {&TCmd::ActBoostLuck, "ActBoostLuck", "Immortal", "&Boost Luck", "Boost Luck! (1 AP)", "",
         "MnuImmortal", false, Power, "legendaryLuck_boostLuck", nullptr, none},

        {&TCmd::ActExplore, "ActExplore", "Travel", "&Explore", "Explore again", "", "MnuTravel",
         false, CharacterPage, "/explore/", nullptr, none},
        {&TCmd::ActReturnToLocation, "ActReturnToLocation", "Travel", "Return to &Location",
         "Return to Location", "", "MnuTravel", false, CharacterPage, "/", nullptr, none},
        {&TCmd::ActReturnToTavern, "ActReturnToTavern", "Travel", "Return to &Tavern",
         "Return to tavern", "", "MnuTravel", false, CharacterPage, "/tavern/", nullptr, none},
        {&TCmd::ActIncreaseDifficulty, "ActIncreaseDifficulty", "Travel", "&Increase Difficulty",
         "Increase difficulty", "", "MnuTravel", true, CharacterPage, "/level-up.htm", nullptr,
         none},
        {&TCmd::ActDecreaseDifficulty, "ActDecreaseDifficulty", "Travel", "&Decrease Difficulty",
         "Decrease difficulty", "", "MnuTravel", false, CharacterPage, "/level-down.htm", nullptr,
         none},

        {&TCmd::ActShowHotKeys, "ActShowHotKeys", "Help", "&Hotkeys...", "Hotkeys", "F1", "MnuHelp",
         false, Handler, nullptr, "help-contents", QStyle::SP_DialogHelpButton},
        {&TCmd::ActShowAbout, "ActShowAbout", "Help", "&About...", "About", "F2", "MnuHelp", false,
         Handler, nullptr, "help-about", QStyle::SP_MessageBoxInformation},

        {&TCmd::ActPrev, "ActPrev", "Browser", "", "Previous", "Alt+Left", nullptr, false, Handler,
         nullptr, "go-previous", QStyle::SP_ArrowBack},
        {&TCmd::ActNext, "ActNext", "Browser", "", "Next", "Alt+Right", nullptr, false, Handler,
         nullptr, "go-next", QStyle::SP_ArrowForward},
        {&TCmd::ActRefresh, "ActRefresh", "Browser", "", "Refresh", "", nullptr, false, Handler,
         nullptr, "view-refresh", QStyle::SP_BrowserReload},
        {&TCmd::ActGoto, "ActGoto", "Browser", "", "Go to url", "", nullptr, false, Handler,
         nullptr, "go-jump", QStyle::SP_CommandLink},
        {&TCmd::ActStop, "ActStop", "Browser", "", "Stop", "", nullptr, false, Handler, nullptr,
         "process-stop", QStyle::SP_BrowserStop},
        {&TCmd::ActRefreshDataView, "ActRefreshDataView", "Application", "", "Refresh", "", nullptr,
         false, Handler, nullptr, "view-refresh", QStyle::SP_BrowserReload},
        {&TCmd::ActFlamingWeapon, "ActFlamingWeapon", "Immortal", "Flaming Weapon", "Activate, 1AP",
         "", nullptr, false, Power, "flameon", nullptr, none},
        // The keys a desktop browser and a desktop menu bar answer to.
        {&TCmd::ActFocusAddressBar, "ActFocusAddressBar", "Browser", "", "Address",
         "Ctrl+L; F6; Alt+D", nullptr, false, Handler, nullptr, nullptr, none},
        {&TCmd::ActOpenMenuBar, "ActOpenMenuBar", "Application", "", "Menu bar", "F10", nullptr,
         false, Handler, nullptr, nullptr, none},
    };

    for (const TActionSpec& spec : specs) {
        auto* action = new QAction(QString::fromUtf8(spec.Caption), &window);
        action->setObjectName(QString::fromUtf8(spec.Name));
        action->setProperty("category", QString::fromUtf8(spec.Category));
        // Hints show as tooltips only: the status bar belongs to the browser's text.
        action->setToolTip(QString::fromUtf8(spec.Hint));
        // The first sequence in the list becomes the primary one, which the menu shows: "Alt+F4;
        // Ctrl+Q" gives Exit two working shortcuts, with Alt+F4 displayed beside the entry.
        action->setShortcuts(QKeySequence::listFromString(QString::fromUtf8(spec.Shortcuts)));
        if (spec.IconName) {
            // The desktop theme's icon is preferred; the style's standard pixmap is used where the
            // theme lacks that name.
            action->setIcon(QIcon::fromTheme(QString::fromUtf8(spec.IconName),
                                             window.style()->standardIcon(spec.IconFallback)));
        }
        // Handler rows are left out because their Path is nullptr and they have nothing for Run to
        // open.
        if (spec.Kind != Handler) {
            // Kind and path are copied into the lambda, so each action carries its own values and
            // the path is converted once. The URL is not built yet: settings and character name
            // are read when the action is triggered.
            const TKind kind = spec.Kind;
            const QString path = QString::fromUtf8(spec.Path);
            ConnectUserAction(action, &QAction::triggered, &window,
                              [this, kind, path] { Run(kind, path); });
        }
        if (spec.Menu) {
            // The result is used without a check, so a misspelt Menu in the table would mean a
            // null pointer here at startup.
            auto* menu = window.menuBar()->findChild<QMenu*>(QString::fromUtf8(spec.Menu));
            if (spec.SeparatorBefore)
                menu->addSeparator();
            menu->addAction(action);
        }
        // Shortcuts of actions that sit on no menu still belong to the window.
        window.addAction(action);
        // From here on the member is valid; the remaining methods use these pointers without
        // testing them.
        this->*spec.Field = action;
    }
}

// Const because it changes the window's menu bar and no member of this object.
void TMainCommands::CreateMenus() const
{
    // QMainWindow creates the bar on the first call and returns the same one afterwards, so the
    // constructor's lookup searches the bar filled here.
    QMenuBar* bar = FWindow.menuBar();
    bar->setObjectName(QStringLiteral("MainMenu1"));
    bar->setAccessibleName(QStringLiteral("Menu bar"));
    struct TMenuSpec
    {
        const char* Name;
        const char* Caption;
    };
    // Listed from left to right as they appear on the bar. The names are the keys for the table's
    // Menu column, so both must change together.
    static const TMenuSpec menus[] = {
        {"MnuBrowser", "&Browser"},     {"MnuQuillmoor", "&Quillmoor"},
        {"MnuCharacter", "&Character"}, {"MnuImmortal", "&Immortal"},
        {"MnuTravel", "&Travel"},       {"MnuHelp", "&Help"},
    };
    // The bar becomes the parent of each menu it adds, which is what lets findChild on the bar
    // reach it.
    for (const TMenuSpec& spec : menus)
        bar->addMenu(QString::fromUtf8(spec.Caption))->setObjectName(QString::fromUtf8(spec.Name));
}

// The lambdas hold references to browser and bar, so both must stay alive while the window's
// actions can fire.
void TMainCommands::ConnectBrowser(TWebBrowser& browser, TBrowserBar& bar)
{
    // These are the Handler rows that act on the browser, the address bar or the menu bar. Each
    // lambda does its work at trigger time; Go to url, for example, reads whatever the address
    // field holds at that moment.
    const std::pair<QAction*, std::function<void()>> commands[] = {
        {ActPrev, [&browser] { browser.GoBack(); }},
        {ActNext, [&browser] { browser.GoForward(); }},
        {ActRefresh, [&browser] { browser.Refresh(); }},
        {ActStop, [&browser] { browser.Stop(); }},
        {ActGoto, [&browser, &bar] { browser.Navigate(bar.AddressBar().text()); }},
        {ActFocusAddressBar, [&bar] { bar.FocusAddressBar(); }},
        // As on the rest of the desktop: the first menu opens, and the arrow keys go on from it.
        {ActOpenMenuBar,
         [this] {
             // The menus are fetched on each key press, so a menu added to the front later would
             // be the one to open.
             const QList<QAction*> menus = FWindow.menuBar()->actions();
             // Taking the first element of an empty list is undefined, hence the test.
             if (!menus.isEmpty())
                 FWindow.menuBar()->setActiveAction(menus.first());
         }},
    };
    for (const auto& [action, command] : commands)
        ConnectUserAction(action, &QAction::triggered, &FWindow, command);
}

// Without a character, every action whose URL contains the character's name is disabled, along
// with the inventory list. This keeps Run from building an address around a missing name. Site,
// forum and power commands are not touched.
void TMainCommands::FollowCharacter(bool hasCharacter, const QString& zone) const
{
    for (QAction* action :
         {ActCharsheet, ActAdvantages, ActRecentHappenings, ActReturnToLocation, ActRankings,
          ActInventory, ActInventoryList, ActCompetitionGroups, ActTitles, ActPublicPage})
        action->setEnabled(hasCharacter);
    // Exploring and changing the difficulty need a character in a known zone other than the
    // tavern. With a character and an empty zone, these three are off while the character pages
    // above stay on.
    const bool inHuntingZone = hasCharacter && !zone.isEmpty() && zone != TavernZoneName;
    for (QAction* action : {ActIncreaseDifficulty, ActDecreaseDifficulty, ActExplore})
        action->setEnabled(inHuntingZone);
    // There is no test for an empty zone here, so the way back to the tavern remains open when the
    // zone is not known.
    ActReturnToTavern->setEnabled(hasCharacter && zone != TavernZoneName);
}

// Hands out the same QAction objects the menus use, so what FollowCharacter enables or disables
// holds for menu and panel alike. The window keeps ownership.
TSidePanel::TActions TMainCommands::SidePanelActions() const
{
    // Designated initializers must follow the declaration order of the struct's fields; the names
    // guard against pairing a field with the wrong action.
    return {.ReturnToTavern = ActReturnToTavern,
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
            .Analyze = ActAnalyze};
}

TBrowserBar::TActions TMainCommands::BrowserBarActions() const
{
    // These are matched by position and all have the same type, so swapping two would still
    // compile and put the wrong command on a button.
    return {ActPrev, ActNext, ActRefresh, ActGoto, ActPageSource};
}

// Page kinds leave the switch with break and share the focus call at the end; powers return early
// because RunSpecialPower sets the focus itself.
void TMainCommands::Run(TKind kind, const QString& path) const
{
    // Read on each run, so a changed base URL applies to the next command without rebuilding the
    // actions. The base must end in a slash, since paths such as "logout/" are appended directly.
    const QString& site = FHooks.Settings->SiteBaseURL;
    switch (kind) {
    case TKind::SitePage:
        FHooks.Navigate(site + path);
        break;
    case TKind::ForumsPage:
        FHooks.Navigate(FHooks.Settings->ForumsBaseURL + path);
        break;
    case TKind::CharacterPage:
        FHooks.Navigate(CharacterPageURL(site, FHooks.CharName(), path));
        break;
    case TKind::ChampionPage:
        // The public page is addressed by name under "champions/": for a character named Abc, the
        // site base is followed by champions/Abc/.
        FHooks.Navigate(site + QStringLiteral("champions/") + FHooks.CharName() + path);
        break;
    case TKind::Power:
    case TKind::SoulPower:
        RunSpecialPower(path);
        // The only difference between the two power kinds is this extra notice after the power has
        // been handled.
        if (kind == TKind::SoulPower)
            FHooks.SoulsSpent();
        return;
    // The constructor connects no action of this kind to Run. Returning here also leaves the focus
    // alone.
    case TKind::Handler:
        return;
    }
    // Moves the keyboard from the menu or button back to the page, so that keys typed next go to
    // the game.
    FHooks.FocusPage();
}

// The function name is inserted as it stands and must therefore come from the command table, never
// from user input. Only the id is escaped.
void TMainCommands::RunSpecialPower(const QString& function) const
{
    // The id is typed by the user but lands inside script: written as a string literal (and
    // kept from the URL's percent decoding) it reaches the game's function whole and can
    // never become code of its own.
    const QString& id = FHooks.Settings->ForcedCharacterID;
    // Without an id no script runs and the command does no more than move the focus to the page.
    if (!id.isEmpty()) {
        // A javascript: address runs in the page already loaded, where the game's functions are
        // defined. The quotes are added here and the helper supplies only the text between them:
        // for soulstealer_heal and the id 42 the result is javascript:soulstealer_heal( '42' );
        FHooks.Navigate(QStringLiteral("javascript:") + function + QStringLiteral("( '") +
                        JavaScriptUrlStringBody(id) + QStringLiteral("' );"));
    }
    FHooks.FocusPage();
}
