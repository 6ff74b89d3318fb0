/*
 * Lists the built-in sounds, exports one as a WAV file, or plays a room without a window and
 * writes what would be heard. Listing and exporting share one decoder, and both kinds of file go
 * through one WAV writer. Rendering a room advances the simulation, the audio, the room renderer
 * and the offline mix in that order for each frame, so each step hears the state just produced.
 * The mix is gathered in memory and written once at the end.
 */
#include "app/commands.hpp"
#include "app/game_audio.hpp"
#include "app/output_file.hpp"
#include "core/error.hpp"
#include "host/resource_table.hpp"
#include "mechanics/play_host.hpp"
#include "render/room_renderer.hpp"
#include "render/sheet_meta.hpp"
#include "sim/input_script.hpp"
#include "sim/simulation.hpp"
#include "sound/catalogue.hpp"
#include "sound/opus_decode.hpp"
#include "state/user_settings.hpp"
#include "world/camera.hpp"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iostream>
#include <optional>
#include <string>

namespace vrw::app {

namespace {

constexpr std::string_view usage =
    "usage: varrowind sound --list | --export ID --out FILE.wav | --render-room ROOM "
    "[--campaign FILE] [--as quib|dorl] [--input SCRIPT] [--seconds S] [--events] --out FILE.wav";

// The id is checked before it is turned into a resource path, so a mistyped one gets a message
// that says where to find the ids. A decoding failure is passed on with the id added.
audio::SampleBuffer decodeBuiltin(std::string_view id) {
  if (!sound::isSoundId(id)) {
    throw core::Error("unknown sound \"" + std::string(id) +
                      "\" (varrowind sound --list shows the sound ids)");
  }
  const auto bytes = host::ResourceTable::embedded().read(sound::soundResourcePath(id));
  try {
    return sound::decodeOpus(bytes);
  } catch (const std::exception&) {
    core::rethrowWithContext("could not load sound \"" + std::string(id) + "\"");
  }
}

// WAV numbers are little-endian, so the low byte goes first whatever the machine's own order:
// 0x1234 is written as 34 12.
void put16(std::ostream& out, std::uint16_t v) {
  const char b[2] = {static_cast<char>(v & 0xff), static_cast<char>(v >> 8)};
  out.write(b, 2);
}
void put32(std::ostream& out, std::uint32_t v) {
  put16(out, static_cast<std::uint16_t>(v & 0xffff));
  put16(out, static_cast<std::uint16_t>(v >> 16));
}

// 16-bit PCM WAV at the graph's rate.
void writeWav(const std::string& path, const audio::SampleBuffer& buffer) {
  OutputFile file(path);
  std::ostream& out = file.stream();
  const auto channels = static_cast<std::uint16_t>(buffer.channels);
  // Counts bytes over all channels, two for each sample.
  const auto data = static_cast<std::uint32_t>(buffer.samples.size() * 2);
  out.write("RIFF", 4);
  // The size of all that follows this field: 4 bytes for WAVE, 24 for the format chunk, 8 for the
  // data chunk's header, then the samples.
  put32(out, 36 + data);
  out.write("WAVEfmt ", 8);
  put32(out, 16);
  // Format 1 is plain PCM, whose format chunk is the 16 bytes announced above.
  put16(out, 1);
  put16(out, channels);
  put32(out, audio::sampleRate);
  // Bytes per second, then bytes per frame of all channels: a stereo file has 4 bytes to the
  // frame.
  put32(out, audio::sampleRate * 2u * channels);
  put16(out, static_cast<std::uint16_t>(2 * channels));
  put16(out, 16);
  out.write("data", 4);
  put32(out, data);
  for (const float s : buffer.samples) {
    // Clamping comes first, as a mix louder than full scale would not fit in 16 bits. Both ends
    // scale by 32767, so -1 becomes -32767 and 0.5 becomes 16384.
    const auto v = static_cast<std::int16_t>(std::lround(std::clamp(s, -1.0f, 1.0f) * 32767));
    put16(out, static_cast<std::uint16_t>(v));
  }
  file.commit();
}

int list() {
  std::printf("%-22s %-40s %s\n", "id", "groups", "seconds");
  for (const auto id : sound::allSoundIds()) {
    // Each sound is decoded in full just to learn its length, so a listing also fails on the first
    // sound that cannot be decoded.
    const auto buffer = decodeBuiltin(id);
    std::string groups = sound::soundGroupsOf(id);
    if (sound::isPlayedAsLoop(id)) {
      groups += " (loop)";
    }
    // The id is a string view that need not end in a zero byte, so its length is passed along.
    std::printf("%-22.*s %-40s %.3f\n", static_cast<int>(id.size()), id.data(), groups.c_str(),
                buffer.duration());
  }
  return 0;
}

struct RoomRun {
  std::string room;
  std::optional<std::string> campaign, as, input;
  double seconds = 5;
  std::string out;
  // Print each sample started and faded, with its time.
  bool events = false;
};

// strtod needs text ending in a zero byte, hence the copy. The whole text must be used up, and
// NaN, infinity, zero and negative numbers fail the range test.
double secondsOption(std::string_view text) {
  const std::string v(text);
  char* end = nullptr;
  const double s = std::strtod(v.c_str(), &end);
  if (end == v.c_str() || *end != '\0' || !(s > 0) || s > 600) {
    throw core::Error("--seconds takes a number of seconds above 0 and up to 600, not " + v);
  }
  return s;
}

// Decibels below full scale of the loudest sample, or nothing when all are silent.
std::optional<double> peakDbfs(const std::vector<float>& samples) {
  float peak = 0;
  for (const float s : samples) {
    peak = std::max(peak, std::abs(s));
  }
  // A peak under one 16-bit step counts as silence, which also keeps zero away from the logarithm.
  // A peak of 0.5 gives about -6 dB.
  if (peak < 1.0f / 32768) {
    return std::nullopt;
  }
  return 20 * std::log10(peak);
}

// The room played headless as a player would hear it: the simulator's frames, each room's
// renderer with sound only, and the graph mixed offline frame by frame.
int renderRoom(const RoomRun& run) {
  const world::Campaign campaign = readCampaign(run.campaign);
  if (!campaign.rooms.contains(run.room)) {
    throw core::Error("no room " + run.room + " in the campaign");
  }
  // The inputs are never written over, and nothing is touched until the mix is done.
  {
    InputFiles inputs;
    if (run.campaign) {
      inputs.add(*run.campaign);
    }
    if (run.input) {
      inputs.add(*run.input);
    }
    inputs.refuseAsOutput(run.out);
  }
  std::optional<sim::ScriptInput> input;
  if (run.input) {
    try {
      input.emplace(sim::parseInputScript(readTextFile(*run.input)));
    } catch (...) {
      core::rethrowWithContext("could not read the input script " + *run.input);
    }
  }
  sim::SimulationSetup setup;
  setup.locator = campaign.locator.value_or(world::CampaignLocator{
      std::string(world::originalUserId), std::string(world::originalCampaignName), -1});
  const auto& items = campaign.rooms.at(run.room).items;
  // A room holding a player item can be started in directly. Any other is reached as a level
  // select, which needs no start of its own in that room.
  const bool hasStart = std::any_of(
      items.begin(), items.end(), [](const auto& entry) { return entry.second.type == "player"; });
  if (hasStart) {
    setup.roomId = run.room;
  } else {
    setup.levelSelect = run.room;
  }
  if (run.as) {
    if (*run.as != "quib" && *run.as != "dorl") {
      throw core::Error("--as takes quib or dorl, not " + *run.as);
    }
    setup.as = world::characterNameOf(*run.as);
  }
  sim::Simulation simulation(campaign, std::move(setup));

  GameAudio audio({.device = false});
  audio.loadForPlay();
  // A tool hears the same every run: the tunes are there before the first frame.
  audio.store().loadSounds(sound::SoundGroup::soundsLoadOnDemand).wait();
  if (run.events) {
    // Times are those of the audio graph, so they match positions in the written file and not the
    // game's own time.
    audio.player().setListener([&audio](const std::string& event) {
      std::printf("%8.3f %s\n", audio.graph().currentTime(), event.c_str());
    });
  }

  const state::UserSettings& settings = simulation.store().state().userSettings->userSettings;
  const state::EffectiveSettings effective = state::effectiveSettings(settings, "desktop");
  render::RenderContext general;
  general.gameState = &simulation.gameState();
  // The room renderer keeps the draw order, whose boxes read the sheet's frame sizes.
  general.spritesheetMeta = &render::metaForOption({"Tessarel", false});
  general.soundSettings.mute = effective.mute;
  general.soundSettings.noFootsteps = effective.noFootsteps;
  // Unknown paths and settings that are not booleans both give no value, and no exception leaves
  // the callback.
  general.userSettingFlag = [&settings](std::string_view path) -> std::optional<bool> {
    try {
      const nlohmann::json v = state::effectiveSettingValue(settings, path, "desktop");
      return v.is_boolean() ? std::optional<bool>(v.get<bool>()) : std::nullopt;
    } catch (...) {
      return std::nullopt;
    }
  };
  general.progressFlag = [&simulation](std::string_view path) {
    const mechanics::PlayHost* host = mechanics::playHostOf(simulation.gameState());
    return host != nullptr && host->progressFlag(path);
  };
  render::RoomRendererOptions roomOptions;
  roomOptions.pipelineBuilder = soundOnlyPipelines();
  roomOptions.roomSound = audio.roomSoundBuilder();
  std::unique_ptr<render::RoomRenderer> renderer;

  // Rounded up, so the file is never cut shorter than asked and may run over by part of a frame.
  const auto frames = static_cast<int>(std::ceil(run.seconds * 1000 / sim::defaultFrameMs));
  audio::SampleBuffer mix;
  mix.channels = 2;
  std::size_t rendered = 0;
  double gameTime = simulation.gameState().gameTime;
  for (int frame = 1; frame <= frames; ++frame) {
    // Frames count from 1, so the script is read at the time the frame ends.
    const double atMs = frame * sim::defaultFrameMs;
    simulation.frame(input ? input->snapshotAt(atMs) : state::InputSnapshot{}, sim::defaultFrameMs);
    const world::GameState& game = simulation.gameState();
    const auto& room = game.characterRooms[game.currentCharacterName];
    // A new room is recognised by its pointer. The old renderer is destroyed before the next is
    // built, so the two never exist together. When the current character has no room, the last
    // renderer is kept and goes on ticking.
    if (room && (!renderer || renderer->roomPointer() != room)) {
      renderer.reset();
      renderer = std::make_unique<render::RoomRenderer>(general, room, roomOptions);
    }
    general.cameraAngle = world::geometryCameraAngle(game);
    audio.frame(general.soundSettings.mute);
    if (renderer) {
      render::RoomTick tick;
      // The renderer moves by the game time that really passed, which need not equal the frame
      // length.
      tick.deltaMS = game.gameTime - gameTime;
      renderer->tick(tick);
    }
    gameTime = game.gameTime;
    // Whole frames of audio up to this frame's clock time, so frames and samples keep step.
    const auto upTo = static_cast<std::size_t>(std::llround(atMs / 1000 * audio::sampleRate));
    // Renders just the samples still owed. Since the running total is rounded and not each block,
    // errors do not add up: totals of 735.3, 1470.6 and 2205.9 would give blocks of 735, 736 and
    // 735.
    const auto block =
        audio::renderOffline(audio.graph(), double(upTo - rendered) / audio::sampleRate);
    mix.samples.insert(mix.samples.end(), block.begin(), block.end());
    rendered = upTo;
  }
  renderer.reset();
  writeWav(run.out, mix);
  const auto peak = peakDbfs(mix.samples);
  char level[64];
  if (peak) {
    std::snprintf(level, sizeof level, "peak %.1f dBFS", *peak);
  } else {
    std::snprintf(level, sizeof level, "silent");
  }
  std::cout << "wrote " << run.out << " (" << run.seconds << " s of room " << run.room << ", "
            << level << ")\n";
  return 0;
}

// Takes the arguments from --render-room onward, so the room is set by the first pair. --events
// alone has no value; each other option uses up two arguments.
RoomRun parseRoomRun(Args args) {
  RoomRun run;
  std::optional<std::string> out;
  for (std::size_t i = 0; i < args.size(); ++i) {
    if (args[i] == "--events") {
      run.events = true;
      continue;
    }
    if (i + 1 >= args.size()) {
      throw core::Error(std::string(usage));
    }
    const std::string_view arg = args[i];
    const std::string_view value = args[++i];
    if (arg == "--render-room") {
      run.room = value;
    } else if (arg == "--campaign") {
      run.campaign = std::string(value);
    } else if (arg == "--as") {
      run.as = std::string(value);
    } else if (arg == "--input") {
      run.input = std::string(value);
    } else if (arg == "--seconds") {
      run.seconds = secondsOption(value);
    } else if (arg == "--out") {
      out = std::string(value);
    } else {
      throw core::Error(std::string(usage));
    }
  }
  if (!out) {
    throw core::Error(std::string(usage));
  }
  run.out = *out;
  return run;
}

} // namespace

int runSound(Args args) {
  // --list has to stand alone. With anything beside it, the loop below meets it as an unknown word
  // and the usage is shown.
  if (args.size() == 1 && args[0] == "--list") {
    return list();
  }
  if (!args.empty() && args[0] == "--render-room") {
    return renderRoom(parseRoomRun(args));
  }
  std::optional<std::string_view> id;
  std::optional<std::string> out;
  for (std::size_t i = 0; i < args.size(); ++i) {
    // An option without its value fails this test and ends in the usage message, like an unknown
    // one.
    if (args[i] == "--export" && i + 1 < args.size()) {
      id = args[++i];
    } else if (args[i] == "--out" && i + 1 < args.size()) {
      out = std::string(args[++i]);
    } else {
      throw core::Error(std::string(usage));
    }
  }
  if (!id || !out) {
    throw core::Error(std::string(usage));
  }
  const auto buffer = decodeBuiltin(*id);
  writeWav(*out, buffer);
  std::cout << "wrote " << *out << " (" << buffer.frames() << " frames, " << buffer.duration()
            << " s)\n";
  return 0;
}

} // namespace vrw::app
