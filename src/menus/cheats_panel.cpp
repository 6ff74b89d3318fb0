/*
 * Builds the panel's sections from the session's present state and carries out the clicks on them.
 * Button ids join the two halves: a section writes a prefix plus a name or index, and click takes
 * it apart again. Sections are rebuilt on every call, so a change shows up the next time they are
 * asked for; the chooser's two type lists are the exception, being filled when it opens. Display
 * toggles and lasting speeds go through the store, while rooms, characters, items and lives are
 * changed through the session.
 */
#include "menus/cheats_panel.hpp"

#include "core/error.hpp"
#include "game/cheats.hpp"
#include "state/user_settings.hpp"
#include "world/item_types.hpp"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace vrw::menus {

namespace {

// Shared by the code that writes ids and by click, which tests them in turn with startsWith. A new
// prefix must not be the beginning of another id tested later, or it would capture that button's
// clicks.
constexpr std::string_view roomPrefix = "room:";
constexpr std::string_view typePrefix = "bbType:";
constexpr std::string_view summonPrefix = "summon:";
constexpr std::string_view speedPrefix = "speed:";
constexpr std::string_view logPrefix = "log:";
constexpr std::string_view copyPrefix = "copy:";

// What "write to console" offers, by button id and label.
struct Dump {
  std::string_view id;
  std::string_view label;
};
// The ids are matched by name in dump, whose last branch takes whatever is left as the playable
// dump. A new entry therefore needs its own branch there.
constexpr Dump dumps[] = {
    {"gameState", "gameState"},
    {"roomJson", "Room JSON"},
    {"room", "Room state"},
    {"playable", "playable"},
};

CheatButton button(std::string id, std::string label, bool highlighted = false) {
  CheatButton b;
  b.id = std::move(id);
  b.label = std::move(label);
  b.highlighted = highlighted;
  return b;
}

bool startsWith(std::string_view s, std::string_view prefix) { return s.starts_with(prefix); }

std::string lowered(std::string_view text) {
  std::string out(text);
  for (char& c : out) {
    // The cast to unsigned char matters because std::tolower is undefined for negative values,
    // which bytes of non-ASCII text can be.
    c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  }
  return out;
}

// The room's hue as the list tints it.
std::uint32_t hueColour(const world::RoomJson& room) {
  struct Hue {
    std::string_view name;
    std::uint32_t basic, dimmed;
  };
  static constexpr Hue hues[] = {{"white", 0xFFFFFF, 0x9B9B9B},
                                 {"yellow", 0xFFFF60, 0x9B9B30},
                                 {"cyan", 0x60FFFF, 0x309B9B},
                                 {"green", 0x80FF60, 0x4C9B30},
                                 {"magenta", 0xFF70FF, 0x9B3C9B}};
  for (const Hue& h : hues) {
    if (h.name == room.color.hue) {
      // Any shade other than "dimmed" gets the basic colour.
      return room.color.shade == "dimmed" ? h.dimmed : h.basic;
    }
  }
  // A hue missing from the table falls back to full white, even for a dimmed room.
  return 0xFFFFFF;
}

} // namespace

// Speed buttons carry an index into this list, so sections and click must both use it in the same
// order. Being a static local, it is built once and the returned reference stays valid.
const std::vector<double>& cheatGameSpeeds() {
  static const std::vector<double> speeds = {-1,  0,   0.001, 0.01, 0.05, 0.2, 0.5, 1,
                                             1.2, 1.5, 2,     5,    10,   25,  100, 250};
  return speeds;
}

std::string speedLabel(double speed) {
  char buf[32];
  // %g drops trailing zeros, so 1.0 becomes "1". 0.05 becomes "0.05" and then ".05", while 0 and
  // -1 have no "0." at the front and stay whole.
  std::snprintf(buf, sizeof buf, "%g", speed);
  std::string s = buf;
  if (s.starts_with("0.")) {
    s.erase(0, 1);
  }
  return s;
}

