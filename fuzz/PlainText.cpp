/*
 * Converts between QString and UTF-16 standard strings, and searches, cuts and parses those
 * strings with positions counted from 1. PlainBetween and PlainRest go through PlainChars and
 * share its bounds check.
 */
#include "PlainText.h"

#include <limits>

TPlainText ToPlain(const QString& text)
{
    return text.toStdU16String();
}

QString FromPlain(const TPlainText& text)
{
    return QString::fromStdU16String(text);
}

long long PlainFind(const TPlainText& marker, const TPlainText& text, long long from)
{
    if (from > (long long)text.size())
        return 0;
    // A from below 1 searches from the front; a marker at index 0 is reported as 1, which leaves 0
    // free for "not found".
    const size_t at = text.find(marker, size_t(from < 1 ? 0 : from - 1));
    return at == TPlainText::npos ? 0 : (long long)at + 1;
}

TPlainText PlainChars(const TPlainText& text, long long position, long long count)
{
    if (count <= 0 || position > (long long)text.size())
        return {};
    // Position must be at least 1: a 0 from PlainFind would wrap to a huge index and make substr
    // throw.
    return text.substr(size_t(position - 1), size_t(count));
}

TPlainText PlainBetween(const TPlainText& text, long long x, long long y)
{
    return PlainChars(text, x, y - x);
}

TPlainText PlainRest(const TPlainText& text, long long position)
{
    return PlainChars(text, position, (long long)text.size());
}

std::optional<int> PlainInteger(const TPlainText& text)
{
    size_t at = text.find_first_not_of(u' ');
    if (at == TPlainText::npos)
        return std::nullopt;
    long long sign = 1;
    if (text[at] == u'-' || text[at] == u'+') {
        sign = text[at] == u'-' ? -1 : 1;
        ++at;
    }
    const TPlainText digits = text.substr(at);
    if (digits.empty() || digits.find_first_not_of(u"0123456789") != TPlainText::npos)
        return std::nullopt;
    long long value = 0;
    for (const char16_t digit : digits) {
        value = value * 10 + (digit - u'0');
        // Checking after each digit keeps value from overflowing. One above the maximum passes
        // here because -2147483648 needs that magnitude; without the minus sign the last check
        // refuses it.
        if (value > (long long)std::numeric_limits<int>::max() + 1)
            return std::nullopt;
    }
    value *= sign;
    if (value < std::numeric_limits<int>::min() || value > std::numeric_limits<int>::max())
        return std::nullopt;
    return int(value);
}
