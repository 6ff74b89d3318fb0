/*
 * Turns a scene into OpenGL calls and manages the GPU objects behind them. A render call has
 * FrameBuilder fill one shared command list, then execute() uploads its vertices and indices and
 * replays the commands in order against a stack of targets. Textures upload on first use, and
 * temporary targets come from a pool that outlives the frame. The caches of the bound texture and
 * current program must match the real GL state, so code that binds behind their back updates them.
 * An epoch number, raised when a lost context is restored, tells current GPU names from stale
 * ones.
 */
#include "gfx/renderer.hpp"

#include "core/error.hpp"
#include "gfx/filter.hpp"

#include <algorithm>
#include <epoxy/gl.h>
#include <map>
#include <unordered_map>

namespace vrw::gfx {

using core::Error;

namespace {

// uProjection packs a scale in xy and an offset in zw, which is all that an axis-aligned mapping
// from target pixels to clip space needs.
constexpr const char* spriteVertex = R"(#version 330 core
layout(location = 0) in vec2 aPosition;
layout(location = 1) in vec2 aUv;
layout(location = 2) in vec4 aColour;
uniform vec4 uProjection;
out vec2 vUv;
out vec4 vColour;
void main() {
  vUv = aUv;
  vColour = aColour;
  gl_Position = vec4(aPosition * uProjection.xy + uProjection.zw, 0.0, 1.0);
}
)";

constexpr const char* spriteFragment = R"(#version 330 core
in vec2 vUv;
in vec4 vColour;
uniform sampler2D uSampler;
out vec4 fragColor;
void main() { fragColor = texture(uSampler, vUv) * vColour; }
)";

// Textures clamp at their edges and the tile may be a part of a larger texture, so the repeat is
// done here with fract. With a frame starting at u 0.5 and 0.25 wide, vUv.x = 2.25 samples 0.5 +
// 0.25 * 0.25 = 0.5625.
constexpr const char* tilingFragment = R"(#version 330 core
in vec2 vUv;
in vec4 vColour;
uniform sampler2D uSampler;
uniform vec4 uFrame;
out vec4 fragColor;
void main() { fragColor = texture(uSampler, uFrame.xy + fract(vUv) * uFrame.zw) * vColour; }
)";

// Stretches a unit square over uDestRect, while uInputScale keeps sampling inside the used part of
// an input texture that is larger than the picture in it.
constexpr const char* passVertex = R"(#version 330 core
layout(location = 0) in vec2 aUnit;
uniform vec4 uProjection;
uniform vec4 uDestRect;
uniform vec2 uInputScale;
out vec2 vTextureCoord;
void main() {
  vTextureCoord = aUnit * uInputScale;
  vec2 p = uDestRect.xy + aUnit * uDestRect.zw;
  gl_Position = vec4(p * uProjection.xy + uProjection.zw, 0.0, 1.0);
}
)";

// Put in front of filter and mask sources, which therefore must not repeat the version line or
// these declarations. The closing #line restarts the numbering so that compile errors point into
// the filter's own text.
constexpr const char* passPreamble = R"(#version 330 core
in vec2 vTextureCoord;
out vec4 fragColor;
uniform sampler2D uSampler;
uniform vec4 uInputSize;
uniform vec4 uInputClamp;
uniform vec4 uOutputFrame;
#line 1
)";

// Only the mask's red channel counts. Both textures are read at the same coordinate, so the two
// temporary targets must share a pooled size and cover the same area.
constexpr const char* maskFragment = R"(uniform sampler2D uMask;
void main() { fragColor = texture(uSampler, vTextureCoord) * texture(uMask, vTextureCoord).r; }
)";

// Temporary targets are rounded up so that bounds that wobble by a pixel reuse one texture.
constexpr int poolGranularity = 64;
// Upper limit on idle pooled targets once a frame has finished.
constexpr std::size_t poolKeep = 12;

struct Program {
  GLuint id = 0;
  GLint projection = -1;
  std::unordered_map<std::string, GLint> locations;

  // Remembers -1 for names the program lacks as well, so a missing uniform costs one lookup; the
  // glUniform calls ignore location -1.
  GLint at(const std::string& name) {
    auto it = locations.find(name);
    if (it != locations.end()) {
      return it->second;
    }
    GLint l = glGetUniformLocation(id, name.c_str());
    locations.emplace(name, l);
    return l;
  }
};

GLuint compileShader(GLenum type, const std::string& source, const std::string& what) {
  GLuint shader = glCreateShader(type);
  const char* text = source.c_str();
  glShaderSource(shader, 1, &text, nullptr);
  glCompileShader(shader);
  GLint ok = 0;
  glGetShaderiv(shader, GL_COMPILE_STATUS, &ok);
  if (ok == 0) {
    char log[4096];
    GLsizei n = 0;
    glGetShaderInfoLog(shader, sizeof log, &n, log);
    // The log has to be read before the shader is deleted, and the shader deleted before the
    // throw, as nothing else holds its name.
    glDeleteShader(shader);
    throw Error("cannot compile the " + what + " program: " + std::string(log, n));
  }
  return shader;
}