CheatsPanel::CheatsPanel(game::GameSession& session, CheatCallbacks callbacks)
    : session_(session), callbacks_(std::move(callbacks)) {}

// Without a log callback the line is dropped, so callers need not check for one.
void CheatsPanel::report(const std::string& line) const {
  if (callbacks_.log) {
    callbacks_.log(line);
  }
}

std::vector<CheatSection> CheatsPanel::sections() const {
  std::vector<CheatSection> out = {roomSection(), debugSection()};
  if (chooserOpen_) {
    out.push_back(chooserSection());
  }
  // The elements of an initializer list are const, so s is a copy, and that copy is what can be
  // moved into the result.
  for (auto s :
       {characterSection(), summonSection(), speedSection(), pokeSection(), consoleSection()}) {
    out.push_back(std::move(s));
  }
  return out;
}

CheatSection CheatsPanel::roomSection() const {
  // May be null when no room is current: the title then says "none" and no room is highlighted.
  const world::Room* current = session_.currentRoom();
  CheatSection s;
  s.title = "room select: " + (current ? current->id : std::string("none"));
  s.field = CheatField::roomSearch;
  s.fieldText = roomSearch_;
  s.placeholder = "search";
  const world::GameState& g = session_.gameState();
  const world::Room* quibRoom = world::roomOf(g, world::ItemType::quib);
  const world::Room* dorlRoom = world::roomOf(g, world::ItemType::dorl);
  const world::Room* joinedRoom = world::roomOf(g, world::ItemType::quibdorl);
  const std::vector<std::string> found = game::searchRooms(session_.campaign(), roomSearch_);
  // The list stops at roomsShown, but found keeps all matches so that the note can count the rest.
  for (std::size_t i = 0; i < found.size() && i < roomsShown; ++i) {
    const std::string& id = found[i];
    CheatButton b = button(std::string(roomPrefix) + id, id);
    // Who is where, as the sprites beside the rooms would say.
    if (quibRoom && quibRoom->id == id) {
      b.label += " <quib";
    }
    if (dorlRoom && dorlRoom->id == id) {
      b.label += " <dorl";
    }
    if (joinedRoom && joinedRoom->id == id) {
      b.label += " <quibdorl";
    }
    b.highlighted = current && current->id == id;
    // The lookup with at relies on searchRooms returning ids that exist in this same campaign.
    b.colour = hueColour(session_.campaign().rooms.at(id));
    s.buttons.push_back(std::move(b));
  }
  // With 15 matches, 12 are listed and the note reads "and 3 more".
  if (found.size() > roomsShown) {
    s.note = "and " + std::to_string(found.size() - roomsShown) + " more";
  }
  // Fixed rooms are added whatever the search text or the limit, so a room may appear twice. Both
  // buttons carry the same id and do the same thing.
  for (const game::FixedRoom& r : game::fixedRoomsIn(session_.campaign())) {
    s.buttons.push_back(
        button(std::string(roomPrefix) + std::string(r.roomId), std::string(r.label)));
  }
  return s;
}

CheatSection CheatsPanel::debugSection() const {
  // Effective settings are read instead of the raw user settings, so that the label and highlight
  // follow the values in force for this device type.
  const state::EffectiveSettings e =
      state::effectiveSettings(session_.userSettings(), session_.start().deviceType());
  const std::vector<std::string>& types = e.showBoundingBoxTypes;
  // Full selection is recognised by size alone, which holds as long as the chosen types are
  // distinct and come from the full list. One chosen type shows its name, three show "3".
  std::string shown = types.empty()                                          ? "none"
                      : types.size() == state::boundingBoxItemTypes().size() ? "all"
                      : types.size() == 1                                    ? types.front()
                                          : std::to_string(types.size());
  CheatSection s;
  s.title = "debug rendering:";
  s.buttons.push_back(button("bb", "BB: " + shown + (chooserOpen_ ? " X" : " ⬇"), chooserOpen_));
  s.buttons.push_back(button("shadow", "shadow", e.showShadowMasks));
  return s;
}

