/*
 * Expands a stored room into one ready for play, in passes whose order matters. Exits to sub-rooms
 * go in first, then the pieces of each stored item in id order, then corner blockers, an optional
 * entry tune and a catching slab below the floors. The generators append to a batch that is
 * emptied into the room after each step, so room order follows generation order, and that order
 * later settles ties between equally good supports. Once the items are in, the spatial index is
 * built, free items are linked to what they rest on, and lamps cast their beams last. A failure on
 * the way discards the room and is rethrown with the room's id.
 */
#include "world/room_loading.hpp"

#include "core/error.hpp"
#include "world/collision.hpp"
#include "world/hashes.hpp"
#include "world/item_json.hpp"
#include "world/item_sets.hpp"
#include "world/item_tables.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <nlohmann/json.hpp>
#include <unordered_map>

namespace vrw::world {

namespace {

// A part made by loading: no hash of its own, the source's id as jsonItemId when it has one.
Item generatedItem(std::string id, ItemType type, ItemConfig config, const Box& box,
                   std::optional<std::string> jsonItemId = std::nullopt) {
  Item item;
  // The state is computed while id and config still hold their values; both are moved from just
  // below, so this line cannot sink past them.
  item.state = initialState(type, id, config, box);
  item.id = std::move(id);
  item.jsonItemId = std::move(jsonItemId);
  item.type = type;
  item.config = std::move(config);
  item.hash = 0;
  // Needs the type and config already in place. Callers that want other shadow values, such as the
  // door's lintel and legs, assign them on the returned item afterwards, which overrides what is
  // set here.
  applyShadowFields(item);
  return item;
}

Item hiddenItem(std::string id, ItemType type, ItemConfig config, const Box& box,
                std::optional<std::string> jsonItemId = std::nullopt) {
  // Built exactly as a generated item, so a hidden item also has hash 0; only the fixed z index is
  // added on top.
  Item item = generatedItem(std::move(id), type, std::move(config), box, std::move(jsonItemId));
  item.fixedZIndex = -2;
  return item;
}

template <class Config> Config typedConfig(ItemType type, const JsonItem& item) {
  // std::get throws if the parsed config is of another kind than Config, so the type and the
  // template argument must agree. The callers run inside naming, which adds the item's JSON to
  // such a failure.
  return std::get<Config>(configFromJson(type, item.config));
}

// Structural items fail as every other room-format item does, naming the item.
template <class F> void naming(const JsonItem& item, F&& f) {
  try {
    f();
  } catch (const std::exception&) {
    core::rethrowWithContext("loadItemFromJson: error creating initial state for jsonItem " +
                             itemToJson(item).dump(2));
  }
}

const RoomStructure& structureOf(const ItemLoadContext& context) {
  // Walls never come through here: only the door and floor builders ask for the structure, and
  // they do so inside naming, so this error also carries the item.
  if (!context.roomStructure) {
    throw core::Error("loadItemFromJson: doors, walls and floors need the room's structure");
  }
  return *context.roomStructure;
}

void setAlong(PartialXyz& v, Axis axis, double value) {
  (axis == Axis::x ? v.x : axis == Axis::y ? v.y : v.z) = value;
}

bool holdsQuibsStart(const RoomJson& room) {
  // A player item without a "which" entry is passed over rather than treated as an error, and one
  // match is enough.
  return std::any_of(room.items.begin(), room.items.end(), [](const auto& entry) {
    const JsonItem& item = entry.second;
    const auto which = item.config.find("which");
    return item.type == "player" && which != item.config.end() && *which == "quib";
  });
}

} // namespace

void loadDoorItems(std::string_view id, const JsonItem& door, const ItemLoadContext& context,
                   std::string_view idSuffix, std::vector<Item>& out) {
  // The in-play ids use id plus suffix, while jsonItemId keeps the bare id, so parts can be traced
  // to the stored door. With id "d" and suffix "#1" the far frame is "d#1/frameFar" and its
  // jsonItemId is "d". Parts appended before a failure stay in out; loadRoom then drops the whole
  // room.
  naming(door, [&] {
    const std::string doorId = std::string(id) + std::string(idSuffix);
    const RoomStructure& structure = structureOf(context);
    const Direction d = structureDirection(doorId, door);
    const DoorGeometry g = doorGeometry(door, d, structure);
    const DoorConfig config = typedConfig<DoorConfig>(ItemType::door, door);
    const std::string jsonId(id);

    // Captures config by reference and copies it into each frame, so the three frames own separate
    // configs and config remains usable for the portal and legs below.
    const auto frame = [&](const char* suffix, const char* part, const Box& box) {
      DoorFrameConfig c{config, g.onFloorEdge, part};
      return generatedItem(doorId + suffix, ItemType::doorFrame, std::move(c), box, jsonId);
    };
    out.push_back(frame("/frameFar", "far", g.frameFar));
    out.push_back(frame("/frameNear", "near", g.frameNear));
    Item top = frame("/frameTop", "top", g.frameTop);
    // The offset is expressed along and across the doorway instead of in x and y, so the same two
    // values serve doors on either axis.
    PartialXyz lintelOffset;
    setAlong(lintelOffset, g.along, -1);
    setAlong(lintelOffset, g.across, 1);
    top.shadowOffset = lintelOffset;
    top.castsShadowWhileStoodOn = true;
    top.noShadowCastOn = std::vector{ItemType::doorLegs};
    out.push_back(std::move(top));

    out.push_back(hiddenItem(doorId + "/blockerAbove", ItemType::blocker, NoConfig{},
                             g.blockerAbove, jsonId));

    PortalConfig portal{config.toRoom, config.toDoor, g.portalRelativePoint, config.direction};
    out.push_back(
        hiddenItem(doorId + "/portal", ItemType::portal, std::move(portal), g.portal, jsonId));

    // A door at sill height 0 gets no legs and so yields six items; any other height yields seven.
    if (g.sillHeight != 0) {
      DoorLegsConfig legsConfig{config, g.onFloorEdge, "none", "away", g.sillHeight};
      Item legs = generatedItem(doorId + "/legs", ItemType::doorLegs, std::move(legsConfig), g.legs,
                                jsonId);
      // The vertical offset grows with the sill: a sill of 3 gives three times blockSize.z. The
      // shift across the doorway is set only for near doors; otherwise that component stays unset.
      PartialXyz offset;
      offset.z = g.sillHeight * blockSize.z;
      if (g.near) {
        setAlong(offset, g.across, 16);
      }
      legs.shadowOffset = offset;
      legs.castsShadowWhileStoodOn = false;
      out.push_back(std::move(legs));
    }

    out.push_back(hiddenItem(doorId + "/stopAutowalk", ItemType::stopAutowalk, NoConfig{},
                             g.stopAutowalk, jsonId));
  });
}

void loadWallItem(std::string_view id, const JsonItem& wall, const ItemLoadContext&,
                  std::string_view idSuffix, std::vector<Item>& out) {
  naming(wall, [&] {
    const std::string wallId = std::string(id) + std::string(idSuffix);
    const Direction d = structureDirection(wallId, wall);
    const Box box = wallBox(wall, d);
    Item item = generatedItem(wallId, ItemType::wall, typedConfig<WallConfig>(ItemType::wall, wall),
                              box, std::string(id));
    // Replaces the 0 left by generatedItem with a hash of the wall's box, so among the structural
    // pieces walls alone carry a position-based hash.
    item.hash = positionHash(box);
    item.castsShadowWhileStoodOn = false;
    out.push_back(std::move(item));
  });
}

void loadFloorItem(std::string_view id, const JsonItem& floor, const ItemLoadContext& context,
                   std::string_view idSuffix, std::vector<Item>& out) {
  naming(floor, [&] {
    const RoomStructure& structure = structureOf(context);
    const auto& floors = structure.floors();
    // The match is by address, not by id or content. The floor passed in must be the very object
    // the structure refers to; a copy of it would be taken as standalone and lose its door
    // expansion.
    const auto self = std::find_if(floors.begin(), floors.end(),
                                   [&](const StructureItem& f) { return f.item == &floor; });
    // A floor from outside the room (an emitter's, say) meets no doors and no neighbours.
    const StructureItem standalone{nullptr, &floor, Direction::up};
    const FloorGeometry g = floorGeometry(self != floors.end() ? *self : standalone, structure);

    FloorConfig config = typedConfig<FloorConfig>(ItemType::floor, floor);
    // The item's own box is g.box, which may reach beyond the natural footprint. The config keeps
    // the unexpanded footprint and the expanded sides, so the original extent is still known in
    // play.
    const Box& natural = g.naturalFootprint;
    config.naturalFootprint = NaturalFootprint{positionOf(natural), sizeOf(natural)};
    std::vector<Xyz> sides;
    for (Direction side : g.expandedSides) {
      sides.push_back(directionVector(side));
    }
    config.doorExpandedSides = std::move(sides);
    const std::string floorId = std::string(id) + std::string(idSuffix);
    out.push_back(
        generatedItem(floorId, ItemType::floor, std::move(config), g.box, std::string(id)));
  });
}

const StructuralItemBuilders& structuralItemBuilders() {
  // Created on first use and kept until the program ends, so the pointer that loadRoom stores in
  // its context cannot dangle.
  static const StructuralItemBuilders builders{loadDoorItems, loadWallItem, loadFloorItem};
  return builders;
}

void appendSubRoomExits(const RoomJson& room, const RoomStructure& structure,
                        std::vector<Item>& out) {
  for (SubRoomExit& exit : subRoomExits(room, structure)) {
    // There is no target door, and no source id is passed on, since these portals come from the
    // room's own description and not from a stored item.
    PortalConfig config{std::move(exit.toRoom), std::nullopt, exit.relativePoint,
                        directionVector(exit.direction)};
    out.push_back(hiddenItem(std::move(exit.id), ItemType::portal, std::move(config), exit.box));
  }
}

void appendCornerBlockers(const RoomStructure& structure, std::vector<Item>& out) {
  for (CornerBlocker& corner : cornerBlockers(structure)) {
    Item blocker = hiddenItem(std::move(corner.id), ItemType::blocker, NoConfig{}, corner.box);
    setShadowCastTexture(blocker, shadowTexture("shadow.wallCorner"));
    // The two sides that meet at this corner become direction vectors.
    blocker.hintShadowDirections =
        std::vector{directionVector(corner.sides[0]), directionVector(corner.sides[1])};
    out.push_back(std::move(blocker));
  }
}

bool isBuiltInTune(std::string_view soundId) {
  static constexpr std::array<std::string_view, 8> tunes{"roduvidodi", "viduradez", "zazudev",
                                                         "market",     "moonbase",  "penitentiary",
                                                         "safari",     "fanfare"};
  // The comparison is exact and case-sensitive. Because "fanfare" is in the list, it counts as an
  // existing tune like the planet names.
  return std::find(tunes.begin(), tunes.end(), soundId) != tunes.end();
}

std::optional<Item> roomEntryTune(const RoomJson& room, const RoomLoadInputs& inputs) {
  const RoomLoadSettings& settings = inputs.settings;
  if (settings.mute) {
    return std::nullopt;
  }
  std::string soundId;
  // Tested before the entry-tune setting, so the fanfare plays even under "never" and without a
  // previous planet; only mute silences it. It also skips the existence check. Under "sparse",
  // going from safari to safari is silent, while safari to market continues to the check for a
  // market tune. A setting other than "never" or "sparse" behaves as "always".
  if (inputs.newGame && holdsQuibsStart(room)) {
    soundId = "fanfare";
  } else if (settings.roomEntryTunes == "never" || !inputs.previousRoomPlanet ||
             (settings.roomEntryTunes == "sparse" && *inputs.previousRoomPlanet == room.planet)) {
    return std::nullopt;
  } else {
    // A supplied soundExists replaces the built-in list entirely; the two are not combined.
    const bool exists =
        inputs.soundExists ? inputs.soundExists(room.planet) : isBuiltInTune(room.planet);
    if (!exists) {
      return std::nullopt;
    }
    soundId = room.planet;
  }
  Item tune =
      hiddenItem("roomEntrySound", ItemType::soundEffect,
                 SoundEffectConfig{SoundOptions{soundId, 1, 1.2}}, {-32, -32, -24, 0, 0, 0});
  tune.noSoundPan = true;
  return tune;
}

Item outOfBoundsCatcher(const RoomStructure& structure) {
  const auto& floors = structure.floors();
  if (floors.empty()) {
    return hiddenItem("outOfBounds", ItemType::outOfBounds, NoConfig{},
                      {-64, -64, -120, 224, 224, 12});
  }
  // Starts from the first floor so the minima and maxima have real values to compare with; the
  // loop visits that floor again without effect. Natural footprints are used, so door expansion
  // does not widen the area.
  Box area = floorGeometry(floors.front(), structure).naturalFootprint;
  double highest = area.z + area.zd;
  for (const StructureItem& floor : floors) {
    const Box f = floorGeometry(floor, structure).naturalFootprint;
    // The far edges must be taken before area.x and area.y move, because the widths are measured
    // from the old origin. Merging x 0, width 128 with x -16, width 32 gives a far edge of 128,
    // then origin -16 and width 144.
    const double x1 = std::max(area.x + area.xd, f.x + f.xd);
    const double y1 = std::max(area.y + area.yd, f.y + f.yd);
    area.x = std::min(area.x, f.x);
    area.y = std::min(area.y, f.y);
    area.z = std::min(area.z, f.z);
    area.xd = x1 - area.x;
    area.yd = y1 - area.y;
    highest = std::max(highest, f.z + f.zd);
  }
  // Quib steers about as fast as he falls: whatever drops through a floor from the highest
  // one must meet the slab before it can steer past its edge.
  const double top = std::min(-108.0, area.z - 72);
  // With the lowest floor base and the highest floor top both at 0, top is min(-108, -72) = -108.
  // The fall is 108, so the margin is ceil(135) + 16 = 151 on each side, and the slab fills z -120
  // to -108.
  const double margin = std::ceil((highest - top) * 1.25) + 16;
  return hiddenItem(
      "outOfBounds", ItemType::outOfBounds, NoConfig{},
      {area.x - margin, area.y - margin, top - 12, area.xd + 2 * margin, area.yd + 2 * margin, 12});
}

namespace {

void checkItemCount(const std::string& roomId, std::size_t count) {
  // Exactly maxRoomItems is accepted. loadRoom checks the stored count before building the
  // structure, then the in-play count after each item, since doors multiply; corner blockers, tune
  // and catcher come after the last check.
  if (count > maxRoomItems) {
    throw core::Error("room " + roomId + " holds " + std::to_string(count) +
                      " items, more than the " + std::to_string(maxRoomItems) + " a room may hold");
  }
}

// The grid covers every item, so a room reaching far costs cells all the way.
void checkExtent(const Room& room) {
  double minX = 0, maxX = 0, minY = 0, maxY = 0;
  bool any = false;
  for (const Item& item : room.items) {
    const Box& b = item.state.box;
    // The first item sets the bounds outright. Without that, the initial zeros would stretch the
    // span of a room lying away from the origin. An empty room has span 0 and passes.
    minX = any ? std::min(minX, b.x) : b.x;
    maxX = any ? std::max(maxX, b.x + b.xd) : b.x + b.xd;
    minY = any ? std::min(minY, b.y) : b.y;
    maxY = any ? std::max(maxY, b.y + b.yd) : b.y + b.yd;
    any = true;
  }
  for (const auto& [axis, span] : {std::pair{"x", maxX - minX}, std::pair{"y", maxY - minY}}) {
    const double blocks = span / blockSize.x;
    // Written as a negated comparison so that a NaN span fails too; blocks > maxRoomExtent would
    // let it through.
    if (!(blocks <= maxRoomExtent)) {
      throw core::Error("room " + room.id + " spans " + formatNumber(blocks) + " blocks along " +
                        axis + ", more than the " + formatNumber(maxRoomExtent) +
                        " a room may span");
    }
  }
}

} // namespace

bool isStandingOn(const Item& item, const Item& candidate, double tolerance) {
  if (&candidate == &item || item.state.vels.gravity.z > 0) {
    return false;
  }
  const Box& a = item.state.box;
  const Box& c = candidate.state.box;
  // Height first, with the same sums as the box test below: most neighbours are in other layers.
  const double underZ = a.z - 0.0001;
  const double topZ = c.z + c.zd;
  // Both limits are exclusive. For a bottom at 12 and the default tolerance of 0.001, tops
  // strictly between 11.9999 and 12.001 go on to the box test. Keep these sums in step with the
  // box below, or the shortcut could reject what the overlap test would accept.
  if (underZ + (tolerance + 0.0001) <= topZ || underZ >= topZ) {
    return false;
  }
  // A thin slice around the item's bottom face is tested against the candidate's top, taken as a
  // box of no height, so the body of the candidate plays no part.
  const Box under{a.x, a.y, a.z - 0.0001, a.xd, a.yd, tolerance + 0.0001};
  const Box top{c.x, c.y, c.z + c.zd, c.xd, c.yd, 0};
  // The geometry first: it rules out almost every candidate for less than the type rules cost.
  return boxesOverlap(under, top) && isSolid(candidate, item);
}

Item* findSupport(const Room& room, const Item& item, std::vector<Item*>& scratch) {
  // A support's top must overlap the item's footprint, so it is among the item's neighbours.
  Item* best = nullptr;
  int bestPriority = 0;
  double bestArea = 0;
  for (Item* candidate : spatialIndexOf(room).getItemCuboidNeighbourhood(item, scratch)) {
    if (!isStandingOn(item, *candidate)) {
      continue;
    }
    const int priority = typePriority(candidate->type);
    // A lower number wins. Dropping worse priorities here also saves computing their overlap, and
    // the comparison below relies on it: whatever arrives there is equal or better in priority, so
    // area is compared only between equals.
    if (best && priority > bestPriority) {
      continue;
    }
    const double area = footprintOverlapArea(item.state.box, candidate->state.box);
    // Equal areas fall back to insertion order, which makes the result independent of the order in
    // which the index returns neighbours.
    const bool better = !best || priority < bestPriority || area > bestArea ||
                        (area == bestArea && room.items.insertedBefore(*candidate, *best));
    if (better) {
      best = candidate;
      bestPriority = priority;
      bestArea = area;
    }
  }
  return best;
}

namespace {

// Initial standing asks of every free item what lies just under it. The tops of the indexed
// items are kept per cell in height order, so that only those at the item's bottom are looked
// at: thousands of items on one spot then cost what as many apart cost, where a neighbourhood
// query would hand each of them all the others.
class TopsByCell {
public:
  explicit TopsByCell(Room& room) {
    // The index must already be built. The lists store item pointers and a copy of each top's
    // height, so they hold only while items stay where they are; loadRoom is done with them before
    // lamps add beams.
    const SpatialIndex& index = spatialIndexOf(room);
    for (Item& item : room.items) {
      if (!index.containsItem(item)) {
        continue;
      }
      const Box& b = item.state.box;
      // An item spanning several cells is entered in each of them, so a lookup from any cell under
      // it finds it.
      const CellRange cells = cellRangeOfBox(b, item.id);
      for (int cx = cells.minX; cx <= cells.maxX; ++cx) {
        for (int cy = cells.minY; cy <= cells.maxY; ++cy) {
          cells_[cellKey(cx, cy)].push_back({b.z + b.zd, &item});
        }
      }
    }
    for (auto& [key, tops] : cells_) {
      // Ascending height is what the binary search in supportOf depends on.
      std::stable_sort(tops.begin(), tops.end(),
                       [](const Top& a, const Top& b) { return a.z < b.z; });
    }
  }

