#pragma once

#include <QByteArray>
#include <QString>

// Windows-1252, the code page of files written by older versions and of the CSV export.
// Characters that the code page lacks become '?'.
QByteArray ToWindows1252(const QString& text);
QString FromWindows1252(const QByteArray& bytes);
// True when the bytes are valid UTF-8 (an empty text is).
bool IsValidUtf8(const QByteArray& bytes);
