#include "campaign/room_source.hpp"

#include "core/error.hpp"
#include "world/campaign_codec.hpp"

#include <algorithm>
#include <cmath>
#include <map>
#include <nlohmann/json.hpp>
#include <optional>
#include <set>
#include <sstream>

namespace vrw::campaign {

namespace {

using nlohmann::json;

const std::map<std::string, std::vector<std::string>, std::less<>> tileSequences{
    {"jail", {"bars"}},
    {"roduvidodi", {"plain", "plain", "armour", "shield", "shield", "armour"}},
    {"viduradez", {"book", "book", "cowboy"}},
    {"zazudev", {"hieroglyphics", "hieroglyphics", "hieroglyphics", "sarcophagus", "sarcophagus"}},
    {"market", {"passage", "more-fruits", "fruits", "more-fruits", "fruits"}},
    {"moonbase", {"coil", "window1", "window2", "window3"}},
    {"penitentiary", {"loop", "loop", "skeleton"}},
    {"safari", {"wall", "shield", "wall", "window", "window", "wall", "shield"}},
};

const std::set<std::string, std::less<>> hues{"white", "yellow", "cyan", "green", "magenta"};
const std::set<std::string, std::less<>> shades{"basic", "dimmed"};

// What a plan character means when the room does not say otherwise.
const std::map<char, std::string> defaultKeys{
    {'B', "block style=artificial"},
    {'O', "block style=organic"},
    {'T', "block style=tower"},
    {'K', "block style=book"},
    {'C', R"(block style=artificial disappearing={"on":"stand"})"},
    {'P', "pushableBlock"},
    {'c', "portableBlock style=cube"},
    {'d', "portableBlock style=drum"},
    {'s', "portableBlock style=sticks"},
    {'V', "deadlyBlock style=volcano"},
    {'X', "deadlyBlock style=toaster"},
    {'^', "spikes"},
    {'S', "spring"},
    {'o', "ball"},
    {'H', "hushPuppy"},
    {'Q', "player which=quib id=quib"},
    {'R', "player which=dorl id=dorl"},
};

// Cell kinds of a plan: standable, deadly, no floor type (a hole to the room below), no floor.
constexpr char standable = '.';
constexpr char deadly = '~';
constexpr char hole = '_';
constexpr char noFloor = ' ';

bool isFloorChar(char c) { return c == standable || c == deadly || c == hole || c == noFloor; }

struct Key {
  std::string type;
  json config = json::object();
  std::optional<std::string> id;
  char floor = standable;
  int line = 0;
  bool used = false;
};

struct Door {
  std::string toRoom;
  std::optional<std::string> toSubRoom;
  std::optional<std::string> toDoor;
  std::optional<std::string> id;
  double z = 0;
  int line = 0;
};

struct Item {
  std::optional<std::string> id;
  json body;
  std::string name;     // what the author wrote: "door A", "'X'", "item pickup"
  std::size_t line = 0; // 1-based
};

enum class Side { away, towards, left, right };

const char* sideName(Side s) {
  switch (s) {
  case Side::away: return "away";
  case Side::towards: return "towards";
  case Side::left: return "left";
  case Side::right: return "right";
  }
  return "";
}

std::string_view trim(std::string_view s) {
  while (!s.empty() && std::isspace(static_cast<unsigned char>(s.front()))) {
    s.remove_prefix(1);
  }
  while (!s.empty() && std::isspace(static_cast<unsigned char>(s.back()))) {
    s.remove_suffix(1);
  }
  return s;
}

json xyz(double x, double y, double z) { return json{{"x", x}, {"y", y}, {"z", z}}; }

class Compiler {
public:
  Compiler(std::string_view text, std::string fileName) : file_(std::move(fileName)) {
    std::size_t start = 0;
    while (start <= text.size()) {
      auto end = text.find('\n', start);
      if (end == std::string_view::npos) {
        end = text.size();
      }
      auto line = text.substr(start, end - start);
      if (!line.empty() && line.back() == '\r') {
        line.remove_suffix(1);
      }
      lines_.emplace_back(line);
      start = end + 1;
    }
  }

