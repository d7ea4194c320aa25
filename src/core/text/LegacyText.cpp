#include "core/text/LegacyText.h"

#include <QStringDecoder>
#include <QStringEncoder>

namespace {

const char* const CodePageName = "windows-1252";

bool IsAscii(QByteArrayView bytes)
{
    for (const char c : bytes) {
        if (static_cast<unsigned char>(c) >= 0x80)
            return false;
    }
    return true;
}

} // namespace

QByteArray ToWindows1252(const QString& text)
{
    QByteArray result;
    result.reserve(text.size());
    QStringEncoder encoder(CodePageName);
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char16_t c = text[i].unicode();
        if (c < 0x80) {
            result.append(char(c));
            continue;
        }
        // One code point at a time: ICU substitutes 0x1A (SUB) for what the code page lacks,
        // and only a single-character conversion tells that substitute from a real U+001A.
        qsizetype length = 1;
        if (QChar::isHighSurrogate(c) && i + 1 < text.size() &&
            QChar::isLowSurrogate(text[i + 1].unicode()))
            length = 2;
        const QByteArray encoded = encoder.encode(QStringView(text).mid(i, length));
        if (encoded.size() == 1 && encoded[0] != '\x1a')
            result.append(encoded);
        else
            result.append('?');
        i += length - 1;
    }
    return result;
}

QString FromWindows1252(const QByteArray& bytes)
{
    if (IsAscii(bytes))
        return QString::fromLatin1(bytes);
    QStringDecoder decoder(CodePageName);
    return decoder.decode(bytes);
}

bool IsValidUtf8(const QByteArray& bytes)
{
    if (IsAscii(bytes))
        return true;
    // Stateless: a sequence cut off at the end is an error, not something held for later.
    QStringDecoder decoder(QStringConverter::Utf8, QStringConverter::Flag::Stateless);
    const QString text = decoder.decode(bytes);
    return !decoder.hasError();
}
