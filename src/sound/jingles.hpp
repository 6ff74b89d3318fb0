#pragma once

#include "sound/behaviour.hpp"
#include "sound/player.hpp"

#include <optional>
#include <string>
#include <string_view>

namespace vrw::sound {

enum class RoomEntryTunes { always, sparse, never };

// The sound settings as the game reads them (unset ones at their defaults).
struct SoundSettings {
  bool mute = false;
  RoomEntryTunes roomEntryTunes = RoomEntryTunes::sparse;
  bool noFootsteps = false;
};
// "always", "sparse" or "never"; fails naming the allowed values otherwise.
RoomEntryTunes roomEntryTunesNamed(std::string_view name);

// The tune the room-entry jingle plays: the fanfare for a new game starting in quib's start
// room, else the planet's tune as the setting allows; nothing when none plays.
std::optional<std::string> roomEntryTune(bool newGameInQuibsStartRoom, std::string_view planet,
                                         std::optional<std::string_view> previousPlanet,
                                         RoomEntryTunes setting);
// The jingle's play request: unpanned, gain 1, rate 1.2.
SoundOptions roomEntryJingle(std::string_view tune);
// The sound of walking in through a door on a planet: "<planet>Door" where one exists.
SoundOptions doorSound(std::string_view planet);

// Menu clicks: at most one per 200 ms, never while muted.
class MenuSounds {
public:
  explicit MenuSounds(SoundPlayer& player) : player_(player) {}
  // The open menus changed (their count, the top one's id) or the focus moved in the top one.
  void menusChanged(std::size_t openMenus, std::string_view topMenuId, bool focusChanged,
                    double nowMs);
  void switchToggled(bool on, double nowMs);
  void valueChosen(int index, double nowMs);

private:
  void play(std::string_view id, double gain, double nowMs);
  SoundPlayer& player_;
  std::size_t openMenus_ = 0;
  double lastPlayedMs_ = -1e300;
};

// A sound that plays for as long as something shows (the crowns screen's music): loaded on
// demand, faded in when looping, faded out when it goes.
class OneOffSound {
public:
  OneOffSound(SoundPlayer& player, SoundOptions options);
  ~OneOffSound();
  OneOffSound(const OneOffSound&) = delete;
  OneOffSound& operator=(const OneOffSound&) = delete;
  // Starts it once its sound has loaded.
  void update();
  bool playing() const { return player_.isPlaying(sound_); }

private:
  SoundPlayer& player_;
  SoundOptions options_;
  PlayingSound sound_;
  bool started_ = false;
};

} // namespace vrw::sound
