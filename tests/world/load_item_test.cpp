/*
 * Checks how one JSON item of a room file becomes items in play. The loader is given an id, the
 * item and a context holding progress flags, cheats and builders, and returns a list: empty when
 * the item is not to appear, usually one entry, and more for crumbling blocks or teleporters. The
 * tests follow that path from the box and common fields through skipping and splitting to the
 * initial state of each type. Failures come back as a chain of messages, innermost cause first, so
 * both the cause and its wrapping can be checked.
 */
#include "world/load_item.hpp"

#include "core/error.hpp"
#include "world/hashes.hpp"
#include "world/item_sets.hpp"
#include "world/room_format.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

using namespace vrw::world;
using nlohmann::json;
using ::testing::ElementsAre;
using ::testing::HasSubstr;

namespace {

// The position is in blocks and may be fractional; the loader turns it into box units.
JsonItem jsonItem(std::string type, Xyz position, json config = json::object()) {
  return JsonItem{std::move(type), position, std::move(config)};
}

// Supplies an id and an empty context for tests where neither matters. The result is returned by
// value, so a reference into it must not outlive the statement unless the list or item is stored
// first.
std::vector<Item> load(const JsonItem& item, const ItemLoadContext& context = {},
                       std::string_view id = "x") {
  return loadItemFromJson(id, item, context);
}

// Keeps the order of the list, which several tests rely on.
std::vector<std::string> idsOf(const std::vector<Item>& items) {
  std::vector<std::string> ids;
  for (const auto& i : items) {
    ids.push_back(i.id);
  }
  return ids;
}

// Returns the messages with the innermost cause first and the outermost wrapper last. An empty
// list means nothing was thrown, which then fails the matcher instead of passing silently.
std::vector<std::string> failureChain(const std::function<void()>& f) {
  try {
    f();
  } catch (const std::exception& e) {
    return vrw::core::errorChain(e);
  }
  return {};
}

} // namespace

// A block is 16 by 16 by 12 units. The position is scaled by that, then x and y are shifted by
// half the space a single block of the item leaves free, rounded down: 12 wide gives 2, 14 gives
// 1, 11 gives 2 (from 2.5) and 15 gives 0. Height is not centred.
TEST(LoadItemFromJson, BoxIsStretchedByTimesAndCentredInItsBlock) {
  struct Case {
    const char* what;
    JsonItem item;
    Box box;
  };
  // The shift comes from the unstretched size: the barrier is 4 by 15, so it moves by 6 and 0 and
  // only then grows to 31 along y. The ball keeps its 12 width in spite of its times. The player
  // lands on 16 + 1 = 17 because the shift assumes a width of 14, though the character's box is 12
  // wide.
  const Case cases[] = {
      {"block of three",
       jsonItem("block", {1, 2, 0}, {{"style", "organic"}, {"times", {{"x", 3}}}}),
       {16, 32, 0, 48, 16, 12}},
      {"12 wide moves 2", jsonItem("spring", {1, 1, 1}), {18, 18, 12, 12, 12, 12}},
      {"12 wide stretched",
       jsonItem("ball", {0, 0, 0.5}, {{"times", {{"x", 2}}}}),
       {2, 2, 6, 12, 12, 12}},
      {"14 wide moves 1", jsonItem("joystick", {0, 0, 0}), {1, 1, 0, 14, 14, 12}},
      {"11 wide tower moves 2",
       jsonItem("block", {0, 0, 0}, {{"style", "tower"}}),
       {2, 2, 0, 11, 11, 12}},
      {"15 wide button stays",
       jsonItem("button", {2, 0, 0}, {{"type", "in-room"}}),
       {32, 0, 0, 15, 15, 2}},
      {"4 deep scroll moves 6",
       jsonItem("pickup", {0, 0, 0}, {{"gives", "scroll"}}),
       {0, 6, 0, 16, 4, 13}},
      {"barrier along y",
       jsonItem("barrier", {0, 0, 0}, {{"axis", "y"}, {"times", {{"y", 2}}}}),
       {6, 0, 0, 4, 31, 12}},
      {"zero size moves 8",
       jsonItem("timer", {1, 1, 1}, {{"period", 1000}}),
       {24, 24, 12, 0, 0, 0}},
      {"emitter with times",
       jsonItem("emitter", {0, 0, 0}, {{"times", {{"z", 0.5}}}}),
       {0, 0, 0, 16, 16, 6}},
      {"fractional position", jsonItem("pushableBlock", {2.5, 0.25, 1}), {40, 4, 12, 16, 16, 12}},
      {"player uses the 14 default",
       jsonItem("player", {1, 1, 0}, {{"which", "dorl"}}),
       {17, 17, 0, 12, 12, 12}},
  };
  for (const auto& c : cases) {
    const auto items = load(c.item);
    // Stops the test here, as the next line would index into an empty list.
    ASSERT_FALSE(items.empty()) << c.what;
    EXPECT_EQ(items[0].state.box, c.box) << c.what;
  }
}

