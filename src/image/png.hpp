#pragma once

#include "image/image.hpp"

#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace vrw::image {

// Any PNG (palette, grey, 16-bit, interlaced) decoded to RGBA8 exactly as stored, without gamma
// or colour conversion. Bytes that are not a PNG at all fail with "not a readable PNG image:
// <reason>"; a damaged PNG fails with "PNG decoding failed: <libpng's message>".
Image decodePng(std::span<const std::uint8_t> bytes);
std::vector<std::uint8_t> encodePng(const Image& image);
// Fails with "cannot open <path>", or "cannot read <path>" caused by the decoding failure.
Image readPngFile(const std::string& path);
// Fails with "cannot write <path>" for an unwritable file.
void writePngFile(const std::string& path, const Image& image);

} // namespace vrw::image
