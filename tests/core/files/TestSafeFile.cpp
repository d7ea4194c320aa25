#include "core/files/SafeFile.h"

#include "TestFiles.h"

#include <QCryptographicHash>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>

#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>
#include <utime.h>

namespace {

// Set while a test watches the folder syncs: the file, and what each folder sync found there.
QByteArray GSyncWatched;
QList<QByteArray> GSyncFound;

} // namespace

// Takes the place of the C library's for the code under test, which this program links
// statically: each sync of a folder notes what the watched file held at that moment.
extern "C" int fsync(int fd)
{
    struct stat info
    {
    };
    if (!GSyncWatched.isEmpty() && fstat(fd, &info) == 0 && S_ISDIR(info.st_mode))
        GSyncFound.append(ReadFileBytes(QFile::decodeName(GSyncWatched)));
    return int(syscall(SYS_fsync, fd));
}

namespace {

QByteArray Sha256Hex(const QByteArray& bytes)
{
    return QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex();
}

// A pending copy as a write in place leaves it when killed before it is done.
QByteArray PendingCopy(const QString& target, const QByteArray& oldBytes,
                       const QByteArray& newBytes)
{
    return "Quillmoor Logger pending write 1\n" +
           QFile::encodeName(QFileInfo(target).absoluteFilePath()) + '\n' + Sha256Hex(oldBytes) +
           '\n' + Sha256Hex(newBytes) + '\n' + QByteArray::number(newBytes.size()) + '\n' +
           newBytes;
}

// One as this version leaves it: the new bytes are put in from start on.
QByteArray PendingCopyFrom(const QString& target, const QByteArray& oldBytes,
                           const QByteArray& newBytes, qsizetype start)
{
    return "Quillmoor Logger pending write 2\n" +
           QFile::encodeName(QFileInfo(target).absoluteFilePath()) + '\n' + Sha256Hex(oldBytes) +
           '\n' + Sha256Hex(newBytes) + '\n' + QByteArray::number(newBytes.size()) + '\n' +
           QByteArray::number(start) + '\n' + QByteArray::number(oldBytes.size() - start) + '\n' +
           newBytes + oldBytes.mid(start);
}

} // namespace

class TestSafeFile : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();

    void stampProvesOnlyWhatTimeStampsCanTell();
    void pendingCopyIsFinishedOrDiscarded_data();
    void pendingCopyIsFinishedOrDiscarded();
    void changedBytesCutOffAreFinished_data();
    void changedBytesCutOffAreFinished();
    void folderIsSyncedAfterTheRename();
    void linksInAFolderOthersMayWriteAreRefused_data();
    void linksInAFolderOthersMayWriteAreRefused();

private:
    QString Path(const QString& name) const { return FDir->filePath(name); }

    std::unique_ptr<TLocalDataFolder> FLocalData;
    std::unique_ptr<QTemporaryDir> FDir;
};

void TestSafeFile::initTestCase()
{
    FLocalData = std::make_unique<TLocalDataFolder>();
}

void TestSafeFile::init()
{
    FDir = std::make_unique<QTemporaryDir>();
    QVERIFY(FDir->isValid());
}

void TestSafeFile::stampProvesOnlyWhatTimeStampsCanTell()
{
    const QString path = Path("s.ini");
    QVERIFY(WriteFileBytes(path, "[A]\nk=1\n"));
    TSafeFile file(path);
    QByteArray bytes;
    TSafeFile::TStamp stamp;
    QCOMPARE(file.Read(bytes, stamp), TSafeFile::TRead::Read);
    QCOMPARE(bytes, QByteArray("[A]\nk=1\n"));
    // Just changed: a rewrite of the same size in the same moment could carry the same time
    // stamps, so the stamp proves nothing yet.
    QVERIFY(!file.Unchanged(stamp));

    // As if read long after the file last changed: now the stamp proves it unchanged...
    TSafeFile::TStamp settled = stamp;
    settled.TakenNs += 60'000'000'000;
    QVERIFY(file.Unchanged(settled));
    // ...until anything rewrites it, even in place with the same size and the old time.
    struct stat before
    {
    };
    QCOMPARE(stat(QFile::encodeName(path).constData(), &before), 0);
    QVERIFY(WriteFileBytes(path, "[A]\nk=2\n"));
    const utimbuf times{before.st_atime, before.st_mtime};
    QCOMPARE(utime(QFile::encodeName(path).constData(), &times), 0);
    QVERIFY(!file.Unchanged(settled));

    // A missing file stays missing.
    TSafeFile missing(Path("none.ini"));
    QCOMPARE(missing.Read(bytes, stamp), TSafeFile::TRead::Missing);
    QVERIFY(missing.Unchanged(stamp));
}

