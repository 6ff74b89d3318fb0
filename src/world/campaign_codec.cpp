/*
 * Converts campaigns to and from a document that holds one table of columns per item type, and
 * picks the decoder for a parsed document. Decoding checks the header, builds the rooms, then adds
 * items to them row by row; encoding numbers the rooms in map order and writes the tables by type.
 * Both directions generate ids with the same class from the same base, so an id left out on
 * writing comes back only if rows are visited in the same order. The text entry points record the
 * table order while parsing and pass it on to the decoder.
 */
#include "world/campaign_codec.hpp"

#include "core/error.hpp"
#include "world/hashes.hpp"

#include <array>
#include <charconv>
#include <cmath>
#include <map>
#include <optional>
#include <set>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace vrw::world {

namespace {

using nlohmann::json;

// The order is used as well as the names: positionalColumns[2 + axis] is x, y or z for axis 0, 1
// or 2.
constexpr std::array<const char*, 5> positionalColumns{"room", "id", "x", "y", "z"};

bool isPositionalColumn(std::string_view name) {
  for (const char* c : positionalColumns) {
    if (name == c) {
      return true;
    }
  }
  return false;
}

// Digits come out lowest first, so each goes in front of the text: 71 gives "z" (remainder 35),
// then "1", hence "1z". The loop tests at the end so that 0 gives "0" rather than an empty text.
std::string base36(std::uint32_t v) {
  constexpr std::string_view digits = "0123456789abcdefghijklmnopqrstuvwxyz";
  std::string text;
  do {
    text.insert(text.begin(), digits[v % 36]);
    v /= 36;
  } while (v != 0);
  return text;
}

// Hands out base, then base~1, base~2 …: the first not yet used in the room. Ids are only ever
// added to a room, so the search for each base resumes where it last stopped.
class GeneratedIds {
public:
  // Nothing is recorded as used here: the caller must add the id to whatever isUsed consults, or
  // the next call returns the same id again.
  template <typename IsUsed> std::string next(const std::string& base, const IsUsed& isUsed) {
    if (!isUsed(base)) {
      return base;
    }
    // A new base starts at 0, meaning not searched yet, and the search then begins at 1. With b
    // and b~1 used it stops at 2 and returns b~2; the next search for b starts at 2, passes it
    // once it is used, and tries b~3.
    unsigned& n = nextSuffix_[base];
    for (n = n == 0 ? 1 : n;; ++n) {
      std::string id = base + "~" + std::to_string(n);
      if (!isUsed(id)) {
        return id;
      }
    }
  }

private:
  std::unordered_map<std::string, unsigned> nextSuffix_;
};

// Messages of the columnar decoder name the table column and row at fault.
class ColumnarReader {
public:
  // With mayMove, the document is the reader's to consume: values move into the campaign
  // instead of being copied.
  ColumnarReader(const json& document, const std::vector<std::string>& tableOrder, bool mayMove)
      : document_(document), tableOrder_(tableOrder), mayMove_(mayMove) {}

  // Meant for one call per reader: rooms and counts accumulate in the members, and a document that
  // may be moved from has lost values afterwards.
  Campaign read();

private:
  // One table with its columns split by role. The pointers lead into the document, so a Table is
  // valid only as long as that is; id stays null when the table has no id column.
  struct Table {
    std::string type;
    const json* room = nullptr;
    const json* id = nullptr;
    std::array<const json*, 3> position{};
    std::vector<std::pair<std::string, const json*>> config;
    std::size_t rows = 0;
  };

  [[noreturn]] static void fail(const std::string& what) {
    throw core::Error("columnar campaign: " + what);
  }
  [[noreturn]] static void failAt(const Table& t, std::string_view column, std::size_t row,
                                  const std::string& what) {
    fail("columns." + t.type + "." + std::string(column) + ", row " + std::to_string(row) + ": " +
         what);
  }

  // Only used when the document was handed over as non-const, so casting const away is sound.
  json take(const json& v) const { return mayMove_ ? std::move(const_cast<json&>(v)) : v; }

