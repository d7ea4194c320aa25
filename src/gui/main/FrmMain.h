#pragma once

#include <QMainWindow>
#include <QString>

#include <memory>

class QAction;
class QComboBox;
class QLabel;
class QLineEdit;
class QSplitter;
class QStatusBar;
class QToolButton;
class QWebEngineProfile;
class QWidget;
class TConfig;
class TDataConfig;
class TDlgAnalyze;
class TDlgSession;
class TKillJournal;
class TListView;
struct TKillOutcome;
struct TPageDocument;
struct TPageRead;
class TWebBrowser;
class TWorkspace;
class TZoneConfig;
class TZoneList;
class TZonePanels;

// The program's main window: the embedded game browser, the browser bar, the side panel
// with quick links and hunting lists, the menus and every command. It works on the
// workspace it is given, owns the analysis and session windows for the whole run, and
// reacts to every page the browser completes.
class TFrmQuillmoorBrowser : public QMainWindow
{
    Q_OBJECT

public:
    // The workspace must outlive the window; profile is the browser storage (nullptr: an
    // off-the-record one of the browser's own).
    explicit TFrmQuillmoorBrowser(TWorkspace& workspace, QWebEngineProfile* profile = nullptr,
                                  QWidget* parent = nullptr);
    ~TFrmQuillmoorBrowser() override;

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

    // The page-load handler: runs for every completed document, frames included; loadId
    // numbers the top document's load the document belongs to.
    void WebBrowser1DocumentComplete(const QString& url, bool topDocument, quint64 loadId);

    void ActPhantomFormExecute();
    void ActStealKnowledgeExecute();
    void ActPrevExecute();
    void ActNextExecute();
    void ActRefreshDataViewExecute();
    void ActRefreshExecute();
    void ActGotoExecute();
    void ActReturnToTavernExecute();
    void ActAdvantagesExecute();
    void ActCharsheetExecute();
    void ActRecentHappeningsExecute();
    void ActGoCharListExecute();
    void ActReturnToLocationExecute();
    void ActRankingsExecute();
    void ActInventoryExecute();
    void ActCompetitionGroupsExecute();
    void ActGoForumsExecute();
    void ActGoAccountSettingsExecute();
    void ActGoFaqExecute();
    void ActStopExecute();
    void ActShowAboutExecute();
    void ActInventoryListExecute();
    void ActShowHotKeysExecute();
    void ActGoLoginExecute();
    void ActGoReferralExecute();
    void ActGoReplenishExecute();
    void ActPageSourceExecute();
    void ActExitApplicationExecute();
    void ActOptionsExecute();
    void ActPublicPageExecute();
    void ActTitlesExecute();
    void ActDecreaseDifficultyExecute();
    void ActIncreaseDifficultyExecute();
    void ActGoLogoutExecute();
    void ActExploreExecute();
    void ActNewsArchiveExecute();
    void ActAnalyzeExecute();
    void ActExportDataExecute();
    void ActHealWoundExecute();
    void ActTauntReaperExecute();
    void ActBoostLuckExecute();
    void ActFlamingWeaponExecute();
    void ActSessionExecute();

protected:
    bool event(QEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    friend class TestFrmMain;

    void CreateActions();
    void CreateMenus();
    QWidget* CreateBrowserBar();
    QWidget* CreateSidePanel();
    QToolButton* ActionButton(QAction* action, const QString& name, const QString& caption,
                              QWidget* parent);
    QToolButton* IconButton(QAction* action, const QString& name, QWidget* parent);
    void ApplySavedBounds();
    int BrowserBarHeight() const;
    int SidePanelWidth() const;

    QString SiteBaseURL() const;
    QString ForumsBaseURL() const;
    QString CharacterURL(const QString& piece) const;
    // The start page or the referral start page, in the form the browser reports URLs.
    bool IsStartPage(const QString& url) const;
    void NavigateAndFocus(const QString& url);
    void RunSpecialPower(const QString& function);
    void EditAddressBarReturnPressed();
    // The dialog is made from the arguments and the window as its owner.
    template <class TDialog, class TFill, class... TArguments>
    void ShowModalDialog(TFill&& fill, TArguments&&... arguments);
    // The warning line follows what became of each kill a page announced.
    void KillRecorded(const TKillOutcome& outcome);

    TWorkspace& FWorkspace;
    TConfig* FConfig;
    TDataConfig* FDataConfig;
    TZoneConfig* FZoneConfig;
    TKillJournal* FJournal;
    std::unique_ptr<TZoneList> FZoneNames;
    std::unique_ptr<TZonePanels> FPanels;
    std::unique_ptr<TDlgAnalyze> FDlgAnalyze;
    std::unique_ptr<TDlgSession> FDlgSession;
    QString FCharName;
    QString FCurrentZone;
    // The creature the active zone list shows in bold: the last location page's.
    QString FCurrentCreature;
    QString FCurrentDataZone;
    bool FWantInventoryList = false;
    bool FClosed = false;
    bool FPasswordNotKeptTold = false;

    QWidget* PnlBrowserBar = nullptr;
    QLineEdit* EditAddressBar = nullptr;
    QSplitter* Splitter1 = nullptr;
    TWebBrowser* WebBrowser1 = nullptr;
    QWidget* Panel2 = nullptr;
    QLabel* LblCurZoneTitle = nullptr;
    QLabel* LblSoulWarning = nullptr;
    QLabel* LblKillWarning = nullptr;
    TListView* LvActiveZoneData = nullptr;
    QComboBox* CbxShow = nullptr;
    QToolButton* BtnAnalyze = nullptr;
    TListView* LvDataView = nullptr;
    QStatusBar* StatusBar1 = nullptr;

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
};
