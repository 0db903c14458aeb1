#pragma once
// Putting a drawing on paper: paper sizes, drawing units in millimetres,
// and where a printed area lands on the page at a given scale. Plain maths,
// shared by printing, the print preview and the command-line tool.

#include <optional>
#include <string>
#include <string_view>

#include "cad/render/Geometry.h"
#include "cad/render/ViewTransform.h"

namespace cad::render {

struct PaperSize {
    std::string name;              // "A3", or "297x210mm" for a size given by hand
    double width = 0, height = 0;  // millimetres, portrait (width <= height) for the ISO sizes
};

// A0..A4 by name, or "WxHmm" (the "mm" may be left off); nothing for
// anything else or sizes outside 10..5000 mm.
std::optional<PaperSize> paperNamed(std::string_view name);

// Millimetres per drawing unit for a $INSUNITS code; unitless drawings
// count as millimetres.
double millimetresPerUnit(int insUnits);
// The unit's name as the print dialog shows it ("毫米", "米", "英寸"...).
std::string unitName(int insUnits);

struct PagePlacement {
    Box2 area;               // what to print, in drawing units
    double pageWidth = 210;  // the page as printed, millimetres
    double pageHeight = 297;
    double margins[4] = {0, 0, 0, 0};  // left, bottom, right, top, millimetres
    double mmPerUnit = 0;              // millimetres of paper per drawing unit; 0 = fit the printable area
    bool centred = true;               // else the area's lower-left corner sits on the printable area's

    // The scale actually used (the fitted one when mmPerUnit is 0).
    double scale() const;
    // The area's place on the page, in millimetres from the page's top-left corner.
    Box2 areaOnPage() const;
    // The view for a device covering the whole page at `dotsPerMm`.
    ViewTransform pageView(double dotsPerMm) const;
};

}  // namespace cad::render
