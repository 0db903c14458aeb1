// DWF 6 and DWFx files are zip packages (DWF 6 behind a "(DWF V06.00)" prefix).
// Each sheet carries a small PNG or JPEG thumbnail, the picture shown for a
// package whose sheets cannot be drawn.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "cad/Limits.h"

namespace cad::dwf {

// Names of the package's members in directory order; empty when the bytes are
// no zip package.
std::vector<std::string> packageMembers(const std::uint8_t* data, std::size_t size);

// The uncompressed bytes of one member; nothing when it is missing, damaged,
// larger than `maxSize` or stored with a method other than store/deflate.
std::optional<std::vector<std::uint8_t>> packageMember(const std::uint8_t* data, std::size_t size,
                                                       const std::string& name,
                                                       std::int64_t maxSize = limits::kMaxPackageMemberBytes);

// The bytes of the first PNG or JPEG member (a sheet thumbnail), or empty.
std::vector<std::uint8_t> packageThumbnail(const std::uint8_t* data, std::size_t size);

}  // namespace cad::dwf
