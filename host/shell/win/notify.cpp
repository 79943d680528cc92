/*
 * Passes notification-area requests straight to Shell_NotifyIconW, returning its result.
 */
#include "win_backend.hpp"

#include <shellapi.h>

namespace shell::win {

BOOL notify_icon(DWORD message, NOTIFYICONDATAW* data) { return Shell_NotifyIconW(message, data); }

}  // namespace shell::win
