#include "menus/relative_time.hpp"

#include <gtest/gtest.h>

namespace vrw::menus {
namespace {

TEST(RelativeTime, WordsAsEnglishDoes) {
  constexpr double minute = 60, hour = 3600, day = 86400, week = 7 * day;
  const std::vector<std::pair<double, std::string>> cases{
      {0, "now"},
      {-0.4, "now"},
      {-1, "1 second ago"},
      {-30, "30 seconds ago"},
      {45, "in 45 seconds"},
      {-90, "1 minute ago"}, // -1.5 minutes: halves round upwards
      {90, "in 2 minutes"},
      {-150, "2 minutes ago"},
      {-59 * minute, "59 minutes ago"},
      {-2 * hour, "2 hours ago"},
      {3 * hour, "in 3 hours"},
      {-36 * hour, "yesterday"}, // -1.5 days
      {36 * hour, "in 2 days"},
      {-25 * hour, "yesterday"},
      {25 * hour, "tomorrow"},
      {-3 * day, "3 days ago"},
      {-6 * day, "6 days ago"},
      {-7 * day, "last week"},
      {8 * day, "next week"},
      {-3 * week, "3 weeks ago"},
      {-5 * week, "last month"},
      {-160 * day, "5 months ago"},
      {70 * day, "in 2 months"},
      {-400 * day, "last year"},
      {400 * day, "next year"},
      {-3 * 365 * day, "3 years ago"},
      {10 * 365 * day, "in 10 years"},
  };
  for (const auto& [seconds, text] : cases) {
    EXPECT_EQ(relativeTimeText(seconds), text) << seconds << " s";
  }
}

TEST(Timestamps, ReadTheFormsTheStoreWrites) {
  const double at = 1797848100; // 2026-12-21T10:15:00Z
  const std::vector<std::pair<std::string, std::optional<double>>> cases{
      {"2026-12-21T10:15:00Z", at},
      {"2026-12-21T10:15:00", at},
      {"2026-12-21 10:15:00.5+00:00", at + 0.5},
      {"2026-12-21T11:15:00+01:00", at},
      {"2026-12-21T09:15:00-0100", at},
      {"2026-12-21T10:15:00.123456+00", at + 0.123456},
      {"2026-02-30T10:15:00Z", std::nullopt},
      {"yesterday", std::nullopt},
      {"2026-12-21T10:15:00Zjunk", std::nullopt},
  };
  for (const auto& [text, seconds] : cases) {
    const auto parsed = parseTimestamp(text);
    ASSERT_EQ(parsed.has_value(), seconds.has_value()) << text;
    if (seconds) {
      EXPECT_NEAR(*parsed, *seconds, 1e-6) << text;
    }
  }
}

} // namespace
} // namespace vrw::menus
