#include "app/KeychainSecretStore.h"

#include <qt6keychain/keychain.h>

#include <QEventLoop>
#include <QTimer>

#include <memory>

namespace {

const QString ServiceName = QStringLiteral("Quillmoor Logger");
const QString SecretKey = QStringLiteral("Password");
// A keychain that is not there answers at once; this bounds a backend that hangs and an
// unlock prompt left unanswered, which then count as no storage.
constexpr int JobTimeLimitMs = 10000;

template <typename TJob> std::unique_ptr<TJob> NewJob()
{
    auto job = std::make_unique<TJob>(ServiceName);
    job->setAutoDelete(false);
    job->setInsecureFallback(false);
    job->setKey(SecretKey);
    return job;
}

// Starts the job and waits for its end; false when the time limit ran out. The backend of a
// job that did not end still refers to it, so such a job is left to delete itself when it
// ends at last.
template <typename TJob> bool Run(std::unique_ptr<TJob>& job)
{
    bool finished = false;
    {
        QEventLoop loop;
        QObject::connect(job.get(), &QKeychain::Job::finished, &loop, [&] {
            finished = true;
            loop.quit();
        });
        QTimer::singleShot(JobTimeLimitMs, &loop, &QEventLoop::quit);
        job->start();
        if (!finished)
            loop.exec();
    }
    if (!finished)
        job.release()->setAutoDelete(true);
    return finished;
}

} // namespace

// Every error but a missing entry (no backend, no session bus, access denied or declined, a
// locked keyring, a failed call) means that the keychain did not serve the call: the caller
// then keeps the password out of every file.

TSecretStore::TStatus TKeychainSecretStore::Read(QString& secret)
{
    auto job = NewJob<QKeychain::ReadPasswordJob>();
    if (!Run(job))
        return TStatus::Unavailable;
    switch (job->error()) {
    case QKeychain::NoError:
        secret = job->textData();
        return TStatus::Ok;
    case QKeychain::EntryNotFound:
        return TStatus::NotFound;
    default:
        return TStatus::Unavailable;
    }
}

TSecretStore::TStatus TKeychainSecretStore::Write(const QString& secret)
{
    auto job = NewJob<QKeychain::WritePasswordJob>();
    job->setTextData(secret);
    if (!Run(job))
        return TStatus::Unavailable;
    return job->error() == QKeychain::NoError ? TStatus::Ok : TStatus::Unavailable;
}

TSecretStore::TStatus TKeychainSecretStore::Remove()
{
    auto job = NewJob<QKeychain::DeletePasswordJob>();
    if (!Run(job))
        return TStatus::Unavailable;
    switch (job->error()) {
    case QKeychain::NoError:
    case QKeychain::EntryNotFound:
        return TStatus::Ok;
    default:
        return TStatus::Unavailable;
    }
}
