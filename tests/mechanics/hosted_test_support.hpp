#pragma once

// A whole small game for the tests of the living world: a campaign compiled from room sources
// written in the test, the application store, saving, the host, the full mechanic table and
// frames driven through the input tracker (as PlayWorld drives them). Every action the store
// hears is recorded, so tests can see the events play raised.
#include "campaign/campaign_sources.hpp"
#include "mechanics/lives_and_rooms.hpp"
#include "mechanics/living_world.hpp"
#include "mechanics/play_host.hpp"
#include "mechanics/room_step.hpp"
#include "playable_test_support.hpp"
#include "shell/app_store.hpp"
#include "shell/game_slices.hpp"
#include "shell/input_state.hpp"
#include "shell/save_game.hpp"
#include "shell/start_parameters.hpp"
#include "shell/store.hpp"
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
  std::unique_ptr<shell::Store> store;
  shell::GameSaver saver;
  PlayHost host;
  Physics physics{gameMechanicTable()};
  shell::InputStateTracker tracker;
  world::GameState gameState;
  std::vector<std::string> actions; // every action type dispatched, in order
  double now = 0;
  std::vector<shell::KeyPress> held;
  std::int64_t serial = 0;

  explicit HostedGame(const std::vector<campaign::SourceFile>& rooms,
                      world::GameStartOptions options = {})
      : campaign(compileRooms(rooms)), store(shell::createAppStore(shell::StartParameters{})),
        saver(*store, false, [] { return 0.0; }), host(campaign, *store, &saver) {
    store->listen(shell::ActionMatch::any(),
                  [this](const shell::Action& a, shell::Store&) { actions.push_back(a.type); });
    store->dispatch(shell::gameStarted(*campaign.locator));
    connectHost(host);
    shell::InputStateSettings s;
    s.inputDirectionMode = shell::InputDirectionMode::analogue;
    s.directionsRelativeTo = shell::DirectionsRelativeTo::world;
    tracker.setSettings(std::move(s));
    options.castLampBeams = host.castLampBeams;
    if (!options.levelSelect) {
      options.levelSelect = levelSelectStart;
    }
    gameState.host = &host;
    world::createGameState(campaign, &tracker, nullptr, gameState, options);
  }

  const shell::ProgressRecord& progress() const { return host.progress(); }
  bool heard(std::string_view type) const {
    return std::find(actions.begin(), actions.end(), type) != actions.end();
  }
  world::Room* roomOf(world::CharacterName c) { return world::roomOf(gameState, c); }
  world::Item* playable(world::CharacterName c) { return world::playableItemOf(gameState, c); }

  // One frame of 1/60 s: the snapshot (keys held, joystick direction), the swop, the steps.
  void frame(const world::Xyz& direction = {}, const std::vector<std::string>& keys = {},
             double ms = 1000.0 / 60) {
    held = keysHeld(held, keys, serial);
    shell::InputSnapshot snapshot;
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
