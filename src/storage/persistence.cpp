#include "storage/persistence.hpp"

#include "core/error.hpp"
#include "core/log.hpp"
#include "state/json_text.hpp"

#include <nlohmann/json.hpp>
#include <utility>

namespace vrw::storage {

using namespace vrw::state;

namespace {

using nlohmann::json;
using nlohmann::ordered_json;

// The text of {"version": 23, "rehydrated": true}, members in that order, quoted.
const std::string quotedPersistText = R"({\"version\":23,\"rehydrated\":true})";

// Stored texts are ours, but a damaged one must not take the stack with it: parsing, copying
// and printing JSON recurse once per level.
constexpr int maxStoredDepth = 256;

json parseStored(std::string_view text) {
  int depth = 0;
  bool inString = false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (inString) {
      if (c == '\\') {
        ++i;
      } else if (c == '"') {
        inString = false;
      }
    } else if (c == '"') {
      inString = true;
    } else if ((c == '[' || c == '{') && ++depth > maxStoredDepth) {
      throw core::Error("stored value nests too deeply");
    } else if (c == ']' || c == '}') {
      --depth;
    }
  }
  return json::parse(text);
}

json* findObject(json& parent, const char* member) {
  if (!parent.is_object()) {
    return nullptr;
  }
  const auto it = parent.find(member);
  return it != parent.end() && it->is_object() ? &*it : nullptr;
}

// Version 23 moved the two pokes into pokesEnabled.
void migrateUserSettings(json& members) {
  json* settings = findObject(members, "userSettings");
  if (!settings) {
    return;
  }
  json pokes = json::object();
  for (const auto& [from, to] : {std::pair{"infiniteLivesPoke", "infiniteLives"},
                                 std::pair{"infiniteDoughnutsPoke", "infiniteDoughnuts"}}) {
    if (const auto it = settings->find(from); it != settings->end()) {
      pokes[to] = *it;
      settings->erase(it);
    }
  }
  (*settings)["pokesEnabled"] = std::move(pokes);
}

// Version 23 took the progress record out of the copy of the whole store older saves held.
void migrateSavedGames(json& members) {
  json* saves = findObject(members, "saves");
  if (!saves) {
    return;
  }
  for (auto& [key, save] : saves->items()) {
    json* store = findObject(save, "store");
    if (!store) {
      continue;
    }
    const json* progress = nullptr;
    if (json* inPlay = findObject(*store, "gameInPlay"); inPlay && inPlay->contains("gameInPlay")) {
      progress = &(*inPlay)["gameInPlay"];
    } else if (json* menus = findObject(*store, "gameMenus");
               menus && menus->contains("gameInPlay")) {
      progress = &(*menus)["gameInPlay"];
    }
    if (progress) {
      json moved = *progress;
      save["gameInPlay"] = std::move(moved);
      save.erase("store");
    }
  }
}

int versionOf(const json& persist) {
  if (persist.is_object()) {
    if (const auto v = persist.find("version"); v != persist.end() && v->is_number()) {
      return v->get<int>();
    }
  }
  return -1;
}

} // namespace

// Saves never change once recorded, so each one's text is made once and reused while it is
// kept: recording a save in one campaign does not write out the others again.
class SaveTexts {
public:
  std::string savesText(const std::map<std::string, SavedGame>& saves) {
    std::lock_guard lock(mutex_);
    std::erase_if(texts_, [](const auto& t) { return t.second.first.expired(); });
    // The same text as writing the whole map at once, without copying the saves into one value.
    std::string text = "{";
    for (const auto& [key, save] : saves) {
      if (text.size() > 1) {
        text += ',';
      }
      appendQuotedJsonText(text, key);
      text += ':';
      text += textOf(save);
    }
    return text + "}";
  }

private:
  const std::string& textOf(const SavedGame& save) {
    auto& entry = texts_[save.get()];
    if (entry.first.expired()) {
      entry = {save, save ? quotedText(save->text()) : "null"};
    }
    return entry.second;
  }

  std::mutex mutex_;
  std::map<const SavedGameRecord*, std::pair<std::weak_ptr<const SavedGameRecord>, std::string>>
      texts_;
};

namespace {} // namespace

std::string storedText(const std::vector<MemberText>& members) {
  std::string out = "{";
  for (const auto& [name, make] : members) {
    try {
      const auto text = make();
      appendJsonString(out, name);
      out += ":\"";
      out += text;
      out += "\",";
    } catch (...) {
      core::logError("could not store " + name +
                     ", leaving it out: " + core::formatErrorChain(std::current_exception()));
    }
  }
  return out + "\"_persist\":\"" + quotedPersistText + "\"}";
}

