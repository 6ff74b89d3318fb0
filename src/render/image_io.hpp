#pragma once

#include "image/image.hpp"

#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

namespace vrw::render {

using image::Image;

// Drops embedded colour profiles so that pixels decode exactly as drawn: iCCP chunks of a PNG
// when the content type mentions "png", else ICCP chunks of a WebP (and the RIFF size is
// rewritten). Bytes that hold no profile come back unchanged.
std::vector<std::uint8_t> stripColourProfiles(std::vector<std::uint8_t> bytes,
                                              std::string_view contentType);

Image decodeWebp(std::span<const std::uint8_t> bytes);
// PNG or WebP, told apart by their signatures.
Image decodeImage(std::span<const std::uint8_t> bytes);

// Lossless WebP keeping every RGB value (also under transparent pixels); with a colour profile
// the file becomes an extended WebP carrying it in an ICCP chunk.
std::vector<std::uint8_t> encodeWebpLossless(const Image& image,
                                             std::span<const std::uint8_t> iccProfile = {});

// The small display profile our sheets carry (a header and an empty tag table).
std::vector<std::uint8_t> sheetColourProfile();

} // namespace vrw::render
