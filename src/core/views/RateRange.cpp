#include "core/views/RateRange.h"

#include "core/text/NumberFormat.h"

#include <QLocale>

#include <algorithm>
#include <cmath>
#include <limits>
#include <numbers>

namespace {

constexpr double Z95 = 1.959963984540054;
constexpr double HourMs = 3600000.0;
constexpr double Epsilon = 1e-15;

// Near x = a both forms below take some sqrt(a) terms (the series' terms shrink like
// e^(-n² / 2a) there): this many leaves room to spare at any shape, so no sum is cut short,
// and still ends a loop that a NaN keeps from converging.
int TermLimit(double a)
{
    return 100 + int(20 * std::sqrt(a));
}

// x^a e^-x / Γ(a), the factor both forms share.
double Prefactor(double a, double x)
{
    return std::exp(a * std::log(x) - x - std::lgamma(a));
}

// Series form, good for x < a + 1.
double GammaPSeries(double a, double x)
{
    double term = 1.0 / a;
    double sum = term;
    const int limit = TermLimit(a);
    for (int n = 1; n < limit; ++n) {
        term *= x / (a + n);
        sum += term;
        if (std::fabs(term) < std::fabs(sum) * Epsilon)
            break;
    }
    return sum * Prefactor(a, x);
}

// Continued fraction (modified Lentz) for Q(a, x) = 1 - P(a, x), good for x >= a + 1.
double GammaQFraction(double a, double x)
{
    constexpr double tiny = std::numeric_limits<double>::min() / Epsilon;
    double b = x + 1.0 - a;
    double c = 1.0 / tiny;
    double d = 1.0 / b;
    double h = d;
    const int limit = TermLimit(a);
    for (int i = 1; i < limit; ++i) {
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
    return Prefactor(a, x) * h;
}

// The z with Φ(z) = p. Φ is convex below 0 and concave above it, so Newton's steps from 0
// walk straight to the root, never past it.
double NormalQuantile(double p)
{
    const double rootTwo = std::sqrt(2.0);
    const double rootTwoPi = std::sqrt(2 * std::numbers::pi);
    double z = 0;
    for (int i = 0; i < 100; ++i) {
        const double step = (std::erfc(-z / rootTwo) / 2 - p) / (std::exp(-z * z / 2) / rootTwoPi);
        z -= step;
        if (std::fabs(step) < 1e-12)
            break;
    }
    return z;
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
    // Wilson and Hilferty's cube-root form is within some parts in a hundred thousand from
    // ten kills on and closer the more there are; Newton's steps on P from there reach full
    // precision in two or three.
    const double c = 1.0 / (9 * a);
    const double root = 1 - c + NormalQuantile(p) * std::sqrt(c);
    double x = a * std::pow(std::max(root, 0.01), 3);
    for (int i = 0; i < 100; ++i) {
        const double density = std::exp((a - 1) * std::log(x) - x - std::lgamma(a));
        const double step = (RegularisedGammaP(a, x) - p) / density;
        // A step past 0 would leave the counts: halfway there instead.
        const double next = x - step > 0 ? x - step : x / 2;
        // A step this small leaves an error of about its square: it is the last one needed.
        const bool done = std::fabs(next - x) <= 1e-8 * x;
        x = next;
        if (done)
            break;
    }
    return x;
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
    return FormatRateWithRange(kills, PoissonCountRange(kills), huntingMs);
}

QString FormatRateWithRange(qint64 kills, const TValueRange& range, qint64 huntingMs)
{
    if (huntingMs <= 0)
        return QStringLiteral("– /h");
    const double hours = double(huntingMs) / HourMs;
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
