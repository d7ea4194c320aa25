#include "gui/main/MainWindow.h"

#include "core/ProgramName.h"
#include "core/Workspace.h"
#include "core/counting/KillRecorder.h"
#include "core/data/CountsSnapshot.h"
#include "core/data/ZoneCatalogue.h"
#include "core/service/DataService.h"
#include "core/settings/Settings.h"
#include "core/site/LocationPage.h"
#include "core/site/PageKind.h"
#include "core/text/AsciiText.h"
#include "gui/dialogs/DlgAbout.h"
#include "gui/dialogs/DlgHotkeys.h"
#include "gui/dialogs/DlgPageSource.h"
#include "gui/dialogs/DlgRestoreBackup.h"
#include "gui/dialogs/ExportDialog.h"
#include "gui/inventory/CubeRun.h"
#include "gui/main/MouseHistoryButtons.h"
#include "gui/main/StatisticsWindows.h"
#include "gui/main/ZonePanels.h"
#include "gui/settings/DlgPreferences.h"
#include "web/WebBrowser.h"
#include "widgets/DesignScale.h"
#include "widgets/ListView.h"
#include "widgets/PlainMessageBox.h"
#include "widgets/UserAction.h"
#include "widgets/WindowPlace.h"

#include <QAction>
#include <QCloseEvent>
#include <QDialog>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QLabel>
#include <QLineEdit>
#include <QScopeGuard>
#include <QSizeGrip>
#include <QSplitter>
#include <QStatusBar>
#include <QTimer>
#include <QVBoxLayout>

#include <functional>
#include <utility>

namespace {

// What the zone title shows on pages of the site without a zone.
const QString ActiveZoneListTitle = QStringLiteral("...");

TSiteAddresses SiteAddresses(const TSettings& settings)
{
    return {settings.SiteBaseURL, settings.ForumsBaseURL, settings.ReferrerID};
}

} // namespace

