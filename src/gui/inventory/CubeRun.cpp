#include "gui/inventory/CubeRun.h"

#include "core/settings/Settings.h"
#include "core/site/InventoryPage.h"
#include "core/site/SiteUrl.h"
#include "core/text/AsciiText.h"
#include "gui/inventory/DlgCubeProgress.h"
#include "gui/inventory/DlgInventory.h"
#include "widgets/UserAction.h"

#include <QUrl>

#include <algorithm>

namespace {

// The preferences accept only this range; a hand-edited file may hold anything.
constexpr int MinCubeDelay = 200;
constexpr int MaxCubeDelay = 5000;

} // namespace

TCubeRun::TCubeRun(QWidget* owner, TSettings& config, std::function<void(const QString&)> navigate,
                   std::function<void()> focusPageWindow,
                   std::function<void(const QString&)> showStatus)
    : FOwner(owner), FHasOwner(owner != nullptr), FSettings(config), FNavigate(std::move(navigate)),
      FFocusPageWindow(std::move(focusPageWindow)), FShowStatus(std::move(showStatus))
{
    FPause.setSingleShot(true);
    FPause.setTimerType(Qt::PreciseTimer);
    // The next request is sent from the event loop: what it raises is told like a command's.
    connect(&FPause, &QTimer::timeout, this,
            [this] { RunUserAction(FOwner, [this] { SendNext(); }); });
}

TCubeRun::~TCubeRun()
{
    delete FDialog.data();
    delete FProgress.data();
}

QString TCubeRun::StatusText(int sent, int count)
{
    return tr("Recycling: %1 of %2 sent").arg(sent).arg(count);
}

QString TCubeRun::DoneText(int count)
{
    return tr("Recycling done: %1 of %1 sent").arg(count);
}

QString TCubeRun::StoppedText(int sent, int count)
{
    return tr("Recycling stopped: %1 of %2 sent").arg(sent).arg(count);
}

QString TCubeRun::FailedText(const QString& item, int sent, int count)
{
    return tr("Recycling stopped: the page of \"%1\" did not load; %2 of %3 sent")
        .arg(item)
        .arg(sent)
        .arg(count);
}

bool TCubeRun::ChooseLinks(const QString& pageText, int& maxCharges)
{
    TInvItemList items;
    int curCharges = 0;
    maxCharges = 0;
    if (!ReadInventoryPage(pageText, items, curCharges, maxCharges))
        return false;
    // The owner may take the dialog with it while it is open; a pointer that follows it
    // keeps the run from freeing it twice.
    const QPointer<TDlgInventory> dialog = new TDlgInventory(FSettings, items, FUrls, FOwner);
    FDialog = dialog;
    dialog->SetCubeCurCharges(curCharges);
    dialog->SetCubeMaxCharges(maxCharges);
    dialog->UpdateSelection();
    dialog->exec();
    delete dialog.data();
    for (const QString& url : std::as_const(FUrls)) {
        QString name;
        for (int i = 0; i < items.Count() && name.isEmpty(); ++i)
            if (items.Items(i).RecycleUrl == url)
                name = items.Items(i).Name;
        FNames << name;
    }
    return true;
}

void TCubeRun::ListInventory(const QString& documentUrl, const QString& inventoryUrl,
                             const std::function<QString()>& pageText, const QString& siteBaseUrl)
{
    if (FActive)
        return;
    // The page is read only when the top document itself is the inventory page, and with it
    // a page of the game site.
    if (!SameTextAscii(EngineUrlForm(documentUrl), EngineUrlForm(inventoryUrl))) {
        FInventoryAwaited = true;
        FNavigate(inventoryUrl);
        FFocusPageWindow();
        return;
    }
    QString siteRoot = siteBaseUrl;
    if (siteRoot.endsWith(u'/'))
        siteRoot.chop(1);
    Start(pageText(), siteRoot);
}

void TCubeRun::Start(const QString& pageText, const QString& siteRoot)
{
    // The pauses let commands through, and with them a second start of the command. That
    // run would read a page the first one is still changing and send its requests in between.
    if (FActive)
        return;
    FActive = true;
    FStopRequested = false;
    FSiteRoot = siteRoot;
    FUrls.clear();
    FNames.clear();
    FSent = 0;

    int maxCharges = 0;
    const bool shown = ChooseLinks(pageText, maxCharges);
    // The browser belongs to the owner: once the owner is gone nothing is left to drive.
    if (!shown || (FHasOwner && !FOwner) || FStopRequested) {
        FUrls.clear();
        End(QString());
        return;
    }
    FFocusPageWindow();
    if (maxCharges <= 0 || FUrls.isEmpty()) {
        FUrls.clear();
        End(QString());
        return;
    }
    if (FUrls.size() > 2) {
        FProgress = new TDlgCubeProgress(FOwner);
        ConnectUserAction(FProgress.data(), &TDlgCubeProgress::StopRequested, FProgress.data(),
                          [this] { Stop(); });
        FProgress->SetMaxValue(int(FUrls.size()));
        FProgress->SetCurValue(0);
        FProgress->show();
    }
    SendNext();
}

void TCubeRun::SendNext()
{
    if ((FHasOwner && !FOwner) || FStopRequested) {
        End(QString());
        return;
    }
    const int count = int(FUrls.size());
    FNavigate(FSiteRoot + FUrls.at(FSent));
    ++FSent;
    if (FSent == count) {
        // Nothing is waited for after the last request: the window goes at once.
        End(DoneText(count));
        return;
    }
    if (FProgress)
        FProgress->SetCurValue(FSent);
    FShowStatus(StatusText(FSent, count));
    FPause.start(std::clamp(FSettings.CubeDelay, MinCubeDelay, MaxCubeDelay));
}

void TCubeRun::Stop()
{
    if (!FActive)
        return;
    FStopRequested = true;
    if (FDialog) {
        // The run goes on behind the dialog's own loop and ends when it returns.
        FDialog->reject();
        return;
    }
    End(StoppedText(FSent, int(FUrls.size())));
}

void TCubeRun::PageFailed(const QString& url)
{
    if (FSent == 0 || QUrl(url) != QUrl(FSiteRoot + FUrls.at(FSent - 1)))
        return;
    const QString status = FailedText(FNames.value(FSent - 1), FSent, int(FUrls.size()));
    if (FActive)
        End(status);
    else
        FShowStatus(status);
}

void TCubeRun::End(const QString& status)
{
    FPause.stop();
    delete FProgress.data();
    const bool wasActive = FActive;
    FActive = false;
    FStopRequested = false;
    if (!status.isEmpty() && (!FHasOwner || FOwner))
        FShowStatus(status);
    if (wasActive)
        emit Finished();
}
