/*
 * Builds a multiline as parts in the plane of its extrusion. Each vertex is projected to object
 * coordinates, and each style element is placed at every vertex by moving along that vertex's
 * miter vector. The resulting element-by-vertex point table drives the fill between the outermost
 * elements, each element's runs and breaks, the miter lines and the start and end caps. Without a
 * style, or with a style that has no elements, only a polyline through the vertices is drawn.
 * placeInPlane on the extrusion runs last.
 */
#include "cad/annotation/MLineGeometry.h"

#include <algorithm>
#include <cmath>

namespace cad::annotation {

namespace {

constexpr double kPi = 3.14159265358979323846;

// Object coordinates of a world point in the plane of `n`.
P2 toPlane(const Vec3& p, const Vec3& n) {
    // For a +Z normal the object plane is world XY, so dropping z is enough.
    if (n.x == 0 && n.y == 0 && n.z > 0) return {p.x, p.y};
    // Otherwise the object axes come from mapping unit vectors through ocsToWcs and subtracting
    // the mapped origin. Dot products with those axes give the coordinates.
    const Vec3 o = ocsToWcs({0, 0, 0}, n), ax = ocsToWcs({1, 0, 0}, n), ay = ocsToWcs({0, 1, 0}, n);
    const Vec3 x{ax.x - o.x, ax.y - o.y, ax.z - o.z}, y{ay.x - o.x, ay.y - o.y, ay.z - o.z};
    return {p.x * x.x + p.y * x.y + p.z * x.z, p.x * y.x + p.y * y.y + p.z * y.z};
}

P2 toPlaneDir(const Vec3& v, const Vec3& n) {
    // The subtraction keeps the result a pure direction, free of any origin term.
    return toPlane(v, n) - toPlane({0, 0, 0}, n);
}

// A half circle from a to b bulging along `out`.
void capArc(Parts& parts, P2 a, P2 b, P2 out, const Look& look) {
    const P2 c = (a + b) * 0.5;
    const double r = length(b - a) / 2;
    // Coincident ends or a NaN distance give no arc.
    if (!(r > 0)) return;
    const double start = std::atan2(a.y - c.y, a.x - c.x);
    // Counter-clockwise from a to b passes the side `out` points to, or not.
    const P2 mid = c + rotated(a - c, kPi / 2);
    // The arc is chosen by checking which side of the chord the counter-clockwise midpoint lies
    // on. For example, a (0,1), b (0,-1) and out (-1,0): the rotated point is (-1,0), so the arc
    // runs from 90 to 270 degrees.
    if (dot(mid - c, out) >= 0)
        parts.arc(c, r, start, start + kPi, look);
    else
        parts.arc(c, r, start - kPi, start, look);
}

}  // namespace

EntityList buildMLine(const MLine& ml, const MLineStyle* style) {
    Parts parts;
    const Vec3& n = ml.extrusion;
    const std::size_t nv = ml.vertices.size();
    if (nv == 0) return {};
    const Look plain;
    if (!style || style->elements.empty()) {
        std::vector<P2> pts;
        for (const MLineVertex& v : ml.vertices) pts.push_back(toPlane(v.position, n));
        parts.polyline(pts, ml.closed(), plain);
        parts.placeInPlane(n);
        return std::move(parts.list);
    }
    const std::size_t ne = style->elements.size();
    // Where each element meets each vertex: along the miter by the
    // element's first parameter.
    std::vector<std::vector<P2>> at(ne, std::vector<P2>(nv));
    for (std::size_t k = 0; k < nv; ++k) {
        const MLineVertex& v = ml.vertices[k];
        const P2 base = toPlane(v.position, n), miter = toPlaneDir(v.miter, n);
        for (std::size_t i = 0; i < ne; ++i) {
            // A vertex's first segment parameter for the element is already a distance along the
            // miter; without one, the style offset is scaled. For example, offset 0.5 at scale 2
            // gives 1.
            const double off = i < v.segments.size() && !v.segments[i].empty()
                                   ? v.segments[i][0]
                                   : style->elements[i].offset * ml.scale;
            at[i][k] = base + miter * off;
        }
    }
    // The outermost elements bound the fill, the caps and the miters.
    std::size_t lo = 0, hi = 0;
    // lo and hi index the smallest and largest offsets; on ties the first element wins.
    for (std::size_t i = 0; i < ne; ++i) {
        if (style->elements[i].offset < style->elements[lo].offset) lo = i;
        if (style->elements[i].offset > style->elements[hi].offset) hi = i;
    }
    // A closed multiline needs three or more vertices to be treated as closed.
    const bool closed = ml.closed() && nv > 2;
    // Style bit 1 asks for fill. The ring goes forward along hi and back along lo; two vertices
    // give four corners and so a SOLID.
    if ((style->flags & 1) && nv >= 2 && lo != hi) {
        std::vector<P2> ring(at[hi].begin(), at[hi].end());
        ring.insert(ring.end(), at[lo].rbegin(), at[lo].rend());
        parts.fill(ring, Look::of(style->fillColor, kLineweightByBlock, "CONTINUOUS"));
    }
    // A closed multiline has one more segment, wrapping from the last vertex to the first through
    // (k+1)%nv.
    const std::size_t segs = closed ? nv : nv - 1;
    for (std::size_t i = 0; i < ne; ++i) {
        const MLineStyleElement& el = style->elements[i];
        const Look look = Look::of(el.color, kLineweightByBlock, el.linetype);
        std::vector<P2> run{at[i][0]};
        auto flush = [&] {
            if (run.size() >= 2) parts.polyline(run, false, look);
            run.clear();
        };
        for (std::size_t k = 0; k < segs; ++k) {
            const MLineVertex& v = ml.vertices[k];
            const P2 a = at[i][k], b = at[i][(k + 1) % nv];
            // Breaks come from the segment's start vertex, for this element.
            const std::vector<double>* params = i < v.segments.size() ? &v.segments[i] : nullptr;
            // Breaks: pairs of distances along the segment after the first
            // parameter; without them the element runs the whole segment.
            if (!params || params->size() <= 2) {
                // After a broken segment the run is empty and restarts at this segment's start.
                if (run.empty()) run.push_back(a);
                run.push_back(b);
                continue;
            }
            // A broken segment ends the current run, and its visible pieces become separate lines.
            flush();
            // The vertex's direction is used when nonzero, otherwise a to b; len is the segment's
            // extent along it.
            const P2 dir = unit(toPlaneDir(v.direction, n), unit(b - a));
            const double len = dot(b - a, dir);
            // params[0] is the offset, so pairs start at index 1, and an unpaired last value runs
            // to the segment's end. For example, {0.5, 0, 2, 3} with len 5 draws 0..2 and 3..5.
            for (std::size_t j = 1; j < params->size(); j += 2) {
                const double s0 = std::clamp((*params)[j], 0.0, len);
                const double s1 = j + 1 < params->size() ? std::clamp((*params)[j + 1], 0.0, len) : len;
                if (s1 > s0) parts.line(a + dir * s0, a + dir * s1, look);
            }
        }
        // An unbroken closed run repeats its first point at the end. That point is dropped, and
        // the polyline is closed only when all nv points remain.
        if (closed && run.size() >= 2) run.pop_back();
        if (run.size() >= 2) parts.polyline(run, closed && run.size() == nv, look);
    }
    const Look capLook;
    // Style bit 2 draws miter lines at the joints: at every vertex when closed, at interior
    // vertices only when open.
    if ((style->flags & 2) && lo != hi)
        for (std::size_t k = closed ? 0 : 1; k < (closed ? nv : nv - 1); ++k)
            parts.line(at[lo][k], at[hi][k], capLook);
    // Caps are drawn only on open multilines whose outer elements differ.
    if (!closed && lo != hi) {
        for (int end = 0; end < 2; ++end) {
            if (ml.flags & (end == 0 ? 4 : 8)) continue;  // caps suppressed
            // End caps use the start-cap bits shifted by 4: 16 for a line, 32 for inner arcs and
            // 64 for an outer arc at the start.
            const int f = end == 0 ? style->flags : style->flags >> 4;
            const std::size_t k = end == 0 ? 0 : nv - 1;
            // The outward direction runs along the lo element away from its neighbour vertex at
            // each end.
            const P2 outward = end == 0 ? at[lo][0] - at[lo][std::min<std::size_t>(1, nv - 1)]
                                        : at[lo][nv - 1] - at[lo][nv >= 2 ? nv - 2 : 0];
            if (f & 16) parts.line(at[lo][k], at[hi][k], capLook);
            if (f & 64) capArc(parts, at[lo][k], at[hi][k], outward, capLook);
            if (f & 32) {
                // Inner arcs pair the elements from the outside in.
                std::vector<std::size_t> order(ne);
                for (std::size_t i = 0; i < ne; ++i) order[i] = i;
                std::sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
                    return style->elements[a].offset < style->elements[b].offset;
                });
                // Arcs pair the second-lowest with the second-highest element and move inwards.
                // Four elements give one arc and three give none; lo != hi ensures ne >= 2, so
                // ne-2 does not wrap.
                for (std::size_t a = 1, b = ne - 2; a < b; ++a, --b)
                    capArc(parts, at[order[a]][k], at[order[b]][k], outward, capLook);
            }
        }
    }
    parts.placeInPlane(n);
    return std::move(parts.list);
}

}  // namespace cad::annotation
