/*
 * Plays a campaign without a window, from an input script or a recorded replay, and prints a
 * summary with a hash of the final state. Options are checked first, then each input is read and
 * noted, then the simulation is built, and only then are the outputs opened. That order lets an
 * output be refused when it would overwrite an input, and keeps bad input from disturbing earlier
 * results. Outputs are written to streams during or after the run and count only once committed. A
 * summary object watches the start and each frame through a callback.
 */
#include "app/commands.hpp"
#include "app/output_file.hpp"
#include "campaign/campaign_checks.hpp"
#include "campaign/campaign_sources.hpp"
#include "campaign/load_checks.hpp"
#include "core/error.hpp"
#include "sim/run.hpp"
#include "sim/state_hash.hpp"
#include "world/campaign_codec.hpp"
#include "world/item.hpp"
#include "world/room_structure.hpp"

#include <cerrno>
#include <charconv>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <sstream>
#include <string>

namespace vrw::app {

namespace {

constexpr std::string_view usage =
    "usage: varrowind simulate [--campaign FILE|DIR] --room ID|--save FILE|--new-game\n"
    "                          [--level-select ROOM] [--as quib|dorl]\n"
    "                          --input SCRIPT --frames N [--frame-ms 16.667]\n"
    "                          [--dump FILE] [--trace FILE] [--record FILE]\n"
    "       varrowind simulate [--campaign FILE|DIR] --replay FILE [--frames N]\n"
    "                          [--dump FILE] [--trace FILE] [--record FILE]";

struct LoadedCampaign {
  world::Campaign campaign;
  world::CampaignLocator locator;
  std::vector<std::string> files; // what was read, so no output writes over it
};

// The world is checked before anything plays in it: a broken door or an overlap would
// otherwise show only as a strange failure somewhere in the run.
void checkWorld(const world::Campaign& campaign, const campaign::SourceMap& origins) {
  // The campaign check works on JSON, so the loaded campaign is written out and read back rather
  // than checking the source files directly.
  const auto plain = nlohmann::json::parse(world::campaignToJson(campaign).dump());
  // Only what is wrong in a room stops a run: a folder of test rooms is no whole adventure, so
  // the campaign-wide counts (one start each, one way out) are check-campaign's business.
  auto problems = campaign::checkCampaign(plain);
  std::erase_if(problems, [](const campaign::Problem& p) { return p.room.empty(); });
  // These are added after the filter above, so they stop the run whether or not they name a room.
  const auto loaded = campaign::checkLoadedRooms(campaign);
  problems.insert(problems.end(), loaded.begin(), loaded.end());
  if (problems.empty()) {
    return;
  }
  std::string text;
  for (const auto& p : problems) {
    text += "\n  " + campaign::formatProblem(p, &origins);
  }
  throw core::Error("the campaign does not hang together (" + std::to_string(problems.size()) +
                    " errors), so nothing was played:" + text);
}

// A campaign file, a folder of room sources or one room source; absent, the built-in one.
LoadedCampaign loadCampaign(const std::optional<std::string>& path) {
  campaign::SourceMap origins;
  LoadedCampaign loaded;
  if (path) {
    // The file name without folder or last extension: rooms/test.json gives test. Dumping it as
    // JSON throws a type_error when it is not valid UTF-8, which is the whole purpose of the
    // discarded dump below.
    const std::string name = std::filesystem::path(*path).stem().string();
    try {
      (void)nlohmann::json(name).dump();
    } catch (const nlohmann::json::type_error&) {
      // The campaign is named after it in saves and replays, which are UTF-8 JSON.
      throw core::Error(*path + ": the name is not valid UTF-8");
    }
  }
  loaded.campaign = readCampaign(path, &origins);
  // For a folder each room source is listed by itself, since an output could land on any one of
  // them.
  if (path && std::filesystem::is_directory(*path)) {
    for (const auto& source : campaign::readRoomSources(*path)) {
      loaded.files.push_back(source.name);
    }
  } else if (path) {
    loaded.files.push_back(*path);
  }
  checkWorld(loaded.campaign, origins);
  // A campaign that carries no locator of its own is given that of the original campaign.
  loaded.locator = loaded.campaign.locator.value_or(world::CampaignLocator{
      std::string(world::originalUserId), std::string(world::originalCampaignName), -1});
  return loaded;
}

// What a run did, for the last lines of its output.
class RunSummary {
public:
  // Call once before the first frame and once after each. A life is counted when a character's
  // action turns to death, not for each frame it lasts: the states alive, dying, dying, alive add
  // one. A character that is absent counts as not dying, so its next death is counted afresh.
  void afterFrame(const sim::Simulation& simulation) {
    const world::GameState& g = simulation.gameState();
    for (const auto c : {world::ItemType::quib, world::ItemType::dorl, world::ItemType::quibdorl}) {
      const world::Item* item = world::playableItemOf(g, c);
      const world::PlayableState* p = item ? world::playableState(*item) : nullptr;
      const bool dying = p && p->action == world::PlayableAction::death;
      bool& was = dying_[c];
      livesLost_ += dying && !was ? 1 : 0;
      was = dying;
    }
    // Only a change of room is added, so staying put adds nothing while going back does: a, a, b,
    // a is kept as a, b, a.
    if (const world::Room* room = world::currentRoom(g)) {
      if (rooms_.empty() || rooms_.back() != room->id) {
        rooms_.push_back(room->id);
      }
    }
  }

