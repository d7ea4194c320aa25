/*
 * Searches and slices text with positions counted from 1, and parses integers strictly. CharsFrom
 * does the clamping and the step back to QStringView's indexes from 0, and TextBetween and
 * TextFrom go through it, so a position from FindText can be passed on as it is. The pieces
 * returned are valid only while the text they were cut from lives.
 */
#include "core/site/PageText.h"

#include <limits>

int FindText(QStringView marker, QStringView text, int from)
{
    if (from < 1)
        from = 1;
    // A miss gives -1 + 1 = 0, and a marker at index 4 gives position 5.
    return int(text.indexOf(marker, from - 1)) + 1;
}

QStringView CharsFrom(QStringView text, int position, int count)
{
    // Raising position leaves count alone: position 0 with count 2 on "abc" yields "ab", not "a".
    if (position < 1)
        position = 1;
    if (count <= 0 || position > text.size())
        return {};
    return text.mid(position - 1, count);
}

QStringView TextBetween(QStringView text, int x, int y)
{
    return CharsFrom(text, x, y - x);
}

QStringView TextFrom(QStringView text, int position)
{
    return CharsFrom(text, position, int(text.size()));
}

std::optional<int> ReadPageInteger(QStringView text)
{
    qsizetype i = 0;
    while (i < text.size() && text[i] == u' ')
        ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == u'+' || text[i] == u'-')) {
        negative = text[i] == u'-';
        ++i;
    }
    if (i == text.size())
        return std::nullopt;
    // The magnitude may reach one more than INT_MAX for a negative number.
    const long long limit = negative ? -(long long)std::numeric_limits<int>::min()
                                     : (long long)std::numeric_limits<int>::max();
    long long magnitude = 0;
    for (; i < text.size(); ++i) {
        const char16_t c = text[i].unicode();
        if (c < u'0' || c > u'9')
            return std::nullopt;
        magnitude = magnitude * 10 + (c - u'0');
        // Tested after each digit, so magnitude stays far below the range of long long however
        // many digits follow.
        if (magnitude > limit)
            return std::nullopt;
    }
    return int(negative ? -magnitude : magnitude);
}
