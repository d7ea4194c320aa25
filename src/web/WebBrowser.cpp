#include "web/WebBrowser.h"

#include "core/Error.h"
#include "core/text/AsciiText.h"
#include "core/text/PercentDecoding.h"
#include "web/HtmlSerializer.h"
#include "web/WebPage.h"

#include <QAction>
#include <QApplication>
#include <QContextMenuEvent>
#include <QEventLoop>
#include <QJsonArray>
#include <QJsonDocument>
#include <QMenu>
#include <QPointer>
#include <QTimer>
#include <QWebEngineLoadingInfo>
#include <QWebEngineProfile>
#include <QWebEngineScript>

#include <csignal>
#include <functional>
#include <memory>
#include <optional>
#include <sys/types.h>
#include <utility>
#include <vector>

namespace {

const QString JavaScriptScheme = QStringLiteral("javascript:");

QString UrlText(const QUrl& url)
{
    return url.toString(QUrl::FullyEncoded);
}

// One call into the page. The engine may answer after the wait has given up; the answer
// then lands here and nowhere else, as the waiting function's frame is gone.
struct TCallState
{
    bool Answered = false;
    QVariant Result;
    QPointer<QEventLoop> Loop;
};

const char* const RootElementScript = R"((function () {
    var element = document.body;
    if (!element)
        return false;
    while (element.parentElement)
        element = element.parentElement;
    return element.outerHTML;
})())";

// The page text together with the URL of the document it was taken from, in one answer, so
// that a test of the URL holds for that very text, and the id the reporter gave that
// document (none on the engine's own pages, which get no injected script).
const char* const DocumentProbeScript =
    R"([location.href, %1, typeof window['%2'] === 'string' ? window['%2'] : ''])";

const char* const FillLoginScript = R"((function (userName, password, documentUrl) {
    // The top document may have changed since its URL was checked.
    if (location.href !== documentUrl)
        return 0;
    var filled = 0;
    var forms = document.forms;
    for (var f = 0; f < forms.length && filled < 2; ++f) {
        var elements = forms[f].elements;
        for (var i = 0; i < elements.length && filled < 2; ++i) {
            var element = elements[i];
            if (element.tagName !== 'INPUT')
                continue;
            if (element.id === 'login-username') {
                element.value = userName;
                ++filled;
            } else if (element.id === 'login-password') {
                element.value = password;
                ++filled;
            }
        }
    }
    return filled;
}).apply(null, %1))";

// The engine's answer to the root element script as page text.
QString PageTextOf(const QVariant& answer)
{
    if (!answer.isValid())
        throw TError(TWebBrowser::tr("The page could not run the browser's request."));
    if (answer.typeId() != QMetaType::QString)
        throw TError(TWebBrowser::tr("The page has no body element."));
    return RewriteOuterHtml(answer.toString());
}

} // namespace

class TWebBrowser::TImpl
{
public:
    explicit TImpl(TWebBrowser* owner) : FOwner(owner) {}

    void CheckCallable();
    QVariant Call(const QString& script);
    // reporter: the document whose own report this is, if it is one; the completion then
    // stands only while that document is still the one shown.
    void ReportCompleted(const QString& url, bool topDocument, const QString& reporter = {});
    void EmitCompleted(const QString& url, bool topDocument, quint64 load, const QVariant& probe,
                       const QString& reporter);
    void OnLoadingChanged(const QWebEngineLoadingInfo& info);
    bool PageHung();
    void LeavePage(const std::function<void()>& navigation);
    void OnRenderProcessTerminated(QWebEnginePage::RenderProcessTerminationStatus status);

    TWebBrowser* FOwner;
    // Calls whose wait ran out. While one of them is still unanswered the page's process is
    // taken as hung: further calls fail at once, and leaving the page ends that process,
    // since a hung process would never take the next page of the same site either.
    std::vector<std::shared_ptr<TCallState>> FAbandoned;
    std::function<void()> FNavigationAfterEnd;
    // The page text taken for the completion being reported, so that handlers read it
    // without waiting on the engine (calls waited for inside a handler can go unanswered).
    // It stands only until the next load starts.
    struct TPageText
    {
        QString DocumentUrl;
        QVariant Result;
        // The load the completion belongs to.
        quint64 Load = 0;
        // Still that load's document when the text came back.
        bool Current = false;
    };
    std::optional<TPageText> FCompletedPageText;
    quint64 FLoadsStarted = 0;
    // The top document last reported as completed, and the load it was reported for: a
    // document comes with two reports (the engine's load signals and its own reporter), of
    // which the first stands.
    QString FLastTopDocument;
    quint64 FLastTopLoad = 0;
    std::unique_ptr<QWebEngineProfile> FOwnProfile;
    TWebPage* FPage = nullptr;
    int FCallTimeout = 5000;
    // A crashed renderer is given one more try at its page; a page that crashes it again is
    // left as it is until a load succeeds.
    bool FReloadedAfterCrash = false;
    // Stands in for the engine's own "View page source", which opens a window nobody made.
    QAction* FViewSource = nullptr;
};

