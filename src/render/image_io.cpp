/*
 * Decodes PNG and WebP bytes into images and encodes images as lossless WebP; WebP failures are
 * thrown as core::Error. Stripping colour profiles is a separate pass over the raw file bytes that
 * the decoders do not run themselves, so a caller who wants it must strip before decoding.
 * Encoding first produces a complete file in memory and, only when a profile is given, wraps that
 * file again in a container holding both.
 */
#include "render/image_io.hpp"

#include "core/error.hpp"
#include "image/png.hpp"

#include <cstring>
#include <webp/decode.h>
#include <webp/encode.h>
#include <webp/mux.h>

namespace vrw::render {

namespace {

constexpr int maxDimension = 16384;

// Only the top byte needs the cast: a promoted int of 128 or more shifted by 24 would reach the
// sign bit.
std::uint32_t readLe32(const std::uint8_t* p) {
  return p[0] | (p[1] << 8) | (p[2] << 16) | (static_cast<std::uint32_t>(p[3]) << 24);
}
std::uint32_t readBe32(const std::uint8_t* p) {
  return (static_cast<std::uint32_t>(p[0]) << 24) | (p[1] << 16) | (p[2] << 8) | p[3];
}
void writeLe32(std::uint8_t* p, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) {
    p[i] = static_cast<std::uint8_t>(v >> (8 * i));
  }
}

bool hasPngSignature(std::span<const std::uint8_t> b) {
  static constexpr std::uint8_t signature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
  return b.size() >= 8 && std::memcmp(b.data(), signature, 8) == 0;
}

// Copies chunks from `from` (a chunk boundary) to the end, dropping those of the given type. A
// chunk that runs past the end is kept as it is, with everything after it, for the decoder to
// judge.
template <typename ChunkLength>
std::vector<std::uint8_t> withoutChunks(const std::vector<std::uint8_t>& bytes, std::size_t from,
                                        std::size_t typeOffset, const char* type,
                                        ChunkLength chunkLength, bool& dropped) {
  std::vector<std::uint8_t> out(bytes.begin(), bytes.begin() + static_cast<long>(from));
  std::size_t pos = from;
  // Eight bytes are enough to read both the length and the type in either format.
  while (pos + 8 <= bytes.size()) {
    const std::size_t length = chunkLength(bytes.data() + pos);
    // Compared with the bytes left, not as pos + length, so a huge length cannot wrap around.
    if (length > bytes.size() - pos) {
      break;
    }
    if (std::memcmp(bytes.data() + pos + typeOffset, type, 4) == 0) {
      dropped = true;
    } else {
      out.insert(out.end(), bytes.begin() + static_cast<long>(pos),
                 bytes.begin() + static_cast<long>(pos + length));
    }
    pos += length;
  }
  // Carries over what the loop did not walk: a tail under 8 bytes, or a chunk that overruns the
  // buffer.
  out.insert(out.end(), bytes.begin() + static_cast<long>(pos), bytes.end());
  return out;
}

} // namespace

std::vector<std::uint8_t> stripColourProfiles(std::vector<std::uint8_t> bytes,
                                              std::string_view contentType) {
  bool dropped = false;
  if (contentType.find("png") != std::string_view::npos) {
    if (!hasPngSignature(bytes)) {
      return bytes;
    }
    // length, type, data, CRC
    auto out = withoutChunks(
        bytes, 8, 4, "iCCP",
        [](const std::uint8_t* p) { return static_cast<std::size_t>(readBe32(p)) + 12; }, dropped);
    return dropped ? out : bytes;
  }
  if (bytes.size() < 12 || std::memcmp(bytes.data(), "RIFF", 4) != 0 ||
      std::memcmp(bytes.data() + 8, "WEBP", 4) != 0) {
    return bytes;
  }
  // type, size, data padded to an even length
  auto out = withoutChunks(
      bytes, 12, 0, "ICCP",
      [](const std::uint8_t* p) {
        const std::size_t size = readLe32(p + 4);
        // The size field leaves out the padding byte and the 8-byte chunk header: size 131 gives
        // 131 + 1 + 8 = 140.
        return size + (size & 1) + 8;
      },
      dropped);
  if (!dropped) {
    return bytes;
  }
  // The RIFF size counts everything after its own first 8 bytes, so a 1000-byte result stores 992.
  writeLe32(out.data() + 4, static_cast<std::uint32_t>(out.size() - 8));
  return out;
}

