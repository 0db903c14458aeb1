#pragma once
// Resolve step: drawing model to primitives. Applies layer state, colours
// (index, true colour, BYLAYER, BYBLOCK through nested inserts), linetypes,
// block expansion and curve tessellation once, so frames only draw. What it
// cannot draw, and the limits it meets, go into the result's diagnostics.

#include <cstddef>
#include <memory>

#include "cad/Limits.h"
#include "cad/model/Drawing.h"
#include "cad/render/Primitives.h"

namespace cad::render {

struct ResolveOptions {
    // Chord tolerance as a fraction of the drawing's diagonal.
    double relativeTolerance = 1e-5;
    // Past this many points the result stops and is marked truncated. Tests
    // lower it to reach the limit with small drawings.
    std::size_t maxPoints = limits::kMaxResolvedPoints;
};

std::shared_ptr<ResolvedDrawing> resolveDrawing(const cad::Drawing& drawing,
                                                const ResolveOptions& options = {});

}  // namespace cad::render
