// The path geometry of XPS pages (DWFx sheets): the abbreviated syntax of a
// Path's Data ("M 0,0 L 10,0 A 5,5 0 0 1 20,0 Z") and PathFigure elements,
// turned into vertex chains. Circular arcs stay arcs (bulges); elliptical
// arcs and Bézier curves are divided into short segments.
#pragma once

#include <array>
#include <optional>
#include <string_view>
#include <vector>

#include "cad/dwf/XmlDocument.h"
#include "cad/model/Drawing.h"

namespace cad::dwf {

struct XpsFigure {
    std::vector<LwVertex> vertices;
    bool closed = false;
    bool filled = true;
};

struct XpsGeometry {
    std::vector<XpsFigure> figures;
    bool nonZero = false;  // fill rule F1
};

// Nothing when the text has no figure at all; what parses up to an error is kept.
std::optional<XpsGeometry> parsePathData(std::string_view data);

// A PathGeometry element (Figures attribute or PathFigure children).
std::optional<XpsGeometry> parsePathGeometry(const XmlElement& geometry);

// "m11,m12,m21,m22,dx,dy" of a RenderTransform or Matrix attribute.
std::optional<std::array<double, 6>> parseMatrix(std::string_view text);

}  // namespace cad::dwf
