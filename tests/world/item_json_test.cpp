/*
 * Checks the JSON form of items in play by writing items and reading them back, and checks the
 * errors that bad saves give. The broad test takes every item of a fixture file, fills in the
 * fields its type can have, and demands the same JSON and an equal item after the round trip. The
 * other tests cover values with a special spelling, direction names, partial states, and the entry
 * state of a playable. The type sets below decide which fields are filled in, so a new item type
 * may have to be added to them as well as to the fixture.
 */
#include "world/item_json.hpp"
#include "world/item_sets.hpp"
#include "world/item_tables.hpp"

#include "core/error.hpp"

#include <fstream>
#include <gtest/gtest.h>
#include <limits>
#include <nlohmann/json.hpp>
#include <set>

using namespace vrw::world;
using nlohmann::json;

namespace {

// EXPECT_TRUE does not stop the test: a missing file is reported by name, and json::parse then
// throws because there is nothing to read.
json readFixture(const std::string& name) {
  std::ifstream in(std::string(VRW_TEST_DIR) + "/" + name);
  EXPECT_TRUE(in) << "missing fixture " << name;
  return json::parse(in);
}

// These types also get the movement and standing-on fields in withEveryCommonField. The list is
// written out by hand, so it must follow when another type gains those fields.
const std::set<std::string> freeTypes{"quib",
                                      "dorl",
                                      "quibdorl",
                                      "monster",
                                      "ball",
                                      "charles",
                                      "pushableBlock",
                                      "movingPlatform",
                                      "moveableDeadly",
                                      "pickup",
                                      "portableBlock",
                                      "slidingBlock",
                                      "slidingDeadly",
                                      "spring",
                                      "sceneryPlayer",
                                      "sceneryCrown",
                                      "portableTeleporter"};
// These types also get wouldPickUpNext. Each of them is in freeTypes too, so such an item receives
// both groups of fields.
const std::set<std::string> carryHighlightTypes{
    "portableBlock",      "spring",  "sceneryPlayer", "sceneryCrown",
    "portableTeleporter", "monster", "slidingBlock",  "pickup"};
// For these types stoodOnBy starts out empty here and must be frozen once the item is read; for
// the others it must not be.
const std::set<std::string> frozenTypes{"wall", "doorFrame", "portal", "stopAutowalk"};

// A value already in the fixture wins, so an entry can carry its own where the common one would
// not suit its type.
void setIfAbsent(json& object, const char* key, json value) {
  if (!object.contains(key)) {
    object[key] = std::move(value);
  }
}

// Every field of the saved form set to something other than its initial value, so that a
// field that is not read or not written shows as a difference.
json withEveryCommonField(json item) {
  const std::string type = item["type"];
  setIfAbsent(item, "jsonItemId", "source");
  setIfAbsent(item, "hash", 0.375);
  setIfAbsent(item, "fixedZIndex", -2);
  setIfAbsent(item, "shadowCastTexture",
              {{"textureId", "shadow.fullBlock"},
               {"animationId", "shadow.lift"},
               {"flipX", true},
               {"flipsOnOddQuarterCameraTurns", true}});
  setIfAbsent(item, "castsWholeShadows", true);
  setIfAbsent(item, "castsShadowWhileStoodOn", true);
  setIfAbsent(item, "noShadowCastOn", {"doorLegs"});
  setIfAbsent(item, "shadowOffset", {{"x", -1}, {"z", 3}});
  setIfAbsent(item, "hintShadowDirections", {{{"x", -1}, {"y", 0}, {"z", 0}}});
  setIfAbsent(item, "noSoundPan", true);

  // A reference, so the fields set below end up in the item that is returned.
  json& s = item["state"];
  setIfAbsent(s, "box", {{"x", 1.5}, {"y", 2}, {"z", 3}, {"xd", 4}, {"yd", 5}, {"zd", 6}});
  setIfAbsent(s, "movedOrResizedOnProgression", 7);
  setIfAbsent(s, "expires", 1234.5);
  // Two entries instead of one, so that a reader or writer that keeps only one of them is caught.
  setIfAbsent(s, "stoodOnBy",
              frozenTypes.contains(type) ? json::object() : json{{"a", true}, {"b", true}});
  setIfAbsent(s, "disappearing", {{"on", "stand"}, {"byType", {"quib"}}});
  setIfAbsent(s, "switchedAtRoomTime", 55);
  setIfAbsent(s, "switchedSetting", "left");
  setIfAbsent(s, "stoodOnUntilRoomTime", 66);
  setIfAbsent(
      s, "actedOnAt",
      {{"roomTime", 77}, {"by", {{"quib", true}}}, {"actedInXY", true}, {"actedInZ", true}});
  setIfAbsent(s, "createdByEmitter", "e1");
  if (freeTypes.contains(type)) {
    // One movement names the item it came from and the other has null there, so both forms are
    // covered, along with the order of the list.
    setIfAbsent(s, "latentMovement",
                {{{"startAtRoomTime", 1},
                  {"endAtRoomTime", 2},
                  {"velocity", {{"x", 0.1}, {"y", 0}, {"z", 0}}},
                  {"fromStandingOn", "l1"}},
                 {{"startAtRoomTime", 3},
                  {"endAtRoomTime", 4},
                  {"velocity", {{"x", 0}, {"y", 0}, {"z", -1}}},
                  {"fromStandingOn", nullptr}}});
    setIfAbsent(s, "collidedWith", {{"roomTime", 88}, {"by", {{"w1", true}}}});
    setIfAbsent(s, "controlledWithJoystickAtRoomTime", 99);
    setIfAbsent(s, "standingOnItemId", "f1");
    setIfAbsent(s, "standingOnUntilRoomTime", 111);
    setIfAbsent(s, "previousStandingOnItemId", "b2");
  }
  if (carryHighlightTypes.contains(type)) {
    setIfAbsent(s, "wouldPickUpNext", true);
  }
  return item;
}

} // namespace

