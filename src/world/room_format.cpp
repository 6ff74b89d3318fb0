/*
 * Turns campaign text into checked structs and the structs back into JSON. parseJsonText builds
 * the document under limits on nesting and on the number of values. campaignFromJson then walks it
 * through the readers for the locator, rooms and items, handing down a text that says where they
 * are, so that an error can name the spot. The first fault throws, so a caller gets a whole
 * campaign or none. Room and campaign members with unknown names are kept in extra and written out
 * again.
 */
#include "world/room_format.hpp"

#include "core/error.hpp"

#include <algorithm>
#include <array>
#include <cmath>

namespace vrw::world {

namespace {

using nlohmann::json;
using nlohmann::ordered_json;

constexpr std::array planets{"roduvidodi", "jail",     "market",       "viduradez",
                             "zazudev",    "moonbase", "penitentiary", "safari"};
constexpr std::array hues{"white", "yellow", "cyan", "green", "magenta"};
constexpr std::array shades{"basic", "dimmed"};

[[noreturn]] void fail(const std::string& where, const std::string& what) {
  throw core::Error(where + ": " + what);
}

template <std::size_t n> std::string oneOf(const std::array<const char*, n>& names) {
  std::string text;
  for (const char* name : names) {
    text += text.empty() ? "" : ", ";
    text += name;
  }
  return text;
}

// A missing member has its own message, while a value that isn't a string fails like an unlisted
// one. Matching is exact, case included.
template <std::size_t n>
std::string enumField(const json& object, const char* key,
                      const std::array<const char*, n>& allowed, const std::string& where) {
  const auto it = object.find(key);
  if (it == object.end()) {
    fail(where, std::string("has no ") + key);
  }
  if (it->is_string()) {
    const auto& value = it->get_ref<const std::string&>();
    if (std::find(allowed.begin(), allowed.end(), value) != allowed.end()) {
      return value;
    }
  }
  fail(where,
       std::string(key) + " must be one of " + oneOf(allowed) + ", not " + describeJson(*it));
}

// The reference returned points into the object passed in, so it must not outlive it. An empty
// string is accepted.
const std::string& stringField(const json& object, const char* key, const std::string& where) {
  const auto it = object.find(key);
  if (it == object.end() || !it->is_string()) {
    fail(where, std::string(key) + " must be a string");
  }
  return it->get_ref<const std::string&>();
}

// Digit runs, compared by value without building a number (runs may be any length).
int compareDigitRuns(std::string_view a, std::size_t& i, std::string_view b, std::size_t& j) {
  // Both positions are moved past their runs whatever the result, so the caller can go on behind
  // them. For "007" and "12" the zeros are skipped, leaving lengths 1 and 2, so the first is
  // smaller.
  const auto runEnd = [](std::string_view s, std::size_t k) {
    while (k < s.size() && s[k] >= '0' && s[k] <= '9') {
      ++k;
    }
    return k;
  };
  const auto skipZeros = [](std::string_view s, std::size_t k, std::size_t end) {
    // Stops at the last digit, so "000" still has a 0 to compare.
    while (k + 1 < end && s[k] == '0') {
      ++k;
    }
    return k;
  };
  const std::size_t aEnd = runEnd(a, i);
  const std::size_t bEnd = runEnd(b, j);
  const std::size_t aStart = skipZeros(a, i, aEnd);
  const std::size_t bStart = skipZeros(b, j, bEnd);
  i = aEnd;
  j = bEnd;
  // Without leading zeros the longer run is the larger number; at equal length, character order is
  // the same as the order by value.
  if (aEnd - aStart != bEnd - bStart) {
    return aEnd - aStart < bEnd - bStart ? -1 : 1;
  }
  const int c = a.substr(aStart, aEnd - aStart).compare(b.substr(bStart, bEnd - bStart));
  return c < 0 ? -1 : (c > 0 ? 1 : 0);
}

bool isDigit(char c) { return c >= '0' && c <= '9'; }

// Folds ASCII letters alone. The result is unsigned, so bytes above 127 sort after ASCII rather
// than as negative numbers.
unsigned char folded(char c) {
  const auto u = static_cast<unsigned char>(c);
  return (u >= 'A' && u <= 'Z') ? static_cast<unsigned char>(u - 'A' + 'a') : u;
}

// Gives -1, 0 or 1. "Room2" comes before "room10": the letters fold to the same, then 2 is less
// than 10. A result of 0 doesn't mean identical text, as "a01" and "A1" give it too.
int naturalCompare(std::string_view a, std::string_view b) {
  std::size_t i = 0;
  std::size_t j = 0;
  while (i < a.size() && j < b.size()) {
    const bool aDigit = isDigit(a[i]);
    const bool bDigit = isDigit(b[j]);
    if (aDigit && bDigit) {
      if (const int c = compareDigitRuns(a, i, b, j); c != 0) {
        return c;
      }
      continue;
    }
    // A digit run sorts where its first digit would.
    const unsigned char ca = aDigit ? '0' : folded(a[i]);
    const unsigned char cb = bDigit ? '0' : folded(b[j]);
    if (ca != cb) {
      return ca < cb ? -1 : 1;
    }
    // Both characters are non-digits here: a digit against a non-digit was compared as '0' against
    // something else and has returned, so a digit run is not entered in the middle.
    ++i;
    ++j;
  }
  if (i < a.size() || j < b.size()) {
    return i < a.size() ? 1 : -1;
  }
  return 0;
}

Xyz positionFromJson(const json& position, const std::string& where) {
  if (!position.is_object()) {
    fail(where, "position must be an object of x, y and z");
  }
  Xyz p;
  const std::array<std::pair<const char*, double*>, 3> axes{
      {{"x", &p.x}, {"y", &p.y}, {"z", &p.z}}};
  for (const auto& [axis, target] : axes) {
    const auto it = position.find(axis);
    if (it == position.end()) {
      continue; // a missing component counts as 0
    }
    if (!it->is_number()) {
      fail(where, std::string("position.") + axis + " must be a number, not " + describeJson(*it));
    }
    *target = it->get<double>();
    if (!isCoordinateInRange(*target)) {
      failCoordinate(*target, where + ", position." + axis);
    }
  }
  return p;
}

JsonItem itemFromJson(const json& item, const std::string& where) {
  if (!item.is_object()) {
    fail(where, "must be an object of type, position and config");
  }
  JsonItem out;
  out.type = stringField(item, "type", where);
  // A missing position is handed on as null and rejected there, so position is required although
  // its components are not.
  out.position = positionFromJson(item.contains("position") ? item["position"] : json(), where);
  if (const auto config = item.find("config"); config != item.end() && !config->is_null()) {
    if (!config->is_object()) {
      fail(where, "config must be an object, not " + describeJson(*config));
    }
    out.config = *config;
  }
  return out;
}

json xyzToJson(const Xyz& p) {
  return json{{"x", numberToJson(p.x)}, {"y", numberToJson(p.y)}, {"z", numberToJson(p.z)}};
}

// The library's document builder, with a bound on nesting and an eye on one object's member
// order. The parser calls these members statically, so hiding the base ones is enough.
class JsonTextReader : public nlohmann::detail::json_sax_dom_parser<json> {
  using Base = nlohmann::detail::json_sax_dom_parser<json>;

public:
  // The text behind what is kept as a view and must outlive the reader. A null order turns off the
  // noting of member names.
  JsonTextReader(json& value, std::string_view what, MemberOrder* order, std::size_t maxValues)
      : Base(value), what_(what), order_(order), valuesLeft_(maxValues), maxValues_(maxValues) {}