  json run(std::string* asks, RoomOrigin* origin) {
    for (line_ = 0; line_ < lines_.size(); ++line_) {
      auto text = trim(lines_[line_]);
      if (text.empty() || text.front() == '#') {
        continue;
      }
      directive(text);
    }
    line_ = lines_.size();
    if (id_.empty() || planet_.empty() || !color_.is_object()) {
      fail("a room needs its room, planet and color lines");
    }
    if (plan_.empty()) {
      fail("room " + id_ + " has no plan");
    }
    json room = build(origin);
    if (asks_.empty()) {
      line_ = roomLine_;
      fail("room " + id_ + " has no asks line: say in one line what the room asks of the player");
    }
    if (asks) {
      *asks = asks_;
    }
    if (origin) {
      origin->at = file_ + ":" + std::to_string(roomLine_ + 1);
    }
    return room;
  }

private:
  [[noreturn]] void fail(const std::string& what) const {
    throw core::Error(file_ + ":" + std::to_string(std::min(line_ + 1, lines_.size())) + ": " +
                      what);
  }

  // Words of a directive; a word that opens a JSON object, list or string (also after "=")
  // runs to its matching close, so JSON values may hold spaces.
  std::vector<std::string> words(std::string_view s) const {
    std::vector<std::string> out;
    std::size_t i = 0;
    while (i < s.size()) {
      if (std::isspace(static_cast<unsigned char>(s[i]))) {
        ++i;
        continue;
      }
      std::size_t start = i;
      int depth = 0;
      bool inString = false;
      for (; i < s.size(); ++i) {
        char c = s[i];
        if (inString) {
          if (c == '\\') {
            ++i;
          } else if (c == '"') {
            inString = false;
          }
          continue;
        }
        if (c == '"') {
          inString = true;
        } else if (c == '{' || c == '[') {
          ++depth;
        } else if (c == '}' || c == ']') {
          --depth;
        } else if (depth == 0 && std::isspace(static_cast<unsigned char>(c))) {
          break;
        }
      }
      if (depth != 0 || inString) {
        fail("unbalanced value in: " + std::string(s.substr(start)));
      }
      out.emplace_back(s.substr(start, i - start));
    }
    return out;
  }

  static json value(const std::string& text) {
    json v = json::parse(text, nullptr, false);
    return v.is_discarded() ? json(text) : v;
  }

  double number(const std::string& text) const {
    json v = json::parse(text, nullptr, false);
    if (!v.is_number() || !std::isfinite(v.get<double>())) {
      fail("not a number: " + text);
    }
    return v.get<double>();
  }

  // key=value words into a config; "id" and the names in `special` go to `extras` instead.
  json config(const std::vector<std::string>& ws, std::size_t from,
              std::map<std::string, std::string>& extras,
              std::initializer_list<std::string_view> special) const {
    json c = json::object();
    for (std::size_t i = from; i < ws.size(); ++i) {
      auto eq = ws[i].find('=');
      if (eq == std::string::npos || eq == 0) {
        fail("expected key=value, got: " + ws[i]);
      }
      std::string k = ws[i].substr(0, eq);
      std::string v = ws[i].substr(eq + 1);
      if (k == "id" || std::find(special.begin(), special.end(), k) != special.end()) {
        extras[k] = v;
      } else {
        c[k] = value(v);
      }
    }
    return c;
  }

  std::vector<std::string> block() {
    std::vector<std::string> rows;
    while (line_ + 1 < lines_.size() && !trim(lines_[line_ + 1]).empty()) {
      ++line_;
      rows.push_back(lines_[line_]);
    }
    return rows;
  }

