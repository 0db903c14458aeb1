#pragma once
// Every text a drawing shows, for searching: one item per resolved text run,
// so whatever the resolve step learns to draw (TEXT, MTEXT, attributes,
// dimension values, table cells, multileader and proxy texts) is found too.

#include <cstdint>
#include <string>
#include <vector>

#include "cad/render/Geometry.h"
#include "cad/render/Primitives.h"

namespace cad::render {

struct TextItem {
    std::string text;  // UTF-8, one line
    Box2 box;          // world bounds of the run
    std::uint16_t layer = 0;
    std::uint32_t prim = 0;  // index into ResolvedDrawing::prims
};

// The texts in drawing order; runs on layers that are off or frozen are left
// out, since the user cannot see them.
std::vector<TextItem> gatherTexts(const ResolvedDrawing& drawing);

}  // namespace cad::render