// The unknown key in this config must not make loading fail. The remaining checks pin what a fresh
// item starts with before anything has touched it.
TEST(LoadItemFromJson, CommonFieldsOfALoadedItem) {
  const auto items = load(jsonItem("monster", {2, 3, 1},
                                   {{"which", "homingBot"},
                                    {"movement", "towards-tripped-on-axis-xy4"},
                                    {"activated", "on"},
                                    {"unknownKey", 5}}),
                          {}, "m1");
  ASSERT_EQ(items.size(), 1u);
  const Item& m = items[0];
  EXPECT_EQ(m.id, "m1");
  EXPECT_EQ(m.jsonItemId, "m1");
  EXPECT_EQ(m.type, ItemType::monster);
  EXPECT_EQ(m.hash, positionHash(m.state.box));
  EXPECT_EQ(m.fixedZIndex, std::nullopt);
  // neverTime marks events that have not happened yet, so they can't be mistaken for something at
  // room time 0.
  EXPECT_EQ(m.state.actedOnAt.roomTime, neverTime);
  EXPECT_EQ(m.state.standingOnItemId, std::nullopt);
  EXPECT_EQ(m.state.switchedAtRoomTime, neverTime);
  EXPECT_TRUE(m.state.stoodOnBy.empty());
  EXPECT_FALSE(m.state.stoodOnBy.frozen());
  EXPECT_TRUE(isDeadly(m));

  // These types get a fixed z index, unlike the monster above, which has none.
  EXPECT_EQ(load(jsonItem("timer", {0, 0, 0}, {{"period", 1}}))[0].fixedZIndex, -2);
  EXPECT_EQ(load(jsonItem("emitter", {0, 0, 0}, {{"period", 1}}))[0].fixedZIndex, -2);
  EXPECT_EQ(load(jsonItem("floatingText", {0, 0, 0}, {{"textLines", {"hi"}}}))[0].fixedZIndex,
            1000);
}

TEST(LoadItemFromJson, SkipsWhatHasBeenTakenOrIsNotShownYet) {
  const FlagMap collected{{"pi1", true}};
  const FlagMap read{{"keys", true}};
  const FlagMap liberated{{"safari", true}, {"zazudev", false}};
  // The context holds plain pointers to the flag maps, so the maps have to outlive each load that
  // uses it.
  ItemLoadContext context;
  context.pickupsCollected = &collected;
  context.scrollsRead = &read;
  context.planetsLiberated = &liberated;

  // Pickups are looked up by item id: "pi1" is marked as collected and yields nothing, while "pi2"
  // with the same config loads.
  EXPECT_TRUE(
      loadItemFromJson("pi1", jsonItem("pickup", {}, {{"gives", "shield"}}), context).empty());
  EXPECT_EQ(loadItemFromJson("pi2", jsonItem("pickup", {}, {{"gives", "shield"}}), context).size(),
            1u);
  // A manual scroll is skipped by its page name once read, and its item id plays no part.
  const json manual{{"gives", "scroll"}, {"source", "manual"}, {"page", "keys"}};
  EXPECT_TRUE(load(jsonItem("pickup", {}, manual), context).empty());
  // The same page name on an inline scroll is not checked against the pages read, so it stays.
  const json inlineScroll{
      {"gives", "scroll"}, {"source", "inline"}, {"page", "keys"}, {"markdown", "# keys"}};
  EXPECT_EQ(load(jsonItem("pickup", {}, inlineScroll), context).size(), 1u);
  // A crown works the other way round and appears only once its planet is liberated. An entry set
  // to false counts the same as no entry, and so does a context without the map.
  EXPECT_EQ(load(jsonItem("sceneryCrown", {}, {{"planet", "safari"}}), context).size(), 1u);
  EXPECT_TRUE(load(jsonItem("sceneryCrown", {}, {{"planet", "zazudev"}}), context).empty());
  EXPECT_TRUE(load(jsonItem("sceneryCrown", {}, {{"planet", "safari"}})).empty());
}

