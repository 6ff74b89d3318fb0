/*
 * Turns the debug settings into line drawings over a room and answers questions about the box
 * under a point. The decoration builds an overlay only when a setting asks for one; each tick then
 * clears one shared graphics object and draws the sub-room outlines into it, followed by the
 * boxes. Labels live in a container of their own and are kept between ticks. Drawing and hit
 * testing both go through wireFrameOf, so a point is matched against the same projected corners
 * that are drawn, as long as both are given the same camera angle.
 */
#include "render/debug_overlay.hpp"

#include "render/palette.hpp"
#include "render/projection.hpp"

#include <algorithm>
#include <array>
#include <cstdio>
#include <nlohmann/json.hpp>
#include <utility>

namespace vrw::render {

namespace {

using world::ItemType;

// Searched from the top by boundingBoxColour. A type with no entry has no colour of its own, and
// drawBox then falls back to white, which is also the colour of block.
constexpr std::pair<ItemType, gfx::Colour> boxColours[] = {
    {ItemType::quib, 0x0091FF},
    {ItemType::dorl, 0xF200FF},
    {ItemType::quibdorl, 0xFFB800},
    {ItemType::wall, 0x9B9B9B},
    {ItemType::floor, 0xEFB06D},
    {ItemType::block, 0xFFFFFF},
    {ItemType::doorFrame, 0xFF8000},
    {ItemType::doorLegs, 0x004ECC},
    {ItemType::deadlyBlock, 0xFF2040},
    {ItemType::moveableDeadly, 0xD01030},
    {ItemType::slidingDeadly, 0xFF4060},
    {ItemType::spikes, 0xE00050},
    {ItemType::monster, 0xFF6020},
    {ItemType::charles, 0xFF4500},
    {ItemType::hushPuppy, 0xE05820},
    {ItemType::portableBlock, 0xCDA040},
    {ItemType::pushableBlock, 0xA08030},
    {ItemType::slidingBlock, 0xD4A850},
    {ItemType::portal, 0xFF00FF},
    {ItemType::teleporter, 0xCAEFFE},
    {ItemType::portableTeleporter, 0xAA66FF},
    {ItemType::lift, 0x4488FF},
    {ItemType::conveyor, 0x2266DD},
    {ItemType::spring, 0x00BBFF},
    {ItemType::pickup, 0x00C4FF},
    {ItemType::sceneryCrown, 0xFFD700},
    {ItemType::switch_, 0xCCDD00},
    {ItemType::button, 0xAACC00},
    {ItemType::joystick, 0xDDEE22},
    {ItemType::timer, 0xEEDD00},
    {ItemType::lamp, 0xFFF080},
    {ItemType::mirror, 0xC0E8FF},
    {ItemType::lightBeam, 0xFFFFC0},
    {ItemType::emitter, 0x00FFFF},
    {ItemType::firedDoughnut, 0x00DDAA},
    {ItemType::bubbles, 0x88EEFF},
    {ItemType::movingPlatform, 0x20B0A0},
    {ItemType::barrier, 0xA0A0C0},
    {ItemType::blocker, 0x973BFF},
    {ItemType::outOfBounds, 0x606060},
    {ItemType::stopAutowalk, 0xFF8080},
    {ItemType::particle, 0xDD88FF},
    {ItemType::floatingText, 0x8000FF},
    {ItemType::soundEffect, 0xB060D0},
    {ItemType::sceneryPlayer, 0xFFB060},
    {ItemType::ball, 0xFF9944},
};

constexpr double boxLineWidth = 0.66;
constexpr double originDotRadius = 2;
constexpr double subRoomLineWidth = 2;
constexpr double subRoomOpacity = 0.8;

// Room metadata is free-form JSON, so the shape is checked before it is read: a non-object, a
// missing coordinate or a non-number gives nothing instead of an exception from get.
std::optional<world::Xy> xyAt(const nlohmann::json& j) {
  if (!j.is_object() || !j.contains("x") || !j.contains("y") || !j["x"].is_number() ||
      !j["y"].is_number()) {
    return std::nullopt;
  }
  return world::Xy{j["x"].get<double>(), j["y"].get<double>()};
}

class DebugOverlay : public ItemRenderer {
public:
  // The chosen type names become a flag table once, here, so that tick needs only an array lookup
  // per item. A later change to the chosen types is therefore not seen by this overlay, whereas
  // showSubrooms is read again on every tick. Names that match no item type are skipped.
  DebugOverlay(const RenderContext& general, const world::Room& room, HudTextFactory* texts)
      : general_(general), room_(room), texts_(texts), graphics_(std::make_shared<gfx::Graphics>()),
        labels_(std::make_shared<gfx::Container>()), out_(std::make_shared<gfx::Container>()) {
    out_->label = "debugOverlay";
    out_->addChild(graphics_);
    out_->addChild(labels_);
    for (const std::string& name : general.displaySettings.showBoundingBoxTypes) {
      if (auto type = world::itemTypeFromName(name)) {
        shown_[static_cast<std::size_t>(*type)] = true;
      }
    }
  }

