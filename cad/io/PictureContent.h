// How much a small picture shows, without a GUI library: used to choose among
// the pictures a drawing file carries, since some files hold a blank preview
// beside a good one.
#pragma once

#include <cstdint>
#include <optional>
#include <span>

namespace cad {

// The number of pixels whose colour differs from the picture's most common
// colour (its background): 0 for a blank picture. Reads BMP files
// (uncompressed, 1 to 32 bits per pixel) and PNG files (every colour type and
// depth, interlaced or not); nothing for other bytes, damaged or cut pictures
// and pictures larger than limits::kMaxPreviewPixels.
std::optional<std::uint64_t> pictureContent(std::span<const std::uint8_t> imageFile);

}  // namespace cad