  // Here and in the other value members, counting comes before the base call, so the limit stops
  // the parse before the value is stored.
  bool null() {
    count();
    return Base::null();
  }
  bool boolean(bool v) {
    count();
    return Base::boolean(v);
  }
  bool number_integer(json::number_integer_t v) {
    count();
    return Base::number_integer(v);
  }
  bool number_unsigned(json::number_unsigned_t v) {
    count();
    return Base::number_unsigned(v);
  }
  bool number_float(json::number_float_t v, const std::string& text) {
    count();
    return Base::number_float(v, text);
  }
  bool string(std::string& v) {
    count();
    return Base::string(v);
  }
  bool start_object(std::size_t size) {
    open(true);
    return Base::start_object(size);
  }
  bool end_object() {
    close();
    return Base::end_object();
  }
  bool start_array(std::size_t size) {
    open(false);
    return Base::start_array(size);
  }
  bool end_array() {
    close();
    return Base::end_array();
  }
  bool key(std::string& name) {
    if (order_) {
      noteKey(name);
    }
    return Base::key(name);
  }

private:
  struct Container {
    bool isObject;
    std::string key; // the member being read, for objects
  };

  // Every value costs a node far larger than its text ("{}," is three bytes), so the count,
  // not the length, is what bounds the memory a document takes.
  void count() {
    // With a limit of 3, [1,2] passes, as the array itself counts, and the last element of [1,2,3]
    // fails.
    if (valuesLeft_ == 0) {
      throw core::Error(std::string(what_) + " holds more than " + std::to_string(maxValues_) +
                        " values");
    }
    --valuesLeft_;
  }
  void open(bool isObject) {
    count();
    // Tested before the push, so exactly maxJsonDepth open containers are allowed.
    if (containers_.size() >= maxJsonDepth) {
      throw core::Error(std::string(what_) + " nests deeper than " + std::to_string(maxJsonDepth) +
                        " levels");
    }
    containers_.push_back({isObject, {}});
  }
  void close() {
    if (!containers_.empty()) {
      containers_.pop_back();
    }
  }
  void noteKey(const std::string& name) {
    // Records the name when the object being read lies at the wanted path. With the path "rooms",
    // the outermost object has "rooms" noted as its current key, and names met directly inside
    // that member are recorded. An empty path records the outermost object's own names.
    const auto& path = order_->path;
    if (containers_.size() <= path.size() + 1) {
      containers_.back().key = name;
    }
    if (containers_.size() != path.size() + 1) {
      return;
    }
    for (std::size_t k = 0; k < path.size(); ++k) {
      // An array on the way, or a member of another name, means this is a different object at the
      // same depth.
      if (!containers_[k].isObject || containers_[k].key != path[k]) {
        return;
      }
    }
    order_->keys.push_back(name);
  }

