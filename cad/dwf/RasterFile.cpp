/*
 * Writes raw ARGB pixels into an in-memory 32-bit BMP file, and reads the pixel width and height
 * back out of a PNG, BMP or JPEG header. bmpFile builds the file with the little-endian writers
 * below. imageFileSize picks the format from the leading magic bytes and returns a zero size for
 * anything it cannot read.
 */
#include "cad/dwf/RasterFile.h"

#include <cstdint>

namespace cad::dwf {

namespace {

// Writes the low 16 bits of v, low byte first, as BMP headers require.
void put16(std::vector<std::uint8_t>& o, std::uint32_t v) {
    o.push_back(std::uint8_t(v));
    o.push_back(std::uint8_t(v >> 8));
}
void put32(std::vector<std::uint8_t>& o, std::uint32_t v) {
    put16(o, v & 0xFFFF);
    put16(o, v >> 16);
}

}  // namespace

// Example: a 2 x 3 picture has 6 pixels and 24 pixel bytes, so the file is 14 + 40 + 24 = 78
// bytes. A negative or zero size, or a span whose length is not width times height, gives an empty
// vector.
std::vector<std::uint8_t> bmpFile(int width, int height, std::span<const std::uint32_t> argbTopDown) {
    if (width <= 0 || height <= 0 || argbTopDown.size() != std::size_t(width) * std::size_t(height))
        return {};
    const std::uint32_t pixelBytes = std::uint32_t(argbTopDown.size() * 4);
    const std::uint32_t header = 14 + 40;
    std::vector<std::uint8_t> o;
    o.reserve(header + pixelBytes);
    o.push_back('B');
    o.push_back('M');
    put32(o, header + pixelBytes);
    put32(o, 0);
    put32(o, header);
    put32(o, 40);
    put32(o, std::uint32_t(width));
    put32(o, std::uint32_t(-height));  // negative height: rows from the top
    put16(o, 1);
    put16(o, 32);
    put32(o, 0);  // BI_RGB: BGRA bytes, alpha kept by readers that know it
    put32(o, pixelBytes);
    put32(o, 3780);
    put32(o, 3780);
    put32(o, 0);
    put32(o, 0);
    // 0xAARRGGBB stored low byte first comes out as B, G, R, A, the byte order of 32-bit BMP
    // pixels.
    for (std::uint32_t p : argbTopDown) {
        o.push_back(std::uint8_t(p));
        o.push_back(std::uint8_t(p >> 8));
        o.push_back(std::uint8_t(p >> 16));
        o.push_back(std::uint8_t(p >> 24));
    }
    return o;
}

// Each branch first checks that the file is long enough for the header bytes it reads; be16 and
// be32 read big-endian and le32 reads little-endian.
PixelSize imageFileSize(std::span<const std::uint8_t> f) {
    auto be16 = [&](std::size_t i) { return int(f[i] << 8 | f[i + 1]); };
    auto be32 = [&](std::size_t i) {
        return std::int64_t(f[i]) << 24 | f[i + 1] << 16 | f[i + 2] << 8 | f[i + 3];
    };
    auto le32 = [&](std::size_t i) {
        return std::int32_t(f[i] | f[i + 1] << 8 | f[i + 2] << 16 | std::uint32_t(f[i + 3]) << 24);
    };
    if (f.size() >= 24 && f[0] == 0x89 && f[1] == 'P' && f[2] == 'N' && f[3] == 'G') {
        // The IHDR chunk starts right after the 8-byte PNG signature, so width and height sit at
        // offsets 16 and 20.
        const std::int64_t w = be32(16), h = be32(20);
        if (w > 0 && h > 0 && w < (1 << 30) && h < (1 << 30)) return {int(w), int(h)};
        return {};
    }
    if (f.size() >= 26 && f[0] == 'B' && f[1] == 'M') {
        const std::int32_t w = le32(18), h = le32(22);
        // A negative height marks a top-down BMP, so its magnitude is taken; INT32_MIN is refused
        // because negating it overflows.
        if (w > 0 && h != 0 && h != INT32_MIN) return {w, h < 0 ? -h : h};
        return {};
    }
    if (f.size() >= 4 && f[0] == 0xFF && f[1] == 0xD8) {
        // Walk the marker segments to the first start-of-frame.
        std::size_t i = 2;
        // Every read in an iteration reaches at most i + 8, so the loop stops before that would
        // pass the end.
        while (i + 9 < f.size()) {
            if (f[i] != 0xFF) return {};
            const std::uint8_t m = f[i + 1];
            // A 0xFF byte after 0xFF is fill padding, so the scan moves on by one byte.
            if (m == 0xFF) {
                ++i;
                continue;
            }
            // SOF segment: length (2 bytes), precision (1), height at i+5, width at i+7; C4, C8
            // and CC are excluded because they are not frame markers.
            if (m >= 0xC0 && m <= 0xCF && m != 0xC4 && m != 0xC8 && m != 0xCC)
                return {be16(i + 7), be16(i + 5)};
            // The segment length counts its own two bytes but not the marker, so the next marker
            // is 2 + len on; a length below 2 would not move the scan on.
            const int len = be16(i + 2);
            if (len < 2) return {};
            i += 2 + std::size_t(len);
        }
    }
    return {};
}

}  // namespace cad::dwf
