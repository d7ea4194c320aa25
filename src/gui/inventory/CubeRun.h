#pragma once

#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QTimer>

#include <functional>
#include <utility>

class QWidget;
class TSettings;
class TDlgCubeProgress;
class TDlgInventory;

// The recycle run on an inventory page that the browser shows: reads the page, lets the
// player pick items, then requests the recycle link of each picked item, pausing CubeDelay
// milliseconds (200 to 5000) between two requests. The pauses are a timer, so commands keep
// working in the middle of a run; while a run is active a second one is not started.
class TCubeRun : public QObject
{
    Q_OBJECT

public:
    // navigate requests a URL in the browser; focusPageWindow hands the keyboard focus back to
    // the page; showStatus tells the player how the run goes (the owner's status bar).
    TCubeRun(QWidget* owner, TSettings& config, std::function<void(const QString&)> navigate,
             std::function<void()> focusPageWindow, std::function<void(const QString&)> showStatus);
    ~TCubeRun() override;
    TCubeRun(const TCubeRun&) = delete;
    TCubeRun& operator=(const TCubeRun&) = delete;

    // Shows the inventory dialog for pageText (modal) and, when links were chosen, sends the
    // first one; the others follow from the timer. siteRoot is the site base URL without its
    // final "/". Does nothing while a run is active.
    void Start(const QString& pageText, const QString& siteRoot);
    // The inventory list in its two steps. With the top document (documentUrl) on the
    // character's inventory page (inventoryUrl) the run starts on that page's text, asked of
    // pageText only then; otherwise the browser goes there and the list waits for the next
    // completed page (TakeAwaitedPage). siteBaseUrl is the site base URL of the settings.
    // Nothing while a run is active: the browser would leave the page the run works on.
    void ListInventory(const QString& documentUrl, const QString& inventoryUrl,
                       const std::function<QString()>& pageText, const QString& siteBaseUrl);
    // True while the list waits for its page.
    bool InventoryAwaited() const { return FInventoryAwaited; }
    // For each completed page: true, once, when the list waited for one; the caller then asks
    // for the list again.
    bool TakeAwaitedPage() { return std::exchange(FInventoryAwaited, false); }
    // True from the start of a run to its end, so the caller can leave the browser alone.
    bool Active() const { return FActive; }
    // Ends the run before its next request: its dialog is cancelled, its pause cut short.
    void Stop();
    // The browser could not load url. When it is the link just sent, the run stops there:
    // the items after it may depend on what that page would have done.
    void PageFailed(const QString& url);

    // What the status bar says while the run goes on, after a stop and after a failed link.
    static QString StatusText(int sent, int count);
    static QString DoneText(int count);
    static QString StoppedText(int sent, int count);
    static QString FailedText(const QString& item, int sent, int count);

signals:
    // The run is over: all links sent, stopped, failed or cancelled in the dialog.
    void Finished();

private:
    // Shows the dialog and takes the chosen links; false when the page lists no items.
    bool ChooseLinks(const QString& pageText, int& maxCharges);
    void SendNext();
    void End(const QString& status);

    QPointer<QWidget> FOwner;
    bool FHasOwner = false;
    TSettings& FSettings;
    std::function<void(const QString&)> FNavigate;
    std::function<void()> FFocusPageWindow;
    std::function<void(const QString&)> FShowStatus;

    bool FActive = false;
    bool FInventoryAwaited = false;
    bool FStopRequested = false;
    QPointer<TDlgInventory> FDialog;
    QPointer<TDlgCubeProgress> FProgress;
    QTimer FPause;
    QString FSiteRoot;
    QStringList FUrls;
    // The item name of each link, for telling which one failed.
    QStringList FNames;
    int FSent = 0;
};
