#pragma once

#include "core/counting/KillWriter.h"
#include "core/site/LocationPage.h"

#include <QObject>
#include <QString>

#include <functional>
#include <optional>

class TDataService;
class TSettings;

// A document the browser finished loading, as it reported it.
struct TPageDocument
{
    QString Url;
    // The load of the top document it belongs to, as the browser numbers them (from 1).
    quint64 LoadId = 0;
    // False for a frame's document.
    bool TopDocument = false;
};

// The page text of the top document with the load it was read for (0: none).
struct TPageRead
{
    QString Text;
    quint64 LoadId = 0;
};

// Owns counting: one kill per load of the top document, in the journal and the data file.
// The page is read here, on the caller's (user-interface) thread, where the one-kill-per-load
// rule is decided; the writing is the data service's, and each kill's outcome comes back
// here as KillRecorded once both files hold it.
class TKillRecorder : public QObject
{
    Q_OBJECT

public:
    using TClock = std::function<qint64()>;

    // The settings and the service are not owned and must outlive the recorder; the kills go
    // to the service, which counts only the recorder's kills. The service writes every kill
    // it was given before it goes; outcomes not reported while the recorder lives are not
    // reported.
    TKillRecorder(const TSettings& config, TDataService& service, TClock clock,
                  QObject* parent = nullptr);

    // Reads a character page and counts the kill it announces, unless this load has counted
    // one already. Nothing comes back for a frame's document or a text read for another load
    // than the document's: such a text tells nothing about this document.
    std::optional<TLocationPageScan> ReadPage(const TPageRead& text, const TPageDocument& document);

    // Waits until the service has run every job asked for so far, every kill read so far in
    // both files, and reports the outcomes not yet reported, so a reader after it sees them
    // all. For a close: nothing may be lost.
    void Drain();
    // Kills read whose outcome has not been reported yet.
    int KillsInFlight() const { return FInFlight; }

signals:
    // Once for every kill a page announced and that was counted or tried to be, in the order
    // of the pages, on the recorder's thread, once both files hold what they could take.
    void KillRecorded(const TKillOutcome& outcome);

private:
    const TSettings& FSettings;
    TDataService& FService;
    TClock FClock;
    quint64 FCountedLoad = 0;
    int FInFlight = 0;
};
