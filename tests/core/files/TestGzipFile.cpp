/*
 * Checks that CompressFile and DecompressFile undo each other byte for byte and agree on the
 * digest of the compressed file. Damaged sources, targets that already exist and writes that are
 * cut short must each end in a TError with a fixed message and leave no new target. Each row gets
 * its own temporary folder, and ErrorOf() turns the thrown error into a string that can be
 * compared.
 */
#include "core/files/GzipFile.h"

#include "core/Error.h"

#include "TestFiles.h"

#include <QCryptographicHash>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QTest>

#include <functional>
#include <memory>

#include <sys/stat.h>

namespace {

// Rows as a journal's pages hold them: names repeated, numbers climbing.
QByteArray JournalLike(int rows)
{
    QByteArray bytes;
    // Row 0 gives "Zone of the Realm 0|Beast|1767225600000". The zone number goes up every 40 rows
    // and the last number by 7919 each row, so lines are at least 40 bytes and 200000 rows come to
    // more than 8 million.
    for (int row = 0; row < rows; ++row)
        bytes += "Zone of the Realm " + QByteArray::number(row / 40) + "|Beast|" +
                 QByteArray::number(1767225600000LL + row * 7919LL) + '\n';
    return bytes;
}

QByteArray RandomBytes(qsizetype size)
{
    QByteArray bytes(size, Qt::Uninitialized);
    // The fixed seed gives the same bytes in each run, so a failure can be repeated.
    QRandomGenerator generator(20260310);
    for (char& byte : bytes)
        byte = char(generator.bounded(256));
    return bytes;
}

// Gives an empty string when nothing is thrown, which then fails the comparison with the expected
// message. Exceptions other than TError pass through.
QString ErrorOf(const std::function<void()>& work)
{
    try {
        work();
    } catch (const TError& error) {
        return error.Message();
    }
    return QString();
}

} // namespace

class TestGzipFile : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void roundTripKeepsEveryByte_data();
    void roundTripKeepsEveryByte();
    void damagedSourceIsRefused_data();
    void damagedSourceIsRefused();
    void targetThatStandsIsLeftAlone();
    void refusedWriteLeavesNoTarget();

private:
    QString Path(const QString& name) const { return FDir->filePath(name); }
    std::unique_ptr<QTemporaryDir> FDir;
};

void TestGzipFile::init()
{
    // Assigning the new folder deletes the one of the row before, so no cleanup() is needed.
    FDir = std::make_unique<QTemporaryDir>();
    QVERIFY(FDir->isValid());
}

void TestGzipFile::roundTripKeepsEveryByte_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::newRow("empty") << QByteArray();
    QTest::newRow("one line") << QByteArray("[Crypt]\nRat=1\n");
    // Many blocks in and out.
    QTest::newRow("journal-like") << JournalLike(200000);
    // Random bytes do not shrink. At 716800 bytes this row stays below the size from which
    // roundTripKeepsEveryByte() asks for a good ratio.
    QTest::newRow("incompressible") << RandomBytes(700 * 1024);
}

void TestGzipFile::roundTripKeepsEveryByte()
{
    QFETCH(QByteArray, bytes);
    QVERIFY(WriteFileBytes(Path("journal"), bytes));
    const TFileDigest written = CompressFile(Path("journal"), Path("journal.gz"));
    const QByteArray compressed = ReadFileBytes(Path("journal.gz"));
    // As gzip writes it, and the digest is of what was written.
    QVERIFY(compressed.startsWith("\x1f\x8b"));
    QCOMPARE(written.Size, compressed.size());
    QCOMPARE(written.Sha256Hex,
             QCryptographicHash::hash(compressed, QCryptographicHash::Sha256).toHex());
    // Only the journal-like row is this large. Its compressed file must be smaller than a fifth of
    // the source.
    if (bytes.size() > 1000000)
        QVERIFY2(compressed.size() * 5 < bytes.size(),
                 qPrintable(QString::number(compressed.size())));
    struct stat info
    {
    };
    QVERIFY(stat(QFile::encodeName(Path("journal.gz")).constData(), &info) == 0);
    // The compressed file may be read and written by its owner and nobody else.
    QCOMPARE(info.st_mode & 0777, mode_t(0600));

    // The digest returned here describes the compressed source that was read, not the expanded
    // bytes, and so must equal the one CompressFile gave.
    const TFileDigest read = DecompressFile(Path("journal.gz"), Path("expanded"));
    QCOMPARE(ReadFileBytes(Path("expanded")), bytes);
    QCOMPARE(read.Sha256Hex, written.Sha256Hex);
    QCOMPARE(read.Size, written.Size);
}