CheatSection CheatsPanel::chooserSection() const {
  const state::EffectiveSettings e =
      state::effectiveSettings(session_.userSettings(), session_.start().deviceType());
  const auto& chosen = e.showBoundingBoxTypes;
  const auto isChosen = [&](const std::string& t) {
    return std::find(chosen.begin(), chosen.end(), t) != chosen.end();
  };
  CheatSection s;
  s.title = "bounding boxes:";
  s.field = CheatField::typeFilter;
  s.fieldText = typeFilter_;
  s.placeholder = "filter types...";
  s.buttons.push_back(button("scrollBounds", "scroll bounds", e.showRoomScrollBounds));
  s.buttons.push_back(button("subrooms", "sub-rooms", e.showSubrooms));
  const bool all = chosen.size() == state::boundingBoxItemTypes().size();
  s.buttons.push_back(button("items:none", "items: none", chosen.empty()));
  // Lit when the selection is neither empty nor full, so it complements the two buttons around it.
  s.buttons.push_back(button("items:some", "some", !chosen.empty() && !all));
  s.buttons.push_back(button("items:all", "all", all));
  // Both sides are lowered, making the filter ignore case. An empty filter is found in every name
  // and hides nothing.
  const std::string filter = lowered(typeFilter_);
  const auto add = [&](const std::vector<std::string>& types, std::string heading) {
    // The heading waits for the first match, so a group the filter empties leaves no stray label
    // behind.
    bool headed = false;
    for (const std::string& t : types) {
      if (lowered(t).find(filter) == std::string::npos) {
        continue;
      }
      if (!headed) {
        // The empty id matches no branch in click, which makes pressing the label harmless.
        s.buttons.push_back(button("", heading)); // a label, not a button
        headed = true;
      }
      s.buttons.push_back(button(std::string(typePrefix) + t, t, isChosen(t)));
    }
  };
  add(typesInRoom_, "In room:");
  add(otherTypes_, "Others");
  return s;
}

CheatSection CheatsPanel::characterSection() const {
  const world::ItemType current = session_.gameState().currentCharacterName;
  CheatSection s;
  s.title = "summon character:";
  s.buttons.push_back(button("character:quib", "Quib", current == world::ItemType::quib));
  s.buttons.push_back(button("character:dorl", "Dorl", current == world::ItemType::dorl));
  s.buttons.push_back(
      button("character:quibdorl", "Quib over Dorl", current == world::ItemType::quibdorl));
  return s;
}

CheatSection CheatsPanel::summonSection() const {
  CheatSection s;
  s.title = "summon item:";
  // The list is built from the same counter that click passes, so an index written here picks the
  // same entry there. The counter moves on after a summon, and the next call to sections uses the
  // new value.
  const auto items = game::summonableItems(summonCounter_);
  for (std::size_t i = 0; i < items.size(); ++i) {
    s.buttons.push_back(button(std::string(summonPrefix) + std::to_string(i), items[i].label));
  }
  return s;
}

CheatSection CheatsPanel::speedSection() const {
  // A session override wins over the stored setting, so the highlighted button is the speed that
  // was picked even when it was not saved.
  const double current = session_.speedOverride().value_or(
      state::effectiveSettings(session_.userSettings(), session_.start().deviceType()).gameSpeed);
  CheatSection s;
  s.title = "game speed:";
  const auto& speeds = cheatGameSpeeds();
  for (std::size_t i = 0; i < speeds.size(); ++i) {
    // The comparison is exact: a speed that is not in the table highlights nothing.
    s.buttons.push_back(button(std::string(speedPrefix) + std::to_string(i), speedLabel(speeds[i]),
                               speeds[i] == current));
  }
  return s;
}

