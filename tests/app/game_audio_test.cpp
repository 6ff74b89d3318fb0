/*
 * Plays a room's sounds without an audio device and checks them in two ways: by the log of sample
 * starts and fades, and by the energy of the mixed output in each ear. The rig owns the audio, the
 * room and a sound-only renderer; a test adds items, calls rebuild() to make the renderer, then
 * calls frame() to tick it and mix a block. Settings such as mute live in the shared render
 * context, and the tests change them there and rebuild the room as the window would.
 */
#include "app/game_audio.hpp"

#include "host/resource_table.hpp"
#include "render/sheet_meta.hpp"
#include "sound/catalogue.hpp"
#include "support/items.hpp"
#include "world/game_state.hpp"
#include "world/room.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <thread>

namespace vrw::app {
namespace {

using world::ItemType;

// The default fetch: a test that forgets to provide a sample gets an exception instead of a quiet
// miss.
std::vector<std::uint8_t> noResources(std::string_view path) {
  throw std::runtime_error("no resource " + std::string(path));
}

// A constant 1.0 has energy in every sample, so a sound that plays cannot be mistaken for silence.
sound::SharedBuffer ones(double seconds) {
  auto b = std::make_shared<audio::SampleBuffer>();
  b->samples.assign(static_cast<std::size_t>(seconds * audio::sampleRate), 1.0f);
  return b;
}

struct Energy {
  double left = 0;
  double right = 0;
  double total() const { return left + right; }
};
// The last `seconds` of an interleaved stereo block.
Energy tail(const std::vector<float>& mix, double seconds) {
  // The block holds left and right in turn, so it has size / 2 frames. After frame(0.2), a tail of
  // 0.1 sums the second half and leaves out the onset. A tail longer than the block would wrap the
  // unsigned start past the end and give 0, so keep it within the block.
  Energy e;
  const auto frames = static_cast<std::size_t>(seconds * audio::sampleRate);
  for (std::size_t f = mix.size() / 2 - frames; f < mix.size() / 2; ++f) {
    e.left += mix[2 * f] * mix[2 * f];
    e.right += mix[2 * f + 1] * mix[2 * f + 1];
  }
  return e;
}

// A room in play with its sound-only renderer, the way the window's view builds it, mixed
// offline; `log` hears each sample start ("+id") and fade ("-id").
struct RoomRig {
  GameAudio audio;
  std::shared_ptr<world::Room> room = std::make_shared<world::Room>();
  world::GameState gameState;
  render::RenderContext context;
  std::unique_ptr<render::RoomRenderer> renderer;
  std::vector<std::string> log;

