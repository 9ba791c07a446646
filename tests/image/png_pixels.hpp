// The pixels of an 8-bit RGBA PNG image, decoded, so that two encodings of
// one picture can be told equal or not.
#pragma once

#include "pe_image.hpp"

#include <cstdint>
#include <vector>

namespace image {

struct Pixels {
    std::uint32_t width = 0, height = 0;
    std::vector<std::uint8_t> rgba; // rows top to bottom, 4 bytes a pixel
    bool operator==(const Pixels&) const = default;
};

// Decodes a non-interlaced PNG with 8-bit RGBA colour; throws ImageError for
// anything else or for damaged data.
Pixels decodeRGBA(Bytes png);

} // namespace image
