/*
 * Builds a room's spritesheet by copying frames from the base sheet and recolouring them through
 * chains of look-up tables. bakeRoomSheet() sorts the frames and their variants into groups that
 * share a treatment, packs the distinct rectangles of each group, draws them and then points the
 * frame ids at the new places. Packing must come before drawing because it sets each cell's
 * position. The groups only borrow their tables, so the table cache has to live until drawing
 * ends.
 */
#include "core/error.hpp"
#include "render/colour_rules.hpp"
#include "render/spritesheets.hpp"

#include <algorithm>
#include <array>
#include <cstring>
#include <map>
#include <memory>
#include <tuple>

namespace vrw::render {

namespace {

enum class GroupKind { filtered, shadowCopy, maskCopy, plainCopy };

// How one group of cells is drawn: a chain of look-ups, or a copy.
struct Group {
  GroupKind kind = GroupKind::filtered;
  // Applied first to last, each to the result of the one before.
  std::vector<const Lut*> luts;
};

// Remembers the chain's result per colour: a sheet holds few distinct colours.
class ChainCache {
public:
  // Keeps a reference to the vector, which must outlive the cache and stay unchanged, or
  // remembered colours would be out of date. The empty mark uses bits above a colour's 24, so no
  // colour can equal it.
  explicit ChainCache(const std::vector<const Lut*>& luts) : luts_(luts) { keys_.fill(empty); }

  void apply(std::uint8_t* p) {
    const std::uint32_t key = p[0] | (p[1] << 8) | (static_cast<std::uint32_t>(p[2]) << 16);
    std::size_t slot = (key * 2654435761u) >> (32 - bits);
    // Linear probing, which ends because at most half of the 4096 slots are filled; once 2048
    // colours are stored, compute() handles new ones without storing them.
    while (keys_[slot] != empty && keys_[slot] != key) {
      slot = (slot + 1) & (slots - 1);
    }
    if (keys_[slot] == empty) {
      if (used_ == slots / 2) {
        compute(p);
        return;
      }
      keys_[slot] = key;
      // The chain is given alpha 255 and only three bytes are written back, so the pixel keeps its
      // own alpha.
      Rgba c{p[0], p[1], p[2], 255};
      for (const Lut* lut : luts_) {
        c = lut->apply(c);
      }
      values_[slot] = {c.r, c.g, c.b};
      ++used_;
    }
    std::memcpy(p, values_[slot].data(), 3);
  }

private:
  void compute(std::uint8_t* p) const {
    Rgba c{p[0], p[1], p[2], 255};
    for (const Lut* lut : luts_) {
      c = lut->apply(c);
    }
    p[0] = c.r;
    p[1] = c.g;
    p[2] = c.b;
  }

