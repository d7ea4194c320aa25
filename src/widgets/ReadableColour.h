#pragma once

#include <QColor>

class QLabel;
class QPalette;

// The colours the program draws in on the desktop's own palette, light or dark: each one
// stands out from its background by a contrast ratio of at least 4.5:1, the figure the usual
// accessibility guidelines ask of text.
class TReadableColour
{
public:
    static constexpr double MinimumContrast = 4.5;

    // The contrast ratio of two colours, from 1 (the same) to 21 (black on white).
    static double Contrast(const QColor& a, const QColor& b);
    // wanted with its hue and saturation kept, made darker on a light background or lighter on
    // a dark one until it reaches MinimumContrast (wanted itself when it does already).
    static QColor On(const QColor& wanted, const QColor& background);
    // The red of warnings, on the background of a window of this palette.
    static QColor Warning(const QPalette& palette);
    // Shows the label's text in the warning red of its palette.
    static void ShowAsWarning(QLabel& label);
};