// Blocks that vanish when stood on must vanish one at a time, so a stretched one is loaded as
// separate items. The first half shows that the same block without "disappearing" stays whole.
TEST(LoadItemFromJson, CrumblingBlocksSplitIntoSingleBlocks) {
  const json organic{{"style", "organic"}, {"times", {{"x", 2}}}};
  const auto solid = loadItemFromJson("b7", jsonItem("block", {1, 0, 0}, organic), {});
  ASSERT_EQ(solid.size(), 1u);
  EXPECT_EQ(solid[0].state.box, (Box{16, 0, 0, 32, 16, 12}));

  json crumbling = organic;
  crumbling["disappearing"] = {{"on", "stand"}};
  const auto split = loadItemFromJson("b7", jsonItem("block", {1, 0, 0}, crumbling), {});
  // The suffix is the zero-based x, y and z offset in the block, so each piece gets an id of its
  // own while jsonItemId still points to the source item.
  EXPECT_THAT(idsOf(split), ElementsAre("b7_0_0_0", "b7_1_0_0"));
  for (const auto& b : split) {
    EXPECT_EQ(b.jsonItemId, "b7");
    EXPECT_EQ(b.state.box.xd, 16);
    EXPECT_EQ(b.state.disappearing->on, "stand");
    // Each piece must count as a single block; keeping the old times would stretch it again.
    EXPECT_EQ(b.configAs<BlockConfig>().times.orOne(), oneXyz);
  }
  // The second piece sits one block on: (1 + 1) * 16 = 32.
  EXPECT_EQ(split[1].state.box.x, 32);

  json tall = crumbling;
  tall["times"] = {{"y", 2}, {"z", 2}};
  // Fixes the order of the pieces: z runs fastest, then y. The missing x counts as one.
  EXPECT_THAT(idsOf(loadItemFromJson("b", jsonItem("block", {}, tall), {})),
              ElementsAre("b_0_0_0", "b_0_0_1", "b_0_1_0", "b_0_1_1"));

  json single = crumbling;
  single["times"] = {{"x", 1}, {"y", 1}, {"z", 1}};
  // With nothing to split, the item keeps its plain id. Code that looks up "b9" would otherwise
  // miss it.
  EXPECT_THAT(idsOf(loadItemFromJson("b9", jsonItem("block", {}, single), {})), ElementsAre("b9"));

  json huge = crumbling;
  huge["times"] = {{"x", 1e6}, {"y", 1e6}};
  // A million by a million blocks must be refused before any pieces are built. The chain has one
  // entry, so this error is not wrapped the way errors from building the initial state are.
  EXPECT_THAT(failureChain([&] { loadItemFromJson("b", jsonItem("block", {}, huge), {}); }),
              ElementsAre(HasSubstr("too large to split")));
}

