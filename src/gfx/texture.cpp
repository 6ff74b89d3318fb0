/*
 * Turns pictures of four-byte pixels with alpha last into premultiplied pixels kept on the CPU,
 * and describes rectangles of them for drawing. The two factories check the size before a
 * TextureSource is built; a Texture then shares that source and adds a frame in its pixels. No GL
 * call is made here: replacePixels moves a version number on, and the destructor queues GL names
 * on a shared list.
 */
#include "gfx/texture.hpp"

#include "core/error.hpp"

#include <cstring>

namespace vrw::gfx {

namespace {

void checkSize(int width, int height) {
  if (width <= 0 || height <= 0 || width > 8192 || height > 8192) {
    throw core::Error("texture size out of range: " + std::to_string(width) + "x" +
                      std::to_string(height));
  }
}

// Adding 127 before the division rounds to the nearest value: channel 101 at alpha 128 gives 13055
// / 255 = 51, where plain division would give 50. The result cannot exceed alpha.
std::uint8_t premultiplied(unsigned channel, unsigned alpha) {
  return static_cast<std::uint8_t>((channel * alpha + 127) / 255);
}

// UI pictures are mostly fully opaque or fully clear pixels, which premultiply to themselves
// and to zero: only the edges between them need the arithmetic.
void premultiply(const Image& image, std::vector<std::uint8_t>& out) {
  const std::size_t size = image.pixels.size();
  out.resize(size);
  const std::uint8_t* in = image.pixels.data();
  std::uint8_t* to = out.data();
  for (std::size_t i = 0; i < size; i += 4) {
    const unsigned a = in[i + 3];
    if (a == 255) {
      std::memcpy(to + i, in + i, 4);
    } else if (a == 0) {
      std::memset(to + i, 0, 4);
    } else {
      to[i] = premultiplied(in[i], a);
      to[i + 1] = premultiplied(in[i + 1], a);
      to[i + 2] = premultiplied(in[i + 2], a);
      to[i + 3] = static_cast<std::uint8_t>(a);
    }
  }
}

} // namespace

TextureSource::TextureSource(int width, int height, bool renderTarget)
    : width_(width), height_(height), renderTarget_(renderTarget) {}

TextureSource::~TextureSource() {
  // The list is held weakly, so once it is gone the names are not queued anywhere. A name of 0
  // means nothing was created.
  if (auto garbage = gpu.garbage.lock()) {
    if (gpu.texture != 0) {
      garbage->textures.push_back(gpu.texture);
    }
    if (gpu.framebuffer != 0) {
      garbage->framebuffers.push_back(gpu.framebuffer);
    }
  }
}

std::shared_ptr<TextureSource> TextureSource::fromImage(const Image& image) {
  checkSize(image.width, image.height);
  if (image.pixels.size() != static_cast<std::size_t>(image.width) * image.height * 4) {
    throw core::Error("image pixel data does not match its size");
  }
  std::shared_ptr<TextureSource> source(new TextureSource(image.width, image.height, false));
  premultiply(image, source->pixels_);
  return source;
}

std::shared_ptr<TextureSource> TextureSource::renderTarget(int width, int height) {
  checkSize(width, height);
  return std::shared_ptr<TextureSource>(new TextureSource(width, height, true));
}

void TextureSource::replacePixels(const Image& image) {
  // A render target is refused because it has no CPU pixels to replace.
  if (renderTarget_ || image.width != width_ || image.height != height_ ||
      image.pixels.size() != pixels_.size()) {
    throw core::Error("replacement pixels must match the texture's size");
  }
  premultiply(image, pixels_);
  ++version_;
}

Texture::Texture(std::shared_ptr<TextureSource> source)
    : source_(std::move(source)), frame_{0, 0, static_cast<double>(source_->width()),
                                         static_cast<double>(source_->height())} {}

Texture::Texture(std::shared_ptr<TextureSource> source, const Rect& frame)
    : source_(std::move(source)), frame_(frame) {
  Rect whole{0, 0, static_cast<double>(source_->width()), static_cast<double>(source_->height())};
  // A frame that sticks out shrinks when intersected: in a source 100 wide, x 90 with width 20 is
  // cut to 10 and no longer equals itself. The source must not be null.
  if (frame.empty() || frame.intersected(whole) != frame) {
    throw core::Error("texture frame lies outside its source");
  }
}

Texture Texture::fromImage(const Image& image) { return Texture(TextureSource::fromImage(image)); }

Texture Texture::region(const Rect& r) const {
  // With this frame at (10, 20), a region at (5, 5) starts at (15, 25) in the source.
  return Texture(source_, {frame_.x + r.x, frame_.y + r.y, r.width, r.height});
}

RenderTexture::RenderTexture(int width, int height)
    : source_(TextureSource::renderTarget(width, height)) {}

} // namespace vrw::gfx
