/*
 * Decodes a typed URL byte by byte: the text becomes UTF-8, a '%' with two hexadecimal digits
 * collapses into one byte, and the result is read back as UTF-8.
 */
#include "core/text/PercentDecoding.h"

#include <QByteArray>

namespace {

int HexValue(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

} // namespace

QString DecodeValidPercentEscapes(QStringView text)
{
    const QByteArray bytes = text.toUtf8();
    QByteArray decoded;
    decoded.reserve(bytes.size());
    for (qsizetype i = 0; i < bytes.size(); ++i) {
        // An escape may end the text: in "%41" i is 0 and 0 + 2 < 3, so 4 * 16 + 1 = 65 gives 'A'.
        if (bytes.at(i) == '%' && i + 2 < bytes.size()) {
            const int high = HexValue(bytes.at(i + 1));
            const int low = HexValue(bytes.at(i + 2));
            if (high >= 0 && low >= 0) {
                decoded.append(char(high * 16 + low));
                i += 2;
                continue;
            }
        }
        decoded.append(bytes.at(i));
    }
    return QString::fromUtf8(decoded);
}
