#pragma once

#include <QString>

#include <optional>
#include <string>

// The page rules read plainly, for the fuzz targets' second reading of the page readers:
// standard strings, positions counted from 1, 0 for "not found". Kept apart from the readers'
// own helpers on purpose, so a slip in either shows as a difference.
using TPlainText = std::u16string;

TPlainText ToPlain(const QString& text);
QString FromPlain(const TPlainText& text);

// Position of the first occurrence of marker at or behind position from; 0 when none.
long long PlainFind(const TPlainText& marker, const TPlainText& text, long long from = 1);
// The count characters from position: empty when count <= 0 or position lies behind the end.
TPlainText PlainChars(const TPlainText& text, long long position, long long count);
// The characters from position x up to position y: empty when y <= x.
TPlainText PlainBetween(const TPlainText& text, long long x, long long y);
// Everything from position to the end.
TPlainText PlainRest(const TPlainText& text, long long position);
// The whole text as a decimal 32-bit integer: blanks before it and one sign allowed,
// nothing behind the digits.
std::optional<int> PlainInteger(const TPlainText& text);