  void directive(std::string_view text) {
    auto ws = words(text);
    const std::string& d = ws[0];
    auto need = [&](std::size_t n) {
      if (ws.size() < n) {
        fail("'" + d + "' needs " + std::to_string(n - 1) + " values");
      }
    };
    auto rest = [&]() {
      auto at = text.find(ws[1]);
      return std::string(trim(text.substr(at)));
    };
    if (d == "room") {
      need(2);
      id_ = ws[1];
      roomLine_ = line_;
    } else if (d == "planet") {
      need(2);
      planet_ = ws[1];
      if (!tileSequences.contains(planet_)) {
        fail("unknown planet " + planet_);
      }
    } else if (d == "color") {
      need(3);
      if (!hues.contains(ws[1]) || !shades.contains(ws[2])) {
        fail("unknown color " + ws[1] + " " + ws[2]);
      }
      color_ = json{{"hue", ws[1]}, {"shade", ws[2]}};
    } else if (d == "height") {
      need(2);
      height_ = number(ws[1]);
    } else if (d == "asks") {
      need(2);
      asks_ = rest();
    } else if (d == "scenery") {
      need(2);
      scenery_ = ws[1];
    } else if (d == "decoration") {
      need(2);
      meta_["roomDecoration"] = ws[1];
    } else if (d == "label") {
      need(3);
      meta_["label"] =
          json{{"direction", ws[1]}, {"text", std::string(trim(rest().substr(ws[1].size())))}};
    } else if (d == "sub") {
      subRoom(ws);
    } else if (d == "ncr") {
      need(7);
      if (ws[2] != "with" || ws[4] != "offset") {
        fail("ncr NAME with ROOM[/PART] offset X Y Z");
      }
      meta_["subRooms"][ws[1]]["nonContiguousRelationship"] = json{
          {"with", roomRef(ws[3])},
          {"gridOffset", xyz(number(ws[5]), number(ws[6]), ws.size() > 7 ? number(ws[7]) : 0)}};
    } else if (d == "key") {
      need(3);
      if (ws[1].size() != 1 || isFloorChar(ws[1][0])) {
        fail("a key is one character other than . ~ _ and space");
      }
      keys_[ws[1][0]] = key(ws, 2);
    } else if (d == "plan") {
      planLine_ = line_;
      plan_ = block();
    } else if (d == "layer") {
      need(2);
      layers_.push_back({number(ws[1]), line_, block()});
    } else if (d == "door") {
      door(ws);
    } else if (d == "item") {
      need(5);
      std::map<std::string, std::string> extras;
      json c = config(ws, 5, extras, {});
      items_.push_back({optionalId(extras),
                        json{{"type", ws[1]},
                             {"position", xyz(number(ws[2]), number(ws[3]), number(ws[4]))},
                             {"config", c}},
                        "item " + ws[1], line_ + 1});
    } else {
      fail("unknown line: " + d);
    }
  }

  static std::optional<std::string> optionalId(const std::map<std::string, std::string>& extras) {
    auto it = extras.find("id");
    return it == extras.end() ? std::nullopt : std::optional(it->second);
  }

  Key key(const std::vector<std::string>& ws, std::size_t typeAt) const {
    std::map<std::string, std::string> extras;
    Key k;
    k.type = ws[typeAt];
    k.config = config(ws, typeAt + 1, extras, {"floor"});
    k.id = optionalId(extras);
    k.line = static_cast<int>(line_);
    if (auto f = extras.find("floor"); f != extras.end()) {
      static const std::map<std::string, char, std::less<>> floors{
          {"standable", standable}, {"deadly", deadly}, {"none", hole}, {"void", noFloor}};
      auto it = floors.find(f->second);
      if (it == floors.end()) {
        fail("floor= takes standable, deadly, none or void");
      }
      k.floor = it->second;
    }
    return k;
  }

  static json roomRef(const std::string& ref) {
    auto slash = ref.find('/');
    if (slash == std::string::npos) {
      return json{{"room", ref}};
    }
    return json{{"room", ref.substr(0, slash)}, {"subRoom", ref.substr(slash + 1)}};
  }

