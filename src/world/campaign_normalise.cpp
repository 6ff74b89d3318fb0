/*
 * Rewrites rooms so that each wall carries an explicit list of tiles and each tower covers a
 * single block in x and y. A room's walls are done first, then its towers are split into new items
 * with fresh ids. One running item count goes through all rooms of a campaign, so the item limit
 * applies to the total after splitting.
 */
#include "world/campaign_normalise.hpp"

#include "core/error.hpp"
#include "world/directions.hpp"

#include <array>
#include <charconv>
#include <cmath>
#include <set>
#include <span>
#include <utility>
#include <vector>

namespace vrw::world {

namespace {

using nlohmann::json;

using TileSequence = std::span<const char* const>;

constexpr std::array<const char*, 1> jailTiles{"bars"};
constexpr std::array<const char*, 6> roduvidodiTiles{"plain",  "plain",  "armour",
                                                     "shield", "shield", "armour"};
constexpr std::array<const char*, 3> viduradezTiles{"book", "book", "cowboy"};
constexpr std::array<const char*, 5> zazudevTiles{"hieroglyphics", "hieroglyphics", "hieroglyphics",
                                                  "sarcophagus", "sarcophagus"};
constexpr std::array<const char*, 5> marketTiles{"passage", "more-fruits", "fruits", "more-fruits",
                                                 "fruits"};
constexpr std::array<const char*, 4> moonbaseTiles{"coil", "window1", "window2", "window3"};
constexpr std::array<const char*, 3> penitentiaryTiles{"loop", "loop", "skeleton"};
constexpr std::array<const char*, 7> safariTiles{"wall",   "shield", "wall",  "window",
                                                 "window", "wall",   "shield"};

// The spans refer to the arrays above. Order and repeats within an array matter, since a wall's
// position picks where in the sequence it starts.
constexpr std::array<std::pair<std::string_view, TileSequence>, 8> tileSequences{{
    {"jail", jailTiles},
    {"roduvidodi", roduvidodiTiles},
    {"viduradez", viduradezTiles},
    {"zazudev", zazudevTiles},
    {"market", marketTiles},
    {"moonbase", moonbaseTiles},
    {"penitentiary", penitentiaryTiles},
    {"safari", safariTiles},
}};

[[noreturn]] void fail(const RoomJson& room, const std::string& id, const std::string& what) {
  throw core::Error("room " + room.id + ", item " + id + ": " + what);
}

TileSequence tileSequenceOf(const RoomJson& room) {
  for (const auto& [planet, sequence] : tileSequences) {
    if (planet == room.planet) {
      return sequence;
    }
  }
  throw core::Error("room " + room.id + ": no wall tiles for planet " + room.planet);
}

// A config member that is present and not null.
const json* present(const json& config, const char* key) {
  const auto it = config.find(key);
  return it == config.end() || it->is_null() ? nullptr : &*it;
}

// A block count that must be whole and within bounds, as multiplying items by it requires.
double wholeCount(const RoomJson& room, const std::string& id, const std::string& what, double v,
                  double max) {
  // Callers cast the result to an integer or loop up to it, so NaN, infinity, fractions and counts
  // outside the range must stop here.
  if (!std::isfinite(v) || v != std::trunc(v) || v < 1 || v > max) {
    fail(room, id,
         what + " must be a whole number from 1 to " + std::to_string(static_cast<int>(max)) +
             ", not " + describeJson(v));
  }
  return v;
}

// Component of times, or nothing when missing; fails on a times that is not an object of
// numbers.
std::optional<double> timesComponent(const RoomJson& room, const std::string& id, const json* times,
                                     const char* axis) {
  if (!times) {
    return std::nullopt;
  }
  if (!times->is_object()) {
    fail(room, id, "times must be an object of block counts, not " + describeJson(*times));
  }
  // A missing or null axis gives nothing rather than 1, leaving the default to the caller. Sign
  // and wholeness are not checked at this point.
  const json* v = present(*times, axis);
  if (!v) {
    return std::nullopt;
  }
  if (!v->is_number()) {
    fail(room, id, std::string("times.") + axis + " must be a number, not " + describeJson(*v));
  }
  return v->get<double>();
}

void giveWallTiles(const RoomJson& room, const std::string& id, JsonItem& wall,
                   TileSequence sequence) {
  json& config = wall.config;
  const json* times = present(config, "times");
  const json* tiles = present(config, "tiles");
  // A wall with tiles and no times is already in final form and is kept as it is, before its
  // direction is looked at.
  if (!times && tiles) {
    return;
  }
  const json* direction = present(config, "direction");
  const auto d = direction && direction->is_string()
                     ? directionFromName(direction->get_ref<const std::string&>())
                     : std::nullopt;
  if (!d || (*d != Direction::away && *d != Direction::towards && *d != Direction::left &&
             *d != Direction::right)) {
    fail(room, id,
         "wall direction must be away, towards, left or right, not " +
             describeJson(direction ? *direction : json()));
  }
  // This axis decides both which component of times gives the length and which coordinate picks
  // the first tile.
  const Axis axis = perpendicularAxis(*d);
  const char* axisName = axis == Axis::x ? "x" : "y";
  // times comes first, then the number of tiles already listed; with neither, the wall is one
  // block long.
  double count = 1;
  if (const auto along = timesComponent(room, id, times, axisName)) {
    count = wholeCount(room, id, std::string("times.") + axisName, *along, maxWallTiles);
  } else if (tiles && tiles->is_array()) {
    count = wholeCount(room, id, "the number of tiles", static_cast<double>(tiles->size()),
                       maxWallTiles);
  }
  const double along = component(wall.position, axis);
  if (along != std::trunc(along)) {
    fail(room, id, "a wall must stand on a whole block, not at " + describeJson(along));
  }
  const auto n = static_cast<long long>(sequence.size());
  // The remainder keeps the sign of the position, so a negative one is shifted up. A market wall
  // at -2 has -2 % 5 = -2, hence start 3; three blocks take entries 3, 4 and 0: more-fruits,
  // fruits, passage. Adjoining walls thus continue one pattern.
  long long start = static_cast<long long>(along) % n;
  start = start < 0 ? start + n : start;
  json newTiles = json::array();
  for (long long k = 0; k < static_cast<long long>(count); ++k) {
    newTiles.push_back(sequence[static_cast<std::size_t>((start + k) % n)]);
  }
  // times and tiles point into config, so they must not be used from here on.
  config.erase("times");
  config["tiles"] = std::move(newTiles);
}

bool isTower(const JsonItem& item) {
  if (item.type != "block") {
    return false;
  }
  const auto style = item.config.find("style");
  return style != item.config.end() && *style == "tower";
}

// Normalises one tower; returns the number of single towers it must be split into along x and
// y (1 × 1 when it stays as it is).
std::pair<int, int> reduceTower(const RoomJson& room, const std::string& id, JsonItem& tower) {
  const json* times = present(tower.config, "times");
  // The components are copied out as numbers now, because times points into the config that is
  // replaced below.
  const double x = timesComponent(room, id, times, "x").value_or(1);
  const double y = timesComponent(room, id, times, "y").value_or(1);
  const auto z = timesComponent(room, id, times, "z");
  // Only the style, disappearing and a z count above 1 survive. The x and y counts are dropped
  // because they turn into separate items.
  json reduced = json{{"style", "tower"}};
  if (const auto disappearing = tower.config.find("disappearing");
      disappearing != tower.config.end()) {
    reduced["disappearing"] = *disappearing;
  }
  if (z && *z > 1) {
    reduced["times"] = json{{"z", numberToJson(*z)}};
  }
  tower.config = std::move(reduced);
  // Anything up to 1, zero and negatives included, counts as one block: x = 3 with y = 0 gives 3 ×
  // 1. Only larger values must be whole and within the split limit.
  if (x <= 1 && y <= 1) {
    return {1, 1};
  }
  const auto nx = static_cast<int>(x <= 1 ? 1 : wholeCount(room, id, "times.x", x, maxTowerSplit));
  const auto ny = static_cast<int>(y <= 1 ? 1 : wholeCount(room, id, "times.y", y, maxTowerSplit));
  return {nx, ny};
}

// The first of b, b1, b2 … not used in the room, as firstFreeId gives it, without rescanning
// from b for every one of the thousands of towers a hostile campaign may split.
class TowerIds {
public:
  explicit TowerIds(const RoomJson& room) : room_(room) {}

