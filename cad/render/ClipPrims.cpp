/*
 * Cuts the resolved primitives from a given index onward to a boundary polygon, keeping what lies
 * inside it or, when inverted, what lies outside. The primitives past that index are lifted out
 * and put back one by one: polylines are split at the boundary into open pieces, filled polygons
 * are cut ring by ring against a convex boundary, and points, texts, stroked texts and images are
 * kept or dropped whole by one point. New geometry is appended to the shared point and ring
 * arrays, and strokeTexts entries are renumbered or dropped to follow the primitives they name.
 */
#include "cad/render/ClipPrims.h"

#include <algorithm>
#include <cmath>

namespace cad::render {

namespace {

// The z of the 2D cross product: positive when b turns counter-clockwise from a, zero when they
// are parallel.
double crossZ(Vec2 a, Vec2 b) {
    return a.x * b.y - a.y * b.x;
}

// Even-odd rule.
bool inside(const std::vector<Vec2>& poly, Vec2 p) {
    bool in = false;
    // Casts a ray from p towards +x and flips for each edge that straddles p.y and crosses to the
    // right of p; callers pass at least three points, so size() - 1 does not wrap.
    for (std::size_t i = 0, j = poly.size() - 1; i < poly.size(); j = i++) {
        const Vec2 a = poly[i], b = poly[j];
        if ((a.y > p.y) != (b.y > p.y) && p.x < (b.x - a.x) * (p.y - a.y) / (b.y - a.y) + a.x) in = !in;
    }
    return in;
}

// Collinear triples are skipped, so a boundary whose points all lie on one line has no sign and
// counts as not convex.
bool convex(const std::vector<Vec2>& poly) {
    int sign = 0;
    for (std::size_t i = 0; i < poly.size(); ++i) {
        const Vec2 a = poly[i], b = poly[(i + 1) % poly.size()], c = poly[(i + 2) % poly.size()];
        const double z = crossZ(b - a, c - b);
        if (z == 0) continue;
        const int s = z > 0 ? 1 : -1;
        if (sign != 0 && s != sign) return false;
        sign = s;
    }
    return sign != 0;
}

class Clipper {
public:
    Clipper(ResolvedDrawing& out, const std::vector<Vec2>& boundary, bool inverted)
        : out_(out), poly_(boundary), inverted_(inverted), convex_(convex(boundary)) {
        for (const Vec2& p : poly_) bounds_.add(p);
        // Sutherland-Hodgman wants the boundary counter-clockwise.
        double area = 0;
        for (std::size_t i = 0; i < poly_.size(); ++i)
            area += crossZ(poly_[i], poly_[(i + 1) % poly_.size()]);
        // Shoelace sum: (0,0),(1,0),(0,1) gives +1 and is kept; the reverse order gives -1 and is
        // flipped, so the left of each edge is inside for cutBy.
        if (area < 0) std::reverse(poly_.begin(), poly_.end());
    }

