/*
 * Turns the header of a route script into a Route, plays it frame by frame in a fresh simulation
 * and judges whether its exit was reached within the deaths it allows. playRoutes is the batch
 * path: routeFiles lists the scripts, parseRoute reads them one at a time and playRoute runs each
 * in its own simulation, so no game state passes between routes. Within a run RouteWatch holds the
 * death count: afterFrame must follow each simulated frame, before deaths and reached are asked.
 * Malformed text is thrown as an error, while a run that goes wrong comes back as an unpassed
 * RouteResult with a message.
 */
#include "campaign/routes.hpp"

#include "core/error.hpp"
#include "mechanics/lives_and_rooms.hpp"
#include "sim/simulation.hpp"
#include "state/game_slices.hpp"
#include "world/item.hpp"
#include "world/room_structure.hpp"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <fstream>
#include <set>
#include <sstream>

namespace vrw::campaign {

namespace {

using world::ItemType;

// A route without `frames` plays this long past its last input.
constexpr double settleMs = 4000;
// Play goes on this long after the exit is reached, so a hazard at the door the character
// came in by still counts.
constexpr double arrivalMs = 2000;

// Returns a view into the caller's text, which must outlive it. A carriage return is dropped only
// at the end, which lets files with CRLF line ends parse like the others.
std::string_view trim(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) {
    s.remove_prefix(1);
  }
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r')) {
    s.remove_suffix(1);
  }
  return s;
}

// Each pass trims first, so the word found has at least one character and the loop moves on. Blank
// input gives an empty list.
std::vector<std::string_view> splitWords(std::string_view s) {
  std::vector<std::string_view> out;
  while (!(s = trim(s)).empty()) {
    const std::size_t end = std::min(s.find_first_of(" \t"), s.size());
    out.push_back(s.substr(0, end));
    s.remove_prefix(end);
  }
  return out;
}

// from_chars takes no leading space or plus sign and reports overflow through `ec`. Comparing
// `ptr` with the end turns away a tail, so "12" gives 12 and "12a" fails, as does an empty text.
// It does accept a minus sign, hence the test for v < 0.
int wholeNumber(std::string_view text, std::string_view what) {
  int v = 0;
  const auto r = std::from_chars(text.data(), text.data() + text.size(), v);
  if (r.ec != std::errc{} || r.ptr != text.data() + text.size() || v < 0) {
    throw core::Error(std::string(what) + " takes a whole number, not \"" + std::string(text) +
                      "\"");
  }
  return v;
}

// Keeps the written order, because playRoute treats front and back differently. The result holds
// one or two different names: "quib dorl" passes, while "dorl dorl" and an empty value throw.
std::vector<world::CharacterName> routeCharacters(std::string_view value) {
  std::vector<world::CharacterName> out;
  for (std::string_view w : splitWords(value)) {
    if (w != "quib" && w != "dorl") {
      throw core::Error("route: takes quib, dorl or quib dorl, not \"" + std::string(w) + "\"");
    }
    out.push_back(world::characterNameOf(w));
  }
  if (out.empty() || out.size() > 2 || (out.size() == 2 && out[0] == out[1])) {
    throw core::Error("route: takes quib, dorl or quib dorl");
  }
  return out;
}

// Checks only the shape: one word for freedom, a keyword and one argument for the rest. Whether
// the room, item type or planet exists isn't looked up, so "door x9" gives {door, "x9"} in any
// campaign.
RouteExit routeExit(std::string_view value) {
  const auto w = splitWords(value);
  static const std::vector<std::pair<std::string_view, RouteExitKind>> kinds{
      {"door", RouteExitKind::door},
      {"pickup", RouteExitKind::pickup},
      {"crown", RouteExitKind::crown}};
  if (w.size() == 1 && w[0] == "freedom") {
    return {RouteExitKind::freedom, ""};
  }
  for (const auto& [name, kind] : kinds) {
    if (w.size() == 2 && w[0] == name) {
      return {kind, std::string(w[1])};
    }
  }
  throw core::Error("exit: takes door ROOMID, pickup ITEMTYPE, crown PLANET or freedom, not \"" +
                    std::string(value) + "\"");
}

// The header's lines in their order; the last two may be left out.
constexpr std::string_view headerKeys[] = {"route", "exit", "deaths", "frames", "liberated"};
// Splits headerKeys by index: 0 to 2 must be present, 3 and 4 may be missing. A key inserted ahead
// of the optional ones moves this boundary.
constexpr std::size_t requiredHeaderKeys = 3;

constexpr std::string_view planetNames[] = {"roduvidodi", "viduradez", "zazudev", "penitentiary",
                                            "safari"};