  // The first entry is the room the run began in and is not counted as entered. For a, b, a this
  // prints "rooms entered: 2 (b, a)".
  void print(const sim::Simulation& simulation) const {
    std::cout << "rooms entered: " << (rooms_.size() > 1 ? rooms_.size() - 1 : 0);
    for (std::size_t i = 1; i < rooms_.size(); ++i) {
      std::cout << (i == 1 ? " (" : ", ") << rooms_[i] << (i + 1 == rooms_.size() ? ")" : "");
    }
    std::string freed;
    for (const auto& [name, free] : simulation.progress().freeCharacters) {
      freed += free ? (freed.empty() ? "" : ", ") + name : "";
    }
    std::cout << "\ncharacters freed: " << (freed.empty() ? "none" : freed)
              << "\nlives lost: " << livesLost_ << "\n";
  }

private:
  std::vector<std::string> rooms_;
  std::map<world::ItemType, bool> dying_;
  int livesLost_ = 0;
};

struct Options {
  std::optional<std::string> campaign, room, save, as, input, replay, dump, trace, record,
      levelSelect;
  std::optional<int> frames;
  std::optional<double> frameMs;
  bool newGame = false;
};

// The whole text must be a number, so 16ms is refused because the parse stops before its end.
// Writing the test as !(v > 0) also refuses NaN, and the upper bound refuses infinity.
double positiveNumber(std::string_view text, std::string_view option) {
  double v = 0;
  const auto r = std::from_chars(text.data(), text.data() + text.size(), v);
  if (r.ec != std::errc{} || r.ptr != text.data() + text.size() || !(v > 0) || v > 1e9) {
    throw core::Error(std::string(option) + " takes a positive number, not " + std::string(text));
  }
  return v;
}

// Zero is allowed and runs no frames. Negative numbers, trailing characters and values too large
// for an int are refused.
int frameCount(std::string_view text) {
  int v = 0;
  const auto r = std::from_chars(text.data(), text.data() + text.size(), v);
  if (r.ec != std::errc{} || r.ptr != text.data() + text.size() || v < 0) {
    throw core::Error("--frames takes a whole number, not " + std::string(text));
  }
  return v;
}

// Also settles which options may go together, so that runSimulate can rely on it: exactly one of
// input and replay is set, and a scripted run has a frame count and one way to start.
Options parseOptions(Args args) {
  Options o;
  // The table points into o, so a value found by its option name is stored straight in the right
  // field. An option given twice keeps its last value.
  const std::map<std::string_view, std::optional<std::string>*> paths{
      {"--campaign", &o.campaign},
      {"--room", &o.room},
      {"--as", &o.as},
      {"--save", &o.save},
      {"--input", &o.input},
      {"--replay", &o.replay},
      {"--dump", &o.dump},
      {"--trace", &o.trace},
      {"--record", &o.record},
      {"--level-select", &o.levelSelect}};
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string_view arg = args[i];
    if (arg == "--new-game") {
      o.newGame = true;
      continue;
    }
    // Each option other than --new-game takes a value, so an unknown word at the very end cannot
    // be told from an option lacking its value, and the message covers both.
    if (i + 1 >= args.size()) {
      throw core::Error(std::string(arg) + ": unknown or missing its value\n" + std::string(usage));
    }
    const std::string_view value = args[++i];
    if (const auto it = paths.find(arg); it != paths.end()) {
      *it->second = std::string(value);
    } else if (arg == "--frames") {
      o.frames = frameCount(value);
    } else if (arg == "--frame-ms") {
      o.frameMs = positiveNumber(value, arg);
    } else {
      throw core::Error("unknown argument " + std::string(arg) + "\n" + std::string(usage));
    }
  }
  if (o.input.has_value() == o.replay.has_value()) {
    throw core::Error("give either --input SCRIPT or --replay FILE\n" + std::string(usage));
  }
  // Counts the ways to start: --room with --save gives 2 and is refused, as is 0.
  const int starts = int(o.room.has_value()) + int(o.save.has_value()) + int(o.newGame);
  if (o.input && (starts != 1 || !o.frames)) {
    throw core::Error("a scripted run needs --frames and one of --room, --save and --new-game\n" +
                      std::string(usage));
  }
  if (o.levelSelect && !o.newGame) {
    throw core::Error("--level-select goes with --new-game\n" + std::string(usage));
  }
  if (o.replay && (starts != 0 || o.as || o.frameMs || o.levelSelect)) {
    throw core::Error("a replay says its room, start, character and frame times itself: leave "
                      "out --room, --save, --new-game, --level-select, --as and --frame-ms");
  }
  return o;
}

// Gives null when the output was not asked for. The check against the inputs comes before the file
// object is made, so a refused path is never opened. The inputs must all have been added by then.
std::unique_ptr<OutputFile> openOutput(const std::optional<std::string>& path,
                                       const InputFiles& inputs) {
  if (!path) {
    return nullptr;
  }
  inputs.refuseAsOutput(*path);
  return std::make_unique<OutputFile>(*path);
}

// Two outputs onto one file would leave only the one renamed last.
void refuseSharedOutputs(const Options& o) {
  std::vector<std::pair<std::string, std::filesystem::path>> seen;
  for (const auto* path : {&o.dump, &o.trace, &o.record}) {
    if (!*path) {
      continue;
    }
    std::error_code ec;
    // Compares resolved paths, so different spellings of one file are caught: with an existing
    // folder dir, dir/x and dir/./x come out equal. The weak form is used because the outputs need
    // not exist yet.
    auto canonical = std::filesystem::weakly_canonical(**path, ec);
    if (ec) {
      canonical = **path; // the output's own failure names the problem later
    }
    for (const auto& [other, otherCanonical] : seen) {
      if (otherCanonical == canonical) {
        throw core::Error(**path + " and " + other +
                          " are the same file: give each output its own");
      }
    }
    seen.emplace_back(**path, canonical);
  }
}

} // namespace