  // Everything in graphics_ is rebuilt each time because boxes move with their items. The labels
  // are left alone, so their text is not laid out again.
  void tick(const ItemTickContext&) override {
    graphics_->clear();
    drawSubRooms();
    for (const world::Item& item : room_.items) {
      if (shown_[static_cast<std::size_t>(item.type)]) {
        drawBox(item);
      }
    }
  }

  std::shared_ptr<gfx::Container> output() const override { return out_; }

private:
  void drawBox(const world::Item& item) {
    const gfx::Colour colour = boundingBoxColour(item.type).value_or(0xFFFFFF);
    const world::CameraAngle& angle = general_.cameraAngle;
    for (const ScreenLine& l : wireFrameOf(item.state.box, angle)) {
      graphics_->line(l.from, l.to, boxLineWidth, colour);
    }
    const world::Box& b = item.state.box;
    // The dot marks the box's own x, y, z position, which is corner 0 of the wire frame.
    graphics_->fillCircle(projectToScreen({b.x, b.y, b.z}, angle), originDotRadius, colour);
  }

  void drawSubRooms() {
    if (!general_.displaySettings.showSubrooms || !room_.meta.is_object() ||
        !room_.meta.contains("subRooms") || !room_.meta["subRooms"].is_object()) {
      return;
    }
    const nlohmann::json& parts = room_.meta["subRooms"];
    if (parts.size() == 1 && parts.contains("*")) {
      return; // the whole room: nothing to tell apart
    }
    const std::vector<std::string_view>& names = subRoomOutlineColourNames();
    // Read before the loop: testing for an empty container inside it would stop after the first
    // label. If no label could be made, the container stays empty and the next tick tries again.
    const bool labelsDue = labels_->children().empty();
    std::size_t n = 0;
    for (const auto& [name, part] : parts.items()) {
      const nlohmann::json physical = part.value("physicalPosition", nlohmann::json());
      const auto from = xyAt(physical.value("from", nlohmann::json()));
      const auto to = xyAt(physical.value("to", nlohmann::json()));
      // The counter advances even for a part that is then skipped, so a part's colour depends only
      // on its place in the list. With six names, the seventh part takes the first colour again.
      const Colour* c = tessarelPalette().find(names[n++ % names.size()]);
      if (!from || !to || !c) {
        continue;
      }
      const world::CameraAngle& angle = general_.cameraAngle;
      // The corners go round the rectangle, so neighbours in the array share a side. From (0, 0)
      // to (8, 4) they are (0, 0), (8, 0), (8, 4), (0, 4), all at height 0; another order would
      // draw crossing diagonals.
      const std::array<world::Xy, 4> corners = {projectBlocksToScreen({from->x, from->y, 0}, angle),
                                                projectBlocksToScreen({to->x, from->y, 0}, angle),
                                                projectBlocksToScreen({to->x, to->y, 0}, angle),
                                                projectBlocksToScreen({from->x, to->y, 0}, angle)};
      graphics_->polyline(corners, subRoomLineWidth, toHex(*c), subRoomOpacity, true);
      if (labelsDue && texts_) {
        label(name, part,
              projectBlocksToScreen({(from->x + to->x) / 2, (from->y + to->y) / 2, 0}, angle));
      }
    }
  }

  // Puts the part's name, with its grid position when it has one, at the given screen point.
  void label(const std::string& name, const nlohmann::json& part, world::Xy at) {
    std::string text = name;
    if (const auto grid = xyAt(part.value("gridPosition", nlohmann::json()))) {
      text += " (" + nlohmann::json(grid->x).dump() + "," + nlohmann::json(grid->y).dump() + ")";
    }
    HudTextStyle style;
    style.outline = true;
    try {
      auto node = texts_->make(text, style);
      node->setText(text, false);
      // Centres the text, which is why its size is read after the text is set: a node 40 wide and
      // 10 high at (100, 50) is placed at (80, 45). The node joins the container last, so a
      // failure before that leaves no half-made label.
      node->position = {at.x - node->width() / 2, at.y - node->height() / 2};
      labels_->addChild(node);
    } catch (...) {
      // Labels need the font; the outlines are drawn without them.
    }
  }