void TestSafeFile::pendingCopyIsFinishedOrDiscarded_data()
{
    const QByteArray oldBytes = "[Crypt]\nRat=41\nSpider=1\n";
    const QByteArray newBytes = "[Crypt]\nRat=42\nSpider=1\n";
    QTest::addColumn<QByteArray>("onDisk");
    QTest::addColumn<QByteArray>("copy"); // of the new bytes; as written by the killed writer
    QTest::addColumn<QByteArray>("read");
    const QByteArray whole = "whole";
    QTest::newRow("killed before the file was touched") << oldBytes << whole << newBytes;
    QTest::newRow("killed after cutting the file") << QByteArray() << whole << newBytes;
    QTest::newRow("killed while writing the file") << newBytes.left(11) << whole << newBytes;
    QTest::newRow("killed after the write") << newBytes << whole << newBytes;
    // The file changed after the copy was made: the copy is stale and must not win.
    QTest::newRow("file written anew since")
        << QByteArray("[Crypt]\nRat=50\n") << whole << QByteArray("[Crypt]\nRat=50\n");
    QTest::newRow("file cut to a beginning of another content")
        << QByteArray("[Cave]\n") << whole << QByteArray("[Cave]\n");
    // The copy itself was cut: its file had not been touched yet.
    QTest::newRow("copy cut") << oldBytes << QByteArray("cut") << oldBytes;
    QTest::newRow("copy of another file") << oldBytes << QByteArray("other") << oldBytes;
}

void TestSafeFile::pendingCopyIsFinishedOrDiscarded()
{
    QFETCH(QByteArray, onDisk);
    QFETCH(QByteArray, copy);
    QFETCH(QByteArray, read);
    const QByteArray oldBytes = "[Crypt]\nRat=41\nSpider=1\n";
    const QByteArray newBytes = "[Crypt]\nRat=42\nSpider=1\n";
    const QString path = Path("QuillmoorLogger_DataLocal.ini");
    QVERIFY(WriteFileBytes(path, onDisk));
    TSafeFile file(path);
    QVERIFY(!file.PendingCopyPath().isEmpty());
    QVERIFY(QDir().mkpath(QFileInfo(file.PendingCopyPath()).path()));
    QByteArray pending =
        PendingCopy(copy == "other" ? Path("other.ini") : path, oldBytes, newBytes);
    if (copy == "cut")
        pending.chop(5);
    QVERIFY(WriteFileBytes(file.PendingCopyPath(), pending));

    QByteArray bytes;
    TSafeFile::TStamp stamp;
    QCOMPARE(file.Read(bytes, stamp), TSafeFile::TRead::Read);
    QCOMPARE(bytes, read);
    QCOMPARE(ReadFileBytes(path), read);
    // A copy naming another file is that file's business; every other one is done with.
    QCOMPARE(QFileInfo::exists(file.PendingCopyPath()), copy == "other");
}

void TestSafeFile::changedBytesCutOffAreFinished_data()
{
    QTest::addColumn<QByteArray>("oldBytes");
    QTest::addColumn<QByteArray>("newBytes");
    QTest::addColumn<QByteArray>("onDisk");
    QTest::addColumn<QByteArray>("read");
    // The file is written from the changed line on ("Rat=" at 8) and never cut first.
    const QByteArray nine = "[Crypt]\nRat=9\nSpider=1\n";
    const QByteArray ten = "[Crypt]\nRat=10\nSpider=1\n";
    QTest::newRow("growing, not touched") << nine << ten << nine << ten;
    QTest::newRow("growing, part written") << nine << ten << ten.left(14) + nine.mid(14) << ten;
    QTest::newRow("growing, written") << nine << ten << ten << ten;
    QTest::newRow("shrinking, not cut yet") << ten << nine << nine + ten.right(1) << nine;
    QTest::newRow("shrinking, part written") << ten << nine << nine.left(13) + ten.mid(13) << nine;
    // Written since by something else: left as it is.
    QTest::newRow("another content of the same length")
        << nine << ten << QByteArray("[Cave]\nBat=10\nSpider=1\n")
        << QByteArray("[Cave]\nBat=10\nSpider=1\n");
    QTest::newRow("another line before the change")
        << nine << ten << QByteArray("[Crypt]\nRat=10\nSpider=2\n")
        << QByteArray("[Crypt]\nRat=10\nSpider=2\n");
}

