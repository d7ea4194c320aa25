/*
 * Builds JavaScript string text one UTF-16 unit at a time; the URL form is a second step over the
 * finished body.
 */
#include "web/ScriptLiteral.h"

QString JavaScriptStringBody(QStringView text)
{
    QString body;
    body.reserve(text.size());
    for (const QChar c : text) {
        switch (c.unicode()) {
        case u'\\':
            body += QStringLiteral("\\\\");
            break;
        case u'\'':
            body += QStringLiteral("\\'");
            break;
        case u'"':
            body += QStringLiteral("\\\"");
            break;
        case u'\n':
            body += QStringLiteral("\\n");
            break;
        case u'\r':
            body += QStringLiteral("\\r");
            break;
        // Before ES2019 this separator and the next one ended a string literal.
        case u'\u2028':
            body += QStringLiteral("\\u2028");
            break;
        case u'\u2029':
            body += QStringLiteral("\\u2029");
            break;
        default:
            body += c;
        }
    }
    return body;
}

QString JavaScriptUrlStringBody(QStringView text)
{
    // The escapes add no percent sign, so only those of the text itself are replaced: %41 becomes
    // %2541, which one decoding turns back into %41.
    return JavaScriptStringBody(text).replace(u'%', QStringLiteral("%25"));
}
