/*
 * Checks a campaign held as JSON, words the problems found, and compares its contents with a fixed
 * plan. Checker looks at the rooms one by one, then at the campaign as a whole: players and final
 * door, reachability, and the layout of the map. The players pass records the starting rooms that
 * the later two passes work from. formatProblem turns a problem into a line of text, using the
 * author's own names and positions when a source map is given. Counting is separate:
 * campaignCounts and planDifferences both build on one tally.
 */
#include "campaign/campaign_checks.hpp"

#include <algorithm>
#include <array>
#include <deque>
#include <functional>
#include <map>
#include <nlohmann/json.hpp>
#include <optional>
#include <set>
#include <sstream>
#include <tuple>

namespace vrw::campaign {

namespace {

using nlohmann::json;
using Values = std::set<std::string, std::less<>>;

// The set is ordered, so oneOf lists these names in sorted order whatever their order here. An
// item whose type is not listed gets no further key checks.
const Values roomFormatTypes{
    "ball",           "barrier",      "block",         "bubbles",       "button",
    "charles",        "conveyor",     "deadlyBlock",   "door",          "emitter",
    "firedDoughnut",  "floatingText", "floor",         "hushPuppy",     "joystick",
    "lamp",           "lift",         "mirror",        "monster",       "moveableDeadly",
    "movingPlatform", "pickup",       "player",        "portableBlock", "portableTeleporter",
    "pushableBlock",  "sceneryCrown", "sceneryPlayer", "slidingBlock",  "slidingDeadly",
    "spikes",         "spring",       "switch",        "teleporter",    "wall",
    "timer"};

// Builds the tail of a message, such as " (one of away, left, right, towards)". An empty out marks
// the first name, which takes no comma before it.
std::string oneOf(const Values& values) {
  std::string out;
  for (const auto& v : values) {
    out += (out.empty() ? "" : ", ") + v;
  }
  return " (one of " + out + ")";
}

const Values planets{"roduvidodi", "jail",         "market", "viduradez",
                     "zazudev",    "penitentiary", "safari", "moonbase"};
// sideVector and opposite spell out the same four names, so a new side has to be added there too.
const Values sides{"away", "towards", "left", "right"};
const Values activations{"on", "off", "after-player-near", "while-player-near", "on-stand"};

// Config keys whose values play recognises only from a closed set, per type; `required` keys
// must be present.
struct KeyRule {
  // A view, so it must refer to text that outlives the table, as the string literals below do.
  std::string_view type;
  std::string_view key;
  Values values;
  // When false, an absent key passes but a present one must still hold a listed value. The rows
  // below all set it to true.
  bool required;
};

// A type may have several rows, one per key, and checkItemKeys goes through them all. Keys without
// a row are not checked. The rows copy sides and activations, which must stay defined above this
// table because objects in a file are initialised from top to bottom.
const std::vector<KeyRule> keyRules{
    {"block", "style", {"organic", "artificial", "tower", "book"}, true},
    {"deadlyBlock", "style", {"volcano", "toaster"}, true},
    {"portableBlock", "style", {"cube", "drum", "sticks"}, true},
    {"slidingBlock", "style", {"puck", "book"}, true},
    {"slidingDeadly", "style", {"spikyBall"}, true},
    {"moveableDeadly", "style", {"deadFish"}, true},
    {"monster",
     "which",
     {"skiHead", "cyberman", "elephant", "bubbleRobot", "emperorsGuardian", "monkey", "computerBot",
      "dalek", "homingBot", "turtle", "helicopterBug", "emperor", "elephantHead"},
     true},
    {"monster",
     "movement",
     {"patrol-randomly-diagonal", "patrol-randomly-xy8", "patrol-randomly-xy4",
      "patrol-randomly-xy4-and-reverse", "towards-tripped-on-axis-xy4",
      "towards-on-shortest-axis-xy4", "back-forth", "forwards", "clockwise", "anticlockwise",
      "turn-to-player", "towards-analogue", "towards-analogue-unless-planet-crowns"},
     true},
    {"monster", "activated", activations, true},
    {"movingPlatform", "movement", {"clockwise", "back-forth"}, true},
    {"movingPlatform", "activated", activations, true},
    {"pickup",
     "gives",
     {"scroll", "extra-life", "reincarnation", "shield", "doughnuts", "jumps", "crown", "fast",
      "bag", "hooter"},
     true},
    {"sceneryPlayer", "which", {"quib", "dorl", "quibdorl"}, true},
    {"player", "which", {"quib", "dorl"}, true},
    {"floor", "floorType", {"standable", "deadly", "none"}, true},
    {"wall", "direction", sides, true},
    {"door", "direction", sides, true},
    {"conveyor", "direction", sides, true},
    {"barrier", "axis", {"x", "y"}, true},
    {"mirror", "orientation", {"awayLeft", "awayRight"}, true},
    {"switch", "type", {"in-room", "in-store"}, true},
    {"button", "type", {"in-room", "in-store"}, true},
};

// A cell or a step on the map grid. The defaulted comparison orders by x, then y, then z, which
// lets checkMapGrid use cells as map keys, and it also supplies the equality used to compare
// positions.
struct Vec {
  int x = 0;
  int y = 0;
  int z = 0;
  auto operator<=>(const Vec&) const = default;
  Vec operator+(const Vec& o) const { return {x + o.x, y + o.y, z + o.z}; }
  Vec operator-(const Vec& o) const { return {x - o.x, y - o.y, z - o.z}; }
};

std::string text(const Vec& v) {
  return "(" + std::to_string(v.x) + ", " + std::to_string(v.y) + ", " + std::to_string(v.z) + ")";
}

// The map step through a door on that side. Opposite sides cancel out, so going through a door and
// back ends on the same cell. An unknown side gives no step at all.
Vec sideVector(std::string_view side) {
  if (side == "left")
    return {1, 0, 0};
  if (side == "right")
    return {-1, 0, 0};
  if (side == "away")
    return {0, 1, 0};
  if (side == "towards")
    return {0, -1, 0};
  return {};
}

// checkDoor uses this to find the wall on which the returning door must be.
std::string opposite(std::string_view side) {
  if (side == "left")
    return "right";
  if (side == "right")
    return "left";
  if (side == "away")
    return "towards";
  if (side == "towards")
    return "away";
  return "";
}

// Absent keys and values that are not strings both read as empty text, so callers need no type
// checks of their own. The same holds when j is not an object, since find then returns end().
std::string str(const json& j, std::string_view key) {
  auto it = j.find(key);
  return it != j.end() && it->is_string() ? it->get<std::string>() : std::string();
}

// The object under `key`, or an empty object when there is none.
const json& member(const json& j, std::string_view key) {
  // Static because a reference to it is returned; a local object would be gone by the time the
  // caller reads it.
  static const json empty = json::object();
  if (!j.is_object()) {
    return empty;
  }
  auto it = j.find(key);
  return it != j.end() && it->is_object() ? *it : empty;
}

const json& configOf(const json& item) { return member(item, "config"); }

// The fallback also replaces a value that is not a number. Positions use 0, while sizeOf passes 1
// for a floor with no repeat count.
double num(const json& j, std::string_view key, double fallback = 0) {
  auto it = j.find(key);
  return it != j.end() && it->is_number() ? it->get<double>() : fallback;
}

// Collects problems rather than stopping at the first. It keeps a pointer into the campaign, so
// the campaign must outlive it.
class Checker {
public:
  explicit Checker(const json& campaign) {
    // The tests run in this order because each relies on the one before. On failure rooms_ stays
    // null, and run returns this one problem without looking further.
    if (!campaign.is_object() || !campaign.contains("rooms") || !campaign["rooms"].is_object()) {
      add("", "", "the campaign has no rooms");
      return;
    }
    rooms_ = &campaign["rooms"];
  }