// The JSON is compared before the items are. A field lost in reading or in writing shows as a
// difference from the input, whereas comparing two items that had both lost it would show nothing.
TEST(SavedItems, EveryTypeAndFieldSurvivesTheRoundTrip) {
  const json fixture = readFixture("saved_items.json");
  std::set<std::string> types;
  for (const json& entry : fixture) {
    const json expected = withEveryCommonField(entry);
    const std::string id = expected["id"];
    types.insert(expected["type"].get<std::string>());

    const Item item = inPlayItemFromJson(expected);
    const json written = inPlayItemToJson(item);
    // The diff lists only the places that differ, which is easier to read than two whole items.
    EXPECT_EQ(written, expected) << id << " differs: " << json::diff(expected, written).dump(1);

    // Through the text form too, where infinities and never-times have to be spelled out.
    const Item reread = inPlayItemFromJson(json::parse(written.dump()));
    EXPECT_TRUE(reread == item) << id;
    // Nothing in the JSON says that the set is frozen, so reading has to restore that by itself.
    EXPECT_EQ(reread.state.stoodOnBy.frozen(),
              frozenTypes.contains(expected["type"].get<std::string>()))
        << id;
  }
  // The loop cannot notice a type that the fixture lacks, so the count does. A new in-play type
  // needs both a fixture entry and a higher number here.
  EXPECT_EQ(types.size(), 46u) << "the fixture should hold one item of every in-play type";
}