Program linkProgram(const std::string& vertex, const std::string& fragment,
                    const std::string& what) {
  GLuint vs = compileShader(GL_VERTEX_SHADER, vertex, what);
  GLuint fs = 0;
  try {
    fs = compileShader(GL_FRAGMENT_SHADER, fragment, what);
  } catch (...) {
    // The vertex shader has compiled by now and would leak if the fragment shader's error simply
    // passed through.
    glDeleteShader(vs);
    throw;
  }
  Program p;
  p.id = glCreateProgram();
  glAttachShader(p.id, vs);
  glAttachShader(p.id, fs);
  glLinkProgram(p.id);
  // The program keeps attached shaders alive, so deleting them here only marks them to go when the
  // program goes.
  glDeleteShader(vs);
  glDeleteShader(fs);
  GLint ok = 0;
  glGetProgramiv(p.id, GL_LINK_STATUS, &ok);
  if (ok == 0) {
    char log[4096];
    GLsizei n = 0;
    glGetProgramInfoLog(p.id, sizeof log, &n, log);
    glDeleteProgram(p.id);
    throw Error("cannot link the " + what + " program: " + std::string(log, n));
  }
  p.projection = glGetUniformLocation(p.id, "uProjection");
  // glUniform1i acts on the program in use, so the new program is made current first. It stays
  // current on return, and callers must record that in currentProgram or use() would trust an
  // outdated value.
  glUseProgram(p.id);
  glUniform1i(glGetUniformLocation(p.id, "uSampler"), 0);
  return p;
}

// Plain GL names without a destructor: whoever drops one must delete both objects. The size is the
// rounded one, not the area in use, and texture 0 marks an empty slot.
struct PooledTarget {
  GLuint texture = 0;
  GLuint framebuffer = 0;
  int width = 0;
  int height = 0;
};

// One level of the target stack. Framebuffer 0 is the screen, and rect gives the region in scene
// pixels that the viewport shows.
struct ActiveTarget {
  GLuint framebuffer = 0;
  Rect rect;
  int viewportWidth = 0;
  int viewportHeight = 0;
  bool screen = false;
  // Cleared to transparent and not drawn on yet: blending onto it would give the source back.
  bool fresh = false;
  std::array<float, 4> projection{};
};

// May run in the middle of a frame, when a draw or a filter first meets a render texture, so it
// puts the previous framebuffer binding back even on failure. The clear is needed because a
// texture created without pixels has undefined contents.
GLuint makeFramebuffer(GLuint texture) {
  GLint previous = 0;
  glGetIntegerv(GL_FRAMEBUFFER_BINDING, &previous);
  GLuint fb = 0;
  glGenFramebuffers(1, &fb);
  glBindFramebuffer(GL_FRAMEBUFFER, fb);
  glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, texture, 0);
  GLenum status = glCheckFramebufferStatus(GL_FRAMEBUFFER);
  if (status == GL_FRAMEBUFFER_COMPLETE) {
    glClearColor(0, 0, 0, 0);
    glClear(GL_COLOR_BUFFER_BIT);
  }
  glBindFramebuffer(GL_FRAMEBUFFER, static_cast<GLuint>(previous));
  if (status != GL_FRAMEBUFFER_COMPLETE) {
    glDeleteFramebuffers(1, &fb);
    throw Error("cannot make a render target (framebuffer status " + std::to_string(status) + ")");
  }
  return fb;
}

// Binds the new texture on the active unit without touching the cache, so callers that go on to
// draw store the result in boundTexture. Null pixels allocate storage only.
GLuint makeTexture(int width, int height, const void* pixels) {
  GLuint t = 0;
  glGenTextures(1, &t);
  glBindTexture(GL_TEXTURE_2D, t);
  // The default minifying filter expects mipmaps, and a texture with only level 0 would then be
  // incomplete and sample as black.
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, 0);
  glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, width, height, 0, GL_RGBA, GL_UNSIGNED_BYTE, pixels);
  return t;
}

// Straight alpha back from the premultiplied pixels the GPU keeps.
void unpremultiply(Image& image) {
  for (std::size_t i = 0; i < image.pixels.size(); i += 4) {
    unsigned a = image.pixels[i + 3];
    // Alpha 0 would divide by zero, and alpha 255 leaves the colours as they are.
    if (a == 0 || a == 255) {
      continue;
    }
    for (std::size_t c = 0; c < 3; ++c) {
      // Adding a / 2 rounds to nearest: a channel of 64 at alpha 128 gives (16320 + 64) / 128 =
      // 128. The min covers channels larger than their alpha, as additive results can be, which
      // would otherwise wrap in eight bits.
      image.pixels[i + c] =
          static_cast<std::uint8_t>(std::min(255u, (image.pixels[i + c] * 255u + a / 2) / a));
    }
  }
}

} // namespace