  // Compares the whole cell with the marker. Without an _absent member in the document no cell
  // counts as absent.
  bool isAbsent(const json& v) const {
    return absent_ && v.is_string() && v.get_ref<const std::string&>() == *absent_;
  }

  const json& member(const json& object, const char* name, const std::string& path,
                     bool array) const;
  void readRooms(const json& rooms);
  Table readTable(const std::string& type, const json& table) const;
  void readItems(const Table& table);
  double coordinate(const Table& t, std::size_t axis, std::size_t row) const;

  // This and the table order are held by reference, so both must outlive the reader.
  const json& document_;
  const std::vector<std::string>& tableOrder_;
  bool mayMove_;
  std::optional<std::string> absent_;
  // Indexed by room number, the place in roomIndex, until read() moves the rooms into the
  // campaign's map. generatedIds_ runs parallel to it.
  std::vector<RoomJson> rooms_;
  std::vector<GeneratedIds> generatedIds_;
  std::size_t itemCount_ = 0;
};

const json& ColumnarReader::member(const json& object, const char* name, const std::string& path,
                                   bool array) const {
  const auto it = object.find(name);
  if (it == object.end() || (array ? !it->is_array() : !it->is_object())) {
    fail(path + name + (array ? " must be a list" : " must be an object"));
  }
  return *it;
}

Campaign ColumnarReader::read() {
  if (!document_.is_object()) {
    throw core::Error("columnar campaign must be a JSON object, not " + describeJson(document_));
  }
  const auto enc = document_.find("_enc");
  if (enc == document_.end() || !enc->is_string() ||
      enc->get_ref<const std::string&>() != columnarEncoding) {
    const std::string version = enc == document_.end() ? "(none)"
                                : enc->is_string()     ? enc->get<std::string>()
                                                       : describeJson(*enc);
    throw core::Error("unknown columnar encoding version: " + version);
  }
  // The marker has to be set before any column is read, because isAbsent consults it for room
  // fields and item cells alike.
  if (const auto absent = document_.find("_absent"); absent != document_.end()) {
    if (!absent->is_string()) {
      fail("_absent must be a string, not " + describeJson(*absent));
    }
    absent_ = absent->get<std::string>();
  }
  Campaign campaign;
  for (const auto& [name, value] : document_.items()) {
    if (name == "locator") {
      campaign.locator = locatorFromJson(value, "columnar campaign");
    } else if (name == "meta") {
      campaign.meta = value;
    } else if (name != "_enc" && name != "_absent" && name != "rooms") {
      // Members with no meaning here are kept for writing back; extra turns into an object only
      // when the first of them appears.
      if (campaign.extra.is_null()) {
        campaign.extra = json::object();
      }
      campaign.extra[name] = value;
    }
  }
  const auto rooms = document_.find("rooms");
  if (rooms == document_.end() || !rooms->is_object()) {
    fail("rooms must be an object of roomIndex, metaCols and columns");
  }
  readRooms(*rooms);
  // Tables are read in document order: it decides which of two look-alike items gets ~1.
  const json& columns = member(*rooms, "columns", "rooms.", false);
  // Holds views into the strings of tableOrder_. The insert keeps a type listed twice from being
  // read twice, and names that are not tables never get in.
  std::set<std::string_view> done;
  for (const auto& type : tableOrder_) {
    if (const auto table = columns.find(type); table != columns.end() && done.insert(type).second) {
      readItems(readTable(type, *table));
    }
  }
  // Picks up the tables that tableOrder did not name, which is all of them when it is empty.
  for (const auto& [type, table] : columns.items()) {
    if (!done.contains(type)) {
      readItems(readTable(type, table));
    }
  }
  for (auto& room : rooms_) {
    // The key is a copy, so that the map key and the id inside the moved room both keep the text.
    std::string key = room.id;
    campaign.rooms.emplace(std::move(key), std::move(room));
  }
  return campaign;
}

// Column lengths and ids are checked in full before the first room is built, so the last loop can
// index the columns and take the ids as strings without further tests.
void ColumnarReader::readRooms(const json& rooms) {
  const auto& index = member(rooms, "roomIndex", "rooms.", true);
  const auto& metaCols = member(rooms, "metaCols", "rooms.", false);
  const std::size_t count = index.size();
  for (const auto& [field, values] : metaCols.items()) {
    if (!values.is_array() || values.size() != count) {
      fail("rooms.metaCols." + field + " must be a list with one value for each of the " +
           std::to_string(count) + " rooms");
    }
  }
  std::set<std::string_view> seen;
  for (std::size_t i = 0; i < count; ++i) {
    if (!index[i].is_string()) {
      fail("rooms.roomIndex, row " + std::to_string(i) + ": room id must be a string, not " +
           describeJson(index[i]));
    }
    if (!seen.insert(index[i].get_ref<const std::string&>()).second) {
      fail("rooms.roomIndex, row " + std::to_string(i) + ": room id " +
           index[i].get<std::string>() + " appears twice");
    }
  }
  rooms_.reserve(count);
  for (std::size_t i = 0; i < count; ++i) {
    const auto& id = index[i].get_ref<const std::string&>();
    json fields = json::object();
    // A cell holding the marker leaves the field out altogether, so roomFieldsFromJson sees it as
    // missing, not as a string.
    for (const auto& [field, values] : metaCols.items()) {
      if (!isAbsent(values[i])) {
        fields[field] = take(values[i]);
      }
    }
    rooms_.push_back(roomFieldsFromJson(
        fields, id, "room " + id + " (rooms.metaCols row " + std::to_string(i) + ")"));
  }
  // One generator per room: the same base in two rooms must not push either of them to a suffix.
  generatedIds_.resize(count);
}

// The room column sets the row count, and the other columns must match it. That lets readItems
// index each column by row without bounds tests.
ColumnarReader::Table ColumnarReader::readTable(const std::string& type, const json& table) const {
  const std::string path = "columns." + type;
  if (!table.is_object()) {
    fail(path + " must be an object of columns");
  }
  Table t;
  t.type = type;
  t.room = &member(table, "room", path + ".", true);
  t.rows = t.room->size();
  for (std::size_t axis = 0; axis < 3; ++axis) {
    t.position[axis] = &member(table, positionalColumns[2 + axis], path + ".", true);
  }
  // Goes over the position columns a second time, as member() checked only that they are lists,
  // not how long they are.
  for (const auto& [name, column] : table.items()) {
    if (!column.is_array() || column.size() != t.rows) {
      fail(path + "." + name + " must be a list as long as " + path + ".room (" +
           std::to_string(t.rows) + " rows)");
    }
    // Unlike room, x, y and z, the id column may be missing; then each row gets a generated id.
    if (name == "id") {
      t.id = &column;
    } else if (!isPositionalColumn(name)) {
      t.config.emplace_back(name, &column);
    }
  }
  return t;
}

// Accepts a number or a string that holds one, and reports the column and row for anything else.
double ColumnarReader::coordinate(const Table& t, std::size_t axis, std::size_t row) const {
  const json& v = (*t.position[axis])[row];
  const char* column = positionalColumns[2 + axis];
  double value = 0;
  if (v.is_number()) {
    value = v.get<double>();
  } else if (v.is_string()) {
    const auto& text = v.get_ref<const std::string&>();
    // The whole text must be consumed: "1.5" passes, "1.5 " and "+1" do not. from_chars also reads
    // "inf" and "nan", which leaves the range test below to judge them.
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (text.empty() || ec != std::errc() || end != text.data() + text.size()) {
      failAt(t, column, row, "not a number: " + describeJson(v));
    }
  } else {
    failAt(t, column, row, "not a number: " + describeJson(v));
  }
  if (!isCoordinateInRange(value)) {
    failCoordinate(value, "columnar campaign: columns." + t.type + "." + column + ", row " +
                              std::to_string(row));
  }
  return value;
}

void ColumnarReader::readItems(const Table& t) {
  // Rows are added up over all tables and tested before any row of this one is read, so the limit
  // covers the whole campaign.
  itemCount_ += t.rows;
  if (itemCount_ > maxCampaignItems) {
    fail("more than " + std::to_string(maxCampaignItems) + " items");
  }
  const auto roomCount = static_cast<double>(rooms_.size());
  // The room column holds steps from the previous row's room, starting from 0 in each table. Steps
  // 1, 0, 2 mean rooms 1, 1, 3; a step of -1 after that goes back to room 2.
  double roomNumber = 0;
  for (std::size_t r = 0; r < t.rows; ++r) {
    const json& delta = (*t.room)[r];
    // A step that is not a number becomes 0.5, which fails the whole-number test below and so gets
    // the same message.
    const double step = delta.is_number() ? delta.get<double>() : 0.5;
    if (!std::isfinite(step) || step != std::trunc(step)) {
      failAt(t, "room", r, "room step must be a whole number, not " + describeJson(delta));
    }
    // Any step longer than the index leaves it; checking first keeps the sum exact.
    roomNumber = std::fabs(step) > roomCount ? -1 : roomNumber + step;
    // Also catches the -1 set for an overlong step. With 3 rooms the valid numbers are 0 to 2, so
    // a step of 1 from room 2 fails.
    if (roomNumber < 0 || roomNumber >= roomCount) {
      failAt(t, "room", r,
             "room number out of range (" + std::to_string(rooms_.size()) + " rooms)");
    }
    const auto roomIndex = static_cast<std::size_t>(roomNumber);
    RoomJson& room = rooms_[roomIndex];

    JsonItem item;
    item.type = t.type;
    item.position = {coordinate(t, 0, r), coordinate(t, 1, r), coordinate(t, 2, r)};
    for (const auto& [name, column] : t.config) {
      if (const json& v = (*column)[r]; !isAbsent(v)) {
        item.config.emplace(name, take(v));
      }
    }
    std::string id;
    if (t.id && !isAbsent((*t.id)[r])) {
      const json& v = (*t.id)[r];
      if (!v.is_string()) {
        failAt(t, "id", r, "item id must be a string, not " + describeJson(v));
      }
      id = v.get<std::string>();
    } else {
      // Candidates are tested against the items already in the room, so the first of two
      // look-alikes takes the plain base and the second gets ~1.
      id = generatedIds_[roomIndex].next(
          generatedItemIdBase(t.type, item.position),
          [&](const std::string& k) { return room.items.contains(k); });
    }
    // emplace leaves an existing item alone and reports false. A generated id was just found free,
    // so only an explicit id gets here, for instance one equal to an id generated for an earlier
    // row.
    if (!room.items.emplace(id, std::move(item)).second) {
      failAt(t, "id", r, "item id " + id + " is used twice in room " + room.id);
    }
  }
}

// Chooses a marker that no column value equals, so that no value reads back as absent.
std::string chooseAbsentMarker(const Campaign& campaign) {
  // Every candidate marker begins with the default one, so strings that begin otherwise cannot
  // clash and are not kept.
  std::set<std::string, std::less<>> taken;
  const auto note = [&](const json& v) {
    if (v.is_string() && v.get_ref<const std::string&>().starts_with(defaultAbsentMarker)) {
      taken.insert(v.get<std::string>());
    }
  };
  for (const auto& [roomId, room] : campaign.rooms) {
    // Kept in a variable because items() refers to the object it is called on, which must live
    // through the loop.
    const json fields = roomFieldsToJson(room);
    for (const auto& [name, value] : fields.items()) {
      note(value);
    }
    for (const auto& [id, item] : room.items) {
      // Ids share the marker with the other columns, so an id equal to it would read back as left
      // out.
      note(json(id));
      for (const auto& [key, value] : item.config.items()) {
        note(value);
      }
    }
  }
  std::string marker(defaultAbsentMarker);
  // If "!@" and "!@1" are both taken, this settles on "!@2". It ends because the set is finite.
  for (unsigned n = 1; taken.contains(marker); ++n) {
    marker = std::string(defaultAbsentMarker) + std::to_string(n);
  }
  return marker;
}

// Gathers the union of field names over all rooms, then writes one column per name with the marker
// where a room lacks it: a field found only in the second of two rooms becomes [marker, value].
// Rooms are visited in map order, which must match roomIndex.
json encodeMetaCols(const Campaign& campaign, const std::string& absent) {
  std::vector<json> fields;
  std::set<std::string> names;
  fields.reserve(campaign.rooms.size());
  for (const auto& [id, room] : campaign.rooms) {
    fields.push_back(roomFieldsToJson(room));
    for (const auto& [name, value] : fields.back().items()) {
      names.insert(name);
    }
  }
  json metaCols = json::object();
  for (const auto& name : names) {
    json column = json::array();
    for (const auto& f : fields) {
      const auto it = f.find(name);
      column.push_back(it == f.end() ? json(absent) : *it);
    }
    metaCols[name] = std::move(column);
  }
  return metaCols;
}

// An item with its place in roomIndex. The pointers lead into the campaign being encoded, which
// must stay unchanged until the tables are written.
struct EncodedRow {
  std::size_t room;
  const std::string* id;
  const JsonItem* item;
};

// The used ids and generators belong to rooms, not to this table, and are passed on from table to
// table, since items of different types share one set of ids in a room.
json encodeTable(const std::string& type, const std::vector<EncodedRow>& rows,
                 const std::string& absent, std::vector<std::unordered_set<std::string>>& usedIds,
                 std::vector<GeneratedIds>& generatedIds) {
  std::set<std::string> configKeys;
  for (const auto& row : rows) {
    for (const auto& [key, value] : row.item->config.items()) {
      // The positional columns are assigned into the same object at the end and would overwrite a
      // config column of that name.
      if (isPositionalColumn(key)) {
        throw core::Error("cannot write item " + *row.id + " of type " + type +
                          " as a columnar campaign: its config key " + key +
                          " is the name of a positional column");
      }
      configKeys.insert(key);
    }
  }
  json room = json::array();
  json id = json::array();
  std::array<json, 3> position{json::array(), json::array(), json::array()};
  std::map<std::string, json> config;
  // All columns exist before the first row is written, so each row adds one cell to each and they
  // stay equally long.
  for (const auto& key : configKeys) {
    config[key] = json::array();
  }
  std::size_t previousRoom = 0;
  for (const auto& row : rows) {
    // Subtracted as signed numbers, because unsigned ones would wrap on a backward step. Rooms 1,
    // 1, 4 are written as 1, 0, 3.
    room.push_back(static_cast<std::int64_t>(row.room) - static_cast<std::int64_t>(previousRoom));
    previousRoom = row.room;
    // Replays the decoder's choice: the id is left out only if decoding gives it back.
    auto& used = usedIds[row.room];
    // Asked even for rows that keep their own id. That does not shift later answers, as the search
    // only moves past ids already used.
    const std::string generated =
        generatedIds[row.room].next(generatedItemIdBase(type, row.item->position),
                                    [&](const std::string& k) { return used.contains(k); });
    id.push_back(generated == *row.id ? json(absent) : json(*row.id));
    // Comes after the comparison, or the item's own id would count as taken; without it a later
    // look-alike would be expected to get the plain base.
    used.insert(*row.id);
    const Xyz& p = row.item->position;
    position[0].push_back(numberToJson(p.x));
    position[1].push_back(numberToJson(p.y));
    position[2].push_back(numberToJson(p.z));
    for (auto& [key, column] : config) {
      const auto it = row.item->config.find(key);
      column.push_back(it == row.item->config.end() ? json(absent) : *it);
    }
  }
  // A map with string keys becomes a JSON object, an empty one included, so a type without config
  // still yields an object for the positional columns.
  json table(std::move(config));
  table["room"] = std::move(room);
  table["id"] = std::move(id);
  table["x"] = std::move(position[0]);
  table["y"] = std::move(position[1]);
  table["z"] = std::move(position[2]);
  return table;
}

} // namespace