CheatSection CheatsPanel::pokeSection() const {
  CheatSection s;
  s.title = "pokes:";
  s.buttons = {button("lives+", "lives++"), button("lives-", "lives--")};
  return s;
}

CheatSection CheatsPanel::consoleSection() const {
  CheatSection s;
  s.title = "write to console:";
  for (const Dump& d : dumps) {
    // Each dump gets a pair of buttons with the same name behind different prefixes, one for the
    // log and one for the clipboard.
    s.buttons.push_back(button(std::string(logPrefix) + std::string(d.id), std::string(d.label)));
    s.buttons.push_back(button(std::string(copyPrefix) + std::string(d.id), "cpy"));
  }
  s.buttons.push_back(button("loseContext", "Lose & restore WebGL context"));
  return s;
}

// Acts as a toggle, since the same button opens and closes the chooser. The lists stay as they are
// while it is open, so walking into another room changes the grouping after it is closed and
// opened again.
void CheatsPanel::openChooser() {
  chooserOpen_ = !chooserOpen_;
  if (!chooserOpen_) {
    return;
  }
  // Recomputed from the room each time the chooser opens.
  typesInRoom_.clear();
  otherTypes_.clear();
  // Indexed by item type. With no current room it stays all false and every type lands under
  // "Others".
  std::vector<bool> present(world::itemTypeCount, false);
  if (const world::Room* room = session_.currentRoom()) {
    for (const world::Item& item : room->items) {
      present[static_cast<std::size_t>(item.type)] = true;
    }
  }
  for (const std::string& t : state::boundingBoxItemTypes()) {
    // A name that is no item type yields an empty optional; the test on type comes first so that
    // it is not used as an index.
    const auto type = world::itemTypeFromName(t);
    (type && present[static_cast<std::size_t>(*type)] ? typesInRoom_ : otherTypes_).push_back(t);
  }
}

// Decides from the same effective settings that light the button, so a click reverses what the
// panel shows.
void CheatsPanel::toggleType(const std::string& type) {
  const auto& chosen =
      state::effectiveSettings(session_.userSettings(), session_.start().deviceType())
          .showBoundingBoxTypes;
  const bool on = std::find(chosen.begin(), chosen.end(), type) != chosen.end();
  session_.store().dispatch(state::setShowBoundingBoxType(type, !on));
}

void CheatsPanel::dump(std::string_view what, bool copy) {
  const world::GameState& g = session_.gameState();
  std::string text;
  if (what == "gameState") {
    text = game::gameStateDump(g);
  } else if (what == "roomJson") {
    text = game::roomJsonDump(g);
  } else if (what == "room") {
    text = game::roomStateDump(g);
  } else {
    text = game::playableDump(g);
  }
  if (copy) {
    // A missing callback and one that returns false are reported alike. The clipboard gets the
    // bare dump, without the labels and extra lines that the log version adds.
    if (!callbacks_.copyToClipboard || !callbacks_.copyToClipboard(text)) {
      report("could not copy " + std::string(what) + " to the clipboard");
    }
    return;
  }
  if (what == "gameState") {
    report(text);
  } else if (what == "roomJson") {
    report("roomJson: " + text);
  } else if (what == "room") {
    report(text);
    report("spatial index is " + game::spatialIndexDump(g));
  } else {
    report("currentCharacterName: " + std::string(world::itemTypeName(g.currentCharacterName)) +
           " " + text);
    // A single character also tells where the other one is.
    const world::ItemType other = g.currentCharacterName == world::ItemType::quib
                                      ? world::ItemType::dorl
                                      : world::ItemType::quib;
    // While quib is played this tells where dorl is, and the other way round; "none" means that
    // character is in no room.
    if (g.currentCharacterName != world::ItemType::quibdorl) {
      const world::Room* room = world::roomOf(g, other);
      report(std::string(world::itemTypeName(other)) + " in room " +
             (room ? room->id : std::string("none")));
    }
  }
}

