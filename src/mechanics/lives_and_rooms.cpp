/*
 * Decides what becomes of a character, its lives and its room when it dies, falls out of play,
 * reaches freedom or starts again. killPlayable only starts a death; loseLife and resetPlayable
 * later share endOfDeath, which takes the character out of its room and applies the rule for a
 * single or a joined character. The rules put it back from its entry state, usually in a rebuilt
 * room, and update the rooms and the current character in the game state. References to the old
 * item or room must not be used after that.
 */
#include "mechanics/lives_and_rooms.hpp"

#include "core/error.hpp"
#include "mechanics/lives_support.hpp"
#include "mechanics/play_host.hpp"
#include "mechanics/playable_control.hpp"
#include "mechanics/touch_handlers.hpp"
#include "state/game_saver.hpp"
#include "state/store.hpp"
#include "world/collision.hpp"
#include "world/item.hpp"
#include "world/item_sets.hpp"

#include <nlohmann/json.hpp>

namespace vrw::mechanics {

using world::CharacterName;
using world::GameState;
using world::Item;
using world::ItemType;
using world::Room;

namespace lives {

// The item lands at the carrier's present position, so this has to run before the carrier's box is
// restored.
void dropCarried(Room& room, Item& carrier) {
  world::DorlAbilities* bag = world::dorlAbilities(carrier);
  if (!bag || !bag->carrying) {
    return;
  }
  Item carried = std::move(*bag->carrying);
  // Moving the item out does not empty the holder by itself; without this the carrier would still
  // seem to carry it.
  bag->carrying = {};
  if (room.items.contains(carried.id)) {
    return; // not with well-formed data: what is carried came from this room
  }
  world::addItemToRoom(room, std::move(carried), world::positionOf(carrier.state.box));
}

// Lives, clocks and carried items are left alone, so a death already counted stays counted. With
// keepSize only the position comes from the entry, for a snapshot taken of a character of another
// size.
void restoreEntryState(Item& playable, const world::PlayableEntryState& entry, bool keepSize) {
  world::PlayableState& p = *world::playableState(playable);
  playable.state.box =
      keepSize ? world::boxWithPositionAndSizeOf(entry.box, playable.state.box) : entry.box;
  p.facing = entry.facing;
  p.autoWalk = entry.autoWalk;
  // A snapshot never brings a death back: it would have no end.
  p.action =
      entry.action == world::PlayableAction::death ? world::PlayableAction::idle : entry.action;
  p.teleporting = entry.teleporting;
  playable.state.vels = entry.vels;
  p.jumped = entry.jumped;
  p.jumpStartZ = entry.jumpStartZ;
  p.visualFacingVector = entry.visualFacingVector;
}

bool carriesQuib(ItemType character) {
  return character == ItemType::quib || character == ItemType::quibdorl;
}

// The caller must store the returned room in the game state. Without a host there is nothing to
// build from, so the same room object comes back with the characters added.
std::shared_ptr<Room> rebuildRoom(GameState& gameState, const std::shared_ptr<Room>& room,
                                  std::vector<Item> characters) {
  const PlayHost* host = playHostOf(gameState);
  // No tune: the room is not being entered, it is being put back.
  std::shared_ptr<Room> fresh =
      host ? std::make_shared<Room>(host->buildRoom(gameState, room->id)) : room;
  bool quibArrives = false;
  for (Item& character : characters) {
    // Noted before the character is moved from, and acted on only once all the characters are in.
    quibArrives = quibArrives || carriesQuib(character.type);
    // The room may already hold an item with this id; the character being put back replaces it.
    if (fresh->items.contains(character.id)) {
      world::removeItemFromRoom(*fresh, character.id);
    }
    world::addItemToRoom(*fresh, std::move(character));
  }
  if (quibArrives) {
    vanishHushPuppies(*fresh, gameState);
  }
  return fresh;
}

// Without a host this does nothing, so the rules also run without a game around them.
void raise(const GameState& gameState, const state::Action& action) {
  if (const PlayHost* host = playHostOf(gameState)) {
    host->raise(action);
  }
}

void save(const GameState& gameState) {
  if (const PlayHost* host = playHostOf(gameState)) {
    host->saveGame(gameState);
  }
}

} // namespace lives

namespace {

using lives::raise;
using lives::save;

void forgetStanding(Item& item) {
  item.state.standingOnItemId.reset();
  item.state.previousStandingOnItemId.reset();
  item.state.standingOnUntilRoomTime = world::neverTime;
}

// A life lost (n = -1) or a reset (n = 0) for one character; when that leaves it with none,
// the other gives one of its own if it can spare it.
void shareLives(world::CharacterRecord& character, double n, world::CharacterRecord* other) {
  character.lives += n;
  // With lives 1 and 5, a death leaves 1 and 3; with 1 and 2 it leaves 1 and 1. A partner on its
  // last life gives nothing, and the character stays at 0.
  if (character.lives <= 0 && other && other->lives >= 2) {
    character.lives = 1;
    other->lives -= other->lives > 2 ? 2 : 1;
  }
}

// Called when the death starts, so the counts are those before the life is taken. A partner who is
// not in play counts as 0.
DeathMenuParam deathMenuParamFor(GameState& gameState, Item& playable) {
  DeathMenuParam param{playable.type};
  if (auto* joined = playable.stateIf<world::QuibdorlState>()) {
    param.quibLives = joined->quib.lives;
    param.dorlLives = joined->dorl.lives;
    return param;
  }
  const CharacterName other = world::otherCharacter(playable.type);
  const world::CharacterRecord* own = world::characterRecord(playable, playable.type);
  const world::CharacterRecord* theirs = nullptr;
  if (Item* otherItem = world::playableItemOf(gameState, other)) {
    theirs = world::characterRecord(*otherItem, other);
  }
  const double ownLives = own ? own->lives : 0;
  const double otherLives = theirs ? theirs->lives : 0;
  param.quibLives = playable.type == ItemType::quib ? ownLives : otherLives;
  param.dorlLives = playable.type == ItemType::quib ? otherLives : ownLives;
  return param;
}

// The pointer leads into the map, so it must not be used after entryState is cleared.
const world::PlayableEntryState* entryOf(const GameState& gameState, CharacterName c) {
  const auto it = gameState.entryState.find(c);
  return it == gameState.entryState.end() ? nullptr : &it->second;
}

// Freshly put back: nothing about to expire, standing on nothing until gravity finds it.
void settle(Item& playable) {
  playable.state.expires.reset();
  playable.state.standingOnItemId.reset();
}

// The character has already been taken out of the room. It ends up out of the game, alone in a
// rebuilt room, back in the unchanged room beside its partner, or joined with the partner again if
// a joined entry exists.
void singleRule(GameState& gameState, const std::shared_ptr<Room>& room, Item p, double n) {
  const CharacterName c = p.type;
  lives::dropCarried(*room, p);
  forgetStanding(p);
  world::PlayableState& state = *world::playableState(p);
  // Only a real death starts the recently-dead period; a reset leaves it as it was.
  if (n != 0) {
    state.lastDiedAt = state.gameTime;
  }
  const CharacterName o = world::otherCharacter(c);
  Item* other = world::playableItemOf(gameState, o);
  shareLives(state, n, other ? world::characterRecord(*other, o) : nullptr);
  // With no partner the current character stays as it is, and endOfDeath finds out whether anyone
  // is left to play.
  if (state.lives <= 0) {
    gameState.characterRooms[c].reset();
    if (other) {
      gameState.currentCharacterName = o;
    }
    return;
  }
  if (const auto* entry = entryOf(gameState, c)) {
    lives::restoreEntryState(p, *entry);
  }
  settle(p);

  // Nobody else is in this very room object, so it can be rebuilt without disturbing the partner.
  if (!other || world::roomOf(gameState, o) != room.get()) {
    gameState.characterRooms[c] = lives::rebuildRoom(gameState, room, {std::move(p)});
    return;
  }
  const auto* joinedEntry = entryOf(gameState, ItemType::quibdorl);
  if (!joinedEntry) {
    // The room and the other character carry on.
    world::addItemToRoom(*room, std::move(p));
    return;
  }
  // They came in joined and split here: they come back joined, at the door, and what the
  // other carried stays behind as it would on leaving.
  Item otherItem = world::removeItemFromRoom(*room, world::itemTypeName(o));
  // The partner has been moved out of the room, so from here on otherItem stands for it and the
  // pointer other must not be used.
  lives::dropCarried(*room, otherItem);
  const CharacterName current = gameState.currentCharacterName;
  // This has to name a single character, so when the current one is the joined form, the one that
  // died stands in.
  const CharacterName previous = current == ItemType::quibdorl ? c : current;
  Item joined =
      c == ItemType::quib ? makeJoined(p, otherItem, previous) : makeJoined(otherItem, p, previous);
  lives::restoreEntryState(joined, *joinedEntry);
  settle(joined);
  // The single slots are emptied so that the pair is held only in its joined form. The room
  // outlives this because endOfDeath still holds it.
  gameState.characterRooms = {};
  gameState.characterRooms.quibdorl = lives::rebuildRoom(gameState, room, {std::move(joined)});
  gameState.currentCharacterName = ItemType::quibdorl;
  gameState.previousPlayable = previous;
}

void joinedRule(GameState& gameState, const std::shared_ptr<Room>& room, Item j, double n) {
  auto& parts = j.stateAs<world::QuibdorlState>();
  // Both parts lose a life, quib first, and the order shows in the result. Quib 1 and dorl 3 end
  // as 1 and 0: quib is helped, then dorl loses its last. Quib 3 and dorl 1 end as 1 and 1.
  shareLives(parts.quib, n, &parts.dorl);
  shareLives(parts.dorl, n, &parts.quib);
  if (n != 0) {
    parts.quib.lastDiedAt = parts.quib.gameTime;
    parts.dorl.lastDiedAt = parts.dorl.gameTime;
  }
  // With the slot empty and the current character unchanged, endOfDeath can find that nobody is
  // left.
  if (parts.quib.lives + parts.dorl.lives <= 0) {
    gameState.characterRooms.quibdorl.reset(); // nobody is left
    return;
  }
  lives::dropCarried(*room, j);
  forgetStanding(j);

  const auto* joinedEntry = entryOf(gameState, ItemType::quibdorl);
  const bool quibLeft = parts.quib.lives > 0;
  const bool dorlLeft = parts.dorl.lives > 0;
  // Just one part has lives left, so the pair is split and only that part goes on.
  if (quibLeft != dorlLeft) {
    const CharacterName survivor = quibLeft ? ItemType::quib : ItemType::dorl;
    // Restored before the split, so the survivor appears where the pair came in. Without a joined
    // entry it stays where the split puts it.
    if (joinedEntry) {
      lives::restoreEntryState(j, *joinedEntry);
    }
    auto [quib, dorl] = makeSeparate(j);
    Item alone = quibLeft ? std::move(quib) : std::move(dorl);
    settle(alone);
    // Taken before the item is moved into the room. It becomes the only entry state, since those
    // of the pair and of the lost partner no longer apply, and the next death or reset starts from
    // it.
    const world::PlayableEntryState snapshot = world::entryStateOf(alone);
    gameState.characterRooms = {};
    gameState.characterRooms[survivor] = lives::rebuildRoom(gameState, room, {std::move(alone)});
    gameState.currentCharacterName = survivor;
    gameState.previousPlayable.reset();
    gameState.entryState.clear();
    gameState.entryState[survivor] = snapshot;
    return;
  }
  if (joinedEntry) {
    lives::restoreEntryState(j, *joinedEntry);
    settle(j);
    gameState.characterRooms.quibdorl = lives::rebuildRoom(gameState, room, {std::move(j)});
    return;
  }

  // They joined inside this room: each goes back to where it came in.
  auto [quib, dorl] = makeSeparate(j);
  if (const auto* entry = entryOf(gameState, ItemType::quib)) {
    lives::restoreEntryState(quib, *entry);
  }
  if (const auto* entry = entryOf(gameState, ItemType::dorl)) {
    lives::restoreEntryState(dorl, *entry);
  }
  settle(quib);
  settle(dorl);
  // Two solid characters cannot be put back into each other, so overlapping entry places bring
  // them back joined at dorl's entry. The joined size is kept because that snapshot has dorl's own
  // box.
  if (world::boxesOverlap(quib.state.box, dorl.state.box)) {
    Item again = makeJoined(quib, dorl, ItemType::dorl);
    if (const auto* entry = entryOf(gameState, ItemType::dorl)) {
      lives::restoreEntryState(again, *entry, true);
    }
    settle(again);
    // From now on a death of the pair finds a joined entry and takes the shorter path above.
    gameState.entryState[ItemType::quibdorl] = world::entryStateOf(again);
    gameState.characterRooms.quibdorl = lives::rebuildRoom(gameState, room, {std::move(again)});
    return;
  }
  // Play goes on with the character in use before they joined, or quib when none was noted.
  const CharacterName next = gameState.previousPlayable.value_or(ItemType::quib);
  const std::shared_ptr<Room> fresh =
      lives::rebuildRoom(gameState, room, {std::move(quib), std::move(dorl)});
  gameState.characterRooms = {};
  // Both slots share one room object; singleRule compares room pointers to tell whether the two
  // are together.
  gameState.characterRooms.quib = fresh;
  gameState.characterRooms.dorl = fresh;
  gameState.currentCharacterName = next;
  gameState.previousPlayable.reset();
}

void endOfDeath(GameState& gameState, Item& playable, double n) {
  const CharacterName c = playable.type;
  if (!world::isCharacterName(c)) {
    throw core::Error(playable.id + " is not a playable");
  }
  // Held: the rules below may replace it in the game state.
  const std::shared_ptr<Room> room = gameState.characterRooms[c];
  if (!room) {
    throw core::Error(playable.id + " is not in a room on the gameState");
  }
  // After a reset the item is still in its room and is moved out, so playable goes stale and only
  // p may be used. After a death it is already out and is copied.
  Item p =
      room->items.contains(playable.id) ? world::removeItemFromRoom(*room, playable.id) : playable;
  if (c == ItemType::quibdorl) {
    joinedRule(gameState, room, std::move(p), n);
  } else {
    singleRule(gameState, room, std::move(p), n);
  }

  Item* current = world::currentPlayableItem(gameState);
  // Nothing is saved in this case.
  if (!current) {
    raise(gameState, state::Action(state::actionTypes::lostAllLives));
    return;
  }
  // The start time came from the old room's clock, and a rebuilt room has its own, so the teleport
  // is timed again from the present room time.
  if (auto* state = world::playableState(*current); state && state->teleporting) {
    state->teleporting->startRoomTime = world::currentRoom(gameState)->roomTime;
  }
  save(gameState);
}

} // namespace

bool isRecentlyDead(const world::Item& playable) {
  // quibdorl counts by its quib part's clock.
  const world::ItemType part =
      playable.type == world::ItemType::quibdorl ? world::ItemType::quib : playable.type;
  const world::CharacterRecord* record =
      world::characterRecord(const_cast<world::Item&>(playable), part);
  // A death noted at game time 5000 still counts at 6499 but no longer at 6500. An item without a
  // record is never recently dead.
  return record && record->gameTime - record->lastDiedAt < recentDeathMs;
}

void killPlayable(const TouchEvent& event) {
  // When both items are playables, the moving one dies.
  Item* p = world::isPlayable(event.movingItem)    ? &event.movingItem
            : world::isPlayable(event.touchedItem) ? &event.touchedItem
                                                   : nullptr;
  if (!p) {
    return;
  }
  world::PlayableState& state = *world::playableState(*p);
  // A second touch during the death would otherwise push its end back and raise lostLife again.
  if (state.action == world::PlayableAction::death || hasShield(*p) || isRecentlyDead(*p)) {
    return;
  }
  state.action = world::PlayableAction::death;
  // At room time 1000 the death ends at 1720; no life is taken until then.
  p->state.expires = event.room.roomTime + deathDurationMs;
  raise(event.gameState, state::Action(state::actionTypes::lostLife,
                                       LostLife{p->type, deathMenuParamFor(event.gameState, *p)}));
  save(event.gameState);
}

void loseLife(GameState& gameState, Item& playable) { endOfDeath(gameState, playable, -1); }

void resetPlayable(GameState& gameState, Item& playable) { endOfDeath(gameState, playable, 0); }

void reachFreedom(GameState& gameState, Room& room, Item& playable) {
  const CharacterName c = playable.type;
  if (!world::isCharacterName(c)) {
    throw core::Error(playable.id + " is not a playable");
  }
  // The slot may be the last owner of the room, so the caller has to keep the room alive during
  // this call.
  gameState.characterRooms[c].reset();
  if (room.items.contains(playable.id)) {
    world::removeItemFromRoom(room, playable.id);
  }
  // The pair arrives as two characters, and nobody is left to play on.
  if (c == ItemType::quibdorl) {
    raise(gameState, state::characterReachesFreedom("quib"));
    raise(gameState, state::characterReachesFreedom("dorl"));
    raise(gameState, state::gameOver(false));
    return;
  }
  raise(gameState, state::characterReachesFreedom(std::string(world::itemTypeName(c))));
  const CharacterName other = world::otherCharacter(c);
  // A partner still in a room takes over; otherwise the game ends here.
  if (gameState.characterRooms[other]) {
    gameState.currentCharacterName = other;
  } else {
    raise(gameState, state::gameOver(false));
  }
}

void acceptReincarnation(GameState& gameState) {
  PlayHost* host = playHostOf(gameState);
  if (!host) {
    throw core::Error("cannot reincarnate without a game to reincarnate in");
  }
  // Held: restoring the progress replaces the point with the one stored before it.
  const state::SavedGame point = host->progress().reincarnationPoint;
  if (!point) {
    throw core::Error("there is no reincarnation point to go back to");
  }
  // The game state is refilled in place and the progress restored before the action is raised, so
  // whoever hears it finds both in place.
  world::createGameState(host->campaign(), &point->value(), gameState);
  host->restoreProgress(point->value());
  host->raise(state::Action(state::actionTypes::reincarnationAccepted));
}

void levelSelectStart(GameState& gameState, CharacterName c, const std::string& roomId) {
  const Room* room = world::roomOf(gameState, c);
  // When the character is in no room at all, this test fails and the lookup below throws.
  if (room && room->id == roomId) {
    return;
  }
  Item* playable = world::playableItemOf(gameState, c);
  if (!playable) {
    throw core::Error(std::string(world::itemTypeName(c)) + " is not in a room on the gameState");
  }
  // There is no source item, since no door or teleporter leads there.
  changeCharacterRoom(gameState, roomId, RoomChangeType::levelSelect, nullptr, playable);
}

void addLivesAndRoomsMechanics(MechanicTable& table) {
  table.hooks.killPlayable = killPlayable;
  table.hooks.loseLife = loseLife;
}

} // namespace vrw::mechanics
