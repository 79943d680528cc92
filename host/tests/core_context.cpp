// The application record as build_context lays it down, and the loader of its window icon.

#include <gtest/gtest.h>

#include <cstring>

#include "context.hpp"

namespace {

// A fresh fixture is built for each TEST_F, so build_context runs once per test over the compiled
// page table; the tests only read from it.
class ContextTest : public ::testing::Test {
 protected:
  const shell::Context ctx = mirelo::build_context(mirelo::page_files());
};

TEST_F(ContextTest, ConfigurationBlock) {
  const shell::Config& c = ctx.config;
  EXPECT_EQ(c.productName, "미렐로");
  EXPECT_EQ(c.version, "0.1.0");
  EXPECT_FALSE(c.identifier.empty());
  EXPECT_FALSE(c.app.security.csp.has_value());
  EXPECT_TRUE(c.app.withBridge);
  // Two switches on, one off.
  EXPECT_EQ(int(c.app.withBridge) + int(c.app.ownOriginOnly) + int(c.app.allowNewWindows), 2);
  EXPECT_EQ(c.build.frontendDist, "../../web");
  // Vector equality compares in order, so a reordered icon list fails just as a missing one would.
  EXPECT_EQ(c.bundle.icon, (std::vector<std::string>{"icons/32x32.png", "icons/128x128.png",
                                                     "icons/128x128@2x.png", "icons/icon.icns",
                                                     "icons/icon.ico"}));
  // Both checks are needed: is_object rejects null or an array, and empty rejects an object that
  // has keys.
  EXPECT_TRUE(c.plugins.is_object());
  EXPECT_TRUE(c.plugins.empty());
}

TEST_F(ContextTest, TheOneWindowDefinition) {
  // ASSERT rather than EXPECT, so windows[0] is never read from an empty list.
  ASSERT_EQ(ctx.config.app.windows.size(), 1u);
  const shell::WindowConfig& w = ctx.config.app.windows[0];
  // A default-constructed WindowConfig holds the shell's defaults that the "cat" window is
  // compared against.
  const shell::WindowConfig defaults;
  // Set by the program.
  EXPECT_EQ(w.label, "cat");
  EXPECT_EQ(w.url, "index.html?desktop=1");
  EXPECT_FALSE(w.resizable);
  EXPECT_FALSE(w.focus);
  EXPECT_TRUE(w.transparent);
  EXPECT_FALSE(w.visible);
  EXPECT_FALSE(w.decorations);
  EXPECT_TRUE(w.alwaysOnTop);
  EXPECT_TRUE(w.skipTaskbar);
  EXPECT_FALSE(w.shadow);
  // ... each of them differs from the shell's default.
  EXPECT_EQ(defaults.label, "main");
  EXPECT_EQ(defaults.url, "index.html");
  EXPECT_TRUE(defaults.resizable && defaults.focus && defaults.visible && defaults.decorations &&
              defaults.shadow);
  EXPECT_FALSE(defaults.transparent || defaults.alwaysOnTop || defaults.skipTaskbar);
  // Kept defaults the program relies on.
  EXPECT_TRUE(w.create);
  EXPECT_EQ(w.width, 800);
  EXPECT_EQ(w.height, 600);
  // None of these is set, so the config gives the window no fixed position and no centring.
  EXPECT_FALSE(w.x || w.y || w.center);
  EXPECT_FALSE(w.minWidth || w.minHeight || w.maxWidth || w.maxHeight);
  EXPECT_TRUE(w.maximizable && w.minimizable && w.closable && w.focusable && w.dragDropEnabled);
  EXPECT_FALSE(w.fullscreen || w.maximized || w.alwaysOnBottom || w.visibleOnAllWorkspaces ||
               w.contentProtected);
  EXPECT_EQ(w.title, defaults.title);
  EXPECT_FALSE(w.devtools || w.theme || w.backgroundColor);
}

TEST_F(ContextTest, PackageInformation) {
  const shell::PackageInfo& p = ctx.package_info;
  EXPECT_EQ(p.name, "미렐로");
  // The parsed version must match the "0.1.0" string of the config, with no pre-release and no
  // build part.
  EXPECT_EQ(p.version.major, 0u);
  EXPECT_EQ(p.version.minor, 1u);
  EXPECT_EQ(p.version.patch, 0u);
  EXPECT_EQ(p.version.pre, "");
  EXPECT_EQ(p.version.build, "");
  EXPECT_EQ(p.authors, "");
  EXPECT_EQ(p.description, "");
  EXPECT_EQ(p.package_name, "mirelo");
}

TEST_F(ContextTest, IconsUnsetExceptTheDefaultWindowIcon) {
  EXPECT_FALSE(ctx.app_icon.has_value());
  EXPECT_FALSE(ctx.tray_icon.has_value());
  ASSERT_TRUE(ctx.default_window_icon.has_value());
  const shell::Image& icon = *ctx.default_window_icon;
  // All three are ASSERTs so the alpha lambda below never indexes past the buffer.
  ASSERT_EQ(icon.width, 32u);
  ASSERT_EQ(icon.height, 32u);
  ASSERT_EQ(icon.rgba.size(), 32u * 32u * 4u);
  // Pixels are row-major, four bytes each, with alpha at offset 3; for example, (16, 18) reads
  // index (18*32+16)*4+3 = 2371.
  auto alpha = [&](int x, int y) { return icon.rgba[(y * 32 + x) * 4 + 3]; };
  // A cat head: transparent corners and between the ears, opaque face.
  EXPECT_EQ(alpha(0, 0), 0);
  EXPECT_EQ(alpha(31, 0), 0);
  EXPECT_EQ(alpha(0, 31), 0);
  EXPECT_EQ(alpha(16, 2), 0);
  EXPECT_EQ(alpha(16, 18), 255);
  EXPECT_EQ(alpha(6, 4), 255);   // left ear
  EXPECT_EQ(alpha(25, 4), 255);  // right ear
}

TEST_F(ContextTest, PermissionAuthorityPageFilesAndPageScript) {
  // 97 is the size of the resolved allow list built from the 10 manifests; for "cat" from the
  // local origin, event listening is pinned as refused and window show as allowed.
  EXPECT_EQ(ctx.authority.resolved().allowed.size(), 97u);
  EXPECT_EQ(ctx.authority.manifests().size(), 10u);
  EXPECT_FALSE(ctx.authority.check("plugin:event|listen", "cat", "cat", shell::Origin::local()));
  EXPECT_TRUE(ctx.authority.check("plugin:window|show", "cat", "cat", shell::Origin::local()));

  ASSERT_NE(ctx.assets, nullptr);
  const auto index = ctx.assets->get("/index.html");
  ASSERT_TRUE(index.has_value());
  // Asset paths need the leading "/", so the bare name misses.
  EXPECT_FALSE(ctx.assets->get("index.html").has_value());

  ASSERT_EQ(ctx.page_scripts.size(), 1u);
  // This compares data pointers, so the page script must share storage with bridge_script(); an
  // equal copy would fail.
  EXPECT_EQ(ctx.page_scripts[0].data(), shell::bridge_script().data());
  EXPECT_FALSE(shell::bridge_script().empty());
}

// An ICO with one 32-bit entry of the given size, pixel (x, y) coloured (x, y, 7, 255).
std::string make_ico(std::uint32_t w, std::uint32_t h) {
  std::string out;
  // u16 writes little-endian, low byte first, and u32 is two u16 halves, low half first; for
  // example, u32(22) gives the bytes 22, 0, 0, 0.
  auto u16 = [&](std::uint32_t v) { out.push_back(char(v)), out.push_back(char(v >> 8)); };
  auto u32 = [&](std::uint32_t v) { u16(v & 0xffff), u16(v >> 16); };
  // Each AND-mask row is 1 bit per pixel, padded to 4 bytes; w=4 gives (4+31)/32*4 = 4 bytes.
  const std::uint32_t mask_row = (w + 31) / 32 * 4;
  // The image block is a 40-byte header, then the pixels, then the mask; for a 4x3 icon that is
  // 40+48+12 = 100.
  const std::uint32_t size = 40 + w * h * 4 + mask_row * h;
  // The ICO header: reserved 0, type 1 (icon), one entry.
  u16(0), u16(1), u16(1);
  out.push_back(char(w)), out.push_back(char(h)), out.push_back(0), out.push_back(0);
  // The offset of 22 is the 6-byte header plus the 16-byte directory entry, so the bitmap header
  // starts at byte 22.
  u16(1), u16(32), u32(size), u32(22);
  // In ICO the bitmap header gives twice the height, covering both the colour image and the mask;
  // compression 0 means uncompressed.
  u32(40), u32(w), u32(h * 2), u16(1), u16(32), u32(0), u32(w * h * 4 + mask_row * h);
  u32(0), u32(0), u32(0), u32(0);
  for (std::uint32_t row = 0; row < h; ++row) {
    const std::uint32_t y = h - 1 - row;  // bottom row first
    for (std::uint32_t x = 0; x < w; ++x) {
      // Bytes are stored blue, green, red, alpha, so the loader's RGBA output reads (x, y, 7,
      // 255).
      out.push_back(7), out.push_back(char(y)), out.push_back(char(x)), out.push_back(char(255));
    }
  }
  out.append(mask_row * h, '\0');
  return out;
}

shell::Image load(const std::string& ico, std::uint32_t w, std::uint32_t h) {
  return shell::load_ico(reinterpret_cast<const unsigned char*>(ico.data()), ico.size(), w, h);
}

// The rows are stored bottom-up and in BGRA order, so this passes only if the loader flips the
// rows and swaps the channels.
TEST(IconLoader, ExactSizeKeepsPixelsAndRowOrder) {
  const shell::Image img = load(make_ico(4, 3), 4, 3);
  ASSERT_EQ(img.width, 4u);
  ASSERT_EQ(img.height, 3u);
  for (std::uint32_t y = 0; y < 3; ++y)
    for (std::uint32_t x = 0; x < 4; ++x) {
      const std::uint8_t* p = &img.rgba[(y * 4 + x) * 4];
      EXPECT_EQ(p[0], x);
      EXPECT_EQ(p[1], y);
      EXPECT_EQ(p[2], 7);
      EXPECT_EQ(p[3], 255);
    }
}

// Halving 8x8 to 4x4 makes each target pixel cover a 2x2 block; the red channel equals x, so pixel
// (1, 1) averages 2 and 3 to 2.5, which must come out as 3.
TEST(IconLoader, OtherSizesAreScaled) {
  const shell::Image half = load(make_ico(8, 8), 4, 4);
  ASSERT_EQ(half.rgba.size(), 4u * 4u * 4u);
  // Pixel (1, 1) averages source pixels x, y in {2, 3}.
  EXPECT_EQ(half.rgba[(1 * 4 + 1) * 4 + 0], 3);  // mean of 2 and 3, rounded
  EXPECT_EQ(half.rgba[(1 * 4 + 1) * 4 + 3], 255);
  // Upscaling is checked only for its size, not its pixel values.
  const shell::Image big = load(make_ico(8, 8), 20, 20);
  EXPECT_EQ(big.width, 20u);
  EXPECT_EQ(big.rgba.size(), 20u * 20u * 4u);
}

TEST(IconLoader, TheProgramIconHasTheSmallSizesTheDesktopShows) {
  const std::string_view ico = mirelo::icon_resource();
  for (std::uint32_t size : {16u, 24u, 32u, 48u, 64u}) {
    const shell::Image img =
        shell::load_ico(reinterpret_cast<const unsigned char*>(ico.data()), ico.size(), size, size);
    EXPECT_EQ(img.width, size);
    // The centre index for size 16 is ((8*16)+8)*4+3 = 547.
    EXPECT_EQ(img.rgba[((size / 2) * size + size / 2) * 4 + 3], 255) << size;  // opaque middle
  }
}

TEST(IconLoader, UnusableDataIsAnError) {
  const std::string good = make_ico(4, 4);
  std::string png_only = good;
  std::memcpy(&png_only[22], "\x89PNG", 4);
  std::string bad_offset = good;
  // Byte 18 is the low byte of the data offset, which turns 22 into 255, past the end of the
  // 142-byte file.
  bad_offset[18] = char(0xff);
  std::string not_32bit = good;
  // Offset 14 in the bitmap header is the bit count, set here to 24.
  not_32bit[22 + 14] = 24;
  std::string compressed = good;
  // Offset 16 in the bitmap header is the compression field, made non-zero.
  compressed[22 + 16] = 1;
  std::string huge = good;
  // Byte 5 of the header is the second byte of the width, which makes the width 4 + 0x7f*256 =
  // 32516.
  huge[22 + 5] = char(0x7f);  // width far past the data
  // The cases are: nothing, too short for the header, a header with zero type and zero entries,
  // cut before the 22nd byte, and cut inside the bitmap header, followed by the corrupted copies.
  const std::string cases[] = {
      "",
      "ICO",
      std::string(6, '\0'),
      good.substr(0, 21),
      good.substr(0, 40),
      png_only,
      bad_offset,
      not_32bit,
      compressed,
      huge,
  };
  for (const auto& c : cases) EXPECT_THROW(load(c, 4, 4), shell::IconError) << c.size();
  // A zero target width and a height of 100000 must both be refused.
  EXPECT_THROW(load(good, 0, 4), shell::IconError);
  EXPECT_THROW(load(good, 4, 100000), shell::IconError);
}

}  // namespace
