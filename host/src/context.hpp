#pragma once

// Assembly of the application record from constants compiled into the program.

#include <string_view>

#include "shell/context.hpp"

namespace mirelo {

// The page-file description over the page files compiled into the program (generated at build
// time from the page directory).
shell::PageFiles page_files() noexcept;

// The program's icon resource in the ICO format (generated from icons/icon.ico).
std::string_view icon_resource() noexcept;

// Builds the application record. Runs on the configuration thread. Throws when the record cannot
// be made (a version text that is not SemVer, a window pattern that does not compile); start-up
// then stops. The exception's text names the error.
shell::Context build_context(shell::PageFiles files);

}  // namespace mirelo