void TWebBrowser::TImpl::CheckCallable()
{
    if (!FOwner->HasDocument())
        throw TError(tr("The browser holds no document."));
    if (PageHung())
        throw TError(tr("The page is not responding."));
}

QVariant TWebBrowser::TImpl::Call(const QString& script)
{
    CheckCallable();
    auto state = std::make_shared<TCallState>();
    FPage->runJavaScript(script, QWebEngineScript::ApplicationWorld,
                         [state](const QVariant& result) {
                             state->Answered = true;
                             state->Result = result;
                             if (state->Loop)
                                 state->Loop->quit();
                         });
    if (!state->Answered) {
        QEventLoop loop;
        QTimer limit;
        limit.setSingleShot(true);
        QObject::connect(&limit, &QTimer::timeout, &loop, &QEventLoop::quit);
        state->Loop = &loop;
        limit.start(FCallTimeout);
        loop.exec(QEventLoop::ExcludeUserInputEvents);
    }
    if (!state->Answered) {
        FAbandoned.push_back(state);
        throw TError(tr("The page did not answer within %1 ms.").arg(FCallTimeout));
    }
    if (!state->Result.isValid())
        throw TError(tr("The page could not run the browser's request."));
    return state->Result;
}

// A call into the page that is waited for in a nested loop can go unanswered, above all
// inside a completion's handler and when the next navigation overtakes the page; so every
// completion is announced from the answer of an asynchronous call that takes the page text
// on the way. The answer arrives inside the engine, where a handler's error would end the
// program, hence the queued emit.
void TWebBrowser::TImpl::ReportCompleted(const QString& url, bool topDocument,
                                         const QString& reporter)
{
    QPointer<TWebBrowser> owner = FOwner;
    const quint64 load = FLoadsStarted;
    FPage->runJavaScript(
        QString::fromUtf8(DocumentProbeScript)
            .arg(QString::fromUtf8(RootElementScript), QLatin1String(TWebPage::DocumentIdVariable)),
        QWebEngineScript::ApplicationWorld,
        [owner, url, topDocument, load, reporter](const QVariant& probe) {
            if (!owner)
                return;
            QMetaObject::invokeMethod(
                owner.data(),
                [owner, url, topDocument, load, probe, reporter] {
                    if (owner)
                        owner->FImpl->EmitCompleted(url, topDocument, load, probe, reporter);
                },
                Qt::QueuedConnection);
        });
}

void TWebBrowser::TImpl::EmitCompleted(const QString& url, bool topDocument, quint64 load,
                                       const QVariant& probe, const QString& reporter)
{
    const QVariantList answer = probe.toList();
    const QString document = answer.value(2).toString();
    // A document's own report that reached its successor: that one reports itself.
    if (!reporter.isEmpty() && document != reporter)
        return;
    if (topDocument && !document.isEmpty()) {
        if (document == FLastTopDocument)
            return;
        // A document that took the place of one already reported, with no load of its own
        // announced by the engine (a navigation that overtook a page still finishing): it
        // is a load all the same.
        if (load == FLoadsStarted && load == FLastTopLoad) {
            ++FLoadsStarted;
            load = FLoadsStarted;
        }
        // Only a report that holds the current document counts for it; any other leaves it
        // to the document's other report.
        if (load == FLoadsStarted) {
            FLastTopDocument = document;
            FLastTopLoad = load;
        }
    }
    // A load started since the probe was sent may have put another document in its place
    // (a page that replaces itself as it loads): the text is then nobody's for certain.
    TPageText taken{answer.value(0).toString(), answer.value(1), FLoadsStarted,
                    load == FLoadsStarted};
    // Completions nest (a handler may wait while the next page completes): each handler
    // sees its own page text, and the outer one gets back its own, if still current.
    struct TRestore
    {
        TImpl& Impl;
        std::optional<TPageText> Outer;
        ~TRestore() { Impl.FCompletedPageText = std::move(Outer); }
    } restore{*this, std::exchange(FCompletedPageText, std::move(taken))};
    emit FOwner->PageCompleted(url, topDocument, load);
}