struct Renderer::Impl {
  RendererOptions options;
  int logicalWidth = 800, logicalHeight = 600, pixelWidth = 800, pixelHeight = 600;
  bool lost = false;
  // Number of the current context. A source whose gpu.epoch differs holds names from an earlier
  // one, which must be neither used nor deleted.
  std::uint64_t epoch = 1;
  // Shared with each uploaded source, so names queued there can wait until collectGarbage()
  // deletes them with the context in use.
  std::shared_ptr<GpuGarbage> garbage = std::make_shared<GpuGarbage>();
  // Weak references let releaseGpu() reach uploaded sources without keeping them alive.
  std::vector<std::weak_ptr<TextureSource>> tracked;
  std::size_t trackedPruneAt = 64;
  GLuint vao = 0, vbo = 0, ibo = 0, quadVao = 0, quadVbo = 0;
  Program sprite, tiling, mask;
  std::map<std::string, Program, std::less<>> filterPrograms;
  std::shared_ptr<TextureSource> white = TextureSource::fromImage(Image(1, 1, 0xFFFFFFFF));
  std::vector<PooledTarget> freeTargets;
  // Temporary targets held by the running frame, indexed by a command's slot and maskSlot.
  std::vector<PooledTarget> slots;
  std::vector<ActiveTarget> targets;
  // Texture on unit 0 only; the other units are not cached.
  GLuint boundTexture = 0;
  GLuint currentProgram = 0;
  RenderList list;
  RenderStats stats;
  struct Listener {
    int id;
    ContextEvent event;
    std::function<void()> fn;
  };
  std::vector<Listener> listeners;
  int nextListener = 1;

  void createGpu();
  void releaseGpu();
  void collectGarbage();
  void ensureTexture(TextureSource& source);
  void bindTexture(GLuint unit, GLuint texture);
  void use(Program& p);
  PooledTarget acquire(int width, int height);
  void bindTarget(const ActiveTarget& t);
  void execute();
  void runPass(Program& p, const Command& c, const PooledTarget& input);
  void setUniforms(Program& p, const Filter& f);
  Program& filterProgram(const std::string& source);
  Program& tilingProgram();
  Program& maskProgram();
  void notify(ContextEvent e);
  void render(const Container& node, const Matrix& root, const BuildTarget& target);
};

// Needs a current context and leaves the lazily built programs at id 0, which is how their getters
// know to link them.
void Renderer::Impl::createGpu() {
  sprite = linkProgram(spriteVertex, spriteFragment, "sprite");
  // The others compile on first use: a fresh install's first frame waits for each compile.
  currentProgram = sprite.id;

  glGenVertexArrays(1, &vao);
  glBindVertexArray(vao);
  glGenBuffers(1, &vbo);
  glGenBuffers(1, &ibo);
  glBindBuffer(GL_ARRAY_BUFFER, vbo);
  // The index buffer binding belongs to the vertex array, so vao must already be bound. The
  // attribute pointers below likewise capture the vertex buffer bound at that moment, and
  // execute() can later refill both buffers without setting them up again.
  glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, ibo);
  glEnableVertexAttribArray(0);
  glEnableVertexAttribArray(1);
  glEnableVertexAttribArray(2);
  glVertexAttribPointer(0, 2, GL_FLOAT, GL_FALSE, sizeof(Vertex),
                        reinterpret_cast<void*>(offsetof(Vertex, x)));
  glVertexAttribPointer(1, 2, GL_FLOAT, GL_FALSE, sizeof(Vertex),
                        reinterpret_cast<void*>(offsetof(Vertex, u)));
  // Normalised bytes: the colour's first byte in memory becomes red and the fourth alpha, each
  // scaled to 0..1.
  glVertexAttribPointer(2, 4, GL_UNSIGNED_BYTE, GL_TRUE, sizeof(Vertex),
                        reinterpret_cast<void*>(offsetof(Vertex, colour)));

  // Corner order for a triangle strip: top-left, top-right, bottom-left, bottom-right.
  const float unit[] = {0, 0, 1, 0, 0, 1, 1, 1};
  glGenVertexArrays(1, &quadVao);
  glBindVertexArray(quadVao);
  glGenBuffers(1, &quadVbo);
  glBindBuffer(GL_ARRAY_BUFFER, quadVbo);
  glBufferData(GL_ARRAY_BUFFER, sizeof unit, unit, GL_STATIC_DRAW);
  glEnableVertexAttribArray(0);
  glVertexAttribPointer(0, 2, GL_FLOAT, GL_FALSE, 2 * sizeof(float), nullptr);
  glBindVertexArray(0);
}

