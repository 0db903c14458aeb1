#pragma once
// Object snapping over the resolved primitives: end points, midpoints,
// centres of circles and arcs, intersections, and the nearest point on a
// line. Curves reach this step as chains of equal chords; a vertex between
// two equal chords that turns only a little is taken as part of a curve, not
// as an end point, and a chain whose points share one circle has a centre.

#include <cstdint>
#include <vector>

#include "cad/render/Geometry.h"
#include "cad/render/Primitives.h"

namespace cad::render {

enum class SnapKind : std::uint8_t { None, End, Mid, Centre, Intersection, Nearest };

enum SnapMode : unsigned {
    kSnapEnd = 1,
    kSnapMid = 2,
    kSnapCentre = 4,
    kSnapIntersection = 8,
    kSnapNearest = 16,
    kSnapAll = 31,
};

struct SnapResult {
    SnapKind kind = SnapKind::None;
    Vec2 point;  // the snapped point; the cursor itself for None
};

class Snapper {
public:
    explicit Snapper(const ResolvedDrawing& drawing) : d_(drawing) {}

    // The best snap within `aperture` (world units) of `cursor`: the closest
    // of the end, mid, centre and intersection points, else the nearest point
    // on a line. Only primitives on visible layers count.
    SnapResult find(Vec2 cursor, double aperture, unsigned modes = kSnapAll) const;

    // Looked at per query; a drawing with more segments near the cursor is
    // cut short rather than slowing the mouse down.
    static constexpr std::size_t kMaxSegments = 4000;
    static constexpr std::size_t kMaxIntersectionSegments = 300;

private:
    const ResolvedDrawing& d_;
    mutable std::vector<std::uint32_t> found_;
    mutable std::vector<std::uint8_t> mask_;
};

// True when vertex `i` of a chain lies inside a tessellated curve: the chords
// on both sides are equal and the chain turns by less than a curve would.
bool isCurveVertex(Vec2 prev, Vec2 at, Vec2 next);

}  // namespace cad::render