TEST(LoadItemFromJson, InitialStatesByType) {
  const auto emitter = [](json config) { return load(jsonItem("emitter", {}, config))[0]; };
  // The last emission is set to delay - period, here 0 - 3000, so that one period later falls
  // exactly on the delay.
  EXPECT_EQ(emitter({{"period", 3000}, {"delay", 0}}).stateAs<EmitterState>().lastEmittedAtRoomTime,
            -3000);
  // Without a delay the start is 0, which means the first emission waits for a whole period.
  EXPECT_EQ(emitter({{"period", 3000}}).stateAs<EmitterState>().lastEmittedAtRoomTime, 0);
  // The limit and the emitted item are read from the state, while whenPlayerInside is read from
  // the config.
  const Item limited = emitter({{"period", 100},
                                {"maximum", 6},
                                {"emits", {{"type", "ball"}, {"config", json::object()}}},
                                {"whenPlayerInside", true}});
  EXPECT_EQ(limited.stateAs<EmitterState>().maximum, 6);
  EXPECT_EQ(limited.stateAs<EmitterState>().emits.type, "ball");
  EXPECT_TRUE(limited.configAs<EmitterConfig>().whenPlayerInside);

  const json timerConfig{{"period", 500}, {"delay", 200}, {"initialSetting", "right"}};
  // Copied out of the temporary list so that the reference taken on the next line stays valid.
  const Item timerItem = load(jsonItem("timer", {}, timerConfig))[0];
  const auto& timer = timerItem.stateAs<TimerState>();
  // Same rule as for emitters: 200 - 500 = -300.
  EXPECT_EQ(timer.lastFiredAtRoomTime, -300);
  EXPECT_EQ(timer.setting, "right");
  EXPECT_TRUE(timer.activated);

  // Returns the state by value, since the list it comes from is gone when the lambda ends.
  const auto monster = [](const char* which, const char* activated) {
    return load(jsonItem("monster", {},
                         {{"which", which},
                          {"movement", "clockwise"},
                          {"activated", activated},
                          {"startDirection", "left"}}))[0]
        .stateAs<MoverState>();
  };
  // Waiting for the player counts as not yet activated, so both flags start out false. Starting
  // "on" already sets everActivated.
  EXPECT_FALSE(monster("cyberman", "after-player-near").activated);
  EXPECT_FALSE(monster("cyberman", "after-player-near").everActivated);
  EXPECT_TRUE(monster("dalek", "on").everActivated);
  // Both monsters are given startDirection "left"; the turtle takes it, and the dalek still faces
  // towards.
  EXPECT_EQ(monster("turtle", "on").facing, directionVector(Direction::left));
  EXPECT_EQ(monster("dalek", "on").facing, directionVector(Direction::towards));

  // Gives the types that may take a pickup. A quibdorl appears in each list below, because it has
  // the abilities of both halves.
  const auto takers = [](const char* gives) {
    return *load(jsonItem("pickup", {}, {{"gives", gives}}))[0].state.disappearing->byType;
  };
  EXPECT_THAT(takers("jumps"), ElementsAre(ItemType::dorl, ItemType::quibdorl));
  EXPECT_THAT(takers("bag"), ElementsAre(ItemType::dorl, ItemType::quibdorl));
  EXPECT_THAT(takers("hooter"), ElementsAre(ItemType::quib, ItemType::quibdorl));
  EXPECT_THAT(takers("extra-life"),
              ElementsAre(ItemType::quib, ItemType::dorl, ItemType::quibdorl));

  const Item doughnut = load(jsonItem("firedDoughnut", {}, {{"direction", "away"}}))[0];
  EXPECT_EQ(doughnut.configAs<FiredDoughnutConfig>().direction, (Xyz{0, 1, 0}));
  // The velocity is the direction vector times 0.05, and a doughnut without a direction stays at
  // rest.
  EXPECT_EQ(doughnut.state.vels.fired, (Xyz{0, 0.05, 0}));
  EXPECT_EQ(doughnut.state.disappearing->on, "touch");
  EXPECT_EQ(load(jsonItem("firedDoughnut", {}))[0].state.vels.fired, zeroXyz);

  const Item lift = load(jsonItem("lift", {}, {{"bottom", 1}, {"top", 3}}))[0];
  EXPECT_EQ(lift.stateAs<LiftState>().top, 3);
  EXPECT_EQ(lift.stateAs<LiftState>().direction, "up");

  const Item conveyor = load(
      jsonItem("conveyor", {}, {{"direction", "towards"}, {"disappearing", {{"on", "stand"}}}}))[0];
  // Towards is negative y, the opposite of the doughnut's away.
  EXPECT_EQ(conveyor.stateAs<ConveyorState>().direction, (Xyz{0, -1, 0}));
  EXPECT_EQ(conveyor.state.disappearing->on, "stand");

  // Lamps start lit unless told otherwise, so a config without "activated" must not be read as
  // false.
  EXPECT_FALSE(load(jsonItem("lamp", {}, {{"direction", "left"}, {"activated", false}}))[0]
                   .stateAs<LampState>()
                   .activated);
  EXPECT_TRUE(
      load(jsonItem("lamp", {}, {{"direction", "left"}}))[0].stateAs<LampState>().activated);
  EXPECT_TRUE(load(jsonItem("charles", {}))[0].stateAs<CharlesState>().activated);
  EXPECT_FALSE(load(jsonItem("deadlyBlock", {}, {{"style", "volcano"}}))[0]
                   .stateAs<DeadlyBlockState>()
                   .disabled);
  const json switchConfig{
      {"type", "in-room"}, {"initialSetting", "left"}, {"modifies", json::array()}};
  EXPECT_EQ(load(jsonItem("switch", {}, switchConfig))[0].stateAs<SwitchState>().setting, "left");
  EXPECT_EQ(load(jsonItem("mirror", {}, {{"orientation", "awayLeft"}}))[0]
                .stateAs<MirrorState>()
                .orientation,
            "awayLeft");
  EXPECT_TRUE(load(jsonItem("spring", {}))[0].state.vels == Vels{});
}

