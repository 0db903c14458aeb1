// Clipping of resolved primitives by a boundary polygon: what an insert's
// clip (XCLIP) and a proxy's clip boundaries leave of their contents.
// Lines are cut where they cross the boundary; texts, pictures and points
// stay or go whole by their anchor; fills are cut when the boundary is
// convex, else kept or dropped by their bounds.
#pragma once

#include <cstddef>
#include <vector>

#include "cad/render/Primitives.h"

namespace cad::render {

// Clips the primitives from `firstPrim` on to the inside of `boundary` (a
// closed polygon in world coordinates), or to its outside when `inverted`.
void clipPrims(ResolvedDrawing& out, std::size_t firstPrim, const std::vector<Vec2>& boundary, bool inverted);

}  // namespace cad::render
