#pragma once

// The keyboard focus between this program's windows and the others on an X display. GDK knows
// its own windows only, so what the window manager says of the rest is read from X here.

#include <gtk/gtk.h>

namespace shell::gtk {

// An X window id; 0 is none.
using XWindowId = unsigned long;

// The window that has the keyboard, as the window manager says (_NET_ACTIVE_WINDOW) or, where
// none says it, as the X server does; 0 for none, the root window or pointer-root focus.
XWindowId keyboard_window(GdkDisplay* display);

// Hands the keyboard from `from`, one of this program's windows, to `to` (another program's
// window) while that is still shown; else takes it from `from` to wherever the pointer is.
void hand_keyboard(GdkWindow* from, XWindowId to);

}  // namespace shell::gtk
