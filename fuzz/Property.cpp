/*
 * Aborts the process when a checked property is broken, and makes hard-to-see characters in its
 * messages readable.
 */
#include "Property.h"

#include <cstdio>
#include <cstdlib>

void CheckProperty(bool holds, const char* property, const QString& detail)
{
    if (holds)
        return;
    std::fprintf(stderr, "\nProperty failed: %s\n%s\n", property, qUtf8Printable(detail));
    std::fflush(stderr);
    std::abort();
}

QString Escaped(const QString& text)
{
    QString shown;
    for (const QChar c : text) {
        if (c.unicode() < 0x20 || c.isSurrogate() || c.unicode() == 0x00A0 || c == u'\\')
            shown += QStringLiteral("\\u{%1}").arg(c.unicode(), 4, 16, QChar(u'0'));
        else
            shown += c;
    }
    return shown;
}
