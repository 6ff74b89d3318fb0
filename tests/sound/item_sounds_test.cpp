/*
 * Checks which sounds an item's state calls for. Many tests build an item, edit its state by hand
 * between frames, and compare the log of samples started (+) and faded out (−); no simulation
 * runs. The sounds react to what changed since the frame before, so a test's first frame often
 * only sets the starting point. Others call the rule, rotor and position functions directly and
 * need no audio. The last test covers how item sounds depend on their room's sound and what they
 * leave behind.
 */
#include "core/error.hpp"
#include "sound/catalogue.hpp"
#include "sound/item_sounds.hpp"
#include "sound/room_sound.hpp"
#include "sound_test_support.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace vrw::sound {
namespace {

using world::ItemType;

// The typed state must match the type: tests reach into it with std::get and playableState, and
// std::get throws if the variant holds another alternative.
world::Item makeItem(ItemType type, std::string id = "it") {
  world::Item item;
  item.id = std::move(id);
  item.type = type;
  item.state.own = world::emptyTypedStateFor(type);
  item.noSoundPan = true;
  return item;
}

// Every catalogue sound, as a short made-up sample, and one item's sounds fed frame by frame.
struct ItemRig : testing::SoundRig {
  world::Room room;
  // Each tick has to be given one; no test here looks at it.
  ItemSoundMemory unused;
  ItemRig() {
    // The player throws for a sound that is not loaded, so providing the whole catalogue lets an
    // item play whatever its rules pick, and a wrong pick shows up in the log.
    for (const auto id : allSoundIds()) {
      provide(std::string(id), 0.3);
    }
  }
  // Ticks at the current room time, renders, then moves the clock on. The clock gains 16 ms
  // however long `after` is, so a test's frames run at 0, 16, 32 and so on, and state stamped with
  // room.roomTime just before the call belongs to this frame.
  void frame(ItemSounds& sounds, const world::Item& item, double after = 0.02) {
    sounds.tick({item, unused, room, nullptr, false, 16}, {});
    render(after);
    room.roomTime += 16;
  }
};

TEST(ItemSounds, AConveyorSteppedOnDuringEntryLoopsAtOnceWithoutItsStart) {
  ItemRig rig;
  auto conveyor = makeItem(ItemType::conveyor);
  // Set before the first tick, so the belt is already on when its sounds first see it; that is why
  // the start sample is left out.
  conveyor.state.stoodOnBy.insert("quib");
  ItemSounds sounds(rig.player, conveyor, rig.player.masterGain(), {});
  rig.frame(sounds, conveyor);
  EXPECT_EQ(rig.takeLog(), (std::vector<std::string>{"+conveyorLoop"}));
  conveyor.state.stoodOnBy.erase("quib");
  rig.frame(sounds, conveyor);
  EXPECT_EQ(rig.takeLog(), (std::vector<std::string>{"-conveyorLoop", "+conveyorEnd"}));
  conveyor.state.stoodOnBy.insert("dorl");
  // Only 0.02 s of the 0.3 s conveyorEnd sample has been rendered, so it is still sounding and has
  // to be faded.
  rig.frame(sounds, conveyor, 0.2);
  EXPECT_EQ(rig.takeLog(),
            (std::vector<std::string>{"-conveyorEnd", "+conveyorStart", "+conveyorLoop"}))
      << "the belt starts (cutting its wind-down short), then loops once its start has played";
  // Dorl is still on the belt, so this shows that disabling it alone turns the sound off, with the
  // same log as stepping off.
  std::get<world::ConveyorState>(conveyor.state.own).disabled = true;
  rig.frame(sounds, conveyor);
  EXPECT_EQ(rig.takeLog(), (std::vector<std::string>{"-conveyorLoop", "+conveyorEnd"}));
}

TEST(ItemSounds, ASpringBoingsWhenItsRiderLeaves) {
  ItemRig rig;
  auto spring = makeItem(ItemType::spring);
  spring.state.stoodOnBy.insert("quib");
  ItemSounds sounds(rig.player, spring, rig.player.masterGain(), {});
  rig.frame(sounds, spring);
  // This frame runs at room time 16. A later stamp while the rider is still in stoodOnBy must stay
  // silent.
  spring.state.stoodOnUntilRoomTime = 50; // still stood on
  rig.frame(sounds, spring);
  EXPECT_EQ(rig.takeLog(), std::vector<std::string>{});
  spring.state.stoodOnBy.erase("quib");
  // The stamp moves on as it did in the frame before; what is new is that stoodOnBy is empty.
  spring.state.stoodOnUntilRoomTime = 66;
  rig.frame(sounds, spring);
  EXPECT_EQ(rig.takeLog(), std::vector<std::string>{"+springBoing"});
  // Nothing has changed since, so the boing must not repeat: leaving is an event, not a lasting
  // state.
  rig.frame(sounds, spring);
  EXPECT_EQ(rig.takeLog(), std::vector<std::string>{});
}

TEST(ItemSounds, CharactersStepWhileWalkingAndJumpWhileRising) {
  ItemRig rig;
  auto quib = makeItem(ItemType::quib, "quib");
  quib.state.standingOnItemId = "floor";
  ItemSounds sounds(rig.player, quib, rig.player.masterGain(), {});
  rig.frame(sounds, quib);
  EXPECT_EQ(rig.takeLog(), std::vector<std::string>{});
  quib.state.vels.walking = {0.05, 0, 0};
  rig.frame(sounds, quib);
  EXPECT_EQ(rig.takeLog(), std::vector<std::string>{"+quibWalk"});
  // Jumping: rising above where the jump started.
  auto& p = *world::playableState(quib);
  // The frame must see a whole jump, so these are set together: jumped, no item underfoot, z at 4
  // against a start of 0, and an upward velocity. The walking velocity is left as it was, yet the
  // footsteps fade.
  p.jumped = true;
  p.jumpStartZ = 0;
  quib.state.standingOnItemId.reset();
  quib.state.box.z = 4;
  quib.state.vels.gravity = {0, 0, 0.1};
  rig.frame(sounds, quib);
  EXPECT_EQ(rig.takeLog(),
            (std::vector<std::string>{"-quibWalk", "+quibJumpStart", "+quibJumping"}));
  // Two things change before one frame: the action becomes death and the velocity turns downward,
  // with z at 3, still above the jump's start. Both new sounds must begin in the frame that fades
  // the jumping loop.
  p.action = world::PlayableAction::death;
  quib.state.vels.gravity = {0, 0, -0.1};
  quib.state.box.z = 3;
  rig.frame(sounds, quib);
  EXPECT_EQ(rig.takeLog(), (std::vector<std::string>{"-quibJumping", "+glide", "+uhOh"}));
}

TEST(ItemSounds, WalkingOnIntoAWallBumpsOnceNotEveryStep) {
  ItemRig rig;
  auto quib = makeItem(ItemType::quib, "quib");
  ItemSounds sounds(rig.player, quib, rig.player.masterGain(), {});
  rig.frame(sounds, quib);
  // Drops whatever the first frame logged, so that the checks below see only bumps.
  rig.takeLog();
  auto collide = [&](std::initializer_list<const char*> with) {
    // The stamp marks the collision as belonging to the frame about to run. It has to be renewed
    // on each call, because rig.frame moves the clock on afterwards.
    quib.state.collidedWith.roomTime = rig.room.roomTime;
    quib.state.collidedWith.by.clear();
    for (const char* id : with) {
      quib.state.collidedWith.by.insert(id);
    }
    rig.frame(sounds, quib);
    return rig.takeLog();
  };
  EXPECT_EQ(collide({"wall"}), std::vector<std::string>{"+softBump"});
  EXPECT_EQ(collide({"wall"}), std::vector<std::string>{});
  EXPECT_EQ(collide({"wall"}), std::vector<std::string>{});
  EXPECT_EQ(collide({"wall", "block"}), std::vector<std::string>{"+softBump"}) << "something new";
  // The set still holds wall and block, but its stamp is now old: the last collision was at 64 and
  // this frame runs at 80. That is enough to end the contact, so the same pair bumps again at 96.
  rig.frame(sounds, quib); // a frame without a collision
  rig.takeLog();
  EXPECT_EQ(collide({"wall", "block"}), std::vector<std::string>{"+softBump"}) << "bumped again";
}

TEST(ItemSounds, AnInStoreSwitchClicksWhenItsUserSettingChanges) {
  ItemRig rig;
  auto lever = makeItem(ItemType::switch_, "lever");
  world::SwitchConfig config;
  config.type = "in-store";
  config.path = "soundSettings.noFootsteps";
  lever.config = config;
  std::optional<bool> setting = false;
  // Reads `setting` by reference, so the test can change it between frames. Any other path gives
  // nullopt, which the last check shows to be an error, so the silent frames also prove that the
  // path came from the item's config.
  const std::function<std::optional<bool>(std::string_view)> read = [&](std::string_view path) {
    return path == "soundSettings.noFootsteps" ? setting : std::nullopt;
  };
  ItemSounds sounds(rig.player, lever, rig.player.masterGain(), {});
  auto frame = [&] {
    // Ticks directly because rig.frame passes no settings reader. Room time therefore stays at 0,
    // and the click can only come from comparing one reading with the next.
    sounds.tick({lever, rig.unused, rig.room, nullptr, false, 16, nullptr, read}, {});
    rig.render(0.02);
    return rig.takeLog();
  };
  EXPECT_EQ(frame(), std::vector<std::string>{}) << "not on the first frame";
  EXPECT_EQ(frame(), std::vector<std::string>{});
  setting = true;
  EXPECT_EQ(frame(), std::vector<std::string>{"+switchClick"});
  EXPECT_EQ(frame(), std::vector<std::string>{});
  setting = std::nullopt;
  EXPECT_THROW(frame(), core::Error) << "a path that does not read fails, as the picture does";
}

TEST(ItemSounds, FootstepsCanBeSwitchedOffAndTheJoinedPairWalksAsDorl) {
  const auto pair = makeItem(ItemType::quibdorl, "quibdorl");
  const auto withSteps = itemSoundRules(pair, {});
  const auto steps = std::find_if(withSteps.channels.begin(), withSteps.channels.end(),
                                  [](const SoundChannel& c) { return c.name == "footsteps"; });
  ASSERT_NE(steps, withSteps.channels.end());
  // The pair borrows from both characters: its footsteps are dorl's, while its jump below is
  // quib's.
  EXPECT_EQ(steps->spec.loop->soundId, "dorlWalk");
  EXPECT_EQ(steps->spec.gain, 0.1);
  const auto jump = std::find_if(withSteps.channels.begin(), withSteps.channels.end(),
                                 [](const SoundChannel& c) { return c.name == "jump"; });
  EXPECT_EQ(jump->spec.start->soundId, "quibJumpStart");
  // The setting removes the channel altogether rather than playing it at zero gain.
  const auto without = itemSoundRules(pair, {.noFootsteps = true});
  EXPECT_TRUE(std::none_of(without.channels.begin(), without.channels.end(),
                           [](const SoundChannel& c) { return c.name == "footsteps"; }));
}

struct BubblesCase {
  const char* type;
  // Becomes the optional in BubblesWas; "" stands for no value.
  const char* gives;
  const char* sound; // "" for none
  double outputGain;
};

class Bubbles : public ::testing::TestWithParam<BubblesCase> {};

TEST_P(Bubbles, SoundByWhatVanished) {
  const auto c = GetParam();
  auto bubbles = makeItem(ItemType::bubbles);
  world::BubblesConfig config;
  config.was =
      world::BubblesWas{c.type, *c.gives ? std::optional<std::string>(c.gives) : std::nullopt};
  bubbles.config = config;
  const auto rules = itemSoundRules(bubbles, {});
  // A silent case must have no trigger at all. Its outputGain is not checked, because the test
  // returns here.
  if (*c.sound == '\0') {
    EXPECT_TRUE(rules.triggers.empty());
    return;
  }
  ASSERT_EQ(rules.triggers.size(), 1u);
  EXPECT_EQ(rules.triggers[0].sound.soundId, c.sound);
  EXPECT_EQ(rules.outputGain, c.outputGain);
}

// For a pickup the sound depends on what it gives, and a scroll gives none; the other rows depend
// on the type alone. Only hushPuppy lowers the output gain.
INSTANTIATE_TEST_SUITE_P(Was, Bubbles,
                         ::testing::Values(BubblesCase{"pickup", "bag", "collectedItem", 1},
                                           BubblesCase{"pickup", "doughnuts", "collectedItem", 1},
                                           BubblesCase{"pickup", "shield", "collectedRabbit", 1},
                                           BubblesCase{"pickup", "extra-life", "collectedRabbit",
                                                       1},
                                           BubblesCase{"pickup", "crown", "fanfare", 1},
                                           BubblesCase{"pickup", "scroll", "", 1},
                                           BubblesCase{"disappearing", "", "destroy", 1},
                                           BubblesCase{"firedDoughnut", "", "doughnutSplat", 1},
                                           BubblesCase{"hushPuppy", "", "hushPuppyVanish", 0.5}));

TEST(ItemSounds, ATeleporterWarnsWhileACharacterStandsOnIt) {
  ItemRig rig;
  auto teleporter = makeItem(ItemType::teleporter);
  ItemSounds sounds(rig.player, teleporter, rig.player.masterGain(), {});
  rig.frame(sounds, teleporter);
  // A ball is not a character, so it sets off no siren. It stays on the teleporter when dorl
  // arrives, which shows that the rule looks at who is in the set and not just whether it is
  // empty.
  teleporter.state.stoodOnBy.insert("ball1");
  rig.frame(sounds, teleporter);
  EXPECT_EQ(rig.takeLog(), std::vector<std::string>{});
  teleporter.state.stoodOnBy.insert("dorl");
  rig.frame(sounds, teleporter);
  EXPECT_EQ(rig.takeLog(), std::vector<std::string>{"+teleportWarningSiren"});
}

TEST(ItemSounds, TheLiftRotorFollowsSpeedAndAcceleration) {
  // Equal speeds mean no acceleration, which leaves the gain at its base of 0.5.
  const LiftRotor steady = liftRotor(0.01, 0.01, 16);
  EXPECT_DOUBLE_EQ(steady.playbackRate, 1.03);
  EXPECT_DOUBLE_EQ(steady.outputGain, 0.5);
  // A change of 0.01 in 10 ms is 0.001 per ms, far above the 0.000026 that earns the full extra
  // 0.5, so the gain stops at 1.
  const LiftRotor speeding = liftRotor(0.01, 0, 10);
  EXPECT_DOUBLE_EQ(speeding.outputGain, 1);
  EXPECT_DOUBLE_EQ(liftRotor(-0.2, -0.2, 16).playbackRate, 0.5);
  // 0.000104 / 16 = 0.0000065, a quarter of 0.000026, so the gain is 0.5 + 0.125 = 0.625. Here the
  // second speed is the larger one and above it was the first: the sign of the change does not
  // matter.
  EXPECT_NEAR(liftRotor(0, 0.000104, 16).outputGain, 0.5 + 0.5 * 0.0000065 / 0.000026, 1e-12);
}

TEST(ItemSounds, PositionsMapTheRoomOntoThePanner) {
  const audio::Position p = soundPosition(40, 80, 54, 128, "x");
  EXPECT_DOUBLE_EQ(p.x, 0.5 * 0.3 * 1 - 0.0); // 40 of ±80 → 0.5 × 0.3
  EXPECT_DOUBLE_EQ(p.y, 0);                   // halfway between −12 and 120
  EXPECT_DOUBLE_EQ(p.z, 0);                   // halfway into the depth
  // The second argument is the R that x is divided by: 40 / 80 above, but here 8 / 16, because 4
  // is raised to the minimum.
  EXPECT_DOUBLE_EQ(soundPosition(8, 4, -12, 0, "x").x, 0.5 * 0.3) << "R is at least 16";
  try {
    // The third argument is the room's height, which becomes the panner's y; hence the axis named
    // in the message.
    soundPosition(0, 16, std::numeric_limits<double>::quiet_NaN(), 0, "ball1");
    FAIL();
  } catch (const std::exception& e) {
    EXPECT_TRUE(std::string(e.what()).starts_with("y position for sound rendering is not finite"))
        << e.what();
  }
}

} // namespace
} // namespace vrw::sound

