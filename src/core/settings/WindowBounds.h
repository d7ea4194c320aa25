#pragma once

// A window's place as the settings keep it: the outer frame's top, left, width and height,
// title bar and borders included, and whether it was maximised or full screen (the four
// values are then the normal place beneath).
struct TWindowBounds
{
    // A place whose top and left both hold this value (what the settings give for keys they
    // do not have) is not stored; any other position counts, 0 and negative ones included,
    // since screens left of or above the main one have them. A width or height of 0 or less
    // is not stored either.
    static constexpr int NotStored = -1;

    enum class TState
    {
        Normal = 0,
        Maximized = 1,
        FullScreen = 2
    };

    int Top = NotStored;
    int Left = NotStored;
    int Width = NotStored;
    int Height = NotStored;
    // As an integer, as the settings keep it; an unknown value counts as normal.
    int State = int(TState::Normal);
};
