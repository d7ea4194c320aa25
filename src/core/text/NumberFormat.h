#pragma once

#include <QString>

// The "0.00" number text: at least one digit before and exactly two after the user's
// decimal separator, rounded half away from zero on the value's 18-digit decimal form (so
// a tie such as 13.125, which binary floating point holds as 13.12499..., still rounds up).
QString FormatNumber00(long double value);
// count / total * 100 as "0.00"; a total of 0 gives "0.00".
QString FormatPercent(qint64 count, qint64 total);
// The number FormatPercent's text reads as (rounded to hundredths as the text is), without
// making the text: what lists sort and colour a share cell by.
double PercentShown(qint64 count, qint64 total);