// Encoder and decoder must both use this, or omitted ids change on reading. For type "wall" and
// hash bits 71 it gives "wall@1z".
std::string generatedItemIdBase(std::string_view type, const Xyz& position) {
  std::string base(type);
  base += '@';
  base += base36(positionHashBits(position));
  return base;
}

Campaign decodeColumnar(const json& document, const std::vector<std::string>& tableOrder) {
  return ColumnarReader(document, tableOrder, false).read();
}

// The caller gives up a non-const document, which is the condition for take() to cast const away.
Campaign decodeColumnar(json&& document, const std::vector<std::string>& tableOrder) {
  return ColumnarReader(document, tableOrder, true).read();
}

json encodeColumnar(const Campaign& campaign) {
  const std::string absent = chooseAbsentMarker(campaign);
  // Members carried over in extra go in first, so locator and meta, when the campaign has them,
  // replace extras of the same name.
  json document = campaign.extra.is_object() ? campaign.extra : json::object();
  for (const char* reserved : {"_enc", "_absent", "rooms"}) {
    if (document.contains(reserved)) {
      throw core::Error(std::string("cannot write a columnar campaign with a top-level member ") +
                        reserved + " of its own");
    }
  }
  if (campaign.locator) {
    document["locator"] = locatorToJson(*campaign.locator);
  }
  if (!campaign.meta.is_null()) {
    document["meta"] = campaign.meta;
  }
  document["_enc"] = columnarEncoding;
  document["_absent"] = absent;

  json roomIndex = json::array();
  // Sorted by type, and each list is in room order because the rooms are walked in order below.
  std::map<std::string, std::vector<EncodedRow>> rowsByType;
  std::size_t roomNumber = 0;
  // roomNumber counts rooms in map order; roomIndex, the metaCols cells and the per-room vectors
  // all depend on that same numbering.
  for (const auto& [roomId, room] : campaign.rooms) {
    roomIndex.push_back(roomId);
    for (const auto& [id, item] : room.items) {
      rowsByType[item.type].push_back({roomNumber, &id, &item});
    }
    ++roomNumber;
  }
  std::vector<std::unordered_set<std::string>> usedIds(campaign.rooms.size());
  std::vector<GeneratedIds> generatedIds(campaign.rooms.size());
  json columns = json::object();
  // Tables come out sorted by type, the order decoding reads them back in.
  for (const auto& [type, rows] : rowsByType) {
    columns[type] = encodeTable(type, rows, absent, usedIds, generatedIds);
  }
  document["rooms"] = json{{"columns", std::move(columns)},
                           {"metaCols", encodeMetaCols(campaign, absent)},
                           {"roomIndex", std::move(roomIndex)}};
  return document;
}

// Takes the document by value so that the columnar branch can move its contents out instead of
// copying them.
Campaign decodeCampaignDocument(json document, const std::vector<std::string>& tableOrder) {
  if (document.is_object() && document.contains("_enc")) {
    return decodeColumnar(std::move(document), tableOrder);
  }
  return campaignFromJson(document);
}

json parseCampaignText(std::string_view text, std::vector<std::string>& tableOrder,
                       std::size_t maxValues) {
  // Asks the parser to note the member names of rooms.columns as they occur in the text.
  MemberOrder order{{"rooms", "columns"}, {}};
  json document = parseJsonText(text, "campaign", &order, maxValues);
  tableOrder = std::move(order.keys);
  return document;
}

Campaign decodeCampaignText(std::string_view text) {
  std::vector<std::string> tableOrder;
  json document = parseCampaignText(text, tableOrder);
  return decodeCampaignDocument(std::move(document), tableOrder);
}

} // namespace vrw::world
