/*
 * Checks a password store that keeps its one entry in the session's keychain: Write answers
 * through a callback from the event loop, while Read and Remove return their status directly. The
 * tests share that entry across store objects, and each test that stores a password there removes
 * it again so the next one starts empty. One test goes a layer up, through TSettings and its ini
 * file. The case without a session bus starts this same program again with a changed environment,
 * and a flag variable tells the copy which part it plays.
 */
#include "app/KeychainSecretStore.h"

#include "core/files/IniFile.h"
#include "core/settings/Settings.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <memory>
#include <optional>

namespace {

using TStatus = TSecretStore::TStatus;

// Set by with-keyring.sh, which gives the test a keyring of its own.
const char* const PrivateKeyringVariable = "QL_PRIVATE_KEYRING";
// Set for the copy of this program that runs without any session bus.
const char* const NoSessionBusVariable = "QL_NO_SESSION_BUS";

// A failed check here returns from this helper only; by default the calling test is marked as
// failed but goes on with its next line.
void WriteFile(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    QCOMPARE(file.write(bytes), bytes.size());
}

// A file that cannot be opened reads as empty, so the startsWith check on its content fails.
QByteArray ReadFile(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return file.readAll();
}

// The keychain's answer to a write, once the event loop has brought it; none when it did not
// come within a generous limit.
std::optional<TStatus> Written(TKeychainSecretStore& store, const QString& secret)
{
    // The callback shares ownership of the slot: if the deadline passes first, a late answer still
    // writes to live memory and not to a finished stack frame.
    const auto answer = std::make_shared<std::optional<TStatus>>();
    store.Write(secret, [answer](TStatus status) { *answer = status; });
    const QDeadlineTimer deadline(60000);
    while (!*answer && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
    // An empty optional equals no status, so a timeout fails the caller's comparison.
    return *answer;
}

} // namespace

class TestKeychainSecretStore : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void writeReadOverwriteRemove();
    void emptyPasswordIsStoredAsEmpty();
    void writeReturnsBeforeTheAnswer();
    void writeLeftPendingEndsWithTheStore();
    void settingsMovePlainPasswordIntoTheKeychain();
    void unavailableWithoutSessionBus();

private:
    void CheckWithoutSessionBus();
};

// A skip here skips the whole class. The copy without a bus must return before the Remove below,
// which would answer Unavailable there and fail the run.
void TestKeychainSecretStore::initTestCase()
{
    if (qEnvironmentVariableIsSet(NoSessionBusVariable))
        return;
    // Run directly in a desktop session, the test would replace the user's own password.
    if (!qEnvironmentVariableIsSet(PrivateKeyringVariable))
        QSKIP("needs the private keyring of tests/app/with-keyring.sh");
    TKeychainSecretStore store;
    QCOMPARE(store.Remove(), TStatus::Ok);
}

// The reads go through new store objects, so what they find cannot be something the writing object
// kept in its members.
void TestKeychainSecretStore::writeReadOverwriteRemove()
{
    QString secret = "untouched";
    QCOMPARE(TKeychainSecretStore().Read(secret), TStatus::NotFound);
    // NotFound leaves the caller's text as it was.
    QCOMPARE(secret, QString("untouched"));

    TKeychainSecretStore store;
    QCOMPARE(Written(store, "first"), TStatus::Ok);
    QCOMPARE(TKeychainSecretStore().Read(secret), TStatus::Ok);
    QCOMPARE(secret, QString("first"));

    // Letters beyond ASCII and characters that have a meaning in ini files must come back
    // unchanged.
    const QString second = QString::fromUtf8("zweites Paßwort € ; = [x]");
    QCOMPARE(Written(store, second), TStatus::Ok);
    QCOMPARE(TKeychainSecretStore().Read(secret), TStatus::Ok);
    QCOMPARE(secret, second);

    QCOMPARE(TKeychainSecretStore().Remove(), TStatus::Ok);
    QCOMPARE(TKeychainSecretStore().Read(secret), TStatus::NotFound);
    // Removing an entry that is already gone counts as success.
    QCOMPARE(TKeychainSecretStore().Remove(), TStatus::Ok);
}

// An empty password is an entry of its own: Read answers Ok and clears the text, where a missing
// entry would give NotFound and leave "untouched".
void TestKeychainSecretStore::emptyPasswordIsStoredAsEmpty()
{
    TKeychainSecretStore store;
    QCOMPARE(Written(store, ""), TStatus::Ok);
    QString secret = "untouched";
    QCOMPARE(store.Read(secret), TStatus::Ok);
    QCOMPARE(secret, QString());
    QCOMPARE(store.Remove(), TStatus::Ok);
}

void TestKeychainSecretStore::writeReturnsBeforeTheAnswer()
{
    TKeychainSecretStore store;
    const auto answer = std::make_shared<std::optional<TStatus>>();
    store.Write("asked", [answer](TStatus status) { *answer = status; });
    // The answer only ever comes through the event loop, so a save never waits for it.
    QVERIFY(!*answer);
    // The wait turns the event loop; comparing optionals makes a slot that is still empty mean
    // "not yet".
    QTRY_COMPARE_WITH_TIMEOUT(*answer, std::optional<TStatus>(TStatus::Ok), 60000);
    QString secret;
    QCOMPARE(store.Read(secret), TStatus::Ok);
    QCOMPARE(secret, QString("asked"));
    QCOMPARE(store.Remove(), TStatus::Ok);
}