  // The best support as findSupport chooses it: the order of candidates does not matter to it.
  Item* supportOf(const Room& room, const Item& item) const {
    const Box& a = item.state.box;
    // Wider than what isStandingOn accepts, which then decides.
    const double low = a.z - 0.01;
    const double high = a.z + 0.01;
    Item* best = nullptr;
    int bestPriority = 0;
    double bestArea = 0;
    const CellRange cells = cellRangeOfBox(a, item.id);
    for (int cx = cells.minX; cx <= cells.maxX; ++cx) {
      for (int cy = cells.minY; cy <= cells.maxY; ++cy) {
        const auto cell = cells_.find(cellKey(cx, cy));
        if (cell == cells_.end()) {
          continue;
        }
        const auto& tops = cell->second;
        // Jumps to the first top at or above the lower limit and walks up until the upper one is
        // passed. For a bottom at 12 that covers 11.99 to 12.01, however many items the cell holds
        // at other heights.
        auto it = std::lower_bound(tops.begin(), tops.end(), low,
                                   [](const Top& t, double z) { return t.z < z; });
        for (; it != tops.end() && it->z <= high; ++it) {
          Item* candidate = it->item;
          // A candidate sharing several cells with the item comes up once per cell. That is
          // harmless, since meeting it again cannot change which item is chosen.
          if (!isStandingOn(item, *candidate)) {
            continue;
          }
          const int priority = typePriority(candidate->type);
          const double area = footprintOverlapArea(a, candidate->state.box);
          // Unlike findSupport, this loop does not skip worse priorities beforehand, so equality
          // has to be tested explicitly before area counts. The two selections must stay
          // equivalent.
          const bool better = !best || priority < bestPriority ||
                              (priority == bestPriority &&
                               (area > bestArea || (area == bestArea &&
                                                    room.items.insertedBefore(*candidate, *best))));
          if (better) {
            best = candidate;
            bestPriority = priority;
            bestArea = area;
          }
        }
      }
    }
    return best;
  }

private:
  struct Top {
    double z;
    Item* item;
  };
  // Each list is sorted once in the constructor and not changed afterwards.
  std::unordered_map<CellKey, std::vector<Top>> cells_;
};

// Each free item stands once, on a fresh room: its id cannot be among its support's standers.
void standOnAtLoad(Item& above, Item& below) {
  if (below.state.stoodOnBy.frozen()) {
    standOn(above, below); // fails, naming both
  }
  // The link is held on both sides, as an id on the item above and an entry in the list of the one
  // below; setting only one would leave them disagreeing.
  above.state.standingOnItemId = below.id;
  below.state.stoodOnBy.appendNew(above.id);
}

} // namespace

Item* findSupport(const Room& room, const Item& item) {
  // Allocates a fresh candidate list per call; loops over many items do better with the overload
  // that takes scratch.
  std::vector<Item*> scratch;
  return findSupport(room, item, scratch);
}

Room loadRoom(const RoomJson& roomJson, const RoomLoadInputs& inputs) {
  return loadRoom(std::make_shared<const RoomJson>(roomJson), inputs);
}

Room loadRoom(std::shared_ptr<const RoomJson> shared, const RoomLoadInputs& inputs) {
  // Checked outside the try block, because the handler reads the room's id through this pointer.
  if (!shared) {
    throw core::Error("loadRoom: no room given");
  }
  const RoomJson& roomJson = *shared;
  try {
    checkItemCount(roomJson.id, roomJson.items.size());
    // The structure is built from the same object whose items are loaded below, which the address
    // match in loadFloorItem needs. It has to outlive the context, which only points to it.
    const RoomStructure structure(roomJson);
    ItemLoadContext context;
    context.room = &roomJson;
    context.roomStructure = &structure;
    context.pickupsCollected = inputs.pickupsCollected;
    context.scrollsRead = inputs.scrollsRead;
    context.planetsLiberated = inputs.planetsLiberated;
    context.cheats = inputs.settings.cheats;
    context.builders = &structuralItemBuilders();

    Room room;
    room.id = roomJson.id;
    room.planet = roomJson.planet;
    room.color = roomJson.color;
    room.height = roomJson.height;
    room.meta = roomJson.meta;
    // Doors become up to seven items each.
    room.items.reserve(2 * roomJson.items.size() + 16);

    // Each generator's items go straight into the room, in the order loading defines.
    std::vector<Item> batch;
    batch.reserve(16);
    // Clearing keeps the batch's capacity, so one buffer serves the whole load. Each generator
    // must be followed by a flush before the room's item count is read.
    const auto flush = [&] {
      for (Item& item : batch) {
        room.items.insert(std::move(item));
      }
      batch.clear();
    };
    appendSubRoomExits(roomJson, structure, batch);
    flush();
    for (const auto& [id, jsonItem] : roomJson.items) {
      // Without a new game the stored players are left out entirely, so they are neither counted
      // nor given a support.
      if (jsonItem.type == "player" && !inputs.newGame) {
        continue;
      }
      loadItemFromJson(id, jsonItem, context, batch);
      flush();
      checkItemCount(room.id, room.items.size());
    }
    // Measured before the catcher is added, as its margins would count towards the limit and make
    // rooms of allowed size fail.
    checkExtent(room);
    appendCornerBlockers(structure, batch);
    if (auto tune = roomEntryTune(roomJson, inputs)) {
      batch.push_back(std::move(*tune));
    }
    batch.push_back(outOfBoundsCatcher(structure));
    flush();
    // Shared, not handed over: should anything below fail, the room dies before the catch
    // reads the room's id.
    room.roomJson = shared;
    // Comes after the last flush so that the tops and supports below see all the items, including
    // blockers and the catcher.
    buildSpatialIndex(room);

    const TopsByCell tops(room);
    for (Item& item : room.items) {
      if (isFreeItem(item)) {
        // No support is not an error: the item simply starts with no standing link.
        if (Item* support = tops.supportOf(room, item)) {
          standOnAtLoad(item, *support);
        }
      }
    }
    if (inputs.castLampBeams) {
      // Collected first: casting adds beam items to the room.
      std::vector<Item*> lamps;
      for (Item& item : room.items) {
        if (item.type == ItemType::lamp) {
          lamps.push_back(&item);
        }
      }
      for (Item* lamp : lamps) {
        inputs.castLampBeams(room, *lamp);
      }
    }
    return room;
  } catch (...) {
    core::rethrowWithContext("could not load room " + roomJson.id);
  }
}

} // namespace vrw::world
