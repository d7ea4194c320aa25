#pragma once

#include "core/SecretStore.h"

// The password in the desktop's keychain through QtKeychain: the Secret Service on Linux,
// the Credential Manager on Windows, the Keychain on macOS. Never falls back to storing it
// in plain text. Each call waits for the keychain in a nested event loop, so it needs the
// application object and runs pending events while it waits.
class TKeychainSecretStore : public TSecretStore
{
public:
    TStatus Read(QString& secret) override;
    TStatus Write(const QString& secret) override;
    TStatus Remove() override;
};