// The branches are tried in order and the first match wins. The whole chain sits inside the try,
// so a failure while parsing an id is handled like one in the game itself.
void CheatsPanel::click(std::string_view id) {
  try {
    state::Store& store = session_.store();
    if (startsWith(id, roomPrefix)) {
      session_.goToRoom(std::string(id.substr(roomPrefix.size())));
    } else if (id == "bb") {
      openChooser();
    } else if (id == "shadow") {
      store.dispatch(state::toggleUserSetting("displaySettings.showShadowMasks"));
    } else if (id == "scrollBounds") {
      store.dispatch(state::toggleUserSetting("displaySettings.showRoomScrollBounds"));
    } else if (id == "subrooms") {
      store.dispatch(state::toggleUserSetting("displaySettings.showSubrooms"));
    } else if (id == "items:none") {
      store.dispatch(state::setShowBoundingBoxType(std::nullopt, false));
    } else if (id == "items:some" || id == "items:all") {
      store.dispatch(state::setShowBoundingBoxType(std::nullopt, true));
    } else if (startsWith(id, typePrefix)) {
      toggleType(std::string(id.substr(typePrefix.size())));
    } else if (startsWith(id, "character:")) {
      const auto c = world::itemTypeFromName(id.substr(std::string_view("character:").size()));
      // An unknown name gives no type, and the click is then ignored.
      if (c) {
        game::summonCharacter(session_.gameState(), *c,
                              [this](const std::string& line) { report(line); });
      }
    } else if (startsWith(id, summonPrefix)) {
      const auto items = game::summonableItems(summonCounter_);
      const auto i = std::stoul(std::string(id.substr(summonPrefix.size())));
      // An index beyond the list is ignored. The old counter value goes to summonItem, and the
      // increment has already happened by the time that call runs.
      if (i < items.size()) {
        game::summonItem(session_.gameState(), items[i].item, summonCounter_++);
      }
    } else if (startsWith(id, speedPrefix)) {
      const auto i = std::stoul(std::string(id.substr(speedPrefix.size())));
      if (i < cheatGameSpeeds().size()) {
        const double speed = cheatGameSpeeds()[i];
        // Speeds a setting may not hold last for this run only.
        if (speed < state::minGameSpeed) {
          session_.setSpeedOverride(speed);
        } else {
          // The override has to be cleared, since speedSection prefers it and would go on showing
          // the earlier speed over the new setting.
          session_.setSpeedOverride(std::nullopt);
          store.dispatch(state::setGameSpeed(speed));
        }
      }
    } else if (id == "lives+" || id == "lives-") {
      // One life up or down per click; the bounds, if any, are left to pokeLives.
      game::pokeLives(session_.gameState(), id == "lives+" ? 1 : -1);
    } else if (startsWith(id, logPrefix)) {
      dump(id.substr(logPrefix.size()), false);
    } else if (startsWith(id, copyPrefix)) {
      dump(id.substr(copyPrefix.size()), true);
    } else if (id == "loseContext" && callbacks_.loseContext) {
      callbacks_.loseContext();
    }
  } catch (...) {
    report(core::formatErrorChain(std::current_exception()));
  }
}

// Text arriving while no field has the focus is dropped.
void CheatsPanel::type(std::string_view text) {
  if (focus_ == CheatField::roomSearch) {
    roomSearch_ += text;
  } else if (focus_ == CheatField::typeFilter) {
    typeFilter_ += text;
  }
}

void CheatsPanel::erase() {
  // Null when neither field has the focus, in which case nothing is erased.
  std::string* field = focus_ == CheatField::roomSearch   ? &roomSearch_
                       : focus_ == CheatField::typeFilter ? &typeFilter_
                                                          : nullptr;
  if (field && !field->empty()) {
    // Back over a whole UTF-8 sequence.
    do {
      field->pop_back();
    } while (!field->empty() && (static_cast<unsigned char>(field->back()) & 0xC0) == 0x80);
  }
}

} // namespace vrw::menus