// The item takes the type of the character it names, and the cheats in the context replace the
// starting counts.
TEST(LoadItemFromJson, PlayerBecomesItsCharacterWithTheCheats) {
  ItemLoadContext context;
  context.cheats = {.infiniteLives = true, .infiniteDoughnuts = true};
  const auto quib =
      loadItemFromJson("quib", jsonItem("player", {2, 2, 0}, {{"which", "quib"}}), context);
  ASSERT_EQ(quib.size(), 1u);
  EXPECT_EQ(quib[0].type, ItemType::quib);
  EXPECT_EQ(quib[0].id, "quib");
  // The hash is a fixed 0 here, in contrast to the monster above, whose hash comes from its box.
  EXPECT_EQ(quib[0].hash, 0);
  EXPECT_EQ(quib[0].stateAs<QuibState>().lives, infiniteCount);
  EXPECT_EQ(quib[0].stateAs<QuibState>().doughnuts, infiniteCount);
  EXPECT_EQ(quib[0].shadowCastTexture->textureId, "shadow.playable");

  const auto dorl = loadItemFromJson("dorl", jsonItem("player", {}, {{"which", "dorl"}}), {});
  const auto& d = dorl[0].stateAs<DorlState>();
  // The default context carries no cheats, so this shows the normal number of lives.
  EXPECT_EQ(d.lives, 8);
  EXPECT_EQ(d.action, PlayableAction::idle);
  EXPECT_EQ(d.facing, directionVector(Direction::towards));
  EXPECT_FALSE(d.carrying);
  EXPECT_EQ(dorl[0].state.vels, Vels{});

  // An unknown character fails with its own message, wrapped once by the loader.
  EXPECT_THAT(failureChain([] {
                load(jsonItem("player", {}, {{"which", "bob"}}));
              }),
              ElementsAre("unknown player character: bob", HasSubstr("loadItemFromJson")));
}

// One JSON item gives two items in play: the teleporter and an emitter that shows a hint while the
// player is inside.
TEST(LoadItemFromJson, TeleportersBringTheirHelpEmitter) {
  const auto items = loadItemFromJson(
      "t1", jsonItem("teleporter", {2, 3, 1}, {{"times", {{"x", 2}, {"z", 2}}}}), {});
  EXPECT_THAT(idsOf(items), ElementsAre("t1", "t1-help"));
  const Item& help = items[1];
  EXPECT_EQ(help.type, ItemType::emitter);
  // Unlike the pieces of a split block, the helper is its own source and does not refer back to
  // "t1".
  EXPECT_EQ(help.jsonItemId, "t1-help");
  const auto& c = help.configAs<EmitterConfig>();
  EXPECT_EQ(c.period, 8000);
  EXPECT_EQ(c.delay, 2000);
  EXPECT_EQ(c.maximum, std::nullopt);
  EXPECT_TRUE(c.whenPlayerInside);
  // The offset is kept in the config and not applied to the box, whose z is checked further down
  // without the extra half block.
  EXPECT_EQ(c.offset, (PartialXyz{std::nullopt, std::nullopt, 0.5}));
  // The width follows the teleporter, but its z of 2 is replaced by 0.1 and not multiplied.
  EXPECT_EQ(c.times, (PartialXyz{2, std::nullopt, 0.1}));
  // A sound that is present but null differs from no sound setting at all, so presence is asserted
  // before the value is read.
  ASSERT_TRUE(c.sound);
  EXPECT_TRUE(c.sound->get().is_null());
  EXPECT_EQ(c.emits.type, "floatingText");
  EXPECT_EQ(c.emits.config.get()["textLines"], json({"Press jump", "to teleport"}));
  EXPECT_EQ(c.emits.config.get()["sway"], true);
  // Raised by the teleporter's height of two blocks, stretched to 0.1 of a block.
  EXPECT_EQ(positionOf(help.state.box), (Xyz{32, 48, 36}));
  EXPECT_EQ(help.state.box.xd, 32);
  EXPECT_EQ(help.state.box.yd, 16);
  // Compared with a tolerance because 0.1 * 12 has no exact binary form.
  EXPECT_DOUBLE_EQ(help.state.box.zd, 1.2);
  // Again delay - period: 2000 - 8000.
  EXPECT_EQ(help.stateAs<EmitterState>().lastEmittedAtRoomTime, -6000);
}