// Must run while the context is still usable. GL ignores deletion of name 0, so programs that were
// never linked need no check.
void Renderer::Impl::releaseGpu() {
  for (auto& weak : tracked) {
    if (auto s = weak.lock()) {
      if (s->gpu.epoch == epoch) {
        glDeleteTextures(1, &s->gpu.texture);
        if (s->gpu.framebuffer != 0) {
          glDeleteFramebuffers(1, &s->gpu.framebuffer);
        }
      }
      // Clears the source's record even when its names were stale, so that its next use uploads it
      // afresh.
      s->gpu = GpuTexture{};
    }
  }
  tracked.clear();
  collectGarbage();
  for (auto* pool : {&freeTargets, &slots}) {
    for (auto& t : *pool) {
      glDeleteFramebuffers(1, &t.framebuffer);
      glDeleteTextures(1, &t.texture);
    }
    pool->clear();
  }
  for (auto* p : {&sprite, &tiling, &mask}) {
    glDeleteProgram(p->id);
    *p = Program{};
  }
  for (auto& [source, p] : filterPrograms) {
    glDeleteProgram(p.id);
  }
  filterPrograms.clear();
  glDeleteBuffers(1, &vbo);
  glDeleteBuffers(1, &ibo);
  glDeleteBuffers(1, &quadVbo);
  glDeleteVertexArrays(1, &vao);
  glDeleteVertexArrays(1, &quadVao);
  vao = vbo = ibo = quadVao = quadVbo = 0;
  boundTexture = 0;
  currentProgram = 0;
}

void Renderer::Impl::collectGarbage() {
  if (!garbage->textures.empty()) {
    glDeleteTextures(static_cast<GLsizei>(garbage->textures.size()), garbage->textures.data());
    garbage->textures.clear();
  }
  if (!garbage->framebuffers.empty()) {
    glDeleteFramebuffers(static_cast<GLsizei>(garbage->framebuffers.size()),
                         garbage->framebuffers.data());
    garbage->framebuffers.clear();
  }
  // Pruning only past a threshold that then doubles keeps its cost small per upload. With 65
  // entries of which 40 are alive, the list shrinks to 40 and the next prune waits until it
  // exceeds 80.
  if (tracked.size() > trackedPruneAt) {
    std::erase_if(tracked, [](const auto& w) { return w.expired(); });
    trackedPruneAt = std::max<std::size_t>(64, tracked.size() * 2);
  }
}

// Makes the source usable in the current context, creating its texture on first use or after a
// restore and re-uploading in place when its version has moved on. Render targets skip the version
// check, since their picture is made on the GPU. May change the texture on unit 0, so callers bind
// what they sample afterwards.
void Renderer::Impl::ensureTexture(TextureSource& source) {
  if (source.gpu.epoch != epoch || source.gpu.texture == 0) {
    source.gpu = GpuTexture{};
    const void* pixels = source.isRenderTarget() ? nullptr : source.premultipliedPixels().data();
    source.gpu.texture = makeTexture(source.width(), source.height(), pixels);
    boundTexture = source.gpu.texture;
    source.gpu.epoch = epoch;
    source.gpu.version = source.version();
    source.gpu.garbage = garbage;
    // weak_from_this() yields a usable reference only for sources owned by a shared_ptr.
    tracked.push_back(source.weak_from_this());
    if (source.isRenderTarget()) {
      source.gpu.framebuffer = makeFramebuffer(source.gpu.texture);
    }
    return;
  }
  if (!source.isRenderTarget() && source.gpu.version != source.version()) {
    bindTexture(0, source.gpu.texture);
    glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, source.width(), source.height(), GL_RGBA,
                    GL_UNSIGNED_BYTE, source.premultipliedPixels().data());
    source.gpu.version = source.version();
  }
}

// Leaves unit 0 active on return. makeTexture() and the uploads rely on that, because
// glBindTexture acts on the active unit.
void Renderer::Impl::bindTexture(GLuint unit, GLuint texture) {
  if (unit == 0 && boundTexture == texture) {
    return;
  }
  glActiveTexture(GL_TEXTURE0 + unit);
  glBindTexture(GL_TEXTURE_2D, texture);
  if (unit == 0) {
    boundTexture = texture;
  } else {
    glActiveTexture(GL_TEXTURE0);
  }
}

void Renderer::Impl::use(Program& p) {
  if (currentProgram != p.id) {
    glUseProgram(p.id);
    currentProgram = p.id;
  }
  // Sent even when the program is unchanged: uniforms belong to a program, and the target may have
  // changed since it last ran. Needs a non-empty target stack.
  glUniform4fv(p.projection, 1, targets.back().projection.data());
}

