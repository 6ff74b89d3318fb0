/*
 * Turns a replay into JSON lines and back. ReplayRecorder writes the header line, then one line
 * per frame; parseReplay reads them again, giving the first line that isn't blank to
 * headerFromJson and the later ones to frameFromJson. Both directions have to agree on the member
 * names and on which members may be absent. The readers throw plain messages, and parseReplay adds
 * the line number to them.
 */
#include "sim/replay.hpp"

#include "core/error.hpp"
#include "core/log.hpp"

#include <nlohmann/json.hpp>
#include <ostream>

namespace vrw::sim {

namespace {

using nlohmann::json;

// The reference points into `object`, so it is good only while that value lives. On a value that
// isn't an object, find gives end(), so it too is reported as a missing member.
const json& member(const json& object, const char* name) {
  const auto it = object.find(name);
  if (it == object.end()) {
    throw core::Error(std::string("missing member ") + name);
  }
  return *it;
}

std::string stringAt(const json& object, const char* name) {
  const json& value = member(object, name);
  if (!value.is_string()) {
    throw core::Error(std::string("member ") + name + " is not a string");
  }
  return value.get<std::string>();
}

double numberAt(const json& object, const char* name) {
  const json& value = member(object, name);
  if (!value.is_number()) {
    throw core::Error(std::string("member ") + name + " is not a number");
  }
  return value.get<double>();
}

ReplayHeader headerFromJson(const json& j) {
  if (!j.is_object() || j.value("format", "") != replayFormat) {
    throw core::Error("not a replay: the first line must be the replay header");
  }
  const json& version = member(j, "version");
  // The type is checked before get, so "1" and 1.0 are refused just as 2 is; dump() can show a
  // value of any type in the message.
  if (!version.is_number_integer() || version.get<long long>() != replayVersion) {
    throw core::Error("replay version " + version.dump() + " is not supported");
  }
  ReplayHeader h;
  h.campaign = world::locatorFromJson(member(j, "campaign"), "replay campaign");
  h.roomId = stringAt(j, "room");
  h.character = world::characterNameOf(stringAt(j, "character"));
  std::vector<std::string> problems;
  h.settings = state::userSettingsFromJson(member(j, "settings"), &problems);
  // A setting that can't be read doesn't stop the replay: it is logged and play goes on with the
  // default.
  for (const auto& p : problems) {
    core::logWarn("the replay header's settings: using the default for " + p);
  }
  if (const auto save = j.find("startingSave"); save != j.end()) {
    h.startingSave = std::make_shared<const json>(*save);
  }
  if (j.contains("levelSelect")) {
    h.levelSelect = stringAt(j, "levelSelect");
  }
  return h;
}

// The caller passes the number of frames read so far plus one, so a gap, a repeat or a swap fails
// at the first line out of place.
ReplayFrame frameFromJson(const json& j, int expectedFrame) {
  if (!j.is_object()) {
    throw core::Error("a frame line must be a JSON object");
  }
  const json& frame = member(j, "frame");
  if (!frame.is_number_integer() || frame.get<long long>() != expectedFrame) {
    throw core::Error("expected frame " + std::to_string(expectedFrame) + ", found " +
                      frame.dump());
  }
  ReplayFrame f;
  f.elapsedMs = numberAt(j, "elapsedMs");
  f.input = state::inputSnapshotFromJson(member(j, "input"));
  if (j.contains("stateHash")) {
    f.stateHash = stringAt(j, "stateHash");
  }
  return f;
}

} // namespace

std::string replayHeaderLine(const ReplayHeader& header) {
  json j{{"format", replayFormat},
         {"version", replayVersion},
         {"campaign", world::locatorToJson(header.campaign)},
         {"room", header.roomId},
         {"character", world::itemTypeName(header.character)},
         {"settings", state::userSettingsToJson(header.settings)}};
  // Absent members are left out, not written as null: the reader takes presence to mean a value,
  // and stringAt would refuse a null levelSelect.
  if (header.startingSave) {
    j["startingSave"] = *header.startingSave;
  }
  if (header.levelSelect) {
    j["levelSelect"] = *header.levelSelect;
  }
  return j.dump();
}

std::string replayFrameLine(int frame, const ReplayFrame& f) {
  json j{
      {"frame", frame}, {"elapsedMs", f.elapsedMs}, {"input", state::inputSnapshotToJson(f.input)}};
  if (f.stateHash) {
    j["stateHash"] = *f.stateHash;
  }
  // Without an indent, dump() stays on one line and escapes newlines inside strings, which the
  // line-by-line reader depends on.
  return j.dump();
}

Replay parseReplay(std::string_view text) {
  Replay replay;
  bool haveHeader = false;
  int lineNumber = 0;
  std::size_t start = 0;
  while (start < text.size()) {
    // Without a last newline find gives npos, and min turns that into the text's end. For "a\nb"
    // the lines are [0,1) and [2,3), then start is 4 and the loop ends.
    const std::size_t end = std::min(text.find('\n', start), text.size());
    const std::string_view line = text.substr(start, end - start);
    start = end + 1;
    ++lineNumber;
    // Blank lines are skipped after being counted, so the number in an error matches the line in
    // the text.
    if (line.find_first_not_of(" \t\r") == std::string_view::npos) {
      continue;
    }
    try {
      const json j = world::parseJsonText(line, "the line");
      if (!haveHeader) {
        replay.header = headerFromJson(j);
        haveHeader = true;
      } else {
        replay.frames.push_back(frameFromJson(j, static_cast<int>(replay.frames.size()) + 1));
      }
    } catch (...) {
      core::rethrowWithContext("replay line " + std::to_string(lineNumber));
    }
  }
  if (!haveHeader) {
    throw core::Error("the replay is empty");
  }
  return replay;
}

// The header goes out at once, ahead of any frame. The stream is held by reference and must
// outlive the recorder.
ReplayRecorder::ReplayRecorder(std::ostream& out, const ReplayHeader& header) : out_(out) {
  out_ << replayHeaderLine(header) << '\n';
}

void ReplayRecorder::frame(int frame, const ReplayFrame& frameRecord) {
  out_ << replayFrameLine(frame, frameRecord) << '\n';
}

} // namespace vrw::sim
