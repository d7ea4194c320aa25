#pragma once

#include <QString>
#include <QtGlobal>

// 95% ranges for what the views show from counted kills: an exact Poisson range for a count
// over a time (kills per hour) and a Wilson range for a share of a total. Both are honest at
// small counts, where a plain "± 2 standard errors" would run below zero or hide how little
// a handful of kills says.

struct TValueRange
{
    double Low = 0;
    double High = 0;
};

// The regularised lower incomplete gamma function P(a, x), a > 0, x >= 0.
double RegularisedGammaP(double a, double x);

// The count x with P(a, x) = p, 0 < p < 1: the gamma distribution's quantile.
double GammaQuantile(double a, double p);

// The exact (Garwood) 95% range of a Poisson mean from an observed count, by the
// chi-square quantiles: [chi2(0.025; 2k) / 2, chi2(0.975; 2k + 2) / 2].
TValueRange PoissonCountRange(qint64 count);

// The Wilson 95% score range of a share, as fractions from 0 to 1; a total of 0 gives 0–1.
TValueRange WilsonShareRange(qint64 count, qint64 total);
// The same for a share (0 to 1) of a total that need not be whole: what a share would say
// after more kills.
TValueRange WilsonRangeOfShare(double share, double total);

// A range's end with up to three significant digits, so it reads at a glance: 118, 18.4,
// 4.80, 0.0123.
QString FormatRangeNumber(double value);

// Fewer kills than this make a rate rough: its range is wider than the rate itself.
inline constexpr qint64 RoughRateKills = 10;

// Kills per hour of hunting with its range, "142.9 /h (118–170)"; below RoughRateKills
// marked as rough with a leading "~". No hunting time yet gives "– /h".
QString FormatRateWithRange(qint64 kills, qint64 huntingMs);
// The same with the count's range worked out before (PoissonCountRange(kills)): the rate
// moves with the time, its count's range only with the count.
QString FormatRateWithRange(qint64 kills, const TValueRange& countRange, qint64 huntingMs);

// A share with its range in percent, "23.09 % (21.2–25.1 %)".
QString FormatShareRange(qint64 count, qint64 total);
