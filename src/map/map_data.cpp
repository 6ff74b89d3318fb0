/*
 * Turns a campaign and, if there is one, a running game into the data for drawing its map.
 * buildMapData settles the starting room and part, has the graph built, lets layOut place and sort
 * the cells and then fills each cell through describeCell. Region bands and the market outline
 * come last, as they are measured from placed cells. Icons and characters share one path: a
 * position becomes a fraction of the part's floor extent, and chooseSlots then spreads up to three
 * of them over a 3 by 3 grid without any two touching.
 */
#include "map/map_data.hpp"

#include "core/error.hpp"
#include "map/room_meta.hpp"
#include "world/item_state.hpp"
#include "world/room_structure.hpp"

#include <algorithm>
#include <cmath>
#include <set>
#include <utility>

namespace vrw::map {

using nlohmann::json;
using world::RoomJson;

namespace {

constexpr double inf = std::numeric_limits<double>::infinity();

// Rounds to one decimal, halves away from zero: 2.25 becomes 2.3 and -2.25 becomes -2.3.
double round1(double v) { return std::round(v * 10) / 10; }

struct Extent {
  double fromX, fromY, toX, toY;
};

using Floors = std::vector<const RoomItem*>;

// The pointers lead into room.items, so the room must outlive the list and its items must not
// change meanwhile.
Floors floorsOf(const RoomJson& room) {
  Floors out;
  for (const RoomItem& entry : room.items) {
    if (entry.second.type == "floor") {
      out.push_back(&entry);
    }
  }
  return out;
}

// The floor rectangle of a part in blocks; for `*` the least floor position to the greatest
// position plus its size.
Extent partExtent(const RoomJson& room, const std::string& part, const Floors& floors) {
  if (part != wholeRoom) {
    const json* s = subRoomsOf(room);
    // An unknown part and a part without a usable rectangle both end in the error below.
    const std::optional<PartRect> r = s && s->contains(part) ? partRect((*s)[part]) : std::nullopt;
    if (!r) {
      throw core::Error("no subrooms in " + room.id +
                        " when trying to get start and end for subroom " + part);
    }
    return {r->fromX, r->fromY, r->toX, r->toY};
  }
  // Starts inside out, so the first floor replaces all four limits. Floors at x 0 with 4 blocks
  // and at x 4 with 3 blocks give 0 to 7.
  Extent e{inf, inf, -inf, -inf};
  for (const RoomItem* floor : floors) {
    const world::JsonItem& item = floor->second;
    const world::Xy t = world::floorTimes(item);
    e.fromX = std::min(e.fromX, item.position.x);
    e.fromY = std::min(e.fromY, item.position.y);
    e.toX = std::max(e.toX, item.position.x + t.x);
    e.toY = std::max(e.toY, item.position.y + t.y);
  }
  if (e.fromX == inf) {
    throw core::Error("no floors in room " + room.id +
                      " when trying to get start and end for subroom " + std::string(wholeRoom));
  }
  return e;
}

// Gives 0 at from and 1 at to, without clamping: between 2 and 6, the value 3 gives 0.25 and 7
// gives 1.25. An extent of no width would divide by zero, so a value on it counts as the middle
// and one beside it as infinitely far off.
double scaleInto(double v, double from, double to) {
  if (to == from) {
    return v == from ? 0.5 : v > from ? inf : -inf;
  }
  return (v - from) / (to - from);
}

UnitPoint placeAmongFloors(const Xyz& p, const RoomJson& room, const std::string& part,
                           const Floors& floors) {
  if (part == wholeRoom && floors.empty()) {
    throw core::Error("no floors in room " + room.id + " when trying to get item position");
  }
  const Extent e = partExtent(room, part, floors);
  return {scaleInto(p.x, e.fromX, e.toX), scaleInto(p.y, e.fromY, e.toY)};
}

// The offset in blocks from an item's position to its middle. A missing count is taken as 1, so
// times with only x = 3 gives 1.5 and 0.5.
world::Xyz halfTimes(const json& config) {
  const json t = config.is_object() ? config.value("times", json::object()) : json::object();
  return {numberMember(t, "x", 1) / 2, numberMember(t, "y", 1) / 2, 0};
}

// Slots 0 to 8 fill a 3 by 3 grid, with s % 3 and s / 3 as the two coordinates. 0 and 4 touch
// diagonally, 0 and 2 do not. A slot also touches itself, which is what keeps the chosen slots
// distinct.
bool slotsTouch(int a, int b) {
  return std::abs(a % 3 - b % 3) <= 1 && std::abs(a / 3 - b / 3) <= 1;
}

// Every ordered choice of distinct, non-touching slots; keeps the first with the least cost.
void searchSlots(const std::vector<UnitPoint>& places, std::vector<int>& chosen, double cost,
                 std::vector<int>& best, double& bestCost) {
  const std::size_t n = chosen.size();
  if (n == places.size()) {
    // The size test accepts the first complete choice whatever it costs. An infinite place makes
    // the cost infinite, which is never less than the initial bestCost, and best would otherwise
    // stay empty.
    if (best.size() != n || cost < bestCost) {
      bestCost = cost;
      best = chosen;
    }
    return;
  }
  // Some branches die without a result: slot 4 touches all nine, so nothing can follow it when
  // there are two or more places.
  for (int s = 0; s < 9; ++s) {
    if (std::any_of(chosen.begin(), chosen.end(), [&](int c) { return slotsTouch(c, s); })) {
      continue;
    }
    const UnitPoint& slot = slotPoints[static_cast<std::size_t>(s)];
    const double dx = places[n].x - slot.x;
    const double dy = places[n].y - slot.y;
    const double d = dx * dx + dy * dy;
    // chosen is shared by the whole recursion, so each push needs its pop before the next slot is
    // tried.
    chosen.push_back(s);
    searchSlots(places, chosen, cost + d, best, bestCost);
    chosen.pop_back();
  }
}

world::Xyz facingOf(const world::Item& item) {
  if (const auto* q = item.stateIf<world::QuibState>()) {
    return q->facing;
  }
  if (const auto* d = item.stateIf<world::DorlState>()) {
    return d->facing;
  }
  if (const auto* j = item.stateIf<world::QuibdorlState>()) {
    return j->facing;
  }
  // An item in none of the three states above has no facing of its own and gets this one.
  return world::directionVector(world::Direction::towards);
}

// Picks the frame name for a pickup from what it gives. A crown without a planet of its own takes
// the room's, and a kind not listed here uses its own name as the frame.
std::string pickupFrame(const json& config, const RoomJson& room) {
  const std::string gives = stringMember(config, "gives");
  if (gives == "crown") {
    const std::string planet = stringMember(config, "planet");
    return "crown." + (planet.empty() ? room.planet : planet);
  }
  if (gives == "shield" || gives == "jumps" || gives == "fast" || gives == "extra-life") {
    return "whiteRabbit." + gives;
  }
  if (gives == "reincarnation") {
    return "fish.1";
  }
  return gives;
}

// Without a game nothing counts as collected. An entry alone is not enough either: its value must
// be true.
bool collected(const world::GameState* gs, const std::string& roomId, const std::string& itemId) {
  if (!gs) {
    return false;
  }
  const auto room = gs->pickupsCollected.find(roomId);
  if (room == gs->pickupsCollected.end()) {
    return false;
  }
  const auto it = room->second.find(itemId);
  return it != room->second.end() && it->second;
}

struct Candidate {
  std::string id;
  std::string type;
  MapIcon icon;
};

// Up to three: when more remain, one per type in turn, in the order the types first appear.
std::vector<Candidate> pickThree(std::vector<Candidate> all) {
  if (all.size() <= 3) {
    return all;
  }
  std::vector<std::string> types;
  std::map<std::string, std::vector<Candidate>> groups;
  for (Candidate& c : all) {
    if (!groups.contains(c.type)) {
      types.push_back(c.type);
    }
    groups[c.type].push_back(std::move(c));
  }
  std::vector<Candidate> out;
  // The loop ends because more than three candidates exist at this point. Pickups p1, p2, p3 and a
  // lift l1 give p1 and l1 in the first round and p2 in the second.
  for (std::size_t round = 0; out.size() < 3; ++round) {
    for (const std::string& t : types) {
      if (round < groups[t].size() && out.size() < 3) {
        out.push_back(groups[t][round]);
      }
    }
  }
  return out;
}

std::vector<MapIcon> iconsOf(const RoomJson& room, const std::string& part,
                             const world::GameState* gs, const RoomFacts& facts) {
  std::vector<Candidate> found;
  bool hushPuppy = false;
  bool crown = false;
  for (const RoomItem* entry : facts.notable) {
    const auto& [id, item] = *entry;
    MapIcon icon;
    if (item.type == "teleporter") {
      icon.kind = IconKind::teleporter;
      icon.frame = "teleporter";
    } else if (item.type == "hushPuppy") {
      // One of these is enough for a part, however many there are.
      if (hushPuppy) {
        continue;
      }
      icon.kind = IconKind::hushPuppy;
      icon.frame = "hushPuppy";
    } else if (item.type == "lift") {
      icon.kind = IconKind::lift;
      icon.frame = "lift.static";
    } else if (item.type == "pickup") {
      const std::string gives = stringMember(item.config, "gives");
      // Scrolls get no icon, and after the first crown further ones are left out.
      if (gives == "scroll" || (gives == "crown" && crown)) {
        continue;
      }
      icon.kind = IconKind::pickup;
      icon.frame = pickupFrame(item.config, room);
    } else {
      continue;
    }
    if (!isInSubRoom(item.position, part, room) || collected(gs, room.id, id)) {
      continue;
    }
    // Set only after the filter above, so that a crown already collected, or one in another part,
    // does not hide a crown that should be shown.
    hushPuppy = hushPuppy || item.type == "hushPuppy";
    crown = crown || (item.type == "pickup" && stringMember(item.config, "gives") == "crown");
    icon.itemId = id;
    const world::Xyz h = halfTimes(item.config);
    icon.place = placeAmongFloors({item.position.x + h.x, item.position.y + h.y, 0}, room, part,
                                  facts.floors);
    found.push_back({id, item.type, std::move(icon)});
  }
  std::vector<Candidate> chosen = pickThree(std::move(found));
  std::vector<UnitPoint> places;
  std::vector<std::string> ids;
  for (const Candidate& c : chosen) {
    places.push_back(c.icon.place);
    ids.push_back(c.id);
  }
  // Slots come back in the order of the places, so slots[i] belongs to chosen[i]. pickThree keeps
  // the count within the three that chooseSlots accepts.
  const std::vector<int> slots = chooseSlots(places, ids);
  std::vector<MapIcon> out;
  for (std::size_t i = 0; i < chosen.size(); ++i) {
    out.push_back(std::move(chosen[i].icon));
    out.back().slot = slots[i];
  }
  const auto depth = [](const MapIcon& i) {
    const UnitPoint& s = slotPoints[static_cast<std::size_t>(i.slot)];
    return s.x + s.y;
  };
  // Slots with the larger x + y come first, the same direction in which layOut sorts cells of
  // equal height. This runs after the slots are assigned, because sorting earlier would break the
  // pairing by index.
  std::stable_sort(out.begin(), out.end(),
                   [&](const MapIcon& a, const MapIcon& b) { return depth(a) > depth(b); });
  return out;
}

std::vector<MapCharacter> charactersIn(const RoomJson& room, const std::string& part,
                                       const world::GameState& gs, const RoomFacts& facts) {
  std::vector<MapCharacter> out;
  for (world::CharacterName c :
       {world::ItemType::quib, world::ItemType::dorl, world::ItemType::quibdorl}) {
    // The item is looked up only when the character is in this very room; otherwise it stays null
    // and the character is skipped.
    const world::Room* in = world::roomOf(gs, c);
    const world::Item* item = in && in->id == room.id ? world::playableItemOf(gs, c) : nullptr;
    if (!item) {
      continue;
    }
    // The box is in fine units, while parts and floors are in blocks. So the middle is taken first
    // and then divided by the block size: x 32 with width 16 gives 40 / blockSize.x.
    const world::Box& b = item->state.box;
    const world::Xyz centre{(b.x + b.xd / 2) / world::blockSize.x,
                            (b.y + b.yd / 2) / world::blockSize.y, 0};
    if (!isInSubRoom(centre, part, room)) {
      continue;
    }
    MapCharacter m;
    m.name = c;
    m.current = gs.currentCharacterName == c;
    m.facing = facingOf(*item);
    m.place = placeAmongFloors(centre, room, part, facts.floors);
    out.push_back(m);
  }
  // A single character is marked alone and gets no slot. With none, the code below runs on empty
  // lists and returns an empty result.
  if (out.size() == 1) {
    out.front().alone = true;
    return out;
  }
  std::vector<UnitPoint> places;
  std::vector<std::string> ids;
  for (const MapCharacter& m : out) {
    places.push_back(m.place);
    ids.push_back(std::string(world::itemTypeName(m.name)));
  }
  const std::vector<int> slots = chooseSlots(places, ids);
  for (std::size_t i = 0; i < out.size(); ++i) {
    out[i].slot = slots[i];
  }
  return out;
}

void describeCell(MapCell& cell, const RoomJson& room, const MapInputs& in,
                  const RoomFacts& facts) {
  // allHoles starts out true and would stay so in a room without floors, which is why openShaft
  // also asks for anyFloor. The facts belong to the room, so cells for different parts of it get
  // the same hazard and shaft flags.
  bool anyFloor = false, allHoles = true;
  for (const RoomItem* floor : facts.floors) {
    const world::JsonItem& item = floor->second;
    anyFloor = true;
    const std::string t = stringMember(item.config, "floorType");
    allHoles = allHoles && t == "none";
    cell.hazard = cell.hazard || t == "deadly";
  }
  cell.openShaft = anyFloor && allHoles;
  // The contains test must come first: operator[] on a const json object has undefined behaviour
  // for a missing key.
  if (const json* s = subRoomsOf(room); s && s->contains(cell.node.subRoomId)) {
    cell.exitUp = (*s)[cell.node.subRoomId].contains("above");
  }
  if (room.meta.is_object()) {
    cell.decoration = stringMember(room.meta, "roomDecoration");
    if (const auto l = room.meta.find("label"); l != room.meta.end() && l->is_object()) {
      cell.label = MapLabel{stringMember(*l, "direction"), stringMember(*l, "text")};
    }
  }
  if (in.roomsExplored) {
    const auto e = in.roomsExplored->find(room.id);
    cell.explored = e != in.roomsExplored->end() && e->second;
  }
  if (in.gameState) {
    cell.characters = charactersIn(room, cell.node.subRoomId, *in.gameState, facts);
  }
  // A cell shows either characters or icons, so icons are worked out only where nobody stands.
  if (cell.characters.empty()) {
    cell.icons = iconsOf(room, cell.node.subRoomId, in.gameState, facts);
  }
}

// The closed outline round a set of cells of one floor, traced along the cells' outer edges.
std::vector<ScreenPoint> outlineOf(const std::vector<Xyz>& cells) {
  // Rounded to whole numbers so that neighbours can be found by exact comparison; the set also
  // drops duplicate cells.
  std::set<std::pair<long, long>> in;
  for (const Xyz& c : cells) {
    in.insert({std::lround(c.x), std::lround(c.y)});
  }
  // Directed boundary edges, keeping the set on their left; keyed by start corner.
  std::map<std::pair<long, long>, std::vector<std::pair<long, long>>> next;
  // An edge is kept only where no neighbour shares it. A single cell gives four edges; cells (0,0)
  // and (1,0) lose the edge between them and leave six.
  for (const auto& [x, y] : in) {
    if (!in.contains({x, y - 1})) {
      next[{x, y}].push_back({x + 1, y});
    }
    if (!in.contains({x + 1, y})) {
      next[{x + 1, y}].push_back({x + 1, y + 1});
    }
    if (!in.contains({x, y + 1})) {
      next[{x + 1, y + 1}].push_back({x, y + 1});
    }
    if (!in.contains({x - 1, y})) {
      next[{x, y + 1}].push_back({x, y});
    }
  }
  std::vector<ScreenPoint> out;
  if (next.empty()) {
    return out;
  }
  // One height serves the whole outline, so all cells should lie on the same floor.
  const double z = cells.front().z;
  const auto start = next.begin()->first;
  auto at = start;
  // Walks from the least corner until it is back there; that corner is not repeated at the end.
  // Only this one loop is followed, so the cells should form one connected piece. There are at
  // most four edges per cell, which the guard uses to bound the walk.
  for (std::size_t guard = 0; guard < 4 * in.size() + 4; ++guard) {
    out.push_back(projectCell({static_cast<double>(at.first), static_cast<double>(at.second), z}));
    auto& outs = next[at];
    if (outs.empty()) {
      break;
    }
    // Two edges can leave a corner where cells meet only diagonally. Removing the one taken keeps
    // it from being walked twice.
    const auto to = outs.back();
    outs.pop_back();
    at = to;
    if (at == start) {
      break;
    }
  }
  return out;
}

// Finds the first cell of a room in the current cell order; an empty part accepts any part. The
// reference points into data.cells and is good only until the cells are rebuilt.
const MapCell& anchorCell(const MapData& data, const std::string& roomId,
                          const std::string& part = {}) {
  for (const MapCell& c : data.cells) {
    if (c.node.roomId == roomId && (part.empty() || c.node.subRoomId == part)) {
      return c;
    }
  }
  throw core::Error("the home world's map has no room " + roomId +
                    (part.empty() ? std::string() : " (part " + part + ")"));
}

} // namespace

ScreenPoint projectCell(const Xyz& g) {
  const ScreenPoint p = projectInitial({g.x * cellSize, g.y * cellSize, g.z * cellHeight});
  return {round1(p.x), round1(p.y)};
}

// Gives each place a slot so that the sum of squared distances is least and no two slots touch.
// Two places near the same slot are therefore pushed apart. The result follows the order of
// places; ids serve only the error message.
std::vector<int> chooseSlots(const std::vector<UnitPoint>& places,
                             const std::vector<std::string>& ids) {
  if (places.size() > 3) {
    std::string list;
    for (const std::string& id : ids) {
      list += (list.empty() ? "" : ", ") + id;
    }
    throw core::Error("roomItemPositions supports up to 3 items, but got " +
                      std::to_string(places.size()) + ": " + list);
  }
  std::vector<int> chosen, best;
  double bestCost = inf;
  searchSlots(places, chosen, 0, best, bestCost);
  return best;
}

UnitPoint placeInPart(const Xyz& p, const RoomJson& room, const std::string& part) {
  return placeAmongFloors(p, room, part, floorsOf(room));
}

// The pointer leads into cells, so a later layOut makes it invalid.
const MapCell* MapData::cellOf(std::string_view key) const {
  for (const MapCell& c : cells) {
    if (c.node.key == key) {
      return &c;
    }
  }
  return nullptr;
}

// Rebuilds the cells from the graph, which discards everything describeCell had filled in. Call it
// first and describe the cells afterwards.
void layOut(MapData& data, double availableWidth) {
  data.cells.clear();
  data.cells.reserve(data.graph.nodeCount());
  for (const MapNode& n : data.graph.nodes()) {
    MapCell c;
    c.node = n;
    c.at = projectCell(n.gridPosition);
    data.cells.push_back(std::move(c));
  }
  // Lower floors come first, and within a floor the larger x + y: (2,1) goes before (1,1). Ties
  // keep the order of the graph's nodes.
  std::stable_sort(data.cells.begin(), data.cells.end(), [](const MapCell& a, const MapCell& b) {
    const Xyz& p = a.node.gridPosition;
    const Xyz& q = b.node.gridPosition;
    if (p.z != q.z) {
      return p.z < q.z;
    }
    return p.x + p.y > q.x + q.y;
  });
  MapBounds b{inf, -inf, inf, -inf};
  for (const MapCell& c : data.cells) {
    // A cell reaches 84 above its point, 48 to either side and nothing below it. One cell at (0,0)
    // spans -84 to 0 and -48 to 48.
    b.top = std::min(b.top, c.at.y - 84);
    b.bottom = std::max(b.bottom, c.at.y);
    b.left = std::min(b.left, c.at.x - 48);
    b.right = std::max(b.right, c.at.x + 48);
  }
  // Without cells the limits are still infinite and would make the size infinite too.
  if (data.cells.empty()) {
    b = {};
  }
  data.bounds = b;
  // The margins are 8 at each side and 128 at top and bottom. The single cell above gives 112 by
  // 340.
  data.width = b.right - b.left + 16;
  data.height = b.bottom - b.top + 256;
  // Moves the drawing inside its margins and centres it across the available width. For that
  // single cell and a width of 512, x is 48 + 8 + 200 = 256 and y is 84 + 128 = 212. A map wider
  // than the space gets a negative share and sticks out equally on both sides.
  data.shift = {-b.left + 8 + (availableWidth - data.width) / 2, -b.top + 128};
}

// An unlisted planet gives an empty title, not an error.
std::string planetTitle(std::string_view planet) {
  static const std::map<std::string_view, std::string_view> titles{
      {"roduvidodi", "Roduvidodi"},     {"jail", "Roduvidodi"},   {"viduradez", "Viduradez"},
      {"zazudev", "Zazudev"},           {"moonbase", "Moonbase"}, {"market", "Market"},
      {"penitentiary", "Penitentiary"}, {"safari", "Safari"}};
  const auto it = titles.find(planet);
  return it == titles.end() ? std::string() : std::string(it->second);
}

// Needs the cells already placed, because bands and outline are taken from their positions. A
// named room that is not on the map makes anchorCell throw.
void addHomeWorldRegions(MapData& data) {
  struct BandEdge {
    const char* upper;
    const char* lower;
    const char* lowerPart;
  };
  // Band edges half-way between a room of the band above and one of the band below.
  const BandEdge edges[] = {{"finalroom", "roduvidodi83tofreedom", ""},
                            {"roduvidodi87crown", "moonbase35", ""},
                            {"moonbase4", "roduvidodi62fish", "right"},
                            {"roduvidodi24", "roduvidodi1quib", ""}};
  const std::pair<const char*, const char*> bands[] = {{"Freedom", "freedom"},
                                                       {"Castle Roduvidodi", "roduvidodi"},
                                                       {"Moonbase", "moonbase"},
                                                       {"Roduvidodi escape", "roduvidodi"},
                                                       {"Jail", "jail"}};
  // Four cuts divide five bands. Rooms at y 100 and 160 give a cut at 130.
  std::vector<double> cuts;
  for (const BandEdge& e : edges) {
    const double a = anchorCell(data, e.upper).at.y;
    const double b = anchorCell(data, e.lower, e.lowerPart).at.y;
    cuts.push_back((a + b) / 2);
  }
  data.bands.clear();
  // Each band ends where the next begins, and the outer two are open-ended, so no height falls
  // between bands.
  for (std::size_t i = 0; i < std::size(bands); ++i) {
    RegionBand band;
    band.title = bands[i].first;
    band.colourKey = bands[i].second;
    band.top = i == 0 ? -inf : cuts[i - 1];
    band.bottom = i < cuts.size() ? cuts[i] : inf;
    data.bands.push_back(band);
  }
  std::vector<Xyz> market;
  for (const char* id : {"roduvidodi44market", "roduvidodi45market", "roduvidodi48market",
                         "roduvidodi53market", "roduvidodi52market"}) {
    market.push_back(anchorCell(data, id).node.gridPosition);
  }
  data.marketOutline = outlineOf(market);
}

MapData buildMapData(const MapInputs& in) {
  try {
    if (!in.campaign) {
      throw core::Error("no campaign to draw the map of");
    }
    const world::Campaign& campaign = *in.campaign;
    MapData data;
    // The starting room comes from the first source that has one: the explicit id, the game's
    // current room, then the campaign's own start. Only the second also looks up the part, from
    // where the current character stands; the others begin with the whole room.
    std::string roomId, part = std::string(wholeRoom);
    if (in.startRoomId) {
      roomId = *in.startRoomId;
      if (in.gameState) {
        data.currentCharacter = in.gameState->currentCharacterName;
      }
    } else if (const world::Room* room =
                   in.gameState ? world::currentRoom(*in.gameState) : nullptr) {
      roomId = room->id;
      data.currentCharacter = in.gameState->currentCharacterName;
      const auto r = campaign.rooms.find(roomId);
      const world::Item* playable = world::currentPlayableItem(*in.gameState);
      if (r != campaign.rooms.end() && playable) {
        const world::Box& b = playable->state.box;
        part = subRoomOf({b.x, b.y, b.z}, PositionUnits::fine, r->second);
      }
    } else {
      // Without a starting room the id is empty and goes through the same lookup and error as an
      // unknown one.
      roomId = world::findStartingRooms(campaign).quib.value_or("");
    }
    const auto room = campaign.rooms.find(roomId);
    if (room == campaign.rooms.end()) {
      throw core::Error("no room in the campaign with id=\"" + roomId + "\"");
    }
    data.currentRoomId = roomId;
    data.currentPart = resolvePart(room->second, part);
    data.planet = room->second.planet;
    MapGraphOptions options;
    options.wholeCampaign = in.wholeCampaign;
    // Shared by the graph building and the loop below, so both work from the same room facts.
    RoomFactsCache cache(campaign);
    data.graph = buildMapGraph(campaign, roomId, data.currentPart, options, cache);
    layOut(data, in.availableWidth);
    for (MapCell& c : data.cells) {
      const RoomJson& r = *cache.room(c.node.roomId);
      // The part has to match as well, since one room can have several cells.
      c.current = c.node.roomId == roomId && c.node.subRoomId == data.currentPart;
      describeCell(c, r, in, cache.facts(r));
    }
    // The home world gets region bands, and other maps get a title instead. A campaign without a
    // locator counts as not original.
    const bool original = campaign.locator && campaign.locator->userId == world::originalUserId;
    static const std::set<std::string_view> elsewhere{"penitentiary", "viduradez", "zazudev",
                                                      "safari"};
    if (original && !elsewhere.contains(data.planet)) {
      addHomeWorldRegions(data);
    } else {
      data.title = planetTitle(data.planet);
    }
    return data;
  } catch (...) {
    core::rethrowWithContext("error getting map data");
  }
}

} // namespace vrw::map
