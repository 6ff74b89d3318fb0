// Synthesises the game's sounds from their text definitions into Opus files.
// usage: sound_synth --out DIR [--wav] SOURCE.txt...
#include "synth.hpp"

#include <atomic>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace fs = std::filesystem;

namespace {

// Replaces any existing file directly, with no temporary file in between.
void writeFile(const fs::path& path, const std::vector<unsigned char>& bytes) {
  std::ofstream out(path, std::ios::binary);
  out.write(reinterpret_cast<const char*>(bytes.data()),
            static_cast<std::streamsize>(bytes.size()));
  if (!out) {
    throw std::runtime_error("could not write " + path.string());
  }
}

// Turns one source into its sound files, named by its stem: door.txt gives door.opus and, with wav
// set, door.wav. Several workers run this at once, so sources in one run need different stems.
void build(const fs::path& source, const fs::path& outDir, bool wav) {
  std::ifstream in(source);
  if (!in) {
    throw std::runtime_error("could not open " + source.string());
  }
  std::ostringstream text;
  text << in.rdbuf();
  // An empty file reaches the parser as empty text and is rejected for having no layer or voice.
  const auto def = vrw::synth::parseDefinition(text.str(), source.filename().string());
  const auto samples = vrw::synth::render(def);
  const std::string id = source.stem().string();
  writeFile(outDir / (id + ".opus"), vrw::synth::encodeOpus(samples));
  if (wav) {
    writeFile(outDir / (id + ".wav"), vrw::synth::encodeWav(samples));
  }
}

} // namespace

int main(int argc, char** argv) {
  fs::path outDir;
  bool wav = false;
  std::vector<fs::path> sources;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "--out" && i + 1 < argc) {
      outDir = argv[++i];
    } else if (arg == "--wav") {
      wav = true;
    } else {
      sources.emplace_back(arg);
    }
  }
  if (outDir.empty() || sources.empty()) {
    std::cerr << "usage: sound_synth --out DIR [--wav] SOURCE.txt...\n";
    return 2;
  }
  fs::create_directories(outDir);
  std::atomic<std::size_t> next{0};
  std::mutex errorsLock;
  std::vector<std::string> errors;
  // hardware_concurrency may return 0, which becomes 1 worker; 16 cores still give 4.
  const unsigned workers = std::min<unsigned>(4, std::max(1u, std::thread::hardware_concurrency()));
  std::vector<std::thread> threads;
  for (unsigned w = 0; w < workers; ++w) {
    threads.emplace_back([&] {
      // The atomic increment hands each index to exactly one worker, and a worker stops at its
      // first index past the end.
      for (std::size_t i; (i = next++) < sources.size();) {
        try {
          build(sources[i], outDir, wav);
        } catch (const std::exception& e) {
          // Caught inside the thread, since an escaping exception would terminate the program. The
          // worker then goes on with the next source.
          std::lock_guard lock(errorsLock);
          errors.emplace_back(e.what());
        }
      }
    });
  }
  // After the joins no worker touches errors, so it is read without the lock.
  for (auto& t : threads) {
    t.join();
  }
  for (const auto& e : errors) {
    std::cerr << "sound_synth: " << e << "\n";
  }
  return errors.empty() ? 0 : 1;
}