  // The context and the room are borrowed, so both must outlive the overlay.
  const RenderContext& general_;
  const world::Room& room_;
  // Not owned, and null when no labels are wanted.
  HudTextFactory* texts_;
  std::shared_ptr<gfx::Graphics> graphics_;
  std::shared_ptr<gfx::Container> labels_;
  std::shared_ptr<gfx::Container> out_;
  // Indexed by the numeric value of the item type; all false until the constructor sets the chosen
  // ones.
  std::array<bool, world::itemTypeCount> shown_{};
};

} // namespace

std::optional<gfx::Colour> boundingBoxColour(world::ItemType type) {
  for (const auto& [t, colour] : boxColours) {
    if (t == type) {
      return colour;
    }
  }
  return std::nullopt;
}

// Each name is looked up in the palette, and a part whose colour is not found there is not
// outlined. The list must not be empty, as drawSubRooms takes a remainder by its size.
const std::vector<std::string_view>& subRoomOutlineColourNames() {
  static const std::vector<std::string_view> names = {"metallicBlue", "midRed",    "pink",
                                                      "moss",         "swop_cyan", "pastelBlue"};
  return names;
}

std::vector<ScreenLine> wireFrameOf(const world::Box& b, const world::CameraAngle& angle) {
  // The bits of i choose the corner: 1 adds the x size, 2 the y size, 4 the z size. Corner 5 is
  // thus (x + xd, y, z + zd).
  const auto corner = [&](int i) {
    return projectToScreen(
        {b.x + (i & 1 ? b.xd : 0), b.y + (i & 2 ? b.yd : 0), b.z + (i & 4 ? b.zd : 0)}, angle);
  };
  std::vector<ScreenLine> lines;
  lines.reserve(12);
  // Corners differing in one bit share an edge.
  for (int i = 0; i < 8; ++i) {
    for (int bit = 1; bit < 8; bit <<= 1) {
      // Taking an edge only from the end whose bit is clear lists it once: 8 corners with 3 edges
      // each, halved, make 12.
      if (!(i & bit)) {
        lines.push_back({corner(i), corner(i | bit)});
      }
    }
  }
  return lines;
}

// Tests the upright screen rectangle around each projected box, not its exact outline, so a point
// just outside the drawn lines can still match. The result points into the room's items.
const world::Item* boundingBoxItemAt(const world::Room& room, const DisplaySettings& settings,
                                     const world::CameraAngle& angle, world::Xy at) {
  std::array<bool, world::itemTypeCount> shown{};
  for (const std::string& name : settings.showBoundingBoxTypes) {
    if (auto type = world::itemTypeFromName(name)) {
      shown[static_cast<std::size_t>(*type)] = true;
    }
  }
  const world::Item* best = nullptr;
  double bestArea = 0;
  for (const world::Item& item : room.items) {
    if (!shown[static_cast<std::size_t>(item.type)]) {
      continue;
    }
    // Starting values beyond any screen position, so the first corner replaces all four.
    double x0 = 1e300, y0 = 1e300, x1 = -1e300, y1 = -1e300;
    for (const ScreenLine& l : wireFrameOf(item.state.box, angle)) {
      for (const world::Xy& p : {l.from, l.to}) {
        x0 = std::min(x0, p.x);
        y0 = std::min(y0, p.y);
        x1 = std::max(x1, p.x);
        y1 = std::max(y1, p.y);
      }
    }
    const double area = (x1 - x0) * (y1 - y0);
    // Edges count as inside. Of rectangles with areas 600 and 100 that both hold the point, the
    // second wins whatever the order; on equal areas the earlier item stays.
    if (at.x >= x0 && at.x <= x1 && at.y >= y0 && at.y <= y1 && (!best || area < bestArea)) {
      best = &item;
      bestArea = area;
    }
  }
  return best;
}

std::string boundingBoxLabel(const world::Item& item) {
  // %g drops trailing zeros and keeps six significant digits, so 16.0 reads "16" and 0.5 reads
  // "0.5".
  const auto n = [](double v) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%g", v);
    return std::string(buf);
  };
  const world::Box& b = item.state.box;
  return item.id + " " + std::string(world::itemTypeName(item.type)) + "\nat (" + n(b.x) + ", " +
         n(b.y) + ", " + n(b.z) + ")\nsize (" + n(b.xd) + ", " + n(b.yd) + ", " + n(b.zd) + ")";
}

std::optional<std::string> boundingBoxDestination(const world::Item& item) {
  std::optional<std::string> to;
  if (const auto* t = std::get_if<world::TeleporterConfig>(&item.config)) {
    to = t->toRoom;
  } else if (const auto* d = std::get_if<world::DoorFrameConfig>(&item.config)) {
    to = d->toRoom;
  }
  // Checked after both branches, so it applies to teleporters and door frames alike.
  if (to && *to == "$$final") {
    return std::nullopt;
  }
  return to;
}

// The settings are read when the decoration is applied to a room, not when it is created. The
// captured factory pointer must outlive the decoration and the overlays it makes.
RoomDecoration debugOverlayDecoration(HudTextFactory* texts) {
  return [texts](const RenderContext& general,
                 const world::Room& room) -> std::unique_ptr<ItemRenderer> {
    const DisplaySettings& d = general.displaySettings;
    if (d.showBoundingBoxTypes.empty() && !d.showSubrooms) {
      return nullptr;
    }
    return std::make_unique<DebugOverlay>(general, room, texts);
  };
}

} // namespace vrw::render
