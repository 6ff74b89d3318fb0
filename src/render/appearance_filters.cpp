/*
 * Makes the outline and fill filters from two fragment shaders that differ in how they use the
 * sprite's alpha, and picks the colour to give them. Filters are looked up in the caller's cache
 * by kind and colour, so items with the same effect share one object.
 */
#include "render/appearance_filters.hpp"

#include "render/colour_rules.hpp"
#include "render/palette.hpp"

#include <cstdio>

namespace vrw::render {

namespace {

// The line takes the highest alpha among the four direct neighbours, scaled by how transparent the
// pixel itself is: an opaque pixel gains nothing, an empty one beside an opaque one gets the full
// colour. Neighbours outside the input's clamp area are not sampled.
constexpr const char* outlineSource = R"(
uniform vec3 uColour;
void main() {
  vec4 c = texture(uSampler, vTextureCoord);
  vec2 px = uInputSize.zw;
  float around = 0.0;
  for (int i = 0; i < 4; ++i) {
    vec2 d = i == 0 ? vec2(px.x, 0.0) : i == 1 ? vec2(-px.x, 0.0) : i == 2 ? vec2(0.0, px.y)
                                                                              : vec2(0.0, -px.y);
    vec2 at = vTextureCoord + d;
    if (at.x >= uInputClamp.x && at.y >= uInputClamp.y && at.x <= uInputClamp.z &&
        at.y <= uInputClamp.w) {
      around = max(around, texture(uSampler, at).a);
    }
  }
  float edge = around * (1.0 - c.a);
  fragColor = c + vec4(uColour * edge, edge);
}
)";

constexpr const char* fillSource = R"(
uniform vec3 uColour;
void main() {
  float a = texture(uSampler, vTextureCoord).a;
  fragColor = vec4(uColour * a, a);
}
)";

// 0xFF8000 becomes {1, 0.502, 0}.
std::array<double, 3> channels(gfx::Colour c) {
  return {((c >> 16) & 0xff) / 255.0, ((c >> 8) & 0xff) / 255.0, (c & 0xff) / 255.0};
}

// Source and padding are not in the key, so a kind must keep to one of each. Without a cache a new
// filter is made per call.
std::shared_ptr<gfx::Filter> cached(FilterCache* cache, const char* kind, const char* source,
                                    gfx::Colour colour, double padding) {
  char key[32];
  std::snprintf(key, sizeof key, "%s:%06X", kind, static_cast<unsigned>(colour));
  if (cache) {
    if (auto found = cache->find(std::string_view(key)); found != cache->end()) {
      return found->second;
    }
  }
  auto f = std::make_shared<gfx::Filter>(source);
  f->uniforms["uColour"] = channels(colour);
  f->padding = padding;
  if (cache) {
    cache->emplace(key, f);
  }
  return f;
}

} // namespace

std::shared_ptr<gfx::Filter> outlineFilter(FilterCache* cache, gfx::Colour colour) {
  // The line lies outside the sprite's edge, so it needs a pixel of padding.
  return cached(cache, "outline", outlineSource, colour, 1);
}

std::shared_ptr<gfx::Filter> fillFilter(FilterCache* cache, gfx::Colour colour) {
  return cached(cache, "fill", fillSource, colour, 0);
}

gfx::Colour effectColourFor(const ItemRenderContext& context, EffectRole role, bool twoToneBlack) {
  const RenderContext& general = *context.general;
  const RoomColour colour{context.room->color.hue, context.room->color.shade};
  if (general.twoTone()) {
    if (twoToneBlack) {
      return 0x000000;
    }
    return toHex(twoTonePalette().at(twoToneColourName(colour)));
  }
  const SpritesheetMetaData& meta =
      general.spritesheetMeta ? *general.spritesheetMeta : metaForOption(general.spriteOption);
  return toHex(effectColour(meta, colour.dimmed(), role));
}

} // namespace vrw::render