void TWebBrowser::TImpl::OnLoadingChanged(const QWebEngineLoadingInfo& info)
{
    switch (info.status()) {
    case QWebEngineLoadingInfo::LoadStartedStatus:
        ++FLoadsStarted;
        emit FOwner->StatusTextChanged(tr("Opening page %1...").arg(UrlText(info.url())));
        break;
    case QWebEngineLoadingInfo::LoadSucceededStatus:
        FReloadedAfterCrash = false;
        ReportCompleted(UrlText(info.url()), true);
        emit FOwner->StatusTextChanged(tr("Done"));
        break;
    case QWebEngineLoadingInfo::LoadFailedStatus:
        emit FOwner->LoadFailed(UrlText(info.url()));
        // The engine shows its error page: a document that completed, as far as the
        // handlers are concerned.
        ReportCompleted(UrlText(info.url()), true);
        emit FOwner->StatusTextChanged(info.errorString());
        break;
    case QWebEngineLoadingInfo::LoadStoppedStatus:
        // Stopped or overtaken by another navigation: the document may never have changed,
        // so nothing is reported as completed.
        emit FOwner->StatusTextChanged(tr("Done"));
        break;
    }
}

bool TWebBrowser::TImpl::PageHung()
{
    std::erase_if(FAbandoned,
                  [](const std::shared_ptr<TCallState>& call) { return call->Answered; });
    return !FAbandoned.empty();
}

void TWebBrowser::TImpl::LeavePage(const std::function<void()>& navigation)
{
    const qint64 process = FPage->renderProcessPid();
    if (!PageHung() || process <= 0) {
        navigation();
        return;
    }
    // A navigation started before the engine has seen the process go would be lost with it.
    FNavigationAfterEnd = navigation;
    if (::kill(static_cast<pid_t>(process), SIGKILL) != 0) {
        FNavigationAfterEnd = nullptr;
        navigation();
    }
}

void TWebBrowser::TImpl::OnRenderProcessTerminated(
    QWebEnginePage::RenderProcessTerminationStatus status)
{
    FAbandoned.clear();
    if (const std::function<void()> navigation = std::exchange(FNavigationAfterEnd, nullptr)) {
        // Ended on purpose, to leave a hung page.
        navigation();
        return;
    }
    if (status == QWebEnginePage::NormalTerminationStatus)
        return;
    if (FReloadedAfterCrash) {
        emit FOwner->StatusTextChanged(tr("The page crashed the browser again; it was not "
                                          "reloaded."));
        return;
    }
    FReloadedAfterCrash = true;
    emit FOwner->StatusTextChanged(tr("The page crashed the browser; it is loaded again."));
    FOwner->reload();
}

TWebBrowser::TWebBrowser(QWebEngineProfile* profile, QWidget* parent)
    : QWebEngineView(parent), FImpl(std::make_unique<TImpl>(this))
{
    if (!profile) {
        FImpl->FOwnProfile = std::make_unique<QWebEngineProfile>();
        profile = FImpl->FOwnProfile.get();
    }
    FImpl->FPage = new TWebPage(profile, this);
    setPage(FImpl->FPage);

    connect(
        FImpl->FPage, &TWebPage::FrameCompleted, this,
        [this](const QString& url) { FImpl->ReportCompleted(url, false); }, Qt::QueuedConnection);
    connect(
        FImpl->FPage, &TWebPage::TopDocumentCompleted, this,
        [this](const QString& document) {
            if (document != FImpl->FLastTopDocument)
                FImpl->ReportCompleted(UrlText(FImpl->FPage->url()), true, document);
        },
        Qt::QueuedConnection);
    connect(FImpl->FPage, &QWebEnginePage::loadingChanged, this,
            [this](const QWebEngineLoadingInfo& info) { FImpl->OnLoadingChanged(info); });
    connect(FImpl->FPage, &QWebEnginePage::linkHovered, this, &TWebBrowser::StatusTextChanged);
    connect(FImpl->FPage, &QWebEnginePage::urlChanged, this,
            [this](const QUrl& url) { emit NavigationCompleted(UrlText(url)); });
    connect(FImpl->FPage, &QWebEnginePage::titleChanged, this, &TWebBrowser::PropertyChanged);
    connect(
        FImpl->FPage, &QWebEnginePage::renderProcessTerminated, this,
        [this](QWebEnginePage::RenderProcessTerminationStatus status) {
            FImpl->OnRenderProcessTerminated(status);
        },
        Qt::QueuedConnection);
    FImpl->FViewSource = new QAction(tr("View page source"), this);
    FImpl->FViewSource->setObjectName(QStringLiteral("ActViewPageSource"));
    connect(FImpl->FViewSource, &QAction::triggered, this, &TWebBrowser::PageSourceRequested);
    // A page of another site is drawn by a new render widget; the old one is hidden while it
    // holds the focus, which Qt then passes on to the next widget of the window. The page
    // had the focus, so it gets it back once the new widget stands in.
    connect(qApp, &QApplication::focusChanged, this, [this](QWidget* old, QWidget*) {
        if (old && old != this && isAncestorOf(old) && old->isHidden())
            QTimer::singleShot(0, this, [this] { setFocus(Qt::OtherFocusReason); });
    });
}

