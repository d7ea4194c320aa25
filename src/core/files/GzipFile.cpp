#include "core/files/GzipFile.h"

#include "core/Error.h"

#include <QCryptographicHash>
#include <QFile>
#include <QScopeGuard>

#include <cerrno>
#include <fcntl.h>
#include <unistd.h>
#include <vector>
#include <zlib.h>

namespace {

// Blocks of this size go through the stream: large enough that the calls cost nothing next
// to the work, small enough to be nothing beside a journal.
constexpr size_t BlockSize = 256 * 1024;
// Asks deflate and inflate for a gzip header and trailer around the data.
constexpr int GzipWindowBits = 15 + 16;

QString UnableToRead(const QString& path)
{
    return QStringLiteral("Unable to read %1").arg(path);
}

QString UnableToWrite(const QString& path)
{
    return QStringLiteral("Unable to write to %1").arg(path);
}

class TDescriptor
{
public:
    explicit TDescriptor(int fd) : FFd(fd) {}
    ~TDescriptor()
    {
        if (FFd >= 0)
            close(FFd);
    }
    TDescriptor(const TDescriptor&) = delete;
    TDescriptor& operator=(const TDescriptor&) = delete;

    int Fd() const { return FFd; }
    // False when the last writes could not be completed.
    bool Close()
    {
        const int fd = FFd;
        FFd = -1;
        return close(fd) == 0;
    }

private:
    int FFd;
};

// One file read and one made, with the digest of the compressed one; whatever goes wrong
// before the end removes what was made.
class TTransfer
{
public:
    TTransfer(const QString& source, const QString& target, bool sourceCompressed)
        : FSource(source), FTarget(target), FSourceCompressed(sourceCompressed),
          FIn(open(QFile::encodeName(source).constData(), O_RDONLY | O_CLOEXEC)),
          FOut(FIn.Fd() < 0 ? -1
                            : open(QFile::encodeName(target).constData(),
                                   O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600)),
          FHash(QCryptographicHash::Sha256), FInBlock(BlockSize), FOutBlock(BlockSize)
    {
        if (FIn.Fd() < 0)
            throw TError(UnableToRead(source));
        if (FOut.Fd() < 0)
            throw TError(UnableToWrite(target));
        FMade = true;
    }
    ~TTransfer()
    {
        if (FMade)
            unlink(QFile::encodeName(FTarget).constData());
    }
    TTransfer(const TTransfer&) = delete;
    TTransfer& operator=(const TTransfer&) = delete;

    // The next block of the source; empty at its end.
    std::pair<Bytef*, uInt> Read()
    {
        ssize_t got = 0;
        do
            got = read(FIn.Fd(), FInBlock.data(), FInBlock.size());
        while (got < 0 && errno == EINTR);
        if (got < 0)
            throw TError(UnableToRead(FSource));
        if (FSourceCompressed)
            Count(FInBlock.data(), got);
        return {reinterpret_cast<Bytef*>(FInBlock.data()), uInt(got)};
    }
    Bytef* OutBlock() { return reinterpret_cast<Bytef*>(FOutBlock.data()); }
    uInt OutSize() const { return uInt(FOutBlock.size()); }
    // Writes what the stream left in the output block.
    void Write(uInt length)
    {
        if (!FSourceCompressed)
            Count(FOutBlock.data(), length);
        for (uInt done = 0; done < length;) {
            const ssize_t written = write(FOut.Fd(), FOutBlock.data() + done, length - done);
            if (written < 0 && errno == EINTR)
                continue;
            if (written <= 0)
                throw TError(UnableToWrite(FTarget));
            done += uInt(written);
        }
    }
    TFileDigest Finish()
    {
        if (!FOut.Close())
            throw TError(UnableToWrite(FTarget));
        FMade = false;
        return {FHash.result().toHex(), FSize};
    }

private:
    void Count(const char* bytes, qint64 length)
    {
        FHash.addData(QByteArrayView(bytes, length));
        FSize += length;
    }

    QString FSource;
    QString FTarget;
    bool FSourceCompressed;
    TDescriptor FIn;
    TDescriptor FOut;
    bool FMade = false;
    QCryptographicHash FHash;
    qint64 FSize = 0;
    std::vector<char> FInBlock;
    std::vector<char> FOutBlock;
};

} // namespace

TFileDigest CompressFile(const QString& source, const QString& target)
{
    TTransfer transfer(source, target, false);
    z_stream stream{};
    // The fastest level: on a journal, the default one takes 2.7 times as long for a tenth
    // less.
    if (deflateInit2(&stream, Z_BEST_SPEED, Z_DEFLATED, GzipWindowBits, 8, Z_DEFAULT_STRATEGY) !=
        Z_OK)
        throw TError(UnableToWrite(target));
    const auto end = qScopeGuard([&stream] { deflateEnd(&stream); });
    for (int state = Z_OK; state != Z_STREAM_END;) {
        const auto [block, length] = transfer.Read();
        stream.next_in = block;
        stream.avail_in = length;
        const int flush = length == 0 ? Z_FINISH : Z_NO_FLUSH;
        // Until the block is taken whole (and at the end, until the trailer is out).
        do {
            stream.next_out = transfer.OutBlock();
            stream.avail_out = transfer.OutSize();
            state = deflate(&stream, flush);
            if (state == Z_STREAM_ERROR)
                throw TError(UnableToWrite(target));
            transfer.Write(transfer.OutSize() - stream.avail_out);
        } while (stream.avail_out == 0 && state != Z_STREAM_END);
    }
    return transfer.Finish();
}

TFileDigest DecompressFile(const QString& source, const QString& target)
{
    TTransfer transfer(source, target, true);
    z_stream stream{};
    if (inflateInit2(&stream, GzipWindowBits) != Z_OK)
        throw TError(UnableToWrite(target));
    const auto end = qScopeGuard([&stream] { inflateEnd(&stream); });
    const QString damaged = QStringLiteral("%1 is not a whole compressed file").arg(source);
    int state = Z_OK;
    while (state != Z_STREAM_END) {
        const auto [block, length] = transfer.Read();
        // The source ends before the stream does.
        if (length == 0)
            throw TError(damaged);
        stream.next_in = block;
        stream.avail_in = length;
        do {
            stream.next_out = transfer.OutBlock();
            stream.avail_out = transfer.OutSize();
            state = inflate(&stream, Z_NO_FLUSH);
            // Nothing to do without more of the source.
            if (state == Z_BUF_ERROR)
                state = Z_OK;
            else if (state != Z_OK && state != Z_STREAM_END)
                throw TError(damaged);
            transfer.Write(transfer.OutSize() - stream.avail_out);
        } while (state != Z_STREAM_END && (stream.avail_in > 0 || stream.avail_out == 0));
        // Bytes behind the stream's end are no part of a file this program wrote.
        if (state == Z_STREAM_END && stream.avail_in > 0)
            throw TError(damaged);
    }
    // Nor is anything after the block the stream ended in.
    if (transfer.Read().second != 0)
        throw TError(damaged);
    return transfer.Finish();
}
