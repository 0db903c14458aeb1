// Fixed tables of the W2D format: the default colour map and the predefined
// line patterns.
#pragma once

#include <array>
#include <cstdint>
#include <string_view>
#include <vector>

namespace cad::dwf {

// RGBA packed as 0xAARRGGBB.
using W2dColor = std::uint32_t;

// The colour map a stream starts with (format revisions 0.38 and later).
const std::array<W2dColor, 256>& defaultColorMap();

// Name of predefined line pattern `id` (1 Solid ... 35), or "" when unknown.
std::string_view linePatternName(int id);
// Id of a pattern name (case-insensitive), or 0.
int linePatternId(std::string_view name);
// The pattern on paper in millimetres (+ dash, - gap, 0 dot); empty = solid.
const std::vector<double>& linePatternMm(int id);

}  // namespace cad::dwf
