#pragma once

#include <string>
#include <string_view>

#include "shell/app.hpp"

namespace mirelo {

// The notification-area menu's handler: "refit" fits the window again, "quit" ends the
// application with exit code 0, every other identifier goes to the page as an event.
void on_tray_menu(const shell::App& app, std::string id);

// Emits the identifier as an event with a null payload when the window "cat" exists and the
// identifier is an event name; for "settings" the window then takes mouse input and the focus,
// when the event reached a listener of the page.
void forward_menu_event(const shell::App& app, std::string_view id);

}  // namespace mirelo
