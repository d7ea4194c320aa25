#pragma once

#include <QMainWindow>
#include <QString>

#include <memory>

class QAction;
class QSplitter;
class QStatusBar;
class QWebEngineProfile;
class QWidget;
class TBrowserBar;
class TSettings;
class TCubeRun;
class TKillCounts;
class TDlgAnalyze;
class TDlgSession;
class TKillJournal;
struct TKillOutcome;
struct TPageDocument;
struct TPageRead;
class TSidePanel;
class TWebBrowser;
class TWorkspace;
class TZoneCatalogue;
class TZoneList;
class TZonePanels;

// The program's main window: the embedded game browser, the browser bar, the side panel
// with quick links and hunting lists, the menus and every command. It works on the
// workspace it is given, owns the analysis and session windows for the whole run, and
// reacts to every page the browser completes.
class TMainWindow : public QMainWindow
{
    Q_OBJECT

public:
    // The workspace must outlive the window; profile is the browser storage (nullptr: an
    // off-the-record one of the browser's own).
    explicit TMainWindow(TWorkspace& workspace, QWebEngineProfile* profile = nullptr,
                                  QWidget* parent = nullptr);
    ~TMainWindow() override;

    void RefreshActionStates();
    // Gives the keyboard focus to the loaded page; nothing happens without a document.
    void FocusPageWindow();
    // The page text of the current document; raises TError without a document or body.
    QString GetRootElement();
    // A character page: the kill recorder reads it; the panel and the actions follow it.
    void ReadLocationPage(const TPageRead& text, const TPageDocument& document);
    // A failure that must not stop play (a kill that could not be saved): shown in the
    // status bar and on the side panel's warning line, which stays until cleared.
    void ShowKillWarning(const QString& text);
    void ClearKillWarning();
    void ShowZone(const QString& zoneName, const QString& creatureName);
    void FillShowCombo();
    void RefreshDataView();
    // True while a recycle run is between its dialog and its last request.
    bool CubeRunActive() const;

    // The page-load handler: runs for every completed document, frames included; loadId
    // numbers the top document's load the document belongs to.
    void OnPageCompleted(const QString& url, bool topDocument, quint64 loadId);

    void ActPrevExecute();
    void ActNextExecute();
    void ActRefreshDataViewExecute();
    void ActRefreshExecute();
    void ActGotoExecute();
    void ActStopExecute();
    void ActShowAboutExecute();
    void ActInventoryListExecute();
    void ActShowHotKeysExecute();
    void ActPageSourceExecute();
    void ActExitApplicationExecute();
    void ActOptionsExecute();
    void ActAnalyzeExecute();
    void ActExportDataExecute();
    void ActSessionExecute();
    void ActFocusAddressBarExecute();
    void ActOpenMenuBarExecute();
    void ActBackUpNowExecute();
    void ActRestoreBackupExecute();

protected:
    bool event(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    friend class TestMainWindow;

    // What a command of the action table does: open a page below the site's or the forums'
    // base, or a page of the current character ("char/" or "champions/" and the id); call a
    // special power (SoulPower: one that spends souls, so the soul warning has done its work);
    // or run a handler of its own.
    enum class TCommandKind
    {
        Handler,
        SitePage,
        ForumsPage,
        CharacterPage,
        ChampionPage,
        Power,
        SoulPower
    };

    void CreateMenus();
    void CreateActions();
    void ApplySavedBounds();

    QString SiteBaseURL() const;
    QString ForumsBaseURL() const;
    QString CharacterURL(const QString& piece) const;
    // The start page or the referral start page, in the form the browser reports URLs.
    bool IsStartPage(const QString& url) const;
    void NavigateAndFocus(const QString& url);
    // path: the page's path below its base, or the special power's script function.
    void RunCommand(TCommandKind kind, const QString& path);
    void RunSpecialPower(const QString& function);
    // The dialog is made from the arguments and the window as its owner.
    template <class TDialog, class TFill, class... TArguments>
    void ShowModalDialog(TFill&& fill, TArguments&&... arguments);
    // The warning line follows what became of each kill a page announced.
    void KillRecorded(const TKillOutcome& outcome);
    // The day's first counted kill (daily) or an upgrade of the journal backs the files up;
    // a failure is told once and never stops the counting.
    void AutomaticBackUp(bool daily);
    // Replaces the files by a backup's, the journal closed meanwhile, and reads them again.
    QStringList RestoreBackup(const QString& folder);

    TWorkspace& FWorkspace;
    TSettings* FSettings;
    TKillCounts* FKillCounts;
    TZoneCatalogue* FZoneCatalogue;
    TKillJournal* FJournal;
    std::unique_ptr<TZoneList> FZoneNames;
    std::unique_ptr<TZonePanels> FPanels;
    std::unique_ptr<TDlgAnalyze> FDlgAnalyze;
    std::unique_ptr<TDlgSession> FDlgSession;
    bool FBackupFailureTold = false;
    std::unique_ptr<TCubeRun> FCubeRun;
    QString FCharName;
    bool FWantInventoryList = false;
    bool FClosed = false;
    bool FPasswordNotKeptTold = false;

    TBrowserBar* FBrowserBar = nullptr;
    QSplitter* FSplitter = nullptr;
    TWebBrowser* FBrowser = nullptr;
    TSidePanel* FSidePanel = nullptr;
    QStatusBar* FStatusBar = nullptr;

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
};
