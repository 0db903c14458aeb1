#pragma once
// Draws a sheet: the paper, the model through each viewport (clipped to it,
// with the layers frozen there left out), then the sheet's own entities.

#include <QPainter>

#include "cad/render/Draw.h"
#include "cad/render/Layouts.h"

namespace cad::render {

// drawResolved on a painter, in one ink when `monochrome` (black on light
// backgrounds, white on dark ones), with the layers in `hidden` left out.
DrawStats drawInk(QPainter& painter, const ResolvedDrawing& drawing, const ViewTransform& view,
                  const DrawOptions& options, bool monochrome, const LayerMask* hidden = nullptr);

struct SheetDrawOptions {
    DrawOptions draw;  // pen, antialiasing, detail; the background is the paper's
    bool monochrome = false;
    bool decorations = true;  // the backdrop, the paper's shadow and the printable area
    Rgb backdrop = rgb(0x6E, 0x72, 0x78);
    Rgb paper = rgb(255, 255, 255);
};

// `paperView` maps the sheet's paper space onto the painter's device.
void drawSheet(QPainter& painter, const ResolvedSheet& sheet, const ViewTransform& paperView,
               const SheetDrawOptions& options);

}  // namespace cad::render