  std::vector<Problem> run() {
    if (!rooms_) {
      return problems_;
    }
    for (const auto& [id, room] : rooms_->items()) {
      // An exception ends the checks of this room alone and is reported as its problem; what was
      // already found in it is kept and the next room follows.
      try {
        checkRoom(id, room);
      } catch (const std::exception& e) {
        add(id, "", std::string("malformed room: ") + e.what());
      }
    }
    // Must come before the next two calls: it fills starts_, from which checkReachable searches,
    // and quibRoom_, where checkMapGrid begins.
    checkPlayersAndFinal();
    checkReachable();
    checkMapGrid();
    return problems_;
  }

private:
  // An empty item means the problem concerns the whole room, and an empty room as well means the
  // whole campaign. formatProblem relies on this.
  void add(const std::string& room, const std::string& item, const std::string& message) {
    problems_.push_back({room, item, message});
  }

  // Null both for an id that does not exist and for an entry that is not an object, so a non-null
  // result can be searched by key.
  const json* room(const std::string& id) const {
    auto it = rooms_->find(id);
    return it == rooms_->end() || !it->is_object() ? nullptr : &*it;
  }

  static const json& itemsOf(const json& room) {
    static const json empty = json::object();
    auto it = room.find("items");
    return it != room.end() && it->is_object() ? *it : empty;
  }

  // Null when the room is not divided. Callers then treat the room as the single part "*".
  static const json* subRooms(const json& room) {
    auto meta = room.find("meta");
    if (meta == room.end() || !meta->is_object()) {
      return nullptr;
    }
    auto s = meta->find("subRooms");
    return s != meta->end() && s->is_object() ? &*s : nullptr;
  }

