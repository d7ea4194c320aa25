#pragma once

#include <QString>
#include <QStringView>

// Comparisons that ignore the case of the letters A to Z only, as the game's URLs and the
// INI files of older versions expect; every other character compares by its code.
// Inline: the comparisons below run it for every character of every name they compare.
inline char16_t LowerAscii(char16_t c)
{
    return (c >= u'A' && c <= u'Z') ? char16_t(c + (u'a' - u'A')) : c;
}
bool SameTextAscii(QStringView a, QStringView b);
int CompareTextAscii(QStringView a, QStringView b);
QString LowerAsciiText(QStringView text);