// Splits at spaces alone, so a tab stays inside its word and fails the lookup. Runs of spaces give
// empty words, which are skipped, and an empty value gives an empty list.
std::vector<std::string> liberatedPlanets(std::string_view value) {
  std::vector<std::string> out;
  std::size_t start = 0;
  while (start < value.size()) {
    std::size_t end = value.find(' ', start);
    end = end == std::string_view::npos ? value.size() : end;
    const std::string_view word = value.substr(start, end - start);
    if (!word.empty()) {
      if (std::find(std::begin(planetNames), std::end(planetNames), word) ==
          std::end(planetNames)) {
        throw core::Error("liberated: takes planet names, not \"" + std::string(word) + "\"");
      }
      out.emplace_back(word);
    }
    start = end + 1;
  }
  return out;
}

// The cut at the first dot lets several routes share a room: "a1.script" and "a1.left.script" both
// give "a1".
std::string roomIdOf(const std::string& file) {
  const std::string name = std::filesystem::path(file).filename().string();
  return name.substr(0, name.find('.'));
}

bool planetFreed(const state::PlanetsLiberated& p, std::string_view planet) {
  const std::pair<std::string_view, bool> flags[] = {{"roduvidodi", p.roduvidodi},
                                                     {"viduradez", p.viduradez},
                                                     {"zazudev", p.zazudev},
                                                     {"penitentiary", p.penitentiary},
                                                     {"safari", p.safari}};
  for (const auto& [name, freed] : flags) {
    if (name == planet) {
      return freed;
    }
  }
  return false;
}

// The collected flags carry only room and item ids, so the campaign's own item tells what was
// given. Pickups in every room count, not just those in the route's room, and ids the campaign
// doesn't know are passed over.
bool pickupTaken(const world::Campaign& campaign, const world::GameState& g,
                 std::string_view gives) {
  for (const auto& [roomId, collected] : g.pickupsCollected) {
    const auto room = campaign.rooms.find(roomId);
    if (room == campaign.rooms.end()) {
      continue;
    }
    for (const auto& [itemId, taken] : collected) {
      const auto item = room->second.items.find(itemId);
      if (taken && item != room->second.items.end() && item->second.type == "pickup" &&
          item->second.config.value("gives", "") == gives) {
        return true;
      }
    }
  }
  return false;
}

// Watches a run: deaths as they start, and whether the exit is reached.
class RouteWatch {
public:
  // Keeps references to both arguments, so they must outlive the watch.
  RouteWatch(const world::Campaign& campaign, const Route& route)
      : campaign_(campaign), route_(route) {}

  // Counts the frame on which a death begins, not each frame it lasts: a death action on frames 10
  // to 40 adds one, and the next can count only after a frame without it. The three playable items
  // have separate flags, so two characters dying at once add two.
  void afterFrame(sim::Simulation& simulation) {
    const world::GameState& g = simulation.gameState();
    for (const ItemType c : {ItemType::quib, ItemType::dorl, ItemType::quibdorl}) {
      const world::Item* item = world::playableItemOf(g, c);
      const world::PlayableState* p = item ? world::playableState(*item) : nullptr;
      const bool dying = p && p->action == world::PlayableAction::death;
      if (dying && !dying_[static_cast<std::size_t>(slot(c))]) {
        ++deaths_;
      }
      dying_[static_cast<std::size_t>(slot(c))] = dying;
    }
  }

  // Judges the present state only, so for a door the answer can turn from true back to false;
  // playRoute then restarts its wait.
  bool reached(const sim::Simulation& simulation) const {
    const world::GameState& g = simulation.gameState();
    const RouteExit& exit = route_.exit;
    switch (exit.kind) {
    case RouteExitKind::door: {
      const world::Room* room = world::currentRoom(g);
      const world::Item* item = world::currentPlayableItem(g);
      const world::PlayableState* p = item ? world::playableState(*item) : nullptr;
      return room && room->id == exit.what && p && p->action != world::PlayableAction::death;
    }
    case RouteExitKind::pickup: return pickupTaken(campaign_, g, exit.what);
    case RouteExitKind::crown:
      return planetFreed(simulation.progress().planetsLiberated, exit.what);
    case RouteExitKind::freedom: {
      const auto& free = simulation.progress().freeCharacters;
      // One free character is enough, even when the route has two.
      return std::any_of(free.begin(), free.end(), [](const auto& f) { return f.second; });
    }
    }
    return false;
  }

  int deaths() const { return deaths_; }

private:
  static int slot(ItemType c) { return c == ItemType::quib ? 0 : c == ItemType::dorl ? 1 : 2; }

  const world::Campaign& campaign_;
  const Route& route_;
  bool dying_[3] = {false, false, false};
  int deaths_ = 0;
};

