#pragma once
// The views a drawing was saved with, as boxes to fit a window to: the
// model's active viewport, and each sheet's own paper view (its first
// viewport). A box is empty where the saved view cannot be used here: a view
// that is not from above, or values out of range.

#include "cad/model/Drawing.h"
#include "cad/render/Geometry.h"
#include "cad/render/Primitives.h"

namespace cad::render {

// The part of its space a saved view shows. The window's proportions are
// kept when known; otherwise the box is as wide as it is high.
Box2 savedViewBox(const cad::SavedView& view);

// A sheet's paper view at save time: its viewport with the lowest id (the
// one that is the paper view itself, not a window onto the model).
cad::SavedView sheetSavedView(const cad::EntityList& sheetEntities);

// True when some primitive of `drawing` meets `box`.
bool showsAnything(const ResolvedDrawing& drawing, const Box2& box);

}  // namespace cad::render
