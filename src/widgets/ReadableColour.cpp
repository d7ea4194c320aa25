#include "widgets/ReadableColour.h"

#include <QLabel>
#include <QPalette>

#include <algorithm>
#include <cmath>

namespace {

// Relative luminance as the accessibility guidelines define it, from the sRGB channels.
double Luminance(const QColor& colour)
{
    const auto channel = [](double value) {
        return value <= 0.04045 ? value / 12.92 : std::pow((value + 0.055) / 1.055, 2.4);
    };
    const QColor rgb = colour.toRgb();
    return 0.2126 * channel(rgb.redF()) + 0.7152 * channel(rgb.greenF()) +
           0.0722 * channel(rgb.blueF());
}

// Warnings are red on any palette: a deep one on light windows, a light one on dark ones.
const QColor WarningOnLight(0xC0, 0x00, 0x00);
const QColor WarningOnDark(0xFF, 0x80, 0x80);

} // namespace

double TReadableColour::Contrast(const QColor& a, const QColor& b)
{
    const double first = Luminance(a);
    const double second = Luminance(b);
    return (std::max(first, second) + 0.05) / (std::min(first, second) + 0.05);
}

QColor TReadableColour::On(const QColor& wanted, const QColor& background)
{
    // A little above the minimum, so that rounding to 8-bit channels never lands below it.
    const double goal = MinimumContrast + 0.05;
    if (Contrast(wanted, background) >= goal)
        return wanted;
    // Black and white are the ends of the scale: the darker way on a background at least as
    // bright as the middle, where black gives the most room, the lighter way otherwise.
    const bool darker = Contrast(Qt::black, background) >= Contrast(Qt::white, background);
    const QColor hsl = wanted.toHsl();
    // Lightness moves monotonically towards the end, so the least change that reaches the
    // goal is found by halving the interval.
    double near = hsl.lightnessF();
    double far = darker ? 0.0 : 1.0;
    for (int step = 0; step < 20; ++step) {
        const double middle = (near + far) / 2;
        const QColor tried = QColor::fromHslF(hsl.hslHueF(), hsl.hslSaturationF(), middle);
        if (Contrast(tried, background) >= goal)
            far = middle;
        else
            near = middle;
    }
    return QColor::fromHslF(hsl.hslHueF(), hsl.hslSaturationF(), far).toRgb();
}

QColor TReadableColour::Warning(const QPalette& palette)
{
    const QColor background = palette.color(QPalette::Window);
    const bool dark = background.lightness() < 128;
    return On(dark ? WarningOnDark : WarningOnLight, background);
}

void TReadableColour::ShowAsWarning(QLabel& label)
{
    QPalette palette = label.palette();
    palette.setColor(QPalette::WindowText, Warning(palette));
    label.setPalette(palette);
}
