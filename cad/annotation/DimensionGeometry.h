// The graphics of a dimension built from its points and its style, for
// dimensions whose file lacks the block the CAD program drew: extension
// lines, the dimension line or arc, arrowheads or ticks, centre marks and
// the measured text, placed as DIMTAD, DIMJUST, DIMTIH/DIMTOH, DIMATFIT,
// DIMGAP and a text moved by the user say.
#pragma once

#include <string>
#include <vector>

#include "cad/annotation/Parts.h"
#include "cad/model/Drawing.h"

namespace cad::annotation {

// The style a dimension (or leader, or tolerance) is drawn with: its named
// style (else the drawing's current one, else the defaults for the
// drawing's units) with the entity's overrides applied.
DimStyle effectiveDimStyle(const Drawing* drawing, const std::string& name,
                           const std::vector<DimVar>& overrides);

// What the dimension measures, before DIMLFAC: a length, or an angle in
// radians for the angular kinds.
double dimensionMeasurement(const Dimension& dim);

// The text the dimension shows, formatted by `style` (MTEXT codes).
std::string dimensionLabel(const Dimension& dim, const DimStyle& style);

// The dimension's graphics in world coordinates (planar parts in its plane).
// `drawing` supplies the text style's fixed height, when it has one.
EntityList buildDimension(const Dimension& dim, const DimStyle& style, const Drawing* drawing = nullptr);

// Estimated width of MTEXT at height `height`, for fitting text between
// extension lines and breaking lines around it.
double estimatedTextWidth(const std::string& mtext, double height);

}  // namespace cad::annotation
