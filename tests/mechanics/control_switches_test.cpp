/*
 * Checks how switches, buttons and timers change other items of a room. The first tests hand
 * modification lists straight to applyModifications and compare the target's state for the
 * settings left and right. Later ones send hand-made touches to toggleSwitch, or let room steps
 * run buttons and timers, and read the same state afterwards. Room time ties it together: tests
 * set it or step it, and the stamps left on items tell one contact or firing from the next. Two
 * tests use a hosted game, since in-store controls change user settings rather than room items.
 */
#include "control_test_support.hpp"
#include "hosted_test_support.hpp"
#include "mechanics/monsters.hpp"
#include "state/user_settings.hpp"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <functional>
#include <string>
#include <vector>

namespace vrw::mechanics {
namespace {

using testing::ControlWorld;
using testing::cube;
using testing::makeItem;
using testing::modification;
using testing::placed;
using world::Item;
using world::ItemType;
using world::Modification;
using world::Xyz;

// Edits its own copy and returns it, so a complete entry can be built in one expression and kept
// const.
Modification with(Modification m, const std::function<void(Modification&)>& set) {
  set(m);
  return m;
}

// Applies a list as if the item named source had just taken the given setting. The source is added
// on the first call and found again on later ones, so a test can apply twice in one world without
// a duplicate id.
void applyFrom(ControlWorld& w, const std::vector<Modification>& modifies,
               std::string_view setting) {
  Item* source = w.room.items.find("source");
  if (!source) {
    source = &w.add(testing::switchItem("source", {}));
  }
  // New for each call, because an item changes only once per press: with a shared record, a second
  // call would skip what the first one changed.
  ChangedItems changed;
  applyModifications(modifies, setting, *source, w.room, w.gameState, changed);
}

// Each row builds one target, applies one entry with one setting and checks the outcome. Left
// applies an entry as written and right applies its opposite: activates = true wakes on left and
// puts to sleep on right, and activates = false does the reverse. The leftState and rightState
// entries differ, as they give each setting its own values.
TEST(ApplyModifications, EveryKindChangesItsTargetAsTheTableSaysForEitherSetting) {
  // Rows start the block in the condition opposite to the one they expect, so a modification that
  // does nothing fails the row.
  const auto blockWith = [](bool crumbles) {
    Item b = placed(testing::block("t", cube(40, 40, 0)));
    if (crumbles) {
      b.state.disappearing = world::Disappearing{"stand", std::nullopt};
    }
    return b;
  };
  const auto conveyorTowards = [] {
    return placed(
        testing::conveyor("t", cube(40, 40, 0), world::directionVector(world::Direction::towards)));
  };
  const auto emitter = [] {
    world::EmitterConfig c;
    c.period = 100;
    c.emits = {"floatingText", nlohmann::json{{"textLines", {"hi"}}}};
    return placed(makeItem("t", ItemType::emitter, cube(40, 40, 0), c));
  };
  const auto active = [](ItemType type) {
    return [type] { return placed(makeItem("t", type, cube(40, 40, 0))); };
  };
  const auto platform = [] {
    world::MovingPlatformConfig c{"clockwise", "off", std::nullopt};
    return placed(makeItem("t", ItemType::movingPlatform, cube(40, 40, 0), c));
  };
  const Xyz away = world::directionVector(world::Direction::away);
  const Xyz towards = world::directionVector(world::Direction::towards);
  const auto disappearing = [](const Item& i) { return i.state.disappearing.has_value(); };
  // Returns a copy of the state, since a lambda's deduced return type drops the reference. It
  // serves for checks only; code that prepares a state calls stateAs on the item itself.
  const auto mover = [](const Item& i) { return i.stateAs<world::MoverState>(); };
  const auto belt = [](const Item& i) { return i.stateAs<world::ConveyorState>(); };

  struct Case {
    const char* name;
    std::function<Item()> make;
    Modification m;
    const char* setting;
    std::function<bool(const Item&)> holds;
  };
  const Modification stable =
      with(modification(ItemType::block), [](auto& m) { m.makesStable = true; });
  const Modification unstable =
      with(modification(ItemType::block), [](auto& m) { m.makesStable = false; });
  const Modification wake =
      with(modification(ItemType::monster), [](auto& m) { m.activates = true; });
  const Modification sleep =
      with(modification(ItemType::monster), [](auto& m) { m.activates = false; });
  const Modification turn =
      with(modification(ItemType::monster), [](auto& m) { m.switchedDirection = "away"; });
  const Modification wakePlatform =
      with(modification(ItemType::movingPlatform), [](auto& m) { m.activates = true; });
  const Modification runBelt =
      with(modification(ItemType::conveyor), [](auto& m) { m.activates = true; });
  const Modification reverse =
      with(modification(ItemType::conveyor), [](auto& m) { m.reverses = true; });
  // Directions are written as names and must arrive in the state as vectors: left becomes {1, 0,
  // 0}. The belt starts out towards, which differs from both names, so each row needs a real
  // change.
  const Modification setBelt = with(modification(ItemType::conveyor), [](auto& m) {
    m.leftState = nlohmann::json{{"direction", "left"}};
    m.rightState = nlohmann::json{{"direction", "away"}};
  });
  const Modification cool =
      with(modification(ItemType::deadlyBlock), [](auto& m) { m.disables = true; });
  // Only right has values to apply. With left the maximum stays unset, yet the loop below still
  // expects the switch time and setting to be stamped on the emitter.
  const Modification stopEmitting = with(modification(ItemType::emitter), [](auto& m) {
    m.rightState = nlohmann::json{{"maximum", 0}};
  });
  const auto activates = [&](ItemType type, bool a) {
    return with(modification(type), [a](auto& m) { m.activates = a; });
  };
  const Case cases[] = {
      {"stable on left", [&] { return blockWith(true); }, stable, "left",
       [&](const Item& i) { return !disappearing(i); }},
      {"stable crumbles on right", [&] { return blockWith(false); }, stable, "right",
       [&](const Item& i) { return i.state.disappearing && i.state.disappearing->on == "stand"; }},
      {"unstable crumbles on left", [&] { return blockWith(false); }, unstable, "left",
       disappearing},
      {"unstable is stable on right", [&] { return blockWith(true); }, unstable, "right",
       [&](const Item& i) { return !disappearing(i); }},
      {"monster woken", [] { return testing::monster("t", cube(40, 40, 0, 12)); }, wake, "left",
       [&](const Item& i) { return mover(i).activated && mover(i).everActivated; }},
      {"monster put to sleep on right",
       [] {
         Item m = testing::monster("t", cube(40, 40, 0, 12));
         // Both flags are set, as for a monster that has been awake. Going to sleep clears
         // activated but keeps everActivated.
         m.stateAs<world::MoverState>().activated = true;
         m.stateAs<world::MoverState>().everActivated = true;
         return m;
       },
       wake, "right", [&](const Item& i) { return !mover(i).activated && mover(i).everActivated; }},
      {"deactivating entry wakes on right",
       [] { return testing::monster("t", cube(40, 40, 0, 12)); }, sleep, "right",
       [&](const Item& i) { return mover(i).activated && mover(i).everActivated; }},
      {"monster faces the direction", [] { return testing::monster("t", cube(40, 40, 0, 12)); },
       turn, "left", [&](const Item& i) { return mover(i).facing == away; }},
      {"monster faces the other way on right",
       [] { return testing::monster("t", cube(40, 40, 0, 12)); }, turn, "right",
       [&](const Item& i) { return mover(i).facing == towards; }},
      {"platform woken", platform, wakePlatform, "left",
       [&](const Item& i) { return mover(i).activated; }},
      {"conveyor runs",
       [&] {
         Item c = conveyorTowards();
         c.stateAs<world::ConveyorState>().disabled = true;
         return c;
       },
       runBelt, "left", [&](const Item& i) { return belt(i).disabled == false; }},
      {"conveyor stops on right", conveyorTowards, runBelt, "right",
       [&](const Item& i) { return belt(i).disabled == true; }},
      {"conveyor reversed", conveyorTowards, reverse, "left",
       [&](const Item& i) { return belt(i).direction == away; }},
      {"conveyor back to its own direction",
       [&] {
         Item c = conveyorTowards();
         c.stateAs<world::ConveyorState>().direction = away;
         return c;
       },
       reverse, "right", [&](const Item& i) { return belt(i).direction == towards; }},
      {"conveyor left state with a direction name", conveyorTowards, setBelt, "left",
       [&](const Item& i) {
         return belt(i).direction == Xyz{1, 0, 0};
       }},
      {"conveyor right state", conveyorTowards, setBelt, "right",
       [&](const Item& i) { return belt(i).direction == away; }},
      {"toaster off", [] { return testing::deadlyBlock("t", cube(40, 40, 0)); }, cool, "left",
       [](const Item& i) { return i.stateAs<world::DeadlyBlockState>().disabled; }},
      {"toaster on again",
       [] {
         Item d = testing::deadlyBlock("t", cube(40, 40, 0));
         d.stateAs<world::DeadlyBlockState>().disabled = true;
         return d;
       },
       cool, "right", [](const Item& i) { return !i.stateAs<world::DeadlyBlockState>().disabled; }},
      {"charles stopped", active(ItemType::charles), activates(ItemType::charles, false), "left",
       [](const Item& i) { return !i.stateAs<world::CharlesState>().activated; }},
      {"lamp off on right", active(ItemType::lamp), activates(ItemType::lamp, true), "right",
       [](const Item& i) { return !i.stateAs<world::LampState>().activated; }},
      {"timer stopped", active(ItemType::timer), activates(ItemType::timer, false), "left",
       [](const Item& i) { return !i.stateAs<world::TimerState>().activated; }},
      {"emitter maximum from the right state", emitter, stopEmitting, "right",
       [](const Item& i) { return i.stateAs<world::EmitterState>().maximum == 0.0; }},
      {"no left state leaves it alone", emitter, stopEmitting, "left",
       [](const Item& i) { return !i.stateAs<world::EmitterState>().maximum; }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ControlWorld w;
    // A new item carries neverTime, so a stamp of 1234 can only come from the call below.
    w.room.roomTime = 1234;
    // This reference is read after applyFrom has added the source, so the room must keep an item's
    // address stable while others are added.
    Item& target = w.add(c.make());
    const world::Box box = target.state.box;
    applyFrom(w, {c.m}, c.setting);
    EXPECT_TRUE(c.holds(target));
    EXPECT_EQ(target.state.switchedAtRoomTime, 1234);
    EXPECT_EQ(target.state.switchedSetting, c.setting);
    EXPECT_EQ(target.state.box, box);
  }
}

// With a target list, an item must be named in it and also have the expected type: a passes, b is
// not named, a2 is named but is a plain block, and missing matches nothing and is passed over.
// Without a list, the type and the presence of a jsonItemId decide.
TEST(ApplyModifications, ReachesOnlyTargetedRoomItemsOfTheExpectedType) {
  ControlWorld w;
  Item& a = w.add(testing::deadlyBlock("a", cube(20, 20, 0)));
  Item& b = w.add(testing::deadlyBlock("b", cube(40, 20, 0)));
  Item made = testing::deadlyBlock("made", cube(60, 20, 0));
  made.jsonItemId.reset(); // made in play: no room file names it
  Item& unnamed = w.add(std::move(made));
  Item& block = w.add(placed(testing::block("a2", cube(80, 20, 0))));
  const auto disabled = [](const Item& i) { return i.stateAs<world::DeadlyBlockState>().disabled; };

  Modification m = modification(ItemType::deadlyBlock);
  m.disables = true;
  m.targets = std::vector<std::string>{"a", "a2", "missing"};
  applyFrom(w, {m}, "left");
  EXPECT_TRUE(disabled(a));
  EXPECT_FALSE(disabled(b));
  EXPECT_EQ(b.state.switchedAtRoomTime, world::neverTime);
  EXPECT_EQ(block.state.switchedAtRoomTime, world::neverTime);

  m.targets.reset(); // every deadly block of the room with a room-file id
  applyFrom(w, {m}, "left");
  EXPECT_TRUE(disabled(b));
  EXPECT_FALSE(disabled(unnamed));
}

// The gap is measured from the previous touch, not from the last flip. The touches from 0 to 500
// are one contact with one flip, at 0. The touch at 599 comes 99 ms after 500 and still belongs to
// it; 700 is 101 ms after 599 and flips; 800 is exactly 100 ms after 700 and flips too.
TEST(ToggleSwitch, FlipsOncePerContactAndAgainOnlyAfterAHundredMillisecondsApart) {
  ControlWorld w;
  Item& quib = w.addPlayable(ItemType::quib, {0, 0, 0});
  Modification m = modification(ItemType::deadlyBlock);
  m.disables = true;
  Item& sw = w.add(testing::switchItem("sw", {m}, "right"));
  Item& toaster = w.add(testing::deadlyBlock("toaster", cube(40, 40, 0)));
  const auto setting = [&] { return sw.stateAs<world::SwitchState>().setting; };

  struct Touch {
    double at;
    const char* setting; // after the touch
  };
  // One long contact (a touch every 10 ms), then touches 99, 101 and exactly 100 ms apart.
  std::vector<Touch> touches;
  for (double t = 0; t <= 500; t += 10) {
    touches.push_back({t, "left"});
  }
  touches.push_back({599, "left"});
  touches.push_back({700, "right"});
  touches.push_back({800, "left"});
  for (const Touch& touch : touches) {
    SCOPED_TRACE(touch.at);
    w.room.roomTime = touch.at;
    toggleSwitch(w.touch(quib, sw, {1, 0, 0}));
    EXPECT_EQ(setting(), touch.setting);
    // The stamp moves on with every touch, even when nothing flips. That keeps a long contact
    // together: at 300 the flip lies 300 ms back, but the previous touch only 10.
    EXPECT_EQ(sw.stateAs<world::SwitchState>().lastToggledAtRoomTime, touch.at);
  }
  // The toaster followed the last flip to "left": disabled.
  EXPECT_TRUE(toaster.stateAs<world::DeadlyBlockState>().disabled);
  EXPECT_EQ(toaster.state.switchedAtRoomTime, 800);
}

TEST(ToggleSwitch, WakesAMonsterAndReversesAndStopsAConveyorThenUndoesItAll) {
  ControlWorld w;
  Item& quib = w.addPlayable(ItemType::quib, {0, 0, 0});
  Modification wake = modification(ItemType::monster);
  wake.activates = true;
  Modification reverse = modification(ItemType::conveyor);
  reverse.reverses = true;
  reverse.targets = std::vector<std::string>{"belt"};
  // A press changes an item once: a second entry for the same belt would be skipped.
  Modification stop = modification(ItemType::conveyor);
  stop.activates = false;
  stop.targets = std::vector<std::string>{"belt2"};
  Item& sw = w.add(testing::switchItem("sw", {wake, reverse, stop}, "right"));
  Item& dalek = w.add(testing::monster("dalek", cube(100, 100, 0, 12)));
  Item& belt = w.add(placed(testing::conveyor("belt", cube(60, 20, 0), {1, 0, 0})));
  Item& belt2 = w.add(placed(testing::conveyor("belt2", cube(60, 60, 0), {1, 0, 0})));
  // References into the items, so the checks after each press read the current state.
  const auto& mover = dalek.stateAs<world::MoverState>();
  const auto& conveyor = belt.stateAs<world::ConveyorState>();
  const auto& conveyor2 = belt2.stateAs<world::ConveyorState>();

  w.room.roomTime = 10;
  toggleSwitch(w.touch(quib, sw));
  EXPECT_EQ(sw.stateAs<world::SwitchState>().setting, "left");
  EXPECT_TRUE(mover.activated);
  EXPECT_EQ(conveyor.direction, (Xyz{-1, 0, 0}));
  EXPECT_EQ(conveyor2.disabled, true);
  EXPECT_EQ(conveyor2.direction, (Xyz{1, 0, 0}));

  // 490 ms after the first touch, so this is a new contact: the switch flips back and applies all
  // three entries with right.
  w.room.roomTime = 500;
  toggleSwitch(w.touch(quib, sw));
  EXPECT_EQ(sw.stateAs<world::SwitchState>().setting, "right");
  EXPECT_FALSE(mover.activated);
  EXPECT_TRUE(mover.everActivated);
  EXPECT_EQ(conveyor.direction, (Xyz{1, 0, 0}));
  EXPECT_EQ(conveyor2.disabled, false);
  EXPECT_EQ(belt.state.switchedSetting, "right");
}

// One press at 50 runs through the whole chain. Switch a goes from right to left, reverses the
// belt and flips b from left to right. The entry in b that points back at a changes nothing, which
// ends the loop, and c goes from right to left and cools the toaster.
TEST(ToggleSwitch, ChainedSwitchesFlipTogetherAndALoopChangesNothingTwice) {
  ControlWorld w;
  Item& quib = w.addPlayable(ItemType::quib, {0, 0, 0});
  Modification reverse = modification(ItemType::conveyor);
  reverse.reverses = true;
  Modification cool = modification(ItemType::deadlyBlock);
  cool.disables = true;
  // a flips b, b flips a back (a loop) and c; each reverses the belt; c cools the toaster.
  Item& a = w.add(testing::switchItem("a", {reverse, testing::flipping("b")}, "right"));
  Item& b = w.add(
      testing::switchItem("b", {testing::flipping("a"), testing::flipping("c"), reverse}, "left"));
  Item& c = w.add(testing::switchItem("c", {cool}, "right"));
  Item& belt = w.add(placed(testing::conveyor("belt", cube(60, 20, 0), {1, 0, 0})));
  Item& toaster = w.add(testing::deadlyBlock("toaster", cube(40, 40, 0), "toaster"));
  const auto setting = [](const Item& s) { return s.stateAs<world::SwitchState>().setting; };

  w.room.roomTime = 50;
  toggleSwitch(w.touch(quib, a));
  EXPECT_EQ(setting(a), "left");
  EXPECT_EQ(setting(b), "right");
  EXPECT_EQ(setting(c), "left");
  // Reversed once, by a with "left" (b applied "right" but may not change it again).
  EXPECT_EQ(belt.stateAs<world::ConveyorState>().direction, (Xyz{-1, 0, 0}));
  EXPECT_EQ(belt.state.switchedSetting, "left");
  // c applied its own list with its new setting.
  EXPECT_TRUE(toaster.stateAs<world::DeadlyBlockState>().disabled);
  EXPECT_EQ(b.state.switchedAtRoomTime, 50);
}

// The entry expects monsters, so the toaster is not its target. It goes off because the monster
// standing on it is activated, and that has to work for both ways of writing the entry: the
// activates flag, and a leftState that sets activated.
TEST(ToggleSwitch, ActivatingAMonsterInAToasterTurnsTheToasterOff) {
  Modification byKind = modification(ItemType::monster);
  byKind.activates = true;
  Modification byState = modification(ItemType::monster);
  byState.leftState = world::JsonValue(nlohmann::json{{"activated", true}});
  for (const auto& [name, wake] :
       {std::pair{"activates", byKind}, std::pair{"leftState", byState}}) {
    SCOPED_TRACE(name);
    ControlWorld w;
    Item& quib = w.addPlayable(ItemType::quib, {0, 0, 0});
    Item& toaster = w.add(testing::deadlyBlock("toaster", cube(40, 40, 0), "toaster"));
    Item& dalek = w.add(testing::monster("dalek", cube(42, 42, 12, 12)));
    // Lets the monster come to rest so that standingOnItemId names the toaster. The assertion
    // below guards this link, on which the rest of the test depends.
    w.settle();
    Item& sw = w.add(testing::switchItem("sw", {wake}, "right"));
    ASSERT_EQ(dalek.state.standingOnItemId, "toaster");
    toggleSwitch(w.touch(quib, sw));
    EXPECT_TRUE(dalek.stateAs<world::MoverState>().activated);
    EXPECT_TRUE(toaster.stateAs<world::DeadlyBlockState>().disabled);
  }
}

// Both in-store tests use this room and look up its controls by the ids crt and sprites, so those
// must stay in step. The switch starts at left, the value it must still have after being toggled.
const char* settingsRoom = R"(room start
planet roduvidodi
color yellow basic
asks Does the crt switch work?
key W switch id=crt type=in-store initialSetting=left path=displaySettings.crtFilter
key U button id=sprites type=in-store action=nextSpritesOption
plan
#######
#.Q.W.#
#...U.#
#######
)";

// The touch raises an action and the store changes the setting at the switch's path. Comparing
// with the value read beforehand keeps the test independent of the default. The switch's own
// setting does not move, as the user setting holds the result.
TEST(ToggleSwitch, AnInStoreSwitchTogglesItsUserSettingAndKeepsItsOwnSetting) {
  testing::HostedGame game({testing::roomSource("start", settingsRoom)});
  world::Room& room = *game.roomOf(ItemType::quib);
  Item& sw = room.items.at("crt");
  Item& quib = *game.playable(ItemType::quib);
  const auto crt = [&] {
    return game.store->state().userSettings->userSettings.displaySettings.crtFilter;
  };
  const auto before = crt();
  room.roomTime = 1000;
  toggleSwitch(TouchEvent{quib, sw, {1, 0, 0}, game.gameState, 10, room});
  EXPECT_TRUE(game.heard(state::actionTypes::toggleUserSetting));
  EXPECT_NE(crt(), before);
  EXPECT_EQ(sw.stateAs<world::SwitchState>().setting, "left");

  // Without a host nothing is raised and nothing fails.
  ControlWorld w;
  world::SwitchConfig config;
  config.type = "in-store";
  config.initialSetting = "left";
  config.path = "displaySettings.crtFilter";
  Item& alone = w.add(placed(makeItem("crt", ItemType::switch_, cube(20, 20, 0, 12), config)));
  Item& q = w.addPlayable(ItemType::quib, {0, 0, 0});
  toggleSwitch(w.touch(q, alone));
  EXPECT_EQ(alone.stateAs<world::SwitchState>().setting, "left");
}

TEST(Button, AnInStoreButtonMovesToTheNextSpriteSetOncePerPress) {
  testing::HostedGame game({testing::roomSource("start", settingsRoom)});
  world::Room& room = *game.roomOf(ItemType::quib);
  Item& button = room.items.at("sprites");
  Item& quib = *game.playable(ItemType::quib);
  const auto sprites = [&] {
    return game.store->state().userSettings->userSettings.displaySettings.sprites;
  };
  // The expected result depends on the start: from no choice or the tessarel set, the next option
  // is tessarel uncolourised. Another starting set would make the later comparison meaningless.
  ASSERT_FALSE(sprites() && sprites()->name != state::SpriteSet::tessarel);
  // Ends the old standing link before the move. The player is then placed with its base at the
  // button's top, z + zd, and one unit in from its edges.
  world::stopStanding(quib, room);
  const world::Box& b = button.state.box;
  world::moveItemTo(room, quib, {b.x + 1, b.y + 1, b.z + b.zd});
  game.playFor(300);
  ASSERT_TRUE(button.stateAs<world::ButtonState>().pressed);
  // The next option after the plain default set is its uncolourised form.
  EXPECT_EQ(sprites(), (state::SpriteOption{state::SpriteSet::tessarel, true}));
  // The player stays on the button for the 300 ms of play, so a single action shows that the press
  // raises it, not each step spent standing there.
  EXPECT_EQ(std::count(game.actions.begin(), game.actions.end(),
                       std::string(state::actionTypes::nextSpritesOption)),
            1);
}

// A player, a button and a toaster that the button cools. The base class is built first, so the
// member initialisers can already add items to the room and bind references to them. The player
// starts at 100, 100, clear of the button, whose footprint runs from 20 to 35, so nothing is
// pressed until stepOn.
struct ButtonWorld : ControlWorld {
  Item& quib;
  Item& button;
  Item& toaster;

