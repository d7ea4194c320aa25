#pragma once

#include "gui/main/BrowserBar.h"
#include "gui/main/SidePanel.h"

#include <QString>

#include <functional>

class QAction;
class QMainWindow;
class TSettings;
class TWebBrowser;

// The main window's menu bar and every command of it, one QAction each, made in the order of
// the menus and their entries. The commands that open a page of the game, call a special
// power, or work the browser are wired here; the window wires the rest (its dialogs and
// windows, its panels, the inventory list, the exit).
class TMainCommands
{
public:
    // What the page and power commands need of the window, asked each time one runs.
    struct THooks
    {
        const TSettings* Settings;
        // The character of the page read last; empty: none.
        std::function<QString()> CharName;
        // Opens a URL in the browser (a special power's script URL too).
        std::function<void(const QString&)> Navigate;
        std::function<void()> FocusPage;
        // A power that spends souls ran: the soul warning has done its work.
        std::function<void()> SoulsSpent;
    };

    // The actions are children of window and answer their shortcuts there, on a menu or not.
    TMainCommands(QMainWindow& window, THooks hooks);
    TMainCommands(const TMainCommands&) = delete;
    TMainCommands& operator=(const TMainCommands&) = delete;

    // Back, forward, refresh, stop, go to the address, the address field and the menu bar.
    void ConnectBrowser(TWebBrowser& browser, TBrowserBar& bar);
    // The commands of a character, and those of a hunting zone, follow the page read last.
    void FollowCharacter(bool hasCharacter, const QString& zone) const;
    TSidePanel::TActions SidePanelActions() const;
    TBrowserBar::TActions BrowserBarActions() const;

    QAction* ActPhantomForm = nullptr;
    QAction* ActStealKnowledge = nullptr;
    QAction* ActPrev = nullptr;
    QAction* ActNext = nullptr;
    QAction* ActRefreshDataView = nullptr;
    QAction* ActRefresh = nullptr;
    QAction* ActGoto = nullptr;
    QAction* ActReturnToTavern = nullptr;
    QAction* ActAdvantages = nullptr;
    QAction* ActCharsheet = nullptr;
    QAction* ActRecentHappenings = nullptr;
    QAction* ActGoCharList = nullptr;
    QAction* ActReturnToLocation = nullptr;
    QAction* ActRankings = nullptr;
    QAction* ActInventory = nullptr;
    QAction* ActCompetitionGroups = nullptr;
    QAction* ActGoForums = nullptr;
    QAction* ActGoAccountSettings = nullptr;
    QAction* ActGoFaq = nullptr;
    QAction* ActStop = nullptr;
    QAction* ActShowAbout = nullptr;
    QAction* ActInventoryList = nullptr;
    QAction* ActShowHotKeys = nullptr;
    QAction* ActGoLogin = nullptr;
    QAction* ActGoReferral = nullptr;
    QAction* ActGoReplenish = nullptr;
    QAction* ActPageSource = nullptr;
    QAction* ActExitApplication = nullptr;
    QAction* ActOptions = nullptr;
    QAction* ActPublicPage = nullptr;
    QAction* ActTitles = nullptr;
    QAction* ActDecreaseDifficulty = nullptr;
    QAction* ActIncreaseDifficulty = nullptr;
    QAction* ActGoLogout = nullptr;
    QAction* ActExplore = nullptr;
    QAction* ActNewsArchive = nullptr;
    QAction* ActAnalyze = nullptr;
    QAction* ActExportData = nullptr;
    QAction* ActHealWound = nullptr;
    QAction* ActTauntReaper = nullptr;
    QAction* ActBoostLuck = nullptr;
    QAction* ActFlamingWeapon = nullptr;
    QAction* ActSession = nullptr;
    QAction* ActFocusAddressBar = nullptr;
    QAction* ActOpenMenuBar = nullptr;
    QAction* ActBackUpNow = nullptr;
    QAction* ActRestoreBackup = nullptr;

private:
    // What a command of the table does: open a page below the site's or the forums' base, or
    // a page of the current character ("char/" or "champions/" and the id); call a special
    // power (SoulPower: one that spends souls, so the soul warning has done its work); or run
    // a handler the window gives it.
    enum class TKind
    {
        Handler,
        SitePage,
        ForumsPage,
        CharacterPage,
        ChampionPage,
        Power,
        SoulPower
    };

    void CreateMenus() const;
    // path: the page's path below its base, or the special power's script function.
    void Run(TKind kind, const QString& path) const;
    void RunSpecialPower(const QString& function) const;

    QMainWindow& FWindow;
    THooks FHooks;
};
