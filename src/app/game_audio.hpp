#pragma once

// What the player hears: the mixing graph on the window's audio output (or rendered offline
// by a tool), the decoded sounds, and the bridge that gives every room renderer its room gain
// and every item pipeline its sounds. The window and the menus call in here; render and sound
// never meet except through this file.
#include "audio/graph.hpp"
#include "render/room_renderer.hpp"
#include "sound/player.hpp"
#include "sound/sound_store.hpp"

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace vrw::audio {
class Device;
}
namespace vrw::sound {
class OneOffSound;
}

namespace vrw::app {

struct GameAudioOptions {
  // Plays through the system's audio output; without, the caller renders the graph itself.
  bool device = true;
  std::uint64_t seed = 1;
  // Where sounds come from; the built-in resource table when empty.
  sound::ResourceFetch fetch = {};
  // Under automated testing a sound that fails to decode plays as silence.
  bool silentOnFailure = false;
};

// How the menus ask for a click: a sound id and its gain.
using MenuSoundPlayer = std::function<void(std::string_view name, double gain)>;

class GameAudio {
public:
  explicit GameAudio(GameAudioOptions options = {});
  ~GameAudio();
  GameAudio(const GameAudio&) = delete;
  GameAudio& operator=(const GameAudio&) = delete;

  // Starts decoding every sound behind the game's back, the menus' first.
  void startLoading();
  // Waits for the sounds play needs (starting the loads if nobody did); the tunes go on loading
  // behind. Fails when a sound play needs cannot be decoded.
  void loadForPlay();
  // The menus' clicks have loaded (or failed to): until then a loading indicator shows
  // instead of a dialog.
  bool menuSoundsReady() const { return menusLoad_.ready(); }
  // For RoomRendererOptions: each room renderer's gain and its items' sounds.
  render::RoomSoundBuilder roomSoundBuilder();

  // Once a frame, before the view ticks: follows the mute setting (fading out what plays) and
  // delivers the graph's end notifications.
  void frame(bool mute);

  // A menu click ("menuSofter", "scrollOpen", "setting0" … "setting3"): at most one per 200 ms,
  // none while muted or before the menus' sounds have loaded.
  void playMenuSound(std::string_view name, double gain);
  // playMenuSound as a callback for the menus; valid while this object lives.
  MenuSoundPlayer menuSoundPlayer();
  // The crowns dialog's music: "intro" looping (faded in once loaded) until stopped; nothing
  // while muted.
  void startIntroLoop();
  void stopIntroLoop();
  bool introPlaying() const;
  // A sound the menus keep looping while the mouse rests on something (a title character's
  // footsteps); another id replaces it, an empty one stops it.
  void setMenuLoop(std::string_view soundId, double gain);

  audio::Graph& graph() { return *graph_; }
  sound::SoundPlayer& player() { return *player_; }
  sound::SoundStore& store() { return *store_; }
  // True when samples reach a real output.
  bool audible() const;

  // What a soundEffect item has played, by room, kept across room-renderer rebuilds.
  struct PlayedEffects;

private:
  std::unique_ptr<audio::Graph> graph_;
  std::unique_ptr<sound::SoundStore> store_;
  std::unique_ptr<sound::SoundPlayer> player_;
  std::unique_ptr<audio::Device> device_;
  std::unique_ptr<PlayedEffects> played_;
  std::unique_ptr<sound::OneOffSound> intro_;
  std::unique_ptr<sound::OneOffSound> menuLoop_;
  sound::PendingLoad menusLoad_;
  sound::PendingLoad playLoad_;
  std::optional<std::chrono::steady_clock::time_point> loadsStarted_;
  std::string menuLoopId_;
  std::optional<std::chrono::steady_clock::time_point> lastMenuSound_;
};

// Pipelines that carry only the item's sounds, for tools that play a room without drawing it.
render::PipelineBuilder soundOnlyPipelines();

} // namespace vrw::app
