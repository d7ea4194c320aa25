#pragma once

#include <QList>
#include <QObject>
#include <QString>

#include <memory>

// Now on the clock of TPracticeRequest::TimeMs: steady, in milliseconds.
qint64 SteadyMs();

// One request the practice site received.
struct TPracticeRequest
{
    qint64 TimeMs = 0; // SteadyMs() when it came: differences are what tests compare
    QString Method;
    QString Host; // as the browser sent it ("127.0.0.1:port" or "localhost:port")
    QString Path; // path and query as requested, e.g. "/char/42/recycle/3/"
};

// What the last location page showed, so a test can check what the program counted.
struct TPracticeLocation
{
    QString CharName;
    QString Zone;
    QString Creature;
    int Level = 0;
    bool DoubleXp = false;
    bool SoulAdded = false;
    bool SoulsNearlyFull = false;
};

// A small imitation of the game site on 127.0.0.1, for the end-to-end tests and for trying
// the program without the real site. Its choices (zones, creatures, banners, items) come
// from a seeded generator, so a test with the same seed sees the same pages.
class TPracticeSite : public QObject
{
    Q_OBJECT

public:
    // zonesFile: the zones file the program ships; zones and sub-zones are taken from it.
    TPracticeSite(const QString& zonesFile, quint32 seed, QObject* parent = nullptr);
    ~TPracticeSite() override;

    // Listens on 127.0.0.1; port 0 takes a free one. False when the port cannot be bound.
    bool Listen(quint16 port = 0);
    quint16 Port() const;
    // "http://127.0.0.1:<port>/"
    QString BaseURL() const;
    // The forums live on another host name of the same server: "http://localhost:<port>/forums/"
    QString ForumsBaseURL() const;
    // Another site, "http://127.0.0.1:<other port>/", whose requests are recorded as well:
    // "framing/" holds login fields of its own around the game's start page in a frame and
    // sends home (to "/leak?u=...&p=...") whatever is filled into them; "copy/" is a copy of
    // a location page (Darkwood, Forged Beast, character 1201) under any query, such as one
    // holding a character page's URL; "copy-framed/" is such a copy framing another.
    QString OtherSiteURL() const;

    QList<TPracticeRequest> Requests() const;
    void ClearRequests();

    // The next location page shows exactly this (the character name is taken from the URL).
    void ForceNextLocation(const TPracticeLocation& location);
    TPracticeLocation LastLocation() const;
    // Cube charges on the inventory page; a maximum of 0 leaves the cube out of the page.
    void SetCube(int currentCharges, int maximumCharges);
    // Number of items on the inventory page (default: a handful).
    void SetItemCount(int count);

signals:
    void RequestReceived(const TPracticeRequest& request);

private:
    class TImpl;
    std::unique_ptr<TImpl> FImpl;
};
