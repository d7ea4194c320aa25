#pragma once

#include <QString>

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

    virtual ~TSecretStore() = default;

    virtual TStatus Read(QString& secret) = 0;
    virtual TStatus Write(const QString& secret) = 0;
    // Removing a secret that is not there is Ok.
    virtual TStatus Remove() = 0;
};
