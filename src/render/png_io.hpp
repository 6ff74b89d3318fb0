#pragma once

#include "render/image.hpp"

#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace vrw::render {

// Any PNG (palette, grey, 16-bit, interlaced) decoded to 8-bit RGBA, without gamma or colour
// conversion; fails with libpng's message for damaged data.
Image decodePng(std::span<const std::uint8_t> bytes);
std::vector<std::uint8_t> encodePng(const Image& image);
// Fails with "cannot write <path>" for an unwritable file.
void writePngFile(const std::string& path, const Image& image);

} // namespace vrw::render
