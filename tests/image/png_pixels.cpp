/*
 * Walks the PNG's chunks for the image size and the compressed data, inflates the joined data with
 * zlib, then undoes the row filters to leave plain RGBA bytes. The size from IHDR fixes how many
 * bytes must come out of the inflation. Other chunks are skipped, so metadata does not affect a
 * comparison of two pictures.
 */
#include "png_pixels.hpp"

#include <zlib.h>

#include <cstdlib>

namespace image {

namespace {

std::uint32_t bigEndian32(Bytes bytes, std::size_t offset) {
    const Bytes b = slice(bytes, offset, 4);
    return std::uint32_t{b[0]} << 24 | std::uint32_t{b[1]} << 16 | std::uint32_t{b[2]} << 8 | b[3];
}

// Picks the neighbour nearest to left + up - upLeft. For 10, 20 and 12 the estimate is 18, the
// distances are 8, 2 and 6, and `up` wins. Ties go to left, then up; another order would decode
// some pixels wrongly. The estimate can leave the byte range, hence int.
std::uint8_t paeth(int left, int up, int upLeft) {
    const int estimate = left + up - upLeft;
    const int toLeft = std::abs(estimate - left), toUp = std::abs(estimate - up),
              toUpLeft = std::abs(estimate - upLeft);
    if (toLeft <= toUp && toLeft <= toUpLeft) {
        return static_cast<std::uint8_t>(left);
    }
    return static_cast<std::uint8_t>(toUp <= toUpLeft ? up : upLeft);
}

// Undoes each row's filter in place: rows of one filter byte and then the
// row's bytes, each byte predicted from the pixel to its left, the one above
// and the one above-left.
std::vector<std::uint8_t> unfilter(const std::vector<std::uint8_t>& filtered, std::size_t stride,
                                   std::uint32_t height) {
    constexpr std::size_t kPixel = 4;
    std::vector<std::uint8_t> out(stride * height);
    for (std::size_t y = 0; y < height; ++y) {
        // Each filtered row is one byte longer than its output row: at width 2 the stride is 8, so
        // row 1 has its filter at 9 and its data from 10.
        const std::uint8_t filter = filtered[y * (stride + 1)];
        const std::uint8_t* in = &filtered[y * (stride + 1) + 1];
        std::uint8_t* row = &out[y * stride];
        const std::uint8_t* above = y > 0 ? row - stride : nullptr;
        for (std::size_t x = 0; x < stride; ++x) {
            // The left neighbour is the same channel of the previous pixel, 4 bytes back, and
            // already decoded. Neighbours outside the image count as 0.
            const int left = x >= kPixel ? row[x - kPixel] : 0;
            const int up = above != nullptr ? above[x] : 0;
            const int upLeft = above != nullptr && x >= kPixel ? above[x - kPixel] : 0;
            int predicted = 0;
            switch (filter) {
            case 0:
                predicted = 0;
                break;
            case 1:
                predicted = left;
                break;
            case 2:
                predicted = up;
                break;
            case 3:
                predicted = (left + up) / 2;
                break;
            case 4:
                predicted = paeth(left, up, upLeft);
                break;
            default:
                throw ImageError("PNG row " + std::to_string(y) + " has filter " +
                                 std::to_string(filter));
            }
            // The sum wraps modulo 256, as the format requires: 250 + 10 gives 4.
            row[x] = static_cast<std::uint8_t>(in[x] + predicted);
        }
    }
    return out;
}

} // namespace

Pixels decodeRGBA(Bytes png) {
    Pixels pixels;
    std::vector<std::uint8_t> compressed;
    // Starts after the 8-byte signature. The 12 bytes around a chunk's data are its length, type
    // and checksum, so an IHDR of 13 bytes moves `at` from 8 to 33.
    for (std::size_t at = 8; at + 12 <= png.size();) {
        const std::uint32_t length = bigEndian32(png, at);
        const Bytes type = slice(png, at + 4, 4);
        const Bytes data = slice(png, at + 8, length);
        const std::string name(type.begin(), type.end());
        if (name == "IHDR") {
            pixels.width = bigEndian32(data, 0);
            pixels.height = bigEndian32(data, 4);
            if (u8(data, 8) != 8 || u8(data, 9) != 6 || u8(data, 12) != 0) {
                throw ImageError("not a non-interlaced 8-bit RGBA PNG");
            }
        } else if (name == "IDAT") {
            // The chunks are pieces of a single zlib stream, cut at arbitrary points, so they must
            // be joined in file order before inflating.
            compressed.insert(compressed.end(), data.begin(), data.end());
        }
        at += 12 + std::size_t{length};
    }
    const std::size_t stride = std::size_t{pixels.width} * 4;
    std::vector<std::uint8_t> filtered((stride + 1) * pixels.height);
    // Goes in as the buffer's capacity and comes back as the bytes written. Too much data makes
    // uncompress fail; too little shows in the size comparison. A 2 by 2 image needs exactly (8 +
    // 1) * 2 = 18 bytes.
    uLongf size = static_cast<uLongf>(filtered.size());
    if (uncompress(filtered.data(), &size, compressed.data(),
                   static_cast<uLong>(compressed.size())) != Z_OK ||
        size != filtered.size()) {
        throw ImageError("PNG image data does not inflate to its rows");
    }
    pixels.rgba = unfilter(filtered, stride, pixels.height);
    return pixels;
}

} // namespace image
