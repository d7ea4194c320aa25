#pragma once

#include "core/SecretStore.h"

#include <QObject>

// The password in the desktop's keychain through QtKeychain: the Secret Service on Linux,
// the Credential Manager on Windows, the Keychain on macOS. Never falls back to storing it
// in plain text. Every call runs on a thread kept for the keychain, one after the other;
// Read and Remove wait for their answer, Write answers through the event loop of the thread
// that made the store, which needs the application object.
class TKeychainSecretStore : public TSecretStore
{
public:
    // Lets the writes asked for finish first, each within the keychain's time limit: the
    // windows are gone by then, and a password typed just before closing is not lost.
    ~TKeychainSecretStore() override;

    TStatus Read(QString& secret) override;
    void Write(const QString& secret, TDone done) override;
    TStatus Remove() override;

private:
    // Lives on the making thread; the answers are queued to it.
    QObject FAnswers;
};
