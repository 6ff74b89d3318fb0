/*
 * Draws the test scene, whole and panel by panel, and compares each drawing with a stored picture,
 * allowing for small rounding differences. The list of names drives everything: each name selects
 * what to draw, which file to compare with, and what the test case is called. One environment
 * variable turns the comparison into a rewrite of the stored pictures.
 */
#include "gl_helpers.hpp"

#include "gfx/test_scene.hpp"
#include "image/png.hpp"

#include <cstdlib>
#include <filesystem>

using namespace vrw::gfx;
using namespace vrw::image;

namespace {

// Small differences in rounding between machines are allowed; a misplaced sprite is not.
constexpr int channelTolerance = 4;
// A share of all pixels, rounded down: 320 × 240 allows 76, and a picture of fewer than 1000
// pixels allows none.
constexpr double pixelShareTolerance = 0.001;

std::string goldenPath(const std::string& name, bool actual) {
  return std::string(VRW_TEST_DIR) + "/golden/" + name + (actual ? ".actual.png" : ".png");
}

std::vector<std::string> pictures() {
  std::vector<std::string> names{"scene"};
  for (const auto& p : TestScene::panelNames()) {
    names.push_back(p);
  }
  return names;
}

} // namespace

class Golden : public gltest::GlTest, public ::testing::WithParamInterface<std::string> {};

// Each panel of the test scene, and the whole scene, against its picture in golden/. A failure
// writes NAME.actual.png beside NAME.png; VRW_UPDATE_GOLDEN=1 rewrites the pictures instead.
TEST_P(Golden, MatchesItsPicture) {
  const std::string& name = GetParam();
  auto scene = name == "scene" ? std::make_unique<TestScene>() : std::make_unique<TestScene>(name);
  auto w = static_cast<int>(scene->width()), h = static_cast<int>(scene->height());
  scene->prepare(*renderer);
  Image actual = draw(scene->stage(), w, h);

  // Only whether the variable is set counts, so a value of 0 rewrites the pictures too.
  if (std::getenv("VRW_UPDATE_GOLDEN") != nullptr) {
    writePngFile(goldenPath(name, false), actual);
    GTEST_SKIP() << "wrote " << goldenPath(name, false);
  }
  // Clears what an earlier failure left, so that an .actual.png found afterwards belongs to the
  // latest run.
  std::filesystem::remove(goldenPath(name, true));
  if (!std::filesystem::exists(goldenPath(name, false))) {
    writePngFile(goldenPath(name, true), actual);
    FAIL() << "no picture " << goldenPath(name, false) << " (VRW_UPDATE_GOLDEN=1 writes it)";
  }
  Image expected = readPngFile(goldenPath(name, false));
  auto diff = compareImages(expected, actual, channelTolerance);
  auto allowed = static_cast<long>(pixelShareTolerance * w * h);
  if (diff.differingPixels > allowed) {
    writePngFile(goldenPath(name, true), actual);
    ADD_FAILURE() << name << ": " << diff.differingPixels << " pixels differ (at most " << allowed
                  << " may), by up to " << diff.largestDelta << "; see " << goldenPath(name, true);
  }
}

INSTANTIATE_TEST_SUITE_P(TestScene, Golden, ::testing::ValuesIn(pictures()), [](const auto& p) {
  // GoogleTest accepts only letters, digits and underscores in these names, so hyphens are
  // replaced. Two panels differing only in that character would clash.
  std::string n = p.param;
  std::replace(n.begin(), n.end(), '-', '_');
  return n;
});
