/*
 * Checks the manual from its markdown up to its dialogs: how a title is read from a page's text,
 * how the list is sorted and filtered, and how pages behave once opened. The dialog tests run a
 * real store and MenuController with a small manual of three pages. They change the store or send
 * taps, let frame() bring the controller up to date, and then read the dialog stack, the built
 * page or the recorded scroll steps.
 */
#include "menus/manual.hpp"

#include "menus/game_flow.hpp"
#include "menus/menu_controller.hpp"
#include "menus/pages.hpp"
#include "state/app_store.hpp"
#include "state/menu_slice.hpp"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

namespace vrw::menus {
namespace {

using state::InputAction;
using Ids = std::vector<std::string>;

TEST(ManualTitle, IsTheTextAfterTheFirstLevelTwoHeading) {
  // A heading counts only with a blank or tab right after the two signs, so "###" and "##Tight" do
  // not match. The space after "Quib" stays in the title, while the carriage return after
  // "Windows" does not.
  const std::vector<std::pair<std::string, std::string>> cases{
      {"## Quib \nQuib jumps.", "Quib "},      {"intro\n\n## Crowns\n\n## Later", "Crowns"},
      {"### Small first\n## Big", "Big"},      {"##\tTabbed", "Tabbed"},
      {"## Windows\r\nline", "Windows"},       {"##Tight", "no title found"},
      {"# Level one\ntext", "no title found"}, {"", "no title found"},
  };
  for (const auto& [md, title] : cases) {
    EXPECT_EQ(manualTitle(md), title) << md;
  }
}

TEST(ManualList, SortsByTitleWithoutRegardToCaseAndLeavesOutUnlistedPages) {
  Manual m;
  m.add("installPwa", "## PWA install instructions");
  m.add("safari", "## Planet Safari");
  m.add("teleportBack", "## Exalted Emperor:");
  m.add("bag", "no heading at all");
  m.add("notAPage", "## Anything");
  std::vector<std::string> titles, names;
  for (const auto& p : m.listed()) {
    titles.push_back(p.title);
    names.push_back(p.name);
  }
  // Ignoring case gives n, pl, pw. A plain byte comparison would put "PWA" before "Planet" and the
  // lower-case fallback title last. A page without a heading is still listed, under that fallback.
  EXPECT_EQ(titles, (Ids{"no title found", "Planet Safari", "PWA install instructions"}));
  EXPECT_EQ(names, (Ids{"bag", "safari", "installPwa"}));
}

TEST(ManualNames, TwentySevenPagesAndOnlyTheTeleportBackIsUnlisted) {
  Ids unlisted;
  for (const auto& p : manualPageNames()) {
    if (!p.listed) {
      unlisted.emplace_back(p.name);
    }
  }
  // Pins the size of the name table, so adding or removing a page means changing this number too.
  EXPECT_EQ(manualPageNames().size(), 27u);
  EXPECT_EQ(unlisted, Ids{"teleportBack"});
  // Names are matched with regard to case, unlike the sorting of titles.
  EXPECT_TRUE(isManualPageName("viduRadez"));
  EXPECT_FALSE(isManualPageName("viduradez"));
}

// The manual dialogs driven as the window drives them.
class ManualDialogs : public ::testing::Test {
protected:
  // The scroll callback is set before the controller is built from the callbacks, and the manual
  // is in the context before the first frame.
  ManualDialogs() {
    registerGameFlowListeners(*store);
    callbacks.scrollText = [this](ui::ScrollStep s) { steps.push_back(s); };
    auto manual = std::make_shared<Manual>();
    manual->add("quib", "## Quib \n\nQuib jumps **high**.");
    manual->add("dorl", "## Dorl \n\nDorl runs.");
    manual->add("teleportBack", "## Exalted Emperor:\n\nA memo.");
    controller = std::make_unique<MenuController>(*store, callbacks);
    controller->context().manual = manual;
    controller->frame(0);
  }
  // Dialog ids with the top one first, so the main menu comes last.
  Ids stack() const {
    Ids out;
    for (const auto& e : store->state().gameMenus->openMenus) {
      out.push_back(e.menuId);
    }
    return out;
  }
  void open(const std::string& id) {
    store->dispatch(state::goToSubmenu(id));
    controller->frame(0);
  }
  // Starts a game only if none is running, so it can be called repeatedly. Closing all menus first
  // leaves the scroll's dialog alone on the stack.
  void pickUpScroll(state::ScrollRead scroll) {
    if (!store->state().gameInPlay->gameRunning) {
      store->dispatch(state::gameStarted({"@@original", "original", -1}));
    }
    store->dispatch(state::closeAllMenus());
    store->dispatch(state::scrollRead(std::move(scroll)));
    controller->frame(0);
  }
  // The first text block of the page, or an empty string if it has none.
  static std::string text(const ui::Page& p) {
    for (const auto& e : p.elements) {
      if (const auto* t = std::get_if<ui::TextBlock>(&e)) {
        return t->text.markdown;
      }
    }
    return "";
  }