  // Leaves out "*", so an undivided room and a room with the one part "*" both give an empty list.
  static std::vector<std::string> namedParts(const json& room) {
    std::vector<std::string> out;
    if (const json* s = subRooms(room)) {
      for (const auto& [name, part] : s->items()) {
        if (name != "*") {
          out.push_back(name);
        }
      }
    }
    return out;
  }

  // The part a reference arrives in: the one named if the room has it, else its first part.
  static std::string resolvePart(const json& room, const std::string& wanted) {
    // In a room with parts left and right, a reference to "right" stays as it is, while "middle",
    // "*" or an empty name becomes "left". In an undivided room every name becomes "*".
    auto parts = namedParts(room);
    if (parts.empty()) {
      return "*";
    }
    return std::find(parts.begin(), parts.end(), wanted) != parts.end() ? wanted : parts.front();
  }

  // The part holding a block position; nearest part when none holds it.
  static std::string partAt(const json& room, double x, double y) {
    auto parts = namedParts(room);
    if (parts.empty()) {
      return "*";
    }
    // subRooms cannot be null here, since namedParts found at least one name in it.
    const json& s = *subRooms(room);
    std::string best = parts.front();
    double bestDistance = 1e300;
    for (const auto& name : parts) {
      const json& pp = member(s[name], "physicalPosition");
      const json& from = member(pp, "from");
      const json& to = member(pp, "to");
      // The distance from p to the range from a up to but not including b. For 0 to 4, p = 3 gives
      // 0, p = 4 gives 1 and p = -2 gives 2. Leaving out b means that a position on the border of
      // two adjoining parts belongs to the second.
      auto gap = [](double p, double a, double b) {
        return p < a ? a - p : p >= b ? p - b + 1 : 0.0;
      };
      double d = gap(x, num(from, "x"), num(to, "x")) + gap(y, num(from, "y"), num(to, "y"));
      // Strictly less, so the earlier part wins when two are equally near.
      if (d < bestDistance) {
        bestDistance = d;
        best = name;
      }
    }
    return best;
  }

  void checkItemKeys(const std::string& roomId, const std::string& itemId, const json& item) {
    std::string type = str(item, "type");
    // The rules are looked up by type, so none could apply to an unknown one.
    if (!roomFormatTypes.contains(type)) {
      add(roomId, itemId, "unknown item type \"" + type + "\"" + oneOf(roomFormatTypes));
      return;
    }
    const json& config = configOf(item);
    for (const auto& rule : keyRules) {
      if (rule.type != type) {
        continue;
      }
      auto v = config.find(rule.key);
      if (v == config.end()) {
        if (rule.required) {
          add(roomId, itemId, type + " has no " + std::string(rule.key));
        }
      } else if (!v->is_string() || !rule.values.contains(v->get<std::string>())) {
        // A value that is not a string is shown as raw JSON, so 3 and "3" can be told apart in the
        // message.
        const std::string value = v->is_string() ? "\"" + v->get<std::string>() + "\"" : v->dump();
        add(roomId, itemId,
            "unknown " + type + " " + std::string(rule.key) + " " + value + oneOf(rule.values));
      }
    }
  }

  // The checks that need no view of the whole campaign. Doors, teleporters and sub-room links do
  // look into the rooms they lead to.
  void checkRoom(const std::string& id, const json& r) {
    if (!r.is_object()) {
      add(id, "", "a room must be an object");
      return;
    }
    if (str(r, "id") != id) {
      add(id, "", "the room's id \"" + str(r, "id") + "\" differs from its key");
    }
    if (!planets.contains(str(r, "planet"))) {
      add(id, "", "unknown planet \"" + str(r, "planet") + "\"");
    }
    bool floors = false;
    for (const auto& [itemId, item] : itemsOf(r).items()) {
      checkItemKeys(id, itemId, item);
      std::string type = str(item, "type");
      // Any item of type floor counts, whatever its floorType, even "none".
      floors = floors || type == "floor";
      if (type == "door") {
        checkDoor(id, itemId, item);
      } else if (type == "teleporter" || type == "portableTeleporter") {
        checkTeleporter(id, itemId, item);
      }
    }
    if (!floors) {
      add(id, "", "the room has no floor");
    }
    checkSubRooms(id, r);
  }

  void checkDoor(const std::string& roomId, const std::string& itemId, const json& door) {
    const json& c = configOf(door);
    std::string to = str(c, "toRoom");
    // The way to the end of the campaign, not a room id. checkPlayersAndFinal counts these doors.
    if (to == "$$final") {
      return;
    }
    const json* dest = room(to);
    if (!dest) {
      add(roomId, itemId, "door leads to room \"" + to + "\", which does not exist");
      return;
    }
    std::string back = opposite(str(c, "direction"));
    std::string toDoor = str(c, "toDoor");
    for (const auto& [otherId, other] : itemsOf(*dest).items()) {
      const json& oc = configOf(other);
      if (str(other, "type") == "door" && str(oc, "toRoom") == roomId &&
          str(oc, "direction") == back && (toDoor.empty() || toDoor == otherId)) {
        return;
      }
    }
    add(roomId, itemId,
        "door to \"" + to + "\" has no door leading back on that room's " + back + " wall" +
            (toDoor.empty() ? "" : " with id \"" + toDoor + "\""));
  }