  // Freed numbers are all below next_, so the smallest of them is the first free one. With b, b1
  // and b3 in the room, calls give b2, then b4. An id is handed out once, and the caller is
  // expected to insert it.
  std::string take() {
    if (!freed_.empty()) {
      const unsigned n = *freed_.begin();
      freed_.erase(freed_.begin());
      return name(n);
    }
    while (room_.items.contains(name(next_))) {
      ++next_;
    }
    return name(next_++);
  }

  // An id that left the room may be the first free one again.
  void release(const std::string& id) {
    if (!id.starts_with(prefix)) {
      return;
    }
    // Only names that name() can produce count: "b" is number 0, while "b0", "b07" and "bx" are
    // ignored.
    const std::string digits = id.substr(prefix.size());
    unsigned n = 0;
    if (!digits.empty()) {
      const auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), n);
      if (ec != std::errc() || end != digits.data() + digits.size() || digits[0] == '0') {
        return;
      }
    }
    // A number not yet reached needs no note, as take() will look it up in the room itself.
    if (n < next_) {
      freed_.insert(n);
    }
  }

private:
  static constexpr std::string_view prefix = "b";
  static std::string name(unsigned n) {
    std::string id(prefix);
    if (n > 0) {
      id.append(std::to_string(n));
    }
    return id;
  }