TMainWindow::TMainWindow(TWorkspace& workspace, QWebEngineProfile* profile, QWidget* parent)
    : QMainWindow(parent), FWorkspace(workspace), FSettings(&workspace.Settings()),
      FCommands(*this, {.Settings = FSettings,
                        .CharName = [this] { return FCharName; },
                        .Navigate = [this](const QString& url) { FBrowser->Navigate(url); },
                        .FocusPage = [this] { FBrowser->FocusDocument(); },
                        .SoulsSpent = [this] { FSidePanel->SoulWarning().setVisible(false); }})
{
    setObjectName(QStringLiteral("FrmQuillmoorBrowser"));
    setWindowTitle(QStringLiteral("Quillmoor Logger"));
    // The desktop's font; every designed size follows it.
    const TDesignScale scale = TDesignScale::Of(*this);
    ConnectCommands();

    auto* central = new QWidget(this);
    central->setObjectName(QStringLiteral("PnlCentral"));
    auto* centralLayout = new QVBoxLayout(central);
    centralLayout->setContentsMargins(0, 0, 0, 0);
    centralLayout->setSpacing(0);
    FBrowserBar = new TBrowserBar(FCommands.BrowserBarActions(), central);
    centralLayout->addWidget(FBrowserBar);
    FSplitter = new QSplitter(Qt::Horizontal, central);
    FSplitter->setObjectName(QStringLiteral("Splitter1"));
    FBrowser = new TWebBrowser(profile, FSplitter);
    FBrowser->setObjectName(QStringLiteral("WebBrowser1"));
    FSplitter->addWidget(FBrowser);
    FSidePanel = TSidePanel::InScrollArea(FCommands.SidePanelActions(), *FSplitter);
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
    FStatisticsWindows = std::make_unique<TStatisticsWindows>(workspace, *this, *FStatusBar);

    resize(scale.Size(1183, 767));

    connect(FBrowser, &TWebBrowser::PageCompleted, this,
            [this](const QString& url, bool topDocument, quint64 loadId) {
                RunInStatusBar([&] { OnPageCompleted(url, topDocument, loadId); });
            });
    connect(FBrowser, &TWebBrowser::StatusTextChanged, FStatusBar,
            [this](const QString& text) { FStatusBar->showMessage(text); });
    ConnectUserAction(FBrowserBar, &TBrowserBar::AddressEntered, this,
                      [this](const QString& url) { FBrowser->Navigate(url); });
    FCommands.ConnectBrowser(*FBrowser, *FBrowserBar);
    FMouseHistoryButtons =
        std::make_unique<TMouseHistoryButtons>(*this, *FCommands.ActPrev, *FCommands.ActNext);

    connect(
        &workspace.Recorder(), &TKillRecorder::KillRecorded, this,
        [this](const TKillOutcome& outcome) { RunInStatusBar([&] { KillRecorded(outcome); }); });
    TDataService& service = workspace.Service();
    // The day's backup follows a kill the data file took; one that fails never stops the
    // counting and is told where it does not stand in the way.
    connect(&service, &TDataService::DailyBackupFailed, FStatusBar,
            [this](const QString& text) { FStatusBar->showMessage(text); });
    ConnectUserAction(&service, &TDataService::BackupMade, this, [this](const QString& folder) {
        FStatusBar->showMessage(QStringLiteral("Backed up to %1").arg(folder));
    });
    ConnectUserAction(&service, &TDataService::BackupFailed, this, [this](const QString& problem) {
        ShowPlainMessage(this, QMessageBox::Critical, QStringLiteral("Back up now"),
                         QStringLiteral("No backup could be made: %1").arg(problem));
    });
    ConnectUserAction(&service, &TDataService::RestoreFinished, this,
                      [this](const TRestoreOutcome& outcome) { RestoreFinished(outcome); });
    // A data file changed behind the program's back that cannot be read, or a job that met
    // what none expects: the counts shown stay, and the player hears why they may be old.
    connect(&service, &TDataService::FilesNote, this,
            [this](const QString& text) { ShowKillWarning(text); });
    // What opening the files had to tell the player, once the service has opened them.
    ConnectUserAction(&service, &TDataService::Opened, this, [this] {
        if (!FWorkspace.JournalNote().isEmpty())
            ShowKillWarning(FWorkspace.JournalNote());
    });

    // The keyring answers a save when it can. Told once, where it does not stand in the way;
    // the preferences say it again while it holds.
    FSettings->OnPasswordNotKept([this] {
        if (!std::exchange(FPasswordNotKeptTold, true))
            FStatusBar->showMessage(TDlgPreferences::PasswordNotKeptText());
    });
    RefreshActionStates();
    ApplySavedBounds();
    if (!SameTextAscii(FSettings->LastStartedVersion, ProgramVersion))
        FSettings->LastStartedVersion = ProgramVersion;
    FZoneNames = std::make_unique<TZoneList>();
    workspace.Zones().GetZoneObjects(*FZoneNames, true);
    FCubeRun = std::make_unique<TCubeRun>(
        this, *FSettings, [this](const QString& url) { FBrowser->Navigate(url); },
        [this] { FBrowser->FocusDocument(); },
        [runStatus](const QString& text) { runStatus->setText(text); });
    ConnectUserAction(FBrowser, &TWebBrowser::LoadFailed, this,
                      [this](const QString& url) { FCubeRun->PageFailed(url); });
    ConnectUserAction(FBrowser, &TWebBrowser::PageSourceRequested, this,
                      [this] { ActPageSourceExecute(); });
    FPanels = std::make_unique<TZonePanels>(
        TZonePanels::TControls{FSidePanel->ZoneTitle(), FSidePanel->ActiveZoneList(),
                               FSidePanel->ShowCombo(), FSidePanel->DataView()},
        TZonePanels::TSources{*FSettings, [this] { return FWorkspace.Service().Counts(); },
                              workspace.Zones(), *FZoneNames, [this] { return FCharName; }});
    // Published before the outcome of the job that changed them: a kill's zone is refilled
    // from counts that hold it.
    connect(&service, &TDataService::CountsChanged, this,
            [this] { RunInStatusBar([this] { FPanels->CountsChanged(); }); });
    const int panelWidth = FSidePanel->WidthFor(*FZoneNames);
    FSplitter->setSizes({width() - panelWidth, panelWidth});
    TWindowPlace::RestoreSplitter(*FSplitter, FSettings->MainScreen_Splitter);
    // Never smaller than the controls need, so no caption is ever squashed.
    setMinimumSize(scale.Size(600, 350).expandedTo(minimumSizeHint()));
    FBrowser->SetSilent(true);
    FSidePanel->DataView().clear();
    FPanels->FillShowCombo();
    FPanels->RefreshDataView();
    FBrowser->Navigate(StartPageURL(SiteAddresses(*FSettings)));
    RefreshActionStates();
    FBrowser->FocusDocument();
}

TMainWindow::~TMainWindow()
{
    // The browser outlives this body (it is a child widget); nothing it still reports may
    // reach a window whose stores are gone.
    disconnect(FBrowser, nullptr, this, nullptr);
    disconnect(FBrowser, nullptr, FStatusBar, nullptr);
    disconnect(&FWorkspace.Recorder(), nullptr, this, nullptr);
    disconnect(&FWorkspace.Service(), nullptr, this, nullptr);
    disconnect(&FWorkspace.Service(), nullptr, FStatusBar, nullptr);
}

