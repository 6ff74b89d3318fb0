/*
 * Checks how store slices travel to and from key-value storage: the stored text, migration of
 * older data, batching, failed writes, damaged values and several writers sharing one storage.
 * Creating a Persistence restores the slices into its store; later dispatches queue changes, which
 * a background writer, flush() or destruction commits. Each slice is one key holding an object
 * whose members are themselves JSON texts, with the version under _persist. Writes are patches
 * onto whatever is stored at that moment, which is why the tests often open two stores at once or
 * reopen the storage to see the result.
 */
#include "storage/persistence.hpp"

#include "core/error.hpp"
#include "state/json_text.hpp"
#include "state/test_support.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <thread>

namespace vrw::storage {
namespace {

using namespace vrw::state;
using nlohmann::json;
using state::testing::CapturedLog;
using state::testing::original;
using state::testing::sampleSave;
using namespace std::chrono_literals;

// A store with its persistence, as the game opens them.
struct Opened {
  // Declared before the persistence so that it is destroyed after it, since the closing flush
  // still needs the store. Holding both by pointer keeps their addresses fixed when an Opened is
  // returned or moved.
  std::unique_ptr<Store> store;
  std::unique_ptr<Persistence> persistence;
};

// The default delay is far longer than a test should take, so writes happen when the test flushes
// or closes, not at some moment in between.
Opened open(KeyValueStorage& storage, std::chrono::milliseconds delay = 10s) {
  Opened o{createAppStore({}), nullptr};
  o.persistence = std::make_unique<Persistence>(*o.store, storage, PersistOptions{delay});
  return o;
}

// The stored object with every member's text parsed.
json storedMembers(KeyValueStorage& storage, std::string_view key) {
  // An absent key gives a JSON null, which a test can tell from a slice stored with no members.
  const auto text = storage.get(key);
  if (!text) {
    return nullptr;
  }
  json out = json::object();
  // Named because items() refers to the object it walks; a temporary could be destroyed before the
  // loop starts.
  const auto outer = json::parse(*text);
  for (const auto& [name, value] : outer.items()) {
    // Throws if a member is not a string, so every test that reads through here also checks the
    // double encoding. For example {"userSettings":"{\"gameSpeed\":2}"} comes back as
    // {"userSettings":{"gameSpeed":2}}.
    out[name] = json::parse(value.get<std::string>());
  }
  return out;
}

// The reference leads into the store's present state, so fetch it again after a dispatch.
const UserSettings& settingsOf(const Opened& o) {
  return o.store->state().userSettings->userSettings;
}

TEST(Persistence, WritesEachPersistedSliceInItsStoredForm) {
  MemoryStorage storage;
  auto o = open(storage);
  o.store->dispatch(setGameSpeed(1.5));
  // Sets a member of the settings slice that is meant for the running session; the check below
  // shows that it stays out of storage.
  o.store->dispatch(assignInputStart(InputAction::jump));
  o.store->dispatch(saveGameRecorded(sampleSave(original(), "r1"), original()));
  o.store->dispatch(setSpritesheetOverride("Pellish", "data:image/png;base64,AAAA"));
  o.persistence->flush();

  // One slice is compared character for character to pin the order of members and the escaping.
  // The others are compared after parsing.
  EXPECT_EQ(storage.get(spritesheetOverrideKey),
            R"({"overrides":"{\"Pellish\":\"data:image/png;base64,AAAA\"}",)"
            R"("_persist":"{\"version\":23,\"rehydrated\":true}"})");
  const auto settings = storedMembers(storage, userSettingsKey);
  EXPECT_EQ(settings["userSettings"]["gameSpeed"], 1.5);
  EXPECT_FALSE(settings.contains("assigningInput"));
  const auto saves = storedMembers(storage, savedGamesKey);
  EXPECT_EQ(saves["saves"][campaignKey(original())], sampleSave(original(), "r1")->value());
  // A save made from a value (as those read back from storage are) is stored as before.
  const std::string savesMember = json::parse(*storage.get(savedGamesKey))["saves"];
  // The campaign's saves are compared as text as well, since parsing would hide a change in how
  // they are written.
  EXPECT_EQ(savesMember,
            jsonText(json({{campaignKey(original()), sampleSave(original(), "r1")->value()}})));
  EXPECT_EQ(saves["lastSavedCampaignLocator"],
            json({{"userId", "@@original"}, {"campaignName", "original"}, {"version", -1}}));
  EXPECT_EQ(saves["_persist"], json({{"version", 23}, {"rehydrated", true}}));
}

TEST(Persistence, RestoresWhatWasWritten) {
  MemoryStorage storage;
  {
    auto o = open(storage);
    o.store->dispatch(toggleUserSetting("soundSettings.mute"));
    o.store->dispatch(keyAssignmentPresetApplied("WASD"));
    o.store->dispatch(saveGameRecorded(sampleSave(original(), "r7"), original()));
    o.store->dispatch(setSpritesheetOverride("Tessarel", "data:,"));
  } // closing flushes
  auto o = open(storage);
  // Takes the slice's name in the store, not its storage key.
  EXPECT_TRUE(o.persistence->restored("savedGames"));
  EXPECT_EQ(settingsOf(o).soundSettings.mute, true);
  // The preset's name is worked out from the restored key assignments, so this checks the
  // assignments themselves.
  EXPECT_EQ(currentPresetName(settingsOf(o).inputAssignment), "WASD");
  const auto save = saveFor(*o.store->state().savedGames, original());
  ASSERT_NE(save, nullptr);
  EXPECT_EQ(save->value(), sampleSave(original(), "r7")->value());
  EXPECT_EQ(o.store->state().spritesheetOverride->overrides.at("Tessarel"), "data:,");
}

// The reverse of storedMembers: turns each member into a text and adds _persist when a version is
// given. With {"a":1} and no version the result is {"a":"1"}, which stands for data written
// without any version.
std::string stored(const json& members, std::optional<int> version) {
  json outer = json::object();
  for (const auto& [name, value] : members.items()) {
    outer[name] = value.dump();
  }
  if (version) {
    outer["_persist"] = json{{"version", *version}, {"rehydrated", true}}.dump();
  }
  return outer.dump();
}

TEST(Persistence, MigratesOlderSettingsOnRestore) {
  struct Case {
    std::optional<int> version;
    bool migrated;
  };
  // Data below version 23, or with no version at all, is migrated. Version 23 is current and 30 is
  // newer, so both are read as they stand and the old flat name infiniteLivesPoke has no effect.
  for (const auto& c :
       {Case{22, true}, Case{std::nullopt, true}, Case{23, false}, Case{30, false}}) {
    SCOPED_TRACE(c.version ? std::to_string(*c.version) : "no _persist");
    MemoryStorage storage;
    storage.set(
        userSettingsKey,
        stored({{"userSettings", {{"infiniteLivesPoke", true}, {"gameSpeed", 2}}}}, c.version));
    auto o = open(storage);
    EXPECT_EQ(settingsOf(o).gameSpeed, 2);
    // The migration moves the flag to pokesEnabled.infiniteLives. Without it the setting stays
    // unset, which is not the same as false.
    EXPECT_EQ(settingsOf(o).pokesEnabled.infiniteLives,
              c.migrated ? std::optional(true) : std::nullopt);
  }
}

TEST(Persistence, MigratesOlderSavesOnRestore) {
  const json fromMenus = {{"roomsExplored", {{"menus", true}}}};
  const json fromPlay = {{"roomsExplored", {{"play", true}}}};
  // The saves show where the progress has been kept. In a it lies under the menus, in b it is in
  // both places and the one from play must win, and c already has the present form. After
  // migration the store wrapper is gone.
  const json saves = {
      {"a", {{"saveTime", 1}, {"store", {{"gameMenus", {{"gameInPlay", fromMenus}}}}}}},
      {"b",
       {{"saveTime", 2},
        {"store",
         {{"gameMenus", {{"gameInPlay", fromMenus}}},
          {"gameInPlay", {{"gameInPlay", fromPlay}}}}}}},
      {"c", {{"saveTime", 3}, {"gameInPlay", fromPlay}}},
  };
  MemoryStorage storage;
  storage.set(savedGamesKey, stored({{"saves", saves}}, 22));
  auto o = open(storage);
  const auto& restored = o.store->state().savedGames->saves;
  ASSERT_EQ(restored.size(), 3u);
  EXPECT_EQ(restored.at("a")->value(), json({{"saveTime", 1}, {"gameInPlay", fromMenus}}));
  EXPECT_EQ(restored.at("b")->value(), json({{"saveTime", 2}, {"gameInPlay", fromPlay}}));
  // A save already in the present form must pass through the migration unchanged, even though the
  // slice around it is marked as version 22.
  EXPECT_EQ(restored.at("c")->value(), saves["c"]);
}

TEST(Persistence, ConvertsTheOldCombinedKeyOnlyIntoAbsentKeys) {
  const json oldSaves = {{"saves", {{"k", {{"saveTime", 5}}}}},
                         {"lastSavedCampaignLocator", {{"userId", "u"}, {"campaignName", "c"}}}};
  const std::string persist = R"({"version":22,"rehydrated":true})";
  // The old key held both slices in one object, each member again a JSON text, with a single
  // _persist for all of them.
  const std::string old = json{
      {"savedGames", oldSaves.dump()},
      {"userSettings", json{{"infiniteDoughnutsPoke", true}}.dump()},
      {"_persist", persist}}.dump();
  {
    MemoryStorage storage;
    storage.set(oldCombinedKey, old);
    auto o = open(storage);
    EXPECT_EQ(storage.get(oldCombinedKey), std::nullopt);
    // The conversion keeps the old version number in the new key. Were it marked 23 here, the
    // restore that follows would skip the migration and the old poke setting would be lost.
    EXPECT_EQ(storedMembers(storage, savedGamesKey)["_persist"]["version"], 22);
    EXPECT_EQ(o.store->state().savedGames->saves.at("k")->value().at("saveTime"), 5);
    EXPECT_EQ(o.store->state().savedGames->lastSavedCampaignLocator->userId, "u");
    EXPECT_EQ(settingsOf(o).pokesEnabled.infiniteDoughnuts, true) << "migrated from 22 too";
  }
  {
    MemoryStorage storage;
    storage.set(oldCombinedKey, old);
    // The settings already have a key of their own, so the old combined settings must be dropped
    // and not merged in, while the saves, which have none, are still converted.
    storage.set(userSettingsKey, stored({{"userSettings", {{"showFps", true}}}}, 23));
    auto o = open(storage);
    EXPECT_EQ(storage.get(oldCombinedKey), std::nullopt);
    EXPECT_EQ(settingsOf(o).showFps, true);
    // Unset, because the old doughnut flag belonged to the part that was passed over.
    EXPECT_EQ(settingsOf(o).pokesEnabled.infiniteDoughnuts, std::nullopt);
    EXPECT_EQ(o.store->state().savedGames->saves.size(), 1u);
  }
  // The first text is not JSON at all; the second is, but neither of its members can be used. In
  // both cases the old key is removed and nothing is written in its place.
  for (const char* broken : {"not json", R"({"savedGames": "{broken", "userSettings": 7})"}) {
    MemoryStorage storage;
    storage.set(oldCombinedKey, broken);
    auto o = open(storage);
    EXPECT_EQ(storage.keys(), std::vector<std::string>{}) << broken;
  }
  {
    MemoryStorage storage; // old saves without a saves member still give an object
    storage.set(oldCombinedKey, json{{"savedGames", "{}"}}.dump());
    auto o = open(storage);
    // There is no _persist in the result, since the old value had none to carry over.
    EXPECT_EQ(json::parse(*storage.get(savedGamesKey)), json({{"saves", "{}"}}));
  }
}

TEST(Persistence, AnUnreadableSliceStartsFromItsInitialStateAlone) {
  const std::vector<std::pair<const char*, std::string>> broken{
      {"not JSON", "{{{"},
      {"a member that is not a text", R"({"userSettings": {"gameSpeed": 2}})"},
      {"nesting too deep", std::string(100000, '[')},
  };
  for (const auto& [what, text] : broken) {
    SCOPED_TRACE(what);
    MemoryStorage storage;
    storage.set(userSettingsKey, text);
    // A sound slice beside the broken one shows that the failure does not spread.
    storage.set(savedGamesKey, stored({{"saves", {{"k", {{"saveTime", 1}}}}}}, 23));
    CapturedLog log;
    auto o = open(storage);
    EXPECT_EQ(settingsOf(o), UserSettings{});
    EXPECT_TRUE(log.contains("could not restore userSettings"))
        << ::testing::PrintToString(log.lines);
    EXPECT_EQ(o.store->state().savedGames->saves.size(), 1u);
    // Later changes are written as usual.
    o.store->dispatch(setGameSpeed(2));
    o.persistence->flush();
    EXPECT_EQ(storedMembers(storage, userSettingsKey)["userSettings"]["gameSpeed"], 2);
  }
}

TEST(Persistence, WritesAreQueuedAndBatchedUntilFlushed) {
  MemoryStorage storage;
  // An hour's delay keeps the background writer out of the count.
  auto o = open(storage, 1h);
  // Taken after opening, so that a write made while opening would not be counted.
  const int before = storage.writeCount();
  for (double speed : {1.0, 1.5, 2.0}) {
    o.store->dispatch(setGameSpeed(speed));
    o.store->dispatch(saveGameRecorded(sampleSave(original(), "r"), original()));
  }
  EXPECT_EQ(storage.writeCount(), before) << "nothing written while the change is made";
  o.persistence->flush();
  // Six changes over two slices become a single write, and the settings keep the last speed, 2.
  EXPECT_EQ(storage.writeCount(), before + 1);
  EXPECT_EQ(storedMembers(storage, userSettingsKey)["userSettings"]["gameSpeed"], 2);
  o.persistence->flush();
  EXPECT_EQ(storage.writeCount(), before + 1) << "nothing left to write";
}

TEST(Persistence, TheWriterCommitsShortlyAfterAChange) {
  MemoryStorage storage;
  auto o = open(storage, 5ms);
  o.store->dispatch(setGameSpeed(2));
  // Polls for at most 500 times 10 ms, about 5 seconds, and stops as soon as the key appears, so a
  // slow machine has time and a fast one does not wait.
  for (int i = 0; i < 500 && !storage.get(userSettingsKey); ++i) {
    std::this_thread::sleep_for(10ms);
  }
  EXPECT_EQ(storedMembers(storage, userSettingsKey)["userSettings"]["gameSpeed"], 2);
}

TEST(Persistence, AMemberThatCannotBeWrittenIsLeftOut) {
  MemoryStorage storage;
  auto o = open(storage);
  CapturedLog log;
  // The byte 0xff is not valid UTF-8, so the JSON library refuses to turn this text into output.
  o.store->dispatch(setSpritesheetOverride("Pellish", "data:\xff"));
  o.persistence->flush();
  EXPECT_TRUE(log.contains("could not store overrides"));
  // The slice is still written with its version, leaving out just the member that failed.
  EXPECT_EQ(storedMembers(storage, spritesheetOverrideKey),
            json({{"_persist", {{"version", 23}, {"rehydrated", true}}}}));
}

TEST(Persistence, ClearingAllDataLeavesNothingButRemoteCampaigns) {
  MemoryStorage storage;
  // A key that belongs to no slice, to show that clearing leaves it alone.
  storage.set("campaign/{\"campaignName\":\"x\"}", "{}");
  {
    auto o = open(storage);
    o.store->dispatch(setGameSpeed(2));
    o.store->dispatch(saveGameRecorded(sampleSave(original(), "r"), original()));
    o.store->dispatch(setSpritesheetOverride("Tessarel", "data:,"));
    o.persistence->flush();
    auto other = open(storage); // another process's changes go too
    other.store->dispatch(toggleUserSetting("soundSettings.mute"));
    other.store->dispatch(saveGameRecorded(sampleSave({"u", "c", 1}, "r"), {"u", "c", 1}));
    // Flushed before the clearing, so this store has nothing pending that could bring its save
    // back when the block ends.
    other.persistence->flush();
    o.store->dispatch(clearAllData());
  }
  // The three empty groups remain because the cleared settings are written out as an initial state
  // instead of the key being deleted.
  EXPECT_EQ(storedMembers(storage, userSettingsKey)["userSettings"],
            json::parse(R"({"displaySettings":{},"pokesEnabled":{},"soundSettings":{}})"))
      << "written in the reset form";
  auto o = open(storage);
  EXPECT_EQ(settingsOf(o), UserSettings{});
  EXPECT_TRUE(o.store->state().savedGames->saves.empty());
  EXPECT_FALSE(o.store->state().savedGames->lastSavedCampaignLocator);
  EXPECT_TRUE(o.store->state().spritesheetOverride->overrides.empty());
  EXPECT_EQ(storage.get("campaign/{\"campaignName\":\"x\"}"), "{}");
}

// Refuses writes while told to, like a full disk.
class FlakyStorage : public MemoryStorage {
public:
  bool failing = false;
  void transact(const StorageTransaction& transaction) override {
    // Throws before the base class is reached, so a refused transaction changes nothing and is not
    // half applied.
    if (failing) {
      throw core::Error("disk full");
    }
    MemoryStorage::transact(transaction);
  }
};

TEST(Persistence, AFailedWriteIsKeptForTheNextOne) {
  FlakyStorage storage;
  auto o = open(storage);
  storage.failing = true;
  o.store->dispatch(setGameSpeed(2));
  // The flush reports the failure but must keep the queued change, because the speed is not
  // dispatched again below.
  EXPECT_THROW(o.persistence->flush(), core::Error);
  storage.failing = false;
  // Changes a different slice, so the speed can reach storage in the next flush only if it was
  // still queued from the failed one.
  o.store->dispatch(saveGameRecorded(sampleSave(original(), "r"), original()));
  o.persistence->flush();
  EXPECT_EQ(storedMembers(storage, userSettingsKey)["userSettings"]["gameSpeed"], 2);
  EXPECT_FALSE(storedMembers(storage, savedGamesKey).is_null());
}

TEST(Persistence, TwoWritersKeepEachOthersSettingsAndSaves) {
  MemoryStorage storage;
  const CampaignLocator other{"someone", "elsewhere", 3};
  // Both start from the same stored state, as a game and the settings command would.
  auto a = open(storage);
  // Opened before the first store writes anything, so its own copy lacks all of those changes.
  // Writing that copy out whole would erase them.
  auto b = open(storage);
  a.store->dispatch(setGameSpeed(2));
  a.store->dispatch(saveGameRecorded(sampleSave(original(), "ra"), original()));
  a.store->dispatch(setSpritesheetOverride("Pellish", "data:,a"));
  a.persistence->flush();
  b.store->dispatch(toggleUserSetting("soundSettings.mute"));
  b.store->dispatch(toggleUserSetting("displaySettings.crtFilter"));
  b.store->dispatch(saveGameRecorded(sampleSave(other, "rb"), other));
  b.store->dispatch(setSpritesheetOverride("Tessarel", "data:,b"));
  b.persistence->flush();
  // The first store has not seen the second one's settings. This flush must therefore add
  // showSubrooms alone and leave crtFilter, in the same group, as the other writer stored it.
  a.store->dispatch(toggleUserSetting("displaySettings.showSubrooms"));
  a.persistence->flush();

  auto c = open(storage);
  const UserSettings& s = settingsOf(c);
  EXPECT_EQ(s.gameSpeed, 2);
  EXPECT_EQ(s.soundSettings.mute, true);
  EXPECT_EQ(s.displaySettings.crtFilter, true);
  EXPECT_EQ(s.displaySettings.showSubrooms, true);
  const auto& saves = *c.store->state().savedGames;
  ASSERT_NE(saveFor(saves, original()), nullptr);
  ASSERT_NE(saveFor(saves, other), nullptr);
  EXPECT_EQ(saveFor(saves, other)->value(), sampleSave(other, "rb")->value());
  // The second store saved last. The first store's later flush changed a setting, so it must not
  // put its own older locator back.
  EXPECT_EQ(campaignKey(*saves.lastSavedCampaignLocator), campaignKey(other));
  EXPECT_EQ(c.store->state().spritesheetOverride->overrides.size(), 2u);

  // Removing one's own save, or a setting, leaves the other's alone.
  a.store->dispatch(savedGameRemoved(original()));
  // A removal has to travel as a change too: leaving the member out of a patch would keep the
  // stored speed of 2.
  a.store->dispatch(userSettingReset("gameSpeed"));
  a.persistence->flush();
  auto d = open(storage);
  EXPECT_EQ(saveFor(*d.store->state().savedGames, original()), nullptr);
  EXPECT_NE(saveFor(*d.store->state().savedGames, other), nullptr);
  EXPECT_EQ(settingsOf(d).gameSpeed, std::nullopt);
  EXPECT_EQ(settingsOf(d).soundSettings.mute, true);
}

TEST(Persistence, ABadSettingOrSaveCostsOnlyItselfAndStaysStored) {
  MemoryStorage storage;
  // Three kinds of trouble stand next to good values: a speed out of range, a setting this version
  // does not know, and a mute that is not a boolean inside a group whose other member is fine.
  storage.set(userSettingsKey,
              stored({{"userSettings",
                       {{"gameSpeed", 1e9},
                        {"showFps", true},
                        {"futureSetting", {{"x", 1}}},
                        {"soundSettings", {{"mute", "loud"}, {"noFootsteps", true}}}}}},
                     23));
  const json saves = {{"good", sampleSave(original(), "r")->value()}, {"bad", 7}};
  storage.set(savedGamesKey, stored({{"saves", saves}, {"lastSavedCampaignLocator", 5}}, 23));
  CapturedLog log;
  auto o = open(storage);
  // Built from the defaults, so the rejected speed and mute must be unset, not clamped or
  // converted.
  UserSettings kept;
  kept.showFps = true;
  kept.soundSettings.noFootsteps = true;
  EXPECT_EQ(settingsOf(o), kept);
  EXPECT_EQ(o.store->state().savedGames->saves.size(), 1u);
  EXPECT_TRUE(o.store->state().savedGames->saves.contains("good"));
  // Each rejected value is named in the log, down to the member within its group, so a player can
  // find it.
  for (const char* what : {"user setting gameSpeed", "user setting soundSettings.mute",
                           "the save bad", "lastSavedCampaignLocator"}) {
    EXPECT_TRUE(log.contains(what)) << what << "\n" << ::testing::PrintToString(log.lines);
  }

  // A change elsewhere writes over none of them: a newer version can still read its own.
  o.store->dispatch(toggleUserSetting("soundSettings.noFootsteps"));
  o.store->dispatch(saveGameRecorded(sampleSave(original(), "r2"), original()));
  o.persistence->flush();
  const auto settings = storedMembers(storage, userSettingsKey)["userSettings"];
  EXPECT_EQ(settings["gameSpeed"], 1e9);
  EXPECT_EQ(settings["futureSetting"], json({{"x", 1}}));
  // The toggle turns noFootsteps from true to false within the same group as the bad mute. That
  // mute survives only because the patch goes down to single members instead of replacing the
  // group.
  EXPECT_EQ(settings["soundSettings"], json({{"mute", "loud"}, {"noFootsteps", false}}));
  const auto savedGames = storedMembers(storage, savedGamesKey);
  EXPECT_EQ(savedGames["saves"]["bad"], 7);
  // The new save goes under its campaign's key, so the one stored as good is a different entry and
  // stays as it was.
  EXPECT_EQ(savedGames["saves"]["good"], saves["good"]);
  EXPECT_TRUE(savedGames["saves"].contains(campaignKey(original())));
}

TEST(Persistence, AStoredValueThatCannotBeReadIsKeptAsideWhenWrittenOver) {
  // The value fails at a different depth each time: the outer text is not JSON, then a member is
  // not a text, then the member's text parses but is a number where an object is needed.
  for (const std::string& broken : {std::string("{{{"), std::string(R"({"userSettings": 3})"),
                                    stored({{"userSettings", 3}}, 23)}) {
    SCOPED_TRACE(broken);
    MemoryStorage storage;
    storage.set(userSettingsKey, broken);
    CapturedLog log;
    auto o = open(storage);
    o.store->dispatch(setGameSpeed(2));
    o.persistence->flush();
    EXPECT_EQ(storedMembers(storage, userSettingsKey)["userSettings"]["gameSpeed"], 2);
    // There is nothing here to patch, so the new value replaces the old one, and the old text is
    // kept exactly under the prefixed key.
    EXPECT_EQ(storage.get(std::string("unreadable:") + std::string(userSettingsKey)), broken);
    o.store->dispatch(setGameSpeed(1));
    o.persistence->flush();
    // After the first write the stored value can be read, so the second write patches it and makes
    // no further copy. The two keys are the settings and the text set aside.
    EXPECT_EQ(storage.keys().size(), 2u) << "set aside once";
  }
}

TEST(Persistence, StorageThatCannotBeWrittenIsReadAndNeverWritten) {
  // Says that it is not writable but still accepts set(), so the test can fill it and then count
  // any write that Persistence should have held back.
  class ReadOnly : public MemoryStorage {
  public:
    bool writable() const override { return false; }
  };
  ReadOnly storage;
  storage.set(userSettingsKey, stored({{"userSettings", {{"showFps", true}}}}, 23));
  // Counted after the filling, so the comparison at the end covers just what the persistence did.
  const int writes = storage.writeCount();
  {
    CapturedLog log;
    // The short delay gives the background writer a chance to run as well, so the count covers
    // more than the explicit flush.
    auto o = open(storage, 1ms);
    EXPECT_EQ(settingsOf(o).showFps, true);
    o.store->dispatch(setGameSpeed(2));
    o.persistence->flush();
    EXPECT_TRUE(log.lines.empty()) << ::testing::PrintToString(log.lines);
  }
  EXPECT_EQ(storage.writeCount(), writes);
}

TEST(SlicePatch, SplitsAnObjectIntoItsMembersTexts) {
  using Members = std::map<std::string, std::string>;
  EXPECT_EQ(splitObject(R"( {"a":1, "b" : {"c":[1,"}"]},"d":"x\"y","\u00e9":null} )"),
            (Members{{"a", "1"}, {"b", R"({"c":[1,"}"]})"}, {"d", R"("x\"y")"}, {"é", "null"}}));
  EXPECT_EQ(splitObject(" { } "), Members{});
  // An array, a trailing comma, a missing colon, a bracket closed by the wrong kind, text after
  // the end and empty input each give no result at all, not the members read so far.
  for (const char* bad : {"[1]", R"({"a":1,})", R"({"a" 1})", R"({"a":[1})", R"({"a":1} x)", ""}) {
    EXPECT_EQ(splitObject(bad), std::nullopt) << bad;
  }
}

TEST(Persistence, AWriteKeepsWhatAnotherWriterEscapedDifferently) {
  // Escapes our writer never makes, but another program or a hand edit may.
  MemoryStorage storage;
  storage.set(userSettingsKey, R"({"userSettings":"{\u0022showFps\u0022:true,)"
                               R"(\"future\":\"\\u00e9\\ud83d\\ude00\\n\",)"
                               R"(\"also\":\"\u00e9\ud83d\ude00\\t\"}",)"
                               R"("_persist":"{\"version\":23}"})");
  auto o = open(storage);
  EXPECT_EQ(settingsOf(o).showFps, true);
  // Changes an unrelated setting, so that the slice is patched and the foreign members have to be
  // carried through the write.
  o.store->dispatch(toggleUserSetting("soundSettings.mute"));
  o.persistence->flush();
  const auto settings = storedMembers(storage, userSettingsKey)["userSettings"];
  EXPECT_EQ(settings["showFps"], true);
  EXPECT_EQ(settings["soundSettings"]["mute"], true);
  // The expected values are compared after parsing, so the writer may escape these characters in
  // its own way as long as they mean the same.
  EXPECT_EQ(settings["future"], "\u00e9\U0001F600\n");
  EXPECT_EQ(settings["also"], "\u00e9\U0001F600\t");
}

} // namespace
} // namespace vrw::storage
