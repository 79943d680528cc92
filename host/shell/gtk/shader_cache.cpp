#include "shader_cache.hpp"

#include <glib.h>
#include <pwd.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace shell::gtk {
namespace {

// Mesa's index: 65,536 keys of 20 bytes and the cache's total size. Every page of it may be
// written through the mapping.
constexpr std::uint64_t kIndexBytes = 65536 * 20 + 8;
// The entries are written as files, which a full disk only refuses; but what they take is no
// longer there for the index. A session with the default drawing writes about 50 KB of them.
constexpr std::uint64_t kEntriesBytes = 1 << 20;

const char* nonempty_env(const char* name) {
  const char* value = std::getenv(name);
  return value && *value ? value : nullptr;
}

std::string home_from_passwords() {
  long size = sysconf(_SC_GETPW_R_SIZE_MAX);
  std::vector<char> buffer(size > 0 ? static_cast<std::size_t>(size) : 1024);
  passwd entry{};
  passwd* found = nullptr;
  while (getpwuid_r(getuid(), &entry, buffer.data(), buffer.size(), &found) == ERANGE)
    buffer.resize(buffer.size() * 2);
  return found && found->pw_dir ? found->pw_dir : "";
}

}  // namespace

std::string shader_cache_directory() {
  const char* base = nonempty_env("MESA_SHADER_CACHE_DIR");
  if (!base) base = nonempty_env("MESA_GLSL_CACHE_DIR");
  if (!base) base = nonempty_env("XDG_CACHE_HOME");
  const std::string parent = base ? std::string(base) : home_from_passwords() + "/.cache";
  return parent + "/mesa_shader_cache";
}

std::optional<std::string> shader_cache_trouble(const std::string& directory) {
  // Made with every directory above it, as the web view makes its own cache's: Mesa makes only
  // the last one or two and says on standard error that it cannot when there are more.
  if (g_mkdir_with_parents(directory.c_str(), 0700) != 0) return std::string(std::strerror(errno));
  if (access(directory.c_str(), W_OK | X_OK) != 0) return std::string(std::strerror(errno));
  struct statvfs fs {};
  if (statvfs(directory.c_str(), &fs) != 0) return std::string(std::strerror(errno));
  const std::uint64_t free = static_cast<std::uint64_t>(fs.f_bavail) * fs.f_frsize;
  if (free < kIndexBytes + kEntriesBytes)
    return "its disk has " + std::to_string(free / 1024) + " KiB free";
  return std::nullopt;
}

void keep_shader_cache_off_where_it_cannot_write() {
  if (nonempty_env("MESA_SHADER_CACHE_DISABLE") || nonempty_env("MESA_GLSL_CACHE_DISABLE")) return;
  const std::string directory = shader_cache_directory();
  const std::optional<std::string> trouble = shader_cache_trouble(directory);
  if (!trouble) return;
  setenv("MESA_SHADER_CACHE_DISABLE", "true", 1);
  std::fprintf(stderr,
               "%s: the shader cache cannot be kept in %s (%s); drawing goes on without it\n",
               g_get_prgname() ? g_get_prgname() : "shell", directory.c_str(), trouble->c_str());
  std::fflush(stderr);
}

}  // namespace shell::gtk
