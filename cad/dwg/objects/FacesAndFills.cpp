// SOLID, TRACE, 3DFACE and HATCH.
#include "cad/dwg/objects/Decoders.h"

namespace cad::dwg {

namespace {

void decodeQuad(ObjectRecord& o, RawEntity& e, EntityType type) {
    BitReader& r = o.dat;
    auto x = std::make_unique<Solid>(type);
    x->thickness = r.BT();
    const double elevation = r.BD();
    for (auto& corner : x->corners) {
        const Point2 p = r.RD2();
        corner = Vec3{p.x, p.y, elevation};
    }
    x->extrusion = v3(r.BE());
    e.ent = std::move(x);
}

// Fields are read strictly in stream order, so dropping or adding one read shifts every field
// after it. R2004 and later files start with gradient data, then come the boundary loops, the
// pattern and the seed points, which are read only to move past them.
void readHatch(BitReader& r, Hatch& h) {
    const Ver v = r.version();
    if (v >= Ver::R2004) {
        h.gradient = r.BL() != 0;
        (void)r.BL();
        (void)r.BD();
        (void)r.BD();
        (void)r.BL();
        (void)r.BD();
        // The count is checked with requireCount against the bits still unread before the loop
        // runs; each later count is guarded the same way before its loop.
        const std::uint32_t n = static_cast<std::uint32_t>(r.BL());
        requireCount(n, 20, r.bitsLeft(), "gradient colour");
        for (std::uint32_t i = 0; i < n; ++i) {
            (void)r.BD();
            (void)r.BS();
            const std::uint32_t rgb = static_cast<std::uint32_t>(r.BL());
            (void)r.RC();
            // Only the low 24 bits of the colour word are kept, so 0x12345678 is stored as
            // 0x345678.
            h.gradientColors.push_back(static_cast<std::int32_t>(rgb & 0xffffff));
        }
        (void)r.TV();
    }
    h.elevation = r.BD();
    h.extrusion = v3(r.BD3());
    h.patternName = r.TV();
    h.solidFill = r.B();
    h.associative = r.B();
    const std::uint32_t numPaths = static_cast<std::uint32_t>(r.BL());
    requireCount(numPaths, 4, r.bitsLeft(), "hatch path");
    bool anyPixel = false;
    for (std::uint32_t p = 0; p < numPaths; ++p) {
        HatchLoop loop;
        loop.flags = r.BL();
        // Flag 4 on any one loop makes one extra double follow the pattern data; anyPixel carries
        // that forward to the read after the pattern.
        if (loop.flags & 4) anyPixel = true;
        // Flag 2 selects the polyline form; without it the loop is a list of typed edges.
        if (!(loop.flags & 2)) {
            const std::uint32_t segs = static_cast<std::uint32_t>(r.BL());
            requireCount(segs, 8, r.bitsLeft(), "hatch edge");
            for (std::uint32_t s = 0; s < segs; ++s) {
                HatchEdge e;
                // The kind byte picks the edge layout: 1 line, 2 circular arc, 3 elliptic arc, 4
                // spline. Any other value throws DwgError and abandons the whole hatch, because
                // the size of an unknown edge is not known.
                const unsigned kind = r.RC();
                if (kind == 1) {
                    e.kind = HatchEdge::Kind::Line;
                    e.start = v2(r.RD2());
                    e.end = v2(r.RD2());
                } else if (kind == 2) {
                    e.kind = HatchEdge::Kind::Arc;
                    e.center = v2(r.RD2());
                    e.radius = r.BD();
                    e.startAngle = r.BD();
                    e.endAngle = r.BD();
                    e.ccw = r.B();
                } else if (kind == 3) {
                    e.kind = HatchEdge::Kind::Ellipse;
                    e.center = v2(r.RD2());
                    e.majorAxis = v2(r.RD2());
                    e.ratio = r.BD();
                    e.startAngle = r.BD();
                    e.endAngle = r.BD();
                    e.ccw = r.B();
                } else if (kind == 4) {
                    e.kind = HatchEdge::Kind::Spline;
                    e.degree = r.BL();
                    e.rational = r.B();
                    e.periodic = r.B();
                    const std::uint32_t nk = static_cast<std::uint32_t>(r.BL());
                    const std::uint32_t nc = static_cast<std::uint32_t>(r.BL());
                    requireCount(nk, 2, r.bitsLeft(), "knot");
                    requireCount(nc, 128, r.bitsLeft(), "control point");
                    for (std::uint32_t i = 0; i < nk; ++i) e.knots.push_back(r.BD());
                    // Weights are interleaved: with rational set, each control point is followed
                    // by its weight, so weights ends up the same length as controlPoints.
                    for (std::uint32_t i = 0; i < nc; ++i) {
                        e.controlPoints.push_back(v2(r.RD2()));
                        if (e.rational) e.weights.push_back(r.BD());
                    }
                    // R2010 and later add fit points; when there is at least one, two more 2D
                    // points follow and are read only to stay in step.
                    if (v >= Ver::R2010) {
                        const std::uint32_t nf = static_cast<std::uint32_t>(r.BL());
                        requireCount(nf, 128, r.bitsLeft(), "fit point");
                        for (std::uint32_t i = 0; i < nf; ++i) e.fitPoints.push_back(v2(r.RD2()));
                        if (nf > 0) {
                            (void)r.RD2();
                            (void)r.RD2();
                        }
                    }
                } else {
                    throw DwgError("unknown hatch edge");
                }
                loop.edges.push_back(std::move(e));
            }
        } else {
            loop.isPolyline = true;
            // Without the bulge flag no bulge is read, and lv.bulge keeps the value LwVertex gives
            // it.
            const bool bulges = r.B();
            loop.closed = r.B();
            const std::uint32_t n = static_cast<std::uint32_t>(r.BL());
            requireCount(n, 128, r.bitsLeft(), "hatch vertex");
            loop.polyline.reserve(n);
            for (std::uint32_t i = 0; i < n; ++i) {
                LwVertex lv;
                lv.pt = v2(r.RD2());
                if (bulges) lv.bulge = r.BD();
                loop.polyline.push_back(lv);
            }
        }
        (void)r.BL();  // boundary object handles: in the handle stream, not needed
        h.loops.push_back(std::move(loop));
    }
    h.hatchStyle = r.BS();
    h.patternType = r.BS();
    // Angle, scale and pattern lines are present only for non-solid fills; a solid hatch goes
    // straight on to the optional double and the seeds.
    if (!h.solidFill) {
        h.patternAngle = r.BD();
        h.patternScale = r.BD();
        h.doubled = r.B();
        // The cast through std::uint16_t keeps nLines in 0..65535, so a negative short from BS
        // becomes a large count instead of a negative loop bound.
        const int nLines = static_cast<std::uint16_t>(r.BS());
        requireCount(static_cast<std::uint64_t>(nLines), 10, r.bitsLeft(), "pattern line");
        for (int i = 0; i < nLines; ++i) {
            HatchPatternLine pl;
            pl.angle = r.BD();
            pl.base = v2(r.BD2());
            pl.offset = v2(r.BD2());
            const int nd = static_cast<std::uint16_t>(r.BS());
            requireCount(static_cast<std::uint64_t>(nd), 2, r.bitsLeft(), "dash");
            for (int k = 0; k < nd; ++k) pl.dashes.push_back(r.BD());
            h.patternLines.push_back(std::move(pl));
        }
    }
    if (anyPixel) (void)r.BD();
    // Seed points are read and discarded; each is two raw doubles, 128 bits, which is the size
    // passed to requireCount.
    const std::uint32_t seeds = static_cast<std::uint32_t>(r.BL());
    requireCount(seeds, 128, r.bitsLeft(), "seed point");
    for (std::uint32_t i = 0; i < seeds; ++i) (void)r.RD2();
}

}  // namespace

void decodeSolid(ObjectRecord& o, RawEntity& e) {
    decodeQuad(o, e, EntityType::Solid);
}

void decodeTrace(ObjectRecord& o, RawEntity& e) {
    decodeQuad(o, e, EntityType::Trace);
}

void decode3dFace(ObjectRecord& o, RawEntity& e) {
    BitReader& r = o.dat;
    auto x = std::make_unique<Face3D>();
    // R14 and earlier files store four full 3D corners and always store the invisible-edge flags.
    if (r.version() <= Ver::R14) {
        for (auto& corner : x->corners) corner = v3(r.BD3());
        x->invisibleEdges = r.BS();
    } else {
        // 2000+: each corner as defaults from the one before.
        const bool noFlags = r.B();
        // With zZero set, the first corner's z is not stored in the stream.
        const bool zZero = r.B();
        Point3 p;
        p.x = r.RD();
        p.y = r.RD();
        if (!zZero) p.z = r.RD();
        x->corners[0] = v3(p);
        Point3 prev = p;
        for (int i = 1; i < 4; ++i) {
            prev = r.DD3(prev);
            x->corners[i] = v3(prev);
        }
        // With noFlags set, invisibleEdges is not read and keeps the value Face3D gives it.
        if (!noFlags) x->invisibleEdges = r.BS();
    }
    e.ent = std::move(x);
}

// Builds the Hatch from o.dat alone and gives it to e only once readHatch has returned, so a throw
// inside it leaves e as it was.
void decodeHatch(ObjectRecord& o, RawEntity& e) {
    auto x = std::make_unique<Hatch>();
    readHatch(o.dat, *x);
    e.ent = std::move(x);
}

}  // namespace cad::dwg
