// What was seen under Xvfb with Mesa's software GL (llvmpipe), WebKitGTK 2.50:
// - Compositing off (WEBKIT_DISABLE_COMPOSITING_MODE): WebKit blends each update of the page
//   over its own copy of the last one instead of replacing it, so wherever a transparent page
//   becomes transparent again the old pixels stay and a walking cat leaves a trail of itself.
//   Clearing the window on the GTK side does not reach that copy (the window is cleared already),
//   so this mode is not offered.
// - Compositing on with WebKit's defaults: canvases and layers are painted through GL, that is by
//   llvmpipe, whose worker threads crashed the web process now and then.
// - Accelerated drawing off in the settings, tiles were still painted through GL on WebKit's
//   painting thread, whose copying grew about threefold from a screen of 1280x800 to one of
//   2560x1440 (perf, the cat held sitting).
// Here the page is painted on the CPU and the compositor is told what the page damaged, so that
// GL, on a GPU or not, is left only the compositing.

#include "rendering.hpp"

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace shell::gtk {
namespace {

void set_feature(WebKitSettings* settings, WebKitFeatureList* all, const char* id, bool on) {
  for (gsize i = 0; i < webkit_feature_list_get_length(all); i++) {
    WebKitFeature* feature = webkit_feature_list_get(all, i);
    if (std::strcmp(webkit_feature_get_identifier(feature), id) == 0) {
      webkit_settings_set_feature_enabled(settings, feature, on);
      return;
    }
  }
}

}  // namespace

std::optional<Rendering> parse_rendering(const char* value) {
  if (!value || !*value || std::strcmp(value, "cpu") == 0) return Rendering::cpu;
  if (std::strcmp(value, "gpu") == 0) return Rendering::gpu;
  return std::nullopt;
}

Rendering prepare_rendering() {
  const char* value = std::getenv(kRenderingVariable);
  std::optional<Rendering> mode = parse_rendering(value);
  if (!mode) {
    std::fprintf(stderr, "%s=%s is neither \"cpu\" nor \"gpu\"; drawing with \"cpu\"\n",
                 kRenderingVariable, value);
    mode = Rendering::cpu;
  }
  if (*mode == Rendering::cpu) {
    // Only Mesa's software rasteriser reads this; what is left for it (compositing a few
    // rectangles) needs no worker threads, and its threads are what crashed.
    setenv("LP_NUM_THREADS", "0", 0);
    // Without it WebKit still paints part of the layers' tiles through GL (its painting
    // threads), accelerated drawing off or not, and copies an amount that grows with the
    // screen at every frame, however little of the canvas changed.
    setenv("WEBKIT_SKIA_ENABLE_CPU_RENDERING", "1", 0);
  }
  return *mode;
}

void apply_rendering(WebKitSettings* settings, Rendering mode) {
  if (mode != Rendering::cpu) return;
  WebKitFeatureList* all = webkit_settings_get_all_features();
  set_feature(settings, all, "AcceleratedDrawing", false);
  set_feature(settings, all, "CanvasUsesAcceleratedDrawing", false);
  set_feature(settings, all, "UseDamagingInformationForCompositing", true);
  webkit_feature_list_unref(all);
}

}  // namespace shell::gtk