  void checkTeleporter(const std::string& roomId, const std::string& itemId, const json& item) {
    const json& c = configOf(item);
    // Without a toRoom the teleporter works inside its own room. A toRoom that is present but not
    // a string reads as empty and is looked up like any other id.
    std::string to = c.contains("toRoom") ? str(c, "toRoom") : roomId;
    const json* dest = room(to);
    if (!dest) {
      add(roomId, itemId, "teleporter leads to room \"" + to + "\", which does not exist");
      return;
    }
    std::string toItem = str(c, "toItemId");
    // Tests that the target item exists, not what type it is. Without a toItemId there is nothing
    // to test.
    if (!toItem.empty() && !itemsOf(*dest).contains(toItem)) {
      add(roomId, itemId, "teleporter leads to item \"" + toItem + "\", not in room " + to);
    }
  }

  // Checks the names of the parts, how they are combined, and that each way up or down has a
  // matching way back.
  void checkSubRooms(const std::string& id, const json& r) {
    const json* s = subRooms(r);
    if (!s) {
      return;
    }
    auto named = namedParts(r);
    bool whole = s->contains("*");
    for (const auto& n : named) {
      if (n != "left" && n != "middle" && n != "right") {
        add(id, "", "unknown sub-room name \"" + n + "\"");
      }
    }
    // With "*" no other part may exist; without it there must be at least two. So "left" alone is
    // reported, and so is an empty subRooms object, while "left" with "right" passes.
    if (whole ? !named.empty() : named.size() < 2) {
      add(id, "", "sub-rooms are either the one part * or two or three of left, middle, right");
    }
    for (const auto& [name, part] : s->items()) {
      for (const char* way : {"above", "below"}) {
        if (!part.contains(way)) {
          continue;
        }
        std::string to = str(part[way], "room");
        const json* dest = room(to);
        std::string where = "sub-room " + name + " " + way;
        if (!dest) {
          add(id, "", where + " leads to room \"" + to + "\", which does not exist");
          continue;
        }
        const char* back = std::string_view(way) == "above" ? "below" : "above";
        // Uses the same rule as the map, so a link that names no part, or one the room lacks,
        // means the first part of the destination.
        std::string destPart = resolvePart(*dest, str(part[way], "subRoom"));
        const json* ds = subRooms(*dest);
        // Stays null if the destination has no sub-rooms, lacks this part, or has no link the
        // other way. The tests run left to right, so a missing key is never read.
        const json* link = ds && ds->contains(destPart) && (*ds)[destPart].contains(back)
                               ? &(*ds)[destPart][back]
                               : nullptr;
        // Both part names go through resolvePart before they are compared. A link back that leaves
        // out subRoom therefore matches the part "*" of an undivided room, or the first part of a
        // divided one.
        if (!link || str(*link, "room") != id ||
            resolvePart(r, str(*link, "subRoom")) != resolvePart(r, name)) {
          add(id, "", where + " " + to + "/" + destPart + " is not linked back " + back);
        }
      }
    }
  }

  // Counts players and final doors over the whole campaign and notes where the players start.
  void checkPlayersAndFinal() {
    std::map<std::string, int> players;
    int finals = 0;
    for (const auto& [roomId, r] : rooms_->items()) {
      if (!r.is_object()) {
        continue;
      }
      for (const auto& [itemId, item] : itemsOf(r).items()) {
        std::string type = str(item, "type");
        if (type == "player") {
          std::string which = str(configOf(item), "which");
          ++players[which];
          // A set, so two players in one room give one starting point.
          starts_.insert(roomId);
          if (which != itemId) {
            add(roomId, itemId, "a player item's id must be its which (" + which + ")");
          }
          if (which == "quib") {
            quibRoom_ = roomId;
          }
        } else if (type == "door" && str(configOf(item), "toRoom") == "$$final") {
          ++finals;
        }
      }
    }
    for (const char* who : {"quib", "dorl"}) {
      // Indexing the map creates a missing entry with the value 0, so an absent player is reported
      // as "has 0".
      if (players[who] != 1) {
        add("", "",
            "the campaign needs one player item for " + std::string(who) + ", has " +
                std::to_string(players[who]));
      }
    }
    if (finals != 1) {
      add("", "", "the campaign needs exactly one door to $$final, has " + std::to_string(finals));
    }
  }

