#pragma once

#include <QString>
#include <QWebEnginePage>

class QWebEngineCertificateError;
class QWebEngineProfile;

// The page behind TWebBrowser: injects the reporter that tells when a document of any frame
// has finished loading, and keeps the browser's own dialogs out in silent mode.
class TWebPage : public QWebEnginePage
{
    Q_OBJECT

public:
    TWebPage(QWebEngineProfile* profile, QObject* parent);

    // Where the reporter keeps, in its isolated world, the id it gave the frame's document.
    static constexpr const char* DocumentIdVariable = "quillmoorDocumentId";

    void SetSilent(bool silent);
    bool Silent() const { return FSilent; }

signals:
    // A frame's document (never the top document's: that one comes with the load signals)
    // finished loading. Raised from inside the engine's callback: connect queued.
    void FrameCompleted(const QString& url);
    // The top document, known by the id its reporter gave it, ran its load event. Raised from
    // inside the engine's callback: connect queued.
    void TopDocumentCompleted(const QString& documentId);

protected:
    void javaScriptConsoleMessage(JavaScriptConsoleMessageLevel level, const QString& message,
                                  int lineNumber, const QString& sourceID) override;

private:
    void OnCertificateError(const QWebEngineCertificateError& error);
    void ShowScriptError(const QString& text);

    // Only console messages that begin with this count as reports. It is made anew for every
    // page and lives only inside the isolated world, where no page script can read it.
    QString FToken;
    bool FSilent = false;
};
