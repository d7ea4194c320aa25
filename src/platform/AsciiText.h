#pragma once

#include <QString>
#include <QStringView>

// Comparisons that ignore the case of the letters A to Z only, as the game's URLs and the
// INI files of older versions expect; every other character compares by its code.
char16_t LowerAscii(char16_t c);
bool SameTextAscii(QStringView a, QStringView b);
int CompareTextAscii(QStringView a, QStringView b);
QString LowerAsciiText(QStringView text);
