#pragma once

#include "core/counting/KillRecorder.h"

#include <QString>
#include <QWebEngineView>

#include <memory>

class QMenu;
class QWebEngineProfile;

// The embedded browser: Qt WebEngine behind the few operations and events the program
// uses. Calls into the page wait in a nested event loop with a time limit and raise TError
// when the page does not answer.
class TWebBrowser : public QWebEngineView
{
    Q_OBJECT

public:
    // profile: the browser storage to use; nullptr gives an off-the-record profile of the
    // browser's own (tests, so parallel runs never share cookies).
    explicit TWebBrowser(QWebEngineProfile* profile = nullptr, QWidget* parent = nullptr);
    ~TWebBrowser() override;

    // A URL that begins with "javascript:" runs the rest as script in the loaded page;
    // anything else is loaded exactly as given.
    void Navigate(const QString& url);
    void GoBack();
    void GoForward();
    void Refresh();
    void Stop();
    // No dialogs of the browser's own; the page's alert and confirm still show.
    void SetSilent(bool silent);

    QString LocationURL() const;
    bool HasDocument() const;
    void FocusDocument();

    // The page text: the root element (found from the body upwards) of the top document,
    // serialised with tag names in capitals and simple attribute values unquoted.
    QString RootElementOuterHtml();
    // The page text taken for the completion being reported, without a call into the page,
    // with the load it was read for: 0 when the top document was replaced before the text
    // came back, as it may then be the next document's. Raises TError outside a completion's
    // handler and for a document without a body.
    TPageRead CompletedPageText() const;
    // The URL of the top document whose page text RootElementOuterHtml gives, as the page
    // itself tells it: inside a completion's handler that of the document the text was
    // taken from, whichever document (maybe a frame) the event named.
    QString DocumentURL() const;
    // Fills the game's login fields of the top document, provided that document's URL is
    // still documentUrl (as DocumentURL gave it); nothing is submitted.
    void FillLoginForm(const QString& userName, const QString& password,
                       const QString& documentUrl);

    // Time limit of one call into the page, in milliseconds.
    void SetCallTimeout(int milliseconds);

    // Takes out of the page's context menu the entries that would do nothing here; "View
    // page source" becomes the program's own page source window (PageSourceRequested).
    void KeepWorkingEntries(QMenu& menu) const;

signals:
    // Once for every document that finished loading, frames first, the top document last.
    // loadId numbers the loads of the top document (from 1): a frame's document belongs to
    // the load of the top document it was loaded in.
    void PageCompleted(const QString& url, bool topDocument, quint64 loadId);
    void StatusTextChanged(const QString& text);
    // The top document or a frame could not be loaded (the engine then shows its error page,
    // which is reported as completed as well).
    void LoadFailed(const QString& url);
    // The context menu's "View page source" was chosen.
    void PageSourceRequested();
    void NavigationCompleted(const QString& url);
    void PropertyChanged();

protected:
    void contextMenuEvent(QContextMenuEvent* event) override;

private:
    class TImpl;
    std::unique_ptr<TImpl> FImpl;
};
