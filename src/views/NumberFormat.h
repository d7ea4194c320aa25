#pragma once

#include <QString>

// The "0.00" number text: at least one digit before and exactly two after the user's
// decimal separator, rounded half away from zero.
QString FormatNumber00(long double value);
// count / total * 100 as "0.00"; a total of 0 gives "0.00".
QString FormatPercent(int count, int total);