void TestKeychainSecretStore::writeLeftPendingEndsWithTheStore()
{
    // Declared outside the block because the callback refers to it and the store ends first.
    bool answered = false;
    {
        TKeychainSecretStore store;
        store.Write("typed before closing", [&answered](TStatus) { answered = true; });
    }
    // No event loop ran: the write was done all the same, and its answer had no one to go to.
    QString secret;
    QCOMPARE(TKeychainSecretStore().Read(secret), TStatus::Ok);
    QCOMPARE(secret, QString("typed before closing"));
    // Gives a stray answer a chance to arrive before the check that none did.
    QCoreApplication::processEvents();
    QVERIFY(!answered);
    QCOMPARE(TKeychainSecretStore().Remove(), TStatus::Ok);
}

void TestKeychainSecretStore::settingsMovePlainPasswordIntoTheKeychain()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString program = dir.filePath("QuillmoorLogger");
    WriteFile(dir.filePath("QuillmoorLogger.ini"), "[Login]\nUserName=hero\nPassword=s3cret\n");

    TKeychainSecretStore store;
    TSettings config(program, store);
    config.ReadValues();
    QCOMPARE(config.Password, QString("s3cret"));
    config.WriteValues(false);
    // The ini line may go only some time after WriteValues has returned, hence the timed wait.
    QTRY_VERIFY_WITH_TIMEOUT(!TIniFile(config.FileName()).ValueExists("Login", "Password"), 60000);

    // The ini file no longer has the password, so what a second settings object reads must come
    // from the keychain.
    TKeychainSecretStore other;
    TSettings next(program, other);
    next.ReadValues();
    QCOMPARE(next.Password, QString("s3cret"));
    QCOMPARE(store.Remove(), TStatus::Ok);
}

void TestKeychainSecretStore::unavailableWithoutSessionBus()
{
    if (qEnvironmentVariableIsSet(NoSessionBusVariable)) {
        CheckWithoutSessionBus();
        return;
    }
    // Both D-Bus libraries keep their first session bus connection for the life of the
    // process, so the machine without a bus is played by a copy of this program.
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // Dropping the bus address alone is not enough: D-Bus libraries may also look for a bus in the
    // runtime folder or start one through the X display.
    for (const char* name :
         {"DBUS_SESSION_BUS_ADDRESS", "DISPLAY", "WAYLAND_DISPLAY", "XDG_RUNTIME_DIR"})
        environment.remove(name);
    // Also keeps the copy from starting a copy of its own.
    environment.insert(NoSessionBusVariable, "1");
    QProcess child;
    child.setProcessEnvironment(environment);
    child.setProcessChannelMode(QProcess::MergedChannels);
    child.start(QCoreApplication::applicationFilePath(), {"unavailableWithoutSessionBus"});
    QVERIFY2(child.waitForFinished(120000), "the copy without a session bus did not end");
    const QByteArray output = child.readAll();
    QVERIFY2(child.exitStatus() == QProcess::NormalExit && child.exitCode() == 0,
             output.constData());
    // A skipped test ends with exit code 0 too, so the PASS line is needed as well.
    QVERIFY2(output.contains("PASS   : TestKeychainSecretStore::unavailableWithoutSessionBus()"),
             output.constData());
}

void TestKeychainSecretStore::CheckWithoutSessionBus()
{
    TKeychainSecretStore store;
    QString secret = "untouched";
    QCOMPARE(store.Read(secret), TStatus::Unavailable);
    QCOMPARE(secret, QString("untouched"));
    QCOMPARE(Written(store, "s3cret"), TStatus::Unavailable);
    QCOMPARE(store.Remove(), TStatus::Unavailable);

    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString program = dir.filePath("QuillmoorLogger");
    const QByteArray login = "[Login]\nUserName=hero\nPassword=s3cret\n";
    WriteFile(dir.filePath("QuillmoorLogger.ini"), login);
    TSettings config(program, store);
    config.ReadValues();
    QCOMPARE(config.Password, QString("s3cret"));
    // The new password has nowhere to go: the old login section must stay byte for byte, while the
    // changed CubeDelay shows that the save itself took place.
    config.Password = "typed in the dialog";
    config.CubeDelay = 777;
    config.WriteValues(false);
    QTRY_VERIFY_WITH_TIMEOUT(config.PasswordNotKept(), 60000);
    const QByteArray saved = ReadFile(config.FileName());
    QVERIFY2(saved.startsWith(login), saved.constData());
    QVERIFY(!saved.contains("typed in the dialog"));
    QCOMPARE(TIniFile(config.FileName()).ReadInteger("Customization", "CubeDelay", 0), 777);
}

QTEST_GUILESS_MAIN(TestKeychainSecretStore)
#include "TestKeychainSecretStore.moc"
