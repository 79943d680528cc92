#include "focus.hpp"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <gdk/gdkx.h>

namespace shell::gtk {
namespace {

bool manager_says(GdkScreen* screen, const char* hint) {
  return gdk_x11_screen_supports_net_wm_hint(screen, gdk_atom_intern_static_string(hint));
}

// Whether `window` still exists and is shown; a window of another program may be gone at any
// moment, so its errors are caught.
bool viewable(GdkDisplay* display, XWindowId window) {
  XWindowAttributes attributes{};
  gdk_x11_display_error_trap_push(display);
  const Status got = XGetWindowAttributes(GDK_DISPLAY_XDISPLAY(display), window, &attributes);
  const bool failed = gdk_x11_display_error_trap_pop(display) != 0;
  return got && !failed && attributes.map_state == IsViewable;
}

}  // namespace

XWindowId keyboard_window(GdkDisplay* display) {
  if (!GDK_IS_X11_DISPLAY(display)) return 0;
  Display* x = GDK_DISPLAY_XDISPLAY(display);
  GdkScreen* screen = gdk_display_get_default_screen(display);
  const ::Window root = GDK_WINDOW_XID(gdk_screen_get_root_window(screen));
  XWindowId found = 0;
  gdk_x11_display_error_trap_push(display);
  if (manager_says(screen, "_NET_ACTIVE_WINDOW")) {
    Atom type = None;
    int format = 0;
    unsigned long count = 0, left = 0;
    unsigned char* data = nullptr;
    if (XGetWindowProperty(x, root,
                           gdk_x11_get_xatom_by_name_for_display(display, "_NET_ACTIVE_WINDOW"), 0,
                           1, False, XA_WINDOW, &type, &format, &count, &left, &data) == Success &&
        type == XA_WINDOW && format == 32 && count == 1)
      found = *reinterpret_cast<unsigned long*>(data);
    if (data) XFree(data);
  } else {
    ::Window focus = None;
    int revert = 0;
    XGetInputFocus(x, &focus, &revert);
    if (focus != PointerRoot) found = focus;
  }
  gdk_x11_display_error_trap_pop_ignored(display);
  return found == root ? 0 : found;
}

void hand_keyboard(GdkWindow* from, XWindowId to) {
  GdkDisplay* display = gdk_window_get_display(from);
  if (!GDK_IS_X11_DISPLAY(display)) return;
  Display* x = GDK_DISPLAY_XDISPLAY(display);
  GdkScreen* screen = gdk_window_get_screen(from);
  const guint32 time = gdk_x11_get_server_time(from);
  gdk_x11_display_error_trap_push(display);
  if (to && viewable(display, to) && manager_says(screen, "_NET_ACTIVE_WINDOW")) {
    // Asked of the window manager as a pager asks it: the user's own click on this window took
    // the keyboard away, and it goes back for the same reason, which a manager that prevents
    // focus stealing refuses to an application's request.
    XEvent event{};
    event.xclient.type = ClientMessage;
    event.xclient.window = to;
    event.xclient.message_type =
        gdk_x11_get_xatom_by_name_for_display(display, "_NET_ACTIVE_WINDOW");
    event.xclient.format = 32;
    event.xclient.data.l[0] = 2;  // the request's source: a pager
    event.xclient.data.l[1] = static_cast<long>(time);
    event.xclient.data.l[2] = static_cast<long>(GDK_WINDOW_XID(from));
    XSendEvent(x, GDK_WINDOW_XID(gdk_screen_get_root_window(screen)), False,
               SubstructureRedirectMask | SubstructureNotifyMask, &event);
  } else if (to && viewable(display, to)) {
    XSetInputFocus(x, to, RevertToPointerRoot, time);
  } else {
    // No window to go back to: the keys go where the pointer is, as they do on a desktop where
    // nothing was chosen, never to a window that no longer takes input.
    XSetInputFocus(x, PointerRoot, RevertToPointerRoot, time);
  }
  XFlush(x);
  gdk_x11_display_error_trap_pop_ignored(display);
}

}  // namespace shell::gtk