PooledTarget Renderer::Impl::acquire(int width, int height) {
  // Rounds up to the next multiple of 64, so 65 becomes 128 while 64 stays 64. Only an exact match
  // of the rounded size is reused, and its old pixels are still in it.
  int w = (width + poolGranularity - 1) / poolGranularity * poolGranularity;
  int h = (height + poolGranularity - 1) / poolGranularity * poolGranularity;
  auto it = std::find_if(freeTargets.begin(), freeTargets.end(),
                         [&](const PooledTarget& t) { return t.width == w && t.height == h; });
  if (it != freeTargets.end()) {
    PooledTarget t = *it;
    freeTargets.erase(it);
    return t;
  }
  PooledTarget t;
  t.width = w;
  t.height = h;
  t.texture = makeTexture(w, h, nullptr);
  boundTexture = t.texture;
  t.framebuffer = makeFramebuffer(t.texture);
  return t;
}

void Renderer::Impl::bindTarget(const ActiveTarget& t) {
  glBindFramebuffer(GL_FRAMEBUFFER, t.framebuffer);
  glViewport(0, 0, t.viewportWidth, t.viewportHeight);
}

// Keyed by the whole source text, so filters with equal source share one program. If linking
// throws, nothing is inserted and the next use tries again. Map nodes do not move, so the returned
// reference survives later insertions.
Program& Renderer::Impl::filterProgram(const std::string& source) {
  auto it = filterPrograms.find(source);
  if (it == filterPrograms.end()) {
    it = filterPrograms.emplace(source, linkProgram(passVertex, passPreamble + source, "filter"))
             .first;
    currentProgram = it->second.id;
  }
  return it->second;
}

Program& Renderer::Impl::tilingProgram() {
  if (tiling.id == 0) {
    tiling = linkProgram(spriteVertex, tilingFragment, "tiling");
    currentProgram = tiling.id;
  }
  return tiling;
}

Program& Renderer::Impl::maskProgram() {
  if (mask.id == 0) {
    mask = linkProgram(passVertex, std::string(passPreamble) + maskFragment, "mask");
    // Works because linkProgram() left the new program current; the mask stays on unit 1 for the
    // program's lifetime.
    glUniform1i(mask.at("uMask"), 1);
    currentProgram = mask.id;
  }
  return mask;
}

// Expects p to be in use. Shared programs keep their uniform values between passes, so the
// filter's values are sent again each time.
void Renderer::Impl::setUniforms(Program& p, const Filter& f) {
  // Unit 0 is reserved for the pass's input.
  GLuint unit = 1;
  for (const auto& [name, value] : f.uniforms) {
    GLint l = p.at(name);
    // Skipping unknown names also avoids uploading a texture the shader would not sample.
    if (l < 0) {
      continue;
    }
    std::visit(
        [&](const auto& v) {
          using T = std::decay_t<decltype(v)>;
          if constexpr (std::is_same_v<T, double>) {
            glUniform1f(l, static_cast<float>(v));
          } else if constexpr (std::is_same_v<T, int>) {
            glUniform1i(l, v);
          } else if constexpr (std::is_same_v<T, Vec2>) {
            glUniform2f(l, static_cast<float>(v.x), static_cast<float>(v.y));
          } else if constexpr (std::is_same_v<T, std::array<double, 3>>) {
            glUniform3f(l, static_cast<float>(v[0]), static_cast<float>(v[1]),
                        static_cast<float>(v[2]));
          } else if constexpr (std::is_same_v<T, std::array<double, 4>>) {
            glUniform4f(l, static_cast<float>(v[0]), static_cast<float>(v[1]),
                        static_cast<float>(v[2]), static_cast<float>(v[3]));
          } else if constexpr (std::is_same_v<T, std::vector<double>>) {
            std::vector<float> fv(v.begin(), v.end());
            glUniform1fv(l, static_cast<GLsizei>(fv.size()), fv.data());
          } else if constexpr (std::is_same_v<T, Texture>) {
            if (v.valid()) {
              // A first upload binds on unit 0, which is why runPass() binds the pass's input only
              // after the uniforms are set.
              ensureTexture(*v.source());
              bindTexture(unit, v.source()->gpu.texture);
              glUniform1i(l, static_cast<GLint>(unit));
              ++unit;
            }
          }
        },
        value);
  }
}

