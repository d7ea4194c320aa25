/*
 * Measures a font at construction, keeps its width and height ratios to the design font, and
 * multiplies design pixels by them; after a font change a new object is needed.
 */
#include "widgets/DesignScale.h"

#include <QFontMetricsF>
#include <QWidget>

#include <cmath>

namespace {

const QString AlphabetBothCases =
    QStringLiteral("abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ");

} // namespace

TDesignScale::TDesignScale(const QFont& font)
    : FXRatio(AverageCharWidth(font) / DesignCharWidth),
      FYRatio(CharHeight(font) / DesignCharHeight)
{}

TDesignScale TDesignScale::Of(const QWidget& widget)
{
    return TDesignScale(widget.font());
}

double TDesignScale::AverageCharWidth(const QFont& font)
{
    return QFontMetricsF(font).horizontalAdvance(AlphabetBothCases) / AlphabetBothCases.size();
}

double TDesignScale::CharHeight(const QFont& font)
{
    return QFontMetricsF(font).height();
}

int TDesignScale::X(int designPixels) const
{
    // lround takes halves away from zero: at a ratio of 1.25, 10 design pixels make 12.5, hence
    // 13.
    return int(std::lround(designPixels * FXRatio));
}

int TDesignScale::Y(int designPixels) const
{
    return int(std::lround(designPixels * FYRatio));
}

QSize TDesignScale::Size(int designWidth, int designHeight) const
{
    return {X(designWidth), Y(designHeight)};
}
