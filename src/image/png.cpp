/*
 * Converts between PNG data and RGBA8 images with libpng. Decoding uses libpng's classic reader,
 * whose errors travel by longjmp: onError stores the message in ReadState, readPng cleans up and
 * returns false, and decodePng turns that into an exception. Encoding uses the simplified
 * png_image interface, which reports failure by return value. The file functions only add reading,
 * writing and the path in error messages.
 */
#include "image/png.hpp"

#include "core/error.hpp"

#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <png.h>

namespace vrw::image {

namespace {

// Limits each side, and so the pixel buffer to 16384 * 16384 * 4 bytes, which is 1 GiB.
constexpr png_uint_32 maxDimension = 16384;
constexpr std::size_t signatureSize = 8;

// Serves as both the I/O and the error pointer of libpng. The message is a fixed array so that
// nothing needs freeing when longjmp skips the rest of a function.
struct ReadState {
  const std::uint8_t* data;
  std::size_t size;
  std::size_t pos;
  char message[256];
};

void readBytes(png_structp png, png_bytep out, png_size_t n) {
  auto* s = static_cast<ReadState*>(png_get_io_ptr(png));
  // pos never passes size, so the subtraction cannot wrap; writing it as pos + n > size could
  // overflow for a huge n.
  if (n > s->size - s->pos) {
    png_error(png, "truncated PNG data");
  }
  std::memcpy(out, s->data + s->pos, n);
  s->pos += n;
}

// libpng does not expect its error handler to return, so this has to jump. Messages longer than
// 255 characters are cut.
[[noreturn]] void onError(png_structp png, png_const_charp message) {
  auto* s = static_cast<ReadState*>(png_get_error_ptr(png));
  std::snprintf(s->message, sizeof s->message, "%s", message);
  std::longjmp(png_jmpbuf(png), 1);
}

void onWarning(png_structp, png_const_charp) {}

// libpng reports errors by longjmp, so nothing here may own resources with destructors; the
// pixels go into an image owned by the caller.
bool readPng(ReadState* state, Image* out) {
  png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, state, onError, onWarning);
  if (!png) {
    std::snprintf(state->message, sizeof state->message, "out of memory");
    return false;
  }
  png_infop info = png_create_info_struct(png);
  // Changed after setjmp, so without volatile its value would be indeterminate once longjmp comes
  // back. png and info are set before setjmp and need no such care.
  png_bytep* volatile rows = nullptr;
  // Errors from here on land in this branch. rows may still be null, which free accepts.
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_read_struct(&png, &info, nullptr);
    std::free(rows);
    return false;
  }
  // Tested only after setjmp, because png_error needs a place to jump to.
  if (!info) {
    png_error(png, "out of memory");
  }
  png_set_user_limits(png, maxDimension, maxDimension);
  png_set_read_fn(png, state, readBytes);
  png_read_info(png, info);
  // These steps bring the different layouts to one: palettes, low bit depths and transparency
  // entries are expanded, 16-bit samples cut to 8, grey widened to RGB, and opaque alpha added
  // where there is none. png_read_update_info must follow them, so that the row size below
  // describes the converted rows.
  png_set_expand(png);
  png_set_strip_16(png);
  png_set_gray_to_rgb(png);
  png_set_add_alpha(png, 0xff, PNG_FILLER_AFTER);
  png_set_interlace_handling(png);
  png_read_update_info(png, info);
  const auto w = png_get_image_width(png, info);
  const auto h = png_get_image_height(png, info);
  if (png_get_rowbytes(png, info) != static_cast<png_size_t>(w) * 4) {
    png_error(png, "unsupported PNG pixel layout");
  }
  out->width = static_cast<int>(w);
  out->height = static_cast<int>(h);
  out->pixels.assign(static_cast<std::size_t>(w) * h * 4, 0);
  rows = static_cast<png_bytep*>(std::malloc(sizeof(png_bytep) * h));
  if (!rows) {
    png_error(png, "out of memory");
  }
  for (png_uint_32 y = 0; y < h; ++y) {
    // Each entry points into the caller's image, so libpng writes the pixels straight to their
    // final place.
    rows[y] = out->pixels.data() + static_cast<std::size_t>(y) * w * 4;
  }
  png_read_image(png, rows);
  // Reads on to the end chunk, so that data cut off after the pixels is reported too.
  png_read_end(png, nullptr);
  png_destroy_read_struct(&png, &info, nullptr);
  std::free(rows);
  return true;
}

} // namespace

Image decodePng(std::span<const std::uint8_t> bytes) {
  // The size is tested first, since png_sig_cmp reads eight bytes.
  if (bytes.size() < signatureSize || png_sig_cmp(bytes.data(), 0, signatureSize) != 0) {
    throw core::Error("not a readable PNG image: the data does not start with a PNG signature");
  }
  ReadState state{bytes.data(), bytes.size(), 0, {}};
  Image image;
  if (!readPng(&state, &image)) {
    throw core::Error(std::string("PNG decoding failed: ") + state.message);
  }
  return image;
}

std::vector<std::uint8_t> encodePng(const Image& image) {
  // libpng takes the sizes on trust and would read past the vector if it were too short.
  if (image.width < 0 || image.height < 0 ||
      image.pixels.size() != static_cast<std::size_t>(image.width) * image.height * 4) {
    throw core::Error("PNG encoding failed: the pixels do not fill " + std::to_string(image.width) +
                      " × " + std::to_string(image.height));
  }
  png_image desc{};
  desc.version = PNG_IMAGE_VERSION;
  desc.width = static_cast<png_uint_32>(image.width);
  desc.height = static_cast<png_uint_32>(image.height);
  desc.format = PNG_FORMAT_RGBA;
  png_alloc_size_t size = 0;
  // With no buffer, this call only works out the size needed; the second call writes the data and
  // sets size to the bytes used.
  if (!png_image_write_to_memory(&desc, nullptr, &size, 0, image.pixels.data(), 0, nullptr)) {
    throw core::Error(std::string("PNG encoding failed: ") + desc.message);
  }
  std::vector<std::uint8_t> out(size);
  if (!png_image_write_to_memory(&desc, out.data(), &size, 0, image.pixels.data(), 0, nullptr)) {
    throw core::Error(std::string("PNG encoding failed: ") + desc.message);
  }
  out.resize(size);
  return out;
}

Image readPngFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    throw core::Error("cannot open " + path);
  }
  const std::vector<std::uint8_t> bytes(std::istreambuf_iterator<char>(in), {});
  try {
    return decodePng(bytes);
  } catch (...) {
    core::rethrowWithContext("cannot read " + path);
  }
}

void writePngFile(const std::string& path, const Image& image) {
  // Encoding comes before opening, so an image that cannot be encoded leaves an existing file
  // untouched.
  const auto bytes = encodePng(image);
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()),
            static_cast<std::streamsize>(bytes.size()));
  // A stream that failed to open or write keeps its error state, so this one test covers opening,
  // writing and flushing.
  if (!out.flush()) {
    throw core::Error("cannot write " + path);
  }
}

} // namespace vrw::image