  explicit RoomRig(sound::ResourceFetch fetch = noResources)
      : audio({.device = false, .fetch = std::move(fetch)}) {
    room->id = "testRoom";
    world::buildSpatialIndex(*room);
    gameState.characterRooms.quib = room;
    gameState.currentCharacterName = ItemType::quib;
    context.gameState = &gameState;
    // Render boxes (the draw order every room renderer keeps) read the sheet's frame sizes.
    context.spritesheetMeta = &render::metaForOption({"Tessarel", false});
    world::FloorConfig floor;
    floor.floorType = "standable";
    add(testing::makeItem("floor", ItemType::floor, {0, 0, -12, 128, 128, 12}, floor));
    // The listener keeps this rig's address, so a rig must stay where it was built.
    audio.player().setListener([this](const std::string& e) { log.push_back(e); });
  }
  world::Item& add(world::Item item) { return world::addItemToRoom(*room, std::move(item)); }
  void provideAll() {
    for (const auto id : sound::allSoundIds()) {
      audio.store().provide(id, ones(0.3));
    }
  }
  // A new room renderer, as the view makes one when a setting changes or play resumes.
  void rebuild() {
    // The old renderer goes before the new one is made, so its fades are logged first and two
    // renderers never sound the same room. GameAudio stays, with its store and what it remembers
    // between rebuilds.
    renderer.reset();
    render::RoomRendererOptions options;
    options.pipelineBuilder = soundOnlyPipelines();
    options.roomSound = audio.roomSoundBuilder();
    renderer = std::make_unique<render::RoomRenderer>(context, room, options);
  }
  std::vector<float> frame(double seconds = 0.05) {
    // The mute setting reaches GameAudio only through this call, so a test that changes it must
    // run a frame before it rebuilds the room or starts a sound.
    audio.frame(context.soundSettings.mute);
    if (renderer) {
      render::RoomTick tick;
      tick.deltaMS = 16;
      renderer->tick(tick);
    }
    room->roomTime += 16;
    return audio::renderOffline(audio.graph(), seconds);
  }
  // Returns the events since the last call and leaves the log empty, so each expectation sees only
  // its own stretch.
  std::vector<std::string> takeLog() { return std::exchange(log, {}); }
};

// The belt runs because its state names a rider; no Quib has to be in the room.
world::Item runningConveyor(const world::Xyz& at) {
  world::Item c = testing::conveyor("belt", {at.x, at.y, at.z, 16, 16, 12}, {1, 0, 0});
  c.state.stoodOnBy.insert("quib");
  return c;
}

TEST(GameAudio, AnItemsLoopStartsPansWithItsPositionAndStopsWhenItLeaves) {
  RoomRig rig;
  rig.provideAll();
  world::Item& belt = rig.add(runningConveyor({112, 0, 0}));
  rig.rebuild();
  // Energy is amplitude squared, so the factor of 1.5 below asks for about 1.22 times the
  // amplitude.
  const Energy nearX = tail(rig.frame(0.2), 0.1);
  EXPECT_EQ(rig.takeLog(), std::vector<std::string>{"+conveyorLoop"});
  // Far along +x is up-left on the screen: the left ear hears more.
  EXPECT_GT(nearX.left, 1.5 * nearX.right);

  world::setItemBox(*rig.room, belt, {0, 112, 0, 16, 16, 12});
  rig.room->progression += 1;
  const Energy nearY = tail(rig.frame(0.2), 0.1);
  EXPECT_GT(nearY.right, 1.5 * nearY.left) << "the panner follows the item every frame";

  belt.state.stoodOnBy.clear(); // its rider is not in this room
  world::removeItemFromRoom(*rig.room, "belt");
  // The fade runs out within these 0.3 seconds, so the next block must be exactly 0, not merely
  // quiet.
  rig.frame(0.3);
  EXPECT_EQ(rig.takeLog(), std::vector<std::string>{"-conveyorLoop"})
      << "its loop fades; going away plays no stop sound";
  EXPECT_EQ(tail(rig.frame(0.1), 0.1).total(), 0) << "gone with the item, after its fade";
}

TEST(GameAudio, MutingFadesEverythingAndTheRebuiltRoomHasNoSoundUntilUnmuted) {
  RoomRig rig;
  rig.provideAll();
  rig.add(runningConveyor({64, 64, 0}));
  rig.rebuild();
  EXPECT_GT(tail(rig.frame(0.2), 0.1).total(), 0);

  rig.context.soundSettings.mute = true;
  rig.frame(0); // the frame that sees the setting fades out what plays
  rig.rebuild();
  EXPECT_EQ(rig.renderer->roomSound(), nullptr);
  EXPECT_EQ(tail(rig.frame(0.3), 0.1).total(), 0);
  rig.audio.playMenuSound("menuSofter", 0.3);
  EXPECT_EQ(tail(rig.frame(0.1), 0.1).total(), 0) << "menus are silent while muted";

  rig.context.soundSettings.mute = false;
  // Drops the events from the muted stretch, so that only the restart is compared.
  rig.takeLog();
  rig.frame(0);
  rig.rebuild();
  EXPECT_GT(tail(rig.frame(0.2), 0.1).total(), 0);
  EXPECT_EQ(rig.takeLog(), (std::vector<std::string>{"+conveyorLoop"}))
      << "the loop comes back without its start sound";
}

TEST(GameAudio, NoFootstepsTakesTheStepsAwayFromTheRebuiltRoom) {
  RoomRig rig;
  rig.provideAll();
  world::Item& quib = rig.add(testing::makeItem("quib", ItemType::quib, {16, 16, 0, 12, 12, 20}));
  quib.state.vels.walking = {0.05, 0, 0};
  rig.rebuild();
  rig.frame();
  rig.frame();
  // Other sounds may be logged too, so the test looks for the walk alone and not for an exact
  // list.
  auto started = rig.takeLog();
  EXPECT_NE(std::find(started.begin(), started.end(), "+quibWalk"), started.end());

  rig.context.soundSettings.noFootsteps = true;
  rig.rebuild();
  rig.frame();
  rig.frame();
  auto after = rig.takeLog();
  EXPECT_NE(std::find(after.begin(), after.end(), "-quibWalk"), after.end());
  EXPECT_EQ(std::find(after.begin(), after.end(), "+quibWalk"), after.end());
}

TEST(GameAudio, ASoundEffectWaitsForItsLoadThenPlaysOnceAcrossRebuilds) {
  // Holds back each fetch until set_value(). The frames below return while the gate is shut, so
  // the load has to run on another thread; waiting on this one would never end.
  std::promise<void> open;
  std::shared_future<void> gate = open.get_future().share();
  RoomRig rig([gate](std::string_view path) {
    gate.wait();
    return host::ResourceTable::embedded().read(path);
  });
  world::Item jingle = testing::makeItem("roomEntrySound", ItemType::soundEffect, {},
                                         world::SoundEffectConfig{{"viduradez", 1, 1.2}});
  jingle.noSoundPan = true;
  rig.add(std::move(jingle));
  rig.rebuild();
  rig.frame();
  rig.frame();
  EXPECT_TRUE(rig.takeLog().empty()) << "nothing plays before the tune is decoded";

  open.set_value();
  std::vector<std::string> heard;
  // Polls up to 200 times with 5 ms sleeps, so at least a second passes before it gives up; heard
  // is then empty and the check below fails instead of hanging.
  for (int i = 0; i < 200 && heard.empty(); ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
    rig.frame(0.01);
    heard = rig.takeLog();
  }
  EXPECT_EQ(heard, std::vector<std::string>{"+viduradez"});

  // Paused and resumed: the view builds the room's renderers anew.
  rig.rebuild();
  rig.frame();
  rig.frame();
  EXPECT_EQ(rig.takeLog(), std::vector<std::string>{"-viduradez"})
      << "the old renderer fades it out; the new one does not play it again";
}

TEST(GameAudio, MenuSoundsComeAtMostOncePer200Ms) {
  RoomRig rig;
  rig.provideAll();
  const MenuSoundPlayer click = rig.audio.menuSoundPlayer();
  click("menuSofter", 0.3);
  // Comes straight after the first click, so it is dropped, not queued: the log below has only the
  // first sound.
  click("setting2", 0.3);
  EXPECT_EQ(rig.takeLog(), std::vector<std::string>{"+menuSofter"});
  // The limit runs on real time, as no frame is mixed in this test; 210 ms is just past it.
  std::this_thread::sleep_for(std::chrono::milliseconds(210));
  rig.audio.playMenuSound("setting2", 0.3);
  EXPECT_EQ(rig.takeLog(), std::vector<std::string>{"+setting2"});
  // This call also falls within 200 ms of a played sound, yet it throws instead of being dropped.
  EXPECT_THROW(rig.audio.playMenuSound("menuLouder", 0.3), std::exception);
}

TEST(GameAudio, TheIntroLoopsUntilStoppedAndNeverWhileMuted) {
  RoomRig rig;
  rig.provideAll();
  rig.audio.startIntroLoop();
  rig.frame(0.2);
  EXPECT_TRUE(rig.audio.introPlaying());
  rig.audio.stopIntroLoop();
  rig.frame(0.2);
  EXPECT_FALSE(rig.audio.introPlaying());
  EXPECT_EQ(rig.takeLog(), (std::vector<std::string>{"+intro", "-intro"}));

  rig.context.soundSettings.mute = true;
  // Lets GameAudio see the mute first; startIntroLoop() takes no setting of its own and is then
  // expected to start nothing.
  rig.frame(0);
  rig.audio.startIntroLoop();
  rig.frame(0.2);
  EXPECT_FALSE(rig.audio.introPlaying());
}

} // namespace
} // namespace vrw::app
