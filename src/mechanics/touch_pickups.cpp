/*
 * Applies a pickup's effect to the character that met it, shows a short rising text and records
 * the pickup as collected. collectPickup finds out which item of the event is which and turns away
 * pickups already marked, then give changes the character's state or raises a store action. A
 * refusal from give ends the matter with no text, mark or save. Reincarnation points skip give,
 * because they store the game rather than change the character. The pickup itself is not taken out
 * of the room here.
 */
#include "mechanics/touch_handlers.hpp"

#include "core/log.hpp"
#include "mechanics/play_host.hpp"
#include "state/game_slices.hpp"
#include "state/store.hpp"
#include "world/item_sets.hpp"
#include "world/item_tables.hpp"

#include <cctype>
#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

namespace vrw::mechanics {

using world::Item;
using world::ItemType;
using world::Room;
using world::Xyz;

namespace {

constexpr double floatingTextMs = 3000;
constexpr double floatingTextRise = 6;
constexpr double floatingTextZIndex = 1000;

// The two characters' records a pickup that serves both goes to: quibdorl has two.
std::vector<world::CharacterRecord*> recordsOf(Item& playable) {
  // The pointers lead into the playable's own state, so use them at once and don't keep them. An
  // item with no record yields an empty list, and the loops over it then do nothing.
  if (auto* joined = playable.stateIf<world::QuibdorlState>()) {
    return {&joined->quib, &joined->dorl};
  }
  if (auto* own = world::characterRecord(playable, playable.type)) {
    return {own};
  }
  return {};
}

std::string upperCase(std::string_view text) {
  std::string out(text);
  for (char& c : out) {
    // The cast to unsigned char is needed because toupper is undefined for negative values other
    // than EOF, which a plain char can hold for bytes beyond ASCII.
    c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  }
  return out;
}

std::string joinParagraphs(const std::vector<std::string>& lines) {
  std::string out;
  for (const std::string& line : lines) {
    // Tests the text so far, not the position: "a", "b" gives a blank line between them, while an
    // empty first entry adds no separator.
    if (!out.empty()) {
      out += "\n\n";
    }
    out += line;
  }
  return out;
}

bool fromRoomData(const Room& room, const Item& pickup) {
  return room.roomJson && room.roomJson->items.contains(pickup.id);
}

void recordAndSave(Room& room, world::GameState& gameState, const Item& pickup) {
  // Only pickups listed in the room's data are marked. One that was added during play leaves no
  // mark, but the game is saved all the same.
  if (fromRoomData(room, pickup)) {
    gameState.pickupsCollected[room.id][pickup.id] = true;
  }
  if (const PlayHost* host = playHostOf(gameState)) {
    host->saveGame(gameState);
  }
}

void raise(const world::GameState& gameState, const state::Action& action) {
  if (const PlayHost* host = playHostOf(gameState)) {
    host->raise(action);
  }
}

// What the pickup does to the character; false when the character cannot use it (then
// nothing is recorded or shown).
bool give(Item& playable, const world::PickupConfig& config, const world::GameState& gameState,
          std::vector<std::string>& lines) {
  const std::string& gives = config.gives;
  const auto set = [&](std::initializer_list<const char*> texts) {
    lines.assign(texts.begin(), texts.end());
  };
  if (gives == "hooter" || gives == "doughnuts" || gives == "fast") {
    auto* quib = world::quibAbilities(playable);
    if (!quib) {
      return false;
    }
    if (gives == "hooter") {
      quib->hasHooter = true;
      set({"HOOTER", "COLLECTED"});
    } else if (gives == "doughnuts") {
      quib->doughnuts += 6; // infinite stays infinite
      set({"+6", "DOUGHNUTS"});
    } else {
      // Fast steps are counted from a distance walked, so taking another while some remain moves
      // the starting point up to now instead of adding to the rest.
      quib->fastStepsStartedAtDistance = quib->gameWalkDistance;
      set({"⚡", "FAST STEPS"});
    }
    return true;
  }
  if (gives == "bag" || gives == "jumps") {
    auto* dorl = world::dorlAbilities(playable);
    if (!dorl) {
      return false;
    }
    if (gives == "bag") {
      dorl->hasBag = true;
      set({"BAG", "COLLECTED"});
    } else {
      dorl->bigJumps += 10;
      set({"♨", "10", "BIG JUMPS"});
    }
    return true;
  }
  if (gives == "shield") {
    for (world::CharacterRecord* record : recordsOf(playable)) {
      // Each record is stamped with its own gameTime, so the two halves of quibdorl may get
      // different values.
      record->shieldCollectedAt = record->gameTime;
    }
    set({"🛡", "SHIELD"});
    return true;
  }
  if (gives == "extra-life") {
    for (world::CharacterRecord* record : recordsOf(playable)) {
      record->lives += 2; // infinite stays infinite
    }
    // Both records of quibdorl have just gained 2 lives, hence the extra word.
    if (playable.type == ItemType::quibdorl) {
      set({"+2", "LIVES", "EACH"});
    } else {
      set({"+2", "LIVES"});
    }
    return true;
  }
  if (gives == "scroll") {
    state::ScrollRead scroll;
    // A scroll that names no source counts as inline. Only a manual scroll carries a page; any
    // other carries its paragraphs, if it has them.
    scroll.source = config.source.value_or("inline");
    if (scroll.source == "manual") {
      scroll.page = config.page;
    } else if (config.markdown) {
      scroll.markdown = joinParagraphs(*config.markdown);
    }
    raise(gameState, state::scrollRead(std::move(scroll)));
    // Empty lines tell collectPickup to show no floating text, while the true result still has the
    // scroll recorded.
    lines.clear();
    return true;
  }
  if (gives == "crown") {
    const std::string planet = config.planet.value_or("");
    // A crown of a planet the game does not know (a community campaign's slip) is taken, but
    // liberates nothing.
    if (isCrownPlanet(planet)) {
      raise(gameState, state::crownCollected(planet));
    } else {
      core::logWarn("a crown for an unknown planet \"" + planet + "\" was collected");
    }
    // The text appears for an unknown planet too; with no planet named, its first line is empty.
    lines = {upperCase(planet), "LIBERATED!"};
    return true;
  }
  // An unrecognised gives value is refused like a pickup the character cannot use.
  return false;
}

} // namespace

Item& addFloatingText(Room& room, const Item& source, std::vector<std::string> lines) {
  const std::string id = "floatingText-" + source.id;
  // The old text goes first, so that two items never share the id in the room.
  if (room.items.contains(id)) {
    world::removeItemFromRoom(room, id);
  }
  const world::Box& b = source.state.box;
  // The text starts 6 above the middle of the source: for z = 0 and a height of 12 that is 0 + 6 +
  // 6 = 12.
  const Xyz centre{b.x + b.xd / 2, b.y + b.yd / 2, b.z + b.zd / 2 + floatingTextRise};
  world::FloatingTextConfig config;
  config.textLines = std::move(lines);
  config.appearanceRoomTime = room.roomTime;
  Item text;
  text.id = id;
  text.type = ItemType::floatingText;
  text.config = std::move(config);
  // Reads text.config because the local config was moved from just above. The empty size makes the
  // box a mere point at the centre.
  text.state = world::initialState(text.type, text.id, text.config,
                                   world::boxFromPositionAndSize(centre, {}));
  // Expiry is a moment in room time, not a duration: a text made at 5000 expires at 8000.
  text.state.expires = room.roomTime + floatingTextMs;
  text.fixedZIndex = floatingTextZIndex;
  return world::addItemToRoom(room, std::move(text));
}

void collectPickup(const TouchEvent& event) {
  // Either item may be the one that moved, since a pickup can land on a character. If neither is
  // playable, the touched item is tried as the playable and the check below rejects it.
  const bool moverTakes = world::isPlayable(event.movingItem);
  Item& playable = moverTakes ? event.movingItem : event.touchedItem;
  Item& pickup = moverTakes ? event.touchedItem : event.movingItem;
  const auto* config = pickup.configIf<world::PickupConfig>();
  if (!world::isPlayable(playable) || pickup.type != ItemType::pickup || !config) {
    return;
  }
  Room& room = event.room;
  world::GameState& gameState = event.gameState;
  // Looks up with find because indexing would create an empty entry for the room. An entry that
  // holds false does not count as taken.
  if (const auto inRoom = gameState.pickupsCollected.find(room.id);
      inRoom != gameState.pickupsCollected.end()) {
    const auto taken = inRoom->second.find(pickup.id);
    if (taken != inRoom->second.end() && taken->second) {
      return;
    }
  }

  if (config->gives == "reincarnation") {
    // The point is the game as it stands, the fish already gone from its copy of the room.
    recordAndSave(room, gameState, pickup);
    if (const PlayHost* host = playHostOf(gameState)) {
      host->saveReincarnationPoint(gameState, playable.type, pickup.id);
    }
    addFloatingText(room, pickup, {"REINCARNATION", "POINT", "SAVED"});
    return;
  }

  std::vector<std::string> lines;
  if (!give(playable, *config, gameState, lines)) {
    return;
  }
  if (!lines.empty()) {
    addFloatingText(room, pickup, std::move(lines));
  }
  // Saving comes after give so that the stored game includes what the character has just gained.
  recordAndSave(room, gameState, pickup);
}

} // namespace vrw::mechanics