void TMainWindow::ConnectCommands()
{
    const TMainCommands& c = FCommands;
    const std::pair<QAction*, std::function<void()>> handlers[] = {
        {c.ActPageSource, [this] { ActPageSourceExecute(); }},
        {c.ActOptions, [this] { ActOptionsExecute(); }},
        {c.ActAnalyze, [this] { FStatisticsWindows->ShowAnalysis(); }},
        {c.ActSession, [this] { FStatisticsWindows->ShowSession(); }},
        {c.ActBackUpNow, [this] { FWorkspace.Service().BackUpNow(); }},
        {c.ActRestoreBackup, [this] { TDlgRestoreBackup(FWorkspace.Service(), this).exec(); }},
        {c.ActExportData,
         [this] {
             ExportDataInteractive(this, *FSettings, FWorkspace.Zones(),
                                   *FWorkspace.Service().Counts());
         }},
        {c.ActExitApplication, [this] { close(); }},
        {c.ActInventoryList, [this] { ActInventoryListExecute(); }},
        {c.ActShowHotKeys, [this] { ShowModalDialog<TDlgHotkeys>([](TDlgHotkeys&) {}); }},
        {c.ActShowAbout,
         [this] {
             ShowModalDialog<TDlgAbout>([](TDlgAbout&) {},
                                        FWorkspace.Layout().Description(FWorkspace.ProgramFile()));
         }},
        {c.ActRefreshDataView, [this] { FPanels->RefreshDataView(); }},
    };
    for (const auto& [action, handler] : handlers)
        ConnectUserAction(action, &QAction::triggered, this, handler);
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
    // A close that comes while this one waits for the files is this one.
    if (FClosing) {
        event->ignore();
        return;
    }
    FClosing = true;
    const auto closed = qScopeGuard([this] { FClosing = false; });
    // A recycle run may be pausing beneath this call; its remaining requests must not follow
    // a window that is gone, nor hold up the end of the program.
    FCubeRun->Stop();
    // The last kills reach their files (and this window and the session window hear of them)
    // before anything closes.
    WaitForTheFiles();
    FSettings->MainScreen = TWindowPlace::Save(*this);
    FSettings->MainScreen_Splitter = TWindowPlace::SplitterSizes(*FSplitter);
    FSettings->LastDataZone = FPanels->CurrentDataZone();
    // The window closes even when the file refuses the settings.
    RunUserAction(this, [this] { FSettings->WriteValues(false); });
    FStatisticsWindows->Close();
    QMainWindow::closeEvent(event);
}

void TMainWindow::WaitForTheFiles()
{
    TDataService& service = FWorkspace.Service();
    // Only the kills and a restore under way must reach the files. A merge stops after the
    // entry it is at, which leaves every count in one of the two files; a backup, a listing
    // or a read not begun is not worth waiting for.
    service.DropWhatNeedNotFinish();
    if (!service.Idle()) {
        // The window goes on painting meanwhile; the player's input waits for the end.
        QEventLoop loop;
        QElapsedTimer waited;
        waited.start();
        std::unique_ptr<QDialog> notice;
        QTimer poll;
        connect(&poll, &QTimer::timeout, &loop, [&] {
            if (service.Idle())
                loop.quit();
            else if (!notice && waited.elapsed() >= 300)
                notice = ShowSavingNotice();
        });
        poll.start(10);
        loop.exec(QEventLoop::ExcludeUserInputEvents);
    }
    // What the last jobs brought is told before the windows close.
    service.Drain();
}

