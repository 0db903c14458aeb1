/*
 * Implements the 2D vector helpers and the Parts builder. Each drawing method makes one entity in
 * the annotation's plane with z left at 0. add stamps it with layer "0" and the Look's colour,
 * true colour, weight and linetype, then appends it to list, which owns the entities. placeInPlane
 * runs after all parts are added. It sets each part's elevation and, for a normal other than +Z,
 * maps LINE, SPLINE and MTEXT points into world coordinates and stores the normal as the
 * extrusion.
 */
#include "cad/annotation/Parts.h"

#include <cmath>

namespace cad::annotation {

double length(P2 v) {
    return std::hypot(v.x, v.y);
}

P2 unit(P2 v, P2 fallback) {
    const double l = length(v);
    // Infinite or NaN lengths also give the fallback.
    return l > 0 && std::isfinite(l) ? P2{v.x / l, v.y / l} : fallback;
}

P2 rotated(P2 v, double a) {
    const double c = std::cos(a), s = std::sin(a);
    return {v.x * c - v.y * s, v.x * s + v.y * c};
}

Look Look::of(const ColorValue& c, int lineWeight, std::string linetype) {
    Look l;
    l.color = c.aci;
    l.rgb = c.rgb;
    l.lineWeight = lineWeight;
    l.linetype = std::move(linetype);
    // An empty linetype becomes BYBLOCK, so parts follow the annotation's linetype.
    if (l.linetype.empty()) l.linetype = "BYBLOCK";
    return l;
}

template <class E>
E& Parts::add(std::unique_ptr<E> e, const Look& look) {
    e->layer = "0";
    e->color = look.color;
    e->trueColor = look.rgb;
    // A true colour needs an index that is neither BYBLOCK nor BYLAYER.
    if (look.rgb >= 0 && (look.color == kColorByBlock || look.color == kColorByLayer)) e->color = 7;
    e->lineweight = static_cast<std::int16_t>(look.lineWeight);
    e->linetype = look.linetype;
    // The reference is taken before the move empties the pointer. The entity stays on the heap, so
    // the reference outlives later growth of list.
    E& ref = *e;
    list.push_back(std::move(e));
    return ref;
}

void Parts::line(P2 a, P2 b, const Look& look) {
    auto l = std::make_unique<Line>();
    l->start = {a.x, a.y, 0};
    l->end = {b.x, b.y, 0};
    add(std::move(l), look);
}

void Parts::polyline(const std::vector<P2>& pts, bool closed, const Look& look) {
    // Fewer than two points make nothing.
    if (pts.size() < 2) return;
    auto p = std::make_unique<LwPolyline>();
    for (P2 v : pts) {
        LwVertex lv;
        lv.pt = {v.x, v.y};
        p->vertices.push_back(lv);
    }
    p->closed = closed;
    add(std::move(p), look);
}

void Parts::arc(P2 c, double r, double a0, double a1, const Look& look) {
    auto a = std::make_unique<Arc>();
    a->center = {c.x, c.y, 0};
    a->radius = r;
    a->startAngle = a0;
    a->endAngle = a1;
    add(std::move(a), look);
}

void Parts::circle(P2 c, double r, const Look& look) {
    auto a = std::make_unique<Circle>();
    a->center = {c.x, c.y, 0};
    a->radius = r;
    add(std::move(a), look);
}

void Parts::fill(const std::vector<P2>& pts, const Look& look) {
    if (pts.size() < 3) return;
    if (pts.size() <= 4) {
        auto s = std::make_unique<Solid>();
        // SOLID corners run 1 2 4 3.
        const P2 c[4] = {pts[0], pts[1], pts.size() == 4 ? pts[3] : pts[2], pts[2]};
        for (int i = 0; i < 4; ++i) s->corners[i] = {c[i].x, c[i].y, 0};
        add(std::move(s), look);
        return;
    }
    // More than four corners become one polyline loop of a solid HATCH.
    auto h = std::make_unique<Hatch>();
    h->solidFill = true;
    h->patternName = "SOLID";
    HatchLoop loop;
    loop.isPolyline = true;
    loop.flags = 2;
    for (P2 v : pts) {
        LwVertex lv;
        lv.pt = {v.x, v.y};
        loop.polyline.push_back(lv);
    }
    h->loops.push_back(std::move(loop));
    add(std::move(h), look);
}

void Parts::spline(const std::vector<P2>& fit, const Look& look) {
    if (fit.size() < 2) return;
    auto s = std::make_unique<Spline>();
    for (P2 v : fit) s->fitPoints.push_back({v.x, v.y, 0});
    add(std::move(s), look);
}

void Parts::text(const std::string& mtext, P2 at, double height, double rotation, int attachment,
                 const std::string& style, const Look& look, double width) {
    // Empty text, or a height that is zero, negative or NaN, makes nothing.
    if (mtext.empty() || !(height > 0)) return;
    auto t = std::make_unique<MText>();
    t->insertion = {at.x, at.y, 0};
    t->xAxis = {std::cos(rotation), std::sin(rotation), 0};
    t->height = height;
    t->refWidth = width;
    // An attachment outside 1..9 becomes 5.
    t->attachment = attachment >= 1 && attachment <= 9 ? attachment : 5;
    t->style = style.empty() ? "STANDARD" : style;
    t->rawText = mtext;
    // The raw text is kept and also parsed into paragraphs at this height.
    t->paragraphs = parseMText(mtext, height);
    add(std::move(t), look);
}

Insert& Parts::insert(const std::string& block, P2 at, double sx, double sy, double rotation,
                      const Look& look) {
    auto i = std::make_unique<Insert>();
    i->blockName = block;
    i->insertion = {at.x, at.y, 0};
    i->scale = {sx, sy, 1};
    i->rotation = rotation;
    return add(std::move(i), look);
}

void Parts::placeInPlane(const Vec3& n, double elevation) {
    // With a +Z normal only elevations change and no extrusion is stored.
    const bool world = n.x == 0 && n.y == 0 && n.z > 0;
    auto w = [&](Vec3 p) {
        // z is forced to the elevation before the point is mapped to world coordinates.
        p.z = elevation;
        return world ? p : ocsToWcs(p, n);
    };
    auto dir = [&](const Vec3& v) {
        if (world) return v;
        // Directions are mapped with the origin's image subtracted, so only rotation applies.
        const Vec3 o = ocsToWcs({0, 0, 0}, n), p = ocsToWcs(v, n);
        return Vec3{p.x - o.x, p.y - o.y, p.z - o.z};
    };
    for (auto& e : list) {
        switch (e->type) {
            case EntityType::Line: {
                auto& l = static_cast<Line&>(*e);
                l.start = w(l.start);
                l.end = w(l.end);
                break;
            }
            case EntityType::Spline:
                for (auto& p : static_cast<Spline&>(*e).fitPoints) p = w(p);
                break;
            case EntityType::MText: {
                auto& t = static_cast<MText&>(*e);
                t.insertion = w(t.insertion);
                t.xAxis = dir(t.xAxis);
                break;
            }
            // LWPOLYLINE, HATCH, ARC, CIRCLE, INSERT and SOLID keep object coordinates, so only
            // their z or elevation is set.
            case EntityType::LwPolyline: static_cast<LwPolyline&>(*e).elevation = elevation; break;
            case EntityType::Hatch: static_cast<Hatch&>(*e).elevation = elevation; break;
            case EntityType::Arc: static_cast<Arc&>(*e).center.z = elevation; break;
            case EntityType::Circle: static_cast<Circle&>(*e).center.z = elevation; break;
            case EntityType::Insert: static_cast<Insert&>(*e).insertion.z = elevation; break;
            case EntityType::Solid:
                for (auto& c : static_cast<Solid&>(*e).corners) c.z = elevation;
                break;
            default: break;
        }
        if (!world) e->extrusion = n;
    }
}

}  // namespace cad::annotation
