#pragma once

#include "core/journal/KillJournal.h"
#include "core/site/LocationPage.h"

#include <QObject>
#include <QString>

#include <functional>
#include <optional>

class TConfig;
class TDataConfig;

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

// What became of a kill a page announced.
struct TKillOutcome
{
    TJournalKill Kill;
    // In the data file.
    bool Counted = false;
    // The journal holds the kill (and the session window may show it).
    bool Journaled = false;
    // For the player's warning line; empty when all went well.
    QString Warning;
};

// Owns counting: one kill per load of the top document, in the journal and the data file.
class TKillRecorder : public QObject
{
    Q_OBJECT

public:
    using TClock = std::function<qint64()>;

    // The records are not owned and must outlive the recorder.
    TKillRecorder(const TConfig& config, TDataConfig& data, TKillJournal& journal, TClock clock,
                  QObject* parent = nullptr);

    // Reads a character page and counts the kill it announces, unless this load has counted
    // one already. Nothing comes back for a frame's document or a text read for another load
    // than the document's: such a text tells nothing about this document.
    std::optional<TLocationPageScan> ReadPage(const TPageRead& text, const TPageDocument& document);

signals:
    // Once for every kill a page announced and that was counted or tried to be.
    void KillRecorded(const TKillOutcome& outcome);

private:
    TKillOutcome Count(const TLocationPageScan& scan);

    const TConfig& FConfig;
    TDataConfig& FData;
    TKillJournal& FJournal;
    TClock FClock;
    quint64 FCountedLoad = 0;
};