  ButtonWorld()
      : quib(addPlayable(ItemType::quib, {100, 100, 0})), button(add(pressing())),
        toaster(add(testing::deadlyBlock("toaster", cube(120, 20, 0)))) {
    settle();
  }
  static Item pressing() {
    Modification cool = modification(ItemType::deadlyBlock);
    cool.disables = true;
    world::ButtonConfig config{"in-room", {cool}, std::nullopt};
    return placed(makeItem("button", ItemType::button, {20, 20, 0, 15, 15, 2}, config));
  }
  void stepOn() {
    world::stopStanding(quib, room);
    // The button is 2 high, so z = 2 sets the player exactly on its top face.
    world::moveItemTo(room, quib, {21, 21, 2});
  }
  void stepOff() {
    world::stopStanding(quib, room);
    world::moveItemTo(room, quib, {100, 100, 0});
  }
  bool pressed() const { return button.stateAs<world::ButtonState>().pressed; }
  bool cooled() const { return toaster.stateAs<world::DeadlyBlockState>().disabled; }
};

TEST(Button, IsPressedOnceAndReleasedOnlyAHundredAndFiftyMillisecondsAfterTheLastStander) {
  ButtonWorld w;
  w.stepOn();
  w.run(40, 8);
  ASSERT_EQ(w.quib.state.standingOnItemId, "button");
  EXPECT_TRUE(w.pressed());
  EXPECT_TRUE(w.cooled());
  const double pressedAt = w.toaster.state.switchedAtRoomTime;

  // Off and back on within 150 ms: still the same press.
  w.stepOff();
  w.run(120, 8);
  EXPECT_TRUE(w.pressed());
  w.stepOn();
  w.run(400, 8);
  EXPECT_TRUE(w.pressed());
  // An unchanged stamp shows that the list was not applied again, which pressed() alone could not
  // tell.
  EXPECT_EQ(w.toaster.state.switchedAtRoomTime, pressedAt);

  w.stepOff();
  // 18 steps of 8 ms make 144, still short of 150. The two steps after that reach 160, so the
  // release happens there and applies the list with right, which turns the toaster back on.
  w.run(144, 8);
  EXPECT_TRUE(w.pressed());
  w.run(16, 8);
  EXPECT_FALSE(w.pressed());
  EXPECT_FALSE(w.cooled());
  EXPECT_EQ(w.toaster.state.switchedSetting, "right");
}

// Firings fall on the first 8 ms step at or after the due time, and each period counts from the
// actual firing. With 100 ms, the first comes at 104; the next is due at 204 and comes at 208, not
// 200; then 308 gives 312 and 412 gives 416. A delay replaces only the first wait: 250 gives 256,
// then 356 gives 360 and 460 gives 464.
TEST(Timer, FiresFirstAfterItsDelayOrOnePeriodThenOncePerPeriod) {
  struct Case {
    double period;
    std::optional<double> delay;
    bool activated;
    std::vector<double> firings; // in the first 500 ms, with 8 ms steps
  };
  const Case cases[] = {
      {100, std::nullopt, true, {104, 208, 312, 416}},
      {100, 250, true, {256, 360, 464}},
      {100, std::nullopt, false, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.period + c.delay.value_or(-1));
    ControlWorld w;
    w.addPlayable(ItemType::quib, {100, 100, 0});
    w.settle();
    Item& toaster = w.add(testing::deadlyBlock("toaster", cube(20, 20, 0)));
    Modification cool = modification(ItemType::deadlyBlock);
    cool.disables = true;
    world::TimerConfig config{c.period, c.delay, "right", {cool}};
    Item& timer = w.add(placed(makeItem("timer", ItemType::timer, {}, config)));
    // The state decides whether the timer runs: the third row has the same config as the first,
    // yet must not fire.
    timer.stateAs<world::TimerState>().activated = c.activated;

    std::vector<double> firings;
    // 62 steps of 8 ms end at 496, before the next firings would be due at 516 and 564.
    for (int i = 0; i < 62; ++i) {
      w.step(8);
      // A firing stamps the toaster with the room time its step ends on, so equality picks out
      // exactly the steps that fired.
      if (toaster.state.switchedAtRoomTime == w.room.roomTime) {
        firings.push_back(w.room.roomTime);
        // Each firing flips the setting: left cools the toaster, right heats it again.
        EXPECT_EQ(toaster.stateAs<world::DeadlyBlockState>().disabled, firings.size() % 2 == 1);
      }
    }
    EXPECT_EQ(firings, c.firings);
  }
}

} // namespace
} // namespace vrw::mechanics
