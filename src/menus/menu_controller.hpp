#pragma once

// Drives the menu stack from input: navigation and selection on the shown page, the mouse, the
// shell's shortcuts, assigning inputs, and the menu sounds. The window feeds it taps and pointer
// events, draws controller.page(), and tells it where the drawn items are.
//
//   menus::registerGameFlowListeners(session.store()); // once, before play dispatches anything
//   menus::MenuController menus(session.store(), callbacks, {.inlineCampaign = inline});
//   menus.setRunningGame(&sessionGame); // a menus::SessionGame, for reincarnating
//   menus.subscribe(session.inputTracker()); // assignment, shortcuts, navigation, in that order
//   every frame: menus.frame(nowMs); session.frame(nowMs, elapsed); draw(menus.page());
//                menus.setLayout(boxes);
//   the mouse:   menus.pointerOver(id); menus.clickItem(id); menus.clickDialog();
//                menus.clickBackdrop();
#include "menus/game_flow.hpp"
#include "menus/pages.hpp"
#include "state/input_state.hpp"
#include "state/store.hpp"
#include "ui/page.hpp"

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vrw::menus {

// Where the drawing put an item; areas number the page's scrolling areas (-1: none).
struct ItemBox {
  std::string id;
  double top = 0;
  double height = 0;
  int scrollArea = -1;
  bool selectable = true;
};

struct PageLayout {
  std::vector<ItemBox> items;
  double scrollAreaHeight = 0; // of the area holding the focused item
  double windowHeight = 0;     // used when the list does not scroll
};

// Where a navigation tap moves the focus from items[from] (an index into items); none when the
// focus would not change, so the tap is declined.
std::optional<std::size_t> navigationTarget(const std::vector<PageItemRef>& items, std::size_t from,
                                            state::InputAction action, const PageLayout& layout);

// What the menus ask of the window. Unset callbacks do nothing.
struct MenuCallbacks {
  std::function<void(const std::string& address)> openLink;
  std::function<void(std::string_view sound, double gain)> playSound;
  std::function<bool(const std::string& text)> copyToClipboard; // false when it failed
  std::function<void()> toggleFullscreen;
  // The second "Exit": save the running game, flush the storage, then leave the program.
  std::function<void()> saveFlushAndExit;
  // menu_openOrExit with a campaign handed over inline.
  std::function<void()> closeWindow;
  std::function<void(int scrollArea)> scrollAreaToTop;
  // A scrolling action over a page of text (a manual page, a scroll).
  std::function<void(ui::ScrollStep step)> scrollText;
};

struct MenuControllerOptions {
  bool inlineCampaign = false;
};

class MenuController {
public:
  static constexpr double soundGapMs = 200;
  static constexpr double copiedShownMs = 2000;

  MenuController(state::Store& store, MenuCallbacks callbacks, MenuControllerOptions options = {});
  ~MenuController();
  MenuController(const MenuController&) = delete;
  MenuController& operator=(const MenuController&) = delete;

  // Facts the window keeps up to date: device, full-screen, links, credits, pointer, campaign.
  MenuContext& context() { return context_; }
  // The game the reincarnation routine rebuilds; null while none is loaded.
  void setRunningGame(RunningGame* game) { game_ = game; }

  // Once per frame before reading the page: the clock, the first focus, expired item states.
  void frame(double nowMs);
  // The top dialog as it should be drawn now (empty menuId: no dialog).
  ui::Page page();
  void setLayout(PageLayout layout) { layout_ = std::move(layout); }

  // Action-tap handlers; each returns true when it declines the tap.
  bool shortcutTap(state::InputAction action);
  bool assignmentTap(state::InputAction action);
  bool navigationTap(state::InputAction action);
  // Scrolls a page of text with what navigation left over.
  bool scrollTap(state::InputAction action);
  // An input pressed while assigning (the input-tap subscription).
  void assignmentInput(const state::InputTap& tap, const state::InputStateTracker& tracker);

  // The subscriptions in their order: assignment first, so the key that finishes an
  // assignment is not collected, then the shortcuts, navigation, and the scrolling of text.
  void subscribe(state::InputStateTracker& tracker);
  void unsubscribe(state::InputStateTracker& tracker);

  void pointerOver(const std::string& itemId);
  void clickItem(const std::string& itemId);
  void clickDialog();   // inside the frame, on no item
  void clickBackdrop(); // outside the frame

  static const std::vector<state::InputAction>& shortcutActions();
  static const std::vector<state::InputAction>& navigationActions();
  static const std::vector<state::InputAction>& scrollActions();

private:
  void onStoreChanged();
  void focus(const std::string& itemId, bool scrollable);
  void ensureFocus();
  void select(const std::string& itemId);
  void runEffect(const ui::Page& page, const ui::MenuItem& item);
  void switchSound(const std::string& menuId, const std::string& itemId);
  void reincarnateNow();
  void copyReport(const ui::Page& page);
  bool assigning() const;
  void playMenuSound(std::string_view name, double gain);
  void guarded(const std::function<void()>& work);

  state::Store& store_;
  MenuCallbacks callbacks_;
  MenuControllerOptions options_;
  MenuContext context_;
  PageLayout layout_;
  RunningGame* game_ = nullptr;
  state::Store::ListenerId listener_ = 0;
  std::shared_ptr<const state::GameMenusSlice> seenMenus_;
  double nowMs_ = 0;
  std::optional<double> lastSoundMs_;
  std::optional<double> copiedUntilMs_;
  std::vector<int> subscriptions_;
};

} // namespace vrw::menus
