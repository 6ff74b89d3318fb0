/*
 * Draws three sample dialogs in three themes and compares the pictures with stored golden images.
 * Each test passes a page, a window size and a focused item to picture(), which lays the page out
 * in the theme of the current parameter and draws it through GlFixture. The theme's name becomes
 * part of the golden's name, so renaming a theme here asks for a different golden.
 */
#include "../render/golden_support.hpp"
#include "sample_pages.hpp"
#include "ui_support.hpp"

#include "render/ui_theme.hpp"
#include "ui/page_view.hpp"

using namespace vrw;
using namespace vrw::ui;
using namespace vrw::ui::testing;

namespace {

struct Themed {
  const char* name;
  render::SpriteOption option;
};

// googletest finds this by argument-dependent lookup and prints the name in place of the raw
// bytes.
void PrintTo(const Themed& t, std::ostream* os) { *os << t.name; }

const Themed themes[] = {{"tessarel", {"Tessarel", false}},
                         {"twotone", {"Tessarel", true}},
                         {"pellish", {"Pellish", false}}};

class PageGolden : public GlFixture, public ::testing::WithParamInterface<Themed> {
protected:
  image::Image picture(const Page& page, gfx::Vec2 window, const std::string& focus,
                       bool scrollable) {
    StubSprites sprites;
    PageView view(gameFont(), sprites);
    const Theme theme = render::uiTheme(GetParam().option);
    PageViewInput in;
    in.windowSize = window;
    in.totalUpscale = 2;
    // The input holds a pointer, so the theme is a local that lives until the picture is drawn.
    in.theme = &theme;
    in.focusedItemId = focus;
    in.scrollableSelection = scrollable;
    view.update(page, in);
    // The factor must match totalUpscale: a 320 by 256 window gives a 640 by 512 picture.
    return draw(view.root(), static_cast<int>(window.x * 2), static_cast<int>(window.y * 2));
  }
};

} // namespace

// The options dialog filling a Lo-Res PAL window, scrolled to its focused switch.
TEST_P(PageGolden, OptionsLikePage) {
  render::testing::expectGolden(
      std::string("options_") + GetParam().name,
      picture(optionsLikePage(), {320, 256}, "infiniteDoughnutsPoke", true));
}

// The death dialog in the classic frame over an 8-bit window.
TEST_P(PageGolden, DeathLikePage) {
  Page page = deathLikePage();
  render::testing::expectGolden(std::string("death_") + GetParam().name,
                                picture(page, {288, 216}, "", false));
}

// The error dialog in its striped border, over a Classic Desktop window.
TEST_P(PageGolden, ErrorLikePage) {
  render::testing::expectGolden(std::string("error_") + GetParam().name,
                                picture(errorLikePage(), {320, 200}, "tryContinue", true));
}

// googletest allows letters, digits and underscores in these names, so a theme's name must keep to
// them.
INSTANTIATE_TEST_SUITE_P(Themes, PageGolden, ::testing::ValuesIn(themes),
                         [](const auto& p) { return std::string(p.param.name); });