// Draws the used corner of a pooled texture at the command's rect on the current target, for
// filters and masks alike.
void Renderer::Impl::runPass(Program& p, const Command& c, const PooledTarget& input) {
  use(p);
  const ActiveTarget& out = targets.back();
  auto fw = static_cast<float>(c.rect.width), fh = static_cast<float>(c.rect.height);
  auto iw = static_cast<float>(input.width), ih = static_cast<float>(input.height);
  glUniform4f(p.at("uDestRect"), static_cast<float>(c.rect.x), static_cast<float>(c.rect.y), fw,
              fh);
  // A 100 by 50 picture in a 128 by 64 texture gives a scale of 0.78125 on both axes, so sampling
  // stops where the picture does.
  glUniform2f(p.at("uInputScale"), fw / iw, fh / ih);
  glUniform4f(p.at("uInputSize"), iw, ih, 1 / iw, 1 / ih);
  glUniform4f(p.at("uInputClamp"), 0, 0, fw / iw, fh / ih);
  // Position relative to the target's own corner, unlike uDestRect, which stays in scene pixels
  // for the projection.
  glUniform4f(p.at("uOutputFrame"), static_cast<float>(c.rect.x - out.rect.x),
              static_cast<float>(c.rect.y - out.rect.y), fw, fh);
  bindTexture(0, input.texture);
  // A pass that is the first thing on a cleared target simply replaces it; blending there only
  // costs the software rasterisers a read of every pixel.
  const bool replace = out.fresh;
  if (replace) {
    glDisable(GL_BLEND);
  }
  glBindVertexArray(quadVao);
  glDrawArrays(GL_TRIANGLE_STRIP, 0, 4);
  // execute() expects its own vertex array, and with it the index buffer, to be bound for the next
  // glDrawElements.
  glBindVertexArray(vao);
  if (replace) {
    glEnable(GL_BLEND);
  }
  targets.back().fresh = false;
}

void Renderer::Impl::execute() {
  // Deleted names can be handed out again by GL, so this comes before the caches are reset below.
  collectGarbage();
  glBindVertexArray(vao);
  glBindBuffer(GL_ARRAY_BUFFER, vbo);
  glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(list.vertices.size() * sizeof(Vertex)),
               list.vertices.data(), GL_STREAM_DRAW);
  glBufferData(GL_ELEMENT_ARRAY_BUFFER,
               static_cast<GLsizeiptr>(list.indices.size() * sizeof(std::uint32_t)),
               list.indices.data(), GL_STREAM_DRAW);
  glDisable(GL_DEPTH_TEST);
  glDisable(GL_CULL_FACE);
  glDisable(GL_SCISSOR_TEST);
  glEnable(GL_BLEND);
  // Blending for premultiplied colour: the source is added as it is and only the destination is
  // scaled, by one minus the source alpha.
  glBlendFunc(GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
  glActiveTexture(GL_TEXTURE0);
  // GL state may have changed between frames, so zero forces the first bind and the first
  // glUseProgram to happen.
  boundTexture = 0;
  currentProgram = 0;
  // Targets still held by a frame that failed half-way go back to the pool.
  for (auto& slot : slots) {
    if (slot.texture != 0) {
      freeTargets.push_back(slot);
    }
  }
  slots.assign(static_cast<std::size_t>(list.tempSlots), PooledTarget{});
  targets.clear();

  for (const Command& c : list.commands) {
    switch (c.type) {
    // Acquiring or creating the target can bind other textures and framebuffers, so the new target
    // is bound last.
    case CommandType::pushTarget: {
      ActiveTarget t;
      t.rect = c.rect;
      if (c.target == TargetKind::screen) {
        t.screen = true;
        t.viewportWidth = pixelWidth;
        t.viewportHeight = pixelHeight;
      } else if (c.target == TargetKind::texture) {
        ensureTexture(*c.texture);
        t.framebuffer = c.texture->gpu.framebuffer;
        t.viewportWidth = c.texture->width();
        t.viewportHeight = c.texture->height();
      } else {
        auto& slot = slots[static_cast<std::size_t>(c.slot)];
        slot = acquire(static_cast<int>(c.rect.width), static_cast<int>(c.rect.height));
        t.framebuffer = slot.framebuffer;
        t.viewportWidth = static_cast<int>(c.rect.width);
        t.viewportHeight = static_cast<int>(c.rect.height);
      }
      auto w = static_cast<float>(c.rect.width), h = static_cast<float>(c.rect.height);
      auto x = static_cast<float>(c.rect.x), y = static_cast<float>(c.rect.y);
      // The screen's rows run bottom-up; textures keep row 0 at the top of the picture.
      t.projection = t.screen ? std::array<float, 4>{2 / w, -2 / h, -1 - 2 * x / w, 1 + 2 * y / h}
                              : std::array<float, 4>{2 / w, 2 / h, -1 - 2 * x / w, -1 - 2 * y / h};
      t.fresh = c.clear && c.clearAlpha == 0 && c.target == TargetKind::temp;
      targets.push_back(t);
      bindTarget(t);
      if (c.clear) {
        Rgb rgb = Rgb::of(c.clearColour);
        auto a = static_cast<float>(c.clearAlpha);
        // Targets hold premultiplied colour, so the clear colour is multiplied by its alpha too.
        glClearColor(static_cast<float>(rgb.r) * a, static_cast<float>(rgb.g) * a,
                     static_cast<float>(rgb.b) * a, a);
        // A clear ignores the viewport, so the rounded-up margin of a pooled target also loses
        // what an earlier use left there.
        glClear(GL_COLOR_BUFFER_BIT);
      }
      break;
    }
    case CommandType::popTarget:
      targets.pop_back();
      if (!targets.empty()) {
        // Restores only the framebuffer and viewport; the parent's projection reaches the shader
        // through the next use(), and its fresh flag is still on the stack.
        bindTarget(targets.back());
      }
      break;
    case CommandType::draw:
    case CommandType::drawTiling: {
      targets.back().fresh = false;
      ensureTexture(*c.texture);
      Program& p = c.type == CommandType::draw ? sprite : tilingProgram();
      use(p);
      if (c.type == CommandType::drawTiling) {
        glUniform4fv(p.at("uFrame"), 1, c.frame.data());
      }
      bindTexture(0, c.texture->gpu.texture);
      // The last argument is a byte offset into the bound index buffer: firstIndex 6 means byte
      // 24.
      glDrawElements(GL_TRIANGLES, static_cast<GLsizei>(c.indexCount), GL_UNSIGNED_INT,
                     reinterpret_cast<void*>(c.firstIndex * sizeof(std::uint32_t)));
      break;
    }
    case CommandType::filter: {
      Program& p = filterProgram(c.filter->fragmentSource());
      use(p);
      setUniforms(p, *c.filter);
      runPass(p, c, slots[static_cast<std::size_t>(c.slot)]);
      break;
    }
    case CommandType::mask:
      use(maskProgram());
      bindTexture(1, slots[static_cast<std::size_t>(c.maskSlot)].texture);
      runPass(mask, c, slots[static_cast<std::size_t>(c.slot)]);
      break;
    case CommandType::releaseTemp: {
      auto& slot = slots[static_cast<std::size_t>(c.slot)];
      // Back in the pool at once, so a later pushTarget in the same frame can reuse it; GL runs
      // the commands in order, so earlier reads are unaffected. Emptying the slot stops the next
      // frame from returning it twice.
      freeTargets.push_back(slot);
      slot = PooledTarget{};
      break;
    }
    }
  }
  // Returned targets join at the back, so the front holds those idle the longest.
  while (freeTargets.size() > poolKeep) {
    glDeleteFramebuffers(1, &freeTargets.front().framebuffer);
    glDeleteTextures(1, &freeTargets.front().texture);
    freeTargets.erase(freeTargets.begin());
  }
  glBindFramebuffer(GL_FRAMEBUFFER, 0);
}

