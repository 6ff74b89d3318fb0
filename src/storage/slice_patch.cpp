/*
 * Applies edits to the stored text of a key by scanning the JSON directly, so at the current
 * version untouched entries are carried over without being parsed. The stored form has two layers:
 * an outer object whose members are strings, which hold JSON text themselves. readOuter decodes
 * the outer layer and migrates older content, patchedMember edits entries inside a member, and
 * applyPatch chooses between editing and rebuilding from the patch's current texts. Text that
 * cannot be used goes through keepAside into an extra change for the caller to write.
 * SlicePatch::add must receive patches in the order they were made.
 */
#include "storage/slice_patch.hpp"

#include "core/error.hpp"
#include "core/log.hpp"
#include "state/json_text.hpp"
#include "storage/persistence.hpp"

#include <algorithm>
#include <list>
#include <nlohmann/json.hpp>

namespace vrw::storage {

namespace {

using nlohmann::json;

// The number here has to move together with persistVersion: readOuter compares stored versions
// with that constant, so a lower number written here would make fresh data count as old.
const std::string persistText = R"({"version":23,"rehydrated":true})";

std::size_t skipSpace(std::string_view t, std::size_t i) {
  while (i < t.size() && (t[i] == ' ' || t[i] == '\n' || t[i] == '\r' || t[i] == '\t')) {
    ++i;
  }
  return i;
}

// The end of the string whose opening quote is at i, just past its closing quote; npos if open.
std::size_t stringEnd(std::string_view t, std::size_t i) {
  for (++i; i < t.size(); ++i) {
    if (t[i] == '\\') {
      // Skips the escaped character, so the text "a\"b" of six characters ends at 6 and not at its
      // inner quote.
      ++i;
    } else if (t[i] == '"') {
      return i + 1;
    }
  }
  return std::string_view::npos;
}

// The end of the value starting at i: a string, a bracketed value, or a bare word or number.
std::size_t valueEnd(std::string_view t, std::size_t i) {
  if (i >= t.size()) {
    return std::string_view::npos;
  }
  if (t[i] == '"') {
    return stringEnd(t, i);
  }
  if (t[i] == '{' || t[i] == '[') {
    int depth = 0;
    for (; i < t.size(); ++i) {
      const char c = t[i];
      if (c == '"') {
        // Jumps over whole strings, so brackets inside them do not change the depth.
        i = stringEnd(t, i);
        if (i == std::string_view::npos) {
          return i;
        }
        // stringEnd points past the closing quote and the loop adds one, so one is taken off to
        // avoid skipping a character.
        --i;
      } else if (c == '{' || c == '[') {
        ++depth;
      } else if ((c == '}' || c == ']') && --depth == 0) {
        return i + 1;
      }
    }
    return std::string_view::npos;
  }
  while (i < t.size() && t[i] != ',' && t[i] != '}' && t[i] != ']' && t[i] != ' ' && t[i] != '\n' &&
         t[i] != '\r' && t[i] != '\t') {
    ++i;
  }
  return i;
}

// The text a JSON string literal stands for; nothing when it is not a valid one. Much faster
// than the JSON library on the long texts a stored slice holds.
std::optional<std::string> unquote(std::string_view token) {
  if (token.size() < 2 || token.front() != '"' || token.back() != '"') {
    return std::nullopt;
  }
  const std::string_view body = token.substr(1, token.size() - 2);
  std::string out;
  out.reserve(body.size());
  // Reads exactly four hex digits of either case, or gives nothing when they are cut short or hold
  // another character.
  const auto hex4 = [&](std::size_t at) -> std::optional<unsigned> {
    if (at + 4 > body.size()) {
      return std::nullopt;
    }
    unsigned v = 0;
    for (std::size_t k = at; k < at + 4; ++k) {
      const char c = body[k];
      v <<= 4;
      if (c >= '0' && c <= '9') {
        v |= static_cast<unsigned>(c - '0');
      } else if (c >= 'a' && c <= 'f') {
        v |= static_cast<unsigned>(c - 'a' + 10);
      } else if (c >= 'A' && c <= 'F') {
        v |= static_cast<unsigned>(c - 'A' + 10);
      } else {
        return std::nullopt;
      }
    }
    return v;
  };
  for (std::size_t i = 0; i < body.size();) {
    std::size_t stop = i;
    // Plain stretches are copied in one piece up to the next backslash. Raw control characters are
    // invalid in JSON strings; bytes from 0x80 up pass through without a UTF-8 check.
    for (; stop < body.size() && body[stop] != '\\' && body[stop] != '"'; ++stop) {
      if (static_cast<unsigned char>(body[stop]) < 0x20) {
        return std::nullopt;
      }
    }
    out.append(body.substr(i, stop - i));
    if (stop == body.size()) {
      break;
    }
    // A bare quote inside the body, or a backslash with nothing after it, makes the literal
    // invalid.
    if (body[stop] == '"' || stop + 1 >= body.size()) {
      return std::nullopt;
    }
    const char e = body[stop + 1];
    i = stop + 2;
    switch (e) {
    case '"': out += '"'; break;
    case '\\': out += '\\'; break;
    case '/': out += '/'; break;
    case 'b': out += '\b'; break;
    case 'f': out += '\f'; break;
    case 'n': out += '\n'; break;
    case 'r': out += '\r'; break;
    case 't': out += '\t'; break;
    case 'u': {
      auto cp = hex4(i);
      if (!cp) {
        return std::nullopt;
      }
      i += 4;
      // A high surrogate counts only with a low one escaped right after it. D83D and DE00 give
      // 0x10000 + (0x3D << 10) + 0x200 = 0x1F600, written below as F0 9F 98 80.
      if (*cp >= 0xD800 && *cp <= 0xDBFF) {
        const auto low = i + 1 < body.size() && body[i] == '\\' && body[i + 1] == 'u'
                             ? hex4(i + 2)
                             : std::nullopt;
        if (!low || *low < 0xDC00 || *low > 0xDFFF) {
          return std::nullopt;
        }
        cp = 0x10000 + ((*cp - 0xD800) << 10) + (*low - 0xDC00);
        // Passes the second escape: backslash, u and four digits.
        i += 6;
      } else if (*cp >= 0xDC00 && *cp <= 0xDFFF) {
        return std::nullopt;
      }
      // Written as UTF-8 in one to four bytes depending on size; 0xE9, for example, takes two, C3
      // A9.
      const unsigned c = *cp;
      if (c < 0x80) {
        out += static_cast<char>(c);
      } else if (c < 0x800) {
        out += static_cast<char>(0xC0 | (c >> 6));
        out += static_cast<char>(0x80 | (c & 0x3F));
      } else if (c < 0x10000) {
        out += static_cast<char>(0xE0 | (c >> 12));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
      } else {
        out += static_cast<char>(0xF0 | (c >> 18));
        out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
      }
      break;
    }
    default: return std::nullopt;
    }
  }
  return out;
}

// Calls `member` with each key (decoded) and value text of a JSON object text, in order; false
// when the text is not an object.
template <class Member> bool forEachMember(std::string_view t, Member member) {
  std::size_t i = skipSpace(t, 0);
  if (i >= t.size() || t[i] != '{') {
    return false;
  }
  i = skipSpace(t, i + 1);
  if (i < t.size() && t[i] == '}') {
    // Anything but white space after the closing brace makes the whole text invalid.
    return skipSpace(t, i + 1) == t.size();
  }
  while (i < t.size()) {
    if (t[i] != '"') {
      return false;
    }
    const std::size_t keyEnd = stringEnd(t, i);
    if (keyEnd == std::string_view::npos) {
      return false;
    }
    auto key = unquote(t.substr(i, keyEnd - i));
    if (!key) {
      return false;
    }
    i = skipSpace(t, keyEnd);
    if (i >= t.size() || t[i] != ':') {
      return false;
    }
    const std::size_t start = skipSpace(t, i + 1);
    const std::size_t end = valueEnd(t, start);
    // Rejects both an unclosed value and an empty one, as in {"a":}.
    if (end == std::string_view::npos || end == start) {
      return false;
    }
    member(std::move(*key), t.substr(start, end - start));
    i = skipSpace(t, end);
    if (i < t.size() && t[i] == ',') {
      // The next round demands a quote, so a comma before the closing brace fails.
      i = skipSpace(t, i + 1);
    } else if (i < t.size() && t[i] == '}') {
      return skipSpace(t, i + 1) == t.size();
    } else {
      return false;
    }
  }
  return false;
}

// Keeps what the patch cannot use under a key of its own, so nothing stored is ever lost.
void keepAside(const std::string& key, const std::string& text, const StorageReader& read,
               std::vector<StorageChange>& aside) {
  // Several parts of one key can fail in the same write, but its full text needs keeping only
  // once.
  for (const auto& c : aside) {
    if (c.value == text) {
      return;
    }
  }
  std::string asideKey = "unreadable:" + key;
  // Tries the plain name, then the endings :2, :3 and so on, until neither storage nor this write
  // uses it, so an earlier kept text is not overwritten.
  for (int n = 2; read(asideKey) || std::any_of(aside.begin(), aside.end(),
                                                [&](const auto& c) { return c.key == asideKey; });
       ++n) {
    asideKey = "unreadable:" + key + ":" + std::to_string(n);
  }
  core::logWarn("could not read part of " + key + "; keeping its stored text under " + asideKey);
  aside.push_back({asideKey, text});
}

// Turns a failing maker into no value and a log entry, so one text that cannot be made does not
// fail the whole batch.
std::optional<std::string> make(const std::string& member, const TextMaker& maker) {
  try {
    return maker();
  } catch (...) {
    core::logError("could not store " + member +
                   ", leaving it out: " + core::formatErrorChain(std::current_exception()));
    return std::nullopt;
  }
}

// The outer object with its members' strings already decoded to JSON text. The version record is
// held apart so that edits cannot touch it and it can be written last.
struct Outer {
  std::vector<std::pair<std::string, std::string>> members; // in stored order, _persist apart
  std::string persist = persistText;
  // False when stored text exists but cannot be used; an absent value still counts as readable and
  // empty.
  bool readable = true;

