// Raw pixels of an embedded picture as the bytes of an image file, so that
// the model keeps every embedded picture in one form: an image file.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

namespace cad::dwf {

// A 32-bit BMP file of `width` x `height` pixels given as 0xAARRGGBB, rows
// from the top. Empty when the sizes do not match.
std::vector<std::uint8_t> bmpFile(int width, int height, std::span<const std::uint32_t> argbTopDown);

struct PixelSize {
    int width = 0, height = 0;
};
// Width and height from the header of a PNG, JPEG or BMP file; zero when the
// bytes are none of these or the header is cut short.
PixelSize imageFileSize(std::span<const std::uint8_t> file);

}  // namespace cad::dwf
