/*
 * Works out which colours replace which for a room, a frame variant, the HUD and the teleport and
 * death effects. The replacements are lists of source and target colours looked up by name in
 * palettes; the sources are the colours that sheet pixels are drawn in, and the targets carry the
 * room's hue and dimming. roomFilters chooses a sheet's rule set and returns ambient filters plus
 * filters tied to frame id predicates, while variantFilters builds the list for one variant of a
 * frame. Both lean on swopPair for the two placeholder tones, and the id tests decide which frames
 * a rule or variant touches.
 */
#include "render/colour_rules.hpp"

#include "core/error.hpp"

#include <algorithm>
#include <array>
#include <cmath>

namespace vrw::render {

namespace {

using Swop = std::pair<Colour, Colour>;
using SwopList = std::vector<Swop>;

// A sheet without a dim palette keeps its normal colours in a dimmed room. The result refers into
// meta or its paletteDim, so it must not outlive meta.
const Palette& paletteIn(const SpritesheetMetaData& meta, bool dimmed) {
  return dimmed && meta.paletteDim ? *meta.paletteDim : meta.palette;
}

// A colour the sheet's pixels are drawn in: the sheet's own palette, else Tessarel's (the
// two-tone record recolours Tessarel pixels).
const Colour& sheetColour(const SpritesheetMetaData& meta, std::string_view name) {
  if (const auto* c = meta.palette.find(name)) {
    return *c;
  }
  return tessarelPalette().at(name);
}

const Colour& replaceLight() { return tessarelPalette().at("replaceLight"); }
const Colour& replaceDark() { return tessarelPalette().at("replaceDark"); }

SwopList placeholders(const SwopPair& pair) {
  return {{replaceLight(), pair.replaceLight}, {replaceDark(), pair.replaceDark}};
}

// Later entries win on the same source.
void put(SwopList& swops, const Colour& source, const Colour& target) {
  // An existing source gets its target replaced where it stands, so adding through here never
  // creates a second entry for the same colour. Lookups that stop at the first match, such as
  // effectiveColour, depend on that.
  for (auto& s : swops) {
    if (s.first == source) {
      s.second = target;
      return;
    }
  }
  swops.emplace_back(source, target);
}

// Entries of b beat those of a on an equal source. Taking a by value lets callers move their list
// in and get the merged one back.
SwopList concat(SwopList a, const SwopList& b) {
  for (const auto& [s, t] : b) {
    put(a, s, t);
  }
  return a;
}

ColourFilter sparse(SwopList swops) { return {std::move(swops), LutType::sparse}; }

// Pairs each normal Tessarel colour with the dim colour of the same name, so the two palettes must
// share their names. The result also covers replaceLight and replaceDark, which is why callers
// have to give the room's own placeholder swops precedence over it.
SwopList dimMapping() {
  SwopList swops;
  const Palette& dim = tessarelPaletteDim();
  for (const auto& c : tessarelPalette().colours()) {
    swops.emplace_back(c.colour, dim.at(c.name));
  }
  return swops;
}

SwopList shadowToneSwops(std::string_view hue, std::string_view planet) {
  SwopList swops;
  for (const auto& s : shadowTones(hue, planet)) {
    swops.emplace_back(tessarelPalette().at(s.source), s.target);
  }
  return swops;
}

// Names are resolved on each side separately: variants pass the same palette twice, while the
// teleport and death maps go from a sheet's palette to the two-tone one.
SwopList namedSwops(const NameMap& names, const Palette& from, const Palette& to) {
  SwopList swops;
  for (const auto& [source, target] : names) {
    swops.emplace_back(from.at(source), to.at(target));
  }
  return swops;
}

bool isWhiteOrYellow(const RoomColour& c) { return c.hue == "white" || c.hue == "yellow"; }

using Predicate = std::function<bool(std::string_view)>;

// The list is moved into the closure, so the returned predicate stands on its own after this call.
// An empty list selects nothing.
Predicate anyOf(std::vector<Predicate> predicates) {
  return [predicates = std::move(predicates)](std::string_view id) {
    return std::any_of(predicates.begin(), predicates.end(),
                       [id](const Predicate& p) { return p(id); });
  };
}

Predicate oneOf(std::vector<std::string> ids) {
  return [ids = std::move(ids)](std::string_view id) {
    return std::find(ids.begin(), ids.end(), id) != ids.end();
  };
}

Predicate startingWith(std::string prefix) {
  return [prefix = std::move(prefix)](std::string_view id) { return id.starts_with(prefix); };
}

bool isWallOrPillar(std::string_view id) { return isWallId(id) || isPillarId(id); }

// Adds the rules by which some planets colour floors, walls and pillars in other tones than the
// ambient light-dark pair. One id can match several of the pushed rules, so their order in the
// list is part of the result.
void planetRules(std::vector<TextureFilter>& out, std::string_view planet,
                 const RoomColour& colour) {
  const bool dimmed = colour.dimmed();
  // The hue is always the room's own; a rule varies just the frames, the pair of tones and whether
  // they come from the dim palette.
  auto rule = [&](Predicate selects, SwopMode mode, bool dim) {
    out.push_back({std::move(selects), sparse(placeholders(swopPair(colour.hue, dim, mode)))});
  };
  const Predicate floors = isFloorId;
  const Predicate walls = isWallOrPillar;
  const Predicate pillars = isPillarId;
  const Predicate wallsD0 = [](std::string_view id) {
    return isWallOrPillar(id) && id.ends_with(".d0");
  };
  const Predicate structure = anyOf({floors, walls});
  if (planet == "jail") {
    rule(structure, SwopMode::midDark, dimmed);
  }
  if (planet == "roduvidodi" && dimmed) {
    rule(walls, SwopMode::lightMid, true);
  }
  // The jail and dimmed roduvidodi rules above hold for every hue. From here on, only white and
  // yellow rooms get anything more.
  if (!isWhiteOrYellow(colour)) {
    return;
  }
  if (planet == "market") {
    rule(structure, SwopMode::midDark, dimmed);
  } else if (planet == "zazudev") {
    // The narrower selections go in ahead of the broader one. A pillar matches both pillars and
    // walls, and a wall ending in .d0 matches both wallsD0 and walls, so moving the walls rule up
    // would change which rule such a frame meets first.
    rule(pillars, SwopMode::lightDark, dimmed);
    rule(floors, SwopMode::midDark, dimmed);
    rule(wallsD0, SwopMode::lightMid, dimmed);
    rule(walls, SwopMode::midDark, dimmed);
  } else if (planet == "moonbase" || planet == "penitentiary" || planet == "safari" ||
             planet == "viduradez") {
    rule(floors, SwopMode::midDark, dimmed);
  } else if (planet == "roduvidodi") {
    rule(pillars, SwopMode::lightDark, dimmed);
    rule(structure, SwopMode::lightMid, dimmed);
  }
}

// Floor edges take their hue from the room's colour scheme, not from the room hue: the d4 edges
// use scheme.right in light-mid tones and the d6 edges scheme.towards in mid-dark. The floating
// door thresholds d2 and d0 go along with them.
void floorEdgeRules(std::vector<TextureFilter>& out, const RoomColour& colour) {
  const auto& scheme = colourScheme(colour);
  const bool dimmed = colour.dimmed();
  out.push_back({oneOf({"floorEdge.half.d4", "floorEdge.d4", "generic.door.floatingThreshold.d2"}),
                 sparse(placeholders(swopPair(scheme.right.hue, dimmed, SwopMode::lightMid)))});
  out.push_back({oneOf({"floorEdge.half.d6", "floorEdge.d6", "generic.door.floatingThreshold.d0"}),
                 sparse(placeholders(swopPair(scheme.towards.hue, dimmed, SwopMode::midDark)))});
}

// White and yellow rooms give books a rule whether dimmed or not; other hues get one only when
// dimmed. An undimmed cyan room therefore adds nothing here and leaves books to the ambient
// filters.
void bookRules(std::vector<TextureFilter>& out, const RoomColour& colour) {
  const Predicate books = oneOf({"book.d0", "book.d2"});
  const bool dimmed = colour.dimmed();
  if (isWhiteOrYellow(colour)) {
    SwopList swops = placeholders(swopPair(colour.hue, dimmed, SwopMode::lightMid));
    const Palette& p = dimmed ? tessarelPaletteDim() : tessarelPalette();
    // The source is taken from the normal palette even in a dimmed room, because sources name the
    // colour as drawn. Only the target moves to the dim palette.
    swops.emplace_back(tessarelPalette().at("shadow"), p.at("swop_" + colour.hue + "Dim"));
    out.push_back({books, sparse(std::move(swops))});
  } else if (dimmed) {
    const SwopMode mode = colour.hue == "cyan" ? SwopMode::lightMid : SwopMode::midDark;
    out.push_back({books, sparse(placeholders(swopPair(colour.hue, true, mode)))});
  }
}

RoomFilters tessarelFilters(std::string_view planet, const RoomColour& colour) {
  RoomFilters f;
  const bool dimmed = colour.dimmed();
  f.ambient.push_back(sparse(placeholders(swopPair(colour.hue, dimmed))));
  // This filter must follow the placeholder one. In a dimmed room dimMapping also lists
  // replaceLight and replaceDark, and effectiveColour stops at the first match, so the reverse
  // order would show the dim placeholders in place of the room's hue.
  f.ambient.push_back(sparse(dimmed ? dimMapping() : shadowToneSwops(colour.hue, planet)));
  planetRules(f.textureSpecific, planet, colour);
  floorEdgeRules(f.textureSpecific, colour);
  bookRules(f.textureSpecific, colour);
  return f;
}

// There are no ambient filters here: recolouring is limited to floors, walls, pillars, moonbase
// screens, mirrors and floor edges. The sources are Pellish placeholders, but the targets still
// come from Tessarel through swopPair.
RoomFilters pellishFilters(const RoomColour& colour) {
  RoomFilters f;
  const Palette& p = pellishPalette();
  const SwopPair pair = swopPair(colour.hue, false);
  f.textureSpecific.push_back(
      {anyOf({isFloorId, isWallOrPillar, startingWith("moonbase.wall.screen"),
              startingWith("mirror.")}),
       sparse(
           {{p.at("replaceLight"), pair.replaceLight}, {p.at("replaceDark"), pair.replaceDark}})});
  floorEdgeRules(f.textureSpecific, colour);
  return f;
}

// The same filter serves every room, whatever its hue, planet or dimming. Black stays the dark
// tone, and both shadow colours turn to whiteBasic.
RoomFilters twoToneFilters() {
  const Palette& t = tessarelPalette();
  const Palette& two = twoTonePalette();
  RoomFilters f;
  f.ambient.push_back({{{t.at("pureBlack"), two.at("blackBasic")},
                        {t.at("shadow"), two.at("whiteBasic")},
                        {t.at("redShadow"), two.at("whiteBasic")}},
                       LutType::voronoi});
  return f;
}

// "dalek" matches dalek and dalek.…; "cyberman." matches cyberman.… only.
bool listed(std::string_view id, std::initializer_list<std::string_view> names) {
  for (auto name : names) {
    // The trailing dot decides the kind of match. For a bare name the length is checked before the
    // next character is read, so "dalek" accepts dalek.x, rejects daleks and never reads past the
    // end of the id.
    if (name.ends_with('.')) {
      if (id.starts_with(name)) {
        return true;
      }
    } else if (id == name ||
               (id.starts_with(name) && id.size() > name.size() && id[name.size()] == '.')) {
      return true;
    }
  }
  return false;
}

bool isMonsterFrame(std::string_view id) {
  return listed(id, {"bubbles.blueGreen", "bubbles.cold", "bubbles.jetpack", "computerBot.",
                     "cyberman.", "dalek", "elephant.", "headlessBase", "helicopterBug", "monkey.",
                     "skiHead.", "turtle."});
}

// The dot added after the pose keeps one pose from matching a longer word that begins with it. An
// id that ends right at the pose, with no further part, does not match either.
bool isCharacterPose(std::string_view id, std::initializer_list<std::string_view> poses) {
  for (auto s : characterNames) {
    for (auto pose : poses) {
      const std::string prefix = std::string(s) + "." + std::string(pose) + ".";
      if (id.starts_with(prefix)) {
        return true;
      }
    }
  }
  return false;
}

// Works by exclusion, so a new kind of frame has a reflection unless its prefix is added here or
// it starts with a planet name.
bool reflects(std::string_view id) {
  // The size has to equal the number of entries. A larger one would leave empty prefixes at the
  // end, and since every id starts with an empty prefix, nothing would reflect any more.
  static constexpr std::array<std::string_view, 14> excluded{
      "floorOverdraw", "thisIsABug", "door.",       "editor.", "floorEdge.",
      "generic.",      "hud.",       "lightBeam.",  "mirror",  "particle.",
      "quad.",         "shadow.",    "shadowMask.", "triple."};
  for (auto prefix : excluded) {
    if (id.starts_with(prefix)) {
      return false;
    }
  }
  for (auto planet : planetNames) {
    if (id.starts_with(planet)) {
      return false;
    }
  }
  return true;
}

std::optional<ButtonRole> buttonRole(std::string_view name) {
  static constexpr std::pair<std::string_view, ButtonRole> roles[] = {
      {"jump", ButtonRole::jump},
      {"fire", ButtonRole::fire},
      {"carry", ButtonRole::carry},
      {"carryAndJump", ButtonRole::carryAndJump}};
  for (const auto& [n, role] : roles) {
    if (n == name) {
      return role;
    }
  }
  return std::nullopt;
}

// Returns a reference to a static string, so callers may keep it. An id of neither character gives
// the empty string, which callers test for; the dot is required, so quib.walking.x gives quib but
// quibble gives none.
const std::string& characterOf(std::string_view frameId) {
  static const std::string none;
  static const std::array<std::string, 2> names{"quib", "dorl"};
  for (const auto& n : names) {
    if (frameId.starts_with(n + ".")) {
      return n;
    }
  }
  return none;
}

} // namespace

SwopPair swopPair(std::string_view hue, bool dimmed, SwopMode mode) {
  const Palette& p = dimmed ? tessarelPaletteDim() : tessarelPalette();
  const std::string base = "swop_" + std::string(hue);
  // Mid is looked up with find because a hue may lack it; the base and Dim colours are required.
  // Given swop_yellowMid, yellow yields swop_yellow and swop_yellowMid for lightMid, and
  // swop_yellowMid and swop_yellowDim for midDark. The Dim suffix is the darker tone within a
  // palette and is separate from the dimmed argument, which chooses the palette.
  const Colour* mid = p.find(base + "Mid");
  if (!mid || mode == SwopMode::lightDark) {
    return {p.at(base), p.at(base + "Dim")};
  }
  if (mode == SwopMode::lightMid) {
    return {p.at(base), *mid};
  }
  return {*mid, p.at(base + "Dim")};
}

Colour effectColour(const SpritesheetMetaData& meta, bool dimmed, EffectRole role) {
  return paletteIn(meta, dimmed).at(meta.effectColourName(role));
}

Colour effectiveColour(const Palette& palette, std::string_view name,
                       const std::vector<ColourFilter>& ambient) {
  const Colour c = palette.at(name);
  // The first match in filter order ends the search, so a target is not run through the later
  // filters. Sources are compared for exact equality, and a colour that nothing lists comes back
  // unchanged.
  for (const auto& filter : ambient) {
    for (const auto& [source, target] : filter.swops) {
      if (source == c) {
        return target;
      }
    }
  }
  return c;
}

namespace {

Colour hudColourOfHue(const SpriteOption& option, const RoomColour& colour,
                      const std::string& hue) {
  // Tested before the sheet names, so an uncolourised option gets two-tone colours whichever sheet
  // it names. Of the branches below, only Tessarel reacts to a dimmed room.
  if (option.uncolourised) {
    return twoTonePalette().at(hue + "Basic");
  }
  if (option.name == "Pellish") {
    return pellishPalette().at(pellishHueColour(hue));
  }
  if (option.name == "Debug") {
    return rgbHex(0xFFFFFF);
  }
  if (option.name == "Tessarel") {
    return (colour.dimmed() ? tessarelPaletteDim() : tessarelPalette()).at("swop_" + hue);
  }
  throw core::Error("unknown sprite option \"" + option.name + "\"");
}

} // namespace

Colour hudColour(const SpriteOption& option, const RoomColour& colour, bool bright,
                 const SpritesheetMetaData&) {
  const auto& scheme = colourScheme(colour);
  return hudColourOfHue(option, colour, bright ? scheme.hudBright : scheme.hudDimmed);
}

Colour hudIconColour(const SpriteOption& option, const RoomColour& colour,
                     const SpritesheetMetaData&) {
  return hudColourOfHue(option, colour, colourScheme(colour).hudIcons);
}

// An uncolourised option maps greys back to the two-tone colours and needs no map from the sheet.
// Other options go from their sheet's palette to the two-tone one.
Lut lutForTeleport(const SpriteOption& option) {
  const SpritesheetMetaData& meta = metaForOption(option);
  const Palette& two = twoTonePalette();
  if (option.uncolourised) {
    SwopList swops;
    for (const auto& c : two.colours()) {
      // A weighted grey, rounded half up. A colour of 0, 255, 0 gives 255 × 0.6 = 153, so grey 153
      // becomes the source that leads back to that colour.
      const double v = std::floor(
          255 * (0.3 * c.colour.r / 255 + 0.6 * c.colour.g / 255 + 0.1 * c.colour.b / 255) + 0.5);
      swops.emplace_back(Colour{v, v, v}, c.colour);
    }
    return buildVoronoiLut(swops);
  }
  if (meta.mapToZxSpectrumPalette.empty()) {
    throw core::Error("not available");
  }
  const auto& tessarel = tessarelMeta();
  SwopList swops = namedSwops(tessarel.mapToZxSpectrumPalette, tessarel.palette, two);
  // Compared by address, so the Tessarel map is not merged with itself. For another sheet its own
  // entries come second and win over Tessarel's on an equal source colour.
  if (&meta != &tessarel) {
    swops = concat(std::move(swops), namedSwops(meta.mapToZxSpectrumPalette, meta.palette, two));
  }
  return buildSparseLut(swops);
}

// Unlike the teleport, this uses the sheet's own map alone, with no Tessarel entries beneath it,
// and has no separate path for uncolourised options.
Lut lutForDeath(const SpriteOption& option) {
  const SpritesheetMetaData& meta = metaForOption(option);
  if (meta.mapToZxSpectrumForDeathEffectPalette.empty()) {
    throw core::Error("not available");
  }
  return buildVoronoiLut(
      namedSwops(meta.mapToZxSpectrumForDeathEffectPalette, meta.palette, twoTonePalette()));
}

RoomFilters roomFilters(const SpriteOption& option, std::string_view planet,
                        const RoomColour& colour) {
  const SpritesheetMetaData& meta = metaForOption(option);
  // Has to come before the sheet tests, since the two-tone filters replace whatever the sheet
  // would use. The debug sheet gets no filters at all, and what is neither debug nor Pellish is
  // treated as Tessarel.
  if (option.uncolourised) {
    return twoToneFilters();
  }
  if (meta.debug) {
    return {};
  }
  if (&meta == &pellishMeta()) {
    return pellishFilters(colour);
  }
  return tessarelFilters(planet, colour);
}

VariantId splitVariantId(std::string_view id) {
  // Splitting at the last dot lets the base contain dots: button.pressed.action=fire gives
  // button.pressed and action=fire. This relies on no entry in variantSuffixes containing a dot
  // itself.
  const auto dot = id.rfind('.');
  if (dot != std::string_view::npos) {
    const std::string_view suffix = id.substr(dot + 1);
    for (auto v : variantSuffixes) {
      if (v == suffix) {
        return {std::string(id.substr(0, dot)), std::string(suffix)};
      }
    }
  }
  throw core::Error("not a variant id: \"" + std::string(id) + "\"");
}

bool variantSelects(std::string_view variant, std::string_view id) {
  // What follows the equals sign is not examined here; variantFilters returns nothing for a role
  // it does not know.
  if (variant.starts_with("action=")) {
    return id == "button" || id == "button.pressed";
  }
  if (variant.starts_with("hue=")) {
    return id.starts_with("door.frame.");
  }
  if (variant == "deactivated") {
    return isMonsterFrame(id) || listed(id, {"bag", "doughnuts", "hooter", "emperorsGuardian"}) ||
           listed(id, {"charles.", "conveyor."}) || isCharacterPose(id, {"standing", "walking"});
  }
  if (variant == "doughnutted") {
    return isMonsterFrame(id);
  }
  if (variant == "mirrorReflection") {
    return reflects(id);
  }
  if (variant == "sceneryPlayer") {
    return isCharacterPose(id, {"blinking", "idle", "looking1", "looking2", "standing", "walking"});
  }
  return false;
}

// Each character needs a deactivated group of its own, because variantFilters leaves out different
// swops depending on the character. Frames of one group can then share the same filters.
std::string variantGroup(std::string_view variant, std::string_view frameId) {
  const std::string& character = characterOf(frameId);
  if (variant == "deactivated" && !character.empty()) {
    return "deactivated." + character;
  }
  return std::string(variant);
}

std::optional<std::vector<ColourFilter>>
variantFilters(const SpriteOption& option, std::string_view variant, std::string_view frameId,
               std::string_view planet, const RoomColour& colour) {
  const SpritesheetMetaData& meta = metaForOption(option);
  const bool dimmed = colour.dimmed();
  const bool hasDim = meta.paletteDim.has_value();
  // The debug sheet bakes no variants, and an uncolourised option bakes only the button actions.
  if (meta.debug || (option.uncolourised && !variant.starts_with("action="))) {
    return std::nullopt;
  }
  if (variant.starts_with("action=")) {
    const auto role = buttonRole(variant.substr(7));
    if (!role) {
      return std::nullopt;
    }
    const Colour b = paletteIn(meta, dimmed).at(meta.buttonColourName(*role));
    // Both placeholder tones derive from one button colour, the darker being that colour scaled by
    // 0.66. The sheet's black becomes the outline colour so that the button's lines agree with the
    // room's effects.
    return std::vector{sparse(
        {{replaceLight(), b},
         {replaceDark(), scaled(b, 0.66)},
         {sheetColour(meta, "pureBlack"), effectColour(meta, dimmed, EffectRole::outline)}})};
  }
  if (variant.starts_with("hue=")) {
    // The hue comes from the variant name and not from the room, so a door frame can show another
    // hue than the room it stands in. The room still supplies the planet and the dimming.
    const std::string hue(variant.substr(4));
    SwopList swops;
    if (hasDim) {
      swops = dimmed ? dimMapping() : shadowToneSwops(hue, planet);
    }
    const SwopMode mode = planet == "moonbase" ? SwopMode::lightMid : SwopMode::lightDark;
    // The placeholders are merged last so that they override the entries dimMapping has for the
    // same two sources. A sheet without a dim palette keeps undimmed tones even in a dimmed room.
    swops = concat(std::move(swops), placeholders(swopPair(hue, dimmed && hasDim, mode)));
    return std::vector{sparse(std::move(swops))};
  }
  const std::optional<NameMap>* names = nullptr;
  if (variant == "deactivated") {
    names = &meta.swops.deactivated;
  } else if (variant == "doughnutted") {
    names = &meta.swops.doughnutted;
  } else if (variant == "mirrorReflection") {
    names = &meta.swops.mirrorReflection;
  } else if (variant == "sceneryPlayer") {
    names = &meta.swops.sceneryPlayer;
  }
  // Two cases end here: a variant name that matched none of the above, and a sheet that has no
  // swops for a known variant.
  if (!names || !*names) {
    return std::nullopt;
  }
  // A copy, because the character's preserved colours are erased from it below and the sheet's
  // record must stay whole for other frames.
  NameMap map = **names;
  const std::string& character = characterOf(frameId);
  if (variant == "deactivated" && !character.empty()) {
    auto preserved = meta.swops.playableDeactivatedPreserveColours.find(character);
    if (preserved != meta.swops.playableDeactivatedPreserveColours.end()) {
      // Dropping a swop by its source name leaves those pixels in their drawn colour, which is how
      // a deactivated character keeps its own colours.
      std::erase_if(map, [&](const auto& entry) {
        return std::find(preserved->second.begin(), preserved->second.end(), entry.first) !=
               preserved->second.end();
      });
    }
  }
  std::vector<ColourFilter> filters{sparse(namedSwops(map, meta.palette, meta.palette))};
  // Dimming applies to all four of these variants, but in an undimmed room only deactivated frames
  // get the shadow tones; the others have the first filter alone.
  if (hasDim && dimmed) {
    filters.push_back(sparse(dimMapping()));
  } else if (hasDim && variant == "deactivated") {
    filters.push_back(sparse(shadowToneSwops(colour.hue, planet)));
  }
  return filters;
}

bool isFloorId(std::string_view id) { return id.ends_with(".floor"); }

bool isWallId(std::string_view id) {
  // The last three parts are wall.<name>.d0 or wall.<name>.d2.
  if (!id.ends_with(".d0") && !id.ends_with(".d2")) {
    return false;
  }
  // Three characters are the length of .d0 or .d2. For moonbase.wall.screen.d0 this leaves
  // moonbase.wall.screen, and cutting at the last dot gives the head moonbase.wall, which ends in
  // .wall and passes. A missing or empty name part is refused, and so is a head such as firewall.
  const std::string_view rest = id.substr(0, id.size() - 3);
  const auto dot = rest.rfind('.');
  if (dot == std::string_view::npos || dot + 1 == rest.size()) {
    return false;
  }
  const std::string_view head = rest.substr(0, dot);
  return head == "wall" || head.ends_with(".wall");
}

bool isPillarId(std::string_view id) {
  return id.find("door.legs.pillar") != std::string_view::npos;
}

} // namespace vrw::render