  void subRoom(const std::vector<std::string>& ws) {
    if (ws.size() < 2) {
      fail("sub needs a part name");
    }
    json& part = meta_["subRooms"][ws[1]];
    if (part.is_null()) {
      part = json::object();
    }
    for (std::size_t i = 2; i < ws.size();) {
      const std::string& w = ws[i];
      auto at = [&](std::size_t n) -> const std::string& {
        if (i + n >= ws.size()) {
          fail("sub: '" + w + "' needs more values");
        }
        return ws[i + n];
      };
      if (w == "grid") {
        part["gridPosition"] = json{{"x", number(at(1))}, {"y", number(at(2))}};
        i += 3;
      } else if (w == "from") {
        if (at(3) != "to") {
          fail("sub: from X Y to X Y");
        }
        part["physicalPosition"] = json{{"from", {{"x", number(at(1))}, {"y", number(at(2))}}},
                                        {"to", {{"x", number(at(4))}, {"y", number(at(5))}}}};
        i += 6;
      } else if (w == "above" || w == "below") {
        part[w] = roomRef(at(1));
        i += 2;
      } else {
        fail("sub: unknown word " + w);
      }
    }
  }

  void door(const std::vector<std::string>& ws) {
    if (ws.size() < 3 || ws[1].size() != 1) {
      fail("door C -> ROOM[/PART] [z=N] [id=ID] [toDoor=ID], or door C final");
    }
    Door d;
    d.line = static_cast<int>(line_);
    std::size_t from = 3;
    if (ws[2] == "final") {
      d.toRoom = "$$final";
    } else if (ws[2] == "->" && ws.size() >= 4) {
      json ref = roomRef(ws[3]);
      d.toRoom = ref["room"];
      if (ref.contains("subRoom")) {
        d.toSubRoom = ref["subRoom"];
      }
      from = 4;
    } else {
      fail("door C -> ROOM[/PART]");
    }
    std::map<std::string, std::string> extras;
    json rest = config(ws, from, extras, {"z", "toDoor"});
    if (!rest.empty()) {
      fail("door takes only z=, id= and toDoor=");
    }
    d.id = optionalId(extras);
    if (extras.contains("z")) {
      d.z = number(extras["z"]);
    }
    if (extras.contains("toDoor")) {
      d.toDoor = extras["toDoor"];
    }
    if (doors_.contains(ws[1][0])) {
      fail(std::string("door ") + ws[1] + " given twice");
    }
    doors_[ws[1][0]] = d;
  }

  // ---- building the room ----

  struct Cell {
    int x;
    int y;
  };

  void readPlan() {
    line_ = planLine_ + 1;
    if (plan_.size() < 3) {
      fail("a plan needs its ring and at least one row");
    }
    width_ = static_cast<int>(plan_[0].size()) - 2;
    depth_ = static_cast<int>(plan_.size()) - 2;
    for (const auto& row : plan_) {
      if (static_cast<int>(row.size()) != width_ + 2) {
        fail("every row of the plan, ring included, must be " + std::to_string(width_ + 2) +
             " wide");
      }
    }
    if (width_ < 1 || depth_ < 1) {
      fail("the plan has no inside");
    }
    cells_.assign(static_cast<std::size_t>(width_ * depth_), noFloor);
  }

  // Plan row r, column c (inside the ring, from 1) is block (width - c, depth - r): the plan's
  // left edge is the `left` wall and its top the `away` wall.
  Cell cellAt(int r, int c) const { return {width_ - c, depth_ - r}; }
  char& cell(int x, int y) { return cells_[static_cast<std::size_t>(y * width_ + x)]; }
  char cellOr(int x, int y) const {
    if (x < 0 || y < 0 || x >= width_ || y >= depth_) {
      return noFloor;
    }
    return cells_[static_cast<std::size_t>(y * width_ + x)];
  }