  static constexpr int bits = 12;
  static constexpr std::size_t slots = std::size_t{1} << bits;
  static constexpr std::uint32_t empty = 0xffffffffu;
  const std::vector<const Lut*>& luts_;
  std::array<std::uint32_t, slots> keys_;
  std::array<std::array<std::uint8_t, 3>, slots> values_;
  std::size_t used_ = 0;
};

struct Rect {
  int x;
  int y;
  int w;
  int h;
  auto operator<=>(const Rect&) const = default;
};

// One rectangle of the base sheet under one group's treatment; frame ids that share both share the
// drawn copy.
struct Cell {
  std::string group;
  Rect source;
  std::vector<std::string> frameIds;
  int x = 0;
  int y = 0;
};

// Filters shared by several groups are built once per bake.
class LutCache {
public:
  const Lut* get(const ColourFilter& filter) {
    for (const auto& [f, lut] : luts_) {
      if (f == filter) {
        return lut.get();
      }
    }
    // The tables sit behind unique_ptr so that pointers already handed out stay valid when the
    // vector grows.
    luts_.emplace_back(filter, std::make_unique<Lut>(buildLut(filter)));
    return luts_.back().second.get();
  }

private:
  std::vector<std::pair<ColourFilter, std::unique_ptr<Lut>>> luts_;
};

// Copies the rectangle, then changes its pixels in place. cache must not be null for a filtered
// group; pixels below Lut::opaqueAlpha keep their copied colour.
void drawCell(const Image& base, const Cell& cell, Group& group, ChainCache* cache, Image& target,
              bool twoTone) {
  const Rect& r = cell.source;
  copyRect(base, r.x, r.y, r.w, r.h, target, cell.x, cell.y);
  for (int y = 0; y < r.h; ++y) {
    std::uint8_t* p = target.pixel(cell.x, cell.y + y);
    for (int x = 0; x < r.w; ++x, p += 4) {
      switch (group.kind) {
      case GroupKind::filtered:
        if (p[3] >= Lut::opaqueAlpha) {
          cache->apply(p);
        }
        break;
      case GroupKind::shadowCopy:
        if (twoTone) {
          p[3] = p[3] > 0 ? 255 : 0; // alpha 0 or 1 at threshold 0.001
        }
        break;
      case GroupKind::maskCopy:
        if (twoTone) {
          for (int c = 0; c < 4; ++c) {
            p[c] = p[c] == 255 ? 255 : 0; // each channel 0 or 1 at threshold 0.999
          }
        }
        break;
      case GroupKind::plainCopy: break;
      }
    }
  }
}

// Rows from (2, 2) with 2-pixel gaps, tallest cells first.
void pack(std::vector<Cell>& cells) {
  // Cells of equal height are ordered by group and source, a pair that is unique per cell, so the
  // layout is the same for the same input.
  std::sort(cells.begin(), cells.end(), [](const Cell& a, const Cell& b) {
    if (a.source.h != b.source.h) {
      return a.source.h > b.source.h;
    }
    return std::tie(a.group, a.source) < std::tie(b.group, b.source);
  });
  int x = 2;
  int y = 2;
  int rowHeight = 0;
  for (auto& cell : cells) {
    // A cell may end exactly at the sheet's edge. A new row starts below the tallest cell of the
    // last one, plus the gap.
    if (x + cell.source.w > sheetSize) {
      x = 2;
      y += rowHeight + 2;
      rowHeight = 0;
    }
    if (y + cell.source.h > sheetSize) {
      throw core::Error("the room sheet has no room left for frame \"" + cell.frameIds.front() +
                        "\"");
    }
    cell.x = x;
    cell.y = y;
    x += cell.source.w + 2;
    rowHeight = std::max(rowHeight, cell.source.h);
  }
}

} // namespace

Spritesheet bakeRoomSheet(const Spritesheet& base, const SpriteOption& option,
                          std::string_view planet, const RoomColour& colour, Image target) {
  const SpritesheetMetaData& meta = metaForOption(option);
  const bool twoTone = option.uncolourised;
  const RoomFilters filters = roomFilters(option, planet, colour);
  LutCache luts;
  std::map<std::string, Group, std::less<>> groups;
  std::map<std::pair<std::string, Rect>, std::size_t> cellIndex;
  std::vector<Cell> cells;

  Spritesheet sheet;
  sheet.spriteOptionName = option.name;
  sheet.spritesheetMeta = &meta;
  sheet.ambient = filters.ambient;
  sheet.data.scale = base.data.scale;

  auto addToCell = [&](const std::string& group, const Frame& f, const std::string& id) {
    const Rect r{f.x, f.y, f.w, f.h};
    auto [it, inserted] = cellIndex.emplace(std::pair{group, r}, cells.size());
    if (inserted) {
      cells.push_back({group, r, {}, 0, 0});
    }
    cells[it->second].frameIds.push_back(id);
  };

  std::vector<std::pair<std::string, std::string>> unbakedVariants; // variant id → base id
  for (const auto& [id, frame] : base.data.frames) {
    // x and y still refer to the base sheet here and are replaced once the frame's cell is drawn.
    sheet.data.frames.emplace(id, frame);
    std::string group;
    if (id.starts_with("shadow.")) {
      group = "shadow copy";
      groups.try_emplace(group, Group{GroupKind::shadowCopy, {}});
    } else if (id.starts_with("shadowMask.")) {
      group = "mask copy";
      groups.try_emplace(group, Group{GroupKind::maskCopy, {}});
    } else if (id.starts_with("hud.")) {
      group = "plain copy";
      groups.try_emplace(group, Group{GroupKind::plainCopy, {}});
    } else {
      // Named by the texture-specific filters that select the frame.
      group = "base";
      // If filters 0 and 2 select a frame, its group is "base 0 2", so frames with the same
      // filters share one chain. Texture-specific tables go in ahead of the ambient ones.
      std::vector<std::size_t> selected;
      for (std::size_t i = 0; i < filters.textureSpecific.size(); ++i) {
        if (filters.textureSpecific[i].selects(id)) {
          group += " " + std::to_string(i);
          selected.push_back(i);
        }
      }
      if (!groups.contains(group)) {
        Group g{GroupKind::filtered, {}};
        for (std::size_t i : selected) {
          g.luts.push_back(luts.get(filters.textureSpecific[i].filter));
        }
        for (const auto& f : filters.ambient) {
          g.luts.push_back(luts.get(f));
        }
        groups.emplace(group, std::move(g));
      }
    }
    addToCell(group, frame, id);

    for (auto variant : variantSuffixes) {
      if (!variantSelects(variant, id)) {
        continue;
      }
      const std::string variantId = id + "." + std::string(variant);
      sheet.data.frames.emplace(variantId, frame);
      const std::string vgroup = "variant " + variantGroup(variant, id);
      if (!groups.contains(vgroup)) {
        auto coloured = variantFilters(option, variant, id, planet, colour);
        Group g{GroupKind::filtered, {}};
        if (coloured) {
          for (const auto& f : *coloured) {
            g.luts.push_back(luts.get(f));
          }
        } else {
          g.kind = GroupKind::plainCopy; // marks a variant that is not baked
        }
        groups.emplace(vgroup, std::move(g));
      }
      // Such a variant gets no cell and later takes over the position of its base frame.
      if (groups.at(vgroup).kind == GroupKind::plainCopy) {
        unbakedVariants.emplace_back(variantId, id);
      } else {
        addToCell(vgroup, frame, variantId);
      }
    }
  }

  pack(cells);
  if (target.width != sheetSize || target.height != sheetSize) {
    target = Image(sheetSize, sheetSize);
  } else {
    // A reused buffer is cleared so that gaps and unused areas do not keep earlier pixels.
    std::fill(target.pixels.begin(), target.pixels.end(), 0);
  }
  std::map<std::string, std::unique_ptr<ChainCache>, std::less<>> caches;
  for (const auto& cell : cells) {
    Group& group = groups.at(cell.group);
    auto& cache = caches[cell.group];
    if (!cache && group.kind == GroupKind::filtered) {
      cache = std::make_unique<ChainCache>(group.luts);
    }
    drawCell(base.image, cell, group, cache.get(), target, twoTone);
    for (const auto& id : cell.frameIds) {
      Frame& f = sheet.data.frames.at(id);
      f.x = cell.x;
      f.y = cell.y;
    }
  }
  // Has to follow the drawing loop, as only then do the base frames hold their positions in the
  // new sheet.
  for (const auto& [variantId, baseId] : unbakedVariants) {
    const Frame& b = sheet.data.frames.at(baseId);
    Frame& f = sheet.data.frames.at(variantId);
    f.x = b.x;
    f.y = b.y;
  }
  sheet.image = std::move(target);

  for (const auto& [id, animation] : base.data.animations) {
    sheet.data.animations.emplace(id, animation);
    for (auto variant : variantSuffixes) {
      const std::string suffix = "." + std::string(variant);
      Animation v{{}, animation.animationSpeed};
      // A variant animation is added only if each of its frames has that variant; an empty
      // animation gets none.
      bool complete = !animation.frames.empty();
      for (const auto& frame : animation.frames) {
        if (!sheet.data.frames.contains(frame + suffix)) {
          complete = false;
          break;
        }
        v.frames.push_back(frame + suffix);
      }
      if (complete) {
        sheet.data.animations.emplace(id + suffix, std::move(v));
      }
    }
  }
  return sheet;
}

} // namespace vrw::render