    void run(std::size_t firstPrim) {
        // Copied out because re-emitting appends to out_.prims, and the old point data stays in
        // out_.points for the copies to read.
        std::vector<Prim> old(out_.prims.begin() + std::ptrdiff_t(firstPrim), out_.prims.end());
        out_.prims.resize(firstPrim);
        // -1 marks a primitive that was dropped or rebuilt, whose stroke text entry is then
        // removed.
        std::vector<std::int64_t> newIndex(old.size(), -1);
        for (std::size_t i = 0; i < old.size(); ++i) {
            const Prim& p = old[i];
            switch (p.kind) {
                case PrimKind::Polyline: line(p); break;
                case PrimKind::Polygon: fill(p); break;
                case PrimKind::Point:
                    if (p.count > 0 && keep(out_.points[p.first])) out_.prims.push_back(p);
                    break;
                case PrimKind::Text:
                case PrimKind::Strokes:
                case PrimKind::Image: {
                    // A text is judged by its anchor when its index is valid, anything else by the
                    // centre of its box.
                    const Vec2 at = p.kind == PrimKind::Text && p.first < out_.texts.size()
                                        ? out_.texts[p.first].anchor
                                        : Vec2{(p.box.minX + p.box.maxX) / 2, (p.box.minY + p.box.maxY) / 2};
                    if (!keep(at)) break;
                    newIndex[i] = std::int64_t(out_.prims.size());
                    out_.prims.push_back(p);
                    break;
                }
            }
        }
        // Texts drawn as strokes are found through their primitive's index.
        auto& st = out_.strokeTexts;
        std::size_t w = 0;
        for (std::size_t r = 0; r < st.size(); ++r) {
            // Entries naming primitives before firstPrim are untouched; the rest are compacted in
            // place.
            if (st[r].prim >= firstPrim) {
                const std::size_t o = st[r].prim - firstPrim;
                if (o >= newIndex.size() || newIndex[o] < 0) continue;
                st[r].prim = std::uint32_t(newIndex[o]);
            }
            if (w != r) st[w] = std::move(st[r]);
            ++w;
        }
        st.resize(w);
    }

private:
    ResolvedDrawing& out_;
    std::vector<Vec2> poly_;
    bool inverted_, convex_;
    Box2 bounds_;

    bool keep(Vec2 p) const { return inside(poly_, p) != inverted_; }

    // Parameters along a-b where it crosses the boundary, in order.
    void crossings(Vec2 a, Vec2 b, std::vector<double>& ts) const {
        ts.clear();
        const Vec2 d = b - a;
        for (std::size_t i = 0; i < poly_.size(); ++i) {
            const Vec2 p = poly_[i], e = poly_[(i + 1) % poly_.size()] - p;
            const double den = crossZ(d, e);
            if (den == 0) continue;
            const double t = crossZ(p - a, e) / den, u = crossZ(p - a, d) / den;
            // The strict bounds on t mean a segment ending on the boundary is not split there.
            // Segment (0,0)-(4,0) across the square x 1..3, y -1..1 yields t = 0.25 and 0.75.
            if (t > 0 && t < 1 && u >= 0 && u <= 1) ts.push_back(t);
        }
        std::sort(ts.begin(), ts.end());
    }

    void emit(std::vector<Vec2>& piece, const Prim& like) {
        if (piece.size() >= 2) {
            Prim p = like;
            // Any piece cut from a line is open, even if the source was closed.
            p.flags &= std::uint8_t(~kClosed);
            p.first = std::uint32_t(out_.points.size());
            p.count = std::uint32_t(piece.size());
            p.box = Box2{};
            for (const Vec2& q : piece) {
                out_.points.push_back(q);
                p.box.add(q);
            }
            out_.prims.push_back(p);
        }
        piece.clear();
    }

    void line(const Prim& p) {
        if (p.count == 0) return;
        // Copied because emit appends to out_.points and could move the storage under an iterator.
        std::vector<Vec2> pts(out_.points.begin() + p.first, out_.points.begin() + p.first + p.count);
        if (p.flags & kClosed) pts.push_back(pts.front());
        std::vector<Vec2> piece;
        std::vector<double> ts;
        for (std::size_t i = 0; i + 1 < pts.size(); ++i) {
            const Vec2 a = pts[i], b = pts[i + 1];
            crossings(a, b, ts);
            double t0 = 0;
            // The closing 1 makes the span after the last crossing get tested too.
            ts.push_back(1);
            for (const double t1 : ts) {
                const Vec2 s = a + (b - a) * t0, e = a + (b - a) * t1;
                // Each span between crossings lies wholly on one side, so its midpoint decides;
                // kept spans join the current piece, a dropped span ends it.
                if (keep(a + (b - a) * ((t0 + t1) / 2))) {
                    if (piece.empty()) piece.push_back(s);
                    piece.push_back(e);
                } else {
                    emit(piece, p);
                }
                t0 = t1;
            }
        }
        // A closed line wholly kept stays closed.
        if (piece.size() == pts.size() && (p.flags & kClosed)) {
            // With no split, the piece repeats the first point at its end; removing it leaves
            // p.count points, so q keeps its count and closed flag.
            piece.pop_back();
            Prim q = p;
            q.first = std::uint32_t(out_.points.size());
            for (const Vec2& v : piece) out_.points.push_back(v);
            out_.prims.push_back(q);
            return;
        }
        emit(piece, p);
    }