TWebBrowser::~TWebBrowser()
{
    // A page must be gone before the profile it was made with.
    delete FImpl->FPage;
    FImpl->FPage = nullptr;
}

void TWebBrowser::Navigate(const QString& url)
{
    if (SameTextAscii(QStringView(url).left(JavaScriptScheme.size()), JavaScriptScheme)) {
        // As in a browser's address bar: percent escapes are decoded, and the script runs
        // among the page's own scripts, so it reaches the page's functions.
        const QString script =
            DecodeValidPercentEscapes(QStringView(url).mid(JavaScriptScheme.size()));
        FImpl->FPage->runJavaScript(script, QWebEngineScript::MainWorld);
        return;
    }
    FImpl->LeavePage([this, url] { FImpl->FPage->load(QUrl(url)); });
}

void TWebBrowser::GoBack()
{
    FImpl->LeavePage([this] { back(); });
}

void TWebBrowser::GoForward()
{
    FImpl->LeavePage([this] { forward(); });
}

void TWebBrowser::Refresh()
{
    FImpl->LeavePage([this] { reload(); });
}

void TWebBrowser::Stop()
{
    stop();
}

void TWebBrowser::SetSilent(bool silent)
{
    FImpl->FPage->SetSilent(silent);
}

QString TWebBrowser::LocationURL() const
{
    return UrlText(FImpl->FPage->url());
}

bool TWebBrowser::HasDocument() const
{
    return !FImpl->FPage->url().isEmpty();
}

void TWebBrowser::FocusDocument()
{
    if (HasDocument())
        setFocus(Qt::OtherFocusReason);
}

QString TWebBrowser::RootElementOuterHtml()
{
    const auto& taken = FImpl->FCompletedPageText;
    return PageTextOf(taken && taken->Load == FImpl->FLoadsStarted
                          ? taken->Result
                          : FImpl->Call(QString::fromUtf8(RootElementScript)));
}

TPageRead TWebBrowser::CompletedPageText() const
{
    const auto& taken = FImpl->FCompletedPageText;
    if (!taken)
        throw TError(tr("No page has completed."));
    return {PageTextOf(taken->Result), taken->Current ? taken->Load : 0};
}

QString TWebBrowser::DocumentURL() const
{
    const auto& taken = FImpl->FCompletedPageText;
    if (taken && taken->Load == FImpl->FLoadsStarted)
        return taken->DocumentUrl;
    return LocationURL();
}

void TWebBrowser::FillLoginForm(const QString& userName, const QString& password,
                                const QString& documentUrl)
{
    FImpl->CheckCallable();
    const QByteArray arguments =
        QJsonDocument(QJsonArray{userName, password, documentUrl}).toJson(QJsonDocument::Compact);
    // Not waited for: it runs before any later call into the page, and a handler that
    // waited here could wait in vain.
    FImpl->FPage->runJavaScript(
        QString::fromUtf8(FillLoginScript).arg(QString::fromUtf8(arguments)),
        QWebEngineScript::ApplicationWorld);
}

void TWebBrowser::KeepWorkingEntries(QMenu& menu) const
{
    // These open windows, tabs or downloads that the program never makes, so they would do
    // nothing at all.
    static constexpr QWebEnginePage::WebAction DeadEnds[] = {
        QWebEnginePage::SavePage,
        QWebEnginePage::OpenLinkInNewWindow,
        QWebEnginePage::OpenLinkInNewTab,
        QWebEnginePage::OpenLinkInNewBackgroundTab,
        QWebEnginePage::DownloadLinkToDisk,
        QWebEnginePage::DownloadImageToDisk,
        QWebEnginePage::DownloadMediaToDisk,
        QWebEnginePage::InspectElement,
    };
    for (QWebEnginePage::WebAction action : DeadEnds)
        menu.removeAction(pageAction(action));
    if (QAction* viewSource = pageAction(QWebEnginePage::ViewSource);
        menu.actions().contains(viewSource)) {
        menu.insertAction(viewSource, FImpl->FViewSource);
        menu.removeAction(viewSource);
    }
    // A separator left at an end or beside another says nothing.
    const QList<QAction*> actions = menu.actions();
    QAction* previous = nullptr;
    for (QAction* action : actions) {
        if (action->isSeparator() && (!previous || previous->isSeparator()))
            menu.removeAction(action);
        else
            previous = action;
    }
    if (previous && previous->isSeparator())
        menu.removeAction(previous);
}

void TWebBrowser::contextMenuEvent(QContextMenuEvent* event)
{
    QMenu* menu = createStandardContextMenu();
    KeepWorkingEntries(*menu);
    menu->setAttribute(Qt::WA_DeleteOnClose, true);
    menu->popup(event->globalPos());
}

void TWebBrowser::SetCallTimeout(int milliseconds)
{
    FImpl->FCallTimeout = milliseconds;
}