void Renderer::Impl::notify(ContextEvent e) {
  // Iterating over a copy lets a listener add or remove listeners. One removed during the round is
  // still called, and one added waits for the next event.
  auto copy = listeners;
  for (const auto& l : copy) {
    if (l.event == e) {
      l.fn();
    }
  }
}

void Renderer::Impl::render(const Container& node, const Matrix& root, const BuildTarget& target) {
  // Reset first, so a call on a lost context, or one that throws, reports zeros instead of the
  // previous frame.
  stats = RenderStats{};
  if (lost) {
    return;
  }
  list.clear();
  FrameBuilder builder(list, *white, options.roundPixels);
  builder.build(node, root, target);
  execute();
  stats = summarise(list);
}

Renderer::Renderer(RendererOptions options) : impl_(std::make_unique<Impl>()) {
  // epoxy encodes the version as ten times the major plus the minor number, so 3.3 is 33, and a
  // 3.1 context is reported as "3.1".
  if (!epoxy_is_desktop_gl() || epoxy_gl_version() < 33) {
    int v = epoxy_gl_version();
    throw Error("OpenGL 3.3 or newer is needed; this context offers " + std::to_string(v / 10) +
                "." + std::to_string(v % 10));
  }
  impl_->options = options;
  impl_->createGpu();
}

Renderer::~Renderer() {
  if (!impl_->lost) {
    impl_->releaseGpu();
  }
}

// The lower limit of 1 keeps resolution() and the screen projection from dividing by zero, for
// example with a minimised window.
void Renderer::resize(int logicalWidth, int logicalHeight, int pixelWidth, int pixelHeight) {
  impl_->logicalWidth = std::max(1, logicalWidth);
  impl_->logicalHeight = std::max(1, logicalHeight);
  impl_->pixelWidth = std::max(1, pixelWidth);
  impl_->pixelHeight = std::max(1, pixelHeight);
}

