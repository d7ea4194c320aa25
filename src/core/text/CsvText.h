#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <vector>

// Comma-separated text as RFC 4180 writes it, for files that spreadsheets open as they are:
// UTF-8 with a byte order mark (without it some read the bytes as their own code page), CR LF
// line ends, and a field in double quotes, its quotes doubled, where it holds a comma, a
// quote or a line break, or begins or ends with a blank.

QString CsvField(const QString& text);
QByteArray CsvFileBytes(const std::vector<QStringList>& rows);