void TestSafeFile::changedBytesCutOffAreFinished()
{
    QFETCH(QByteArray, oldBytes);
    QFETCH(QByteArray, newBytes);
    QFETCH(QByteArray, onDisk);
    QFETCH(QByteArray, read);
    const QString path = Path("QuillmoorLogger_DataLocal.ini");
    QVERIFY(WriteFileBytes(path, onDisk));
    TSafeFile file(path);
    QVERIFY(QDir().mkpath(QFileInfo(file.PendingCopyPath()).path()));
    QVERIFY(WriteFileBytes(file.PendingCopyPath(), PendingCopyFrom(path, oldBytes, newBytes, 8)));
    QByteArray bytes;
    TSafeFile::TStamp stamp;
    QCOMPARE(file.Read(bytes, stamp), TSafeFile::TRead::Read);
    QCOMPARE(bytes, read);
    QVERIFY(!QFileInfo::exists(file.PendingCopyPath()));
}

void TestSafeFile::folderIsSyncedAfterTheRename()
{
    const QString path = Path("QuillmoorLogger_DataLocal.ini");
    QVERIFY(WriteFileBytes(path, "[Crypt]\nRat=1\n"));
    TSafeFile file(path);
    TSafeFile::TStamp stamp;
    GSyncWatched = QFile::encodeName(path);
    GSyncFound.clear();
    const bool written = file.Write("[Crypt]\nRat=2\n", stamp);
    GSyncWatched.clear();
    QVERIFY(written);
    // The new name is made durable: a power cut after the call finds the new file.
    QCOMPARE(GSyncFound, QList<QByteArray>({"[Crypt]\nRat=2\n"}));
}

void TestSafeFile::linksInAFolderOthersMayWriteAreRefused_data()
{
    QTest::addColumn<bool>("shared");
    QTest::addColumn<bool>("dangling");
    QTest::newRow("shared folder, link to the player's file") << true << false;
    QTest::newRow("shared folder, dangling link") << true << true;
    // In a folder of the player's alone, a link is the player's own doing: followed.
    QTest::newRow("own folder, link to the player's file") << false << false;
}

void TestSafeFile::linksInAFolderOthersMayWriteAreRefused()
{
    QFETCH(bool, shared);
    QFETCH(bool, dangling);
    QVERIFY(QDir().mkpath(Path("shared")));
    const QString target = Path("own.ini");
    const QByteArray ownBytes = "[Crypt]\nRat=41\n";
    if (!dangling)
        QVERIFY(WriteFileBytes(target, ownBytes));
    const QString planted = Path("shared/QuillmoorLogger_DataLocal.ini");
    QVERIFY(QFile::link(target, planted));
    QVERIFY(QFile::setPermissions(
        Path("shared"), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner |
                            QFileDevice::ReadGroup | QFileDevice::ExeGroup |
                            QFileDevice::ReadOther | QFileDevice::ExeOther |
                            (shared ? QFileDevice::WriteOther : QFileDevice::Permissions())));

    TSafeFile file(planted);
    const QString why = TSafeFile::SharedFolderRefusal(planted);
    QCOMPARE(why.isEmpty(), !shared);
    QByteArray bytes;
    TSafeFile::TStamp stamp;
    QCOMPARE(file.Read(bytes, stamp),
             shared ? TSafeFile::TRead::Unreadable : TSafeFile::TRead::Read);
    QCOMPARE(file.Write("[Crypt]\nRat=1\n", stamp), !shared);
    QCOMPARE(QFileInfo::exists(target), !dangling);
    if (shared) {
        QVERIFY2(why.contains("link"), qPrintable(why));
        QCOMPARE(ReadFileBytes(target), dangling ? QByteArray() : ownBytes);
    }
    QVERIFY(QFileInfo(planted).isSymLink());
    QVERIFY(QFile::setPermissions(Path("shared"), QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                                      QFileDevice::ExeOwner));
}

QTEST_GUILESS_MAIN(TestSafeFile)
#include "TestSafeFile.moc"
