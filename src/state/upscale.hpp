#pragma once

// Whole-number scaling of the game picture for the chosen emulated resolution: the renderer
// draws gameEngineUpscale device pixels per game pixel and the window stretches the rest.
#include "state/user_settings.hpp"

#include <string>

namespace vrw::state {

struct Size2 {
  double x = 0, y = 0;
  bool operator==(const Size2&) const = default;
};

struct Upscale {
  double gameEngineUpscale = 1;
  double cssUpscale = 1;
  Size2 gameEngineScreenSize;
  Size2 canvasSize;
  bool rotate90 = false;
  bool operator==(const Upscale&) const = default;

  double total() const { return cssUpscale * gameEngineUpscale; }
};

struct UpscaleRequest {
  Size2 renderAreaSize{800, 600}; // window units
  EmulatedResolution emulatedResolutionName = EmulatedResolution::zxSpectrum;
  double devicePixelRatio = 1;
  std::string deviceType = "desktop";
  double maximumCanvasUpscale = 8; // 6 with the CRT filter
  bool operator==(const UpscaleRequest&) const = default;
};

// 8, or 6 when the CRT filter is on (its scan lines need room).
double maximumEngineUpscale(bool crtFilter);

Upscale computeUpscale(const UpscaleRequest& request);

// The last request is kept so that a change of settings can rescale for the same window.
struct UpscaleSlice {
  Upscale upscale;
  UpscaleRequest request;
  bool operator==(const UpscaleSlice&) const = default;
};

// For the default settings in an 800 x 600 window until the host reports its size.
UpscaleSlice initialUpscaleSlice(const std::string& deviceType);

namespace actionTypes {
inline constexpr std::string_view upscaleToWindow = "upscale/upscaleToWindow";
}
Action upscaleToWindow(UpscaleRequest request);

// Also recomputes after clearing all data and whenever the stored display settings change.
void addUpscaleReducers(Store& store);

} // namespace vrw::state
