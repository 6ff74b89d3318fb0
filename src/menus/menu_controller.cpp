/*
 * Turns input taps, pointer events and store changes into menu actions, focus moves, sounds and
 * calls to the window's callbacks. The store holds the open dialogs and the focus, and the page is
 * rebuilt from it whenever it is needed. Tap handlers return true to decline a tap and false once
 * they have taken it, and item effects run in a guard that turns an exception into the error
 * dialog. Menu changes come back through the store listener, which resets item states, plays
 * sounds and restores the focus. The owner has to call frame regularly, as it supplies the clock
 * for the timed parts.
 */
#include "menus/menu_controller.hpp"

#include "core/error.hpp"
#include "core/log.hpp"
#include "state/menu_slice.hpp"
#include "state/user_settings.hpp"

#include <algorithm>
#include <cmath>
#include <map>

namespace vrw::menus {

namespace {

using state::InputAction;

// The result points into the page passed in, so that page must outlive it.
const ui::MenuItem* findItem(const ui::Page& page, const std::string& id) {
  for (const auto& element : page.elements) {
    if (const auto* m = std::get_if<ui::MenuItem>(&element); m && m->id == id) {
      return m;
    }
  }
  return nullptr;
}

// Hovering does not use this test, so a disabled item can hold the focus, though it cannot be
// selected.
bool navigable(const PageItemRef& item) { return !item.hidden && !item.disabled; }

const ItemBox* boxOf(const PageLayout& layout, const std::string& id) {
  for (const auto& box : layout.items) {
    if (box.id == id) {
      return &box;
    }
  }
  return nullptr;
}

std::optional<std::size_t> indexOf(const std::vector<PageItemRef>& items,
                                   const std::optional<std::string>& id) {
  if (!id) {
    return std::nullopt;
  }
  for (std::size_t i = 0; i < items.size(); ++i) {
    if (items[i].id == *id) {
      return i;
    }
  }
  return std::nullopt;
}

// Inside a dialog, swop and jump select as well; navigationTap uses this to tell a selection from
// a move.
bool isSelectAction(InputAction a) {
  return a == InputAction::menuSelect || a == InputAction::swop || a == InputAction::jump;
}

// The number becomes the suffix of the sound's name, so it is kept within 0 to 3: a multi-switch
// at 5 gives 1, a negative index gives 0.
std::optional<int> switchIndex(const ui::ItemValue& value) {
  if (const auto* s = std::get_if<ui::OnOffSwitch>(&value)) {
    return s->on ? 1 : 0;
  }
  if (const auto* s = std::get_if<ui::MultiSwitch>(&value)) {
    return s->index < 0 ? 0 : s->index % 4;
  }
  return std::nullopt;
}

} // namespace

// The index from must be within items, as the page steps read items[from] unchecked. An empty
// result means there is nowhere to go.
std::optional<std::size_t> navigationTarget(const std::vector<PageItemRef>& items, std::size_t from,
                                            InputAction action, const PageLayout& layout) {
  const std::size_t n = items.size();
  switch (action) {
  case InputAction::home:
  case InputAction::end:
    for (std::size_t k = 0; k < n; ++k) {
      const std::size_t i = action == InputAction::home ? k : n - 1 - k;
      if (navigable(items[i])) {
        return i;
      }
    }
    return std::nullopt;
  case InputAction::away:
  case InputAction::towards:
    // Steps run from 1 to n - 1, so the search wraps round but never returns the starting item.
    // With five items, towards from 4 tries 0 first and away from 0 tries 4; adding n before
    // subtracting keeps the unsigned index from underflowing.
    for (std::size_t step = 1; step < n; ++step) {
      const std::size_t i =
          action == InputAction::towards ? (from + step) % n : (from + n - step) % n;
      if (navigable(items[i])) {
        return i;
      }
    }
    return std::nullopt;
  case InputAction::pageUp:
  case InputAction::pageDown: {
    const ItemBox* box = boxOf(layout, items[from].id);
    if (!box) {
      return std::nullopt;
    }
    // A page is the height of the scroll area when the item lies in one of known height, otherwise
    // that of the window.
    const double page = box->scrollArea >= 0 && layout.scrollAreaHeight > 0
                            ? layout.scrollAreaHeight
                            : layout.windowHeight;
    const bool up = action == InputAction::pageUp;
    // The aim is one page from the item's top, and the closest item wins. From top 100 with a page
    // of 300, page down wants 400, so an item at 420 beats one at 350.
    const double wanted = box->top + (up ? -page : page);
    std::optional<std::size_t> best;
    double bestDistance = 0;
    for (std::size_t i = 0; i < n; ++i) {
      const ItemBox* b = boxOf(layout, items[i].id);
      // Only items further on in list order count, so paging never goes the wrong way. With less
      // than a page left, the closest remaining item is still found.
      if (!b || !navigable(items[i]) || (up ? i >= from : i <= from)) {
        continue;
      }
      const double d = std::abs(b->top - wanted);
      // The strict comparison leaves the earlier item in place when two are equally far.
      if (!best || d < bestDistance) {
        best = i;
        bestDistance = d;
      }
    }
    return best;
  }
  default: return std::nullopt;
  }
}

MenuController::MenuController(state::Store& store, MenuCallbacks callbacks,
                               MenuControllerOptions options)
    : store_(store), callbacks_(std::move(callbacks)), options_(options) {
  context_.state = &store_.state();
  // Set before listening, because onStoreChanged dereferences this snapshot on the first menu
  // change.
  seenMenus_ = store_.state().gameMenus;
  // The listener captures this, so the controller must stay at its address until the destructor
  // removes it.
  listener_ = store_.listen(state::ActionMatch::any(),
                            [this](const state::Action&, state::Store&) { onStoreChanged(); });
}

MenuController::~MenuController() { store_.unlisten(listener_); }

const std::vector<InputAction>& MenuController::shortcutActions() {
  static const std::vector<InputAction> actions{InputAction::menuOpenOrExit,
                                                InputAction::menuExit,
                                                InputAction::toggleShowFps,
                                                InputAction::hold,
                                                InputAction::map,
                                                InputAction::cycleSprites,
                                                InputAction::toggleCrtFilter,
                                                InputAction::cycleResolution};
  return actions;
}

const std::vector<InputAction>& MenuController::navigationActions() {
  static const std::vector<InputAction> actions{
      InputAction::away,       InputAction::towards, InputAction::pageUp,
      InputAction::pageDown,   InputAction::home,    InputAction::end,
      InputAction::menuSelect, InputAction::swop,    InputAction::jump};
  return actions;
}

// The vertical actions are also navigation actions. navigationTap declines them on a page without
// items, which is where scrolling text can use them.
const std::vector<InputAction>& MenuController::scrollActions() {
  static const std::vector<InputAction> actions{
      InputAction::towards, InputAction::away, InputAction::pageDown, InputAction::pageUp,
      InputAction::end,     InputAction::home, InputAction::left,     InputAction::right};
  return actions;
}

ui::Page MenuController::page() {
  context_.state = &store_.state();
  return buildPage(context_);
}

bool MenuController::assigning() const {
  return store_.state().userSettings->assigningInput.has_value();
}

// Sets the time that the sound gap and the copied notice are measured against, and checks the
// focus on each call, since a page can lose an item without any change to the menu stack.
void MenuController::frame(double nowMs) {
  nowMs_ = nowMs;
  if (copiedUntilMs_ && nowMs >= *copiedUntilMs_) {
    copiedUntilMs_.reset();
    context_.items.reportCopied = false;
  }
  ensureFocus();
}

// Work that throws keeps whatever it had already dispatched; the failure is logged and then handed
// to the store as a chain of causes.
void MenuController::guarded(const std::function<void()>& work) {
  try {
    work();
  } catch (...) {
    core::logError("failure in the menus: " + core::formatErrorChain(std::current_exception()));
    store_.dispatch(state::errorCaught(caughtErrorChain(std::current_exception())));
  }
}

void MenuController::playMenuSound(std::string_view name, double gain) {
  // The time only advances in frame, so sounds asked for between two frames count as simultaneous
  // and the gap lets just the first through.
  if (lastSoundMs_ && nowMs_ - *lastSoundMs_ < soundGapMs) {
    return;
  }
  lastSoundMs_ = nowMs_;
  if (callbacks_.playSound) {
    callbacks_.playSound(name, gain);
  }
}

void MenuController::onStoreChanged() {
  const auto current = store_.state().gameMenus;
  // Actions that leave the menus alone end here.
  if (current == seenMenus_) {
    return;
  }
  const auto before = seenMenus_;
  // Updated before anything below dispatches: ensureFocus changes the menus again, and the
  // listener must then compare with the current stack. The local copy keeps the old entries alive
  // for was.
  seenMenus_ = current;
  const state::MenuEntry* was = state::topMenu(*before);
  const state::MenuEntry* now = state::topMenu(*current);
  // Depth is compared as well as id, so opening a dialog of the same id on top of itself counts as
  // a new one.
  const bool sameDialog = was && now && was->menuId == now->menuId &&
                          before->openMenus.size() == current->openMenus.size();
  if (!sameDialog) {
    // Item states belong to the items on screen.
    context_.items = {};
    copiedUntilMs_.reset();
    if (now && now->menuId == "errorCaught") {
      context_.state = &store_.state();
      core::logInfo("ErrorDialogReport: Showing Report:" +
                    errorReport(state::caughtErrorsFromJson(now->menuParam), context_.errorReport));
    }
  }
  // A mute setting that was never set counts as sound on.
  const bool muted = store_.state().userSettings->userSettings.soundSettings.mute.value_or(false);
  if (!muted) {
    if (before->openMenus.size() != current->openMenus.size()) {
      // With exactly one dialog open, now cannot be null. Going from no dialog to
      // "markdown/inline" plays scrollOpen; a page opened over the list makes two and plays
      // menuSofter.
      const bool scroll = current->openMenus.size() == 1 && now->menuId.starts_with("markdown/");
      playMenuSound(scroll ? "scrollOpen" : "menuSofter", 0.3);
    } else if (sameDialog && was->focussedItemId && now->focussedItemId &&
               *was->focussedItemId != *now->focussedItemId) {
      playMenuSound("menuSofter", 0.07);
    }
  }
  // Comes after the item states are reset, because the page built for choosing the focus depends
  // on them.
  if (!sameDialog) {
    ensureFocus();
  }
}

void MenuController::ensureFocus() {
  const state::MenuEntry* top = state::topMenu(*store_.state().gameMenus);
  if (!top) {
    return;
  }
  const auto items = pageItems(page());
  // An item that left the page (a notice tapped away, a game that ended) loses the focus too.
  if (const auto at = indexOf(items, top->focussedItemId); at && !items[*at].hidden) {
    return;
  }
  std::vector<std::size_t> candidates;
  for (std::size_t i = 0; i < items.size(); ++i) {
    if (navigable(items[i])) {
      candidates.push_back(i);
    }
  }
  if (candidates.empty()) {
    return;
  }
  // A leading Back is passed over when there is something else: Back, A, B focuses A, while Back
  // alone is focused itself.
  const bool skipBack = items[candidates[0]].isBack && candidates.size() > 1;
  store_.dispatch(state::setFocussedMenuItemId(items[candidates[skipBack ? 1 : 0]].id, true));
}

void MenuController::focus(const std::string& itemId, bool scrollable) {
  // Done ahead of the early return, so a call that leaves the focus where it was still disarms the
  // exit.
  context_.items.exitArmed = false;
  // The confirmation for clearing data survives only while the focus stays on that item.
  if (itemId != "clearAllData") {
    context_.items.clearAllDataArmed = false;
  }
  const state::MenuEntry* top = state::topMenu(*store_.state().gameMenus);
  if (top && top->focussedItemId == itemId && top->scrollableSelection == scrollable) {
    return;
  }
  store_.dispatch(state::setFocussedMenuItemId(itemId, scrollable));
}

bool MenuController::shortcutTap(InputAction action) {
  const bool dialogOpen = !store_.state().gameMenus->openMenus.empty();
  const bool busy = assigning();
  bool declined = false;
  // If the work throws, declined is still false and the tap counts as taken.
  guarded([&] {
    switch (action) {
    case InputAction::menuOpenOrExit:
      if (busy) {
        declined = true;
        return;
      }
      // Closing the window does not replace the menu action; the store gets it as well.
      if (options_.inlineCampaign && callbacks_.closeWindow) {
        callbacks_.closeWindow();
      }
      context_.items.exitArmed = false;
      store_.dispatch(state::menuOpenOrExitPressed(true));
      return;
    case InputAction::menuExit:
      // Off while assigning too: the key being assigned must not close the dialog under it.
      if (!dialogOpen || busy) {
        declined = true;
        return;
      }
      store_.dispatch(state::menuOpenOrExitPressed(false));
      return;
    case InputAction::toggleShowFps:
      if (dialogOpen) {
        declined = true;
        return;
      }
      store_.dispatch(state::toggleUserSetting("showFps"));
      return;
    default: break;
    }
    // The cases above each decide for themselves what happens during an assignment; the remaining
    // shortcuts are all off, so that their keys can be assigned.
    if (busy) {
      declined = true;
      return;
    }
    switch (action) {
    case InputAction::hold: store_.dispatch(state::holdPressed(state::HoldRequest::toggle)); return;
    case InputAction::map: store_.dispatch(state::mapPressed()); return;
    case InputAction::cycleSprites: state::cycleSpritesOption(store_); return;
    case InputAction::toggleCrtFilter:
      store_.dispatch(state::toggleUserSetting("displaySettings.crtFilter"));
      return;
    case InputAction::cycleResolution: store_.dispatch(state::setEmulatedResolution()); return;
    default: declined = true;
    }
  });
  return declined;
}

// Takes a tap only when it ends a running assignment. Returning false matters then: with the
// assignment over, shortcutTap would no longer decline the same tap and could act on the dialog.
bool MenuController::assignmentTap(InputAction action) {
  if (action != InputAction::menuOpenOrExit || !assigning()) {
    return true;
  }
  guarded([&] { store_.dispatch(state::doneAssigningInput()); });
  return false;
}

void MenuController::assignmentInput(const state::InputTap& tap,
                                     const state::InputStateTracker& tracker) {
  // The key that finishes the assignment is not one of its inputs.
  if (!assigning() || tracker.currentActionPress(InputAction::menuOpenOrExit, true) !=
                          state::ActionPress::released) {
    return;
  }
  guarded([&] { store_.dispatch(state::inputAddedDuringAssignment(tap)); });
}

bool MenuController::navigationTap(InputAction action) {
  if (assigning()) {
    return true;
  }
  const state::MenuEntry* top = state::topMenu(*store_.state().gameMenus);
  if (!top) {
    return true;
  }
  const ui::Page shown = page();
  const auto items = pageItems(shown);
  if (items.empty()) {
    // Dialogs without items: a selection (only jump for a death) dismisses some of them.
    const bool dismiss = isSelectAction(action) && dismissedByClick(shown, context_) &&
                         shown.menuId != "hold" &&
                         (shown.menuId != "death" || action == InputAction::jump);
    if (dismiss) {
      guarded([&] { store_.dispatch(state::backToParentMenu()); });
    }
    return !dismiss;
  }
  const auto from = indexOf(items, top->focussedItemId);
  // The focus may point at an item that has left the page; the tap is declined, and ensureFocus
  // puts the focus right on a later frame.
  if (!from) {
    return true;
  }
  if (isSelectAction(action)) {
    if (!navigable(items[*from])) {
      return true;
    }
    select(items[*from].id);
    return false;
  }
  const auto to = navigationTarget(items, *from, action, layout_);
  // A move that leads nowhere is declined too, such as home when the first item already has the
  // focus.
  if (!to || *to == *from) {
    return true;
  }
  const ItemBox* oldBox = boxOf(layout_, items[*from].id);
  const ItemBox* newBox = boxOf(layout_, items[*to].id);
  guarded([&] { focus(items[*to].id, true); });
  // Leaving a scroll area rewinds it: moving from area 0 to an item in another area, or in none,
  // sends area 0 back to its top.
  if (oldBox && newBox && oldBox->scrollArea != newBox->scrollArea && oldBox->scrollArea >= 0 &&
      callbacks_.scrollAreaToTop) {
    callbacks_.scrollAreaToTop(oldBox->scrollArea);
  }
  return false;
}

// Applies when the top page's text scrolls. The tap is taken even if no scroll callback is set.
bool MenuController::scrollTap(InputAction action) {
  if (assigning() || !state::topMenu(*store_.state().gameMenus) || !page().textScrolls) {
    return true;
  }
  static const std::map<InputAction, ui::ScrollStep> steps{
      {InputAction::towards, ui::ScrollStep::down},
      {InputAction::away, ui::ScrollStep::up},
      {InputAction::pageDown, ui::ScrollStep::pageDown},
      {InputAction::pageUp, ui::ScrollStep::pageUp},
      {InputAction::end, ui::ScrollStep::bottom},
      {InputAction::home, ui::ScrollStep::top}};
  // Text is never wider than its dialog: left and right are taken and move nothing.
  if (const auto it = steps.find(action); it != steps.end() && callbacks_.scrollText) {
    callbacks_.scrollText(it->second);
  }
  return false;
}

// Call once per tracker, as a second call would add each handler again. The handlers capture this
// and the destructor removes only the store listener, so unsubscribe before the controller goes.
void MenuController::subscribe(state::InputStateTracker& tracker) {
  subscriptions_.push_back(
      tracker.subscribeInputTap([this](const state::InputTap& tap, state::InputStateTracker& t) {
        assignmentInput(tap, t);
      }));
  subscriptions_.push_back(tracker.subscribeActionTap(
      {InputAction::menuOpenOrExit}, [this](InputAction a) { return assignmentTap(a); }));
  subscriptions_.push_back(tracker.subscribeActionTap(
      shortcutActions(), [this](InputAction a) { return shortcutTap(a); }));
  subscriptions_.push_back(tracker.subscribeActionTap(
      navigationActions(), [this](InputAction a) { return navigationTap(a); }));
  subscriptions_.push_back(
      tracker.subscribeActionTap(scrollActions(), [this](InputAction a) { return scrollTap(a); }));
}

// Needs the tracker given to subscribe, since the stored ids were issued by it.
void MenuController::unsubscribe(state::InputStateTracker& tracker) {
  for (int id : subscriptions_) {
    tracker.unsubscribe(id);
  }
  subscriptions_.clear();
}

void MenuController::pointerOver(const std::string& itemId) {
  const auto items = pageItems(page());
  const auto it = std::find_if(items.begin(), items.end(),
                               [&](const PageItemRef& i) { return i.id == itemId; });
  if (it == items.end() || it->hidden) {
    return;
  }
  // The false marks a focus set by the pointer; keyboard moves pass true. The same item is
  // dispatched again when only this flag differs.
  guarded([&] { focus(itemId, false); });
}

void MenuController::clickItem(const std::string& itemId) {
  const auto items = pageItems(page());
  const auto it = std::find_if(items.begin(), items.end(),
                               [&](const PageItemRef& i) { return i.id == itemId; });
  if (it != items.end() && !it->disabled && !it->hidden) {
    select(itemId);
  }
}

void MenuController::clickDialog() {
  if (dismissedByClick(page(), context_)) {
    guarded([&] { store_.dispatch(state::backToParentMenu()); });
  }
}

// A backdrop click goes back on pages that ask for it, and also wherever a click on the dialog
// itself would dismiss it.
void MenuController::clickBackdrop() {
  const ui::Page shown = page();
  if (shown.backdrop == ui::Backdrop::goesBack || dismissedByClick(shown, context_)) {
    guarded([&] { store_.dispatch(state::backToParentMenu()); });
  }
}

void MenuController::select(const std::string& itemId) {
  // This page is held by value, so its id and items remain readable after an effect has closed the
  // dialog.
  const ui::Page shown = page();
  // The title bar's back item is not looked for among the page's elements, so it is handled before
  // findItem.
  if (itemId == ui::titleBarBackItemId && shown.titleBar) {
    guarded([&] { store_.dispatch(state::backToParentMenu()); });
    return;
  }
  const ui::MenuItem* item = findItem(shown, itemId);
  if (!item || item->disabled || item->hidden) {
    return;
  }
  const ui::MenuItem chosen = *item;
  guarded([&] {
    runEffect(shown, chosen);
    // Whether the item is a switch is judged from the page before the effect; the sound is chosen
    // from the page after it.
    if (switchIndex(chosen.value)) {
      switchSound(shown.menuId, chosen.id);
    }
  });
}

// Rebuilds the page to read the new value: a switch just turned on plays "setting1". If the effect
// changed the dialog or removed the item, nothing plays. The sound gap does not apply here.
void MenuController::switchSound(const std::string& menuId, const std::string& itemId) {
  const ui::Page after = page();
  const ui::MenuItem* item = after.menuId == menuId ? findItem(after, itemId) : nullptr;
  const auto index = item ? switchIndex(item->value) : std::nullopt;
  if (index && callbacks_.playSound &&
      !store_.state().userSettings->userSettings.soundSettings.mute.value_or(false)) {
    callbacks_.playSound("setting" + std::to_string(*index), 0.3);
  }
}

void MenuController::reincarnateNow() {
  if (!game_) {
    // Thrown inside the guard of select, so the player sees it in the error dialog.
    throw core::Error("there is no game loaded to reincarnate in");
  }
  reincarnate(store_, *game_);
}

void MenuController::copyReport(const ui::Page&) {
  const state::MenuEntry* top = state::topMenu(*store_.state().gameMenus);
  if (!top || !callbacks_.copyToClipboard) {
    return;
  }
  context_.state = &store_.state();
  const std::string report =
      errorReport(state::caughtErrorsFromJson(top->menuParam), context_.errorReport);
  // The copied notice appears only if the callback reports success, and frame removes it once
  // copiedShownMs have passed.
  if (callbacks_.copyToClipboard(report)) {
    context_.items.reportCopied = true;
    copiedUntilMs_ = nowMs_ + copiedShownMs;
  }
}

// Back, submenu and link are general behaviours and are tried in that order before any id is
// compared, so an item with one of them never reaches the branches by menu. An id that no branch
// knows does nothing.
void MenuController::runEffect(const ui::Page& page, const ui::MenuItem& item) {
  const std::string& id = item.id;
  const std::string& menu = page.menuId;
  const auto dispatch = [this](const state::Action& a) { store_.dispatch(a); };
  if (item.isBack) {
    dispatch(state::backToParentMenu());
    return;
  }
  if (item.subMenuId) {
    dispatch(state::goToSubmenu(*item.subMenuId));
    return;
  }
  if (item.link) {
    // An empty link still ends the handling here, without opening anything.
    if (!item.link->empty() && callbacks_.openLink) {
      callbacks_.openLink(*item.link);
    }
    return;
  }
  if (menu == "mainMenu") {
    if (id == "playGame") {
      dispatch(state::closeAllMenus());
    } else if (id == "viewCrowns") {
      // Crowns is opened first and score over it, so that score has crowns as its parent.
      dispatch(state::goToSubmenu("crowns"));
      dispatch(state::goToSubmenu("score"));
    } else if (id == "exit") {
      // Exit takes two selections: the first arms it and the second saves and leaves. Moving the
      // focus or changing dialog in between disarms it.
      if (!context_.items.exitArmed) {
        context_.items.exitArmed = true;
      } else if (callbacks_.saveFlushAndExit) {
        callbacks_.saveFlushAndExit();
      }
    }
  } else if (menu == "whichGame") {
    if (id == "originalGame") {
      dispatch(state::gameStarted({std::string(world::originalUserId), "original", -1}));
    } else if (id == "sequel") {
      dispatch(state::gameStarted({context_.links.sequelUserId, "sequel_26", -1}));
    }
  } else if (menu == "communityGames") {
    // An id without a locator starts no game.
    if (const auto locator = communityItemLocator(context_, id)) {
      dispatch(state::gameStarted(*locator));
    }
  } else if (menu == "modernisationOptions") {
    if (id == "gameSpeed") {
      dispatch(state::setGameSpeed());
    } else if (id == "livesModel") {
      dispatch(state::toggleUserSetting("pokesEnabled.infiniteLives"));
    } else if (id == "infiniteDoughnutsPoke") {
      dispatch(state::toggleUserSetting("pokesEnabled.infiniteDoughnuts"));
    } else if (id == "clearAllData") {
      // The first selection only arms the item and the second dispatches; the same id in the error
      // dialog acts at once.
      if (!context_.items.clearAllDataArmed) {
        context_.items.clearAllDataArmed = true;
      } else {
        dispatch(state::clearAllData());
      }
    }
  } else if (menu == "controlOptions") {
    if (id == "analogueControl") {
      dispatch(state::nextInputDirectionMode());
    } else if (id == "screenRelativeControl") {
      dispatch(state::nextDirectionRelativeTo());
    } else if (id == "onScreenControls") {
      dispatch(state::toggleUserSetting("onScreenControls"));
    } else if (id == "showAllSettings") {
      // Kept with the item states, so the longer list folds up again when the dialog changes.
      context_.items.showAllControls = true;
    } else if (const auto action = state::actionFromName(id)) {
      dispatch(state::assignInputStart(*action));
    }
  } else if (menu == "inputPreset") {
    // Any item that gets this far is a preset, with its id as the preset's name; Back was dealt
    // with at the top.
    dispatch(state::keyAssignmentPresetApplied(id));
    dispatch(state::backToParentMenu());
  } else if (menu == "displayOptions") {
    if (id == "fullScreen") {
      if (callbacks_.toggleFullscreen) {
        callbacks_.toggleFullscreen();
      }
    } else if (id == "spritesOption") {
      state::cycleSpritesOption(store_);
    } else if (id == "crtFilter") {
      dispatch(state::toggleUserSetting("displaySettings.crtFilter"));
    } else if (id == "showFps") {
      dispatch(state::toggleUserSetting("showFps"));
    }
  } else if (menu == "emulatedResolution") {
    for (const auto& r : state::emulatedResolutions()) {
      // Rows carry the resolution's name, while the setting is stored by its id.
      if (r.name == id) {
        dispatch(state::setEmulatedResolution(r.id));
      }
    }
  } else if (menu == "sound") {
    if (id == "mute") {
      dispatch(state::toggleUserSetting("soundSettings.mute"));
    } else if (id == "roomEntry") {
      dispatch(state::nextRoomEntryTunes());
    } else if (id == "footsteps") {
      dispatch(state::toggleUserSetting("soundSettings.noFootsteps"));
    }
  } else if (menu == "offerReincarnation" || menu == "quitGameConfirm" || menu == "errorCaught") {
    if (id == "reincarnate") {
      reincarnateNow();
    } else if (id == "donotreincarnate") {
      dispatch(state::gameOver(true));
    } else if (id == "yes") {
      dispatch(state::gameOver(false));
    } else if (id == "tryContinue") {
      dispatch(state::errorDismissed());
    } else if (id == "clearAllData") {
      dispatch(state::clearAllData());
    } else if (id == "copyClipboard") {
      copyReport(page);
    }
  }
}

} // namespace vrw::menus
