/*
 * Turns a text script of timed input into snapshots for the simulation. parseInputScript checks
 * the text line by line and yields events in time order; ScriptInput then walks them with a
 * cursor, applying those due by each frame to an input state it keeps between calls. Frame times
 * should therefore not run backwards, as events already applied are not undone.
 */
#include "sim/input_script.hpp"

#include "core/error.hpp"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <string>

namespace vrw::sim {

namespace {

// Frame clocks are products of the frame length and may land a hair before a round time.
constexpr double dueTolerance = 1e-6;

// The words are views into the line, so the script text must outlive them. Counting the carriage
// return as a space lets files with CRLF line ends parse alike.
std::vector<std::string_view> words(std::string_view line) {
  std::vector<std::string_view> out;
  std::size_t i = 0;
  while (i < line.size()) {
    while (i < line.size() && (line[i] == ' ' || line[i] == '\t' || line[i] == '\r')) {
      ++i;
    }
    std::size_t end = i;
    while (end < line.size() && line[end] != ' ' && line[end] != '\t' && line[end] != '\r') {
      ++end;
    }
    if (end > i) {
      out.push_back(line.substr(i, end - i));
    }
    i = end;
  }
  return out;
}

// The whole word must be used up, so "12ms" fails. The finite test is needed because from_chars
// also accepts "inf" and "nan".
double number(std::string_view word, const char* what) {
  double v = 0;
  const auto result = std::from_chars(word.data(), word.data() + word.size(), v);
  if (result.ec != std::errc{} || result.ptr != word.data() + word.size() || !std::isfinite(v)) {
    throw core::Error(std::string(what) + " is not a number: " + std::string(word));
  }
  return v;
}

state::InputAction action(std::string_view word) {
  const auto a = state::actionFromName(word);
  if (!a) {
    std::string known;
    for (const state::InputAction each : state::allInputActions()) {
      known += (known.empty() ? "" : " ") + std::string(state::actionName(each));
    }
    throw core::Error("unknown action: " + std::string(word) + " (the actions are " + known + ")");
  }
  return *a;
}

ScriptEvent parseLine(const std::vector<std::string_view>& w) {
  if (w[0] != "at" || w.size() < 3) {
    throw core::Error("expected at MS press|release ACTION or at MS direction X Y");
  }
  ScriptEvent e;
  e.atMs = number(w[1], "time");
  if (e.atMs < 0) {
    throw core::Error("time is negative: " + std::string(w[1]));
  }
  const std::string_view verb = w[2];
  const std::size_t wanted = verb == "direction" ? 5 : 4;
  if (verb == "press" || verb == "release") {
    e.kind = verb == "press" ? ScriptEventKind::press : ScriptEventKind::release;
    if (w.size() != wanted) {
      throw core::Error(std::string(verb) + " takes one action name");
    }
    e.action = action(w[3]);
  } else if (verb == "direction") {
    e.kind = ScriptEventKind::direction;
    if (w.size() != wanted) {
      throw core::Error("direction takes two numbers, x and y");
    }
    e.direction = {number(w[3], "x"), number(w[4], "y")};
    // The small margin lets a unit vector through when rounding puts it just over 1.
    if (std::hypot(e.direction.x, e.direction.y) > 1 + 1e-9) {
      throw core::Error("direction is longer than 1");
    }
  } else {
    throw core::Error("unknown command: " + std::string(verb));
  }
  return e;
}

} // namespace

std::vector<ScriptEvent> parseInputScript(std::string_view text) {
  std::vector<ScriptEvent> events;
  int lineNumber = 0;
  std::size_t start = 0;
  // A last line without a newline ends at text.size(), and start then moves past it, which stops
  // the loop.
  while (start <= text.size()) {
    const std::size_t end = std::min(text.find('\n', start), text.size());
    std::string_view line = text.substr(start, end - start);
    start = end + 1;
    ++lineNumber;
    line = line.substr(0, std::min(line.find('#'), line.size()));
    const auto w = words(line);
    if (w.empty()) {
      continue;
    }
    try {
      ScriptEvent e = parseLine(w);
      e.line = lineNumber;
      // Equal times are allowed and keep their written order. Throwing inside the try gives this
      // error its line number too.
      if (!events.empty() && e.atMs < events.back().atMs) {
        throw core::Error("time " + std::string(w[1]) + " comes before the line above");
      }
      events.push_back(e);
    } catch (...) {
      core::rethrowWithContext("input script line " + std::to_string(lineNumber));
    }
  }
  return events;
}

state::InputSnapshot ScriptInput::snapshotAt(double atMs) {
  std::array<bool, state::inputActionCount> pressedNow{};
  std::vector<ScriptEvent> deferred;
  while (next_ < events_.size() && events_[next_].atMs <= atMs + dueTolerance) {
    const ScriptEvent& e = events_[next_++];
    const auto slot = static_cast<std::size_t>(e.action);
    switch (e.kind) {
    case ScriptEventKind::press:
      hud_[e.action] = true;
      pressedNow[slot] = true;
      break;
    case ScriptEventKind::release:
      // A press and release due in the same frame would otherwise cancel out unseen. With frames
      // at 16, 32 and 48, a press at 20 and release at 25 show as pressed at 32 and released at
      // 48.
      if (pressedNow[slot]) {
        deferred.push_back(e);
      } else {
        hud_[e.action] = false;
      }
      break;
    // The direction holds until another direction line, so stopping takes "direction 0 0".
    case ScriptEventKind::direction:
      hud_.directionVector = {e.direction.x, e.direction.y, 0};
      break;
    }
  }
  // Put deferred releases back in front, due at once next frame.
  if (!deferred.empty()) {
    // Inserting waits until the loop is over: inside it, the releases would be due again at once,
    // and the reference to the current event could dangle.
    events_.insert(events_.begin() + static_cast<std::ptrdiff_t>(next_), deferred.begin(),
                   deferred.end());
  }
  state::InputSnapshot snapshot;
  snapshot.hudInputState = hud_;
  snapshot.atTime = atMs;
  return snapshot;
}

} // namespace vrw::sim