  // Declared before the controller, which refers to it, because members are destroyed in reverse
  // order.
  std::unique_ptr<state::Store> store = state::createAppStore({});
  MenuCallbacks callbacks;
  std::unique_ptr<MenuController> controller;
  std::vector<ui::ScrollStep> steps;
};

TEST_F(ManualDialogs, TheListOpensAPageWhoseTitleBarLeadsBackToIt) {
  open("about");
  open("readTheManual");
  const ui::Page list = controller->page();
  EXPECT_EQ(list.frame, ui::FrameSize::tall);
  EXPECT_EQ(list.backdrop, ui::Backdrop::goesBack);
  EXPECT_TRUE(list.titleBar && list.path.empty());
  Ids ids;
  for (const auto& i : pageItems(list)) {
    ids.push_back(i.id);
  }
  // The unlisted page stays out; the title bar's back item comes first, one more at the end.
  EXPECT_EQ(ids, (Ids{"back", "markdown/dorl", "markdown/quib", "backFromManual"}));
  // The first focus passes over the leading back item, so one step towards reaches quib below.
  EXPECT_EQ(store->state().gameMenus->openMenus.front().focussedItemId, "markdown/dorl");

  controller->navigationTap(InputAction::towards);
  controller->navigationTap(InputAction::menuSelect);
  EXPECT_EQ(stack(), (Ids{"markdown/quib", "readTheManual", "about", "mainMenu"}));
  const ui::Page page = controller->page();
  EXPECT_EQ(page.frame, ui::FrameSize::tall);
  EXPECT_EQ(page.backdrop, ui::Backdrop::goesBack);
  EXPECT_EQ(page.path, Ids{"Manual"});
  EXPECT_EQ(text(page), "## Quib \n\nQuib jumps **high**.");

  // Arrows scroll the text (the one item cannot move the focus); the back item goes back.
  for (auto a :
       {InputAction::towards, InputAction::pageDown, InputAction::end, InputAction::home}) {
    // True means the tap was not taken and may go to the next handler, false that it was used.
    // Navigation passes these four on, and scrollTap takes them.
    EXPECT_TRUE(controller->navigationTap(a));
    EXPECT_FALSE(controller->scrollTap(a));
  }
  EXPECT_EQ(steps, (std::vector<ui::ScrollStep>{ui::ScrollStep::down, ui::ScrollStep::pageDown,
                                                ui::ScrollStep::bottom, ui::ScrollStep::top}));
  EXPECT_FALSE(controller->navigationTap(InputAction::jump));
  EXPECT_EQ(stack(), (Ids{"readTheManual", "about", "mainMenu"}));
  // Dialogs of items do not scroll as text.
  EXPECT_TRUE(controller->scrollTap(InputAction::towards));
}

TEST_F(ManualDialogs, AScrollPickedUpInPlayIsMarkedReadAndPutAwayByJump) {
  pickUpScroll({"manual", "quib", std::nullopt});
  EXPECT_EQ(stack(), Ids{"markdown/quib"});
  // The mark is kept under the page's name, without the "markdown/" of the dialog id.
  EXPECT_TRUE(store->state().gameInPlay->gameInPlay.scrollsRead.at("quib"));
  // The same page as from the list, but with no items: the dialog itself has to answer the select
  // taps.
  const ui::Page page = controller->page();
  EXPECT_EQ(page.frame, ui::FrameSize::standard);
  EXPECT_EQ(page.backdrop, ui::Backdrop::none);
  EXPECT_FALSE(page.titleBar);
  EXPECT_TRUE(pageItems(page).empty());
  EXPECT_FALSE(controller->scrollTap(InputAction::left)); // taken, scrolls nowhere
  EXPECT_TRUE(steps.empty());
  // Each round needs a fresh scroll, as the tap before closed the last one. An unlisted page can
  // still be opened this way.
  for (auto select : {InputAction::jump, InputAction::swop, InputAction::menuSelect}) {
    pickUpScroll({"manual", "teleportBack", std::nullopt});
    EXPECT_FALSE(controller->navigationTap(select));
    EXPECT_TRUE(stack().empty()) << state::actionName(select);
  }
  pickUpScroll({"manual", "dorl", std::nullopt});
  controller->clickDialog();
  EXPECT_TRUE(stack().empty());
}

TEST_F(ManualDialogs, AScrollOfItsOwnIsShownButNotMarked) {
  pickUpScroll({"inline", std::nullopt, "Dorl must *hop* them."});
  EXPECT_EQ(stack(), Ids{"markdown/inline"});
  // There is no page name to mark, only the text carried by the scroll.
  EXPECT_TRUE(store->state().gameInPlay->gameInPlay.scrollsRead.empty());
  EXPECT_EQ(text(controller->page()), "Dorl must *hop* them.");
}

TEST_F(ManualDialogs, APageTheManualLacksSaysSoAndStillGoesAway) {
  pickUpScroll({"manual", "nowhere", std::nullopt});
  // The message names the whole dialog id, not just the page.
  EXPECT_EQ(text(controller->page()), "unknown dialog: ‘markdown/nowhere’");
  EXPECT_FALSE(controller->navigationTap(InputAction::jump));
  EXPECT_TRUE(stack().empty());
}

} // namespace
} // namespace vrw::menus
