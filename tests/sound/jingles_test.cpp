/*
 * Checks the choice of tunes and one-off sounds: on entering a room, at doors, in menus and for
 * the crown's music. Room entry and doors are plain functions from their arguments to a sound, so
 * they are checked without audio. The menu and one-off sounds run on a SoundRig, whose log shows
 * what started and faded, and both are tried again with the player muted.
 */
#include "sound/jingles.hpp"
#include "sound_test_support.hpp"

#include <gtest/gtest.h>

namespace vrw::sound {
namespace {

struct TuneCase {
  bool newGameAtQuibsStart;
  const char* planet;
  const char* previous; // null: no previous room
  RoomEntryTunes setting;
  const char* tune; // null: none
};

class RoomEntry : public ::testing::TestWithParam<TuneCase> {};

TEST_P(RoomEntry, PlaysThePlanetTuneAsTheSettingAllows) {
  const auto c = GetParam();
  // A string_view must not be built from a null pointer, so null is turned into nullopt first.
  const auto previous = c.previous ? std::optional<std::string_view>(c.previous) : std::nullopt;
  const auto tune = roomEntryTune(c.newGameAtQuibsStart, c.planet, previous, c.setting);
  if (c.tune == nullptr) {
    EXPECT_FALSE(tune);
  } else {
    // An empty optional never equals a value, so this also fails when no tune was chosen.
    EXPECT_EQ(tune, c.tune);
  }
}

// A new game at quib's start plays the fanfare even under `never`. `sparse` plays when the planet
// differs from the previous room's or there was no previous room. The jail has no tune, even under
// `always`.
INSTANTIATE_TEST_SUITE_P(
    Cases, RoomEntry,
    ::testing::Values(TuneCase{true, "safari", nullptr, RoomEntryTunes::never, "fanfare"},
                      TuneCase{false, "safari", "market", RoomEntryTunes::sparse, "safari"},
                      TuneCase{false, "safari", "safari", RoomEntryTunes::sparse, nullptr},
                      TuneCase{false, "safari", nullptr, RoomEntryTunes::sparse, "safari"},
                      TuneCase{false, "safari", "safari", RoomEntryTunes::always, "safari"},
                      TuneCase{false, "moonbase", "safari", RoomEntryTunes::never, nullptr},
                      TuneCase{false, "jail", "safari", RoomEntryTunes::always, nullptr}));

TEST(RoomEntry, TheJingleAndTheDoors) {
  const SoundOptions jingle = roomEntryJingle("zazudev");
  EXPECT_EQ(jingle.soundId, "zazudev");
  EXPECT_EQ(jingle.playbackRate, 1.2);
  EXPECT_EQ(jingle.gain, 1);
  EXPECT_EQ(doorSound("moonbase").soundId, "moonbaseDoor");
  EXPECT_EQ(doorSound("moonbase").gain, 0.3);
  EXPECT_EQ(doorSound("safari").soundId, "door");
  EXPECT_EQ(doorSound("safari").gain, 1);
  EXPECT_EQ(roomEntryTunesNamed("always"), RoomEntryTunes::always);
  EXPECT_THROW(roomEntryTunesNamed("often"), std::exception);
}

TEST(MenuSounds, AtMostOnePer200MsAndNoneWhileMuted) {
  testing::SoundRig rig;
  for (const char* id :
       {"menuSofter", "scrollOpen", "setting0", "setting1", "setting2", "setting3"}) {
    rig.provide(id, 0.05);
  }
  MenuSounds menus(rig.player);
  menus.menusChanged(1, "markdown/manual", false, 1000);
  // The time in ms is an argument, so the test needs no waiting. This call comes 100 ms after the
  // first and is dropped; the later ones are at least 200 ms apart.
  menus.menusChanged(2, "options", false, 1100); // too soon
  menus.menusChanged(2, "options", true, 1300);
  // Value 6 plays setting2, and 6 mod 4 is 2.
  menus.valueChosen(6, 1600);
  menus.switchToggled(false, 1900);
  EXPECT_EQ(rig.takeLog(),
            (std::vector<std::string>{"+scrollOpen", "+menuSofter", "+setting2", "+setting0"}));
  // Lets the 0.05 s samples end, so that muting has nothing left to fade into the log.
  rig.render(0.1);
  rig.player.setMuted(true);
  // Long after the last sound, so only the mute can explain the silence.
  menus.menusChanged(1, "main", false, 5000);
  EXPECT_EQ(rig.takeLog(), std::vector<std::string>{});
}

TEST(OneOffSound, TheCrownsMusicLoopsWhileShownAndNotWhenMuted) {
  testing::SoundRig rig;
  rig.provide("intro", 1);
  {
    // The inner scope ends the object's life before the log is read; its destruction is what logs
    // "-intro".
    OneOffSound music(rig.player, {.soundId = "intro", .loop = true});
    rig.render(0.05);
    EXPECT_TRUE(music.playing());
  }
  EXPECT_EQ(rig.takeLog(), (std::vector<std::string>{"+intro", "-intro"}));
  rig.player.setMuted(true);
  OneOffSound silent(rig.player, {.soundId = "intro", .loop = true});
  silent.update();
  EXPECT_FALSE(silent.playing());
}

} // namespace
} // namespace vrw::sound
