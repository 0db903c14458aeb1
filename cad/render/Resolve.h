#pragma once
// Resolve step: drawing model to primitives. Applies layer state, colours
// (index, true colour, BYLAYER, BYBLOCK through nested inserts), linetypes,
// block expansion and curve tessellation once, so frames only draw.

#include <cstddef>
#include <memory>
#include <vector>

#include "cad/model/Drawing.h"
#include "cad/render/Primitives.h"

namespace cad::render {

struct ResolveOptions {
    // Chord tolerance as a fraction of the drawing's diagonal.
    double relativeTolerance = 1e-5;
    // Guards against drawings that expand without bound (huge arrays, deep
    // nesting): past these the result is marked truncated.
    std::size_t maxPoints = 60'000'000;
    int maxBlockDepth = 24;
    // Entities to resolve instead of the model: a sheet's. Paper-space
    // entities are kept then (the model's are skipped).
    const cad::EntityList* entities = nullptr;
    // Turns the result by this angle (radians, counter-clockwise) about
    // `pivot`: the model as a twisted viewport shows it.
    double rotation = 0;
    Vec2 pivot;
    // Top-level entities whose outline the caller needs (the boundaries of
    // clipped viewports), by handle: see ResolvedDrawing::outlines.
    std::vector<std::uint64_t> outlinesOf;
};

std::shared_ptr<ResolvedDrawing> resolveDrawing(const cad::Drawing& drawing,
                                                const ResolveOptions& options = {});

}  // namespace cad::render
