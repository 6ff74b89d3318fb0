/*
 * Draws a table of menu dialogs in three sprite themes and compares each picture with a stored
 * golden image. The theme comes from the test parameter and the dialog from a loop inside the
 * test, so a golden's name joins the two, as in dialog_death_twotone. Each dialog gets a new menu
 * layer, while the app state and menu context are shared by the loop. A separate test, which needs
 * no drawing, checks how a heading and assigned inputs become markdown.
 */
#include "../render/golden_support.hpp"
#include "../ui/ui_support.hpp"
#include "app_support.hpp"

#include "app/menu_layer.hpp"
#include "host/resource_table.hpp"
#include "menus/pages.hpp"
#include "state/app_state.hpp"
#include "state/menu_slice.hpp"
#include "state/start_parameters.hpp"
#include "ui/font.hpp"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

using namespace vrw;

namespace {

struct Themed {
  const char* name;
  render::SpriteOption option;
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of Themed;
// a failure then prints the theme's name instead of raw bytes.
void PrintTo(const Themed& t, std::ostream* os) { *os << t.name; }

const Themed themes[] = {{"tessarel", {"Tessarel", false}},
                         {"twotone", {"Tessarel", true}},
                         {"pellish", {"Pellish", false}}};

struct Dialog {
  const char* id;
  nlohmann::json param;
  const char* focus; // empty: none
};

const Dialog dialogs[] = {
    {"mainMenu", nlohmann::json::object(), "playGame"},
    {"modernisationOptions", nlohmann::json::object(), "gameSpeed"},
    {"controlOptions", nlohmann::json::object(), "jump"},
    {"death", state::deathParamsToJson({"quib", 5, 5}), ""},
    {"crowns", nlohmann::json::object(), ""},
    {"errorCaught",
     nlohmann::json::array({{{"message", "the room has no floor"}, {"stack", ""}},
                            {{"message", "frame 12 failed"}, {"stack", ""}}}),
     "tryContinue"},
};

using app::testing::compiledFont;
using app::testing::fetchSheet;

class DialogGolden : public ui::testing::GlFixture, public ::testing::WithParamInterface<Themed> {};

} // namespace

// The dialogs as the window draws them: the compiled font, the sheets' sprites, the theme of
// the sprite option, over a Lo-Res PAL window at twice its size.
TEST_P(DialogGolden, Dialogs) {
  const state::AppState appState = state::initialAppState({});
  menus::MenuContext context;
  context.state = &appState;
  context.creditNames = {"the Varrowind team"};
  for (const Dialog& d : dialogs) {
    SCOPED_TRACE(d.id);
    state::MenuEntry entry;
    entry.menuId = d.id;
    entry.menuParam = d.param;
    // Reads the first character, so "" leaves the focus unset; the pointer itself must not be
    // null.
    if (*d.focus) {
      entry.focussedItemId = d.focus;
    }
    state::GameMenusSlice stack;
    stack.openMenus = {entry};
    app::MenuLayer layer(compiledFont(), fetchSheet);
    app::MenuLayerFrame f;
    f.windowSize = {640, 512};
    f.totalUpscale = 2;
    f.spriteOption = GetParam().option;
    layer.update(menus::buildPage(context, entry), stack, f);
    // A failure here leaves the test body, so the remaining dialogs of this theme are not drawn.
    ASSERT_TRUE(layer.shown());
    // Only crowns and death may lay out no items. The id is made a std::string because comparing
    // two char pointers would compare addresses.
    EXPECT_FALSE(layer.layout().items.empty() && std::string(d.id) != "crowns" &&
                 std::string(d.id) != "death");
    render::testing::expectGolden(std::string("dialog_") + d.id + "_" + GetParam().name,
                                  draw(*layer.root(), 640, 512));
  }
}

// Headings and assigned inputs are drawn from fields the view takes as plain text.
TEST(DialogPage, HeadingAndInputsBecomeText) {
  ui::Page page;
  page.menuId = "x";
  page.heading = ui::TitleHeading{"Title", "texture-q", "", "texture-d", "", std::nullopt};
  ui::MenuItem m;
  m.id = "jump";
  ui::ValueText v;
  v.inputs = {{{"Shift", {}}}, {{"*", {}}}};
  v.cursor = true;
  m.value = v;
  page.elements.emplace_back(m);
  const ui::Page out = app::MenuLayer::drawable(page);
  EXPECT_FALSE(out.heading);
  ASSERT_EQ(out.elements.size(), 2u);
  const auto& title = std::get<ui::TextBlock>(out.elements[0]);
  EXPECT_NE(title.text.markdown.find("Title"), std::string::npos);
  EXPECT_NE(title.text.markdown.find("![](texture-q?float-left)"), std::string::npos);
  const auto& value = std::get<ui::ValueText>(std::get<ui::MenuItem>(out.elements[1]).value);
  EXPECT_TRUE(value.inputs.empty());
  // The two alternatives are joined by a space and the cursor follows as an underscore; both * and
  // _ are escaped, or markdown could take them for emphasis.
  EXPECT_EQ(value.text.markdown, "Shift \\* \\_");
}

// The returned name ends the test's full name, so it must be unique and hold only letters, digits
// and underscores.
INSTANTIATE_TEST_SUITE_P(Themes, DialogGolden, ::testing::ValuesIn(themes),
                         [](const auto& p) { return std::string(p.param.name); });
