/*
 * Turns Ogg Opus bytes held in memory into interleaved float samples, mono or stereo, by reading
 * chunks until the stream ends. Codec errors and an empty result both become a core::Error.
 */
#include "sound/opus_decode.hpp"

#include "core/error.hpp"

#include <opus/opusfile.h>

#include <memory>
#include <string>

namespace vrw::sound {

namespace {

std::string opusError(int code) {
  switch (code) {
  case OP_ENOTFORMAT: return "not an Ogg Opus stream";
  case OP_EBADHEADER: return "bad Opus header";
  case OP_EVERSION: return "unsupported Opus version";
  case OP_EBADPACKET:
  case OP_EBADLINK: return "damaged Opus data";
  case OP_EFAULT: return "out of memory";
  default: return "Opus error " + std::to_string(code);
  }
}

} // namespace

audio::SampleBuffer decodeOpus(std::span<const std::uint8_t> bytes) {
  int error = 0;
  std::unique_ptr<OggOpusFile, decltype(&op_free)> file(
      op_open_memory(bytes.data(), bytes.size(), &error), &op_free);
  if (!file) {
    throw core::Error("could not decode sound: " + opusError(error));
  }
  audio::SampleBuffer buffer;
  // Streams with more than two channels count as stereo here, because op_read_float_stereo below
  // mixes them down to two.
  buffer.channels = std::min(op_channel_count(file.get(), -1), 2);
  // The total only sizes the reservation, and is negative when unknown; the read loop alone
  // decides where the sound ends.
  const auto total = op_pcm_total(file.get(), -1);
  if (total > 0) {
    buffer.samples.reserve(static_cast<std::size_t>(total) * buffer.channels);
  }
  float chunk[5760 * 2];
  for (;;) {
    const int frames = buffer.channels == 2 ? op_read_float_stereo(file.get(), chunk, 5760 * 2)
                                            : op_read_float(file.get(), chunk, 5760, nullptr);
    if (frames < 0) {
      throw core::Error("could not decode sound: " + opusError(frames));
    }
    if (frames == 0) {
      break;
    }
    // The read returns frames per channel, so 960 stereo frames append 1920 floats.
    buffer.samples.insert(buffer.samples.end(), chunk, chunk + frames * buffer.channels);
  }
  if (buffer.samples.empty()) {
    throw core::Error("could not decode sound: no samples");
  }
  return buffer;
}

} // namespace vrw::sound
