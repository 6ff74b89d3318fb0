#pragma once

// "Updated 3 days ago": how far a moment lies from now, in English words.
#include <optional>
#include <string>
#include <string_view>

namespace vrw::menus {

// Seconds from now (negative for the past) in the largest fitting unit, rounded with halves
// going up, worded as English does with "automatic" numbers: "now", "yesterday", "next week",
// "5 months ago", "in 2 years".
std::string relativeTimeText(double secondsFromNow);

// Seconds since 1970 of an ISO 8601 timestamp as the store writes it ("2026-12-21T10:15:00Z",
// "2026-12-21 10:15:00.123456+00:00"); absent when the text is not one.
std::optional<double> parseTimestamp(std::string_view text);

} // namespace vrw::menus
