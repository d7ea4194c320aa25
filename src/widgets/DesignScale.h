#pragma once

#include <QFont>
#include <QSize>

class QWidget;

// Turns the pixel sizes the windows were designed with (Tahoma 8 point at 96 dpi) into
// sizes for the font in use, the way form designers scale a form to another font: by the
// ratio of the average character width and of the text height. Qt's device-independent
// pixels already carry the screen's device pixel ratio, so a scale factor of 2 doubles
// everything on screen without being counted here a second time.
class TDesignScale
{
public:
    // Average width of "a".."z" and "A".."Z", and line height, of the design font in pixels.
    // The width is measured from Wine's Tahoma, whose advance widths match Tahoma's; the
    // height is Tahoma's line height at 8 point (11 pixels em, ascent 11 plus descent 2).
    static constexpr double DesignCharWidth = 6.0237;
    static constexpr double DesignCharHeight = 13.0;

    explicit TDesignScale(const QFont& font);
    // The scale of the font the widget uses.
    static TDesignScale Of(const QWidget& widget);

    // The two measures of a font that scaling compares, in pixels.
    static double AverageCharWidth(const QFont& font);
    static double CharHeight(const QFont& font);

    double XRatio() const { return FXRatio; }
    double YRatio() const { return FYRatio; }

    // Design pixels to pixels, rounded; 0 stays 0.
    int X(int designPixels) const;
    int Y(int designPixels) const;
    QSize Size(int designWidth, int designHeight) const;

private:
    double FXRatio;
    double FYRatio;
};
