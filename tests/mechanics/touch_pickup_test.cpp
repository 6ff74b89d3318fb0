/*
 * Checks what each kind of pickup does for the characters that can use it, that it stays put for
 * those that cannot, and what taking one leaves behind. A table drives the kinds through one
 * pushed step in a fresh world, with a preparation before the touch and a check after it. The
 * later tests cover the floating text's place and lifetime, the record of collected pickups, and
 * taking one by standing on it. The bubbles and the text are found through ids built from the
 * pickup's id.
 */
#include "touch_test_support.hpp"

#include "world/item_state.hpp"
#include "world/room_format.hpp"

#include <functional>
#include <gtest/gtest.h>
#include <memory>

namespace vrw::mechanics {
namespace {

using testing::TouchWorld;
using world::Item;
using world::ItemType;
using world::Xyz;

using Lines = std::vector<std::string>;

// The character walks one step into a pickup just ahead of it.
struct PickupCase {
  std::string name;
  ItemType character;
  std::string gives;
  // When false, the pickup must stay in the room and the character's own state must equal what it
  // was before the touch; check is then not run.
  bool taken;
  // The floating text, line by line. Empty stands for no text, which is right for an untaken
  // pickup but also for a taken scroll.
  Lines lines;
  // Called for every case, so it must hold a function even when there is nothing to prepare:
  // calling an empty std::function throws.
  std::function<void(Item&)> prepare; // before the touch
  std::function<void(Item&)> check;   // after it
};

// Dereferences the lookup's result unchecked, as dorlOf does, so pass only a character that has
// these abilities.
world::QuibAbilities& quibOf(Item& p) { return *world::quibAbilities(p); }
world::DorlAbilities& dorlOf(Item& p) { return *world::dorlAbilities(p); }
// A quibdorl keeps a full state for each half, with separate lives and clocks, so the cases can
// check that both halves are served.
world::QuibdorlState& joined(Item& p) { return p.stateAs<world::QuibdorlState>(); }

TEST(TouchPickup, EveryKindGivesItsEffectAndText) {
  const auto nothing = [](Item&) {};
  // Counts add to what is already there: 2 doughnuts become 8 and 1 big jump becomes 11, while
  // infiniteCount has to survive the addition unchanged. Fast steps and the shield store a
  // starting point instead of a flag: the distance walked so far, such as 321, or the character's
  // game time, such as 500. The preparations set values other than zero so that a forgotten write
  // cannot pass.
  const std::vector<PickupCase> cases{
      {"quib hooter",
       ItemType::quib,
       "hooter",
       true,
       {"HOOTER", "COLLECTED"},
       nothing,
       [](Item& p) { EXPECT_TRUE(quibOf(p).hasHooter); }},
      {"dorl hooter", ItemType::dorl, "hooter", false, {}, nothing, nothing},
      {"quibdorl hooter",
       ItemType::quibdorl,
       "hooter",
       true,
       {"HOOTER", "COLLECTED"},
       nothing,
       [](Item& p) { EXPECT_TRUE(joined(p).quib.hasHooter); }},
      {"quib doughnuts",
       ItemType::quib,
       "doughnuts",
       true,
       {"+6", "DOUGHNUTS"},
       [](Item& p) { quibOf(p).doughnuts = 2; },
       [](Item& p) { EXPECT_EQ(quibOf(p).doughnuts, 8); }},
      {"unlimited doughnuts",
       ItemType::quib,
       "doughnuts",
       true,
       {"+6", "DOUGHNUTS"},
       [](Item& p) { quibOf(p).doughnuts = world::infiniteCount; },
       [](Item& p) { EXPECT_EQ(quibOf(p).doughnuts, world::infiniteCount); }},
      {"dorl doughnuts", ItemType::dorl, "doughnuts", false, {}, nothing, nothing},
      {"dorl bag",
       ItemType::dorl,
       "bag",
       true,
       {"BAG", "COLLECTED"},
       nothing,
       [](Item& p) { EXPECT_TRUE(dorlOf(p).hasBag); }},
      {"quib bag", ItemType::quib, "bag", false, {}, nothing, nothing},
      {"quibdorl bag",
       ItemType::quibdorl,
       "bag",
       true,
       {"BAG", "COLLECTED"},
       nothing,
       [](Item& p) { EXPECT_TRUE(joined(p).dorl.hasBag); }},
      {"dorl jumps",
       ItemType::dorl,
       "jumps",
       true,
       {"♨", "10", "BIG JUMPS"},
       [](Item& p) { dorlOf(p).bigJumps = 1; },
       [](Item& p) { EXPECT_EQ(dorlOf(p).bigJumps, 11); }},
      {"quib jumps", ItemType::quib, "jumps", false, {}, nothing, nothing},
      {"quib fast",
       ItemType::quib,
       "fast",
       true,
       {"⚡", "FAST STEPS"},
       [](Item& p) { quibOf(p).gameWalkDistance = 321; },
       [](Item& p) { EXPECT_EQ(quibOf(p).fastStepsStartedAtDistance, 321); }},
      {"dorl fast", ItemType::dorl, "fast", false, {}, nothing, nothing},
      {"quib shield",
       ItemType::quib,
       "shield",
       true,
       {"🛡", "SHIELD"},
       [](Item& p) { world::playableState(p)->gameTime = 500; },
       [](Item& p) { EXPECT_EQ(world::playableState(p)->shieldCollectedAt, 500); }},
      {"dorl shield",
       ItemType::dorl,
       "shield",
       true,
       {"🛡", "SHIELD"},
       [](Item& p) { world::playableState(p)->gameTime = 70; },
       [](Item& p) { EXPECT_EQ(world::playableState(p)->shieldCollectedAt, 70); }},
      {"quibdorl shield",
       ItemType::quibdorl,
       "shield",
       true,
       {"🛡", "SHIELD"},
       [](Item& p) {
         // The two clocks differ so that a shield stamped from the wrong half's time would show.
         joined(p).quib.gameTime = 400;
         joined(p).dorl.gameTime = 900;
       },
       [](Item& p) {
         EXPECT_EQ(joined(p).quib.shieldCollectedAt, 400);
         EXPECT_EQ(joined(p).dorl.shieldCollectedAt, 900);
       }},
      {"quib extra life",
       ItemType::quib,
       "extra-life",
       true,
       {"+2", "LIVES"},
       [](Item& p) { world::playableState(p)->lives = 3; },
       [](Item& p) { EXPECT_EQ(world::playableState(p)->lives, 5); }},
      {"quibdorl extra life",
       ItemType::quibdorl,
       "extra-life",
       true,
       {"+2", "LIVES", "EACH"},
       [](Item& p) {
         // Unequal lives show that each half gains two of its own, 1 to 3 and 4 to 6, with no
         // sharing or levelling.
         joined(p).quib.lives = 1;
         joined(p).dorl.lives = 4;
       },
       [](Item& p) {
         EXPECT_EQ(joined(p).quib.lives, 3);
         EXPECT_EQ(joined(p).dorl.lives, 6);
       }},
      {"scroll", ItemType::dorl, "scroll", true, {}, nothing, nothing},
      {"crown", ItemType::quib, "crown", true, {"SAFARI", "LIBERATED!"}, nothing, nothing},
  };
  for (const PickupCase& c : cases) {
    SCOPED_TRACE(c.name);
    TouchWorld w;
    w.play(c.character);
    Item& who = w.addPlayable(c.character, {40, 40, 0});
    Item kit = testing::pickup("kit", {40, 52.5, 0}, c.gives);
    // The crown's text names its planet, so the expected SAFARI depends on this being set before
    // the pickup goes into the room.
    if (c.gives == "crown") {
      kit.configAs<world::PickupConfig>().planet = "safari";
    }
    w.add(std::move(kit));
    w.room.roomTime = 100;
    c.prepare(who);
    // Copied after the preparation and before the push, so that a refused pickup is compared with
    // the prepared state. Only the own part is compared later, which leaves out changes from the
    // step itself.
    const Item before = who;

    w.push(who, {0, 1, 0});

    EXPECT_EQ(!w.room.items.contains("kit"), c.taken);
    EXPECT_EQ(testing::textLinesOf(w.room, "kit"), c.lines);
    if (c.taken) {
      const Item* bubbles = w.room.items.find("bubbles/kit/0,0,0");
      ASSERT_NE(bubbles, nullptr);
      // The bubbles carry a note of what burst, including what the pickup gave, which the removed
      // item can no longer tell.
      const auto& was = bubbles->configAs<world::BubblesConfig>().was;
      ASSERT_TRUE(was.has_value());
      EXPECT_EQ(was->type, "pickup");
      EXPECT_EQ(was->gives, c.gives);
      c.check(who);
    } else {
      EXPECT_EQ(who.state.own, before.state.own) << "an unusable pickup changes nothing";
    }
  }
}

TEST(TouchPickup, FloatingTextSitsOverThePickupForThreeSeconds) {
  TouchWorld w;
  Item& quib = w.addPlayable(ItemType::quib, {40, 40, 0});
  w.add(testing::pickup("kit", {40, 52.5, 0}, "hooter"));
  w.room.roomTime = 250;
  w.push(quib, {0, 1, 0});
  const Item& text = w.item("floatingText-kit");
  EXPECT_EQ(text.type, ItemType::floatingText);
  EXPECT_EQ(text.fixedZIndex, 1000);
  // A box without size, centred on the pickup's top: 40 + 6 = 46, 52.5 + 6 = 58.5, and the height
  // of 12. It expires 3000 ms after the touch at 250, hence 3250.
  EXPECT_EQ(text.state.box, (world::Box{46, 58.5, 12, 0, 0, 0}));
  EXPECT_EQ(text.state.expires, 3250);
  EXPECT_EQ(text.configAs<world::FloatingTextConfig>().appearanceRoomTime, 250);
}

// Only pickups of the room's own data are remembered; remembered ones give nothing again.
TEST(TouchPickup, RecordsRoomPickupsAndGivesNothingTheSecondTime) {
  TouchWorld w;
  auto roomJson = std::make_shared<world::RoomJson>();
  roomJson->id = w.room.id;
  // Having its id listed here is what makes the kit one of the room's own; kit.emitted is left out
  // on purpose to play the part of a pickup made during the game.
  roomJson->items["kit"] = world::JsonItem{"pickup", {2, 3, 0}};
  w.room.roomJson = roomJson;
  Item& quib = w.addPlayable(ItemType::quib, {40, 40, 0});
  Item& kit = w.add(testing::pickup("kit", {40, 52.5, 0}, "doughnuts"));
  Item& emitted = w.add(testing::pickup("kit.emitted", {80, 80, 0}, "doughnuts"));

  // Calling collectPickup directly lets the same pickup be touched twice. The first call gives 6
  // doughnuts and the second none, so the count is 6 and not 12.
  collectPickup(TouchEvent{quib, kit, {0, 1, 0}, w.gameState, 8, w.room});
  collectPickup(TouchEvent{quib, kit, {0, 1, 0}, w.gameState, 8, w.room});
  EXPECT_EQ(quibOf(quib).doughnuts, 6);
  EXPECT_TRUE(w.gameState.pickupsCollected["testRoom"]["kit"]);

  // The roles are swapped here, with the pickup as mover and Quib as the touched one. It adds its
  // 6 although the kit was already recorded.
  collectPickup(TouchEvent{emitted, quib, {0, 0, -1}, w.gameState, 8, w.room});
  EXPECT_EQ(quibOf(quib).doughnuts, 12) << "a pickup landing on Quib is his too";
  // Uses contains because indexing, as done for the kit above, could itself create the entry.
  EXPECT_FALSE(w.gameState.pickupsCollected["testRoom"].contains("kit.emitted"));
}

TEST(TouchPickup, StandingOnAPickupTakesIt) {
  TouchWorld w;
  w.add(testing::pickup("kit", {40, 40, 0}, "hooter"));
  // At z 12 he is exactly on top of the pickup, which is 12 high.
  Item& quib = w.addPlayable(ItemType::quib, {40, 40, 12});
  w.settle();
  // Settling must make him stand on the pickup without taking it yet; otherwise the frame below
  // would prove nothing.
  ASSERT_EQ(quib.state.standingOnItemId, "kit");
  w.frame();
  EXPECT_TRUE(quibOf(quib).hasHooter);
  EXPECT_FALSE(w.room.items.contains("kit"));
}

} // namespace
} // namespace vrw::mechanics