  std::string* find(const std::string& name) {
    for (auto& [n, text] : members) {
      if (n == name) {
        return &text;
      }
    }
    return nullptr;
  }
  void set(const std::string& name, std::string text) {
    if (auto* t = find(name)) {
      *t = std::move(text);
    } else {
      members.emplace_back(name, std::move(text));
    }
  }
  void erase(const std::string& name) {
    std::erase_if(members, [&](const auto& m) { return m.first == name; });
  }
};

// A record that does not parse or has no numeric version gives -1, which readOuter treats as older
// than the current version.
int storedVersion(const std::string& persist) {
  try {
    const json p = json::parse(persist);
    if (const auto v = p.find("version"); v != p.end() && v->is_number()) {
      return v->get<int>();
    }
  } catch (const std::exception&) {
  }
  return -1;
}

Outer readOuter(const std::optional<std::string>& stored, const std::string& slice) {
  Outer out;
  if (!stored) {
    return out;
  }
  std::optional<std::string> persist;
  const bool ok = forEachMember(*stored, [&](std::string name, std::string_view value) {
    auto text = unquote(value);
    if (!text) {
      // One member that is not a valid string makes the whole object unreadable, because rewriting
      // the rest would lose it.
      out.readable = false;
    } else if (name == "_persist") {
      persist = std::move(*text);
    } else {
      out.members.emplace_back(std::move(name), std::move(*text));
    }
  });
  if (!ok || !out.readable) {
    // Drops members collected before the fault, so that no half-read object is patched.
    out = Outer{};
    out.readable = false;
    return out;
  }
  const int version = persist ? storedVersion(*persist) : -1;
  if (version > persistVersion) {
    out.persist = *persist; // a newer program's; its own migrations still apply to it
  } else if (version < persistVersion) {
    // Bring an older object up to date before changing it, as restoring it would.
    try {
      // The migrations need parsed values, so an older object is parsed in full here; after this
      // write it carries the current version and the step is not repeated.
      json members = json::object();
      for (const auto& [name, text] : out.members) {
        members[name] = json::parse(text);
      }
      migrateMembers(slice, members, version);
      // Writes back only names that were stored. A parse or migration failure makes the object
      // unreadable, so its text is kept aside and it is rebuilt.
      for (auto& [name, text] : out.members) {
        text = members[name].dump();
      }
    } catch (const std::exception&) {
      out = Outer{};
      out.readable = false;
    }
  }
  return out;
}

// Values are inserted as they stand and must already be JSON; only keys are quoted and escaped.
// Members come out in the map's key order.
template <class Text> std::string joinTexts(const std::map<std::string, Text>& members) {
  std::size_t size = 2;
  for (const auto& [key, text] : members) {
    // Four covers two quotes, a colon and a comma. It is an estimate for the reservation: escaped
    // keys can need more, and the string then grows.
    size += key.size() + text.size() + 4;
  }
  std::string out;
  out.reserve(size);
  out += '{';
  for (const auto& [key, text] : members) {
    if (out.size() > 1) {
      out += ',';
    }
    state::appendJsonString(out, key);
    out += ':';
    out += text;
  }
  return out + '}';
}

std::string joinViews(const std::map<std::string, std::string_view>& members) {
  return joinTexts(members);
}

// The member's object text with the patch's entries for it applied; nothing when it cannot be
// read.
std::optional<std::string> patchedMember(std::string_view text,
                                         const std::map<std::vector<std::string>, TextMaker>& edits,
                                         const std::string& member, bool& dropped) {
  // Views into the stored text: a save is not copied until the object is put together.
  std::map<std::string, std::string_view> views;
  if (!forEachMember(text, [&](std::string k, std::string_view v) {
        views.insert_or_assign(std::move(k), v);
      })) {
    return std::nullopt;
  }
  auto* entries = &views;
  // A list keeps its strings in place as more are added; in a vector they could move and leave the
  // views pointing at freed memory.
  std::list<std::string> made; // the new texts the views point into
  for (const auto& [path, maker] : edits) {
    if (path.empty()) {
      continue;
    }
    std::optional<std::string> value;
    // An empty maker is a removal and leaves value empty. A maker that fails also gives no value,
    // so it has to be told apart here or the stored entry would be erased.
    if (maker && !(value = make(member + "." + path.back(), maker))) {
      continue; // cannot be written: the stored entry stays
    }
    if (path.size() == 1) {
      if (value) {
        entries->insert_or_assign(path[0], made.emplace_back(std::move(*value)));
      } else {
        entries->erase(path[0]);
      }
      continue;
    }
    // One level further down (a setting inside displaySettings).
    json record = json::object();
    if (const auto it = entries->find(path[0]); it != entries->end()) {
      try {
        record = json::parse(it->second);
      } catch (const std::exception&) {
      }
      if (!record.is_object()) {
        dropped = true;
        record = json::object();
      }
    }
    if (value) {
      // Changes one field and keeps its neighbours: with the path {"a", "b"} and the text 5, a
      // stored a of {"b":1,"c":2} becomes {"b":5,"c":2}.
      record[path[1]] = json::parse(*value);
    } else {
      record.erase(path[1]);
    }
    entries->insert_or_assign(path[0], made.emplace_back(record.dump()));
  }
  return joinViews(*entries);
}

} // namespace

// Merges a newer patch into this one so that applying the result once has the effect of both. An
// earlier replace stays set when ordinary changes follow, and current, always taken from the newer
// patch, then carries them.
void SlicePatch::add(SlicePatch later) {
  if (later.replace) {
    *this = std::move(later);
    return;
  }
  for (auto& [name, maker] : later.members) {
    // Setting a whole member makes earlier edits inside it pointless. Edits that come later are
    // kept beside it, and applyPatch applies them after the member.
    entries.erase(name);
    members.insert_or_assign(name, std::move(maker));
  }
  for (auto& [name, edits] : later.entries) {
    auto& mine = entries[name];
    for (auto& [path, maker] : edits) {
      mine.insert_or_assign(path, std::move(maker));
    }
  }
  current = std::move(later.current);
}

// Value texts are copied out without being parsed, and of repeated keys the last wins. A malformed
// object gives nothing, not a partial map.
std::optional<std::map<std::string, std::string>> splitObject(std::string_view t) {
  std::map<std::string, std::string> out;
  const bool ok = forEachMember(t, [&](std::string key, std::string_view value) {
    out.insert_or_assign(std::move(key), std::string(value));
  });
  return ok ? std::optional(std::move(out)) : std::nullopt;
}

std::string joinObject(const std::map<std::string, std::string>& members) {
  return joinTexts(members);
}

// Returns the key's new text and adds to aside what must be stored beside it. Edits apply to what
// is stored; a replace or an unreadable value leads to a rebuild from current.
std::string applyPatch(const std::string& key, const std::optional<std::string>& stored,
                       const SlicePatch& patch, const StorageReader& read,
                       std::vector<StorageChange>& aside) {
  Outer outer = patch.replace ? Outer{} : readOuter(stored, patch.slice);
  // Brings one member to this process's version: set when current has it, removed when it does
  // not. If its text cannot be made, whatever outer holds stays.
  const auto fromCurrent = [&](const std::string& member) {
    if (const auto it = patch.current.find(member); it != patch.current.end()) {
      if (auto text = make(member, it->second)) {
        outer.set(member, std::move(*text));
      }
    } else {
      outer.erase(member);
    }
  };
  if (patch.replace || !outer.readable) {
    if (!patch.replace) {
      // Only an existing value can be unreadable, so stored holds one here. A replace skips this,
      // as its purpose is to wipe what was there.
      keepAside(key, *stored, read, aside);
    }
    outer = Outer{};
    for (const auto& [member, maker] : patch.current) {
      fromCurrent(member);
    }
  } else {
    // Whole members go first, so that entries queued after them land on the new text.
    for (const auto& [member, maker] : patch.members) {
      if (!maker) {
        outer.erase(member);
      } else if (auto text = make(member, maker)) {
        outer.set(member, std::move(*text));
      }
    }
    bool dropped = false;
    for (const auto& [member, edits] : patch.entries) {
      const std::string* text = outer.find(member);
      std::optional<std::string> patched;
      // Without stored text, or when it cannot be split, the whole member comes from current,
      // which already includes these edits.
      if (text && (patched = patchedMember(*text, edits, member, dropped))) {
        outer.set(member, std::move(*patched));
      } else {
        // Only text that existed can be lost; a member that was simply absent needs no copy kept.
        dropped = dropped || text != nullptr;
        fromCurrent(member); // nothing stored of it that could be kept
      }
    }
    if (dropped) {
      keepAside(key, *stored, read, aside);
    }
  }
  std::string out = "{";
  for (const auto& [name, text] : outer.members) {
    // Remembers the length before the member, so a failure halfway through can be cut off without
    // leaving a broken piece in the output.
    const std::size_t mark = out.size();
    try {
      state::appendJsonString(out, name);
      out += ':';
      state::appendJsonString(out, text);
      out += ',';
    } catch (const std::exception&) {
      out.resize(mark); // text that is not UTF-8 (stored by something else) stays aside
      if (stored) {
        keepAside(key, *stored, read, aside);
      }
    }
  }
  // Always written last, which is why members can end in a comma. An empty saves object gives
  // {"saves":"{}","_persist":"..."}.
  out += "\"_persist\":";
  state::appendJsonString(out, outer.persist);
  return out + '}';
}

} // namespace vrw::storage
