#pragma once

// The small two-room campaign of the game-state tests: Quib and Dorl start together in the
// hall (a fish, an extra life, blocks, a conveyor, a turtle), which has a door to the yard.
#include "campaign_fixtures.hpp"

#include "core/error.hpp"
#include "world/game_state.hpp"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include <string>

namespace vrw::world::testing {

inline Campaign savesCampaign() {
  return campaignFromJson(
      parseJsonText(readFixture("saves/two_rooms.campaign.json"), "the saves campaign"));
}

// Moves a character's player item into another room of the campaign.
inline void movePlayer(Campaign& campaign, const std::string& which, const std::string& roomId) {
  JsonItem player = campaign.rooms.at("hall").items.at(which);
  campaign.rooms.at("hall").items.erase(which);
  campaign.rooms.at(roomId).items[which] = player;
}

// The chain of messages a call fails with, innermost first, joined by " / ".
template <class F> std::string failureOf(F&& f) {
  try {
    f();
  } catch (const std::exception& e) {
    std::string text;
    for (const auto& m : core::errorChain(e)) {
      text += (text.empty() ? "" : " / ") + m;
    }
    return text;
  }
  return "(no failure)";
}

} // namespace vrw::world::testing
