#pragma once

// The running game as the reincarnation routine sees it, for a window that plays a GameSession.
#include "game/game_session.hpp"
#include "menus/game_flow.hpp"

namespace vrw::menus {

class SessionGame final : public RunningGame {
public:
  explicit SessionGame(game::GameSession& session) : session_(session) {}
  void rebuildFromSave(const nlohmann::json& savedGame) override {
    session_.rebuildFromSave(savedGame);
  }

private:
  game::GameSession& session_;
};

} // namespace vrw::menus
