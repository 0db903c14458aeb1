// What a list of annotation parts draws, flattened for assertions: segments
// (lines and polyline edges), filled areas, arcs, circles, texts, inserts.
#pragma once

#include <cmath>
#include <string>
#include <vector>

#include "cad/annotation/Parts.h"

namespace annotationtest {

using cad::annotation::P2;

// An undirected segment: hasSeg matches its ends in either order.
struct Seg {
    P2 a, b;
};
struct Text {
    std::string text;
    P2 at;
    double rotation = 0, height = 0;
    int attachment = 0;
};
struct Ins {
    std::string block;
    P2 at;
    double rotation = 0, scale = 1;
};
// Circles reuse this with a0 and a1 left at 0.
struct ArcPart {
    P2 centre;
    double radius = 0, a0 = 0, a1 = 0;
};

struct Summary {
    std::vector<Seg> segs;
    std::vector<std::vector<P2>> fills;  // SOLID corners, solid HATCH rings
    std::vector<ArcPart> arcs;
    std::vector<ArcPart> circles;
    std::vector<Text> texts;
    std::vector<Ins> inserts;
    std::vector<std::vector<P2>> splines;

    // Each part is tried against the kinds in turn through as<>. A part of any other kind adds
    // nothing, so assertions see only the kinds flattened here.
    explicit Summary(const cad::EntityList& parts) {
        for (const auto& e : parts) {
            if (const auto* l = e->as<cad::Line>()) {
                segs.push_back({{l->start.x, l->start.y}, {l->end.x, l->end.y}});
            } else if (const auto* p = e->as<cad::LwPolyline>()) {
                const auto& v = p->vertices;
                // Only vertex points are used, so n vertices give n-1 segments: a 4-vertex open
                // polyline gives 3, and 4 when it is closed.
                for (std::size_t i = 0; i + 1 < v.size(); ++i)
                    segs.push_back({{v[i].pt.x, v[i].pt.y}, {v[i + 1].pt.x, v[i + 1].pt.y}});
                // With two vertices the closing edge would repeat the single edge reversed, so
                // closing needs at least three.
                if (p->closed && v.size() > 2)
                    segs.push_back({{v.back().pt.x, v.back().pt.y}, {v.front().pt.x, v.front().pt.y}});
            } else if (const auto* s = e->as<cad::Solid>()) {
                std::vector<P2> c;
                for (const auto& q : s->corners) c.push_back({q.x, q.y});
                fills.push_back(c);
            } else if (const auto* h = e->as<cad::Hatch>()) {
                // Each loop becomes one fill of its polyline vertices; a loop with no polyline
                // vertices adds an empty fill.
                for (const auto& loop : h->loops) {
                    std::vector<P2> c;
                    for (const auto& v : loop.polyline) c.push_back({v.pt.x, v.pt.y});
                    fills.push_back(c);
                }
            } else if (const auto* a = e->as<cad::Arc>()) {
                arcs.push_back({{a->center.x, a->center.y}, a->radius, a->startAngle, a->endAngle});
            } else if (const auto* c = e->as<cad::Circle>()) {
                circles.push_back({{c->center.x, c->center.y}, c->radius, 0, 0});
            } else if (const auto* t = e->as<cad::MText>()) {
                texts.push_back(
                    {t->rawText, {t->insertion.x, t->insertion.y}, t->rotation(), t->height, t->attachment});
            } else if (const auto* i = e->as<cad::Insert>()) {
                // Only the x scale is kept.
                inserts.push_back({i->blockName, {i->insertion.x, i->insertion.y}, i->rotation, i->scale.x});
            } else if (const auto* sp = e->as<cad::Spline>()) {
                std::vector<P2> f;
                for (const auto& q : sp->fitPoints) f.push_back({q.x, q.y});
                splines.push_back(f);
            }
        }
    }

    // The distance test includes tol itself, so points exactly tol apart count as near.
    static bool near(P2 a, P2 b, double tol = 1e-6) { return std::hypot(a.x - b.x, a.y - b.y) <= tol; }

    bool hasSeg(P2 a, P2 b, double tol = 1e-6) const {
        for (const Seg& s : segs)
            if ((near(s.a, a, tol) && near(s.b, b, tol)) || (near(s.a, b, tol) && near(s.b, a, tol)))
                return true;
        return false;
    }
    // A segment passes through p (within tol).
    bool covers(P2 p, double tol = 1e-6) const {
        for (const Seg& s : segs) {
            const double lx = s.b.x - s.a.x, ly = s.b.y - s.a.y;
            const double len2 = lx * lx + ly * ly;
            if (len2 == 0) continue;
            // t is the foot of p on the segment as a fraction of its length. For a segment
            // (0,0)-(10,0) and p (5,1), t is 0.5 and the foot is (5,0), 1 away, so at the default
            // tol this segment does not cover p. Zero-length segments are skipped, and a t outside
            // 0..1 (beyond a small slack) is rejected, so points on the segment's extension are
            // not matched.
            const double t = ((p.x - s.a.x) * lx + (p.y - s.a.y) * ly) / len2;
            if (t < -1e-9 || t > 1 + 1e-9) continue;
            if (near({s.a.x + lx * t, s.a.y + ly * t}, p, tol)) return true;
        }
        return false;
    }
    // Parts of any kind with a point within `r` of p.
    int partsNear(P2 p, double r) const {
        int n = 0;
        // A segment counts once even when both of its ends are near.
        for (const Seg& s : segs) n += near(s.a, p, r) || near(s.b, p, r);
        for (const auto& f : fills) {
            bool any = false;
            for (P2 q : f) any = any || near(q, p, r);
            n += any;
        }
        // Circles count by centre only. Arcs, texts and splines are never counted.
        for (const auto& c : circles) n += near(c.centre, p, r);
        for (const auto& i : inserts) n += near(i.at, p, r);
        return n;
    }
    // Returns the first text only, or null when there is none.
    const Text* text() const { return texts.empty() ? nullptr : &texts.front(); }
};

}  // namespace annotationtest
