/*
 * Gives simulation tests their campaigns, a run setup, and the means to store and compare JSON
 * records. A campaign is compiled from its source directory the first time a test asks for it and
 * is then shared by const reference. fixtureSetup names the fixture campaign through its locator.
 * readableDump writes the text form of a record, and jsonDifferences walks two records side by
 * side to say where they part.
 */
#pragma once

// The fixture campaign (our room sources in fixtures/rooms), reading fixture files, and
// comparing a run's saved-game record with the one checked in.
#include "campaign/campaign_sources.hpp"
#include "sim/run.hpp"
#include "world/room_format.hpp"

#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

namespace vrw::sim::testing {

inline std::string fixturePath(const std::string& name) {
  return std::string(VRW_TEST_DIR) + "/fixtures/" + name;
}

inline std::string readFixture(const std::string& name) {
  std::ifstream in(fixturePath(name), std::ios::binary);
  // A missing file throws with its full path, so a mistyped name can't pass as an empty fixture.
  if (!in) {
    throw std::runtime_error("missing fixture " + fixturePath(name));
  }
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

inline const world::Campaign& fixtureCampaign() {
  // Built once, on the first call. If compiling throws, the static stays uninitialised and the
  // next call tries again.
  static const world::Campaign campaign = [] {
    world::Campaign c = world::campaignFromJson(
        campaign::compileCampaign(campaign::readRoomSources(fixturePath("rooms"))));
    // fixtureSetup dereferences the locator, so it has to be set before the campaign is handed
    // out.
    c.locator = world::CampaignLocator{"@@local", "rooms", -1};
    return c;
  }();
  return campaign;
}

// The game's own rooms, compiled from their sources as the build compiles them.
inline const world::Campaign& builtInCampaign() {
  static const world::Campaign campaign = [] {
    world::Campaign c = world::campaignFromJson(campaign::compileCampaign(
        campaign::readRoomSources(std::string(VRW_SOURCE_DIR) + "/resources/campaign")));
    c.locator = world::CampaignLocator{std::string(world::originalUserId),
                                       std::string(world::originalCampaignName), -1};
    return c;
  }();
  return campaign;
}

inline SimulationSetup fixtureSetup(const std::string& roomId) {
  SimulationSetup setup;
  setup.locator = *fixtureCampaign().locator;
  setup.roomId = roomId;
  return setup;
}

// Pretty JSON, but each element of an `items` list on one line: short, and a changed item
// shows as one changed line.
inline void writeReadable(const nlohmann::json& j, std::string& out, int depth, bool items) {
  // Scalars and empty containers are written whole, so the code below can count on at least one
  // element.
  if (!(j.is_object() || j.is_array()) || j.empty()) {
    out += j.dump();
    return;
  }
  const std::string pad(static_cast<std::size_t>(depth), ' ');
  const bool object = j.is_object();
  out += object ? "{\n" : "[\n";
  std::size_t i = 0;
  for (auto it = j.begin(); it != j.end(); ++it, ++i) {
    out += pad + " ";
    if (object) {
      // Going through a json string gives the key its quotes and escapes.
      out += nlohmann::json(it.key()).dump() + ":";
    }
    if (items) {
      out += it->dump();
    } else {
      // The flag reaches one level down: the elements of the "items" array are dumped compactly.
      // `object` is tested first because key() throws on an array's iterator.
      writeReadable(*it, out, depth + 1, object && it.key() == "items" && it->is_array());
    }
    out += i + 1 < j.size() ? ",\n" : "\n";
  }
  out += pad + (object ? "}" : "]");
}

inline std::string readableDump(const nlohmann::json& j) {
  std::string out;
  writeReadable(j, out, 0, false);
  return out + "\n";
}

// The paths at which two values differ, at most `limit` of them.
inline void jsonDifferences(const nlohmann::json& expected, const nlohmann::json& actual,
                            const std::string& path, std::vector<std::string>& out,
                            std::size_t limit = 12) {
  if (out.size() >= limit) {
    return;
  }
  if (expected.type() == actual.type() && expected.is_object()) {
    for (auto it = expected.begin(); it != expected.end(); ++it) {
      const auto found = actual.find(it.key());
      if (found == actual.end()) {
        out.push_back(path + "/" + it.key() + ": missing, expected " + it->dump());
      } else {
        jsonDifferences(*it, *found, path + "/" + it.key(), out, limit);
      }
    }
    for (auto it = actual.begin(); it != actual.end() && out.size() < limit; ++it) {
      if (!expected.contains(it.key())) {
        out.push_back(path + "/" + it.key() + ": unexpected " + it->dump());
      }
    }
  } else if (expected.type() == actual.type() && expected.is_array() &&
             expected.size() == actual.size()) {
    for (std::size_t i = 0; i < expected.size(); ++i) {
      const auto& e = expected[i];
      // Adds the element's id to its path, as in /items/3("ball1"), so that a difference can be
      // found without counting elements.
      const std::string id = e.is_object() && e.contains("id") ? "(" + e["id"].dump() + ")" : "";
      jsonDifferences(e, actual[i], path + "/" + std::to_string(i) + id, out, limit);
    }
  } else if (expected != actual) {
    // Handles scalars, values of different types and arrays of unequal length, which are printed
    // whole. An integer 1 and a float 1.0 differ in type but compare equal, so they are not
    // reported.
    out.push_back(path + ": expected " + expected.dump() + ", got " + actual.dump());
  }
}

} // namespace vrw::sim::testing