std::string whereItEnded(const sim::Simulation& simulation) {
  const world::GameState& g = simulation.gameState();
  const world::Room* room = world::currentRoom(g);
  const world::Item* item = world::currentPlayableItem(g);
  if (!room || !item) {
    return simulation.gameOver() ? "the game is over" : "no character is in play";
  }
  const auto& b = item->state.box;
  return std::string(world::itemTypeName(g.currentCharacterName)) + " is in " + room->id + " at (" +
         world::formatNumber(b.x) + ", " + world::formatNumber(b.y) + ", " +
         world::formatNumber(b.z) + ")";
}

std::string describeExit(const RouteExit& exit) {
  switch (exit.kind) {
  case RouteExitKind::door: return "reach " + exit.what;
  case RouteExitKind::pickup: return "take the " + exit.what;
  case RouteExitKind::crown: return "take the crown of " + exit.what;
  case RouteExitKind::freedom: return "reach freedom";
  }
  return "";
}

std::string readFile(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    throw core::Error("cannot read " + path.string());
  }
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

} // namespace

// Walks the header with two cursors, `start` in the text and `key` in headerKeys. Keys must come
// in that order from the first line on; after the required ones, a line that matches no remaining
// key ends the header.
Route parseRoute(std::string_view text, const std::string& file) {
  Route route;
  route.file = file;
  route.roomId = roomIdOf(file);
  std::size_t start = 0;
  std::size_t key = 0;
  for (int line = 1; start < text.size() && key < std::size(headerKeys); ++line) {
    const std::size_t end = std::min(text.find('\n', start), text.size());
    const std::string_view raw = trim(text.substr(start, end - start));
    const std::string_view wanted = headerKeys[key];
    const std::string prefix = "# " + std::string(wanted) + ":";
    if (!raw.starts_with(prefix)) {
      if (key >= requiredHeaderKeys) {
        ++key; // an optional line left out: the same line may hold the next key
        --line;
        continue;
      }
      throw core::Error(file + ":" + std::to_string(line) + ": the route header wants \"" + prefix +
                        " ...\" here");
    }
    const std::string_view value = trim(raw.substr(prefix.size()));
    try {
      if (wanted == "route") {
        route.characters = routeCharacters(value);
      } else if (wanted == "exit") {
        route.exit = routeExit(value);
      } else if (wanted == "deaths") {
        route.deaths = wholeNumber(value, "deaths:");
      } else if (wanted == "frames") {
        route.frames = wholeNumber(value, "frames:");
      } else {
        route.liberated = liberatedPlanets(value);
      }
    } catch (const std::exception& e) {
      throw core::Error(file + ":" + std::to_string(line) + ": " + e.what());
    }
    ++key;
    // Without a final newline `end` is text.size(), so `start` lands past it and the loop stops.
    start = end + 1;
  }
  if (key < requiredHeaderKeys) {
    throw core::Error(file + ":1: the route header is missing its route:, exit: and deaths: lines");
  }
  try {
    // The whole text goes in, header included, so that the script's line numbers are those of the
    // file.
    route.events = sim::parseInputScript(text);
  } catch (const std::exception& e) {
    // The script's own message starts "input script line N: ..."; the author wants file:line.
    const std::vector<std::string> chain = core::errorChain(e);
    // errorChain puts the root cause first, so back() is the outermost message, the one with the
    // line number, and front() tells what was wrong.
    std::string where = chain.back();
    const std::string lead = "input script line ";
    if (where.starts_with(lead)) {
      where = where.substr(lead.size());
    }
    throw core::Error(file + ":" + where + ": " + chain.front());
  }
  return route;
}

