#pragma once

// Small campaigns for the tests of deaths and room changes, and helpers to reach into them.
//
// Apart: Quib starts in `hall` (roduvidodi), Dorl in `yard` (moonbase). hall's door on its
// right wall (x = 0) leads to yard's door on its left wall (x = 64). yard has a hole in its
// floor over `cellar`; hall has a reincarnation fish; `pad1` holds one teleporter, `pads` two;
// `pads` has no portal at all. Together: Quib starts on Dorl's head in `den`, whose door leads to
// `porch`.
#include "hosted_test_support.hpp"
#include "mechanics/lives_and_rooms.hpp"
#include "state/store.hpp"

#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace vrw::mechanics::testing {

inline std::vector<campaign::SourceFile> apartRooms() {
  return {roomSource("hall", R"(room hall
planet roduvidodi
color yellow basic
asks Where does Quib go?
door A -> yard
item teleporter 3 0 0 toRoom=pad1 id=hallpad
item pickup 0 0 0 gives=reincarnation id=fish
plan
######
#....A
#.Q.PA
#....#
######
)"),
          roomSource("yard", R"(room yard
planet moonbase
color white basic
asks Where does Dorl go?
sub * below cellar
door A -> hall
plan
######
A....#
AR._.#
#..c.#
######
)"),
          roomSource("cellar", R"(room cellar
planet moonbase
color white basic
asks What is below?
sub * above yard
plan
######
#....#
#....#
#....#
######
)"),
          roomSource("pad1", R"(room pad1
planet moonbase
color cyan basic
asks Where does the teleporter land?
item teleporter 1 1 0 toRoom=hall id=landing
plan
######
#....#
#....#
#....#
######
)"),
          roomSource("pads", R"(room pads
planet moonbase
color cyan dimmed
asks Which pad?
item teleporter 1 1 0 toRoom=hall id=padOne
item teleporter 2 2 0 toRoom=hall id=padTwo
plan
######
#....#
#....#
#....#
######
)")};
}

inline std::vector<campaign::SourceFile> togetherRooms() {
  return {roomSource("den", R"(room den
planet roduvidodi
color green basic
asks Do they come back joined?
door A -> porch
plan
######
#....A
#.R.PA
#....#
######

layer 1
....
.Q..
....
)"),
          roomSource("porch", R"(room porch
planet roduvidodi
color green dimmed
asks Who comes out?
door A -> den
plan
######
A....#
A....#
#....#
######
)")};
}

inline constexpr world::ItemType quib = world::ItemType::quib;
inline constexpr world::ItemType dorl = world::ItemType::dorl;
inline constexpr world::ItemType quibdorl = world::ItemType::quibdorl;

// The room's portal to `toRoom`.
inline world::Item& portalTo(world::Room& room, const std::string& toRoom) {
  for (world::Item& item : room.items) {
    if (const auto* c = item.configIf<world::PortalConfig>(); c && c->toRoom == toRoom) {
      return item;
    }
  }
  throw std::runtime_error("no portal to " + toRoom + " in " + room.id);
}

inline world::Item* firstOfType(world::Room& room, world::ItemType type) {
  for (world::Item& item : room.items) {
    if (item.type == type) {
      return &item;
    }
  }
  return nullptr;
}

inline void placeAt(world::Room& room, world::Item& item, const world::Xyz& at) {
  world::stopStanding(item, room);
  world::moveItemTo(room, item, at);
}

// What the game's events carried, beside the types HostedGame records.
struct HeardPayloads {
  std::vector<LostLife> lostLives;
  std::vector<CharacterRoomChange> roomChanges;
  std::vector<std::string> explored;
  std::vector<std::string> freed;

  explicit HeardPayloads(state::Store& store) {
    store.listen(state::ActionMatch::any(), [this](const state::Action& a, state::Store&) {
      if (const auto* p = a.getIf<LostLife>()) {
        lostLives.push_back(*p);
      } else if (const auto* c = a.getIf<CharacterRoomChange>()) {
        roomChanges.push_back(*c);
      } else if (a.type == state::actionTypes::roomExplored) {
        explored.push_back(a.get<std::string>());
      } else if (a.type == state::actionTypes::characterReachesFreedom) {
        freed.push_back(a.get<std::string>());
      }
    });
  }
};

inline int countOf(const std::vector<std::string>& actions, std::string_view type) {
  return static_cast<int>(std::count(actions.begin(), actions.end(), type));
}

// A death from touching something: the playable touches the given item.
inline void touchDeadly(HostedGame& game, world::Item& playable, world::Item& deadly) {
  world::Room& room = *world::roomOf(game.gameState, playable.type);
  killPlayable(TouchEvent{playable, deadly, {0, 0, -1}, game.gameState, 10, room});
}

// Kills the current character and plays until its death has run out, stopping within a
// millisecond of it so that nothing has moved much since.
inline void dieAndPlayOut(HostedGame& game, world::ItemType character) {
  world::Item* playable = game.playable(character);
  ASSERT_NE(playable, nullptr);
  touchDeadly(game, *playable, game.roomOf(character)->items.at("outOfBounds"));
  ASSERT_EQ(world::playableState(*playable)->action, world::PlayableAction::death);
  game.playFor(700);
  for (int i = 0; i < 100; ++i) {
    const world::Item* now = game.playable(character);
    if (!now || world::playableState(*now)->action != world::PlayableAction::death) {
      return;
    }
    game.frame({}, {}, 1);
  }
  FAIL() << "the death did not end";
}

} // namespace vrw::mechanics::testing
