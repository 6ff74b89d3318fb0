#pragma once

#include "gfx/geometry.hpp"
#include "image/image.hpp"

#include <cstdint>
#include <memory>
#include <vector>

namespace vrw::gfx {

using image::Image;

// GL names whose owners went away; the renderer deletes them while its context is current.
struct GpuGarbage {
  std::vector<unsigned> textures;
  std::vector<unsigned> framebuffers;
};

// The renderer's bookkeeping for one texture's GPU copy. `epoch` ties the names to one
// generation of the context, so after a context loss everything is re-created on first use.
struct GpuTexture {
  unsigned texture = 0;
  unsigned framebuffer = 0;
  std::uint64_t epoch = 0;
  std::uint64_t version = 0;
  std::weak_ptr<GpuGarbage> garbage;
};

// A picture on the GPU side: either pixels kept on the CPU too (so they survive a context
// loss) or a render target whose content lives only on the GPU.
class TextureSource : public std::enable_shared_from_this<TextureSource> {
public:
  // Pixels are premultiplied on the way in.
  static std::shared_ptr<TextureSource> fromImage(const Image& image);
  static std::shared_ptr<TextureSource> renderTarget(int width, int height);

  TextureSource(const TextureSource&) = delete;
  TextureSource& operator=(const TextureSource&) = delete;
  ~TextureSource();

  int width() const { return width_; }
  int height() const { return height_; }
  bool isRenderTarget() const { return renderTarget_; }
  const std::vector<std::uint8_t>& premultipliedPixels() const { return pixels_; }
  // New content of the same size, uploaded again before the next draw that uses it.
  void replacePixels(const Image& image);
  std::uint64_t version() const { return version_; }

  GpuTexture gpu;

private:
  TextureSource(int width, int height, bool renderTarget);

  int width_;
  int height_;
  bool renderTarget_;
  std::uint64_t version_ = 1;
  std::vector<std::uint8_t> pixels_;
};

// A rectangle of a texture source in its pixels: what sprites draw.
class Texture {
public:
  Texture() = default;
  explicit Texture(std::shared_ptr<TextureSource> source);
  Texture(std::shared_ptr<TextureSource> source, const Rect& frame);
  static Texture fromImage(const Image& image);

  // A sub-rectangle, given relative to this texture's own frame.
  Texture region(const Rect& r) const;

  bool valid() const { return source_ != nullptr; }
  double width() const { return frame_.width; }
  double height() const { return frame_.height; }
  const Rect& frame() const { return frame_; }
  const std::shared_ptr<TextureSource>& source() const { return source_; }
  friend bool operator==(const Texture&, const Texture&) = default;

private:
  std::shared_ptr<TextureSource> source_;
  Rect frame_;
};

// A texture the renderer can draw into, then sample like any other.
class RenderTexture {
public:
  RenderTexture(int width, int height);

  int width() const { return source_->width(); }
  int height() const { return source_->height(); }
  Texture texture() const { return Texture(source_); }
  const std::shared_ptr<TextureSource>& source() const { return source_; }

private:
  std::shared_ptr<TextureSource> source_;
};

} // namespace vrw::gfx