  // A breadth-first search from all starting rooms at once through doors, teleporters and sub-room
  // links. Links are followed in their own direction, and placement hints are ignored because they
  // are not ways through.
  void checkReachable() {
    if (starts_.empty()) {
      return; // already reported: no player items
    }
    std::set<std::string> seen(starts_.begin(), starts_.end());
    std::deque<std::string> queue(starts_.begin(), starts_.end());
    // A room is marked as seen when it is queued, not when it is taken out, so it is queued at
    // most once and loops between rooms end. Ids without a room, as "$$final" normally is, are
    // passed over.
    auto reach = [&](const std::string& to) {
      if (room(to) && seen.insert(to).second) {
        queue.push_back(to);
      }
    };
    while (!queue.empty()) {
      std::string id = queue.front();
      queue.pop_front();
      // Safe to dereference: the starting rooms were found as objects, and reach tests room(to)
      // before queueing.
      const json& r = *room(id);
      for (const auto& [itemId, item] : itemsOf(r).items()) {
        std::string type = str(item, "type");
        const json& c = configOf(item);
        if (type == "door") {
          reach(str(c, "toRoom"));
        } else if ((type == "teleporter" || type == "portableTeleporter") && c.contains("toRoom")) {
          reach(str(c, "toRoom"));
        }
      }
      if (const json* s = subRooms(r)) {
        for (const auto& [name, part] : s->items()) {
          for (const char* way : {"above", "below"}) {
            if (part.contains(way)) {
              reach(str(part[way], "room"));
            }
          }
        }
      }
    }
    for (const auto& [id, r] : rooms_->items()) {
      if (!seen.contains(id)) {
        add(id, "", "the room cannot be reached from the starting rooms");
      }
    }
  }

  // One step on the map: the room and part it arrives in, the change of cell, and a description of
  // the way for the message.
  struct Edge {
    std::string room;
    std::string part;
    Vec step;
    std::string via;
  };

  // The cell of a part relative to the other parts of its room. A missing position counts as the
  // origin and fractions are cut off. The height is 0 here, as changes of level come from the
  // above and below links.
  Vec gridOf(const json& r, const std::string& part) const {
    const json* s = subRooms(r);
    if (!s || !s->contains(part)) {
      return {};
    }
    const json& g = member((*s)[part], "gridPosition");
    return {static_cast<int>(num(g, "x")), static_cast<int>(num(g, "y")), 0};
  }

  // The map's steps out of one part of a room: other parts, floor and ceiling, doors and
  // placement hints.
  std::vector<Edge> edgesFrom(const std::string& id, const std::string& part) const {
    std::vector<Edge> out;
    const json& r = *room(id);
    for (const auto& other : namedParts(r)) {
      if (other != part) {
        // The difference of the two positions is the step: from a part at (0, 0) to one at (1, 0)
        // it is (1, 0, 0).
        out.push_back({id, other, gridOf(r, other) - gridOf(r, part), "sub-room " + other});
      }
    }
    const json* s = subRooms(r);
    const json* here = s && s->contains(part) ? &(*s)[part] : nullptr;
    // Resolves the part the reference arrives in and adds the step. A reference to a room that
    // does not exist adds nothing; for doors and ways up or down, checkDoor and checkSubRooms
    // report that.
    auto link = [&](const json& ref, Vec step, const std::string& via) {
      std::string to = str(ref, "room");
      if (const json* dest = room(to)) {
        out.push_back({to, resolvePart(*dest, str(ref, "subRoom")), step, via});
      }
    };
    if (here && here->contains("above")) {
      link((*here)["above"], {0, 0, 1}, "the way up");
    }
    if (here && here->contains("below")) {
      link((*here)["below"], {0, 0, -1}, "the way down");
    }
    for (const auto& [itemId, item] : itemsOf(r).items()) {
      const json& c = configOf(item);
      if (str(item, "type") != "door" || str(c, "toRoom") == "$$final") {
        continue;
      }
      const json& p = member(item, "position");
      // Takes the doors of this part alone. partAt picks the nearest part, so a door that stands
      // outside all the ranges still belongs to one.
      if (partAt(r, num(p, "x"), num(p, "y")) != part) {
        continue;
      }
      // Puts the door's target into the same form as an above or below link, so that link can read
      // both. The edge copies the strings it needs, so this object may go at the end of the loop
      // step.
      json ref{{"room", str(c, "toRoom")}};
      if (c.contains("meta") && c["meta"].is_object() && c["meta"].contains("toSubRoom")) {
        ref["subRoom"] = c["meta"]["toSubRoom"];
      }
      link(ref, sideVector(str(c, "direction")), "door " + itemId);
    }
    if (here && here->contains("nonContiguousRelationship")) {
      const json& ncr = (*here)["nonContiguousRelationship"];
      const json& o = member(ncr, "gridOffset");
      // The author gives the step directly here. Without a "with" object the room id reads as
      // empty.
      link(member(ncr, "with"),
           {static_cast<int>(num(o, "x")), static_cast<int>(num(o, "y")),
            static_cast<int>(num(o, "z"))},
           "placement hint");
    }
    return out;
  }