  Key& keyFor(char c) {
    auto it = keys_.find(c);
    if (it == keys_.end()) {
      auto d = defaultKeys.find(c);
      if (d == defaultKeys.end()) {
        fail(std::string("no key for '") + c + "'");
      }
      std::string text = "key " + std::string(1, c) + " " + d->second;
      it = keys_.emplace(c, key(words(text), 2)).first;
    }
    return it->second;
  }

  void place(char c, double x, double y, double z, std::size_t line) {
    Key& k = keyFor(c);
    if (k.id && k.used) {
      fail(std::string("key '") + c + "' has an id and is used twice");
    }
    k.used = true;
    items_.push_back({k.id,
                      json{{"type", k.type}, {"position", xyz(x, y, z)}, {"config", k.config}},
                      std::string("'") + c + "'", line});
  }

  void readInside() {
    for (int r = 1; r <= depth_; ++r) {
      for (int c = 1; c <= width_; ++c) {
        char ch = plan_[static_cast<std::size_t>(r)][static_cast<std::size_t>(c)];
        Cell at = cellAt(r, c);
        if (isFloorChar(ch)) {
          cell(at.x, at.y) = ch;
        } else {
          cell(at.x, at.y) = keyFor(ch).floor;
          place(ch, at.x, at.y, 0, planLine_ + static_cast<std::size_t>(r) + 2);
        }
      }
    }
    for (const auto& layer : layers_) {
      line_ = layer.line + 1;
      if (static_cast<int>(layer.rows.size()) != depth_) {
        fail("a layer has as many rows as the plan's inside (" + std::to_string(depth_) + ")");
      }
      for (int r = 0; r < depth_; ++r) {
        const auto& row = layer.rows[static_cast<std::size_t>(r)];
        if (static_cast<int>(row.size()) > width_) {
          fail("a layer row is wider than the plan's inside");
        }
        for (int c = 0; c < static_cast<int>(row.size()); ++c) {
          char ch = row[static_cast<std::size_t>(c)];
          if (ch != standable && ch != noFloor) {
            Cell at = cellAt(r + 1, c + 1);
            place(ch, at.x, at.y, layer.z, layer.line + static_cast<std::size_t>(r) + 2);
          }
        }
      }
    }
  }

  // Each door letter marks two neighbouring cells of the ring.
  void placeDoors(std::set<std::tuple<Side, int, int>>& doorEdges) {
    std::map<char, std::vector<std::pair<int, int>>> found;
    for (int r = 0; r < depth_ + 2; ++r) {
      for (int c = 0; c < width_ + 2; ++c) {
        bool ring = r == 0 || c == 0 || r == depth_ + 1 || c == width_ + 1;
        char ch = plan_[static_cast<std::size_t>(r)][static_cast<std::size_t>(c)];
        if (!ring || !std::isalnum(static_cast<unsigned char>(ch))) {
          continue;
        }
        if (!doors_.contains(ch)) {
          fail(std::string("the ring marks door '") + ch + "' but no door line names it");
        }
        found[ch].push_back({r, c});
      }
    }
    for (auto& entry : doors_) {
      // A named copy: lambdas cannot capture structured bindings in every compiler.
      const char letter = entry.first;
      auto& door = entry.second;
      line_ = static_cast<std::size_t>(door.line);
      auto& at = found[letter];
      auto bad = [&]() {
        fail(std::string("door '") + letter + "' must mark two ring cells side by side");
      };
      if (at.size() != 2) {
        bad();
      }
      auto [r0, c0] = at[0];
      auto [r1, c1] = at[1];
      Side side;
      int along;
      json position;
      if (r0 == r1 && (r0 == 0 || r0 == depth_ + 1) && c1 == c0 + 1 && c0 >= 1 && c1 <= width_) {
        side = r0 == 0 ? Side::away : Side::towards;
        along = width_ - c1;
        position = xyz(along, side == Side::away ? depth_ : 0, door.z);
      } else if (c0 == c1 && (c0 == 0 || c0 == width_ + 1) && r1 == r0 + 1 && r0 >= 1 &&
                 r1 <= depth_) {
        side = c0 == 0 ? Side::left : Side::right;
        along = depth_ - r1;
        position = xyz(side == Side::left ? width_ : 0, along, door.z);
      } else {
        bad();
      }
      for (int i = 0; i < 2; ++i) {
        int a = along + i;
        bool inside = side == Side::away      ? cellOr(a, depth_ - 1) != noFloor
                      : side == Side::towards ? cellOr(a, 0) != noFloor
                      : side == Side::left    ? cellOr(width_ - 1, a) != noFloor
                                              : cellOr(0, a) != noFloor;
        if (!inside) {
          fail(std::string("door '") + letter + "' has no floor inside it");
        }
        int lineAt = side == Side::away ? depth_ : side == Side::left ? width_ : 0;
        doorEdges.insert({side, lineAt, a});
      }
      json config{{"direction", sideName(side)}, {"toRoom", door.toRoom}};
      if (door.toDoor) {
        config["toDoor"] = *door.toDoor;
      }
      if (door.toSubRoom) {
        config["meta"] = json{{"toSubRoom", *door.toSubRoom}};
      }
      items_.push_back({door.id, json{{"type", "door"}, {"position", position}, {"config", config}},
                        std::string("door ") + letter, static_cast<std::size_t>(door.line) + 1});
    }
  }

