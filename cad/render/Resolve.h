#pragma once
// Resolve step: drawing model to primitives. Applies layer state, colours
// (index, true colour, BYLAYER, BYBLOCK through nested inserts), linetypes,
// block expansion and curve tessellation once, so frames only draw. What it
// cannot draw, and the limits it meets, go into the result's diagnostics.

#include <cstddef>
#include <memory>
#include <string>
#include <vector>

#include "cad/Limits.h"
#include "cad/model/Drawing.h"
#include "cad/render/Primitives.h"
#include "cad/text/HersheyFont.h"

namespace cad::render {

struct ResolveOptions {
    // Chord tolerance as a fraction of the drawing's diagonal.
    double relativeTolerance = 1e-5;
    // Past this many points the result stops and is marked truncated. Tests
    // lower it to reach the limit with small drawings.
    std::size_t maxPoints = limits::kMaxResolvedPoints;
    // Entities and array cells visited through inserts (plus four per entity
    // the drawing stores); tests lower it as they lower maxPoints.
    std::size_t maxInsertVisits = limits::kMaxInsertVisits;
    // The viewer's font folder (FontPath): shape fonts are looked for there,
    // in its Fonts subfolder, beside the drawing and in the user's font folder.
    std::string fontPath;
    // Where the stroke stand-ins for missing shape fonts are installed.
    std::string standInFolder = text::kHersheyFolder;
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
    // Threads for a large drawing's resolve (0: one per core). The result
    // is the same whatever the number.
    int threads = 0;
};

std::shared_ptr<ResolvedDrawing> resolveDrawing(const cad::Drawing& drawing,
                                                const ResolveOptions& options = {});

}  // namespace cad::render
