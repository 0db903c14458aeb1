#pragma once
// Draws a sheet: the paper, the model through each viewport (clipped to it,
// with the layers frozen there left out), then the sheet's own entities.

#include <QPainter>

#include "cad/render/Draw.h"
#include "cad/render/Layouts.h"

namespace cad::render {

struct SheetDrawOptions {
    DrawOptions draw;         // pen and antialiasing; the background is the paper's
    bool decorations = true;  // the backdrop, the paper's shadow and the printable area
    Rgb backdrop = rgb(0x6E, 0x72, 0x78);
    Rgb paper = rgb(255, 255, 255);
};

// `paperView` maps the sheet's paper space onto the painter's device.
void drawSheet(QPainter& painter, const ResolvedSheet& sheet, const ViewTransform& paperView,
               const SheetDrawOptions& options);

}  // namespace cad::render
