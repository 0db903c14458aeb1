#pragma once
// Measuring on the resolved drawing: distances, angles, areas and perimeters,
// and the closed outlines a user can click to have their area taken (closed
// polylines, circles, filled areas and hatch boundaries). World units
// throughout; the caller adds the drawing's unit.

#include <optional>
#include <vector>

#include "cad/model/Drawing.h"
#include "cad/render/Geometry.h"
#include "cad/render/Primitives.h"

namespace cad::render {

struct Circle2 {
    Vec2 centre;
    double radius = 0;
};

double distance(Vec2 a, Vec2 b);
// Direction from a to b, in degrees counter-clockwise from the x axis, 0..360.
double angleDegrees(Vec2 a, Vec2 b);
// Area enclosed by a ring (either orientation), by the shoelace formula.
double ringArea(const std::vector<Vec2>& ring);
double chainLength(const std::vector<Vec2>& pts, bool closed);
bool ringContains(const std::vector<Vec2>& ring, Vec2 p);  // even-odd
Vec2 closestPointOnSegment(Vec2 p, Vec2 a, Vec2 b);

// The circle through three points; nothing when they are (nearly) on a line.
std::optional<Circle2> circleThrough(Vec2 a, Vec2 b, Vec2 c);
// A chain of at least three segments whose points all lie within `tol` of one
// circle (a tessellated circle or arc): that circle.
std::optional<Circle2> fitCircle(const Vec2* pts, std::size_t n, bool closed, double tol);

// A closed outline: one or more rings (a hatch with islands has several),
// measured by the even-odd rule. A circle keeps its exact size.
struct Outline {
    std::vector<std::vector<Vec2>> rings;
    std::optional<Circle2> circle;
    double area() const;       // islands subtracted
    double perimeter() const;  // every ring's length
};

// The closed polyline or filled ring whose edge passes within `aperture` of
// `p` (the nearest one), on visible layers.
std::optional<Outline> closedOutlineAt(const ResolvedDrawing& d, Vec2 p, double aperture);

// The smallest of `areas` (each a set of rings) that holds `p`, with the
// filled areas of the resolved drawing taken as candidates too.
std::optional<Outline> areaContaining(const ResolvedDrawing& d, const std::vector<Outline>& areas, Vec2 p);

// The boundaries of the model-space hatches, in world coordinates; pattern
// hatches do not draw theirs, so they are taken from the model.
std::vector<Outline> hatchBoundaries(const cad::Drawing& drawing, double tol);

}  // namespace cad::render
