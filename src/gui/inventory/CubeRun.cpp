#include "gui/inventory/CubeRun.h"

#include "core/data/Config.h"
#include "core/site/InventoryPage.h"
#include "gui/inventory/DlgCubeProgress.h"
#include "gui/inventory/DlgInventory.h"

#include <QElapsedTimer>
#include <QEventLoop>
#include <QPointer>
#include <QTimer>

#include <algorithm>

namespace {

bool RunActive = false;
bool StopRequested = false;
// What the run waits on at the moment, so that a stop reaches it at once.
QPointer<QEventLoop> CurrentPause;
QPointer<QDialog> CurrentDialog;

// The preferences accept only this range; a hand-edited file may hold anything.
constexpr int MinCubeDelay = 200;
constexpr int MaxCubeDelay = 5000;

class TRunGuard
{
public:
    TRunGuard()
    {
        RunActive = true;
        StopRequested = false;
    }
    ~TRunGuard()
    {
        RunActive = false;
        StopRequested = false;
    }
    TRunGuard(const TRunGuard&) = delete;
    TRunGuard& operator=(const TRunGuard&) = delete;
};

// Windows are freed by the run, unless their owner has already taken them with it.
template <class T> class TOwnedWindow
{
public:
    explicit TOwnedWindow(T* window) : FWindow(window) {}
    ~TOwnedWindow() { delete FWindow.data(); }
    TOwnedWindow(const TOwnedWindow&) = delete;
    TOwnedWindow& operator=(const TOwnedWindow&) = delete;
    T* operator->() const { return FWindow.data(); }
    explicit operator bool() const { return !FWindow.isNull(); }

private:
    QPointer<T> FWindow;
};

// Waits until clock shows ms on a timer, handling events meanwhile so the windows stay
// responsive. False when the run is to end instead: it was stopped, or the application is
// quitting, when every event loop returns at once (waiting in one then would only spin).
bool WaitUntil(const QElapsedTimer& clock, int ms)
{
    if (StopRequested)
        return false;
    const qint64 left = ms - clock.elapsed();
    if (left > 0) {
        QEventLoop loop;
        QTimer timer;
        timer.setSingleShot(true);
        timer.setTimerType(Qt::PreciseTimer);
        QObject::connect(&timer, &QTimer::timeout, &loop, [&loop] { loop.exit(0); });
        CurrentPause = &loop;
        timer.start(int(left));
        if (loop.exec() != 0)
            return false;
    }
    return !StopRequested;
}

// The player's choice of recycle links, empty when the dialog was cancelled.
QStringList ChooseLinks(QWidget* owner, TConfig& config, const TInvItemList& items, int curCharges,
                        int maxCharges)
{
    QStringList urls;
    {
        auto* window = new TDlgInventory(owner);
        CurrentDialog = window;
        TOwnedWindow<TDlgInventory> dialog(window);
        dialog->SetConfig(&config);
        dialog->SetItemList(&items);
        dialog->SetUrls(&urls);
        dialog->SetCubeCurCharges(curCharges);
        dialog->SetCubeMaxCharges(maxCharges);
        dialog->FDoUpdate();
        dialog->exec();
    }
    return urls;
}

} // namespace

bool CubeRecyclingActive()
{
    return RunActive;
}

void StopCubeRecycling()
{
    if (!RunActive)
        return;
    StopRequested = true;
    if (CurrentDialog)
        CurrentDialog->reject();
    if (CurrentPause)
        CurrentPause->exit(1);
}

void RunCubeRecycling(QWidget* owner, TConfig& config, const QString& pageText,
                      const QString& siteRoot, const std::function<void(const QString&)>& navigate,
                      const std::function<void()>& focusPageWindow)
{
    // The pauses below handle events, and with them a second start of the command. That run
    // would read a page the first one is still changing and send its requests in between.
    if (RunActive)
        return;
    const TRunGuard guard;

    TInvItemList items;
    int curCharges = 0;
    int maxCharges = 0;
    if (!ReadInventoryPage(pageText, items, curCharges, maxCharges))
        return;
    const QPointer<QWidget> ownerAlive(owner);
    const QStringList urls = ChooseLinks(owner, config, items, curCharges, maxCharges);
    // The browser belongs to the owner: once the owner is gone nothing is left to drive.
    if ((owner && !ownerAlive) || StopRequested)
        return;
    focusPageWindow();
    if (maxCharges <= 0)
        return;

    const int count = int(urls.size());
    TOwnedWindow<TDlgCubeProgress> progress(count > 2 ? new TDlgCubeProgress(owner) : nullptr);
    if (progress) {
        progress->SetMaxValue(count);
        progress->SetCurValue(0);
        progress->show();
    }
    const int delay = std::clamp(config.CubeDelay, MinCubeDelay, MaxCubeDelay);
    for (int i = 0; i < count; ++i) {
        if ((owner && !ownerAlive) || StopRequested)
            return;
        navigate(siteRoot + urls.at(i));
        if (i == count - 1)
            break;
        QElapsedTimer clock;
        clock.start();
        if (progress)
            progress->SetCurValue(i + 1);
        if (!WaitUntil(clock, delay))
            return;
    }
}
