#pragma once

#include "audio/sample_buffer.hpp"

#include <cstdint>
#include <span>

namespace vrw::sound {

// Decodes an Ogg Opus file into a buffer at the graph's rate; fails with a core::Error naming
// the codec's complaint.
audio::SampleBuffer decodeOpus(std::span<const std::uint8_t> bytes);

} // namespace vrw::sound
