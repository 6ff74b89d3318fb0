#pragma once

// Replay files: JSON lines. The first line says what was played (campaign locator, room,
// character, settings), every later line holds one frame's elapsed time and input snapshot,
// and some frames carry the state hash after them so a replay can say where it went astray.
// docs/replays.md describes the form.
#include "state/input_state.hpp"
#include "state/user_settings.hpp"
#include "world/game_state.hpp"
#include "world/room_format.hpp"

#include <iosfwd>
#include <memory>
#include <nlohmann/json_fwd.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vrw::sim {

inline constexpr std::string_view replayFormat = "varrowind-replay";
inline constexpr int replayVersion = 1;
// A recording notes the state hash after every this many frames, and after the last.
inline constexpr int replayCheckpointFrames = 60;

struct ReplayHeader {
  world::CampaignLocator campaign;
  std::string roomId;
  world::CharacterName character = world::ItemType::quib;
  state::UserSettings settings;
  std::shared_ptr<const nlohmann::json> startingSave; // null for a new game in the room
  std::optional<std::string> levelSelect; // a new game whose character went to this room
};

struct ReplayFrame {
  double elapsedMs = 0;
  state::InputSnapshot input;
  std::optional<std::string> stateHash; // hex, after the frame
};

struct Replay {
  ReplayHeader header;
  std::vector<ReplayFrame> frames; // frame 1 first
};

std::string replayHeaderLine(const ReplayHeader& header);
// `frame` counts from 1.
std::string replayFrameLine(int frame, const ReplayFrame& frameRecord);

// Fails with "replay line N: ..." naming what is wrong, also for frames out of order.
Replay parseReplay(std::string_view text);

// Writes a replay as it is played.
class ReplayRecorder {
public:
  ReplayRecorder(std::ostream& out, const ReplayHeader& header);
  void frame(int frame, const ReplayFrame& frameRecord);

private:
  std::ostream& out_;
};

} // namespace vrw::sim
