/*
 * Finds the snap point for a cursor. The primitives that the spatial grid reports near a square of
 * side twice the aperture are walked in index order. Each point chain is split at its corners into
 * pieces that offer end, mid and centre points to a running best, and the chords near the cursor
 * are kept for a pairwise intersection pass. A nearest point on a chord is used only when nothing
 * else lies within the aperture. The grid's output and mask buffers are member scratch space,
 * reused by every call.
 */
#include "cad/render/Snap.h"

#include <algorithm>
#include <cmath>

#include "cad/render/Measure.h"

namespace cad::render {

namespace {

// A vertex that turns by more than this is a corner even between equal chords.
constexpr double kMaxCurveTurn = 50.0 * 3.14159265358979323846 / 180.0;
// Below this a turn is too slight to be a corner worth snapping to.
constexpr double kSlightTurn = 6.0 * 3.14159265358979323846 / 180.0;

// A chord of a chain, with enough of the chain's identity (primitive, start index, point count,
// closure) to tell whether two chords are neighbours.
struct Segment {
    Vec2 a, b;
    std::uint32_t prim = 0;
    std::uint32_t index = 0;  // of its first point in the chain
    std::uint32_t count = 0;  // points in the chain
    bool closed = false;
};

// Consecutive segments of one chain share a point; that is no intersection.
bool adjacent(const Segment& s, const Segment& t) {
    if (s.prim != t.prim || s.count != t.count) return false;
    // An index distance of 1 means neighbouring chords; in a closed ring of n points the last
    // chord (index n - 1) also touches the first.
    const std::uint32_t d = s.index > t.index ? s.index - t.index : t.index - s.index;
    return d <= 1 || (s.closed && d == s.count - 1);
}

bool intersect(Vec2 a, Vec2 b, Vec2 c, Vec2 d, Vec2& out) {
    const Vec2 r = b - a, s = d - c;
    // The cross product of the directions, set against the product of their lengths, is the sine
    // of the angle between them: a sine under 1e-12, or a zero-length segment, counts as parallel.
    const double den = r.x * s.y - r.y * s.x;
    const double scale = r.length() * s.length();
    if (!(std::abs(den) > 1e-12 * scale)) return false;  // parallel
    const Vec2 q = c - a;
    const double t = (q.x * s.y - q.y * s.x) / den;
    const double u = (q.x * r.y - q.y * r.x) / den;
    constexpr double eps = 1e-9;
    // t and u run from 0 to 1 along each segment; the small eps lets segments that meet exactly at
    // an end still count.
    if (t < -eps || t > 1 + eps || u < -eps || u > 1 + eps) return false;
    out = a + r * t;
    return finite(out);
}

struct Best {
    SnapKind kind = SnapKind::None;
    Vec2 point;
    double dist = 0;

