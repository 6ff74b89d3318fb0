/*
 * Chooses the sound and gain for game events, and plays menu clicks and one-off sounds. The free
 * functions only work out a name or a SoundOptions and touch no player. MenuSounds sends its
 * events through one private play, which holds the rate limit. OneOffSound ties a sound to its own
 * lifetime: update starts it once loaded, and the destructor fades it out.
 */
#include "sound/jingles.hpp"

#include "core/error.hpp"
#include "sound/catalogue.hpp"

namespace vrw::sound {

RoomEntryTunes roomEntryTunesNamed(std::string_view name) {
  if (name == "always") {
    return RoomEntryTunes::always;
  }
  if (name == "sparse") {
    return RoomEntryTunes::sparse;
  }
  if (name == "never") {
    return RoomEntryTunes::never;
  }
  throw core::Error(
      "soundSettings.roomEntryTunes must be \"always\", \"sparse\" or \"never\", not \"" +
      std::string(name) + "\"");
}

std::optional<std::string> roomEntryTune(bool newGameInQuibsStartRoom, std::string_view planet,
                                         std::optional<std::string_view> previousPlanet,
                                         RoomEntryTunes setting) {
  if (newGameInQuibsStartRoom) {
    return "fanfare";
  }
  // Planets without a tune of their own (the jail) are silent.
  if (!isSoundId(planet) || setting == RoomEntryTunes::never) {
    return std::nullopt;
  }
  // With no previous planet there is nothing to repeat, so sparse still plays the tune; it is
  // silent only between rooms of the same planet.
  if (setting == RoomEntryTunes::sparse && previousPlanet && *previousPlanet == planet) {
    return std::nullopt;
  }
  return std::string(planet);
}

SoundOptions roomEntryJingle(std::string_view tune) {
  SoundOptions o;
  o.soundId = tune;
  o.gain = 1;
  o.playbackRate = 1.2;
  return o;
}

SoundOptions doorSound(std::string_view planet) {
  SoundOptions o;
  const std::string own = std::string(planet) + "Door";
  if (isSoundId(own)) {
    o.soundId = own;
    o.gain = 0.3;
  } else {
    o.soundId = "door";
    o.gain = 1;
  }
  return o;
}

void MenuSounds::play(std::string_view id, double gain, double nowMs) {
  // A dropped click leaves lastPlayedMs_ alone, so the limit counts from the last one let through:
  // after a click at 1000, one at 1150 is dropped and one at 1200 plays.
  if (player_.muted() || nowMs - lastPlayedMs_ < 200 || !player_.store().isLoaded(id)) {
    return;
  }
  lastPlayedMs_ = nowMs;
  SoundOptions o;
  o.soundId = id;
  o.gain = gain;
  player_.playSound(o);
}

void MenuSounds::menusChanged(std::size_t openMenus, std::string_view topMenuId, bool focusChanged,
                              double nowMs) {
  if (openMenus != openMenus_) {
    openMenus_ = openMenus;
    const bool scroll = openMenus == 1 && topMenuId.starts_with("markdown/");
    play(scroll ? "scrollOpen" : "menuSofter", 0.3, nowMs);
  } else if (focusChanged) {
    play("menuSofter", 0.07, nowMs);
  }
}

void MenuSounds::switchToggled(bool on, double nowMs) {
  play(on ? "setting1" : "setting0", 0.3, nowMs);
}

void MenuSounds::valueChosen(int index, double nowMs) {
  // The second remainder keeps negative indexes within 0 to 3: -1 becomes 3 and plays setting3,
  // while 5 plays setting1.
  play("setting" + std::to_string(((index % 4) + 4) % 4), 0.3, nowMs);
}

OneOffSound::OneOffSound(SoundPlayer& player, SoundOptions options)
    : player_(player), options_(std::move(options)) {
  if (!player_.muted()) {
    player_.store().loadSoundOnDemand(options_.soundId);
  }
  update();
}

OneOffSound::~OneOffSound() { player_.stopWithFade(sound_); }

void OneOffSound::update() {
  if (started_ || player_.muted() || !player_.store().isLoaded(options_.soundId)) {
    return;
  }
  // Never cleared again, so later update calls do not restart a sound that has ended or was faded
  // out by muting.
  started_ = true;
  sound_ = player_.playSound(options_, options_.loop);
}

} // namespace vrw::sound