void TestGzipFile::damagedSourceIsRefused_data()
{
    QTest::addColumn<QString>("damage");
    QTest::newRow("cut in the middle") << "cut";
    QTest::newRow("a byte changed") << "byte";
    QTest::newRow("bytes behind its end") << "behind";
    QTest::newRow("no gzip at all") << "other";
    QTest::newRow("empty") << "empty";
}

void TestGzipFile::damagedSourceIsRefused()
{
    QFETCH(QString, damage);
    QVERIFY(WriteFileBytes(Path("journal"), JournalLike(100000)));
    CompressFile(Path("journal"), Path("journal.gz"));
    QByteArray bytes = ReadFileBytes(Path("journal.gz"));
    // XOR with 0x55 always yields another byte, so the second case is sure to differ. In the third
    // the compressed data is whole and only followed by "more", so the reader has to notice what
    // comes after the end.
    if (damage == "cut")
        bytes.truncate(bytes.size() / 2);
    else if (damage == "byte")
        bytes[bytes.size() / 2] = char(bytes[bytes.size() / 2] ^ 0x55);
    else if (damage == "behind")
        bytes += "more";
    else if (damage == "other")
        bytes = "[Crypt]\nRat=1\n";
    else
        bytes.clear();
    QVERIFY(WriteFileBytes(Path("journal.gz"), bytes));
    const QString error = ErrorOf([&] { DecompressFile(Path("journal.gz"), Path("expanded")); });
    QCOMPARE(error, Path("journal.gz") + " is not a whole compressed file");
    QVERIFY(!QFileInfo::exists(Path("expanded")));
}

// The link points to a name that does not exist. Writing through it would create "elsewhere", so a
// link counts as a standing target even when nothing is behind it.
void TestGzipFile::targetThatStandsIsLeftAlone()
{
    QVERIFY(WriteFileBytes(Path("journal"), JournalLike(10)));
    QVERIFY(WriteFileBytes(Path("mine"), "mine"));
    QVERIFY(QFile::link(Path("elsewhere"), Path("link")));
    for (const QString& target : {Path("mine"), Path("link")})
        QCOMPARE(ErrorOf([&] { CompressFile(Path("journal"), target); }),
                 "Unable to write to " + target);
    QCOMPARE(ReadFileBytes(Path("mine")), QByteArray("mine"));
    QVERIFY(!QFileInfo::exists(Path("elsewhere")));
    // A source that cannot be opened gets a message of its own, different from that for a damaged
    // one, and still no target is made.
    QCOMPARE(ErrorOf([&] { DecompressFile(Path("missing.gz"), Path("expanded")); }),
             "Unable to read " + Path("missing.gz"));
    QVERIFY(!QFileInfo::exists(Path("expanded")));
}

void TestGzipFile::refusedWriteLeavesNoTarget()
{
    // Random, so that the compressed bytes stay near 300 KiB and surely run into the limit of 100
    // KiB; journal lines might have fitted.
    QVERIFY(WriteFileBytes(Path("journal"), RandomBytes(300 * 1024)));
    {
        // As on a full disk.
        TFileSizeLimit limit(100 * 1024);
        QCOMPARE(ErrorOf([&] { CompressFile(Path("journal"), Path("journal.gz")); }),
                 "Unable to write to " + Path("journal.gz"));
    }
    // What was written before the limit struck must be gone again.
    QVERIFY(!QFileInfo::exists(Path("journal.gz")));
}

QTEST_GUILESS_MAIN(TestGzipFile)
#include "TestGzipFile.moc"
