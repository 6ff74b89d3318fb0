/*
 * Checks how a window size, resolution, pixel ratio and device become a whole engine scale, a CSS
 * scale and a canvas size. The first test calls the calculation directly; the second goes through
 * the store, where changed display settings must recompute the result for the window last
 * reported.
 */
#include "state/upscale.hpp"

#include "test_support.hpp"

#include <gtest/gtest.h>

namespace vrw::state {
namespace {

struct UpscaleCase {
  const char* what;
  UpscaleRequest request;
  Upscale expected;
};

TEST(Upscale, WholeScaleEngineScaleAndCanvas) {
  using R = EmulatedResolution;
  // In the first case 1280 x 800 at pixel ratio 2 is 2560 x 1600 device pixels; scale 8 gives a
  // 320 x 200 engine screen, and CSS scale 0.5 brings the canvas back to window size. With the
  // limit at 6 the engine screen is unchanged, the canvas shrinks to 1920 x 1200 and the CSS scale
  // grows to make up for it. The portrait phone swaps its sides before scaling; the desktop does
  // not.
  const std::vector<UpscaleCase> cases{
      {"retina desktop",
       {{1280, 800}, R::zxSpectrum, 2, "desktop", 8},
       {8, 0.5, {320, 200}, {2560, 1600}, false}},
      {"with CRT",
       {{1280, 800}, R::zxSpectrum, 2, "desktop", 6},
       {6, 8.0 / 6 / 2, {320, 200}, {1920, 1200}, false}},
      {"window smaller than the resolution",
       {{200, 100}, R::zxSpectrum, 1, "desktop", 8},
       {1, 1, {200, 100}, {200, 100}, false}},
      {"portrait phone",
       {{400, 800}, R::handheld, 1, "mobile", 8},
       {2, 1, {400, 200}, {800, 400}, true}},
      {"portrait desktop",
       {{400, 800}, R::handheld, 1, "desktop", 8},
       {1, 1, {400, 800}, {400, 800}, false}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const auto u = computeUpscale(c.request);
    EXPECT_EQ(u.gameEngineUpscale, c.expected.gameEngineUpscale);
    EXPECT_DOUBLE_EQ(u.cssUpscale, c.expected.cssUpscale);
    EXPECT_EQ(u.gameEngineScreenSize, c.expected.gameEngineScreenSize);
    EXPECT_EQ(u.canvasSize, c.expected.canvasSize);
    EXPECT_EQ(u.rotate90, c.expected.rotate90);
  }
}

TEST(Upscale, FollowsTheDisplaySettingsForTheLastWindow) {
  auto store = testing::makeStore();
  EXPECT_EQ(store->state().upscale->upscale.gameEngineUpscale, 3); // 800 x 600 at start
  store->dispatch(upscaleToWindow({{1280, 800}, EmulatedResolution::zxSpectrum, 2, "desktop", 8}));
  EXPECT_EQ(store->state().upscale->upscale.gameEngineUpscale, 8);

  const auto before = store->state().upscale;
  store->dispatch(upscaleToWindow({{1280, 800}, EmulatedResolution::zxSpectrum, 2, "desktop", 8}));
  EXPECT_EQ(store->state().upscale, before) << "an equal result is not a change";

  // No window action follows, so the new scale has to come from the remembered window.
  store->dispatch(toggleUserSetting("displaySettings.crtFilter"));
  EXPECT_EQ(store->state().upscale->upscale.gameEngineUpscale, 6);
  store->dispatch(setEmulatedResolution(EmulatedResolution::amigaHiResPal));
  // At a total scale of 1.5, 1280 x 800 comes to 853.3 x 533.3, and the fractions are dropped.
  EXPECT_EQ(store->state().upscale->upscale.gameEngineScreenSize, (Size2{853, 533}));
  EXPECT_EQ(store->state().upscale->upscale.total(), 1.5);

  store->dispatch(clearAllData());
  // Clearing brings back the default settings, and with them scale 8, but keeps the window size,
  // which is no user data.
  EXPECT_EQ(store->state().upscale->upscale.gameEngineUpscale, 8);
  EXPECT_EQ(store->state().upscale->request.renderAreaSize, (Size2{1280, 800}));
}

} // namespace
} // namespace vrw::state