// JSON has no way to write infinity, so such values get a form of their own: unlimited lives
// become a word, and a time of minus infinity becomes null. A death that has not happened is a
// large negative integer instead.
TEST(SavedItems, UnlimitedCountsAndUnhappenedTimesAreSpelledOut) {
  Item dorl = makePlayable(ItemType::dorl, {0, 0, 0, 12, 12, 12}, {.infiniteLives = true});
  Item spring;
  spring.id = "sg";
  spring.type = ItemType::spring;
  spring.config = NoConfig{};
  spring.state = initialState(ItemType::spring, "sg", spring.config, {1, 2, 3, 12, 12, 12});
  // The carried spring is written as an item nested in Dorl's state, so comparing the whole of
  // Dorl below covers it too.
  dorl.stateAs<DorlState>().carrying = ValuePtr<Item>(spring);

  const json j = inPlayItemToJson(dorl);
  EXPECT_EQ(j["state"]["lives"], "infinite");
  EXPECT_EQ(j["state"]["carrying"]["id"], "sg");
  EXPECT_EQ(j["state"]["lastDiedAt"], -9007199254740991);
  // The number would compare equal as an integer or as a double, so its JSON type is checked
  // separately.
  EXPECT_TRUE(j["state"]["lastDiedAt"].is_number_integer());
  const Item back = inPlayItemFromJson(json::parse(j.dump()));
  EXPECT_TRUE(back == dorl);
  EXPECT_EQ(playableState(back)->lives, infiniteCount);

  Item monster;
  monster.id = "m";
  monster.type = ItemType::monster;
  monster.config = MonsterConfig{MonsterKind::dalek, "clockwise", "on", std::nullopt, std::nullopt};
  monster.state = initialState(monster.type, monster.id, monster.config, {});
  const json m = inPlayItemToJson(monster);
  // Reading must turn this null back into minus infinity; a zero would mean a real moment in the
  // game.
  EXPECT_TRUE(m["state"]["timeOfLastDirectionChange"].is_null());
  EXPECT_EQ(
      inPlayItemFromJson(json::parse(m.dump())).stateAs<MoverState>().timeOfLastDirectionChange,
      -std::numeric_limits<double>::infinity());
}

TEST(SavedItems, OlderSavesWithDirectionNamesReadAsVectors) {
  // The entry is picked by position, so adding items earlier in the fixture shifts it. The check
  // of the type below catches that.
  json item = readFixture("saved_items.json")[9]; // the conveyor
  ASSERT_EQ(item["type"], "conveyor");
  item["config"]["direction"] = "right";
  item["state"]["direction"] = "towardsLeft";
  // This entry does not pass through withEveryCommonField, so the box, without which an item is
  // refused, is set by hand.
  item["state"]["box"] = {{"x", 0}, {"y", 0}, {"z", 0}, {"xd", 16}, {"yd", 16}, {"zd", 12}};
  const Item conveyor = inPlayItemFromJson(item);
  EXPECT_EQ(conveyor.configAs<ConveyorConfig>().direction, (Xyz{-1, 0, 0}));
  EXPECT_EQ(conveyor.stateAs<ConveyorState>().direction, directionVector(Direction::towardsLeft));
}

// Each case spoils one field of an item that is otherwise complete. The first message in the chain
// gives the path to the field, with an index for a list, and the last one names the item, whose id
// is l.
TEST(SavedItems, BadSavesFailNamingTheField) {
  const json good = withEveryCommonField(readFixture("saved_items.json")[18]); // the lift
  ASSERT_EQ(good["type"], "lift");
  struct Case {
    const char* what;
    std::function<void(json&)> spoil;
    std::string message;
  };
  const Case cases[] = {
      {"text for a number", [](json& j) { j["state"]["top"] = "high"; },
       "state.top: expected a number, got \"high\""},
      {"bad box part", [](json& j) { j["state"]["box"]["zd"] = true; },
       "state.box.zd: expected a number, got true"},
      {"no box", [](json& j) { j["state"].erase("box"); }, "state.box is missing"},
      {"unknown type", [](json& j) { j["type"] = "dragon"; },
       "type: expected an item type, got \"dragon\""},
      {"list of the wrong things",
       [](json& j) {
         // The first entry is valid, so the message has to point at index 1 and not at the list as
         // a whole.
         j["noShadowCastOn"] = {"wall", 3};
       },
       "noShadowCastOn[1]: expected an item type, got 3"},
      {"bad direction", [](json& j) { j["hintShadowDirections"] = {"sideways"}; },
       "hintShadowDirections[0]: expected a direction, got \"sideways\""},
  };
  for (const auto& c : cases) {
    // A new copy for each case, so that the damage does not add up.
    json bad = good;
    c.spoil(bad);
    try {
      inPlayItemFromJson(bad);
      // ADD_FAILURE records the failure and carries on, so the remaining cases still run.
      ADD_FAILURE() << c.what << ": no error";
    } catch (const vrw::core::Error& e) {
      const auto chain = vrw::core::errorChain(e);
      EXPECT_EQ(chain.front(), c.message) << c.what;
      EXPECT_EQ(chain.back(), "could not read item l") << c.what;
    }
  }
  // A value that is not an object is refused, and so is an item that has nothing but a type.
  EXPECT_THROW(inPlayItemFromJson(json::array()), vrw::core::Error);
  EXPECT_THROW(inPlayItemFromJson(json{{"type", "ball"}}), vrw::core::Error);
}

