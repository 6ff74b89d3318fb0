#include "../ui/ui_support.hpp"
#include "app_support.hpp"

#include "app/top_bar.hpp"

#include <gtest/gtest.h>

using namespace vrw;
using app::TopBar;

TEST(TopBar, ShowsTheMajorVersion) {
  const std::pair<const char*, const char*> cases[] = {
      {"27.0.0", " v27"}, {"v28.1", " v28"}, {"3", " v3"}, {"nightly", " vnightly"}};
  for (const auto& [version, label] : cases) {
    EXPECT_EQ(TopBar::versionLabel(version), label) << version;
  }
}

struct TopBarLinks : ui::testing::GlFixture {};

// The version and the arrow beside it lead to the releases, the right-hand end to the source;
// nothing answers while the bar is hidden.
TEST_F(TopBarLinks, AreFoundWhereTheyAreDrawn) {
  TopBar bar(app::testing::compiledFont(), "27.0.0");
  app::TopBarFrame f;
  f.windowSize = {800, 600};
  f.totalUpscale = 3;
  f.newerRelease = true;
  EXPECT_EQ(bar.linkAt({10, 10}), std::nullopt);
  f.shown = true;
  bar.update(f);
  EXPECT_EQ(bar.linkAt({2 * 3 + 4, 2 * 3 + 4}), "releases");
  EXPECT_EQ(bar.linkAt({(2 + 4 * 8 + 4) * 3, 2 * 3 + 4}), "releases") << "the arrow";
  EXPECT_EQ(bar.linkAt({800 - 2 * 3 - 4, 2 * 3 + 4}), "source");
  EXPECT_EQ(bar.linkAt({400, 2 * 3 + 4}), std::nullopt);
  EXPECT_EQ(bar.linkAt({10, 300}), std::nullopt);
  f.newerRelease = false;
  bar.update(f);
  EXPECT_EQ(bar.linkAt({(2 + 4 * 8 + 4) * 3, 2 * 3 + 4}), std::nullopt) << "no arrow";
  // With the handheld resolution the source link is only its star.
  f.handheld = true;
  bar.update(f);
  EXPECT_EQ(bar.linkAt({800 - 2 * 3 - 4, 10}), "source");
  EXPECT_EQ(bar.linkAt({800 - (2 + 8 + 2) * 3, 10}), std::nullopt);
}
