/*
 * Builds the chain of shader passes that gives the picture a CRT look, and keeps its noise moving.
 * Each shader is put together from the shared stage functions, a source() that reads the previous
 * result and a short main(), and becomes a CrtPass whose uniforms are filled from one
 * CrtParameters. The stages run in a fixed order, from colour adjustment and noise through
 * scanlines, phosphor, bloom, vignette and curvature to the black lift and a last adjustment. They
 * are spread over four fused passes or nine single ones. Once built, only the noise time changes,
 * and only when refreshCrtFilters is called.
 */
#include "render/crt_filters.hpp"

#include <chrono>
#include <cmath>
#include <string>

namespace vrw::render {

namespace {

// Every stage's mathematics; a pass defines source() (what its stage reads at a point) and
// main(). Each stage's result is clamped and rounded to 8 bits, as the target between separate
// passes would: the picture then does not depend on how the stages are grouped into passes
// (the brightening at the end would otherwise magnify the rounding into visible differences).
constexpr const char* crtCommon = R"(
uniform float uBrightness1;
uniform float uSaturation1;
uniform float uGamma1;
uniform float uNoiseIntensity;
uniform float uNoiseCell;
uniform float uNoiseTime;
uniform float uScanHeight;
uniform float uScanGap;
uniform float uMaskWidth;
uniform float uMaskBrightness;
uniform float uMaskTransition;
uniform float uBloomRadius;
uniform float uBloomIntensity;
uniform float uBloomCutoff;
uniform float uBloomEdgeBlur;
uniform float uVignetteIntensity;
uniform float uVignetteRadius;
uniform vec2 uCurvature;
uniform int uCurvatureMultisampled;
uniform float uBlackPoint;
uniform float uBrightness2;
uniform float uSaturation2;
uniform float uGamma2;

vec3 straight(vec4 c) { return c.a > 0.0 ? c.rgb / c.a : vec3(0.0); }
vec3 sat01(vec3 c) { return floor(clamp(c, 0.0, 1.0) * 255.0 + 0.5) / 255.0; }
vec2 visibleSize() { return uInputClamp.zw - uInputClamp.xy; }
vec2 visibleCentre() { return (uInputClamp.xy + uInputClamp.zw) * 0.5; }
bool visible(vec2 at) {
  return at.x >= uInputClamp.x && at.y >= uInputClamp.y && at.x <= uInputClamp.z &&
         at.y <= uInputClamp.w;
}
float maxChannel(vec3 c) { return max(max(c.r, c.g), c.b); }

vec3 colourAdjust(vec3 c, float brightness, float saturation, float gamma) {
  c = c * brightness;
  // The same for every pixel: the branches cost nothing where the stage leaves colours alone.
  if (saturation != 1.0) {
    float l = dot(c, vec3(0.299, 0.587, 0.114));
    c = mix(vec3(l), c, saturation);
  }
  if (gamma != 1.0) {
    c = pow(max(c, vec3(0.0)), vec3(1.0 / gamma));
  }
  return sat01(c);
}

vec3 hash32(vec2 p) {
  vec3 p3 = fract(vec3(p.x, p.y, p.x) * vec3(0.1031, 0.1030, 0.0973));
  p3 += dot(p3, p3.yxz + 33.33);
  return fract((p3.xxy + p3.yzz) * p3.zyx);
}

vec3 addNoise(vec3 c, vec2 v) {
  // Taken at the texel's centre, so that a pass reading a neighbour gets that neighbour's noise.
  v = (floor(v * uInputSize.xy) + 0.5) * uInputSize.zw;
  vec2 u = v * visibleSize();
  vec2 cell = vec2(16.0 * uNoiseCell, uNoiseCell);
  vec2 snapped = floor(u / cell + fract(uNoiseTime)) * cell;
  vec3 n = hash32(snapped * (uNoiseTime + 1000.0));
  n *= step(vec3(0.7), n);
  return sat01(c + n * uNoiseIntensity);
}

float lum3(vec3 c) { return (c.r + c.g + c.b) / 3.0; }

vec3 scanlines(vec3 c, float l, vec2 v) {
  float y = ((v.y - uInputClamp.y) / (uInputClamp.w - uInputClamp.y)) * uOutputFrame.w /
            uScanHeight;
  float s = mod(y, 2.0);
  float darkCentre = s <= 1.0 ? 0.5 : 1.5;
  float e = abs(s - darkCentre);
  float tau = 0.5 * (1.0 - l);
  float boost = 1.0 + tau / (1.0 - tau) * (1.0 - uScanGap);
  float band = smoothstep(tau - 0.125, tau + 0.125, e);
  return sat01(mix(c * uScanGap, c * boost, band));
}

vec3 phosphor(vec3 c, vec2 v) {
  float w = uMaskTransition * 0.166666;
  float x = (v.x - uInputClamp.x) / (uInputClamp.z - uInputClamp.x);
  float n = float(maskSamples);
  vec3 mask = vec3(0.0);
  for (int i = 0; i < maskSamples; ++i) {
    float xi = x + ((float(i) + 0.5) / n - 0.5) * (uInputClamp.z - uInputClamp.x) / uOutputFrame.z;
    float phi = fract(xi * uOutputFrame.z / uMaskWidth);
    float r = 1.0 - smoothstep(1.0 / 3.0 - w, 1.0 / 3.0 + w, phi);
    float g = smoothstep(1.0 / 3.0 - w, 1.0 / 3.0 + w, phi) *
              (1.0 - smoothstep(2.0 / 3.0 - w, 2.0 / 3.0 + w, phi));
    float b = smoothstep(2.0 / 3.0 - w, 2.0 / 3.0 + w, phi);
    mask += mix(vec3(uMaskBrightness), vec3(1.0), vec3(r, g, b));
  }
  mask = mask / n;
  vec3 m = c * mask / max((1.0 + 2.0 * uMaskBrightness) / 3.0, 0.001);
  m = m * min(1.0, 1.0 / max(maxChannel(m), 0.001));
  return sat01(mix(m, c, smoothstep(0.5, 1.0, (c.r + c.g + c.b) / 3.0)));
}

vec3 vignette(vec3 c, vec2 v) {
  float d = 2.0 * length((v - visibleCentre()) / visibleSize());
  return sat01(c * mix(1.0 - uVignetteIntensity, 1.0, clamp(1.0 - d / uVignetteRadius, 0.0, 1.0)));
}

vec2 distort(vec2 u) {
  vec2 n = (u - uInputClamp.xy) / visibleSize() - 0.5;
  n = n + n * uCurvature * (n.x * n.x + n.y * n.y);
  n = n * (1.0 - 0.23 * uCurvature);
  return (n + 0.5) * visibleSize() + uInputClamp.xy;
}

vec3 raiseBlack(vec3 c) { return sat01(c * (1.0 - uBlackPoint) + uBlackPoint); }

vec3 source(vec2 at);

vec3 scanlineOf(vec2 v) {
  vec2 px = uInputSize.zw;
  vec3 c = source(v);
  float l = 0.5 * lum3(c) + 0.125 * (lum3(source(v + vec2(px.x, 0.0))) +
                                     lum3(source(v - vec2(px.x, 0.0))) +
                                     lum3(source(v + vec2(0.0, px.y))) +
                                     lum3(source(v - vec2(0.0, px.y))));
  return scanlines(c, l, v);
}

vec3 bloomOf(vec2 v) {
  vec2 k = (v - visibleCentre()) / visibleSize();
  float coef = (dot(k, k) + 1.0) * (uBloomEdgeBlur + 1.0);
  vec2 unit = uInputSize.zw * uBloomRadius * coef;
  vec3 total = vec3(0.0);
  float weights = 0.0;
  // The inner ring (distance 0.7, weight 3.5) then the outer ring at ±22.5° (distance 1,
  // weight 0.1), in offsets of one pixel × radius × coef.
  const float c8 = 0.923879532511287;
  const float s8 = 0.382683432365090;
  const vec2 ring[12] = vec2[12](vec2(0.0, -0.7), vec2(0.7, 0.0), vec2(0.0, 0.7), vec2(-0.7, 0.0),
                                 vec2(-s8, -c8), vec2(s8, -c8), vec2(c8, -s8), vec2(c8, s8),
                                 vec2(s8, c8), vec2(-s8, c8), vec2(-c8, s8), vec2(-c8, -s8));
  for (int i = 0; i < 12; ++i) {
    vec3 s = source(v + ring[i] * unit);
    float w = (i < 4 ? 3.5 : 0.1) *
              smoothstep(uBloomCutoff * 0.5, uBloomCutoff + 0.1, maxChannel(s));
    total += s * w;
    weights += w;
  }
  vec3 bloom = total / max(weights, 0.001);
  return sat01(source(v) + bloom * uBloomIntensity * coef);
}

vec3 curvatureSample(vec2 at) { return visible(at) ? source(at) : vec3(0.0); }

vec3 curvatureOf(vec2 v) {
  vec3 first = curvatureSample(distort(v));
  if (uCurvatureMultisampled == 0) {
    return first;
  }
  vec2 h = 0.5 * uInputSize.zw;
  vec3 around = curvatureSample(distort(v + vec2(h.x, h.y))) +
                curvatureSample(distort(v + vec2(-h.x, h.y))) +
                curvatureSample(distort(v + vec2(h.x, -h.y))) +
                curvatureSample(distort(v + vec2(-h.x, -h.y)));
  return sat01(0.5 * first + 0.125 * around);
}
)";

// For input whose colours are premultiplied by alpha: a stored 0.25 at alpha 0.5 reads as 0.5, and
// a fully clear texel reads as black with no division by zero.
constexpr const char* plainSource =
    "vec3 source(vec2 at) { return straight(texture(uSampler, at)); }\n";
// What the chain's own passes wrote: opaque, or clear outside the picture.
constexpr const char* opaqueSource = "vec3 source(vec2 at) { return texture(uSampler, at).rgb; }\n";

// The shared text only declares source(), so its definition can follow. The result is not yet a
// whole shader: the phosphor loop needs maskSamples, which makePasses puts in front. The body can
// rely on v, the point being drawn.
std::string pass(const char* source, const std::string& body) {
  return std::string(crtCommon) + source + "void main() {\n  vec2 v = vTextureCoord;\n" + body +
         "}\n";
}

// A steady clock does not jump when the system time is changed, so elapsed time cannot run
// backwards. The result is in milliseconds with a fraction, the unit CrtPass::refresh works in.
double steadyMs() {
  using namespace std::chrono;
  return duration<double, std::milli>(steady_clock::now().time_since_epoch()).count();
}

// The keys must match the uniform names in crtCommon exactly. Every pass receives the full set,
// whichever stages it runs, so a stage can move to another pass without a change here. A noise
// scale of 5 makes the cell 2^-12, or 1/4096, and the shader makes it sixteen times as wide,
// 1/256.
void setParameters(gfx::Filter& f, const CrtParameters& p) {
  auto& u = f.uniforms;
  u["uBrightness1"] = p.before.brightness;
  u["uSaturation1"] = p.before.saturation;
  u["uGamma1"] = p.before.gamma;
  u["uNoiseIntensity"] = p.noise.intensity;
  // 0.5^(scale + 7), exact in binary.
  u["uNoiseCell"] = std::exp2(-(p.noise.scale + 7));
  // A starting value only; refresh overwrites it.
  u["uNoiseTime"] = 0.0;
  u["uScanHeight"] = p.scanlines.pixelHeight;
  u["uScanGap"] = p.scanlines.gapBrightness;
  u["uMaskWidth"] = p.phosphor.pixelWidth;
  u["uMaskBrightness"] = p.phosphor.maskBrightness;
  u["uMaskTransition"] = p.phosphor.transitionWidth;
  u["uBloomRadius"] = p.bloom.radius;
  u["uBloomIntensity"] = p.bloom.intensity;
  u["uBloomCutoff"] = p.bloom.cutoff;
  u["uBloomEdgeBlur"] = p.bloom.edgeBlur;
  u["uVignetteIntensity"] = p.vignette.intensity;
  u["uVignetteRadius"] = p.vignette.radius;
  u["uCurvature"] = gfx::Vec2{p.curvature.horizontal, p.curvature.vertical};
  // Passed as 0 or 1 because the shader declares an int and compares it with 0.
  u["uCurvatureMultisampled"] = p.curvature.multisampled ? 1 : 0;
  u["uBlackPoint"] = p.blackPoint;
  u["uBrightness2"] = p.after.brightness;
  u["uSaturation2"] = p.after.saturation;
  u["uGamma2"] = p.after.gamma;
}

using Filters = std::vector<std::shared_ptr<gfx::Filter>>;

// The sample count is compiled into the shader text and is not a uniform, so changing it means
// building new passes. Each pass holds its own copy of the clock and takes its own starting time.
Filters makePasses(const std::vector<std::string>& sources, const CrtParameters& parameters,
                   const CrtClock& clock) {
  Filters filters;
  for (const auto& s : sources) {
    // A constant sample count lets the shader compiler unroll the phosphor loop.
    auto f = std::make_shared<CrtPass>(
        "const int maskSamples = " + std::to_string(parameters.phosphor.samples) + ";\n" + s,
        parameters, clock);
    f->refresh();
    filters.push_back(std::move(f));
  }
  return filters;
}

} // namespace