TEST(SavedItems, PlayableActionsAreWrittenByName) {
  const std::pair<PlayableAction, const char*> actions[] = {{PlayableAction::idle, "idle"},
                                                            {PlayableAction::moving, "moving"},
                                                            {PlayableAction::jumping, "jumping"},
                                                            {PlayableAction::falling, "falling"},
                                                            {PlayableAction::death, "death"}};
  Item quib = makePlayable(ItemType::quib, {0, 0, 0, 12, 12, 12});
  for (const auto& [action, name] : actions) {
    quib.stateAs<QuibState>().action = action;
    const json j = inPlayItemToJson(quib);
    EXPECT_EQ(j["state"]["action"], name);
    std::string text;
    // The text writer must give the same document as inPlayItemToJson, so a field added to one
    // must also appear in the other. Parsing first makes the comparison independent of key order
    // and spacing.
    appendInPlayItemJson(text, quib);
    EXPECT_EQ(json::parse(text), j) << name;
    EXPECT_EQ(playableState(inPlayItemFromJson(j))->action, action);
    EXPECT_EQ(entryStateToJson(entryStateOf(quib))["action"], name);
  }

  json bad = inPlayItemToJson(quib);
  // An unknown name is refused with a list of the accepted ones; it does not fall back to some
  // default action.
  bad["state"]["action"] = "dancing";
  try {
    inPlayItemFromJson(bad);
    ADD_FAILURE() << "an unknown action was read";
  } catch (const vrw::core::Error& e) {
    EXPECT_EQ(vrw::core::errorChain(e).front(),
              "state.action: expected idle, moving, jumping, falling or death, got \"dancing\"");
  }
}

TEST(MergeIntoState, AppliesAPartialStateKeyByKey) {
  const json fixture = readFixture("saved_items.json");
  Item emitter = inPlayItemFromJson(withEveryCommonField(fixture[11]));
  ASSERT_EQ(emitter.type, ItemType::emitter);
  // Only the keys given here change. Null for expires leaves the item with no expiry, and a key
  // that is absent, such as quantityEmitted, keeps its value.
  mergeIntoState(emitter, {{"maximum", 0}, {"expires", nullptr}});
  EXPECT_EQ(emitter.stateAs<EmitterState>().maximum, 0);
  EXPECT_EQ(emitter.state.expires, std::nullopt);
  EXPECT_EQ(emitter.stateAs<EmitterState>().quantityEmitted, 3); // untouched

  // Copied after the successful merge, so the comparison shows what the failing one alone has
  // done.
  const Item before = emitter;
  EXPECT_THROW(mergeIntoState(emitter, {{"period", "often"}}), vrw::core::Error);
  EXPECT_TRUE(emitter == before) << "a failed merge leaves the item as it was";
}

// The optional teleporting part and one velocity are filled in, so the snapshot must carry nested
// values as well as plain ones. The last check goes through text, as a save would.
TEST(EntryState, SnapshotOfAPlayableRoundTrips) {
  Item quib = makePlayable(ItemType::quib, {16, 32, 0, 12, 12, 12});
  auto& p = quib.stateAs<QuibState>();
  p.facing = directionVector(Direction::left);
  p.teleporting = Teleporting{"in", "safari3", 40};
  p.jumped = true;
  p.jumpStartZ = 12;
  quib.state.vels.gravity = {0, 0, -0.5};
  const PlayableEntryState entry = entryStateOf(quib);
  EXPECT_EQ(entry.box, quib.state.box);
  EXPECT_EQ(entry.vels.gravity.z, -0.5);
  const json j = entryStateToJson(entry);
  EXPECT_EQ(j["teleporting"]["otherRoom"], "safari3");
  EXPECT_TRUE(j["vels"].contains("walking"));
  EXPECT_EQ(entryStateFromJson(json::parse(j.dump())), entry);
}
