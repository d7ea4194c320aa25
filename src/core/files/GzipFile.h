#pragma once

#include <QByteArray>
#include <QString>

// The SHA-256 (hex) and size of a file's bytes.
struct TFileDigest
{
    QByteArray Sha256Hex;
    qint64 Size = 0;
};

// Compresses the file at source into a new file at target (gzip, as gzip(1) reads it), a
// block at a time: a file of any size is never held whole. target must not exist (a link
// there is not followed) and is made readable by its owner alone; it is not synced. Returns
// the digest of what it wrote. Raises TError ("Unable to read <source>", "Unable to write to
// <target>"), target then removed.
TFileDigest CompressFile(const QString& source, const QString& target);

// Decompresses the gzip file at source into a new file at target as CompressFile writes one;
// returns the digest of source. Raises TError as CompressFile does, and "<source> is not a
// whole compressed file" for one damaged or cut short, target then removed.
TFileDigest DecompressFile(const QString& source, const QString& target);