CrtParameters crtParameters(double g) {
  CrtParameters p;
  p.before = {1, 1, 0.8};
  p.noise = {0.03, 29.97, 5};
  p.scanlines = {g, 0.5};
  p.phosphor = {1.1 * g, 0.6, 2, 0.2};
  p.bloom = {g / 6, 0.1, 0.8, 1};
  p.vignette = {0.4, 0.7};
  p.curvature = {0.13, 0.12, true};
  p.blackPoint = 0.03;
  // The last value is 1.5, which undoes the 0.8 gamma of the first adjustment and adds 1.2 of its
  // own. The shader raises to 1 / gamma, so leaving aside the stages between, a colour gets the
  // exponent 1.25 / 1.5, which is 1 / 1.2. Changing one gamma means changing the other.
  p.after = {1.1, 1.35, 1 / 0.8 * 1.2};
  return p;
}

// An empty clock falls back to steadyMs; passing one in makes the noise repeatable. The starting
// time is read through clock_, so the class must declare clock_ before startMs_, as members are
// initialised in order of declaration.
CrtPass::CrtPass(std::string source, const CrtParameters& parameters, CrtClock clock)
    : gfx::Filter(std::move(source)), clock_(clock ? std::move(clock) : CrtClock(steadyMs)),
      startMs_(clock_()), framesPerSecond_(parameters.noise.framesPerSecond) {
  setParameters(*this, parameters);
}

