#include "core/text/NumberFormat.h"

#include <QLocale>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <limits>

namespace {

// Extended precision carries about 19 decimal digits; its last one is noise from the
// division. Eighteen significant digits give back the decimal value that was meant.
constexpr int SignificantDigits = 18;

// digits (most significant first) stand for 0.d1d2... x 10^(exponent + 1). Returns the value
// in hundredths as decimal digits, rounded half up at the third decimal.
QString RoundToHundredths(const QString& digits, int exponent)
{
    // Digits down to the second decimal: those at 10^exponent ... 10^-2.
    const int kept = exponent + 3;
    if (kept < 0)
        return QStringLiteral("0");
    QString hundredths = digits.left(kept);
    if (kept > digits.size())
        hundredths += QString(kept - digits.size(), u'0');
    if (kept < digits.size() && digits.at(kept) >= u'5') {
        int i = int(hundredths.size()) - 1;
        for (; i >= 0 && hundredths.at(i) == u'9'; --i)
            hundredths[i] = u'0';
        if (i >= 0)
            hundredths[i] = QChar(hundredths.at(i).unicode() + 1);
        else
            hundredths.prepend(u'1');
    }
    while (hundredths.size() > 1 && hundredths.startsWith(u'0'))
        hundredths.remove(0, 1);
    return hundredths.isEmpty() ? QStringLiteral("0") : hundredths;
}

} // namespace

QString FormatNumber00(long double value)
{
    if (!std::isfinite(value))
        value = 0;
    // "d.ddddddddddddddddde+XX": the C library converts the binary value exactly.
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, "%.*Le", SignificantDigits - 1, std::fabs(value));
    const QString scientific = QString::fromLatin1(buffer);
    const qsizetype e = scientific.indexOf(u'e');
    const QString digits = scientific.left(e).remove(u'.');
    const int exponent = std::atoi(buffer + e + 1);

    const QString hundredths = RoundToHundredths(digits, exponent).rightJustified(3, u'0');
    const QString text =
        hundredths.left(hundredths.size() - 2) + QLocale().decimalPoint() + hundredths.right(2);
    const bool negative = value < 0 && hundredths != QStringLiteral("000");
    return negative ? u'-' + text : text;
}

namespace {

// A share of whole counts is an exact quotient, and far inside 18 digits of precision its
// hundredths rounded half up are what the extended value's decimal form rounds to. Worked
// out in integers: the analysis makes one such number for every cell of every zone.
constexpr qint64 ExactTotal = std::numeric_limits<qint32>::max();

bool ExactShare(qint64 count, qint64 total)
{
    return count >= 0 && total > 0 && count <= total && total <= ExactTotal;
}

qint64 ShareHundredths(qint64 count, qint64 total)
{
    return (count * 20000 + total) / (2 * total);
}

long double ExtendedPercent(qint64 count, qint64 total)
{
    return total == 0 ? 0 : static_cast<long double>(count) / total * 100.0L;
}

} // namespace

QString FormatPercent(qint64 count, qint64 total)
{
    if (!ExactShare(count, total))
        return FormatNumber00(ExtendedPercent(count, total));
    const qint64 hundredths = ShareHundredths(count, total);
    const int fraction = int(hundredths % 100);
    QString text = QString::number(hundredths / 100);
    text += QLocale().decimalPoint();
    text += QChar(u'0' + fraction / 10);
    text += QChar(u'0' + fraction % 10);
    return text;
}

double PercentShown(qint64 count, qint64 total)
{
    if (ExactShare(count, total))
        return double(ShareHundredths(count, total)) / 100;
    // Counts no zone reaches: read back from the text, which is what it shows.
    QString text = FormatNumber00(ExtendedPercent(count, total));
    text.replace(QLocale().decimalPoint(), QStringLiteral("."));
    return text.toDouble();
}