    // The lower rank is preferred when two candidates are practically equally close.
    static int rank(SnapKind k) {
        switch (k) {
            case SnapKind::End: return 0;
            case SnapKind::Intersection: return 1;
            case SnapKind::Centre: return 2;
            case SnapKind::Mid: return 3;
            default: return 4;
        }
    }
    void offer(SnapKind k, Vec2 p, Vec2 cursor, double aperture) {
        const double d = distance(p, cursor);
        // The negated comparison also rejects a NaN distance.
        if (!(d <= aperture)) return;
        // Within a hair of each other, the stronger kind wins.
        const double hair = aperture * 1e-3;
        // With an aperture of 10 the hair is 0.01: a Mid at distance 3.000 gives way to an End at
        // 3.005, but not to one at 3.02.
        if (kind == SnapKind::None || d < dist - hair || (d <= dist + hair && rank(k) < rank(kind))) {
            kind = k;
            point = p;
            dist = d;
        }
    }
};

}  // namespace

bool isCurveVertex(Vec2 prev, Vec2 at, Vec2 next) {
    const double l1 = distance(prev, at), l2 = distance(at, next);
    // A repeated point is never a curve vertex, so it becomes a corner.
    if (!(l1 > 0) || !(l2 > 0)) return false;
    const Vec2 u = (at - prev) * (1 / l1), v = (next - at) * (1 / l2);
    // The turn is the angle between the incoming and outgoing directions; clamping the dot product
    // keeps rounding past ±1 from making acos return NaN.
    const double turn = std::acos(std::clamp(u.x * v.x + u.y * v.y, -1.0, 1.0));
    if (!(turn > 1e-9)) return false;  // a vertex on a straight run is a vertex
    const bool equalChords = std::abs(l1 - l2) <= 1e-6 * std::max(l1, l2);
    // A 16-chord circle turns 22.5° between equal chords, so its vertices are curve vertices; a
    // rectangle's 90° corners are not. Any turn under 6° counts as curve whatever the chord
    // lengths.
    return turn < kSlightTurn || (equalChords && turn < kMaxCurveTurn);
}

SnapResult Snapper::find(Vec2 cursor, double aperture, unsigned modes) const {
    SnapResult result{SnapKind::None, cursor};
    // A non-positive or NaN aperture, or a non-finite cursor, returns the cursor unsnapped.
    if (!(aperture > 0) || !finite(cursor)) return result;
    const Box2 area =
        Box2::of({cursor.x - aperture, cursor.y - aperture}, {cursor.x + aperture, cursor.y + aperture});
    // found_ comes back in ascending primitive order, so the walk and the cut-off at kMaxSegments
    // do not vary between calls.
    d_.grid.query(area, d_.prims.size(), found_, mask_);

    Best best;
    std::vector<Segment> near;
    std::size_t looked = 0;
    std::vector<std::uint32_t> corners;
    std::vector<Vec2> piece;

    // One chain (open polyline or closed ring): its corners split it into
    // pieces; each piece offers its ends, its middle and, when it is a
    // curve, its centre.
    auto chain = [&](std::uint32_t prim, const Vec2* pts, std::uint32_t n, bool closed) {
        if (n < 2) return;
        looked += n;
        corners.clear();
        for (std::uint32_t i = 0; i < n; ++i) {
            // The ends of an open chain are always corners; in a closed ring every vertex is
            // tested against its wrapped neighbours.
            const bool interior = closed || (i > 0 && i + 1 < n);
            if (!interior || !isCurveVertex(pts[(i + n - 1) % n], pts[i], pts[(i + 1) % n]))
                corners.push_back(i);
        }
        const std::uint32_t segments = closed ? n : n - 1;
        auto offerPiece = [&](std::uint32_t from, std::uint32_t steps, bool whole) {
            piece.clear();
            for (std::uint32_t k = 0; k <= steps; ++k) piece.push_back(pts[(from + k) % n]);
            // Taking n steps from 0 revisits point 0; popping it leaves each ring point once, and
            // whole is passed on to the circle fit.
            if (whole) piece.pop_back();  // a full ring: the first point once
            // A whole ring has no ends and no middle, so it offers only a centre.
            if (!whole && (modes & kSnapEnd)) {
                best.offer(SnapKind::End, piece.front(), cursor, aperture);
                best.offer(SnapKind::End, piece.back(), cursor, aperture);
            }
            if (!whole && (modes & kSnapMid)) {
                const double half = chainLength(piece, false) / 2;
                double run = 0;
                for (std::size_t k = 1; k < piece.size(); ++k) {
                    const double len = distance(piece[k - 1], piece[k]);
                    // Walks the chords until the running length reaches half the piece's length,
                    // then interpolates inside that chord; zero-length chords are passed over.
                    if (run + len >= half && len > 0) {
                        best.offer(SnapKind::Mid,
                                   piece[k - 1] + (piece[k] - piece[k - 1]) * ((half - run) / len), cursor,
                                   aperture);
                        break;
                    }
                    run += len;
                }
            }
            // Three chords, four points, is the least a piece needs to offer a centre.
            if ((modes & kSnapCentre) && steps >= 3) {
                Box2 b;
                for (const Vec2& p : piece) b.add(p);
                // The fit tolerance scales with the piece's box diagonal, with a tiny floor for a
                // piece of no extent.
                const double tol = 1e-6 * std::hypot(b.width(), b.height()) + 1e-12;
                if (const auto c = fitCircle(piece.data(), piece.size(), whole, tol))
                    best.offer(SnapKind::Centre, c->centre, cursor, aperture);
            }
        };
        // No corner at all happens only in a closed chain whose every vertex is a curve vertex.
        if (corners.empty()) {
            offerPiece(0, n, true);  // a closed curve: a circle or an ellipse
        } else {
            // An open chain with k corners has k - 1 pieces; a closed one has k, the last running
            // from the final corner through the wrap to corners[0] + n, read modulo n.
            const std::size_t pieces = closed ? corners.size() : corners.size() - 1;
            for (std::size_t k = 0; k < pieces; ++k) {
                const std::uint32_t from = corners[k];
                const std::uint32_t to = k + 1 < corners.size() ? corners[k + 1] : corners[0] + n;
                offerPiece(from, to - from, false);
            }
        }
        for (std::uint32_t i = 0; i < segments; ++i) {
            const Vec2 a = pts[i], b = pts[(i + 1) % n];
            // Only chords whose box meets the search square take part in intersections and the
            // nearest-point search.
            if (Box2::of(a, b).intersects(area)) near.push_back({a, b, prim, i, n, closed});
        }
    };

    for (std::uint32_t i : found_) {
        // looked counts points and is checked before each primitive, so the last chain admitted
        // can carry it past kMaxSegments.
        if (looked > kMaxSegments) break;
        const Prim& p = d_.prims[i];
        if (!d_.layerVisible(p.layer) || !p.box.intersects(area)) continue;
        switch (p.kind) {
            case PrimKind::Point:
                if (modes & kSnapEnd) best.offer(SnapKind::End, d_.points[p.first], cursor, aperture);
                break;
            case PrimKind::Polyline: chain(i, &d_.points[p.first], p.count, (p.flags & kClosed) != 0); break;
            case PrimKind::Polygon:
                for (std::uint32_t r = 0; r < p.count; ++r) {
                    const Ring& ring = d_.rings[p.first + r];
                    chain(i, &d_.points[ring.first], ring.count, true);
                }
                break;
            // Glyph strokes and pictures offer no points anyone measures to.
            case PrimKind::Text:
            case PrimKind::Strokes:
            case PrimKind::Image: break;
        }
    }

    if (modes & kSnapIntersection) {
        // Pairs are tested quadratically, so only the first kMaxIntersectionSegments kept chords
        // take part.
        const std::size_t n = std::min(near.size(), kMaxIntersectionSegments);
        for (std::size_t i = 0; i < n; ++i)
            for (std::size_t j = i + 1; j < n; ++j) {
                // Neighbouring chords of one chain always share a point, which would otherwise be
                // reported as an intersection.
                if (adjacent(near[i], near[j])) continue;
                Vec2 x;
                if (intersect(near[i].a, near[i].b, near[j].a, near[j].b, x))
                    best.offer(SnapKind::Intersection, x, cursor, aperture);
            }
    }
    // Any end, mid, centre or intersection point within the aperture wins over a nearest point,
    // even a closer one.
    if (best.kind != SnapKind::None) return {best.kind, best.point};

    if (modes & kSnapNearest) {
        // Starting at the aperture keeps nearest points within it; on ties the later chord wins
        // because of <=.
        double nearest = aperture;
        for (const Segment& s : near) {
            const Vec2 q = closestPointOnSegment(cursor, s.a, s.b);
            const double d = distance(q, cursor);
            if (d <= nearest) {
                nearest = d;
                result = {SnapKind::Nearest, q};
            }
        }
    }
    return result;
}

}  // namespace cad::render
