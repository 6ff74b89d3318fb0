/*
 * Puts a time difference in seconds into words, and reads a written timestamp into seconds since
 * the start of 1970 in UTC. A parsed timestamp minus the current time is the kind of value the
 * first one takes: negative for the past, positive for the future.
 */
#include "menus/relative_time.hpp"

#include <array>
#include <chrono>
#include <cmath>
#include <cstdlib>

namespace vrw::menus {

namespace {

struct Unit {
  double limit; // how many of this unit make the next one
  const char* name;
  // Words for -1, 0 and +1 where English has them; null: the number is written.
  const char* last;
  // Must be set for each unit, as worded returns it without testing for null.
  const char* current;
  const char* next;
};

// Goes from the smallest unit to the largest. The last limit is never read, because the loop stops
// one unit earlier.
constexpr std::array<Unit, 7> units{{
    {60, "second", nullptr, "now", nullptr},
    {60, "minute", nullptr, "this minute", nullptr},
    {24, "hour", nullptr, "this hour", nullptr},
    {7, "day", "yesterday", "today", "tomorrow"},
    {4.34524, "week", "last week", "this week", "next week"},
    {12, "month", "last month", "this month", "next month"},
    {0, "year", "last year", "this year", "next year"},
}};

// Expects a value already rounded to a whole number.
std::string worded(double value, const Unit& unit) {
  if (value == 0) {
    return unit.current;
  }
  if (value == -1 && unit.last) {
    return unit.last;
  }
  if (value == 1 && unit.next) {
    return unit.next;
  }
  const double count = std::fabs(value);
  char number[32];
  std::snprintf(number, sizeof number, "%.0f", count);
  std::string text = std::string(number) + " " + unit.name + (count == 1 ? "" : "s");
  return value < 0 ? text + " ago" : "in " + text;
}

// Reads exactly n digits and refuses signs and spaces. On failure out may hold a partial number.
bool digits(std::string_view text, std::size_t at, std::size_t n, int& out) {
  if (at + n > text.size()) {
    return false;
  }
  out = 0;
  for (std::size_t i = at; i < at + n; ++i) {
    if (text[i] < '0' || text[i] > '9') {
      return false;
    }
    out = out * 10 + (text[i] - '0');
  }
  return true;
}

} // namespace

std::string relativeTimeText(double t) {
  if (!std::isfinite(t)) {
    return units[0].current;
  }
  // -5400 becomes -90 minutes, then -1.5 hours; below 24 it stops, rounds to -1 and gives "1 hour
  // ago". Halves round upwards, so +5400 gives "in 2 hours".
  for (std::size_t i = 0; i + 1 < units.size(); ++i) {
    if (std::fabs(t) < units[i].limit) {
      return worded(std::floor(t + 0.5), units[i]);
    }
    t /= units[i].limit;
  }
  return worded(std::floor(t + 0.5), units.back());
}

std::optional<double> parseTimestamp(std::string_view s) {
  int year, month, day, hour, minute, second;
  // The length is tested before any separator is indexed, as string_view's [] has no bounds check.
  if (!digits(s, 0, 4, year) || s.size() < 19 || s[4] != '-' || !digits(s, 5, 2, month) ||
      s[7] != '-' || !digits(s, 8, 2, day) || (s[10] != 'T' && s[10] != ' ') ||
      !digits(s, 11, 2, hour) || s[13] != ':' || !digits(s, 14, 2, minute) || s[16] != ':' ||
      !digits(s, 17, 2, second)) {
    return std::nullopt;
  }
  std::size_t at = 19;
  double fraction = 0;
  if (at < s.size() && s[at] == '.') {
    double scale = 0.1;
    for (++at; at < s.size() && s[at] >= '0' && s[at] <= '9'; ++at, scale /= 10) {
      fraction += (s[at] - '0') * scale;
    }
  }
  int offsetMinutes = 0;
  if (at < s.size() && (s[at] == 'Z' || s[at] == 'z')) {
    ++at;
  } else if (at < s.size() && (s[at] == '+' || s[at] == '-')) {
    const int sign = s[at] == '-' ? -1 : 1;
    int oh = 0, om = 0;
    if (!digits(s, at + 1, 2, oh)) {
      return std::nullopt;
    }
    // Accepts "+02", "+0200" and "+02:00"; absent minutes stay 0.
    at += 3;
    if (at < s.size() && s[at] == ':') {
      ++at;
    }
    if (at < s.size() && !digits(s, at, 2, om)) {
      return std::nullopt;
    }
    at = std::min(s.size(), at + 2);
    offsetMinutes = sign * (oh * 60 + om);
  }
  // Trailing text is refused; second 60 allows a leap second.
  if (at != s.size() || month < 1 || month > 12 || hour > 23 || minute > 59 || second > 60) {
    return std::nullopt;
  }
  using namespace std::chrono;
  const year_month_day date{std::chrono::year{year}, std::chrono::month{unsigned(month)},
                            std::chrono::day{unsigned(day)}};
  // Refuses days the month lacks, such as 30 February.
  if (!date.ok()) {
    return std::nullopt;
  }
  const double days = sys_days{date}.time_since_epoch().count();
  // 12:00+02:00 is 10:00 UTC, so the offset is subtracted. No zone counts as UTC.
  return days * 86400 + hour * 3600 + minute * 60 + second + fraction - offsetMinutes * 60.0;
}

} // namespace vrw::menus
