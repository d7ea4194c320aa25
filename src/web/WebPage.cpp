#include "web/WebPage.h"

#include "widgets/PlainMessageBox.h"

#include <QRandomGenerator>
#include <QTimer>
#include <QWebEngineCertificateError>
#include <QWebEngineScript>
#include <QWebEngineScriptCollection>

namespace {

QString MakeToken()
{
    QRandomGenerator* random = QRandomGenerator::system();
    return QString::number(random->generate64(), 16) + QString::number(random->generate64(), 16);
}

// Runs in every frame that gets a document of its own, in an isolated world. A frame
// reports itself when its load event has run, which is after all of its own frames; frames
// that stay at about:blank get no injected script, so their parent reports them. The top
// document reports itself too, under a name of its own: the engine can leave out the load
// signals of a document that replaced another one still finishing.
QString ReporterSource(const QString& token)
{
    return QStringLiteral(R"((function () {
    var token = '%1';
    var documentId = Math.random().toString(36).slice(2) + Date.now().toString(36);
    window['%2'] = documentId;
    function report(kind, text) { console.log(token + ' ' + kind + ' ' + text); }
    function completed() {
        var frames = document.querySelectorAll('iframe, frame');
        for (var i = 0; i < frames.length; ++i) {
            try {
                var w = frames[i].contentWindow;
                if (w && w.location.href === 'about:blank')
                    report('frame', 'about:blank');
            } catch (e) {
            }
        }
        if (window !== window.top) {
            // A frame's first, empty document may get this script too when the engine is
            // slow: its parent reports it already.
            if (location.href !== 'about:blank')
                report('frame', location.href);
        }
        else
            report('top', documentId);
    }
    if (document.readyState === 'complete')
        completed();
    else
        window.addEventListener('load', completed);
})();)")
        .arg(token, QLatin1String(TWebPage::DocumentIdVariable));
}

} // namespace

TWebPage::TWebPage(QWebEngineProfile* profile, QObject* parent)
    : QWebEnginePage(profile, parent), FToken(MakeToken())
{
    QWebEngineScript reporter;
    reporter.setName(QStringLiteral("quillmoor-load-reporter"));
    reporter.setInjectionPoint(QWebEngineScript::DocumentCreation);
    reporter.setWorldId(QWebEngineScript::ApplicationWorld);
    reporter.setRunsOnSubFrames(true);
    reporter.setSourceCode(ReporterSource(FToken));
    scripts().insert(reporter);

    connect(this, &QWebEnginePage::certificateError, this, &TWebPage::OnCertificateError);
}

void TWebPage::SetSilent(bool silent)
{
    FSilent = silent;
}

void TWebPage::javaScriptConsoleMessage(JavaScriptConsoleMessageLevel level, const QString& message,
                                        int lineNumber, const QString& sourceID)
{
    // Called from inside the engine: nothing here may throw or wait.
    const QString prefix = FToken + u' ';
    if (message.startsWith(prefix)) {
        const QStringView report = QStringView(message).mid(prefix.size());
        if (report.startsWith(u"frame "))
            emit FrameCompleted(report.mid(6).toString());
        else if (report.startsWith(u"top "))
            emit TopDocumentCompleted(report.mid(4).toString());
        return;
    }
    if (!FSilent && level == ErrorMessageLevel && message.startsWith(u"Uncaught")) {
        const QString text = tr("A script on this page failed.\n\n%1\n\nLine %2 of %3")
                                 .arg(message)
                                 .arg(lineNumber)
                                 .arg(sourceID);
        QTimer::singleShot(0, this, [this, text] { ShowScriptError(text); });
    }
}

void TWebPage::ShowScriptError(const QString& text)
{
    ShowPlainMessage(nullptr, QMessageBox::Warning, tr("Script error"), text);
}

void TWebPage::OnCertificateError(const QWebEngineCertificateError& error)
{
    if (FSilent || !error.isOverridable()) {
        QWebEngineCertificateError(error).rejectCertificate();
        return;
    }
    // The question waits for the user, which must not happen inside the engine's call.
    QWebEngineCertificateError deferred(error);
    deferred.defer();
    QTimer::singleShot(0, this, [deferred]() mutable {
        const auto answer =
            ShowPlainMessage(nullptr, QMessageBox::Question, tr("Certificate error"),
                             tr("%1\n\n%2\n\nLoad the page anyway?")
                                 .arg(deferred.url().toString(), deferred.description()),
                             QMessageBox::Yes | QMessageBox::No, QMessageBox::No);
        if (answer == QMessageBox::Yes)
            deferred.acceptCertificate();
        else
            deferred.rejectCertificate();
    });
}
