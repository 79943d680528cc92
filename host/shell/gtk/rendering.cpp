// What was measured under Xvfb with Mesa's software GL (llvmpipe), WebKitGTK 2.50:
// - Compositing off (WEBKIT_DISABLE_COMPOSITING_MODE): the UI process blends each update of the
//   page over its copy of the last one instead of replacing it, so wherever a transparent page
//   becomes transparent again the old pixels stay: a walking cat leaves a trail of itself. No
//   clearing on the GTK side reaches that copy, so this mode is not offered.
// - Compositing on with WebKit's defaults: canvases and layers are painted through GL, which on
//   llvmpipe costs a second of CPU per second and more for one small cat, and Mesa's threaded
//   rasteriser crashed the web process now and then.
// Painting on the CPU and compositing only the damaged part keeps the cost with the size of what
// moves, not the size of the screen. With a GPU the compositor still runs on it.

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
    std::fprintf(stderr, "%s=%s is neither \"cpu\" nor \"gpu\"; drawing with \"cpu\"\n", kRenderingVariable, value);
    mode = Rendering::cpu;
  }
  if (*mode == Rendering::cpu) {
    // Only Mesa's software rasteriser reads this; what is left for it (compositing a few
    // rectangles) needs no worker threads, and its threads are what crashed.
    setenv("LP_NUM_THREADS", "0", 0);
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