// Needs at least one entry in route.characters, which parseRoute ensures. A missing room or a pair
// that can't be placed throws; an exception during a frame is returned as a failed result with the
// frame and deaths so far.
RouteResult playRoute(const world::Campaign& campaign, const Route& route) {
  if (!campaign.rooms.contains(route.roomId)) {
    throw core::Error(route.file + ":1: no room " + route.roomId + " in the campaign");
  }
  sim::SimulationSetup setup;
  setup.locator = campaign.locator.value_or(world::CampaignLocator{
      std::string(world::originalUserId), std::string(world::originalCampaignName), -1});
  setup.levelSelect = route.roomId;
  // With a pair, the one played arrives last, so it comes in as it would alone and the other
  // is already inside.
  setup.as = route.characters.back();
  sim::Simulation simulation(campaign, setup);
  // A route late in the game starts with the planets it needs already free.
  for (const auto& planet : route.liberated) {
    simulation.store().dispatch(state::crownCollected(planet));
  }
  if (route.characters.size() == 2) {
    mechanics::levelSelectStart(simulation.gameState(), route.characters.front(), route.roomId);
    simulation.gameState().currentCharacterName = route.characters.front();
    // Checked before any frame runs, so a failed placement shows as a setup error and not as a
    // missed exit.
    for (const world::CharacterName c : route.characters) {
      const world::Room* room = world::roomOf(simulation.gameState(), c);
      if (!room || room->id != route.roomId) {
        throw core::Error(route.file + ":1: " + std::string(world::itemTypeName(c)) +
                          " could not be brought to " + route.roomId);
      }
    }
  }
  // The last event is taken as the latest, so events must be in time order. With a last input at
  // 6000 ms and no frames line, the route gets 10000 ms, rounded up to whole frames.
  const double lastEvent = route.events.empty() ? 0 : route.events.back().atMs;
  const int frames = route.frames.value_or(
      static_cast<int>(std::ceil((lastEvent + settleMs) / sim::defaultFrameMs)));
  sim::ScriptInput script(route.events);
  RouteWatch watch(campaign, route);
  RouteResult result;
  int reachedAt = -1; // the frame the exit was reached, while it holds
  // The extra frames let an exit reached on the last allowed frame still serve its 2000 ms. One
  // reached later can't complete the wait, so the route fails.
  for (int k = 1; k <= frames + static_cast<int>(std::ceil(arrivalMs / sim::defaultFrameMs)); ++k) {
    try {
      simulation.frame(script.snapshotAt(k * sim::defaultFrameMs), sim::defaultFrameMs);
    } catch (const std::exception& e) {
      result.frames = k;
      result.deaths = watch.deaths();
      result.message = core::formatErrorChain(e);
      return result;
    }
    watch.afterFrame(simulation);
    // Tested before the exit, so one death too many during the wait after arrival still fails the
    // route. With a limit of 1, the second death ends the run.
    if (watch.deaths() > route.deaths) {
      result.frames = k;
      result.deaths = watch.deaths();
      result.message = "lost " + std::to_string(watch.deaths()) + " lives where the route allows " +
                       std::to_string(route.deaths) + " (frame " + std::to_string(k) + "; " +
                       whereItEnded(simulation) + ")";
      return result;
    }
    const bool there = watch.reached(simulation);
    if (!there) {
      // Losing the exit forgets the arrival: reached at frame 200, lost at 210 and regained at
      // 230, the wait counts from 230. An allowed death at the door does this too.
      reachedAt = -1;
    } else if (reachedAt < 0) {
      reachedAt = k;
    }
    if (reachedAt >= 0 && (k - reachedAt) * sim::defaultFrameMs >= arrivalMs) {
      result.passed = true;
      result.frames = k;
      result.deaths = watch.deaths();
      result.message = "reached the exit at frame " + std::to_string(reachedAt);
      return result;
    }
  }
  // Reports the allowed frames, not the longer count the loop ran.
  result.frames = frames;
  result.deaths = watch.deaths();
  result.message = "did not " + describeExit(route.exit) + " in " + std::to_string(frames) +
                   " frames: " + whereItEnded(simulation);
  return result;
}

// Looks at the folder's own entries without descending. The iterator's order is unspecified, so
// the sort is what makes reports repeatable.
std::vector<std::filesystem::path> routeFiles(const std::filesystem::path& dir) {
  std::vector<std::filesystem::path> out;
  for (const auto& entry : std::filesystem::directory_iterator(dir)) {
    if (entry.is_regular_file() && entry.path().extension() == ".script") {
      out.push_back(entry.path());
    }
  }
  std::sort(out.begin(), out.end());
  return out;
}

// Parses all files before playing any. One bad file costs only its own entry in `unreadable`, and
// its room then counts as uncovered unless another route names it. A route that parses covers its
// room even if it fails in play.
RouteReport playRoutes(const world::Campaign& campaign, const std::filesystem::path& dir) {
  const std::vector<std::filesystem::path> files = routeFiles(dir);
  RouteReport report;
  std::set<std::string> covered;
  std::vector<Route> routes;
  for (const auto& file : files) {
    try {
      routes.push_back(parseRoute(readFile(file), file.string()));
      covered.insert(routes.back().roomId);
    } catch (const std::exception& e) {
      report.unreadable.push_back(e.what());
    }
  }
  for (const Route& route : routes) {
    RouteResult r;
    try {
      r = playRoute(campaign, route);
    } catch (const std::exception& e) {
      // playRoute threw before returning, so `r` keeps its defaults: not passed, with 0 frames and
      // 0 deaths.
      r.message = core::formatErrorChain(e);
    }
    report.results.emplace_back(route.file, std::move(r));
  }
  for (const auto& [roomId, room] : campaign.rooms) {
    if (!covered.contains(roomId)) {
      report.roomsWithoutRoute.push_back(roomId);
    }
  }
  return report;
}

} // namespace vrw::campaign
