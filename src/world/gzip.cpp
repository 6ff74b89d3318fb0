/*
 * Unpacks and packs gzip data in memory through zlib. Each direction holds its zlib stream in a
 * local guard object, so returns and throws alike end it. Unpacking loops over a fixed buffer and
 * carries on across concatenated members, while packing sizes its output in advance and finishes
 * in one call.
 */
#include "world/gzip.hpp"

#include "core/error.hpp"

#include <zlib.h>

namespace vrw::world {

namespace {

constexpr int gzipWindowBits = 15 + 16;

// Owns a zlib stream so every exit path releases it.
struct InflateStream {
  z_stream z{};
  InflateStream() {
    if (inflateInit2(&z, gzipWindowBits) != Z_OK) {
      throw core::Error("could not start inflating");
    }
  }
  ~InflateStream() { inflateEnd(&z); }
  // A copy would end the same zlib state twice.
  InflateStream(const InflateStream&) = delete;
  InflateStream& operator=(const InflateStream&) = delete;
};

struct DeflateStream {
  z_stream z{};
  DeflateStream() {
    if (deflateInit2(&z, Z_BEST_COMPRESSION, Z_DEFLATED, gzipWindowBits, 9, Z_DEFAULT_STRATEGY) !=
        Z_OK) {
      throw core::Error("could not start compressing");
    }
  }
  ~DeflateStream() { deflateEnd(&z); }
  DeflateStream(const DeflateStream&) = delete;
  DeflateStream& operator=(const DeflateStream&) = delete;
};

} // namespace

std::string gunzip(std::span<const std::uint8_t> compressed, std::size_t maxSize) {
  if (compressed.size() < 2 || compressed[0] != 0x1f || compressed[1] != 0x8b) {
    throw core::Error("not gzip data");
  }
  InflateStream stream;
  z_stream& z = stream.z;
  // zlib never writes through next_in; its API just lacks const.
  z.next_in = const_cast<Bytef*>(compressed.data());
  std::string out;
  std::size_t remaining = compressed.size();
  char buffer[16384];
  for (;;) {
    // avail_in is a uInt, which can be narrower than size_t, so input is offered in pieces of at
    // most 2^30 bytes.
    const uInt chunkIn = remaining > (1u << 30) ? (1u << 30) : static_cast<uInt>(remaining);
    z.avail_in = chunkIn;
    z.next_out = reinterpret_cast<Bytef*>(buffer);
    z.avail_out = sizeof buffer;
    const int rc = inflate(&z, Z_NO_FLUSH);
    // Input zlib left unread is offered again: 100 bytes offered with 40 left over takes 60 off
    // remaining.
    remaining -= chunkIn - z.avail_in;
    const std::size_t produced = sizeof buffer - z.avail_out;
    // Tested before appending, so out never grows past maxSize; exactly maxSize bytes are
    // accepted.
    if (out.size() + produced > maxSize) {
      throw core::Error("inflated data exceeds " + std::to_string(maxSize) + " bytes");
    }
    out.append(buffer, produced);
    if (rc == Z_STREAM_END) {
      if (remaining == 0) {
        return out;
      }
      // Another member follows.
      if (inflateReset(&z) != Z_OK) {
        throw core::Error("gzip data is damaged");
      }
      continue;
    }
    // Z_BUF_ERROR means no progress was possible, and with no input left the end of the stream is
    // absent. Z_OK with no input left goes round again, as output may still be pending.
    if (rc == Z_BUF_ERROR && remaining == 0) {
      throw core::Error("gzip data is truncated");
    }
    if (rc != Z_OK && rc != Z_BUF_ERROR) {
      throw core::Error(std::string("gzip data is damaged: ") + (z.msg ? z.msg : "unknown"));
    }
  }
}

std::vector<std::uint8_t> gzipCompress(std::string_view data) {
  DeflateStream stream;
  z_stream& z = stream.z;
  // The bound covers the worst case, which lets the single Z_FINISH call below reach the end of
  // the stream.
  std::vector<std::uint8_t> out(deflateBound(&z, static_cast<uLong>(data.size())));
  z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
  z.avail_in = static_cast<uInt>(data.size());
  z.next_out = out.data();
  z.avail_out = static_cast<uInt>(out.size());
  if (deflate(&z, Z_FINISH) != Z_STREAM_END) {
    throw core::Error("could not compress");
  }
  out.resize(z.total_out);
  return out;
}

} // namespace vrw::world
