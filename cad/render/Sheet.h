#pragma once
// Where a layout's paper lies in its paper space. Paper space (0, 0) is the
// corner of the printable area, moved by the plot origin; the paper reaches
// past it by the printer's margins. Plot settings give the sizes in
// millimetres, as the paper sits in the printer; a rotated plot turns them.

#include "cad/model/Drawing.h"
#include "cad/render/Geometry.h"

namespace cad::render {

struct Sheet {
    Box2 paper;            // the whole paper, in paper-space units
    Box2 printable;        // inside the printer's margins
    double mmPerUnit = 1;  // millimetres of paper per paper-space unit
    bool fromPlotSettings = false;
    bool valid() const { return !paper.empty() && paper.width() > 0 && paper.height() > 0; }
};

// The sheet of `layout`. Without usable plot settings the layout's limits
// (or the header's paper limits) are the paper; without those, `content`
// (the extents of what is on it) with a border.
Sheet sheetOf(const cad::Layout& layout, const cad::Header& header, const Box2& content);

}  // namespace cad::render