  // Walls stand on every floor edge that has no floor beyond it, except in doorways.
  void placeWalls(const std::set<std::tuple<Side, int, int>>& doorEdges) {
    std::map<std::pair<Side, int>, std::vector<int>> edges;
    for (int y = 0; y < depth_; ++y) {
      for (int x = 0; x < width_; ++x) {
        if (cellOr(x, y) == noFloor) {
          continue;
        }
        if (cellOr(x, y + 1) == noFloor) {
          edges[{Side::away, y + 1}].push_back(x);
        }
        if (cellOr(x, y - 1) == noFloor) {
          edges[{Side::towards, y}].push_back(x);
        }
        if (cellOr(x + 1, y) == noFloor) {
          edges[{Side::left, x + 1}].push_back(y);
        }
        if (cellOr(x - 1, y) == noFloor) {
          edges[{Side::right, x}].push_back(y);
        }
      }
    }
    const auto& sequence = wallTileSequence(planet_);
    for (auto& [where, alongs] : edges) {
      auto [side, lineAt] = where;
      std::vector<int> open;
      for (int a : alongs) {
        if (!doorEdges.contains({side, lineAt, a})) {
          open.push_back(a);
        }
      }
      std::sort(open.begin(), open.end());
      for (std::size_t i = 0; i < open.size();) {
        std::size_t j = i + 1;
        while (j < open.size() && open[j] == open[j - 1] + 1) {
          ++j;
        }
        json tiles = json::array();
        for (std::size_t k = i; k < j; ++k) {
          auto n = static_cast<int>(sequence.size());
          tiles.push_back(sequence[static_cast<std::size_t>(((open[k] % n) + n) % n)]);
        }
        bool alongX = side == Side::away || side == Side::towards;
        json position = alongX ? xyz(open[i], lineAt, 0) : xyz(lineAt, open[i], 0);
        items_.push_back({std::nullopt,
                          json{{"type", "wall"},
                               {"position", position},
                               {"config", {{"direction", sideName(side)}, {"tiles", tiles}}}},
                          std::string("the ") + sideName(side) + " wall", planLine_ + 1});
        i = j;
      }
    }
  }