// Rounds the elapsed time down to a whole noise frame, so the noise changes at its own rate
// however often this is called. At 25 frames per second a frame lasts 40 ms, and 100 ms gives 80.
// The rate must be above zero, or the product is not a number.
void CrtPass::refresh() {
  const double t = clock_() - startMs_;
  const double frameMs = 1000 / framesPerSecond_;
  uniforms["uNoiseTime"] = std::floor(t / frameMs) * frameMs;
}

Filters crtPasses(const CrtParameters& parameters, bool fused, CrtClock clock) {
  // source() sees only what the previous pass wrote, so a stage that reads neighbouring points has
  // to come first in its pass. That is why scanlines, bloom and curvature each open one, with the
  // stages that need a single point following in the same main(). Only the first pass meets
  // outside input and has to divide by alpha.
  if (fused) {
    // The recolouring stages get a pass of their own, so that the stages reading neighbours
    // do not redo them for every sample.
    return makePasses(
        {
            pass(plainSource, "  vec3 c = colourAdjust(source(v), uBrightness1, uSaturation1, "
                              "uGamma1);\n"
                              "  fragColor = vec4(addNoise(c, v), 1.0);\n"),
            pass(opaqueSource, "  fragColor = vec4(phosphor(scanlineOf(v), v), 1.0);\n"),
            pass(opaqueSource, "  fragColor = vec4(vignette(bloomOf(v), v), 1.0);\n"),
            pass(opaqueSource, "  vec3 c = raiseBlack(curvatureOf(v));\n"
                               "  fragColor = vec4(colourAdjust(c, uBrightness2, uSaturation2, "
                               "uGamma2), 1.0);\n"),
        },
        parameters, clock);
  }
  // One source serves all nine passes: they write alpha 1, where dividing by alpha changes
  // nothing, and the first may be given translucent input.
  const auto one = [](const char* expression) {
    return pass(plainSource, std::string("  fragColor = vec4(") + expression + ", 1.0);\n");
  };
  // The order must stay the same as in the fused list above; a stage added or moved in one has to
  // be added or moved in the other.
  return makePasses(
      {
          one("colourAdjust(source(v), uBrightness1, uSaturation1, uGamma1)"),
          one("addNoise(source(v), v)"),
          one("scanlineOf(v)"),
          one("phosphor(source(v), v)"),
          one("bloomOf(v)"),
          one("vignette(source(v), v)"),
          one("curvatureOf(v)"),
          one("raiseBlack(source(v))"),
          one("colourAdjust(source(v), uBrightness2, uSaturation2, uGamma2)"),
      },
      parameters, clock);
}

// An empty list means no filtering. The upscale is fixed into the uniforms when the passes are
// built, so a different upscale needs a new chain.
Filters crtFilters(const DisplaySettings& displaySettings, double upscale, CrtClock clock) {
  if (!displaySettings.crtFilter) {
    return {};
  }
  return crtPasses(crtParameters(upscale), true, std::move(clock));
}

// Uses the same parameters and stages as crtFilters, with one stage to a pass.
Filters unfusedCrtFilters(const DisplaySettings& displaySettings, double upscale, CrtClock clock) {
  if (!displaySettings.crtFilter) {
    return {};
  }
  return crtPasses(crtParameters(upscale), false, std::move(clock));
}

void refreshCrtFilters(const Filters& filters) {
  for (const auto& f : filters) {
    // The list may hold other kinds of filter; the cast gives null for those, and for an empty
    // pointer, and they are passed over. The list is const but the passes it points to are not, so
    // their uniforms can be updated in place.
    if (auto* crt = dynamic_cast<CrtPass*>(f.get())) {
      crt->refresh();
    }
  }
}

} // namespace vrw::render
