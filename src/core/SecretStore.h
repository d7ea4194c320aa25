#pragma once

#include <QString>

#include <functional>

// Per-user protected storage for one secret (the game password) under a fixed name.
class TSecretStore
{
public:
    enum class TStatus
    {
        Ok,         // done (for Read: a secret was found)
        NotFound,   // Read only: the storage holds no secret under the name
        Unavailable // no protected storage could be reached; nothing was stored or changed
    };
    using TDone = std::function<void(TStatus)>;

    virtual ~TSecretStore() = default;

    // Waits for the answer: the program asks once, at start.
    virtual TStatus Read(QString& secret) = 0;
    // Returns at once, whatever the storage does: a keyring may take seconds or wait for an
    // unlock prompt, and a save must never hold the windows up for it. done runs later on
    // the calling thread's event loop (a store that can answer at once may run it before
    // returning); a store that never answers never runs it.
    virtual void Write(const QString& secret, TDone done) = 0;
    // Removing a secret that is not there is Ok.
    virtual TStatus Remove() = 0;
};