    void fill(const Prim& p) {
        const bool within = p.box.minX >= bounds_.minX && p.box.maxX <= bounds_.maxX &&
                            p.box.minY >= bounds_.minY && p.box.maxY <= bounds_.maxY;
        const bool apart = p.box.maxX < bounds_.minX || p.box.minX > bounds_.maxX ||
                           p.box.maxY < bounds_.minY || p.box.minY > bounds_.maxY;
        if (apart) {
            if (inverted_) out_.prims.push_back(p);
            return;
        }
        // Inverted clipping, a non-convex boundary, or a box already within the boundary's box
        // keep or drop the whole polygon by its box centre.
        if (inverted_ || !convex_ || (within && convex_)) {
            // What cannot be cut goes by its middle.
            if (keep({(p.box.minX + p.box.maxX) / 2, (p.box.minY + p.box.maxY) / 2})) out_.prims.push_back(p);
            return;
        }
        Prim q = p;
        q.first = std::uint32_t(out_.rings.size());
        q.count = 0;
        q.box = Box2{};
        for (std::uint32_t r = 0; r < p.count; ++r) {
            // Copied by value because pushing to out_.rings below may reallocate.
            const Ring ring = out_.rings[p.first + r];
            std::vector<Vec2> pts(out_.points.begin() + ring.first,
                                  out_.points.begin() + ring.first + ring.count);
            // Clipping against each boundary edge in turn; an emptied ring stops early and rings
            // under three points are dropped.
            for (std::size_t i = 0; i < poly_.size() && !pts.empty(); ++i) pts = cutBy(pts, i);
            if (pts.size() < 3) continue;
            Ring nr{std::uint32_t(out_.points.size()), std::uint32_t(pts.size())};
            for (const Vec2& v : pts) {
                out_.points.push_back(v);
                q.box.add(v);
            }
            out_.rings.push_back(nr);
            ++q.count;
        }
        if (q.count > 0) out_.prims.push_back(q);
    }

    // One step of Sutherland-Hodgman: the part left of boundary edge i.
    std::vector<Vec2> cutBy(const std::vector<Vec2>& in, std::size_t i) const {
        const Vec2 a = poly_[i], b = poly_[(i + 1) % poly_.size()];
        auto side = [&](Vec2 p) { return crossZ(b - a, p - a); };
        std::vector<Vec2> res;
        for (std::size_t k = 0; k < in.size(); ++k) {
            const Vec2 p = in[k], q = in[(k + 1) % in.size()];
            const double sp = side(p), sq = side(q);
            if (sp >= 0) res.push_back(p);
            // An edge crossing the boundary line adds the crossing point: sp = 2, sq = -2 gives 2
            // / 4, the midpoint of p and q.
            if ((sp >= 0) != (sq >= 0)) res.push_back(p + (q - p) * (sp / (sp - sq)));
        }
        return res;
    }
};

}  // namespace

void clipPrims(ResolvedDrawing& out, std::size_t firstPrim, const std::vector<Vec2>& boundary,
               bool inverted) {
    // Fewer than three boundary points, or nothing past firstPrim, leave the drawing unchanged.
    if (boundary.size() < 3 || firstPrim >= out.prims.size()) return;
    Clipper(out, boundary, inverted).run(firstPrim);
}

}  // namespace cad::render
