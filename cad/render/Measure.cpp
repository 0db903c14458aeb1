/*
 * Geometry for measuring: distance, angle, ring area, length and point-in-ring helpers, plus
 * circle fitting, so that a tessellated circle is measured by its exact radius. The lookups query
 * the ResolvedDrawing's grid for primitives near a click. closedOutlineAt keeps the closed
 * polyline or polygon whose edge is nearest within the aperture. areaContaining keeps the smallest
 * outline that holds the point, taken from the given areas (such as hatchBoundaries' output) and
 * from the drawing's filled polygons. Outline::area uses ring nesting depth, so islands subtract.
 */
#include "cad/render/Measure.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "cad/render/HatchFill.h"
#include "cad/render/Tessellate.h"

namespace cad::render {

double distance(Vec2 a, Vec2 b) {
    return (b - a).length();
}

double angleDegrees(Vec2 a, Vec2 b) {
    const Vec2 d = b - a;
    if (d.x == 0 && d.y == 0) return 0;
    double deg = std::atan2(d.y, d.x) * 180.0 / kPi;
    if (deg < 0) deg += 360.0;
    // Adding 360 to a tiny negative angle can round to exactly 360, so that case is folded back to
    // 0 to keep the range [0, 360).
    return deg >= 360.0 ? 0.0 : deg;
}

double ringArea(const std::vector<Vec2>& ring) {
    if (ring.size() < 3) return 0;
    // Relative to the first point, so far-off coordinates keep their digits.
    const Vec2 o = ring.front();
    double twice = 0;
    // Fan of triangles from ring[0]; the closing edge is implied. Unit square
    // (0,0),(1,0),(1,1),(0,1): the two triangles add 1 + 1 = 2 to twice, so the area is 1.
    for (std::size_t i = 1; i + 1 < ring.size(); ++i) {
        const Vec2 a = ring[i] - o, b = ring[i + 1] - o;
        twice += a.x * b.y - b.x * a.y;
    }
    return std::abs(twice) / 2;
}

double chainLength(const std::vector<Vec2>& pts, bool closed) {
    double len = 0;
    for (std::size_t i = 1; i < pts.size(); ++i) len += distance(pts[i - 1], pts[i]);
    // The closing edge is counted only from three points, as in applyDashes.
    if (closed && pts.size() > 2) len += distance(pts.back(), pts.front());
    return len;
}

bool ringContains(const std::vector<Vec2>& ring, Vec2 p) {
    if (ring.size() < 3) return false;
    bool inside = false;
    for (std::size_t i = 0, j = ring.size() - 1; i < ring.size(); j = i++) {
        const Vec2 a = ring[i], b = ring[j];
        // The edge must straddle the horizontal line through p, which also keeps b.y − a.y
        // nonzero. The crossing must lie to the right of p.
        if ((a.y > p.y) != (b.y > p.y) && p.x < (b.x - a.x) * (p.y - a.y) / (b.y - a.y) + a.x)
            inside = !inside;
    }
    return inside;
}

Vec2 closestPointOnSegment(Vec2 p, Vec2 a, Vec2 b) {
    const Vec2 d = b - a;
    const double len2 = d.x * d.x + d.y * d.y;
    // The negated test also catches NaN. A zero-length segment yields its one point.
    if (!(len2 > 0)) return a;
    const double t = std::clamp(((p.x - a.x) * d.x + (p.y - a.y) * d.y) / len2, 0.0, 1.0);
    return a + d * t;
}

std::optional<Circle2> circleThrough(Vec2 a, Vec2 b, Vec2 c) {
    // Relative to a, for precision far from the origin.
    const Vec2 u = b - a, v = c - a;
    const double den = 2 * (u.x * v.y - u.y * v.x);
    const double scale = std::max(u.length(), v.length());
    // The threshold scales with the squared span, so nearly collinear points are rejected alike at
    // any drawing scale. den is four times the triangle's signed area.
    if (!(std::abs(den) > 1e-12 * scale * scale)) return std::nullopt;
    const double u2 = u.x * u.x + u.y * u.y, v2 = v.x * v.x + v.y * v.y;
    // Circumcentre relative to a. It is shifted back below.
    const Vec2 c0{(v.y * u2 - u.y * v2) / den, (u.x * v2 - v.x * u2) / den};
    Circle2 out{a + c0, c0.length()};
    if (!finite(out.centre) || !std::isfinite(out.radius)) return std::nullopt;
    return out;
}

std::optional<Circle2> fitCircle(const Vec2* pts, std::size_t n, bool closed, double tol) {
    const std::size_t segments = closed ? n : (n > 0 ? n - 1 : 0);
    if (segments < 3 || n < 3) return std::nullopt;
    // The three samples are spread out: thirds of the way round for a closed chain, and ends plus
    // middle for an open one.
    const std::optional<Circle2> c = closed ? circleThrough(pts[0], pts[n / 3], pts[2 * n / 3])
                                            : circleThrough(pts[0], pts[n / 2], pts[n - 1]);
    if (!c || !(c->radius > tol)) return std::nullopt;
    for (std::size_t i = 0; i < n; ++i)
        if (std::abs(distance(pts[i], c->centre) - c->radius) > tol) return std::nullopt;
    // Points on a circle but far apart (a square's corners) are no curve.
    for (std::size_t i = 1; i < n; ++i)
        if (distance(pts[i - 1], pts[i]) > c->radius * 1.05) return std::nullopt;
    return c;
}

double Outline::area() const {
    // The exact circle is used only when there is at most one ring.
    if (circle && rings.size() <= 1) return kPi * circle->radius * circle->radius;
    double total = 0;
    for (std::size_t i = 0; i < rings.size(); ++i) {
        if (rings[i].empty()) continue;
        // A ring inside an odd number of others is an island.
        int depth = 0;
        for (std::size_t j = 0; j < rings.size(); ++j)
            if (j != i && rings[j].size() >= 3 && ringContains(rings[j], rings[i].front())) ++depth;
        total += (depth % 2 ? -1 : 1) * ringArea(rings[i]);
    }
    return std::abs(total);
}

double Outline::perimeter() const {
    if (circle && rings.size() <= 1) return kTwoPi * circle->radius;
    double total = 0;
    for (const auto& r : rings) total += chainLength(r, true);
    return total;
}

namespace {

bool isClosedChain(const ResolvedDrawing& d, const Prim& p) {
    if (p.kind != PrimKind::Polyline || p.count < 3) return false;
    if (p.flags & kClosed) return true;
    // An open polyline counts as closed when its last point repeats its first. It needs four
    // points, so at least a triangle plus the repeated point.
    return p.count >= 4 && d.points[p.first] == d.points[p.first + p.count - 1];
}

double distanceToRing(const Vec2* pts, std::size_t n, Vec2 p) {
    double best = std::numeric_limits<double>::infinity();
    for (std::size_t i = 0; i < n; ++i) {
        // The index wraps, so the ring's closing edge is included.
        const Vec2 a = pts[i], b = pts[(i + 1) % n];
        best = std::min(best, distance(p, closestPointOnSegment(p, a, b)));
    }
    return best;
}

Outline outlineOfPolygon(const ResolvedDrawing& d, const Prim& p) {
    Outline o;
    for (std::uint32_t r = 0; r < p.count; ++r) {
        const Ring& ring = d.rings[p.first + r];
        o.rings.emplace_back(d.points.begin() + ring.first, d.points.begin() + ring.first + ring.count);
    }
    return o;
}

bool outlineContains(const Outline& o, Vec2 p) {
    bool inside = false;
    for (const auto& r : o.rings)
        if (r.size() >= 3 && ringContains(r, p)) inside = !inside;
    return inside;
}

std::vector<std::uint32_t> primsNear(const ResolvedDrawing& d, const Box2& area) {
    std::vector<std::uint32_t> out;
    std::vector<std::uint8_t> mask;
    d.grid.query(area, d.prims.size(), out, mask);
    // The grid gives candidates. These are kept only when on a visible layer and when their box
    // really meets the area.
    std::erase_if(out, [&](std::uint32_t i) {
        const Prim& p = d.prims[i];
        return !d.layerVisible(p.layer) || !p.box.intersects(area);
    });
    return out;
}

}  // namespace

std::optional<Outline> closedOutlineAt(const ResolvedDrawing& d, Vec2 p, double aperture) {
    const Box2 area = Box2::of({p.x - aperture, p.y - aperture}, {p.x + aperture, p.y + aperture});
    // Starting at the aperture admits only edges within it. The `<=` test lets a later primitive
    // at equal distance win.
    double best = aperture;
    std::optional<Outline> out;
    for (std::uint32_t i : primsNear(d, area)) {
        const Prim& pr = d.prims[i];
        if (isClosedChain(d, pr)) {
            const Vec2* pts = &d.points[pr.first];
            const double dist = distanceToRing(pts, pr.count, p);
            if (dist <= best) {
                best = dist;
                Outline o;
                o.rings.emplace_back(pts, pts + pr.count);
                // The tolerance is 1% of the aperture plus a share of the shape's width, so a zero
                // aperture still allows for rounding.
                o.circle = fitCircle(pts, pr.count, true, aperture * 0.01 + 1e-9 * pr.box.width());
                out = std::move(o);
            }
        } else if (pr.kind == PrimKind::Polygon) {
            // A polygon counts when any of its rings is near, and the whole polygon, islands
            // included, becomes the outline.
            for (std::uint32_t r = 0; r < pr.count; ++r) {
                const Ring& ring = d.rings[pr.first + r];
                const double dist = distanceToRing(&d.points[ring.first], ring.count, p);
                if (dist <= best) {
                    best = dist;
                    out = outlineOfPolygon(d, pr);
                }
            }
        }
    }
    return out;
}

std::optional<Outline> areaContaining(const ResolvedDrawing& d, const std::vector<Outline>& areas, Vec2 p) {
    std::optional<Outline> out;
    double smallest = std::numeric_limits<double>::infinity();
    // Takes the outline by value so that the winner can be moved into out.
    auto consider = [&](Outline o) {
        if (!outlineContains(o, p)) return;
        const double a = o.area();
        if (a < smallest) {
            smallest = a;
            out = std::move(o);
        }
    };
    for (const Outline& o : areas) consider(o);
    // A zero-size box at p keeps only polygons whose boxes cover p.
    for (std::uint32_t i : primsNear(d, Box2::of(p, p)))
        if (d.prims[i].kind == PrimKind::Polygon) consider(outlineOfPolygon(d, d.prims[i]));
    return out;
}

std::vector<Outline> hatchBoundaries(const cad::Drawing& drawing, double tol) {
    std::vector<Outline> out;
    for (const auto& e : drawing.entities) {
        const cad::Hatch* h = e ? e->as<cad::Hatch>() : nullptr;
        if (!h || h->paperSpace || h->invisible) continue;
        Outline o;
        for (const cad::HatchLoop& loop : h->loops) {
            std::vector<Vec2> ring;
            for (const Vec2& q : hatchLoopPoints(loop, tol)) {
                // Loop points are in the hatch's object coordinates. They are lifted to its
                // elevation and mapped to world coordinates, and z is dropped.
                const cad::Vec3 w = cad::ocsToWcs({q.x, q.y, h->elevation}, h->extrusion);
                ring.push_back({w.x, w.y});
            }
            // Rings with fewer than three points are dropped, and a hatch left with no rings adds
            // no outline.
            if (ring.size() >= 3) o.rings.push_back(std::move(ring));
        }
        if (!o.rings.empty()) out.push_back(std::move(o));
    }
    return out;
}

}  // namespace cad::render