  std::string_view what_;
  MemberOrder* order_;
  std::size_t valuesLeft_;
  std::size_t maxValues_;
  std::vector<Container> containers_;
};

} // namespace

// Texts that naturalCompare calls equal are ordered by their bytes. Otherwise "a01" and "A1" would
// be one and the same key in an ordered container.
bool NaturalLess::operator()(std::string_view a, std::string_view b) const {
  const int c = naturalCompare(a, b);
  return c != 0 ? c < 0 : a < b;
}

void failCoordinate(double value, const std::string& where) {
  // Handled apart because JSON has no such numbers, and the message below would show null.
  if (!std::isfinite(value)) {
    throw core::Error(where + ": not a finite number");
  }
  throw core::Error(where + ": " + describeJson(numberToJson(value)) +
                    " is out of range (at most " + std::to_string(static_cast<int>(maxCoordinate)) +
                    " blocks either way)");
}

json numberToJson(double value) {
  constexpr double exactLimit = 9007199254740991.0;
  // Whole values become integers, so 3.0 is written as 3. Fractions and values beyond the limit
  // stay doubles; up to the limit a double holds whole numbers exactly.
  if (std::isfinite(value) && value == std::trunc(value) && std::fabs(value) <= exactLimit) {
    return json(static_cast<std::int64_t>(value));
  }
  return json(value);
}

std::string describeJson(const json& value) {
  constexpr std::size_t limit = 40;
  // Invalid UTF-8 is replaced rather than thrown on, since the text goes into error messages and a
  // second failure would hide the first.
  std::string text = value.dump(-1, ' ', false, json::error_handler_t::replace);
  if (text.size() > limit) {
    text.resize(limit);
    text += "...";
  }
  return text;
}

json parseJsonText(std::string_view text, std::string_view what, MemberOrder* order,
                   std::size_t maxValues) {
  json value;
  JsonTextReader reader(value, what, order, maxValues);
  try {
    json::sax_parse(text, &reader);
  } catch (const core::Error&) {
    // Errors from the reader's own limits already say what is wrong, so they pass without the
    // context added below.
    throw;
  } catch (const std::exception&) {
    core::rethrowWithContext(std::string(what) + " is not valid JSON");
  }
  return value;
}

CampaignLocator locatorFromJson(const json& value, const std::string& where) {
  if (!value.is_object()) {
    fail(where, "locator must be an object of userId, campaignName and version");
  }
  CampaignLocator locator;
  locator.userId = stringField(value, "userId", where + ", locator");
  locator.campaignName = stringField(value, "campaignName", where + ", locator");
  if (const auto version = value.find("version"); version != value.end()) {
    // A version that isn't a number is given 0.5, which fails the whole-number test, so one
    // message serves both cases. The upper bound keeps the cast within a 32-bit int.
    const double v = version->is_number() ? version->get<double>() : 0.5;
    if (v != std::trunc(v) || v < -1 || v > 2147483647.0) {
      fail(where,
           "locator version must be a whole number from -1 up, not " + describeJson(*version));
    }
    locator.version = static_cast<int>(v);
  }
  return locator;
}

nlohmann::json locatorToJson(const CampaignLocator& locator) {
  return json{{"campaignName", locator.campaignName},
              {"userId", locator.userId},
              {"version", locator.version}};
}

// Checks members as they come and settles after the loop whether the required ones were there.
// Items are passed over, neither read nor put into extra, because campaignFromJson reads them.
RoomJson roomFieldsFromJson(const json& fields, const std::string& key, const std::string& where) {
  if (!fields.is_object()) {
    fail(where, "must be an object");
  }
  RoomJson room;
  room.id = key;
  for (const auto& [name, value] : fields.items()) {
    if (name == "id") {
      if (!value.is_string() || value.get_ref<const std::string&>() != key) {
        fail(where, "id " + describeJson(value) + " differs from the room's key \"" + key + "\"");
      }
    } else if (name == "planet") {
      room.planet = enumField(fields, "planet", planets, where);
    } else if (name == "color") {
      if (!value.is_object()) {
        fail(where, "color must be an object of hue and shade, not " + describeJson(value));
      }
      room.color.hue = enumField(value, "hue", hues, where + ", color");
      room.color.shade = enumField(value, "shade", shades, where + ", color");
    } else if (name == "height") {
      // 0 is refused and 1000 accepted; the negated comparison would refuse a NaN as well.
      if (!value.is_number() || !(value.get<double>() > 0) || value.get<double>() > 1000) {
        fail(where, "height must be a number of blocks from 0 to 1000, not " + describeJson(value));
      }
      room.height = value.get<double>();
    } else if (name == "meta") {
      if (!value.is_object() && !value.is_null()) {
        fail(where, "meta must be an object, not " + describeJson(value));
      }
      room.meta = value;
    } else if (name != "items") {
      if (room.extra.is_null()) {
        room.extra = json::object();
      }
      room.extra[name] = value;
    }
  }
  // enumField returns one of the listed names, none of them empty, so an empty string means the
  // member was absent. Hue stands for the whole color, as shade is read in the same branch.
  if (room.planet.empty()) {
    fail(where, "has no planet");
  }
  if (room.color.hue.empty()) {
    fail(where, "has no color");
  }
  return room;
}

Campaign campaignFromJson(const json& doc) {
  if (!doc.is_object()) {
    throw core::Error("campaign must be a JSON object, not " + describeJson(doc));
  }
  Campaign campaign;
  std::size_t itemCount = 0;
  for (const auto& [name, value] : doc.items()) {
    if (name == "locator") {
      campaign.locator = locatorFromJson(value, "campaign");
    } else if (name == "meta") {
      campaign.meta = value;
    } else if (name != "rooms") {
      if (campaign.extra.is_null()) {
        campaign.extra = json::object();
      }
      campaign.extra[name] = value;
    }
  }
  const auto rooms = doc.find("rooms");
  if (rooms == doc.end() || !rooms->is_object()) {
    throw core::Error("campaign: rooms must be an object of rooms keyed by id");
  }
  for (const auto& [key, roomValue] : rooms->items()) {
    const std::string where = "room " + key;
    RoomJson room = roomFieldsFromJson(roomValue, key, where);
    const auto items = roomValue.find("items");
    if (items != roomValue.end() && !items->is_object()) {
      fail(where, "items must be an object of items keyed by id");
    }
    if (items != roomValue.end()) {
      // The count runs across the rooms, and it is raised before the items are converted, so a
      // campaign over the limit fails without building this room's items.
      itemCount += items->size();
      if (itemCount > maxCampaignItems) {
        throw core::Error("campaign has more than " + std::to_string(maxCampaignItems) + " items");
      }
      for (const auto& [id, item] : items->items()) {
        room.items.emplace(id, itemFromJson(item, where + ", item " + id));
      }
    }
    campaign.rooms.emplace(key, std::move(room));
  }
  return campaign;
}

nlohmann::json itemToJson(const JsonItem& item) {
  return json{{"config", item.config}, {"position", xyzToJson(item.position)}, {"type", item.type}};
}

nlohmann::json roomFieldsToJson(const RoomJson& room) {
  // Starting from extra lets the known members overwrite any of the same name.
  json out = room.extra.is_object() ? room.extra : json::object();
  out["id"] = room.id;
  out["planet"] = room.planet;
  out["color"] = json{{"hue", room.color.hue}, {"shade", room.color.shade}};
  if (room.height) {
    out["height"] = numberToJson(*room.height);
  }
  if (!room.meta.is_null()) {
    out["meta"] = room.meta;
  }
  return out;
}

nlohmann::json roomToJson(const RoomJson& room) {
  json out = roomFieldsToJson(room);
  json items = json::object();
  for (const auto& [id, item] : room.items) {
    items.emplace(id, itemToJson(item));
  }
  out["items"] = std::move(items);
  return out;
}

ordered_json campaignToJson(const Campaign& campaign) {
  // Build the sorted top level first, then put the rooms into their slot in natural order.
  json top = campaign.extra.is_object() ? campaign.extra : json::object();
  if (campaign.locator) {
    top["locator"] = locatorToJson(*campaign.locator);
  }
  if (!campaign.meta.is_null()) {
    top["meta"] = campaign.meta;
  }
  // Holds the place: the sorted object is copied into the ordered one with rooms at its
  // alphabetical position, and the later assignment replaces the value without moving the member.
  top["rooms"] = nullptr;
  ordered_json out(top);
  ordered_json rooms = ordered_json::object();
  // Appending to the underlying list skips the search for an existing key that the ordered
  // object's own insertion makes, which would cost more with each room. The ids are already unique
  // as keys of campaign.rooms.
  auto& roomList = rooms.get_ref<ordered_json::object_t&>();
  roomList.reserve(campaign.rooms.size());
  for (const auto& [id, room] : campaign.rooms) {
    roomList.emplace_back(id, ordered_json(roomToJson(room)));
  }
  out["rooms"] = std::move(rooms);
  return out;
}

} // namespace vrw::world