  const RoomJson& room_;
  unsigned next_ = 0; // every number below is taken, except those in freed_
  std::set<unsigned> freed_;
};

void splitTowers(RoomJson& room, std::size_t& itemCount) {
  // Ids are collected first because the loop below removes and adds items, and must not visit the
  // towers it creates.
  std::vector<std::string> ids;
  for (const auto& [id, item] : room.items) {
    if (isTower(item)) {
      ids.push_back(id);
    }
  }
  TowerIds newIds(room);
  for (const auto& id : ids) {
    // The extracted node still owns the item, so tower stays valid while its id is free for one of
    // the singles.
    auto node = room.items.extract(id);
    JsonItem& tower = node.mapped();
    const auto [nx, ny] = reduceTower(room, id, tower);
    if (nx == 1 && ny == 1) {
      room.items.insert(std::move(node));
      continue;
    }
    newIds.release(id);
    // The tower itself was already counted, so 3 × 2 adds 5. The limit is tested before any copy
    // is made.
    itemCount += static_cast<std::size_t>(nx * ny) - 1;
    if (itemCount > maxCampaignItems) {
      throw core::Error("campaign has more than " + std::to_string(maxCampaignItems) +
                        " items once its towers are split");
    }
    for (int i = 0; i < nx; ++i) {
      for (int j = 0; j < ny; ++j) {
        // Each copy has the reduced config and the original z. A tower at x = 2 split in 3 gives
        // towers at 2, 3 and 4.
        JsonItem single = tower;
        single.position.x += i;
        single.position.y += j;
        room.items.emplace(newIds.take(), std::move(single));
      }
    }
  }
}

void normaliseRoomCounting(RoomJson& room, std::size_t& itemCount) {
  std::optional<TileSequence> sequence;
  for (auto& [id, item] : room.items) {
    if (item.type == "wall") {
      // Looked up at the first wall, so a room without walls may have a planet with no tile
      // sequence.
      if (!sequence) {
        sequence = tileSequenceOf(room);
      }
      giveWallTiles(room, id, item, *sequence);
    }
  }
  splitTowers(room, itemCount);
}

} // namespace

// Counts this room alone, so the item limit is applied as if it were the whole campaign.
void normaliseRoom(RoomJson& room) {
  std::size_t itemCount = room.items.size();
  normaliseRoomCounting(room, itemCount);
}

void normaliseCampaign(Campaign& campaign) {
  // All rooms are counted before any is split, so items in later rooms already weigh against the
  // limit.
  std::size_t itemCount = 0;
  for (const auto& [id, room] : campaign.rooms) {
    itemCount += room.items.size();
  }
  for (auto& [id, room] : campaign.rooms) {
    normaliseRoomCounting(room, itemCount);
  }
}

} // namespace vrw::world