Image decodeWebp(std::span<const std::uint8_t> bytes) {
  int w = 0;
  int h = 0;
  if (!WebPGetInfo(bytes.data(), bytes.size(), &w, &h)) {
    throw core::Error("not a valid WebP image (damaged or truncated data)");
  }
  // Checked before the pixels are allocated, since the header alone decides how much memory is
  // asked for.
  if (w > maxDimension || h > maxDimension) {
    throw core::Error("WebP image too large: " + std::to_string(w) + " × " + std::to_string(h));
  }
  Image image(w, h);
  if (!WebPDecodeRGBAInto(bytes.data(), bytes.size(), image.pixels.data(), image.pixels.size(),
                          w * 4)) {
    throw core::Error("WebP decoding failed (damaged or truncated data)");
  }
  return image;
}

Image decodeImage(std::span<const std::uint8_t> bytes) {
  if (hasPngSignature(bytes)) {
    return image::decodePng(bytes);
  }
  // Anything without a PNG signature lands here, so an unknown format is reported as an invalid
  // WebP.
  return decodeWebp(bytes);
}

std::vector<std::uint8_t> encodeWebpLossless(const Image& image,
                                             std::span<const std::uint8_t> iccProfile) {
  WebPConfig config;
  if (!WebPConfigInit(&config)) {
    throw core::Error("WebP encoder version mismatch");
  }
  config.lossless = 1;
  config.exact = 1;
  // The sheets are mostly flat colour and transparency: the fastest effort compresses well.
  config.method = 0;
  // In lossless mode this sets the compression effort, not the fidelity of the pixels.
  config.quality = 10;
  WebPPicture picture;
  WebPPictureInit(&picture);
  // Must be set before the import, which otherwise converts the pixels to YUV and loses exact
  // values.
  picture.use_argb = 1;
  picture.width = image.width;
  picture.height = image.height;
  if (!WebPPictureImportRGBA(&picture, image.pixels.data(), image.width * 4)) {
    throw core::Error("WebP encoding failed: out of memory");
  }
  WebPMemoryWriter writer;
  WebPMemoryWriterInit(&writer);
  picture.writer = WebPMemoryWrite;
  picture.custom_ptr = &writer;
  const bool ok = WebPEncode(&config, &picture);
  const int errorCode = picture.error_code;
  WebPPictureFree(&picture);
  // The writer's buffer is separate from the picture, so it can still be copied after the picture
  // is freed.
  std::vector<std::uint8_t> out(writer.mem, writer.mem + writer.size);
  WebPMemoryWriterClear(&writer);
  if (!ok) {
    throw core::Error("WebP encoding failed (error " + std::to_string(errorCode) + ")");
  }
  if (iccProfile.empty()) {
    return out;
  }
  WebPMux* mux = WebPMuxNew();
  // The 0 passed with both pieces below means the mux only refers to them, so `out` and
  // `iccProfile` must stay alive until it is assembled.
  WebPData imageData{out.data(), out.size()};
  WebPData profile{iccProfile.data(), iccProfile.size()};
  WebPData assembled{nullptr, 0};
  const bool muxed = mux && WebPMuxSetImage(mux, &imageData, 0) == WEBP_MUX_OK &&
                     WebPMuxSetChunk(mux, "ICCP", &profile, 0) == WEBP_MUX_OK &&
                     WebPMuxAssemble(mux, &assembled) == WEBP_MUX_OK;
  WebPMuxDelete(mux);
  if (!muxed) {
    // Harmless when assembly was never reached, because `assembled` starts out null.
    WebPDataClear(&assembled);
    throw core::Error("WebP encoding failed: cannot attach the colour profile");
  }
  std::vector<std::uint8_t> result(assembled.bytes, assembled.bytes + assembled.size);
  WebPDataClear(&assembled);
  return result;
}

std::vector<std::uint8_t> sheetColourProfile() {
  // 128 bytes of header plus a 4-byte tag count; fields not written below stay zero.
  std::vector<std::uint8_t> p(132, 0);
  auto be32 = [&p](std::size_t at, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) {
      p[at + i] = static_cast<std::uint8_t>(v >> (24 - 8 * i));
    }
  };
  auto tag = [&p](std::size_t at, const char* s) { std::memcpy(p.data() + at, s, 4); };
  be32(0, static_cast<std::uint32_t>(p.size()));
  tag(4, "vrwd");
  be32(8, 0x02100000);
  tag(12, "mntr");
  tag(16, "RGB ");
  tag(20, "XYZ ");
  tag(36, "acsp");
  // D50 white point as s15Fixed16.
  be32(68, 0x0000F6D6);
  // 16 bits of fraction: 0x00010000 is 1.0, and 0xD32D in the next field is 54061 / 65536, about
  // 0.8249.
  be32(72, 0x00010000);
  be32(76, 0x0000D32D);
  tag(80, "vrwd");
  return p; // tag count 0 at offset 128
}

} // namespace vrw::render
