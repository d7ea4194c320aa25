#include "widgets/WindowHints.h"

#include <QGuiApplication>
#include <QWidget>

#ifdef QUILLMOOR_HAVE_XCB
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <xcb/xcb.h>
#endif

void RequestTitleAndCloseFrame(QWidget& window)
{
#ifdef QUILLMOOR_HAVE_XCB
    // Only the X11 platform itself: others (offscreen) may offer the interface without a
    // window of the X server behind the widget.
    if (QGuiApplication::platformName() != u"xcb")
        return;
    auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    xcb_connection_t* connection = x11 ? x11->connection() : nullptr;
    if (!connection)
        return;
    // The Motif window manager hints that every X window manager reads: which functions
    // the user may call on the window and which decorations its frame has.
    struct TMotifHints
    {
        std::uint32_t Flags;
        std::uint32_t Functions;
        std::uint32_t Decorations;
        std::int32_t InputMode;
        std::uint32_t Status;
    };
    constexpr std::uint32_t HintFunctions = 1u << 0;
    constexpr std::uint32_t HintDecorations = 1u << 1;
    constexpr std::uint32_t FunctionMove = 1u << 2;
    constexpr std::uint32_t FunctionClose = 1u << 5;
    constexpr std::uint32_t DecorationBorder = 1u << 1;
    constexpr std::uint32_t DecorationTitle = 1u << 3;
    const TMotifHints hints{HintFunctions | HintDecorations, FunctionMove | FunctionClose,
                            DecorationBorder | DecorationTitle, 0, 0};
    const char* name = "_MOTIF_WM_HINTS";
    xcb_intern_atom_reply_t* atom = xcb_intern_atom_reply(
        connection, xcb_intern_atom(connection, 0, std::uint16_t(std::strlen(name)), name),
        nullptr);
    if (!atom)
        return;
    xcb_change_property(connection, XCB_PROP_MODE_REPLACE, xcb_window_t(window.winId()), atom->atom,
                        atom->atom, 32, sizeof(hints) / 4, &hints);
    xcb_flush(connection);
    std::free(atom);
#else
    // Other window systems honour the window flags that ask for a title alone.
    (void)window;
#endif
}