std::unique_ptr<QDialog> TMainWindow::ShowSavingNotice()
{
    auto notice =
        std::make_unique<QDialog>(this, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
    notice->setObjectName(QStringLiteral("DlgSavingKills"));
    notice->setWindowTitle(ProgramTitle());
    notice->setWindowModality(Qt::WindowModal);
    auto* text = new QLabel(QStringLiteral("Saving the last kills..."), notice.get());
    text->setTextFormat(Qt::PlainText);
    auto* layout = new QVBoxLayout(notice.get());
    layout->addWidget(text);
    notice->show();
    return notice;
}

void TMainWindow::RefreshActionStates()
{
    FCommands.FollowCharacter(!FCharName.isEmpty(), FPanels ? FPanels->CurrentZone() : QString());
    // The first call at start comes before the lists' data exists.
    if (FPanels)
        FPanels->ApplyColumnLayout();
    FBrowserBar->SetShown(FSettings->ShowBrowserNavBar);
}

void TMainWindow::ReadLocationPage(const TPageRead& text, const TPageDocument& document)
{
    const std::optional<TLocationPageScan> read = FWorkspace.Recorder().ReadPage(text, document);
    if (!read)
        return;
    const TLocationPageScan& scan = *read;
    if (scan.CharNameFound)
        FCharName = scan.CharName;
    FSidePanel->FollowSoulWarning(scan.SoulWarning);
    FPanels->ShowZone(scan.ZoneName, scan.CreatureName);
    RefreshActionStates();
}

void TMainWindow::KillRecorded(const TKillOutcome& outcome)
{
    // The player goes on hunting whatever happens to the files; a kill in trouble is told,
    // without a box that would stand in the way.
    // The lists show the kill already: the counts that hold it were published before.
    if (outcome.Warning.isEmpty())
        FSidePanel->ShowKillWarning(QString());
    else
        ShowKillWarning(outcome.Warning);
}

void TMainWindow::RunInStatusBar(const std::function<void()>& work)
{
    RunUserAction([this](const QString& error) { FStatusBar->showMessage(error); }, work);
}

void TMainWindow::ShowKillWarning(const QString& text)
{
    FStatusBar->showMessage(text);
    FSidePanel->ShowKillWarning(text);
}

void TMainWindow::ShowZone(const QString& zoneName, const QString& creatureName)
{
    FPanels->ShowZone(zoneName, creatureName);
}

void TMainWindow::OnPageCompleted(const QString& url, bool topDocument, quint64 loadId)
{
    const QString document = FBrowser->DocumentURL();
    const TPageClass page = ClassifyPage(url, document, SiteAddresses(*FSettings));
    if (page.ClearsCharacter)
        FCharName.clear();
    if (page.ShowsAddress)
        FBrowserBar->AddressBar().setText(url);

    if (FCubeRun->TakeAwaitedPage()) {
        ActInventoryListExecute();
        return;
    }

    switch (page.Kind) {
    case TPageKind::LocationPage:
        // The action states below still follow a page that could not be read.
        RunInStatusBar([&] {
            ReadLocationPage(FBrowser->CompletedPageText(), {url, loadId, topDocument});
        });
        break;
    case TPageKind::CharacterSelection:
        FPanels->ResetActiveZone(QStringLiteral("Character selection"));
        break;
    case TPageKind::StartPage:
        if (!FSettings->UserName.isEmpty() || !FSettings->Password.isEmpty())
            FBrowser->FillLoginForm(FSettings->UserName, FSettings->Password, document);
        [[fallthrough]];
    case TPageKind::SitePage:
        if (!FSettings->LazyZoneview)
            FPanels->ResetActiveZone(ActiveZoneListTitle);
        break;
    case TPageKind::Other:
        break;
    }
    RefreshActionStates();
}

template <class TDialog, class TFill, class... TArguments>
void TMainWindow::ShowModalDialog(TFill&& fill, TArguments&&... arguments)
{
    // The dialog is released before the focus returns, on every path.
    const auto focusBack = qScopeGuard([this] { FBrowser->FocusDocument(); });
    TDialog dialog(std::forward<TArguments>(arguments)..., this);
    fill(dialog);
    dialog.exec();
}

void TMainWindow::ActOptionsExecute()
{
    ShowModalDialog<TDlgPreferences>([](TDlgPreferences&) {}, *FSettings, FWorkspace.Service());
    RefreshActionStates();
    FPanels->FillShowCombo();
    FPanels->RefreshDataView();
}

void TMainWindow::ActPageSourceExecute()
{
    ShowModalDialog<TDlgPageSource>(
        [this](TDlgPageSource& dialog) { dialog.SetMemo(FBrowser->RootElementOuterHtml()); });
}

void TMainWindow::RestoreFinished(const TRestoreOutcome& outcome)
{
    // The panels took the restored counts as the service published them; the settings in
    // use are the restored ones by now (also after a restore that failed part-way), and the
    // window follows them. The journal's trouble stands beside the kills' warnings.
    if (!outcome.JournalNote.isEmpty())
        ShowKillWarning(outcome.JournalNote);
    RefreshActionStates();
    FPanels->FillShowCombo();
    FPanels->RefreshDataView();
}

bool TMainWindow::CubeRunActive() const
{
    return FCubeRun->Active();
}

void TMainWindow::ActInventoryListExecute()
{
    const QString& site = FSettings->SiteBaseURL;
    const QString inventory = CharacterPageURL(site, FCharName, QStringLiteral("/inventory/"));
    FCubeRun->ListInventory(
        FBrowser->DocumentURL(), inventory, [this] { return FBrowser->RootElementOuterHtml(); },
        site);
}
