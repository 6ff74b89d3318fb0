/*
 * Restores state slices from key-value storage at start, then writes later changes back from a
 * background thread. After an action, Persistence compares the state it saw last with the store's
 * and hands PersistQueue a patch for a slice whose stored content changed; the patch mostly
 * carries functions that produce JSON text, so serialising waits until the write. The queue merges
 * patches by key, and writeBatch applies them inside a storage transaction. queueMutex_ guards the
 * two maps of waiting patches, writeMutex_ orders whole batches, and writeMutex_ is taken first
 * where both are held. Restoring precedes listening, so loaded values are not queued as changes.
 */
#include "storage/persistence.hpp"

#include "core/error.hpp"
#include "core/log.hpp"
#include "state/json_text.hpp"
#include "world/room_format.hpp"

#include <nlohmann/json.hpp>
#include <utility>

namespace vrw::storage {

using namespace vrw::state;

namespace {

using nlohmann::json;
using nlohmann::ordered_json;

// Stored texts are ours, but a damaged one must not take the stack with it: parsing, copying
// and printing JSON recurse once per level.
constexpr int maxStoredDepth = 256;

// Counts open brackets in one pass before the library sees the text, so a nesting of 257 throws
// without being parsed. Mismatched brackets are not detected by the count; json::parse rejects
// those.
json parseStored(std::string_view text) {
  int depth = 0;
  bool inString = false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (inString) {
      if (c == '\\') {
        // Steps over the escaped character, so an escaped quote does not end the string and
        // brackets after it are still taken as string content.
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

// Null stands for three cases alike: the parent is no object, the member is absent, or the member
// is no object. Callers can therefore chain lookups through damaged data.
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
  // Flags that were not stored are not invented. For example {"infiniteLivesPoke":true} becomes
  // {"pokesEnabled":{"infiniteLives":true}}, and settings with neither flag get an empty
  // pokesEnabled.
  json pokes = json::object();
  for (const auto& [from, to] : {std::pair{"infiniteLivesPoke", "infiniteLives"},
                                 std::pair{"infiniteDoughnutsPoke", "infiniteDoughnuts"}}) {
    if (const auto it = settings->find(from); it != settings->end()) {
      // The value is copied before the erase, which ends the iterator's validity.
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
    // The record under the store's own gameInPlay is preferred; the one under gameMenus is used
    // only when the first is missing. A save with neither keeps its store unchanged.
    if (json* inPlay = findObject(*store, "gameInPlay"); inPlay && inPlay->contains("gameInPlay")) {
      progress = &(*inPlay)["gameInPlay"];
    } else if (json* menus = findObject(*store, "gameMenus");
               menus && menus->contains("gameInPlay")) {
      progress = &(*menus)["gameInPlay"];
    }
    if (progress) {
      // progress points inside the store that is erased below, so the record is copied out before
      // the save is changed.
      json moved = *progress;
      save["gameInPlay"] = std::move(moved);
      save.erase("store");
    }
  }
}

// Gives -1 when there is no numeric version, which is below 23, so data without a version goes
// through the migrations.
int versionOf(const json& persist) {
  if (persist.is_object()) {
    if (const auto v = persist.find("version"); v != persist.end() && v->is_number()) {
      return v->get<int>();
    }
  }
  return -1;
}

} // namespace

// Collects the new keys and the removal of the old one, then hands them to storage in a single
// write. A key that already exists under its new name wins over the old copy. A failing write is
// passed on to the caller.
void convertOldLayout(KeyValueStorage& storage) {
  const auto old = storage.get(oldCombinedKey);
  if (!old) {
    return;
  }
  std::vector<StorageChange> changes;
  try {
    const json outer = parseStored(*old);
    const auto persist = outer.find("_persist");
    // Carries the old version record along unchanged, so restoring the new key still knows which
    // migrations the content needs.
    const auto withPersist = [&](ordered_json& out) {
      if (persist != outer.end()) {
        out["_persist"] = *persist;
      }
    };
    // Slices are expected as strings holding JSON text; a member of another type counts as absent.
    const auto text = [&](const char* member) -> const json* {
      const auto it = outer.find(member);
      return it != outer.end() && it->is_string() ? &*it : nullptr;
    };
    // Has its own try block, so damaged saves do not stop the settings below from being converted.
    if (const json* saved = text("savedGames"); saved && !storage.get(savedGamesKey)) {
      try {
        const json slice = parseStored(saved->get<std::string>());
        ordered_json out;
        const auto saves = slice.find("saves");
        // The old slice held saves as a plain object, while the new layout holds a member as text.
        // Hence the dump here and a second one for the whole: {"saves":{}} ends up as
        // {"saves":"{}"}, and missing saves become an empty object.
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
      // The settings are already JSON text in the old key, so they move over without being parsed;
      // damage in them shows up at restore.
      out["userSettings"] = *settings;
      withPersist(out);
      changes.push_back({std::string(userSettingsKey), out.dump()});
    }
  } catch (const std::exception&) {
    // an unreadable old key is simply removed
  }
  // Added outside the try block, so the old key is removed even when nothing could be converted
  // and the conversion does not run at the next start.
  changes.push_back({std::string(oldCombinedKey), std::nullopt});
  storage.write(changes);
}

// Works in place on parsed members and leaves slices without a migration untouched. Both restoring
// and patching an older stored object come through here, so the two see the same form.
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

// writer_ is the last member declared, so the mutexes, maps and flags that run() uses are
// constructed before the thread starts.
PersistQueue::PersistQueue(KeyValueStorage& storage, std::chrono::milliseconds delay)
    : storage_(storage), delay_(delay), writer_([this] { run(); }) {}

// The thread is joined before the last flush, which also picks up a batch that failed earlier.
// Errors are logged because an exception must not leave a destructor.
PersistQueue::~PersistQueue() {
  {
    // Set under the mutex the writer waits with, so the change cannot fall between its check of
    // the condition and its sleep.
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

// A second change to the same key merges into the waiting patch, so one batch writes the key once.
void PersistQueue::enqueue(std::string key, SlicePatch patch, std::shared_ptr<const void> retired) {
  {
    std::lock_guard lock(queueMutex_);
    auto& p = pending_[std::move(key)];
    p.patch.add(std::move(patch));
    p.retired.push_back(std::move(retired));
  }
  // Notified after the lock is released, so the woken thread need not wait for it at once.
  wake_.notify_all();
}

// Taking writeMutex_ first waits for a batch the writer thread has under way. A failure is thrown
// to the caller, not logged here.
void PersistQueue::flush() {
  std::lock_guard lock(writeMutex_);
  writeBatch();
}

void PersistQueue::discard() {
  // Waits for a running batch before clearing: if that batch failed afterwards, it would put its
  // changes back into failed_.
  std::lock_guard write(writeMutex_);
  std::lock_guard lock(queueMutex_);
  pending_.clear();
  failed_.clear();
}

void PersistQueue::run() {
  std::unique_lock queue(queueMutex_);
  while (true) {
    // failed_ is left out of the condition on purpose: a failed batch would otherwise wake the
    // thread again straight away and repeat at the pace of the delay.
    wake_.wait(queue, [this] { return stopping_ || !pending_.empty(); });
    // Changes made in quick succession join one batch.
    if (stopping_ || wake_.wait_for(queue, delay_, [this] { return stopping_; })) {
      return; // the destructor writes the rest
    }
    // Released before writeMutex_ is taken: writeBatch locks queueMutex_ itself, and holding it
    // here would reverse the lock order that flush and discard use.
    queue.unlock();
    {
      std::lock_guard write(writeMutex_);
      try {
        writeBatch();
      } catch (...) {
        // Said once, not at every change while the disk stays full.
        const auto failure = core::formatErrorChain(std::current_exception());
        // Compared by text, so a different failure is still reported. lastFailure_ is read and
        // written with writeMutex_ held.
        if (failure != lastFailure_) {
          core::logError("could not write settings and saves, will retry with the next change: " +
                         failure);
          lastFailure_ = failure;
        }
      }
    }
    queue.lock();
  }
}

// Takes over what waits under a short lock, then writes without it, so enqueue does not wait for
// the disk. Old states held in retired are released when the batch goes out of scope.
void PersistQueue::writeBatch() {
  std::map<std::string, Pending> batch;
  {
    std::lock_guard lock(queueMutex_);
    // Earlier failures form the base and newer patches are added on top, so a newer value for the
    // same entry replaces the failed one.
    batch = std::move(failed_);
    // A moved-from map has no guaranteed content, so it is emptied explicitly.
    failed_.clear();
    for (auto& [key, p] : pending_) {
      auto& b = batch[key];
      b.retired.insert(b.retired.end(), p.retired.begin(), p.retired.end());
      b.patch.add(std::move(p.patch));
    }
    pending_.clear();
  }
  if (batch.empty()) {
    return;
  }
  try {
    // Stored values are read inside the transaction and patched there. The batch is only read
    // here, so its patches are still whole if the write fails.
    storage_.transact([&](const StorageReader& read) {
      std::vector<StorageChange> changes;
      std::vector<StorageChange> aside;
      for (const auto& [key, p] : batch) {
        if (!p.patch.empty()) {
          changes.push_back({key, applyPatch(key, read(key), p.patch, read, aside)});
        }
      }
      // Texts set aside go into the same list of changes as the values that replace them.
      changes.insert(changes.end(), aside.begin(), aside.end());
      return changes;
    });
    // A later failure with the same text is then logged again.
    lastFailure_.reset();
  } catch (...) {
    std::lock_guard lock(queueMutex_);
    for (auto& [key, p] : batch) {
      if (auto later = pending_.find(key); later != pending_.end()) {
        // Keep the order: this batch's changes first, then what came since.
        p.patch.add(std::move(later->second.patch));
        p.retired.insert(p.retired.end(), later->second.retired.begin(),
                         later->second.retired.end());
        // The newer changes now travel in failed_. With pending_ emptied of them, the writer
        // sleeps until the next enqueue, or a flush takes them.
        pending_.erase(later);
      }
      failed_.insert_or_assign(key, std::move(p));
    }
    throw;
  }
}

namespace {

// The returned function owns the value, so turning it into text can happen later on the writer
// thread.
TextMaker textOf(json value) {
  return [value = std::move(value)] { return jsonText(value); };
}

// Splits a setting's path into object keys: "a.b" gives {"a", "b"}, and a path without a dot gives
// one key.
std::vector<std::string> dotPath(const std::string& path) {
  std::vector<std::string> keys;
  std::size_t start = 0;
  for (std::size_t dot; (dot = path.find('.', start)) != std::string::npos; start = dot + 1) {
    keys.push_back(path.substr(start, dot - start));
  }
  keys.push_back(path.substr(start));
  return keys;
}

std::string savesText(const std::map<std::string, SavedGame>& saves) {
  std::map<std::string, std::string> texts;
  for (const auto& [key, save] : saves) {
    // The texts are put into the object as they are, so a save that is not there must be written
    // as the word null to keep the result valid JSON.
    texts.emplace(key, save ? save->text() : "null");
  }
  return joinObject(texts);
}

// No locator gives an empty text, which no JSON value has, so savesDiff sees gaining or losing a
// locator as a change.
std::string locatorText(const std::optional<CampaignLocator>& l) {
  return l ? jsonText(world::locatorToJson(*l)) : std::string();
}

// The members as this process has them, for replacing what cannot be read.
SlicePatch settingsCurrent(const std::shared_ptr<const UserSettingsSlice>& now) {
  SlicePatch p;
  p.slice = "userSettings";
  // The captured pointer keeps this slice alive until the text is made, even if the store has
  // moved on by then.
  p.current["userSettings"] = [now] { return jsonText(userSettingsToJson(now->userSettings)); };
  return p;
}

SlicePatch savesCurrent(const std::shared_ptr<const SavedGamesSlice>& now) {
  SlicePatch p;
  p.slice = "savedGames";
  p.current["saves"] = [now] { return savesText(now->saves); };
  // Left out of current when there is none, which tells applyPatch to remove the stored member
  // when it rebuilds from current.
  if (now->lastSavedCampaignLocator) {
    p.current["lastSavedCampaignLocator"] = [now] {
      return locatorText(now->lastSavedCampaignLocator);
    };
  }
  return p;
}

SlicePatch overridesCurrent(const std::shared_ptr<const SpritesheetOverrideSlice>& now) {
  SlicePatch p;
  p.slice = "spritesheetOverride";
  p.current["overrides"] = [now] { return json(now->overrides).dump(); };
  return p;
}

// One entry per setting that changed.
SlicePatch settingsDiff(const AppState& before, const AppState& now) {
  SlicePatch p = settingsCurrent(now.userSettings);
  for (const auto& path : settingPaths()) {
    auto value = storedSettingValue(now.userSettings->userSettings, path);
    // Compares setting by setting, so a setting another process changed is left alone unless this
    // process changed it too. A null value becomes an empty maker, which removes the stored entry.
    if (value != storedSettingValue(before.userSettings->userSettings, path)) {
      p.entries["userSettings"][dotPath(path)] =
          value.is_null() ? TextMaker{} : textOf(std::move(value));
    }
  }
  return p;
}

// One entry per campaign whose save changed: another process's saves of other campaigns stay.
SlicePatch savesDiff(const AppState& before, const AppState& now) {
  const auto& a = before.savedGames->saves;
  const auto& b = now.savedGames->saves;
  SlicePatch p = savesCurrent(now.savedGames);
  for (const auto& [key, save] : b) {
    // Covers new and changed saves; the loop below covers keys that are gone, whose empty maker
    // means removal.
    if (const auto old = a.find(key); old == a.end() || old->second != save) {
      p.entries["saves"][{key}] = [s = save] { return s ? s->text() : "null"; };
    }
  }
  for (const auto& [key, save] : a) {
    if (!b.contains(key)) {
      p.entries["saves"][{key}] = TextMaker{};
    }
  }
  const auto& last = now.savedGames->lastSavedCampaignLocator;
  // Compared as text, so two locators count as equal when they would be stored alike. Unlike the
  // saves, the locator is replaced as a whole.
  if (locatorText(last) != locatorText(before.savedGames->lastSavedCampaignLocator)) {
    p.members["lastSavedCampaignLocator"] =
        last ? [text = locatorText(last)] { return text; } : TextMaker{};
  }
  return p;
}

// Follows the same scheme as savesDiff, by override name: new or changed texts are set, and
// missing names are removed.
SlicePatch overridesDiff(const AppState& before, const AppState& now) {
  const auto& a = before.spritesheetOverride->overrides;
  const auto& b = now.spritesheetOverride->overrides;
  SlicePatch p = overridesCurrent(now.spritesheetOverride);
  for (const auto& [name, url] : b) {
    if (const auto old = a.find(name); old == a.end() || old->second != url) {
      p.entries["overrides"][{name}] = [u = url] { return json(u).dump(); };
    }
  }
  for (const auto& [name, url] : a) {
    if (!b.contains(name)) {
      p.entries["overrides"][{name}] = TextMaker{};
    }
  }
  return p;
}

void warnSkipped(const std::string& what, const std::string& slice, const std::string& why) {
  core::logWarn("could not restore " + what + " of " + slice + ", keeping its default: " + why);
}

// A member's text parsed; when it does not parse as a whole, the entries of its object that do.
json parseMember(const std::string& text, const std::string& name, const std::string& slice) {
  try {
    return parseStored(text);
  } catch (...) {
    // splitObject checks strings and bracket depth but not the values themselves, so a bad entry
    // can be isolated: {"a":1,"b":tru} keeps a and warns about b. If even that fails, the parse
    // error goes on to the caller.
    const auto entries = splitObject(text);
    if (!entries) {
      throw;
    }
    json out = json::object();
    for (const auto& [key, entry] : *entries) {
      try {
        out[key] = parseStored(entry);
      } catch (...) {
        warnSkipped(name + " " + key, slice, core::formatErrorChain(std::current_exception()));
      }
    }
    return out;
  }
}

// Leaves out, with a warning each, what the slice's restore could not take, so that one bad
// setting or save does not cost the others.
void dropUnreadable(const std::string& slice, json& members) {
  const auto drop = [&](json& holder, const std::string& key, const std::string& what,
                        const std::string& why) {
    warnSkipped(what, slice, why);
    holder.erase(key);
  };
  if (slice == "userSettings" && members.contains("userSettings")) {
    std::vector<std::string> problems;
    // Called only for its list of problems; the converted settings are not used.
    userSettingsFromJson(members["userSettings"], &problems);
    for (const auto& p : problems) {
      core::logWarn("stored settings: keeping the default for " + p);
    }
  } else if (slice == "savedGames") {
    if (const auto saves = members.find("saves"); saves != members.end()) {
      if (!saves->is_object()) {
        drop(members, "saves", "saves", "they are not an object");
      } else {
        // Bad keys are collected first, because erasing during the loop would invalidate its
        // iterator.
        std::vector<std::string> bad;
        for (const auto& [key, save] : saves->items()) {
          if (!save.is_object()) {
            bad.push_back(key);
          }
        }
        for (const auto& key : bad) {
          drop(*saves, key, "the save " + key, "it is not a saved game");
        }
      }
    }
    if (const auto l = members.find("lastSavedCampaignLocator");
        l != members.end() && !l->is_null()) {
      try {
        // Converted only to see whether it throws. A stored null is let through, as it means there
        // is no locator.
        world::locatorFromJson(*l, "lastSavedCampaignLocator");
      } catch (...) {
        drop(members, "lastSavedCampaignLocator", "lastSavedCampaignLocator",
             core::formatErrorChain(std::current_exception()));
      }
    }
  } else if (slice == "spritesheetOverride") {
    if (const auto o = members.find("overrides"); o != members.end()) {
      if (!o->is_object()) {
        drop(members, "overrides", "overrides", "they are not an object");
      } else {
        std::vector<std::string> bad;
        for (const auto& [name, url] : o->items()) {
          if (!url.is_string()) {
            bad.push_back(name);
          }
        }
        for (const auto& name : bad) {
          drop(*o, name, "the override " + name, "it is not a data text");
        }
      }
    }
  }
}

} // namespace

// Describes one persisted slice, so restore and onAction can treat the slices alike. slice is the
// name used in patches and actions, key the place in storage.
struct Persistence::Tracked {
  std::string slice;
  std::string key;
  // The slice's shared pointer without its type; comparing two of them tells whether the slice was
  // replaced, without looking at its content.
  std::function<std::shared_ptr<const void>(const AppState&)> identity;
  std::function<SlicePatch(const AppState& before, const AppState& now)> diff;
  // Builds the full content, used when clearing replaces what is stored.
  std::function<SlicePatch(const AppState& now)> current;
  // Becomes true once restoring was tried, whether or not anything could be read; until then no
  // change of the slice is queued.
  bool restored = false;
};

Persistence::Persistence(Store& store, KeyValueStorage& storage, PersistOptions options)
    : store_(store), storage_(storage), queue_(storage, options.writeDelay) {
  slices_.push_back(
      {"userSettings", std::string(userSettingsKey),
       [](const AppState& s) -> std::shared_ptr<const void> { return s.userSettings; },
       settingsDiff, [](const AppState& s) { return settingsCurrent(s.userSettings); }});
  slices_.push_back({"savedGames", std::string(savedGamesKey),
                     [](const AppState& s) -> std::shared_ptr<const void> { return s.savedGames; },
                     savesDiff, [](const AppState& s) { return savesCurrent(s.savedGames); }});
  slices_.push_back(
      {"spritesheetOverride", std::string(spritesheetOverrideKey),
       [](const AppState& s) -> std::shared_ptr<const void> { return s.spritesheetOverride; },
       overridesDiff, [](const AppState& s) { return overridesCurrent(s.spritesheetOverride); }});
  // Conversion writes, so it is skipped for read-only storage. It comes before restoring, which
  // reads only the new keys.
  if (storage_.writable()) {
    try {
      convertOldLayout(storage_);
    } catch (...) {
      core::logWarn("could not convert the older stored layout: " +
                    core::formatErrorChain(std::current_exception()));
    }
  }
  for (auto& slice : slices_) {
    restore(slice);
  }
  // Taken after the restores and before listening, so the first diff starts from the loaded state.
  lastSeen_ = store_.state();
  listener_ = store_.listen(ActionMatch::any(), [this](const Action& a, Store&) { onAction(a); });
}

Persistence::~Persistence() {
  // Detached first, so no later action reaches an object being destroyed. If the flush below
  // fails, the queue's own destructor tries once more.
  store_.unlisten(listener_);
  try {
    flush();
  } catch (...) {
    core::logError("could not write settings and saves on the way out: " +
                   core::formatErrorChain(std::current_exception()));
  }
}

void Persistence::flush() { queue_.flush(); }

void Persistence::discard() { queue_.discard(); }

bool Persistence::restored(std::string_view slice) const {
  for (const auto& s : slices_) {
    if (s.slice == slice) {
      return s.restored;
    }
  }
  return false;
}

// Parses, migrates and checks the members, then dispatches them as one rehydrate action. With no
// stored key nothing is dispatched and the state stays as it is.
void Persistence::restore(Tracked& slice) {
  try {
    if (const auto text = storage_.get(slice.key)) {
      const json outer = parseStored(*text);
      if (!outer.is_object()) {
        throw core::Error("the stored value is not an object");
      }
      auto members = std::make_shared<json>(json::object());
      int version = -1;
      // A failure inside the loop costs only that member. The version is kept for later because
      // _persist may not come before the members it applies to.
      for (const auto& [name, value] : outer.items()) {
        try {
          if (!value.is_string()) {
            throw core::Error("stored member " + name + " is not a JSON text");
          }
          auto parsed = parseMember(value.get<std::string>(), name, slice.slice);
          if (name == "_persist") {
            version = versionOf(parsed);
          } else {
            (*members)[name] = std::move(parsed);
          }
        } catch (...) {
          warnSkipped(name, slice.slice, core::formatErrorChain(std::current_exception()));
        }
      }
      // Migration comes first, since the check afterwards expects the current form.
      migrateMembers(slice.slice, *members, version);
      dropUnreadable(slice.slice, *members);
      store_.dispatch(Action(actionTypes::rehydrate, RehydratePayload{slice.slice, members}));
    }
  } catch (...) {
    core::logWarn(
        "could not restore " + slice.slice + " from " + slice.key +
        ", starting from the defaults: " + core::formatErrorChain(std::current_exception()));
  }
  // Reached after a failure too, so new changes are still written; applyPatch then sets the
  // unreadable stored text aside.
  slice.restored = true;
}

void Persistence::onAction(const Action& action) {
  const auto& state = store_.state();
  const bool cleared = action.type == actionTypes::clearAllData;
  for (auto& slice : slices_) {
    auto before = slice.identity(lastSeen_);
    // An unchanged pointer means there is nothing to compare. Clearing skips that test, because
    // storage may hold data even when the state is already at its defaults.
    if (!slice.restored || !storage_.writable() || (!cleared && before == slice.identity(state))) {
      continue;
    }
    SlicePatch patch;
    if (cleared) {
      // Clearing wipes what is stored, whoever stored it.
      patch = slice.current(state);
      patch.replace = true;
    } else {
      patch = slice.diff(lastSeen_, state);
      if (patch.empty()) {
        continue; // nothing stored changed (an input assignment under way)
      }
    }
    // Hands over the reference to the old slice, so that replacing lastSeen_ below need not free
    // it here.
    queue_.enqueue(slice.key, std::move(patch), std::move(before));
  }
  // Updated after the loop, since the diffs need the old state for the remaining slices.
  lastSeen_ = state;
}

} // namespace vrw::storage