void convertOldLayout(KeyValueStorage& storage) {
  const auto old = storage.get(oldCombinedKey);
  if (!old) {
    return;
  }
  std::vector<StorageChange> changes;
  try {
    const json outer = parseStored(*old);
    const auto persist = outer.find("_persist");
    const auto withPersist = [&](ordered_json& out) {
      if (persist != outer.end()) {
        out["_persist"] = *persist;
      }
    };
    const auto text = [&](const char* member) -> const json* {
      const auto it = outer.find(member);
      return it != outer.end() && it->is_string() ? &*it : nullptr;
    };
    if (const json* saved = text("savedGames"); saved && !storage.get(savedGamesKey)) {
      try {
        const json slice = parseStored(saved->get<std::string>());
        ordered_json out;
        const auto saves = slice.find("saves");
        out["saves"] = (saves != slice.end() ? *saves : json::object()).dump();
        withPersist(out);
        if (const auto l = slice.find("lastSavedCampaignLocator");
            l != slice.end() && !l->is_null()) {
          out["lastSavedCampaignLocator"] = l->dump();
        }
        changes.push_back({std::string(savedGamesKey), out.dump()});
      } catch (const std::exception&) {
        // unreadable old saves are dropped with the old key
      }
    }
    if (const json* settings = text("userSettings"); settings && !storage.get(userSettingsKey)) {
      ordered_json out;
      out["userSettings"] = *settings;
      withPersist(out);
      changes.push_back({std::string(userSettingsKey), out.dump()});
    }
  } catch (const std::exception&) {
    // an unreadable old key is simply removed
  }
  changes.push_back({std::string(oldCombinedKey), std::nullopt});
  storage.write(changes);
}

void migrateMembers(std::string_view slice, json& members, int storedVersion) {
  if (storedVersion >= 23) {
    return;
  }
  if (slice == "userSettings") {
    migrateUserSettings(members);
  } else if (slice == "savedGames") {
    migrateSavedGames(members);
  }
}

PersistQueue::PersistQueue(KeyValueStorage& storage, std::chrono::milliseconds delay)
    : storage_(storage), delay_(delay), writer_([this] { run(); }) {}

PersistQueue::~PersistQueue() {
  {
    std::lock_guard lock(queueMutex_);
    stopping_ = true;
  }
  wake_.notify_all();
  writer_.join();
  try {
    flush();
  } catch (...) {
    core::logError("could not write settings and saves on the way out: " +
                   core::formatErrorChain(std::current_exception()));
  }
}

void PersistQueue::enqueue(std::string key, Render render, std::shared_ptr<const void> retired) {
  {
    std::lock_guard lock(queueMutex_);
    auto& p = pending_[std::move(key)];
    if (p.render) { // superseded, but what it refers to is released by the writer too
      p.retired.push_back(std::make_shared<const Render>(std::move(p.render)));
    }
    p.render = std::move(render);
    p.retired.push_back(std::move(retired));
  }
  wake_.notify_all();
}

void PersistQueue::flush() {
  std::lock_guard lock(writeMutex_);
  writeBatch();
}

void PersistQueue::run() {
  std::unique_lock queue(queueMutex_);
  while (true) {
    wake_.wait(queue, [this] { return stopping_ || !pending_.empty(); });
    // Changes made in quick succession join one batch.
    if (stopping_ || wake_.wait_for(queue, delay_, [this] { return stopping_; })) {
      return; // the destructor writes the rest
    }
    queue.unlock();
    try {
      std::lock_guard write(writeMutex_);
      writeBatch();
    } catch (...) {
      core::logError("could not write settings and saves, will retry with the next change: " +
                     core::formatErrorChain(std::current_exception()));
    }
    queue.lock();
  }
}

void PersistQueue::writeBatch() {
  std::map<std::string, Pending> batch;
  {
    std::lock_guard lock(queueMutex_);
    batch = std::move(failed_);
    failed_.clear();
    for (auto& [key, p] : pending_) {
      auto& b = batch[key];
      b.retired.insert(b.retired.end(), p.retired.begin(), p.retired.end());
      b.render = std::move(p.render);
    }
    pending_.clear();
  }
  if (batch.empty()) {
    return;
  }
  std::vector<StorageChange> changes;
  for (const auto& [key, p] : batch) {
    try {
      changes.push_back({key, p.render()});
    } catch (...) {
      core::logError("could not prepare " + key +
                     " for storage: " + core::formatErrorChain(std::current_exception()));
    }
  }
  try {
    storage_.write(changes);
  } catch (...) {
    std::lock_guard lock(queueMutex_);
    for (auto& [key, p] : batch) {
      if (!pending_.contains(key)) {
        failed_.insert_or_assign(key, std::move(p));
      }
    }
    throw;
  }
}

