#pragma once
// One tab on one page: what part of it, at what scale, where on the paper,
// in colour or black and white. Printing, its preview and the command-line
// tool's PDF and SVG output all draw pages through here.

#include <QPainter>

#include "cad/render/Layouts.h"
#include "cad/render/PagePlacement.h"

namespace cad::render {

enum class PrintArea {
    Extents,  // everything drawn (a sheet: its paper)
    View,     // the box in PageRequest::view
    Layout,   // a sheet's paper; the model's limits
};

struct PageRequest {
    int tab = 0;
    PrintArea area = PrintArea::Extents;
    Box2 view;               // for PrintArea::View, in the tab's units
    double pageWidth = 210;  // millimetres, as printed (turned for landscape)
    double pageHeight = 297;
    double margins[4] = {0, 0, 0, 0};  // left, bottom, right, top: what the printer cannot reach
    double mmPerUnit = 0;              // millimetres of paper per unit of the tab; 0 = fit
    bool centred = true;
    bool monochrome = false;
    bool lineweights = true;  // lines at their lineweights; else all thin
};

// The printed area of a request, in the tab's units.
Box2 printedArea(const ResolvedLayouts& layouts, const PageRequest& request, const cad::Header& header);
PagePlacement placementOf(const ResolvedLayouts& layouts, const PageRequest& request,
                          const cad::Header& header);

// Draws the page onto a device that covers the whole page at `dotsPerMm`.
void drawPage(QPainter& painter, const ResolvedLayouts& layouts, const PageRequest& request,
              const cad::Header& header, double dotsPerMm);

}  // namespace cad::render
