/*
 * Defines what game actions do to the progress record, the saved games, the loading counter and
 * the debug flag, and how progress becomes JSON and is read back. addGameReducers registers the
 * reducers with the store, and the small action functions build the payloads that those reducers
 * take out again by type. A save is held as text in a shared record and parsed when its value is
 * asked for, so writing progress as text does not parse the reincarnation point inside it.
 */
#include "state/game_slices.hpp"

#include "core/error.hpp"
#include "state/json_text.hpp"
#include "state/start_parameters.hpp"
#include "state/store.hpp"

namespace vrw::state {

namespace {

using nlohmann::json;

// Two absent locators are the same, and an absent one differs from a present one. The version
// counts here, unlike in sameCampaign.
bool sameLocator(const std::optional<CampaignLocator>& a, const std::optional<CampaignLocator>& b) {
  if (!a || !b) {
    return a.has_value() == b.has_value();
  }
  return a->userId == b->userId && a->campaignName == b->campaignName && a->version == b->version;
}

// The one link between planet names and the flags in PlanetsLiberated. The crownCollected reducer,
// both writers and the reader walk this table, so a planet missing from it can't be liberated,
// written or read.
const std::vector<std::pair<std::string_view, bool PlanetsLiberated::*>>& planetMembers() {
  static const std::vector<std::pair<std::string_view, bool PlanetsLiberated::*>> m{
      {"roduvidodi", &PlanetsLiberated::roduvidodi},
      {"viduradez", &PlanetsLiberated::viduradez},
      {"zazudev", &PlanetsLiberated::zazudev},
      {"penitentiary", &PlanetsLiberated::penitentiary},
      {"safari", &PlanetsLiberated::safari},
  };
  return m;
}

// Entries that are false are kept, not dropped. `member` only serves the error text, as in
// "gameInPlay.scrollsRead.3 must be true or false".
std::map<std::string, bool> flagsFromJson(const json& j, const std::string& member) {
  if (!j.is_object()) {
    throw core::Error("gameInPlay." + member + " must be an object");
  }
  std::map<std::string, bool> flags;
  for (const auto& [k, v] : j.items()) {
    if (!v.is_boolean()) {
      throw core::Error("gameInPlay." + member + "." + k + " must be true or false");
    }
    flags[k] = v.get<bool>();
  }
  return flags;
}

ProgressRecord freshProgress(std::optional<CampaignLocator> locator) {
  ProgressRecord p;
  p.campaignLocator = std::move(locator);
  return p;
}

// T is always given explicitly by the callers, which lets a plain lambda convert to the
// std::function parameter; deduction from a lambda would fail.
template <class T>
void reduce(Store& store, std::string_view type, SliceMember<T> slice,
            std::function<void(T&, const Action&)> reducer) {
  store.addReducer<T>(type, slice, std::move(reducer));
}

void addProgressReducers(Store& store) {
  using S = GameInPlaySlice;
  const auto slice = &AppState::gameInPlay;
  reduce<S>(store, actionTypes::roomExplored, slice,
            [](S& s, const Action& a) { s.gameInPlay.roomsExplored[a.get<std::string>()] = true; });
  reduce<S>(store, actionTypes::reincarnationFishEaten, slice,
            [](S& s, const Action& a) { s.gameInPlay.reincarnationPoint = a.get<SavedGame>(); });
  // Replaces the whole record, so nothing of the earlier progress survives, and marks the game as
  // running without asking whether one already was.
  const auto restore = [](S& s, const Action& a) {
    s.gameInPlay = a.get<ProgressRecord>();
    s.gameRunning = true;
  };
  reduce<S>(store, actionTypes::gameRestoreFromSave, slice, restore);
  reduce<S>(store, actionTypes::savedGameLoadedOnAppLoad, slice, restore);
  reduce<S>(store, actionTypes::scrollRead, slice, [](S& s, const Action& a) {
    const auto& scroll = a.get<ScrollRead>();
    if (scroll.source == "manual" && scroll.page) {
      s.gameInPlay.scrollsRead[*scroll.page] = true;
    }
  });
  reduce<S>(store, actionTypes::crownCollected, slice, [](S& s, const Action& a) {
    const auto& planet = a.get<std::string>();
    for (const auto& [name, member] : planetMembers()) {
      if (name == planet) {
        s.gameInPlay.planetsLiberated.*member = true;
        return;
      }
    }
    // Reached only when no name in the table matched, since a match returns from the loop.
    throw core::Error("there is no planet called " + planet);
  });
  reduce<S>(store, actionTypes::characterReachesFreedom, slice, [](S& s, const Action& a) {
    s.gameInPlay.freeCharacters[a.get<std::string>()] = true;
  });
  reduce<S>(store, actionTypes::gameStarted, slice, [](S& s, const Action& a) {
    // The check comes before any change, so a refused start leaves the running game's progress
    // alone. gameOver or clearAllData must lower the flag before another start.
    if (s.gameRunning) {
      throw core::Error("game is already running");
    }
    s.gameRunning = true;
    s.gameInPlay = freshProgress(a.get<GameStarted>().campaignLocator);
  });
  reduce<S>(store, actionTypes::gameOver, slice, [](S& s, const Action&) {
    s.gameRunning = false;
    // Only the reincarnation point is dropped. The campaign locator has to stay, because the
    // gameOver listener in addGameReducers reads it to find the save to remove.
    s.gameInPlay.reincarnationPoint = nullptr;
  });
  reduce<S>(store, actionTypes::clearAllData, slice, [](S& s, const Action&) { s = {}; });
}

void addSavedGamesReducers(Store& store) {
  using S = SavedGamesSlice;
  const auto slice = &AppState::savedGames;
  reduce<S>(store, actionTypes::saveGameRecorded, slice, [](S& s, const Action& a) {
    const auto& p = a.get<SaveGameRecorded>();
    if (!p.save) {
      throw core::Error("saveGameRecorded needs a saved game");
    }
    // The key leaves out the version, so saving version 2 of a campaign replaces the save made
    // with version 1, while lastSavedCampaignLocator keeps the version just saved.
    s.saves[campaignKey(p.campaignLocator)] = p.save;
    s.lastSavedCampaignLocator = p.campaignLocator;
  });
  reduce<S>(store, actionTypes::savedGameRemoved, slice, [](S& s, const Action& a) {
    const auto& locator = a.get<CampaignLocator>();
    s.saves.erase(campaignKey(locator));
    // Erasing a save that isn't there does nothing. The last-saved locator is cleared only when it
    // names the removed campaign, so removing another campaign's save leaves it standing.
    if (s.lastSavedCampaignLocator && sameCampaign(*s.lastSavedCampaignLocator, locator)) {
      s.lastSavedCampaignLocator.reset();
    }
  });
  reduce<S>(store, actionTypes::clearAllData, slice, [](S& s, const Action&) { s = {}; });
}

void addSmallSliceReducers(Store& store, bool cheatsOn) {
  using L = AssetsLoadingSlice;
  reduce<L>(store, actionTypes::assetsLoadingStarted, &AppState::assetsLoading,
            [](L& s, const Action&) { ++s.count; });
  // The floor matters when clearAllData resets the count during a load: the finish that follows
  // finds 0 and leaves 0, not -1, which would hide the next load.
  reduce<L>(store, actionTypes::assetsLoadingFinished, &AppState::assetsLoading,
            [](L& s, const Action&) { s.count = std::max(0, s.count - 1); });
  reduce<L>(store, actionTypes::clearAllData, &AppState::assetsLoading,
            [](L& s, const Action&) { s = {}; });
  // Clearing returns the flag to its start parameter rather than to false.
  reduce<DebugSlice>(store, actionTypes::clearAllData, &AppState::debug,
                     [cheatsOn](DebugSlice& s, const Action&) { s.cheatsOn = cheatsOn; });
}

} // namespace

SavedGameRecord::SavedGameRecord(std::string text, std::optional<json> value)
    : text_(std::move(text)) {
  if (value) {
    // Uses up the once flag with the value already at hand, so value() never parses the text of a
    // record made this way.
    std::call_once(parsed_, [&] { value_ = std::move(*value); });
  }
}

const json& SavedGameRecord::value() const {
  // Threads asking at the same time wait for one parse. The returned reference lives as long as
  // the record, so the caller must hold on to its SavedGame.
  std::call_once(parsed_, [this] { value_ = json::parse(text_); });
  return value_;
}

SavedGame savedGameFromText(std::string text) {
  return std::make_shared<const SavedGameRecord>(std::move(text), std::nullopt);
}

SavedGame savedGameFromValue(json value) {
  // The text must be made first, because the next line moves the value away.
  std::string text = jsonText(value);
  return std::make_shared<const SavedGameRecord>(std::move(text), std::move(value));
}

bool sameSave(const SavedGame& a, const SavedGame& b) {
  // The pointer test settles a shared record, and two nulls, without comparing long texts; a null
  // and a save are never the same.
  return a == b || (a && b && a->text() == b->text());
}

bool ProgressRecord::operator==(const ProgressRecord& o) const {
  // Written out because a defaulted comparison would compare the reincarnation point by pointer,
  // making two equal saves read separately look different.
  return planetsLiberated == o.planetsLiberated && roomsExplored == o.roomsExplored &&
         scrollsRead == o.scrollsRead && sameSave(reincarnationPoint, o.reincarnationPoint) &&
         freeCharacters == o.freeCharacters && sameLocator(campaignLocator, o.campaignLocator);
}

// Saves compare by identity: a recorded save is never changed, so a new one is a change.
bool SavedGamesSlice::operator==(const SavedGamesSlice& o) const {
  return saves == o.saves && sameLocator(lastSavedCampaignLocator, o.lastSavedCampaignLocator);
}

GameMenusSlice initialGameMenus() {
  GameMenusSlice s;
  s.openMenus.push_back(MenuEntry{"mainMenu", false, json{{"isClosable", false}}, std::nullopt});
  return s;
}

std::string campaignKey(const CampaignLocator& locator) {
  // The JSON object sorts its members, so the order written here doesn't matter: user u1 and
  // campaign castle give {"campaignName":"castle","userId":"u1"}.
  return json{{"userId", locator.userId}, {"campaignName", locator.campaignName}}.dump();
}

bool sameCampaign(const CampaignLocator& a, const CampaignLocator& b) {
  return a.userId == b.userId && a.campaignName == b.campaignName;
}

json progressToJson(const ProgressRecord& p) {
  json planets = json::object();
  for (const auto& [name, member] : planetMembers()) {
    planets[std::string(name)] = p.planetsLiberated.*member;
  }
  json out = {{"planetsLiberated", planets},
              {"roomsExplored", p.roomsExplored},
              {"scrollsRead", p.scrollsRead},
              {"freeCharacters", p.freeCharacters}};
  if (p.reincarnationPoint) {
    out["reincarnationPoint"] = p.reincarnationPoint->value();
  }
  if (p.campaignLocator) {
    out["campaignLocator"] = world::locatorToJson(*p.campaignLocator);
  }
  return out;
}

std::string progressToText(const ProgressRecord& p) {
  // Members in the value's (sorted) order, each but the point written by the same writer.
  std::string out = "{";
  // The locator brings its own trailing comma and later members a leading one. This works because
  // freeCharacters is always written: with neither optional member the text starts
  // {"freeCharacters": and no comma is left over. A new member must go in at its sorted place.
  if (p.campaignLocator) {
    out += "\"campaignLocator\":";
    out += jsonText(world::locatorToJson(*p.campaignLocator));
    out += ',';
  }
  out += "\"freeCharacters\":";
  out += jsonText(json(p.freeCharacters));
  json planets = json::object();
  for (const auto& [name, member] : planetMembers()) {
    planets[std::string(name)] = p.planetsLiberated.*member;
  }
  out += ",\"planetsLiberated\":";
  out += jsonText(planets);
  if (p.reincarnationPoint) {
    out += ",\"reincarnationPoint\":";
    out += p.reincarnationPoint->text();
  }
  out += ",\"roomsExplored\":";
  out += jsonText(json(p.roomsExplored));
  out += ",\"scrollsRead\":";
  out += jsonText(json(p.scrollsRead));
  out += '}';
  return out;
}

ProgressRecord progressFromJson(const json& j) {
  if (!j.is_object()) {
    throw core::Error("a progress record must be an object, not " + j.dump());
  }
  ProgressRecord p;
  if (const auto planets = j.find("planetsLiberated"); planets != j.end()) {
    // All flags are checked to be booleans before the known planets are picked out, so an unknown
    // planet is ignored but an unknown one with a wrong type still fails.
    const auto flags = flagsFromJson(*planets, "planetsLiberated");
    for (const auto& [name, member] : planetMembers()) {
      if (const auto f = flags.find(std::string(name)); f != flags.end()) {
        p.planetsLiberated.*member = f->second;
      }
    }
  }
  for (auto [member, target] :
       {std::pair{"roomsExplored", &p.roomsExplored}, std::pair{"scrollsRead", &p.scrollsRead},
        std::pair{"freeCharacters", &p.freeCharacters}}) {
    if (const auto it = j.find(member); it != j.end()) {
      *target = flagsFromJson(*it, member);
    }
  }
  // Null counts as absent here and for the locator, whereas a null flag map fails. The point is
  // only checked to be an object; its own progress record is not read here.
  if (const auto r = j.find("reincarnationPoint"); r != j.end() && !r->is_null()) {
    if (!r->is_object()) {
      throw core::Error("gameInPlay.reincarnationPoint must be a saved game");
    }
    p.reincarnationPoint = savedGameFromValue(*r);
  }
  if (const auto l = j.find("campaignLocator"); l != j.end() && !l->is_null()) {
    p.campaignLocator = world::locatorFromJson(*l, "gameInPlay");
  }
  return p;
}

ProgressRecord progressOfSave(const json& save) {
  const auto it = save.is_object() ? save.find("gameInPlay") : save.end();
  if (it == save.end()) {
    throw core::Error("the saved game has no progress record");
  }
  return progressFromJson(*it);
}

// Each function's payload type must be kept in step with the type its reducer names in a.get, as
// nothing at compile time ties the two together.
Action roomExplored(std::string roomId) { return {actionTypes::roomExplored, std::move(roomId)}; }
Action reincarnationFishEaten(SavedGame save) {
  return {actionTypes::reincarnationFishEaten, std::move(save)};
}
Action gameRestoreFromSave(ProgressRecord progress) {
  return {actionTypes::gameRestoreFromSave, std::move(progress)};
}
Action scrollRead(ScrollRead scroll) { return {actionTypes::scrollRead, std::move(scroll)}; }
Action crownCollected(std::string planet) {
  return {actionTypes::crownCollected, std::move(planet)};
}
Action characterReachesFreedom(std::string character) {
  return {actionTypes::characterReachesFreedom, std::move(character)};
}
Action gameStarted(CampaignLocator locator, bool noShowCrowns) {
  return {actionTypes::gameStarted, GameStarted{std::move(locator), noShowCrowns}};
}
Action gameOver(bool reincarnationDeclined) {
  return {actionTypes::gameOver, GameOver{reincarnationDeclined}};
}
Action saveGameRecorded(SavedGame save, CampaignLocator locator) {
  return {actionTypes::saveGameRecorded, SaveGameRecorded{std::move(save), std::move(locator)}};
}
Action savedGameRemoved(CampaignLocator locator) {
  return {actionTypes::savedGameRemoved, std::move(locator)};
}
Action savedGameLoadedOnAppLoad(ProgressRecord progress) {
  return {actionTypes::savedGameLoadedOnAppLoad, std::move(progress)};
}
Action assetsLoadingStarted() { return Action(actionTypes::assetsLoadingStarted); }
Action assetsLoadingFinished() { return Action(actionTypes::assetsLoadingFinished); }
Action clearAllData() { return Action(actionTypes::clearAllData); }

SavedGame saveFor(const SavedGamesSlice& saves, const CampaignLocator& locator) {
  const auto it = saves.saves.find(campaignKey(locator));
  return it == saves.saves.end() ? nullptr : it->second;
}

void runLoadingCounted(Store& store, const std::function<void()>& work) {
  store.dispatch(assetsLoadingStarted());
  try {
    work();
  } catch (...) {
    store.dispatch(assetsLoadingFinished());
    throw;
  }
  // Stands outside the try, so that a failure in this dispatch isn't caught above and counted down
  // a second time.
  store.dispatch(assetsLoadingFinished());
}

void addGameReducers(Store& store, const StartParameters& start) {
  addProgressReducers(store);
  addSavedGamesReducers(store);
  addSmallSliceReducers(store, start.cheats);
  // A finished game leaves no save to continue.
  store.listen(ActionMatch::type(actionTypes::gameOver), [](const Action&, Store& s) {
    // Without a campaign there is nothing to remove. The locator is copied into the action before
    // the dispatch, so the reference into the state isn't needed while that state changes.
    if (const auto& locator = s.state().gameInPlay->gameInPlay.campaignLocator) {
      s.dispatch(savedGameRemoved(*locator));
    }
  });
}

} // namespace vrw::state