  // Floors as few rectangles as a row-first sweep finds, one per kind of floor.
  void placeFloors() {
    static const std::map<char, std::string> types{
        {standable, "standable"}, {deadly, "deadly"}, {hole, "none"}};
    std::vector<bool> done(cells_.size(), false);
    auto isDone = [&](int x, int y) { return done[static_cast<std::size_t>(y * width_ + x)]; };
    for (int y = 0; y < depth_; ++y) {
      for (int x = 0; x < width_; ++x) {
        char kind = cellOr(x, y);
        if (kind == noFloor || isDone(x, y)) {
          continue;
        }
        int w = 1;
        while (x + w < width_ && cellOr(x + w, y) == kind && !isDone(x + w, y)) {
          ++w;
        }
        int h = 1;
        auto rowFits = [&](int yy) {
          for (int xx = x; xx < x + w; ++xx) {
            if (cellOr(xx, yy) != kind || isDone(xx, yy)) {
              return false;
            }
          }
          return true;
        };
        while (y + h < depth_ && rowFits(y + h)) {
          ++h;
        }
        for (int yy = y; yy < y + h; ++yy) {
          for (int xx = x; xx < x + w; ++xx) {
            done[static_cast<std::size_t>(yy * width_ + xx)] = true;
          }
        }
        json config{{"floorType", types.at(kind)},
                    {"scenery", scenery_.empty() ? planet_ : scenery_},
                    {"times", {{"x", w}, {"y", h}}}};
        items_.push_back({std::nullopt,
                          json{{"type", "floor"}, {"position", xyz(x, y, 0)}, {"config", config}},
                          "the floor", planLine_ + 1});
      }
    }
  }

  json build(RoomOrigin* origin) {
    readPlan();
    readInside();
    std::set<std::tuple<Side, int, int>> doorEdges;
    placeDoors(doorEdges);
    placeWalls(doorEdges);
    placeFloors();
    line_ = lines_.size();

    json items = json::object();
    for (const auto& item : items_) {
      if (item.id) {
        if (items.contains(*item.id)) {
          fail("item id " + *item.id + " given twice");
        }
        items[*item.id] = item.body;
        noteOrigin(origin, *item.id, item);
      }
    }
    for (const auto& item : items_) {
      if (!item.id) {
        const json& p = item.body["position"];
        std::string base = world::generatedItemIdBase(item.body["type"].get<std::string>(),
                                                      {p["x"], p["y"], p["z"]});
        std::string id = base;
        for (int n = 1; items.contains(id); ++n) {
          id = base + "~" + std::to_string(n);
        }
        items[id] = item.body;
        noteOrigin(origin, id, item);
      }
    }
    json room{{"id", id_}, {"planet", planet_}, {"color", color_}, {"items", items}};
    if (height_) {
      room["height"] = *height_;
    }
    if (!meta_.empty()) {
      room["meta"] = meta_;
    }
    return room;
  }

  void noteOrigin(RoomOrigin* origin, const std::string& id, const Item& item) const {
    if (origin) {
      origin->items[id] = {file_ + ":" + std::to_string(item.line), item.name};
    }
  }

  struct Layer {
    double z;
    std::size_t line;
    std::vector<std::string> rows;
  };

  std::string file_;
  std::vector<std::string> lines_;
  std::size_t line_ = 0;

  std::string id_;
  std::string planet_;
  std::string scenery_;
  std::string asks_;
  json color_;
  std::optional<double> height_;
  json meta_ = json::object();
  std::map<char, Key> keys_;
  std::map<char, Door> doors_;
  std::size_t planLine_ = 0;
  std::size_t roomLine_ = 0;
  std::vector<std::string> plan_;
  std::vector<Layer> layers_;
  std::vector<Item> items_;

  int width_ = 0;
  int depth_ = 0;
  std::vector<char> cells_;
};

} // namespace

const std::vector<std::string>& wallTileSequence(std::string_view planet) {
  static const std::vector<std::string> none;
  auto it = tileSequences.find(planet);
  return it == tileSequences.end() ? none : it->second;
}

json compileRoomSource(std::string_view text, const std::string& fileName, std::string* asks,
                       RoomOrigin* origin) {
  return Compiler(text, fileName).run(asks, origin);
}

} // namespace vrw::campaign
