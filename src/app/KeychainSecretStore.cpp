#include "app/KeychainSecretStore.h"

#include <qt6keychain/keychain.h>

#include <QEventLoop>
#include <QMutex>
#include <QSemaphore>
#include <QThread>
#include <QTimer>

#include <deque>
#include <functional>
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

// QtKeychain runs its jobs through an object of its own, made on the thread of the first job
// and used from there on, so every call of the process runs on this one thread, made at the
// first call and kept to the end of the process. The calls run one after the other in the
// order they were asked for: a call's nested event loop would otherwise start the next one
// inside it.
class TKeychainThread
{
public:
    static TKeychainThread& Instance()
    {
        static TKeychainThread* const instance = new TKeychainThread;
        return *instance;
    }

    void Queue(std::function<void()> call)
    {
        {
            const QMutexLocker lock(&FMutex);
            FCalls.push_back(std::move(call));
        }
        QMetaObject::invokeMethod(
            FContext, [this] { RunQueued(); }, Qt::QueuedConnection);
    }

    // Queues call and waits for it.
    template <typename TCall> auto Run(TCall call)
    {
        decltype(call()) result{};
        QSemaphore done;
        Queue([&] {
            result = call();
            done.release();
        });
        done.acquire();
        return result;
    }

private:
    TKeychainThread() : FContext(new QObject)
    {
        FThread.setObjectName(QStringLiteral("Keychain"));
        FContext->moveToThread(&FThread);
        FThread.start();
    }

    void RunQueued()
    {
        if (FRunning)
            return;
        FRunning = true;
        for (;;) {
            std::function<void()> call;
            {
                const QMutexLocker lock(&FMutex);
                if (FCalls.empty())
                    break;
                call = std::move(FCalls.front());
                FCalls.pop_front();
            }
            call();
        }
        FRunning = false;
    }

    QThread FThread;
    QObject* FContext;
    QMutex FMutex;
    std::deque<std::function<void()>> FCalls;
    // Touched on the keychain's thread only.
    bool FRunning = false;
};

TSecretStore::TStatus ReadSecret(QString& secret)
{
    auto job = NewJob<QKeychain::ReadPasswordJob>();
    if (!Run(job))
        return TSecretStore::TStatus::Unavailable;
    switch (job->error()) {
    case QKeychain::NoError:
        secret = job->textData();
        return TSecretStore::TStatus::Ok;
    case QKeychain::EntryNotFound:
        return TSecretStore::TStatus::NotFound;
    default:
        return TSecretStore::TStatus::Unavailable;
    }
}

TSecretStore::TStatus WriteSecret(const QString& secret)
{
    auto job = NewJob<QKeychain::WritePasswordJob>();
    job->setTextData(secret);
    if (!Run(job))
        return TSecretStore::TStatus::Unavailable;
    return job->error() == QKeychain::NoError ? TSecretStore::TStatus::Ok
                                              : TSecretStore::TStatus::Unavailable;
}

TSecretStore::TStatus RemoveSecret()
{
    auto job = NewJob<QKeychain::DeletePasswordJob>();
    if (!Run(job))
        return TSecretStore::TStatus::Unavailable;
    switch (job->error()) {
    case QKeychain::NoError:
    case QKeychain::EntryNotFound:
        return TSecretStore::TStatus::Ok;
    default:
        return TSecretStore::TStatus::Unavailable;
    }
}

} // namespace

// Every error but a missing entry (no backend, no session bus, access denied or declined, a
// locked keyring, a failed call) means that the keychain did not serve the call: the caller
// then keeps the password out of every file.

TKeychainSecretStore::~TKeychainSecretStore()
{
    TKeychainThread::Instance().Run([] { return 0; });
}

TSecretStore::TStatus TKeychainSecretStore::Read(QString& secret)
{
    return TKeychainThread::Instance().Run([&] { return ReadSecret(secret); });
}

void TKeychainSecretStore::Write(const QString& secret, TDone done)
{
    // FAnswers outlives every write this store asked for (the destructor waits for them);
    // an answer still queued when the store goes is dropped with it.
    QObject* answers = &FAnswers;
    TKeychainThread::Instance().Queue([secret, done = std::move(done), answers] {
        const TStatus status = WriteSecret(secret);
        QMetaObject::invokeMethod(
            answers, [done, status] { done(status); }, Qt::QueuedConnection);
    });
}

TSecretStore::TStatus TKeychainSecretStore::Remove()
{
    return TKeychainThread::Instance().Run([] { return RemoveSecret(); });
}
