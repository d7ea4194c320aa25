/*
 * Keeps one secret in a variable and answers as the Reachable and Answers switches say; with
 * Answers off, writes queue up until AnswerWrite settles them.
 */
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

void TMemorySecretStore::Write(const QString& secret, TDone done)
{
    ++Writes;
    if (!Answers) {
        FPending.push_back({secret, std::move(done)});
        return;
    }
    if (!Reachable) {
        done(TStatus::Unavailable);
        return;
    }
    Secret = secret;
    done(TStatus::Ok);
}

bool TMemorySecretStore::AnswerWrite(TStatus status)
{
    if (FPending.empty())
        return false;
    // Taken out of the queue before Done runs, so a callback that calls Write again cannot disturb
    // this entry.
    TPendingWrite pending = std::move(FPending.front());
    FPending.erase(FPending.begin());
    if (status == TStatus::Ok)
        Secret = pending.Secret;
    pending.Done(status);
    return true;
}

TSecretStore::TStatus TMemorySecretStore::Remove()
{
    if (!Reachable)
        return TStatus::Unavailable;
    Secret.reset();
    return TStatus::Ok;
}