// Doors, walls and the like need callbacks from room loading. Without builders the loader refuses
// them by name instead of returning an empty list, which would look like a skipped item.
TEST(LoadItemFromJson, StructuralItemsGoToRoomLoading) {
  const JsonItem door = jsonItem("door", {3, 8, 0}, {{"direction", "away"}, {"toRoom", "r2"}});
  EXPECT_THAT(failureChain([&] { load(door); }),
              ElementsAre(HasSubstr("door items are built by room loading")));

  StructuralItemBuilders builders;
  std::string seen;
  // Builders append to the output list themselves and receive the id, item and suffix unchanged;
  // the recorded string proves that.
  builders.door = [&](std::string_view id, const JsonItem& item, const ItemLoadContext&,
                      std::string_view suffix, std::vector<Item>& out) {
    seen = std::string(id) + "|" + item.type + "|" + std::string(suffix);
    out.emplace_back().id = std::string(id) + "/portal";
  };
  ItemLoadContext context;
  context.builders = &builders;
  EXPECT_THAT(idsOf(loadItemFromJson("d1", door, context, "s")), ElementsAre("d1/portal"));
  EXPECT_EQ(seen, "d1|door|s");
  // Setting builders is not enough: the one for walls is unset here and gives the same kind of
  // error.
  EXPECT_THAT(failureChain([&] { loadItemFromJson("w", jsonItem("wall", {}), context); }),
              ElementsAre(HasSubstr("wall items are built by room loading")));
}

// Whoever edits a room file should see both the exact cause and the item it sits in, so the chain
// must hold precisely these two messages.
TEST(LoadItemFromJson, BadItemsFailWithTheItemAttached) {
  struct Case {
    const char* what;
    JsonItem item;
    std::string cause;
  };
  // The config rows expect the full path to the value, down to the array index. The extra braces
  // in the last row make "modifies" an array holding one object.
  const Case cases[] = {
      {"block style", jsonItem("block", {}, {{"style", "jelly"}}), "unknown block style"},
      {"monster kind", jsonItem("monster", {}, {{"which", "dragon"}}), "unknown monster type"},
      {"scenery figure", jsonItem("sceneryPlayer", {}, {{"which", "bob"}}),
       "unknown sceneryPlayer character"},
      {"unknown type", jsonItem("unicorn", {}), "unknown item type: unicorn"},
      {"direction name", jsonItem("lamp", {}, {{"direction", "sideways"}}),
       "config.direction: expected a direction, got \"sideways\""},
      {"number", jsonItem("timer", {}, {{"period", "soon"}}),
       "config.period: expected a number, got \"soon\""},
      {"modification type", jsonItem("switch", {}, {{"modifies", {{{"expectType", "dragon"}}}}}),
       "config.modifies[0].expectType: expected an item type, got \"dragon\""},
  };
  for (const auto& c : cases) {
    const auto chain = failureChain([&] { load(c.item); });
    // Ends the test if the chain has another length, since both entries are read by index below.
    ASSERT_EQ(chain.size(), 2u) << c.what;
    EXPECT_EQ(chain[0], c.cause) << c.what;
    // The wrapper includes the item as JSON indented by two, so a change to itemToJson or to the
    // indent shows up here.
    EXPECT_EQ(chain[1], "loadItemFromJson: error creating initial state for jsonItem " +
                            itemToJson(c.item).dump(2))
        << c.what;
  }
}
