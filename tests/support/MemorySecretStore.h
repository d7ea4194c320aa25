#pragma once

#include "core/SecretStore.h"

#include <optional>

// Protected storage held in memory; Reachable = false plays a machine without one.
class TMemorySecretStore : public TSecretStore
{
public:
    TStatus Read(QString& secret) override;
    TStatus Write(const QString& secret) override;
    TStatus Remove() override;

    bool Reachable = true;
    std::optional<QString> Secret;
    int Writes = 0;
};