namespace vrw::sound {
namespace {

TEST(RoomSound, ItemsWithSoundNeedARoomGainAndSilentOnesGetNoRenderer) {
  ItemRig rig;
  const auto wall = makeItem(ItemType::wall);
  const auto spring = makeItem(ItemType::spring);
  // A silent item returns null before the room's sound is needed, so a null room is no error for
  // it.
  EXPECT_EQ(createItemSounds(rig.player, wall, nullptr, {}), nullptr);
  try {
    createItemSounds(rig.player, spring, nullptr, {});
    FAIL();
  } catch (const std::exception& e) {
    EXPECT_STREQ(e.what(), "item renderer has sound, but room renderer does not - this probably "
                           "means that they disagree on if the user has sound muted");
  }
  const std::size_t before = rig.graph.liveNodes();
  {
    // Declared before the item's sounds, so it is destroyed after them; they were created with a
    // pointer to it.
    RoomSound room(rig.player);
    auto sounds = createItemSounds(rig.player, spring, &room, {});
    ASSERT_NE(sounds, nullptr);
    rig.frame(*sounds, spring);
  }
  // Gives any fade time to run out before the nodes are counted.
  rig.render(0.2);
  rig.render(0.01);
  EXPECT_EQ(rig.graph.liveNodes(), before) << "the room and its items leave no nodes behind";
}

} // namespace
} // namespace vrw::sound
