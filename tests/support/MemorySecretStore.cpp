#include "MemorySecretStore.h"

TSecretStore::TStatus TMemorySecretStore::Read(QString& secret)
{
    if (!Reachable)
        return TStatus::Unavailable;
    if (!Secret)
        return TStatus::NotFound;
    secret = *Secret;
    return TStatus::Ok;
}

TSecretStore::TStatus TMemorySecretStore::Write(const QString& secret)
{
    if (!Reachable)
        return TStatus::Unavailable;
    Secret = secret;
    ++Writes;
    return TStatus::Ok;
}

TSecretStore::TStatus TMemorySecretStore::Remove()
{
    if (!Reachable)
        return TStatus::Unavailable;
    Secret.reset();
    return TStatus::Ok;
}
