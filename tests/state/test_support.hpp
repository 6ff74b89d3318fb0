#pragma once

// Shared by the state and storage tests: a fresh folder per test, a store, captured log lines.
#include "core/log.hpp"
#include "state/app_store.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <unistd.h>
#include <vector>

namespace vrw::state::testing {

// Inside vrw::state this namespace hides GoogleTest's, so bring in what tests reach that way.
using ::testing::PrintToString;

class TempDir {
public:
  TempDir() {
    std::string pattern = (std::filesystem::temp_directory_path() / "vrw-state-XXXXXX").string();
    path_ = ::mkdtemp(pattern.data()) ? pattern : throw std::runtime_error("mkdtemp failed");
  }
  ~TempDir() { std::filesystem::remove_all(path_); }
  const std::filesystem::path& path() const { return path_; }

private:
  std::filesystem::path path_;
};

struct CapturedLog {
  std::vector<std::string> lines;
  core::ScopedLogSink sink{[this](core::LogLevel, std::string_view t) { lines.emplace_back(t); }};
  bool contains(std::string_view text) const {
    for (const auto& l : lines) {
      if (l.find(text) != std::string::npos) {
        return true;
      }
    }
    return false;
  }
};

inline std::unique_ptr<Store> makeStore(StartParameters start = {}) {
  return createAppStore(start);
}

inline CampaignLocator original() { return {"@@original", "original", -1}; }

// A small saved game whose progress record has explored the given room.
inline SavedGame sampleSave(const CampaignLocator& locator, const std::string& room,
                            double saveTime = 1) {
  ProgressRecord progress;
  progress.campaignLocator = locator;
  progress.roomsExplored[room] = true;
  return savedGameFromValue(
      nlohmann::json{{"saveTime", saveTime},
                     {"gameState", {{"currentCharacterName", "quib"}, {"gameTime", 0}}},
                     {"gameInPlay", progressToJson(progress)}});
}

} // namespace vrw::state::testing
