#pragma once

class QWidget;

// Asks the window manager for a frame with a title bar and a close button alone: nothing to
// minimise, maximise or resize the window with. Qt's window flags can ask for the buttons to go but
// then leave every function allowed on X11, so there the request is made directly. Call
// once the window has its native window and before it is mapped (from showEvent).
void RequestTitleAndCloseFrame(QWidget& window);
