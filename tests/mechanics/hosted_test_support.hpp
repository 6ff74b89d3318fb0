#pragma once

// A whole small game for the tests of the living world: a campaign compiled from room sources
// written in the test, the application store, saving, the host, the full mechanic table and
// frames driven through the input tracker (as PlayWorld drives them). Every action the store
// hears is recorded, so tests can see the events play raised.
#include "campaign/campaign_sources.hpp"
#include "game/session_play_host.hpp"
#include "mechanics/lives_and_rooms.hpp"
#include "mechanics/living_world.hpp"
#include "mechanics/play_host.hpp"
#include "mechanics/room_step.hpp"
#include "playable_test_support.hpp"
#include "state/app_store.hpp"
#include "state/game_saver.hpp"
#include "state/game_slices.hpp"
#include "state/input_state.hpp"
#include "state/start_parameters.hpp"
#include "state/store.hpp"
#include "world/game_state.hpp"
#include "world/room_format.hpp"

#include <algorithm>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

namespace vrw::mechanics::testing {

inline world::Campaign compileRooms(const std::vector<campaign::SourceFile>& rooms) {
  world::Campaign c = world::campaignFromJson(campaign::compileCampaign(rooms));
  c.locator = world::CampaignLocator{"@@local", "tests", -1};
  return c;
}

// One room source: `{"name.room", text}` with the room id as the stem.
inline campaign::SourceFile roomSource(const std::string& id, const std::string& text) {
  return {id + ".room", text};
}

struct HostedGame {
  world::Campaign campaign;
  std::unique_ptr<state::Store> store;
  state::GameSaver saver;
  game::SessionPlayHost host;
  Physics physics{gameMechanicTable()};
  state::InputStateTracker tracker;
  world::GameState gameState;
  std::vector<std::string> actions; // every action type dispatched, in order
  double now = 0;
  std::vector<state::KeyPress> held;
  std::int64_t serial = 0;

  explicit HostedGame(const std::vector<campaign::SourceFile>& rooms,
                      world::GameStartOptions options = {})
      : campaign(compileRooms(rooms)), store(state::createAppStore(state::StartParameters{})),
        saver(*store, false, [] { return 0.0; }), host(campaign, *store, &saver) {
    store->listen(state::ActionMatch::any(),
                  [this](const state::Action& a, state::Store&) { actions.push_back(a.type); });
    store->dispatch(state::gameStarted(*campaign.locator));
    connectPlayHost(host);
    state::InputStateSettings s;
    s.inputDirectionMode = state::InputDirectionMode::analogue;
    s.directionsRelativeTo = state::DirectionsRelativeTo::world;
    tracker.setSettings(std::move(s));
    options.castLampBeams = host.castLampBeams;
    if (!options.levelSelect) {
      options.levelSelect = levelSelectStart;
    }
    attachPlayHost(gameState, &host);
    physics.setInput(&tracker);
    world::createGameState(campaign, nullptr, gameState, options);
  }

  const state::ProgressRecord& progress() const { return host.progress(); }
  bool heard(std::string_view type) const {
    return std::find(actions.begin(), actions.end(), type) != actions.end();
  }
  world::Room* roomOf(world::CharacterName c) { return world::roomOf(gameState, c); }
  world::Item* playable(world::CharacterName c) { return world::playableItemOf(gameState, c); }

  // One frame of 1/60 s: the snapshot (keys held, joystick direction), the swop, the steps.
  void frame(const world::Xyz& direction = {}, const std::vector<std::string>& keys = {},
             double ms = 1000.0 / 60) {
    held = keysHeld(held, keys, serial);
    state::InputSnapshot snapshot;
    snapshot.keyboardState = held;
    snapshot.hudInputState.directionVector = direction;
    snapshot.atTime = now;
    tracker.update(snapshot);
    stepFrame(physics, gameState, ms);
    now += ms;
  }
  void playFor(double ms, const world::Xyz& direction = {},
               const std::vector<std::string>& keys = {}) {
    for (double t = 0; t + 1e-9 < ms; t += 1000.0 / 60) {
      frame(direction, keys);
    }
  }
};

} // namespace vrw::mechanics::testing
