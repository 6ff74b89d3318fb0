#include "host/resource_table.hpp"
#include "sound/catalogue.hpp"
#include "sound/opus_decode.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>

namespace vrw::sound {
namespace {

TEST(Catalogue, NamesTheSeventyEightRecordingsInTheirGroups) {
  EXPECT_EQ(allSoundIds().size(), 78u);
  EXPECT_EQ(soundIdsOf(SoundGroup::requiredForGameplay).size(), 63u);
  EXPECT_EQ(soundGroupsOf("quibWalk"), "requiredForGameplay,loadForMenus");
  EXPECT_EQ(soundGroupsOf("intro"), "soundsLoadOnDemand");
  EXPECT_TRUE(isSoundId("loop"));
  EXPECT_FALSE(isSoundId("jail"));
  EXPECT_FALSE(isSoundId("moonbaseDoors"));
  EXPECT_EQ(soundResourcePath("door"), "/assets/sounds/door.opus");
}

double db(double v) { return 20 * std::log10(v); }

struct Measures {
  double peak = 0;
  double loudest = 0; // the loudest 50 ms, RMS
};

Measures measure(const audio::SampleBuffer& b, std::size_t from, std::size_t to) {
  Measures m;
  const std::size_t window = audio::sampleRate / 20;
  double sum = 0;
  for (std::size_t i = from; i < to; ++i) {
    const double v = b.samples[i];
    m.peak = std::max(m.peak, std::abs(v));
    sum += v * v;
    if (i >= from + window) {
      sum -= static_cast<double>(b.samples[i - window]) * b.samples[i - window];
    }
    m.loudest = std::max(m.loudest, std::sqrt(std::max(sum, 0.0) / window));
  }
  return m;
}

double rms(const audio::SampleBuffer& b, std::size_t from, std::size_t to) {
  double sum = 0;
  for (std::size_t i = from; i < to; ++i) {
    sum += static_cast<double>(b.samples[i]) * b.samples[i];
  }
  return std::sqrt(sum / static_cast<double>(to - from));
}

class Recording : public testing::TestWithParam<std::string_view> {};

TEST_P(Recording, DecodesIsHeardDoesNotClipAndLoopsCleanly) {
  const std::string_view id = GetParam();
  const auto bytes = host::ResourceTable::embedded().read(soundResourcePath(id));
  const audio::SampleBuffer b = decodeOpus(bytes);
  ASSERT_EQ(b.channels, 1);
  ASSERT_GT(b.duration(), 0.05);
  const Measures m = measure(b, 0, b.frames());
  EXPECT_LE(db(m.peak), -1.0) << "peak";
  // Loudness-matched: none stands out, none is lost (the rolling ball is made quiet because
  // the game plays it four times louder).
  EXPECT_GT(db(m.loudest), id == "rollingBallLoop" ? -30 : -22) << "loudest 50 ms";
  EXPECT_LT(db(m.loudest), -10) << "loudest 50 ms";

  if (!isPlayedAsLoop(id)) {
    return;
  }
  // The game loops between 20 ms in from each end. The file carries on past the loop end
  // with what follows the loop start, so the two must match sample for sample (up to the
  // codec's error), and the step from the last looped sample to the first must be no bigger
  // than the sound's own steps or that error: no click.
  const std::size_t margin = audio::sampleRate / 50;
  const std::size_t loopStart = margin;
  const std::size_t loopEnd = b.frames() - margin;
  double diff = 0;
  for (std::size_t k = 0; k < margin; ++k) {
    const double x = static_cast<double>(b.samples[loopStart + k]) - b.samples[loopEnd + k];
    diff += x * x;
  }
  const double codecError = std::sqrt(diff / static_cast<double>(margin));
  EXPECT_LT(codecError, 0.3 * rms(b, loopStart, loopStart + margin) + 1e-4)
      << "what follows the loop end is not the loop start";
  double step = 0;
  for (std::size_t i = loopStart + 1; i < loopEnd; ++i) {
    step = std::max(step, std::abs(static_cast<double>(b.samples[i]) - b.samples[i - 1]));
  }
  const double join = std::abs(static_cast<double>(b.samples[loopStart]) - b.samples[loopEnd - 1]);
  EXPECT_LE(join, std::max(step, 3 * codecError)) << "a click where the loop joins";
}

INSTANTIATE_TEST_SUITE_P(All, Recording,
                         testing::ValuesIn(allSoundIds().begin(), allSoundIds().end()),
                         [](const testing::TestParamInfo<std::string_view>& p) {
                           return std::string(p.param);
                         });

TEST(Decode, ADamagedFileIsAClearError) {
  const std::vector<std::uint8_t> junk(100, 7);
  try {
    decodeOpus(junk);
    FAIL() << "decoded junk";
  } catch (const std::exception& e) {
    EXPECT_STREQ(e.what(), "could not decode sound: not an Ogg Opus stream");
  }
}

} // namespace
} // namespace vrw::sound