int Renderer::width() const { return impl_->logicalWidth; }
int Renderer::height() const { return impl_->logicalHeight; }
// Device pixels per logical pixel, taken from the widths alone and used for both axes: 1600 over
// 800 gives 2.
double Renderer::resolution() const {
  return static_cast<double>(impl_->pixelWidth) / impl_->logicalWidth;
}
void Renderer::setBackground(Colour colour) { impl_->options.background = colour; }

// The scene is laid out in logical pixels and the target in device pixels; the root scaling joins
// the two.
void Renderer::render(const Container& stage) {
  double res = resolution();
  BuildTarget target;
  target.kind = TargetKind::screen;
  target.rect = {0, 0, static_cast<double>(impl_->pixelWidth),
                 static_cast<double>(impl_->pixelHeight)};
  target.clearColour = impl_->options.background;
  target.clearAlpha = 1;
  impl_->render(stage, Matrix::scaling(res, res), target);
}

// Works in the texture's own pixels, so the screen's resolution plays no part.
void Renderer::render(const Container& node, RenderTexture& texture, const RenderOptions& options) {
  BuildTarget target;
  target.kind = TargetKind::texture;
  target.texture = texture.source().get();
  target.rect = {0, 0, static_cast<double>(texture.width()), static_cast<double>(texture.height())};
  target.clear = options.clear;
  target.clearColour = options.clearColour;
  target.clearAlpha = options.clearAlpha;
  impl_->render(node, options.transform, target);
}

void Renderer::finish() { glFinish(); }

Image Renderer::readScreen() {
  if (impl_->lost) {
    throw Error("cannot read the screen: the graphics context is lost");
  }
  Image image(impl_->pixelWidth, impl_->pixelHeight);
  glBindFramebuffer(GL_FRAMEBUFFER, 0);
  glPixelStorei(GL_PACK_ALIGNMENT, 4);
  glReadPixels(0, 0, image.width, image.height, GL_RGBA, GL_UNSIGNED_BYTE, image.pixels.data());
  std::vector<std::uint8_t> row(static_cast<std::size_t>(image.width) * 4);
  // glReadPixels returns the bottom row first, so rows are swapped in pairs. With a height of 5,
  // two swaps are made and the middle row stays.
  for (int y = 0; y < image.height / 2; ++y) {
    std::uint8_t* a = image.row(y);
    std::uint8_t* b = image.row(image.height - 1 - y);
    std::copy(a, a + row.size(), row.data());
    std::copy(b, b + row.size(), a);
    std::copy(row.begin(), row.end(), b);
  }
  unpremultiply(image);
  return image;
}

Image Renderer::readPixels(const RenderTexture& target) {
  if (impl_->lost) {
    throw Error("cannot read a render texture: the graphics context is lost");
  }
  // Creates a texture that has not been drawn to yet, which then reads back as transparent.
  impl_->ensureTexture(*target.source());
  Image image(target.width(), target.height());
  glBindFramebuffer(GL_FRAMEBUFFER, target.source()->gpu.framebuffer);
  glPixelStorei(GL_PACK_ALIGNMENT, 4);
  // No row flip here: render textures already keep the top row first.
  glReadPixels(0, 0, image.width, image.height, GL_RGBA, GL_UNSIGNED_BYTE, image.pixels.data());
  glBindFramebuffer(GL_FRAMEBUFFER, 0);
  unpremultiply(image);
  return image;
}

const RenderStats& Renderer::lastStats() const { return impl_->stats; }

void Renderer::loseContext() {
  if (impl_->lost) {
    return;
  }
  // Releasing comes before the flag is set, and listeners run last, so they already see
  // contextLost() return true.
  impl_->releaseGpu();
  impl_->lost = true;
  impl_->notify(ContextEvent::lost);
}

void Renderer::restoreContext() {
  if (!impl_->lost) {
    return;
  }
  // Raised before anything is created, so sources uploaded earlier count as stale. The lost flag
  // falls only after createGpu() succeeds, so a failure leaves the renderer lost, and listeners
  // may already render.
  ++impl_->epoch;
  impl_->createGpu();
  impl_->lost = false;
  impl_->notify(ContextEvent::restored);
}

bool Renderer::contextLost() const { return impl_->lost; }

// Ids count upwards and are not reused, so a stale id cannot remove someone else's listener;
// removing an unknown id does nothing.
int Renderer::addContextListener(ContextEvent event, std::function<void()> listener) {
  int id = impl_->nextListener++;
  impl_->listeners.push_back({id, event, std::move(listener)});
  return id;
}

void Renderer::removeContextListener(int id) {
  std::erase_if(impl_->listeners, [id](const auto& l) { return l.id == id; });
}

} // namespace vrw::gfx