int runSimulate(Args args) {
  const Options o = parseOptions(args);
  refuseSharedOutputs(o);
  // Every input is read before any output is opened.
  const LoadedCampaign loaded = loadCampaign(o.campaign);
  // Each file read below is added here as well. An input missing from this list could be
  // overwritten by an output.
  InputFiles inputs;
  inputs.add(loaded.files);

  std::optional<sim::Replay> replay;
  std::vector<sim::ScriptEvent> events;
  sim::SimulationSetup setup;
  if (o.replay) {
    inputs.add(*o.replay);
    try {
      replay = sim::parseReplay(readTextFile(*o.replay));
    } catch (...) {
      core::rethrowWithContext("could not read the replay " + *o.replay);
    }
    // The header decides how the run starts, which is why the options that would do so are refused
    // alongside a replay.
    setup = sim::setupForReplay(replay->header, loaded.locator);
  } else {
    setup.locator = loaded.locator;
    setup.roomId = o.room.value_or("");
    setup.levelSelect = o.levelSelect;
    if (o.save) {
      inputs.add(*o.save);
      try {
        setup.startingSave = std::make_shared<const nlohmann::json>(
            world::parseJsonText(readTextFile(*o.save), "the save"));
      } catch (...) {
        core::rethrowWithContext("could not read the save " + *o.save);
      }
    }
    if (o.as) {
      setup.as = world::characterNameOf(*o.as);
      // The name of the joined pair is a valid character name but not a valid choice here, since a
      // run is started as one of the two.
      if (*setup.as == world::ItemType::quibdorl) {
        throw core::Error("--as takes quib or dorl");
      }
    }
    inputs.add(*o.input);
    try {
      events = sim::parseInputScript(readTextFile(*o.input));
    } catch (...) {
      core::rethrowWithContext("could not read the input script " + *o.input);
    }
  }
  // The setup is moved away here; later code asks the simulation for it instead.
  sim::Simulation simulation(loaded.campaign, std::move(setup));

  auto trace = openOutput(o.trace, inputs);
  auto record = openOutput(o.record, inputs);
  auto dump = openOutput(o.dump, inputs);
  std::optional<sim::ReplayRecorder> recorder;
  if (record) {
    // The recorder writes into the stream owned by record, so record has to outlive it. The header
    // is taken from the built simulation, and so describes the start that was really used.
    recorder.emplace(record->stream(), sim::replayHeaderFor(simulation));
  }
  // Null pointers stand for outputs that were not asked for.
  const sim::RunSinks sinks{trace ? &trace->stream() : nullptr, recorder ? &*recorder : nullptr};
  RunSummary summary;
  // Notes the starting room before any frame runs, as print leaves out the first room. Without
  // this call, the room after the first frame would be taken for the start.
  summary.afterFrame(simulation);
  try {
    if (replay) {
      sim::runReplay(simulation, *replay, o.frames, sinks,
                     [&](const sim::Simulation& s) { summary.afterFrame(s); });
    } else {
      sim::ScriptInput script(std::move(events));
      try {
        // The frame count can be read without a check because parseOptions insists on it for
        // scripted runs.
        sim::runScript(simulation, script, *o.frames, o.frameMs.value_or(sim::defaultFrameMs),
                       sinks, [&](const sim::Simulation& s) { summary.afterFrame(s); });
      } catch (...) {
        core::rethrowWithContext("the simulation of room " + simulation.setup().roomId + " failed");
      }
    }
  } catch (...) {
    // The trace up to the failure is what shows where a run went wrong.
    if (trace) {
      trace->commit();
    }
    // The record and the dump stay uncommitted, and the failure goes on to the caller.
    throw;
  }
  if (dump) {
    dump->stream() << simulation.savedGame().dump(1) << '\n';
  }
  // Nothing is committed until the run has ended and the dump is written, so a failure while
  // making the dump leaves all three uncommitted.
  for (auto* out : {trace.get(), record.get(), dump.get()}) {
    if (out) {
      out->commit();
    }
  }
  std::cout << "ran " << simulation.framesRun() << " frames, "
            << world::formatNumber(simulation.gameState().gameTime) << " ms of game time\n"
            << "state hash " << sim::hashToHex(simulation.stateHash()) << "\n";
  summary.print(simulation);
  return 0;
}

} // namespace vrw::app
