#pragma once

// The CRT television look over the whole stage: colour adjustment, noise, scanlines, phosphor
// mask, bloom, vignette, curvature, a raised black point and a final colour adjustment. The
// first two stages share a pass; each later stage that only recolours a pixel is folded into
// the pass before it, so the chain runs in four passes.
#include "gfx/filter.hpp"
#include "render/item_renderer.hpp"

#include <functional>
#include <memory>
#include <vector>

namespace vrw::render {

struct ColourAdjustment {
  double gamma = 1;
  double saturation = 1;
  double brightness = 1;
};
struct NoiseParameters {
  double intensity = 0.04;
  double framesPerSecond = 30;
  double scale = 6;
};
struct ScanlineParameters {
  double pixelHeight = 4;
  double gapBrightness = 0.7;
};
struct PhosphorParameters {
  double pixelWidth = 4;
  double maskBrightness = 0.7;
  int samples = 4;
  double transitionWidth = 0.3;
};
struct BloomParameters {
  double radius = 1.2;
  double intensity = 0.14;
  double cutoff = 0.88;
  double edgeBlur = 0.5;
};
struct VignetteParameters {
  double intensity = 0.4;
  double radius = 0.8;
};
struct CurvatureParameters {
  double horizontal = 0.15;
  double vertical = 0.15;
  bool multisampled = true;
};

struct CrtParameters {
  ColourAdjustment before;
  NoiseParameters noise;
  ScanlineParameters scanlines;
  PhosphorParameters phosphor;
  BloomParameters bloom;
  VignetteParameters vignette;
  CurvatureParameters curvature;
  double blackPoint = 0.04;
  ColourAdjustment after;
};

// The chain's values for a game-engine upscale.
CrtParameters crtParameters(double upscale);

// Milliseconds from any fixed origin; the noise moves with it.
using CrtClock = std::function<double()>;

// A pass of the chain. Its noise, if any, is set for the clock's time by refresh().
class CrtPass : public gfx::Filter {
public:
  CrtPass(std::string source, const CrtParameters& parameters, CrtClock clock);
  void refresh();

private:
  CrtClock clock_;
  double startMs_;
  double framesPerSecond_;
};

// Empty unless the CRT filter is on. The steady clock when none is given.
std::vector<std::shared_ptr<gfx::Filter>> crtFilters(const DisplaySettings& displaySettings,
                                                     double upscale, CrtClock clock = {});
// The same picture, one pass per stage (the reference the fused passes are checked against).
std::vector<std::shared_ptr<gfx::Filter>> unfusedCrtFilters(const DisplaySettings& displaySettings,
                                                            double upscale, CrtClock clock = {});

// The passes for any parameters: fused (four passes) or one per stage.
std::vector<std::shared_ptr<gfx::Filter>> crtPasses(const CrtParameters& parameters, bool fused,
                                                    CrtClock clock = {});

// Moves the noise of any CRT passes among the filters to the clock's present.
void refreshCrtFilters(const std::vector<std::shared_ptr<gfx::Filter>>& filters);

} // namespace vrw::render
