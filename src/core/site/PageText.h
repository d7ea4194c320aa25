#pragma once

#include <QStringView>

#include <optional>

// Text scanning as the page markers are written: positions count from 1 and 0 means "not
// found", so the scanners read like the page rules they follow. Every piece is a view into
// the page text; nothing is copied until a result is kept.

// Position of the first occurrence of marker in text at or behind position from, counted from
// the start of text; 0 when there is none.
int FindText(QStringView marker, QStringView text, int from = 1);

// The count characters from position: empty when count <= 0 or position lies behind the end,
// cut at the end of text.
QStringView CharsFrom(QStringView text, int position, int count);

// The characters from position x up to (not including) position y: empty when y <= x.
QStringView TextBetween(QStringView text, int x, int y);

// Everything from position to the end of text.
QStringView TextFrom(QStringView text, int position);

// The whole text as a decimal 32-bit integer: leading blanks and one sign allowed, then at
// least one digit and nothing behind the digits. Anything else, or a value out of range,
// does not convert.
std::optional<int> ReadPageInteger(QStringView text);
