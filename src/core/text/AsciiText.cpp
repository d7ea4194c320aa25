/*
 * Compares and lowers UTF-16 text one code unit at a time through LowerAscii, without locale or
 * Unicode case rules. SameTextAscii is the quick test for equality, and CompareTextAscii gives an
 * order that returns 0 for the same pairs.
 */
#include "core/text/AsciiText.h"

#include <algorithm>

bool SameTextAscii(QStringView a, QStringView b)
{
    if (a.size() != b.size())
        return false;
    // Mostly the same characters: only those that differ need folding.
    for (qsizetype i = 0; i < a.size(); ++i) {
        const char16_t x = a[i].unicode();
        const char16_t y = b[i].unicode();
        if (x != y && LowerAscii(x) != LowerAscii(y))
            return false;
    }
    return true;
}

int CompareTextAscii(QStringView a, QStringView b)
{
    const qsizetype n = std::min(a.size(), b.size());
    for (qsizetype i = 0; i < n; ++i) {
        if (a[i] == b[i])
            continue;
        // Folding to lower case decides where signs sort: "_" (0x5F) comes before "A", which
        // counts as "a" (0x61).
        const char16_t x = LowerAscii(a[i].unicode());
        const char16_t y = LowerAscii(b[i].unicode());
        if (x != y)
            return x < y ? -1 : 1;
    }
    if (a.size() == b.size())
        return 0;
    // One text is a prefix of the other here, so the shorter sorts first: "ab" before "ABC".
    return a.size() < b.size() ? -1 : 1;
}

QString LowerAsciiText(QStringView text)
{
    QString result(text.size(), Qt::Uninitialized);
    for (qsizetype i = 0; i < text.size(); ++i)
        result[i] = QChar(LowerAscii(text[i].unicode()));
    return result;
}