  // Lays the map out as the map dialog does, part by part, and reports steps that disagree
  // with where a part already lies and parts that share a cell.
  void checkMapGrid() {
    // The position of each part laid so far, kept across all starts so that no part is laid twice.
    std::map<std::pair<std::string, std::string>, Vec> placed;
    std::vector<std::string> order;
    if (!quibRoom_.empty()) {
      // Comes first so that the layout with this room has it at the origin. The room turns up
      // again in the loop below, where placed makes it a repeat to skip.
      order.push_back(quibRoom_);
    }
    for (const auto& [id, r] : rooms_->items()) {
      order.push_back(id);
    }
    for (const auto& start : order) {
      const json* r = room(start);
      if (!r) {
        continue;
      }
      // One part is enough to start from, since edgesFrom links it to the other parts of the room.
      auto key = std::make_pair(start, resolvePart(*r, "*"));
      if (placed.contains(key)) {
        continue;
      }
      // New for each start, because every separate layout begins at (0, 0, 0) and cells of
      // different layouts cannot be compared.
      std::map<Vec, std::pair<std::string, std::string>> cells;
      std::deque<std::pair<std::string, std::string>> queue{key};
      placed[key] = {};
      while (!queue.empty()) {
        auto node = queue.front();
        queue.pop_front();
        Vec at = placed[node];
        // emplace leaves an occupied cell as it is, so the first part there keeps it and the later
        // one is reported along with the first.
        auto [cell, fresh] = cells.emplace(at, node);
        if (!fresh) {
          add(node.first, "",
              "on the map, part " + node.second + " shares the cell " + text(at) + " with " +
                  cell->second.first + "/" + cell->second.second);
        }
        for (const auto& e : edgesFrom(node.first, node.second)) {
          auto next = std::make_pair(e.room, e.part);
          Vec want = at + e.step;
          // The first step to reach a part fixes its position, and later steps are measured
          // against it. If a part lies at (1, 0, 0) and a door on the away wall of the origin also
          // leads to it, that door wants (0, 1, 0) and is reported.
          auto [it, added] = placed.emplace(next, want);
          if (added) {
            queue.push_back(next);
          } else if (it->second != want && reported_.insert({node, next}).second) {
            add(node.first, "",
                "on the map, " + e.via + " from part " + node.second + " puts " + e.room + "/" +
                    e.part + " at " + text(want) + " but it lies at " + text(it->second));
          }
        }
      }
    }
  }

