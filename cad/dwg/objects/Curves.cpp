// Lines, points, circles, arcs, ellipses and splines.
#include "cad/dwg/objects/Decoders.h"

namespace cad::dwg {

// R14 and older store two full 3D points. From 2000, each end coordinate is stored as a default
// taken from the matching start coordinate, and z is stored only when the flag says it is nonzero.
void decodeLine(ObjectRecord& o, RawEntity& e) {
    BitReader& r = o.dat;
    auto x = std::make_unique<Line>();
    if (r.version() <= Ver::R14) {
        x->start = v3(r.BD3());
        x->end = v3(r.BD3());
    } else {
        // 2000+: x and y of the end as defaults from the start, z only when not zero.
        const bool zZero = r.B();
        x->start.x = r.RD();
        x->end.x = r.DD(x->start.x);
        x->start.y = r.RD();
        x->end.y = r.DD(x->start.y);
        // With zZero set, both z values are left as Line was constructed.
        if (!zZero) {
            x->start.z = r.RD();
            x->end.z = r.DD(x->start.z);
        }
    }
    x->thickness = r.BT();
    x->extrusion = v3(r.BE());
    e.ent = std::move(x);
}

namespace {

// Ray and XLine share one layout, base then direction; only the type passed in tells them apart.
void decodeInfiniteLine(ObjectRecord& o, RawEntity& e, EntityType type) {
    auto x = std::make_unique<XLine>(type);
    x->base = v3(o.dat.BD3());
    x->direction = v3(o.dat.BD3());
    e.ent = std::move(x);
}

}  // namespace

void decodeRay(ObjectRecord& o, RawEntity& e) {
    decodeInfiniteLine(o, e, EntityType::Ray);
}

void decodeXLine(ObjectRecord& o, RawEntity& e) {
    decodeInfiniteLine(o, e, EntityType::XLine);
}

void decodePoint(ObjectRecord& o, RawEntity& e) {
    BitReader& r = o.dat;
    auto x = std::make_unique<Point>();
    x->position = v3(r.BD3());
    x->thickness = r.BT();
    x->extrusion = v3(r.BE());
    // The angle is the last field, read after thickness and extrusion.
    x->angle = r.BD();
    e.ent = std::move(x);
}

void decodeCircle(ObjectRecord& o, RawEntity& e) {
    BitReader& r = o.dat;
    auto x = std::make_unique<Circle>();
    x->center = v3(r.BD3());
    x->radius = r.BD();
    x->thickness = r.BT();
    x->extrusion = v3(r.BE());
    e.ent = std::move(x);
}

void decodeArc(ObjectRecord& o, RawEntity& e) {
    BitReader& r = o.dat;
    auto x = std::make_unique<Arc>();
    x->center = v3(r.BD3());
    x->radius = r.BD();
    x->thickness = r.BT();
    x->extrusion = v3(r.BE());
    x->startAngle = r.BD();
    x->endAngle = r.BD();
    e.ent = std::move(x);
}

void decodeEllipse(ObjectRecord& o, RawEntity& e) {
    BitReader& r = o.dat;
    auto x = std::make_unique<Ellipse>();
    x->center = v3(r.BD3());
    x->majorAxis = v3(r.BD3());
    // Unlike circle and arc, the ellipse stores its extrusion as a full BD3, not a BE, and has no
    // thickness.
    x->extrusion = v3(r.BD3());
    x->ratio = r.BD();
    x->startParam = r.BD();
    x->endParam = r.BD();
    e.ent = std::move(x);
}

namespace {

void readSplineData(BitReader& r, Spline* s) {
    const Ver v = r.version();
    // Before R2013, this BL is the scenario. From R2013, it is followed by flags and a knot
    // parameter that replace it: flags bit 0 gives 2, otherwise 1, and a knot parameter of 15
    // forces 1. For example, flags1 = 1 with knotParam = 15 gives 1.
    int scenario = r.BL();
    if (v >= Ver::R2013) {
        const int flags1 = r.BL();
        const int knotParam = r.BL();
        scenario = (flags1 & 1) ? 2 : 1;
        if (knotParam == 15) scenario = 1;
    }
    s->degree = r.BL();
    std::uint32_t nKnots = 0, nCtrl = 0, nFit = 0;
    bool weighted = false;
    if (scenario == 2) {  // fit points
        s->fitTolerance = r.BD();
        s->startTangent = v3(r.BD3());
        s->endTangent = v3(r.BD3());
        nFit = static_cast<std::uint32_t>(r.BL());
    } else if (scenario == 1) {  // control points
        // Three stored bits map to flags 4, 1 and 2, in that read order.
        if (r.B()) s->flags |= 4;
        if (r.B()) s->flags |= 1;
        if (r.B()) s->flags |= 2;
        (void)r.BD();
        (void)r.BD();
        nKnots = static_cast<std::uint32_t>(r.BL());
        nCtrl = static_cast<std::uint32_t>(r.BL());
        weighted = r.B();
    } else {
        // Any scenario other than 1 or 2 ends decoding of the entity with a DwgError.
        throw DwgError("unknown spline scenario");
    }
    // Counts are checked before any reserve or loop, at 2 bits per knot and 6 per point. The
    // counts of the scenario not taken stay 0 and pass.
    requireCount(nKnots, 2, r.bitsLeft(), "knot");
    requireCount(nCtrl, 6, r.bitsLeft(), "control point");
    requireCount(nFit, 6, r.bitsLeft(), "fit point");
    s->knots.reserve(nKnots);
    for (std::uint32_t i = 0; i < nKnots; ++i) s->knots.push_back(r.BD());
    s->controlPoints.reserve(nCtrl);
    for (std::uint32_t i = 0; i < nCtrl; ++i) {
        s->controlPoints.push_back(v3(r.BD3()));
        // Weights are interleaved with the control points, one after each point, and only when the
        // weighted bit was set.
        if (weighted) s->weights.push_back(r.BD());
    }
    for (std::uint32_t i = 0; i < nFit; ++i) s->fitPoints.push_back(v3(r.BD3()));
}

}  // namespace

void decodeSpline(ObjectRecord& o, RawEntity& e) {
    auto s = std::make_unique<Spline>();
    readSplineData(o.dat, s.get());
    e.ent = std::move(s);
}

// A helix is stored as its spline followed by the helix's own values.
void decodeHelix(ObjectRecord& o, RawEntity& e) {
    BitReader& r = o.dat;
    auto h = std::make_unique<Helix>();
    // Helix converts to Spline*, so the shared spline reader fills its spline part before the
    // helix fields that follow in the stream.
    readSplineData(r, h.get());
    (void)r.BL();  // major version
    (void)r.BL();  // maintenance version
    h->axisBase = v3(r.BD3());
    h->start = v3(r.BD3());
    h->axis = v3(r.BD3());
    h->radius = r.BD();
    h->turns = r.BD();
    h->turnHeight = r.BD();
    h->ccw = r.B();
    e.ent = std::move(h);
}

}  // namespace cad::dwg
