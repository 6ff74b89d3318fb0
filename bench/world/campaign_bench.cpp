/*
 * Measures decoding and encoding of a campaign in columnar JSON, and how fast an oversized data
 * name is turned down. A generator first writes a synthetic campaign: per-room columns, then one
 * table per item type, with configs spread into columns. That text is built once and shared by the
 * three codec benchmarks, each of which prepares its input before its timed loop. The generator
 * draws its values from a seeded sequence, so the order of the draws is part of the result: adding
 * or moving one changes everything after it.
 */
#include "world/base64url.hpp"
#include "world/campaign_codec.hpp"
#include "world/campaign_data_name.hpp"
#include "world/gzip.hpp"

#include <benchmark/benchmark.h>
#include <cstdint>
#include <set>
#include <string>
#include <vector>

namespace {

using nlohmann::json;

constexpr int roomCount = 276;

// Item counts per type in the mix of a full campaign (3,976 items).
const std::vector<std::pair<const char*, int>> typeCounts{
    {"wall", 1425},         {"block", 625},        {"door", 485},         {"floor", 281},
    {"monster", 274},       {"deadlyBlock", 269},  {"pickup", 79},        {"portableBlock", 79},
    {"hushPuppy", 62},      {"barrier", 59},       {"teleporter", 42},    {"conveyor", 33},
    {"lift", 31},           {"joystick", 29},      {"pushableBlock", 27}, {"slidingBlock", 27},
    {"sceneryPlayer", 25},  {"spring", 22},        {"ball", 22},          {"spikes", 22},
    {"movingPlatform", 16}, {"slidingDeadly", 13}, {"switch", 9},         {"charles", 7},
    {"sceneryCrown", 5},    {"moveableDeadly", 3}, {"player", 2},         {"emitter", 2},
    {"button", 1}};

const char* const directions[] = {"away", "towards", "left", "right"};
const char* const planets[] = {"roduvidodi", "jail",     "market",       "viduradez",
                               "zazudev",    "moonbase", "penitentiary", "safari"};

// A fixed sequence, so every run decodes the same document.
struct Sequence {
  std::uint32_t state = 12345;
  std::uint32_t next(std::uint32_t n) {
    // Unsigned arithmetic wraps at 32 bits, as the sequence needs. The low bits of such a
    // generator repeat quickly, so the low eight are dropped before the remainder is taken. The
    // result is 0 to n - 1, and n must not be zero. The first state is 87628868, which gives
    // 342300 after the shift; next(16) then returns 12, so the first wall has x = 6.
    state = state * 1664525u + 1013904223u;
    return (state >> 8) % n;
  }
};

json configOf(const std::string& type, Sequence& s, int room) {
  // Drawn for every item, even for types that have no direction, so each call uses at least one
  // step of the sequence.
  const char* direction = directions[s.next(4)];
  if (type == "wall") {
    json tiles = json::array();
    for (std::uint32_t k = 0, n = 1 + s.next(8); k < n; ++k) {
      tiles.push_back("plain");
    }
    return {{"direction", direction}, {"tiles", tiles}};
  }
  if (type == "door") {
    // The remainder closes the chain of rooms: a door in room 275 leads to room0, so every target
    // exists.
    return {{"direction", direction}, {"toRoom", "room" + std::to_string((room + 1) % roomCount)}};
  }
  if (type == "floor") {
    return {{"floorType", "standable"},
            {"scenery", planets[s.next(8)]},
            {"times", {{"x", 8}, {"y", 8}}}};
  }
  if (type == "monster") {
    return {{"which", "dalek"},
            {"movement", "patrol-randomly-xy4"},
            {"activated", "on"},
            {"startDirection", direction}};
  }
  if (type == "block") {
    // About one block in three takes the first form. The two forms have different keys, so the
    // block table gets columns with gaps.
    return s.next(3) == 0 ? json{{"style", "organic"}, {"disappearing", {{"on", "stand"}}}}
                          : json{{"style", "artificial"}, {"times", {{"z", 2}}}};
  }
  if (type == "pickup") {
    return {{"gives", "extra-life"}};
  }
  if (type == "switch") {
    return {{"type", "in-room"},
            {"initialSetting", "left"},
            {"modifies", json::array({{{"targets", {"m1"}}, {"expectType", "monster"}}})}};
  }
  return json::object();
}

// A columnar campaign shaped like the built-in one: room-sorted tables, generated ids for all
// but a few items, positions on whole and half blocks.
std::string generatedCampaignText() {
  Sequence s;
  json roomIndex = json::array();
  json planetCol = json::array();
  json colorCol = json::array();
  json heightCol = json::array();
  for (int r = 0; r < roomCount; ++r) {
    roomIndex.push_back("room" + std::to_string(r));
    planetCol.push_back(planets[r % 8]);
    colorCol.push_back({{"hue", "white"}, {"shade", "basic"}});
    // "!@" is the mark that the document declares under "_absent". Twelve rooms, 0, 25 and so on
    // up to 275, carry a real height.
    heightCol.push_back(r % 25 == 0 ? json(12) : json("!@"));
  }
  json columns = json::object();
  int explicitIds = 0;
  for (const auto& [type, count] : typeCounts) {
    json table = {{"room", json::array()},
                  {"id", json::array()},
                  {"x", json::array()},
                  {"y", json::array()},
                  {"z", json::array()}};
    std::vector<json> configs;
    int previousRoom = 0;
    for (int k = 0; k < count; ++k) {
      // Spreads a type's items evenly and in ascending room order. The two players land in rooms 0
      // and 138. As k is below count, the result stays below roomCount.
      const int room = k * roomCount / count;
      // The column stores the step from the previous row's room, not the room itself: the players'
      // column reads 0, 138. Steps are never negative because the rooms ascend.
      table["room"].push_back(room - previousRoom);
      previousRoom = room;
      // Only the first row of a type can be named, and only for the first 19 types, from
      // "wallNamed" to "ballNamed". All other rows carry the absent mark.
      table["id"].push_back(explicitIds < 19 && k == 0 ? json(std::string(type) + "Named")
                                                       : json("!@"));
      explicitIds += k == 0 ? 1 : 0;
      table["x"].push_back(s.next(16) / 2.0);
      table["y"].push_back(s.next(16) / 2.0);
      table["z"].push_back(s.next(4));
      configs.push_back(configOf(type, s, room));
    }
    // A column must have one entry per row, so the keys of all configs are gathered before any
    // column is written. A config key named room, id, x, y or z would overwrite a base column;
    // configOf produces none of these.
    std::set<std::string> keys;
    for (const auto& config : configs) {
      for (const auto& [key, value] : config.items()) {
        keys.insert(key);
      }
    }
    for (const auto& key : keys) {
      json column = json::array();
      for (const auto& config : configs) {
        // The configs are const here, and a const lookup needs the key to exist, hence the test
        // first. An artificial block, for example, puts "!@" in the "disappearing" column.
        column.push_back(config.contains(key) ? config[key] : json("!@"));
      }
      table[key] = std::move(column);
    }
    columns[type] = std::move(table);
  }
  const json document = {
      {"_enc", "col1"},
      {"_absent", "!@"},
      {"locator", {{"userId", "@@original"}, {"campaignName", "original"}, {"version", -1}}},
      {"rooms",
       {{"roomIndex", roomIndex},
        {"metaCols",
         {{"id", roomIndex}, {"planet", planetCol}, {"color", colorCol}, {"height", heightCol}}},
        {"columns", columns}}}};
  return document.dump();
}

const std::string& campaignText() {
  // Callers fetch this before their timed loop, so generating the text is not measured.
  static const std::string text = generatedCampaignText();
  return text;
}

void decodeColumnarText(benchmark::State& state) {
  const std::string& text = campaignText();
  std::size_t items = 0;
  for (auto _ : state) {
    const auto campaign = vrw::world::decodeCampaignText(text);
    // Reset on each pass so that the counter reports the items of one decode and not a sum over
    // all iterations.
    items = 0;
    for (const auto& [id, room] : campaign.rooms) {
      items += room.items.size();
    }
    benchmark::DoNotOptimize(items);
  }
  state.counters["rooms"] = roomCount;
  state.counters["items"] = static_cast<double>(items);
  state.counters["bytes"] = static_cast<double>(text.size());
}
BENCHMARK(decodeColumnarText)->Unit(benchmark::kMillisecond);

void decodeParsedColumnar(benchmark::State& state) {
  // Parsing happens once, outside the loop, so this covers only the step from a JSON value to a
  // campaign, while decodeColumnarText starts from text.
  const json document = json::parse(campaignText());
  for (auto _ : state) {
    benchmark::DoNotOptimize(vrw::world::decodeColumnar(document));
  }
}
BENCHMARK(decodeParsedColumnar)->Unit(benchmark::kMillisecond);

void encodeColumnar(benchmark::State& state) {
  const auto campaign = vrw::world::decodeCampaignText(campaignText());
  for (auto _ : state) {
    benchmark::DoNotOptimize(vrw::world::encodeColumnar(campaign));
  }
}
BENCHMARK(encodeColumnar)->Unit(benchmark::kMillisecond);

// A name of about 87 KB that inflates to 64 MiB of "{},": refused once the parsed values pass
// their bound, long before they would take gigabytes.
void refuseHostileDataName(benchmark::State& state) {
  std::string text = "[";
  // The margin of 8 leaves room for the closing "{}]". The finished text is 3 to 5 bytes below
  // maxInflatedSize, so its length alone does not go over that limit.
  while (text.size() + 8 < vrw::world::maxInflatedSize) {
    text += "{},";
  }
  text += "{}]";
  const std::string name = "data:" + vrw::world::base64urlEncode(vrw::world::gzipCompress(text));
  for (auto _ : state) {
    try {
      vrw::world::decodeDataCampaignName(name);
      // Reached only if the call returns normally. Refusal is the expected result, so the
      // exception is caught and its cost is part of the measured time.
      state.SkipWithError("the name was accepted");
      return;
    } catch (const std::exception& e) {
      benchmark::DoNotOptimize(e.what());
    }
  }
  state.counters["nameBytes"] = static_cast<double>(name.size());
}
BENCHMARK(refuseHostileDataName)->Unit(benchmark::kMillisecond);

} // namespace