  // Points into the caller's campaign; null when it has no usable rooms.
  const json* rooms_ = nullptr;
  std::vector<Problem> problems_;
  std::set<std::string> starts_;
  std::string quibRoom_;
  std::set<std::pair<std::pair<std::string, std::string>, std::pair<std::string, std::string>>>
      reported_;
};

// The box around all floors of a room, as text. Floors at (0, 0) repeated 8 by 4 and at (0, 4)
// repeated 8 by 2 together give "8 x 6". Items other than floors do not count.
std::string sizeOf(const json& r) {
  double x0 = 1e300, y0 = 1e300, x1 = -1e300, y1 = -1e300;
  for (const auto& [id, item] : member(r, "items").items()) {
    if (str(item, "type") != "floor") {
      continue;
    }
    const json& p = member(item, "position");
    const json& t = member(configOf(item), "times");
    x0 = std::min(x0, num(p, "x"));
    y0 = std::min(y0, num(p, "y"));
    x1 = std::max(x1, num(p, "x") + num(t, "x", 1));
    y1 = std::max(y1, num(p, "y") + num(t, "y", 1));
  }
  // Without a floor the bounds keep their starting values, where the maximum lies below the
  // minimum.
  if (x1 < x0) {
    return "no floor";
  }
  // A stream writes the double 8 as "8", where std::to_string would add decimals. The size names
  // in planDifferences depend on this form.
  std::ostringstream s;
  s << (x1 - x0) << " x " << (y1 - y0);
  return s.str();
}

void section(std::ostringstream& out, const std::string& title,
             const std::map<std::string, int>& counts) {
  std::vector<std::pair<std::string, int>> rows(counts.begin(), counts.end());
  // The rows arrive in name order from the map, and a stable sort keeps that order among equal
  // counts.
  std::stable_sort(rows.begin(), rows.end(),
                   [](const auto& a, const auto& b) { return a.second > b.second; });
  int total = 0;
  for (const auto& r : rows) {
    total += r.second;
  }
  out << title << " (" << total << ")\n";
  for (const auto& [name, n] : rows) {
    // Pads names to 24 characters so that the numbers line up; a longer name still gets one space.
    out << "  " << name << std::string(name.size() < 24 ? 24 - name.size() : 1, ' ') << n << "\n";
  }
}

} // namespace

namespace {

// The item id behind a loaded part ("door@x/portal" is the door "door@x").
std::string sourceId(const std::string& id) { return id.substr(0, id.find('/')); }

std::string authorsWords(std::string message, const RoomOrigin& room) {
  // Longest ids first, so that "b~1" is not caught by "b".
  std::vector<const std::pair<const std::string, ItemOrigin>*> byLength;
  for (const auto& entry : room.items) {
    byLength.push_back(&entry);
  }
  std::sort(byLength.begin(), byLength.end(),
            [](const auto* a, const auto* b) { return a->first.size() > b->first.size(); });
  for (const auto* entry : byLength) {
    const std::string& id = entry->first;
    // Takes what follows the last colon of the position. Without a colon, npos + 1 wraps to 0 and
    // the whole text is used.
    const std::string line = entry->second.at.substr(entry->second.at.rfind(':') + 1);
    const std::string named = entry->second.name + " (line " + line + ")";
    // The next search starts beyond the length of the inserted text, so that an id contained in
    // its own replacement does not match over and over.
    for (std::size_t at = message.find(id); at != std::string::npos;
         at = message.find(id, at + named.size())) {
      std::size_t end = at + id.size();
      while (end < message.size() && message[end] != ' ' && message[end] != ',') {
        ++end; // a part of a loaded item, such as "/portal"
      }
      // "door door A" reads as "door A".
      const std::string lead = entry->second.name.substr(0, entry->second.name.find(' ') + 1);
      // The lead is the first word of the name with its space, or empty when the name has no
      // space. The size test keeps the subtraction from going below zero near the start of the
      // message.
      if (!lead.empty() && at >= lead.size() &&
          message.compare(at - lead.size(), lead.size(), lead) == 0) {
        at -= lead.size();
        message.replace(at, end - at, named);
      } else {
        message.replace(at, end - at, named);
      }
    }
  }
  return message;
}

} // namespace

// Uses the most exact position it can find: the item's, else the room's, else the plain ids.
// sources may be null, which gives the plain ids.
std::string formatProblem(const Problem& p, const SourceMap* sources) {
  if (sources && !p.room.empty()) {
    if (const auto room = sources->rooms.find(p.room); room != sources->rooms.end()) {
      const auto item =
          p.item.empty() ? room->second.items.end() : room->second.items.find(sourceId(p.item));
      const std::string message = authorsWords(p.message, room->second);
      // No item is found when the problem concerns the whole room or the id is not in the source
      // map; the room's position then serves.
      if (item != room->second.items.end()) {
        return item->second.at + ": " + item->second.name + ": " + message;
      }
      return room->second.at + ": " + message;
    }
  }
  // Gives "room a, item b: message", leaving out what is empty. A problem of the whole campaign is
  // the bare message.
  std::string where;
  if (!p.room.empty()) {
    where = "room " + p.room;
  }
  if (!p.item.empty()) {
    where += (where.empty() ? "" : ", ") + std::string("item ") + p.item;
  }
  return where.empty() ? p.message : where + ": " + p.message;
}

std::vector<Problem> checkCampaign(const json& campaign) { return Checker(campaign).run(); }

namespace {

// How many rooms per planet, size and colour, and items per type, a campaign has.
struct CampaignTally {
  // Missing texts are counted under an empty name rather than skipped, so a room without a planet
  // still shows up in the totals.
  std::map<std::string, int> byPlanet, byType, bySize, byColour;
};

// Every room object of the campaign, counted, and handed to `more` for counts of its own.
CampaignTally tally(const json& campaign, const std::function<void(const json&)>& more = {}) {
  CampaignTally t;
  // A campaign without rooms gives an empty object here, so all the counts stay empty.
  for (const auto& [id, r] : member(campaign, "rooms").items()) {
    if (!r.is_object()) {
      continue;
    }
    ++t.byPlanet[str(r, "planet")];
    ++t.bySize[sizeOf(r)];
    const json& c = member(r, "color");
    // Joins the two into one name such as "white basic", the form the plan uses.
    ++t.byColour[str(c, "hue") + " " + str(c, "shade")];
    for (const auto& [itemId, item] : member(r, "items").items()) {
      ++t.byType[str(item, "type")];
    }
    // Calling an empty std::function throws, and campaignCounts passes none.
    if (more) {
      more(r);
    }
  }
  return t;
}

} // namespace

// Rooms are counted once each by planet, size and colour, so those three totals agree.
std::string campaignCounts(const json& campaign) {
  const CampaignTally t = tally(campaign);
  std::ostringstream out;
  section(out, "rooms per planet", t.byPlanet);
  section(out, "items per type", t.byType);
  section(out, "room sizes", t.bySize);
  section(out, "colours", t.byColour);
  return out.str();
}

// Returns one line per count that differs, such as "rooms on jail: 20, planned 21", and an empty
// list when all counts match.
std::vector<std::string> planDifferences(const json& campaign) {
  using Counts = std::map<std::string, int>;
  // The plan: what the built-in campaign holds when every room is in.
  static const Counts planets{{"roduvidodi", 59}, {"viduradez", 41}, {"zazudev", 39},
                              {"safari", 37},     {"moonbase", 36},  {"penitentiary", 34},
                              {"jail", 21},       {"market", 9}};
  // Types left out are planned as zero. A lamp is a valid type, for instance, but one in the
  // campaign would be reported.
  static const Counts types{
      {"wall", 1425},         {"block", 625},        {"door", 485},         {"floor", 281},
      {"monster", 274},       {"deadlyBlock", 269},  {"pickup", 79},        {"portableBlock", 79},
      {"hushPuppy", 62},      {"barrier", 59},       {"teleporter", 42},    {"conveyor", 33},
      {"lift", 31},           {"joystick", 29},      {"pushableBlock", 27}, {"slidingBlock", 27},
      {"sceneryPlayer", 25},  {"spring", 22},        {"ball", 22},          {"spikes", 22},
      {"movingPlatform", 16}, {"slidingDeadly", 13}, {"switch", 9},         {"charles", 7},
      {"sceneryCrown", 5},    {"moveableDeadly", 3}, {"player", 2},         {"emitter", 2},
      {"button", 1}};
  // These add up to 276, the same as the planets above, since a room has one of each. A change to
  // the number of rooms has to alter both tables.
  static const Counts colours{{"white basic", 49}, {"yellow basic", 47}, {"yellow dimmed", 36},
                              {"cyan basic", 33},  {"green basic", 32},  {"white dimmed", 32},
                              {"cyan dimmed", 24}, {"magenta basic", 23}};
  // These add up to 200 of the 276 rooms; the others have sizes that are not compared.
  static const Counts sizes{
      {"8 x 8", 89}, {"6 x 6", 37}, {"8 x 6", 28}, {"8 x 2", 23}, {"2 x 8", 23}};
  // The entries depend on each other: 77, 15 and 5 make the 97 rooms with sub-rooms. Ways up equal
  // ways down because checkSubRooms wants each linked back.
  static const Counts structure{{"rooms with a height", 11},     {"rooms with sub-rooms", 97},
                                {"sub-rooms of one part", 77},   {"sub-rooms of two parts", 15},
                                {"sub-rooms of three parts", 5}, {"parts leading up", 40},
                                {"parts leading down", 40}};
  Counts shape;
  const CampaignTally t = tally(campaign, [&shape](const json& r) {
    // Adds 0 or 1. A height of null counts as no height.
    shape["rooms with a height"] += r.contains("height") && !r["height"].is_null();
    const json& subRooms = member(member(r, "meta"), "subRooms");
    if (!subRooms.is_object() || subRooms.empty()) {
      return;
    }
    ++shape["rooms with sub-rooms"];
    const std::size_t parts = subRooms.size();
    // The last name is not in the plan, so a room with four or more parts is reported as
    // unplanned.
    ++shape[parts == 1   ? "sub-rooms of one part"
            : parts == 2 ? "sub-rooms of two parts"
            : parts == 3 ? "sub-rooms of three parts"
                         : "sub-rooms of more parts"];
    for (const auto& [name, part] : subRooms.items()) {
      shape["parts leading up"] += part.is_object() && part.contains("above");
      shape["parts leading down"] += part.is_object() && part.contains("below");
    }
  });
  std::vector<std::string> out;
  // Only the kinds the plan names for sizes: a room of another size is not a difference.
  const auto compare = [&out](const std::string& what, const Counts& planned, const Counts& actual,
                              bool unplannedCount) {
    // A planned name that does not occur counts as 0, so missing kinds are reported too.
    for (const auto& [name, n] : planned) {
      const auto it = actual.find(name);
      const int have = it == actual.end() ? 0 : it->second;
      if (have != n) {
        out.push_back(what + name + ": " + std::to_string(have) + ", planned " + std::to_string(n));
      }
    }
    if (!unplannedCount) {
      return;
    }
    // The second pass finds names that occur but are not planned; the first cannot see them.
    for (const auto& [name, n] : actual) {
      if (!planned.contains(name) && n > 0) {
        out.push_back(what + name + ": " + std::to_string(n) + ", planned 0");
      }
    }
  };
  compare("rooms on ", planets, t.byPlanet, true);
  compare("items of type ", types, t.byType, true);
  compare("rooms coloured ", colours, t.byColour, true);
  compare("rooms of ", sizes, t.bySize, false);
  // The names in this table are full descriptions already, so they take no prefix.
  compare("", structure, shape, true);
  return out;
}

} // namespace vrw::campaign
