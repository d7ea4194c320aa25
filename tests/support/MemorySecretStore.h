#pragma once

#include "core/SecretStore.h"

#include <optional>
#include <vector>

// Protected storage held in memory; Reachable = false plays a machine without one, Answers =
// false a keyring that takes the writes and never answers them.
class TMemorySecretStore : public TSecretStore
{
public:
    TStatus Read(QString& secret) override;
    void Write(const QString& secret, TDone done) override;
    TStatus Remove() override;

    // Answers the oldest write not yet answered; false when none waits.
    bool AnswerWrite(TStatus status);

    bool Reachable = true;
    bool Answers = true;
    std::optional<QString> Secret;
    // Writes asked for, answered or not.
    int Writes = 0;

private:
    struct TPendingWrite
    {
        QString Secret;
        TDone Done;
    };
    std::vector<TPendingWrite> FPending;
};
