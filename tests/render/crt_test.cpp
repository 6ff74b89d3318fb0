#include "../gfx/gl_helpers.hpp"
#include "golden_support.hpp"

#include "render/crt_filters.hpp"

#include <gtest/gtest.h>

using namespace vrw;
using namespace vrw::render;
using namespace vrw::render::testing;

namespace {

class Crt : public gltest::GlTest {
protected:
  image::Image drawThrough(std::vector<std::shared_ptr<gfx::Filter>> filters) {
    const image::Image picture = fixturePicture(160, 120);
    auto node = std::make_shared<gfx::Container>();
    node->addChild(std::make_shared<gfx::Sprite>(gfx::Texture::fromImage(picture)));
    node->filters = std::move(filters);
    return draw(*node, picture.width, picture.height);
  }
  DisplaySettings on() const {
    DisplaySettings d;
    d.crtFilter = true;
    return d;
  }
  // Noise moves on every 1000 / 29.97 ms; this clock stands still a few frames in.
  CrtClock clock() {
    return [this] { return now; };
  }
  double now = 0;
};

} // namespace

TEST_F(Crt, OffMeansNoFiltersAtAll) {
  EXPECT_TRUE(crtFilters(DisplaySettings{}, 3).empty());
  EXPECT_TRUE(unfusedCrtFilters(DisplaySettings{}, 3).empty());
}

TEST_F(Crt, FusedPassesDrawTheSamePictureAsOnePassPerStage) {
  struct Case {
    const char* what;
    double noise;
    long share; // of the pixels that may be more than one level apart, per mille
  };
  // Bloom weights of samples at 8-bit rounding ties can differ by a level, which the final
  // brightening doubles. The noise hash is so sensitive that two programs evaluating it in a
  // different order (the shader compiler's choice) can disagree on a few pixels.
  for (const Case& c : {Case{"without noise", 0, 1}, Case{"with noise", 0.03, 10}}) {
    now = 0;
    CrtParameters p = crtParameters(2);
    p.noise.intensity = c.noise;
    auto fused = crtPasses(p, true, clock());
    auto unfused = crtPasses(p, false, clock());
    EXPECT_EQ(fused.size(), 4u);
    EXPECT_EQ(unfused.size(), 9u);
    now = 200;
    refreshCrtFilters(fused);
    refreshCrtFilters(unfused);
    const image::Image a = drawThrough(fused);
    const image::Image b = drawThrough(unfused);
    const auto diff = image::compareImages(b, a, 1);
    EXPECT_LE(diff.differingPixels, a.width * a.height * c.share / 1000)
        << c.what << ": largest " << diff.largestDelta;
    EXPECT_LE(diff.largestDelta, c.noise > 0 ? 3 : 2) << c.what;
  }
}

TEST_F(Crt, MatchesItsPicture) {
  auto filters = crtFilters(on(), 2, clock());
  now = 200;
  refreshCrtFilters(filters);
  expectGolden("crt", drawThrough(filters));
}

TEST_F(Crt, NoiseFollowsTheClockInWholeFrames) {
  auto filters = crtFilters(on(), 2, clock());
  now = 10;
  refreshCrtFilters(filters);
  const image::Image first = drawThrough(filters);
  now = 20; // the same noise frame
  refreshCrtFilters(filters);
  EXPECT_EQ(drawThrough(filters), first);
  now = 500;
  refreshCrtFilters(filters);
  EXPECT_NE(drawThrough(filters), first);
}

TEST(CrtParameters, ScaleWithTheUpscale) {
  const CrtParameters p = crtParameters(3);
  EXPECT_EQ(p.scanlines.pixelHeight, 3);
  EXPECT_DOUBLE_EQ(p.phosphor.pixelWidth, 3.3);
  EXPECT_DOUBLE_EQ(p.bloom.radius, 0.5);
  EXPECT_EQ(p.phosphor.samples, 2);
  EXPECT_DOUBLE_EQ(p.after.brightness, 1.5);
  EXPECT_EQ(p.before.brightness, 0.8);
}
