#include "app/commands.hpp"
#include "app/output_file.hpp"
#include "core/error.hpp"
#include "host/resource_table.hpp"
#include "sound/catalogue.hpp"
#include "sound/opus_decode.hpp"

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

constexpr std::string_view usage = "usage: varrowind sound --list | --export ID --out FILE.wav";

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
  const auto data = static_cast<std::uint32_t>(buffer.samples.size() * 2);
  out.write("RIFF", 4);
  put32(out, 36 + data);
  out.write("WAVEfmt ", 8);
  put32(out, 16);
  put16(out, 1);
  put16(out, channels);
  put32(out, audio::sampleRate);
  put32(out, audio::sampleRate * 2u * channels);
  put16(out, static_cast<std::uint16_t>(2 * channels));
  put16(out, 16);
  out.write("data", 4);
  put32(out, data);
  for (const float s : buffer.samples) {
    const auto v = static_cast<std::int16_t>(std::lround(std::clamp(s, -1.0f, 1.0f) * 32767));
    put16(out, static_cast<std::uint16_t>(v));
  }
  file.commit();
}

int list() {
  std::printf("%-22s %-40s %s\n", "id", "groups", "seconds");
  for (const auto id : sound::allSoundIds()) {
    const auto buffer = decodeBuiltin(id);
    std::string groups = sound::soundGroupsOf(id);
    if (sound::isPlayedAsLoop(id)) {
      groups += " (loop)";
    }
    std::printf("%-22.*s %-40s %.3f\n", static_cast<int>(id.size()), id.data(), groups.c_str(),
                buffer.duration());
  }
  return 0;
}

} // namespace

int runSound(Args args) {
  if (args.size() == 1 && args[0] == "--list") {
    return list();
  }
  std::optional<std::string_view> id;
  std::optional<std::string> out;
  for (std::size_t i = 0; i < args.size(); ++i) {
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
