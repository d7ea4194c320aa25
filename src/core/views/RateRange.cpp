#include "core/views/RateRange.h"

#include "core/text/NumberFormat.h"

#include <QLocale>

#include <algorithm>
#include <cmath>
#include <limits>

namespace {

constexpr double Z95 = 1.959963984540054;
constexpr double HourMs = 3600000.0;
constexpr int MaxTerms = 1000;
constexpr double Epsilon = 1e-15;

// Series form, good for x < a + 1.
double GammaPSeries(double a, double x)
{
    double term = 1.0 / a;
    double sum = term;
    for (int n = 1; n < MaxTerms; ++n) {
        term *= x / (a + n);
        sum += term;
        if (std::fabs(term) < std::fabs(sum) * Epsilon)
            break;
    }
    return sum * std::exp(-x + a * std::log(x) - std::lgamma(a));
}

// Continued fraction (modified Lentz) for Q(a, x) = 1 - P(a, x), good for x >= a + 1.
double GammaQFraction(double a, double x)
{
    constexpr double tiny = std::numeric_limits<double>::min() / Epsilon;
    double b = x + 1.0 - a;
    double c = 1.0 / tiny;
    double d = 1.0 / b;
    double h = d;
    for (int i = 1; i < MaxTerms; ++i) {
        const double an = -i * (i - a);
        b += 2.0;
        d = an * d + b;
        if (std::fabs(d) < tiny)
            d = tiny;
        c = b + an / c;
        if (std::fabs(c) < tiny)
            c = tiny;
        d = 1.0 / d;
        const double delta = d * c;
        h *= delta;
        if (std::fabs(delta - 1.0) < Epsilon)
            break;
    }
    return std::exp(-x + a * std::log(x) - std::lgamma(a)) * h;
}

} // namespace

double RegularisedGammaP(double a, double x)
{
    if (x <= 0)
        return 0;
    return x < a + 1 ? GammaPSeries(a, x) : 1.0 - GammaQFraction(a, x);
}

double GammaQuantile(double a, double p)
{
    // P(a, x) rises with x: widen the bracket until it holds p, then halve it. Bisection
    // needs no derivative and cannot overshoot into negative counts.
    double low = 0;
    double high = std::max(1.0, 2 * a);
    while (RegularisedGammaP(a, high) < p)
        high *= 2;
    for (int i = 0; i < 200 && high - low > 1e-12 * std::max(1.0, high); ++i) {
        const double middle = (low + high) / 2;
        if (RegularisedGammaP(a, middle) < p)
            low = middle;
        else
            high = middle;
    }
    return (low + high) / 2;
}

QString FormatRangeNumber(double value)
{
    const int decimals = value >= 100 ? 0 : value >= 10 ? 1 : value >= 1 ? 2 : 3;
    return QLocale().toString(value, 'f', value == 0 ? 0 : decimals);
}

TValueRange PoissonCountRange(qint64 count)
{
    const double k = double(std::max<qint64>(count, 0));
    // chi2(q; 2k) / 2 is the gamma quantile of shape k; with no kills the lower end is 0.
    const double low = k > 0 ? GammaQuantile(k, 0.025) : 0.0;
    return {low, GammaQuantile(k + 1, 0.975)};
}

TValueRange WilsonShareRange(qint64 count, qint64 total)
{
    if (total <= 0)
        return {0, 1};
    return WilsonRangeOfShare(double(std::clamp<qint64>(count, 0, total)) / double(total),
                              double(total));
}

TValueRange WilsonRangeOfShare(double p, double n)
{
    if (n <= 0)
        return {0, 1};
    const double z2 = Z95 * Z95;
    const double denominator = 1 + z2 / n;
    const double centre = (p + z2 / (2 * n)) / denominator;
    const double half = Z95 * std::sqrt(p * (1 - p) / n + z2 / (4 * n * n)) / denominator;
    return {std::max(0.0, centre - half), std::min(1.0, centre + half)};
}

QString FormatRateWithRange(qint64 kills, qint64 huntingMs)
{
    if (huntingMs <= 0)
        return QStringLiteral("– /h");
    const double hours = double(huntingMs) / HourMs;
    const TValueRange range = PoissonCountRange(kills);
    const QString rough = kills < RoughRateKills ? QStringLiteral("~") : QString();
    return QStringLiteral("%1%2 /h (%3–%4)")
        .arg(rough, QLocale().toString(double(kills) / hours, 'f', 1),
             FormatRangeNumber(range.Low / hours), FormatRangeNumber(range.High / hours));
}

QString FormatShareRange(qint64 count, qint64 total)
{
    const TValueRange range = WilsonShareRange(count, total);
    return QStringLiteral("%1 % (%2–%3 %)")
        .arg(FormatPercent(count, total), FormatRangeNumber(range.Low * 100),
             FormatRangeNumber(range.High * 100));
}
