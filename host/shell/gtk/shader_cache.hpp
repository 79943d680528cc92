// Mesa's shader cache on a disk that cannot take it. Mesa keeps compiled shaders in a directory
// of the user's cache and maps the cache's index file (1.3 MB) into memory, writing to it through
// the mapping. Debian's Mesa sizes that file without reserving its blocks, so where the disk is
// full a page Mesa writes cannot be backed and the process is killed by SIGBUS: every web
// process at its first frame, and the page is never shown. Mesa reads the cache's settings from
// the environment, which the web processes inherit.
#pragma once

#include <optional>
#include <string>

namespace shell::gtk {

// The directory Mesa keeps its shader cache in, found as Mesa finds it: "mesa_shader_cache" in
// $MESA_SHADER_CACHE_DIR (or the older $MESA_GLSL_CACHE_DIR), else in $XDG_CACHE_HOME, else in
// .cache in the user's home directory from the password database.
std::string shader_cache_directory();

// Why Mesa's shader cache cannot be kept in `directory`, which is made first if it is missing:
// the text of the system's error when it cannot be made or written, or the free space left when
// its disk has less than the cache needs. Nothing when it can.
std::optional<std::string> shader_cache_trouble(const std::string& directory);

// Turns Mesa's shader cache off for this process and every web process it starts when its
// directory cannot take it, and says so once on standard error, naming the directory and the
// reason. A choice the user made in the environment stands. Call before the first GL context.
void keep_shader_cache_off_where_it_cannot_write();

}  // namespace shell::gtk
