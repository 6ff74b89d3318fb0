#pragma once

// What one process changed in a persisted slice, applied to the slice's stored object inside the
// write transaction. Another process (a second window, the settings command) may have written
// the same key since this one read it: only the members and entries this process changed are
// replaced, so the other's changes stay, and so does anything this process could not read.
#include "storage/key_value_storage.hpp"

#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace vrw::storage {

// Makes a JSON text (not quoted). Called on the writer thread.
using TextMaker = std::function<std::string()>;

struct SlicePatch {
  std::string slice;    // names the migrations an older stored object needs
  bool replace = false; // drop what is stored (clearing all data): `current` is written as it is
  // Whole members, set to a text or (an empty maker) removed.
  std::map<std::string, TextMaker> members;
  // Entries inside a member's object: member -> path of keys (one setting "displaySettings",
  // "crtFilter"; one save by its campaign key) -> text, or removed.
  std::map<std::string, std::map<std::vector<std::string>, TextMaker>> entries;
  // Every member as this process has it now: written where the stored object or member cannot
  // be read or is missing.
  std::map<std::string, TextMaker> current;

  // This patch followed by a later one.
  void add(SlicePatch later);
  bool empty() const { return !replace && members.empty() && entries.empty(); }
};

// The stored text (see docs/save-format.md) after the patch. Whatever unreadable text it has to
// drop is kept in `aside` as a change of its own, under "unreadable:" + key.
std::string applyPatch(const std::string& key, const std::optional<std::string>& stored,
                       const SlicePatch& patch, const StorageReader& read,
                       std::vector<StorageChange>& aside);

// The members of a JSON object text as their own texts, keys decoded; nothing when the text is
// not an object. Values are found by their brackets and quotes, not checked.
std::optional<std::map<std::string, std::string>> splitObject(std::string_view text);
// The object text of such members, keys sorted as the JSON library writes them.
std::string joinObject(const std::map<std::string, std::string>& members);

} // namespace vrw::storage
