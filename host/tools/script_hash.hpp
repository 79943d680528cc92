#pragma once

#include <string>
#include <string_view>

namespace pagegen {

// "'sha256-" + base64 of the SHA-256 of the text with every CR LF turned into LF + "'": the same
// record whichever line ends the file was checked out with.
std::string script_hash(std::string_view content);

// Whether a page file gets a script-hash record (script modules and the server script).
bool is_script(std::string_view path);

}  // namespace pagegen