namespace {

template <class T>
std::function<std::shared_ptr<const void>(const AppState&)> identityOf(SliceMember<T> slice) {
  return [slice](const AppState& s) -> std::shared_ptr<const void> { return s.*slice; };
}

std::string savedGamesText(const SavedGamesSlice& slice, SaveTexts& texts) {
  std::vector<MemberText> members{{"saves", [&] { return texts.savesText(slice.saves); }}};
  if (slice.lastSavedCampaignLocator) {
    members.push_back(
        {"lastSavedCampaignLocator",
         [&] { return quotedJsonText(world::locatorToJson(*slice.lastSavedCampaignLocator)); }});
  }
  return storedText(members);
}

} // namespace

struct Persistence::Tracked {
  std::string slice;
  std::string key;
  std::function<std::shared_ptr<const void>(const AppState&)> identity;
  std::function<PersistQueue::Render(const AppState&)> render;
  bool restored = false;
  std::shared_ptr<const void> lastQueued = nullptr; // kept: not freed on the game thread
};

Persistence::Persistence(Store& store, KeyValueStorage& storage, PersistOptions options)
    : store_(store), storage_(storage), saveTexts_(std::make_shared<SaveTexts>()),
      queue_(storage, options.writeDelay) {
  slices_.push_back(
      {"userSettings", std::string(userSettingsKey), identityOf(&AppState::userSettings),
       [](const AppState& s) -> PersistQueue::Render {
         return [slice = s.userSettings] {
           return storedText({{"userSettings", [&] {
                                 return quotedJsonText(userSettingsToJson(slice->userSettings));
                               }}});
         };
       }});
  slices_.push_back({"savedGames", std::string(savedGamesKey), identityOf(&AppState::savedGames),
                     [texts = saveTexts_](const AppState& s) -> PersistQueue::Render {
                       return
                           [slice = s.savedGames, texts] { return savedGamesText(*slice, *texts); };
                     }});
  slices_.push_back(
      {"spritesheetOverride", std::string(spritesheetOverrideKey),
       identityOf(&AppState::spritesheetOverride), [](const AppState& s) -> PersistQueue::Render {
         return [slice = s.spritesheetOverride] {
           return storedText(
               {{"overrides", [&] { return quotedJsonText(json(slice->overrides)); }}});
         };
       }});
  convertOldLayout(storage_);
  for (auto& slice : slices_) {
    restore(slice);
  }
  listener_ = store_.listen(ActionMatch::any(), [this](const Action&, Store&) { onAction(); });
}

Persistence::~Persistence() {
  store_.unlisten(listener_);
  try {
    flush();
  } catch (...) {
    core::logError("could not write settings and saves on the way out: " +
                   core::formatErrorChain(std::current_exception()));
  }
}

void Persistence::flush() { queue_.flush(); }

bool Persistence::restored(std::string_view slice) const {
  for (const auto& s : slices_) {
    if (s.slice == slice) {
      return s.restored;
    }
  }
  return false;
}

void Persistence::restore(Tracked& slice) {
  if (const auto text = storage_.get(slice.key)) {
    try {
      const json outer = parseStored(*text);
      if (!outer.is_object()) {
        throw core::Error("the stored value is not an object");
      }
      auto members = std::make_shared<json>(json::object());
      int version = -1;
      for (const auto& [name, value] : outer.items()) {
        if (!value.is_string()) {
          throw core::Error("stored member " + name + " is not a JSON text");
        }
        auto parsed = parseStored(value.get<std::string>());
        if (name == "_persist") {
          version = versionOf(parsed);
        } else {
          (*members)[name] = std::move(parsed);
        }
      }
      migrateMembers(slice.slice, *members, version);
      store_.dispatch(Action(actionTypes::rehydrate, RehydratePayload{slice.slice, members}));
    } catch (...) {
      core::logWarn(
          "could not restore " + slice.slice + " from " + slice.key +
          ", starting from the defaults: " + core::formatErrorChain(std::current_exception()));
    }
  }
  slice.restored = true;
  slice.lastQueued = slice.identity(store_.state());
}

void Persistence::onAction() {
  const auto& state = store_.state();
  for (auto& slice : slices_) {
    auto now = slice.identity(state);
    if (slice.restored && now != slice.lastQueued) {
      auto retired = std::exchange(slice.lastQueued, std::move(now));
      queue_.enqueue(slice.key, slice.render(state), std::move(retired));
    }
  }
}

} // namespace vrw::storage
