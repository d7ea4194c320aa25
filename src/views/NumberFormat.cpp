#include "views/NumberFormat.h"

#include <QLocale>

#include <cmath>

QString FormatNumber00(long double value)
{
    if (!std::isfinite(value))
        value = 0;
    // Rounded in hundredths on the exact value, so a tie such as 3.125 goes away from zero
    // instead of to the even neighbour.
    const long double hundredths = std::floor(std::fabs(value) * 100.0L + 0.5L);
    const bool negative = value < 0 && hundredths > 0;
    const long double whole = std::floor(hundredths / 100.0L);
    const int fraction = int(hundredths - whole * 100.0L);
    QString text = QString::number(double(whole), 'f', 0) + QLocale().decimalPoint() +
                   QString::number(fraction).rightJustified(2, u'0');
    return negative ? u'-' + text : text;
}

QString FormatPercent(int count, int total)
{
    if (total == 0)
        return FormatNumber00(0);
    return FormatNumber00(static_cast<long double>(count) / total * 100.0L);
}
