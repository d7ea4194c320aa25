/*
 * Builds CSV output in memory: CsvFileBytes passes each field through CsvField, which adds quotes
 * only where NeedsQuotes asks for them.
 */
#include "core/text/CsvText.h"

namespace {

bool NeedsQuotes(const QString& text)
{
    for (const QChar c : text) {
        if (c == u',' || c == u'"' || c == u'\r' || c == u'\n')
            return true;
    }
    return !text.isEmpty() && (text.front().isSpace() || text.back().isSpace());
}

} // namespace

QString CsvField(const QString& text)
{
    if (!NeedsQuotes(text))
        return text;
    QString quoted = text;
    // Inner quotes are doubled before the outer pair is added, or that pair would be doubled too:
    // a "b" , c becomes "a ""b"" , c".
    quoted.replace(u'"', QStringLiteral("\"\""));
    return u'"' + quoted + u'"';
}

QByteArray CsvFileBytes(const std::vector<QStringList>& rows)
{
    QByteArray bytes("\xEF\xBB\xBF");
    for (const QStringList& row : rows) {
        QStringList fields;
        fields.reserve(row.size());
        for (const QString& field : row)
            fields.append(CsvField(field));
        // The last row gets its line end too, and an empty row becomes an empty line.
        bytes += fields.join(u',').toUtf8() + "\r\n";
    }
    return bytes;
}
