// Mesa's shader cache kept off where its directory cannot take it. The full and read-only disks
// are small file systems in memory (tmpfs), mounted in a forked child's own mount namespace so
// that nothing of them outlives the test (the tests run as root).
#include <gtest/gtest.h>

#include <fcntl.h>
#include <pwd.h>
#include <sched.h>
#include <sys/mount.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <optional>
#include <string>

#include <glib.h>

#include "child_process.hpp"
#include "shader_cache.hpp"

namespace shell::gtk {
namespace {

// A fresh directory of the test's own, removed with everything in it at the end.
class TempDir {
 public:
  TempDir() {
    char pattern[] = "/tmp/shader-cache-test-XXXXXX";
    path_ = mkdtemp(pattern);
  }
  ~TempDir() {
    const std::string command = "rm -rf '" + path_ + "'";
    if (std::system(command.c_str()) != 0)
      std::fprintf(stderr, "could not remove %s\n", path_.c_str());
  }
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  const std::string& path() const { return path_; }

 private:
  std::string path_;
};

// Fills the file system of `dir` to its last block.
void fill(const std::string& dir) {
  const int fd = open((dir + "/fill").c_str(), O_WRONLY | O_CREAT, 0600);
  static const char block[4096] = {};
  while (fd >= 0 && write(fd, block, sizeof block) > 0) {
  }
  if (fd >= 0) close(fd);
}

// Runs `body` in a forked child, with a tmpfs mounted at `dir` by the given options (the size,
// "ro"), filled to the brim when `full`; the child ends with body's value.
fake::ChildResult on_tmpfs(const std::string& dir, const std::string& options, bool full,
                           const std::function<int()>& body) {
  return fake::run_forked([&] {
    if (unshare(CLONE_NEWNS) != 0 ||
        mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0)
      return 90;
    const bool read_only = options.find("ro") != std::string::npos;
    const std::string size = options.substr(0, options.find(','));
    if (mount("tmpfs", dir.c_str(), "tmpfs", read_only ? MS_RDONLY : 0, size.c_str()) != 0)
      return 91;
    if (full) fill(dir);
    return body();
  });
}

// Sets or clears one variable for the test's lifetime.
class Env {
 public:
  Env(const char* name, const char* value) : name_(name) {
    if (const char* old = std::getenv(name)) old_ = old;
    if (value)
      setenv(name, value, 1);
    else
      unsetenv(name);
  }
  ~Env() {
    if (old_)
      setenv(name_, old_->c_str(), 1);
    else
      unsetenv(name_);
  }
  Env(const Env&) = delete;
  Env& operator=(const Env&) = delete;

 private:
  const char* name_;
  std::optional<std::string> old_;
};

TEST(ShaderCache, IsWhereMesaLooksForIt) {
  const std::string home = getpwuid(getuid())->pw_dir;  // Mesa's choice; HOME names another below
  struct Case {
    const char* shader_dir;
    const char* glsl_dir;
    const char* xdg_cache;
    std::string expected;
  };
  const Case cases[] = {
      {"/s", "/g", "/x", "/s/mesa_shader_cache"},
      {nullptr, "/g", "/x", "/g/mesa_shader_cache"},
      {nullptr, nullptr, "/x", "/x/mesa_shader_cache"},
      {nullptr, nullptr, nullptr, home + "/.cache/mesa_shader_cache"},
      {"", "", "", home + "/.cache/mesa_shader_cache"},
  };
  Env no_home("HOME", "/not-the-home");
  for (const Case& c : cases) {
    Env shader("MESA_SHADER_CACHE_DIR", c.shader_dir);
    Env glsl("MESA_GLSL_CACHE_DIR", c.glsl_dir);
    Env xdg("XDG_CACHE_HOME", c.xdg_cache);
    EXPECT_EQ(shader_cache_directory(), c.expected) << c.expected;
  }
}

TEST(ShaderCache, ADirectoryThatCanBeMadeWithRoomIsFine) {
  TempDir tmp;
  const std::string dir = tmp.path() + "/a/b/mesa_shader_cache";
  EXPECT_EQ(shader_cache_trouble(dir), std::nullopt);
  EXPECT_TRUE(g_file_test(dir.c_str(), G_FILE_TEST_IS_DIR));
}

TEST(ShaderCache, ADirectoryThatCannotBeMadeIsTrouble) {
  TempDir tmp;
  const std::string file = tmp.path() + "/plain";
  ASSERT_TRUE(g_file_set_contents(file.c_str(), "", 0, nullptr));
  EXPECT_EQ(shader_cache_trouble(file + "/home/mesa_shader_cache"), std::strerror(ENOTDIR));
}

TEST(ShaderCache, ADiskWithoutRoomForTheIndexOrReadOnlyIsTrouble) {
  struct Case {
    const char* options;
    bool full;
    const char* expected;  // what shader_cache_trouble says, "" for nothing
  };
  const Case cases[] = {
      {"size=64k", true, "its disk has 0 KiB free"},
      {"size=1m", false, "its disk has 1024 KiB free"},  // less than the index and its entries
      {"size=8m", false, ""},
      {"size=8m,ro", false, "Read-only file system"},
  };
  for (const Case& c : cases) {
    TempDir tmp;
    const fake::ChildResult r = on_tmpfs(tmp.path(), c.options, c.full, [&] {
      const std::optional<std::string> trouble =
          shader_cache_trouble(tmp.path() + "/mesa_shader_cache");
      std::printf("%s", trouble.value_or("").c_str());
      return 0;
    });
    EXPECT_EQ(r.exit_code, 0) << c.options;
    EXPECT_EQ(r.output, c.expected) << c.options;
  }
}

TEST(ShaderCache, IsTurnedOffWithALineWhereTheDiskIsFullUnlessTheUserChose) {
  struct Case {
    bool full;
    const char* user_choice;  // MESA_SHADER_CACHE_DISABLE as the user set it
    const char* expected;     // MESA_SHADER_CACHE_DISABLE afterwards
    bool said;
  };
  const Case cases[] = {
      {true, nullptr, "true", true},
      {false, nullptr, "", false},
      {true, "false", "false", false},
  };
  for (const Case& c : cases) {
    TempDir tmp;
    Env xdg("XDG_CACHE_HOME", tmp.path().c_str());
    Env shader("MESA_SHADER_CACHE_DIR", nullptr);
    Env choice("MESA_SHADER_CACHE_DISABLE", c.user_choice);
    const fake::ChildResult r = on_tmpfs(tmp.path(), "size=8m", c.full, [] {
      g_set_prgname("pet");
      keep_shader_cache_off_where_it_cannot_write();
      const char* now = std::getenv("MESA_SHADER_CACHE_DISABLE");
      std::printf("%s", now ? now : "");
      return 0;
    });
    EXPECT_EQ(r.exit_code, 0);
    EXPECT_EQ(r.output, c.expected);
    EXPECT_EQ(r.error_output,
              c.said ? "pet: the shader cache cannot be kept in " + tmp.path() +
                           "/mesa_shader_cache (its disk has 0 KiB free); drawing goes on without "
                           "it\n"
                     : "");
  }
}

}  // namespace
}  // namespace shell::gtk
