// The seven kinds of DIMENSION, arc length and jogged radius dimensions,
// LEADER and TOLERANCE.
#include "cad/dwg/objects/Decoders.h"

namespace cad::dwg {

namespace {

// Reads the fields every dimension kind shares, in stream order. Discarded values are still read,
// because each read moves the bit position the next field depends on. From R2010 on, one leading
// byte is read and dropped.
void readDimensionCommon(BitReader& r, Dimension& d) {
    const Ver v = r.version();
    if (v >= Ver::R2010) (void)r.RC();
    d.extrusion = v3(r.BD3());
    // The text midpoint is a 2D raw point. Its z comes from the elevation read next, which also
    // gives the insertion its z below and the first point of decodeDimAngular2Line.
    const Point2 mid = r.RD2();
    const double elevation = r.BD();
    d.textMid = Vec3{mid.x, mid.y, elevation};
    const unsigned flags1 = r.RC();
    // Bit 0 of flags1 clear gives 128, and bit 1 adds 32. For example, flags1 = 2 yields 160, and
    // decodeDimension later ORs in the kind (a linear dimension stays 160).
    d.dimType = (flags1 & 1) ? 0 : 128;
    if (flags1 & 2) d.dimType |= 32;
    d.text = r.TV();
    d.textRotation = r.BD();
    (void)r.BD();   // horizontal direction
    (void)r.BD3();  // insert scale
    (void)r.BD();   // insert rotation
    // Before R2000 these are not stored, and attachment and measurement keep the values Dimension
    // was built with.
    if (v >= Ver::R2000) {
        d.attachment = r.BS();
        (void)r.BS();  // line spacing style
        (void)r.BD();  // line spacing factor
        d.measurement = r.BD();
    }
    // From R2007, three flags are read and dropped.
    if (v >= Ver::R2007) {
        (void)r.B();
        (void)r.B();
        (void)r.B();
    }
    // Another 2D point that takes the same elevation as the text midpoint.
    const Point2 p12 = r.RD2();
    d.insertion = Vec3{p12.x, p12.y, elevation};
}

// The common part, then the kind's points; the kind goes into the low bits
// of the DXF dimension type.
template <class ReadPoints>
void decodeDimension(ObjectRecord& o, RawEntity& e, int kind, ReadPoints readPoints,
                     EntityType type = EntityType::Dimension) {
    // The common fields, then the kind's points, and only then the kind. The kind goes in last so
    // that bits set while reading (128, 64, 32) survive. An ordinate dimension with flags1 bit 0
    // clear and the x-type bit set ends as 128|64|6 = 198.
    auto x = std::make_unique<Dimension>(type);
    readDimensionCommon(o.dat, *x);
    readPoints(o.dat, *x);
    x->dimType |= kind;
    e.ent = std::move(x);
}

}  // namespace

void decodeDimOrdinate(ObjectRecord& o, RawEntity& e) {
    // Each kind reads its points in stored order but fills different defPoint slots, so these
    // reads cannot be reordered without shifting every later field.
    decodeDimension(o, e, 6, [](BitReader& r, Dimension& d) {
        d.defPoint = v3(r.BD3());
        d.defPoint2 = v3(r.BD3());
        d.defPoint3 = v3(r.BD3());
        if (r.RC() & 1) d.dimType |= 64;  // x-type ordinate
    });
}

void decodeDimLinear(ObjectRecord& o, RawEntity& e) {
    decodeDimension(o, e, 0, [](BitReader& r, Dimension& d) {
        d.defPoint2 = v3(r.BD3());
        d.defPoint3 = v3(r.BD3());
        d.defPoint = v3(r.BD3());
        (void)r.BD();  // extension line rotation
        d.angle = r.BD();
    });
}

// Same layout as the linear kind without its final angle.
void decodeDimAligned(ObjectRecord& o, RawEntity& e) {
    decodeDimension(o, e, 1, [](BitReader& r, Dimension& d) {
        d.defPoint2 = v3(r.BD3());
        d.defPoint3 = v3(r.BD3());
        d.defPoint = v3(r.BD3());
        (void)r.BD();  // extension line rotation
    });
}

void decodeDimAngular3Pt(ObjectRecord& o, RawEntity& e) {
    decodeDimension(o, e, 5, [](BitReader& r, Dimension& d) {
        d.defPoint = v3(r.BD3());
        d.defPoint2 = v3(r.BD3());
        d.defPoint3 = v3(r.BD3());
        d.defPoint4 = v3(r.BD3());
    });
}

void decodeDimAngular2Line(ObjectRecord& o, RawEntity& e) {
    decodeDimension(o, e, 2, [](BitReader& r, Dimension& d) {
        // This first point is 2D; its z is textMid.z, which readDimensionCommon set from the
        // elevation.
        const Point2 p16 = r.RD2();
        d.defPoint5 = Vec3{p16.x, p16.y, d.textMid.z};
        d.defPoint2 = v3(r.BD3());
        d.defPoint3 = v3(r.BD3());
        d.defPoint4 = v3(r.BD3());
        d.defPoint = v3(r.BD3());
    });
}

void decodeDimRadius(ObjectRecord& o, RawEntity& e) {
    decodeDimension(o, e, 4, [](BitReader& r, Dimension& d) {
        d.defPoint = v3(r.BD3());
        d.defPoint4 = v3(r.BD3());
        (void)r.BD();  // leader length
    });
}

void decodeDimDiameter(ObjectRecord& o, RawEntity& e) {
    decodeDimension(o, e, 3, [](BitReader& r, Dimension& d) {
        d.defPoint4 = v3(r.BD3());
        d.defPoint = v3(r.BD3());
        (void)r.BD();  // leader length
    });
}

void decodeArcDimension(ObjectRecord& o, RawEntity& e) {
    // Shares kind 5 with the three-point angular dimension; only EntityType::ArcDimension tells
    // the two apart.
    decodeDimension(
        o, e, 5,
        [](BitReader& r, Dimension& d) {
            d.defPoint = v3(r.BD3());
            d.defPoint2 = v3(r.BD3());
            d.defPoint3 = v3(r.BD3());
            d.defPoint4 = v3(r.BD3());
            d.partial = r.B();
            d.arcStart = r.BD();
            d.arcEnd = r.BD();
            d.hasLeader = r.B();
            d.defPoint5 = v3(r.BD3());
            d.defPoint6 = v3(r.BD3());
        },
        EntityType::ArcDimension);
}

void decodeLargeRadialDimension(ObjectRecord& o, RawEntity& e) {
    // Shares kind 4 with the radius dimension, told apart only by
    // EntityType::LargeRadialDimension.
    decodeDimension(
        o, e, 4,
        [](BitReader& r, Dimension& d) {
            d.defPoint = v3(r.BD3());
            d.defPoint4 = v3(r.BD3());  // chord point
            d.jogAngle = r.BD();
            d.defPoint3 = v3(r.BD3());  // override centre
            d.defPoint2 = v3(r.BD3());  // jog point
        },
        EntityType::LargeRadialDimension);
}

// Handles come from the handle stream in stored order: dimension style, then block.
void readDimensionLinks(ObjectRecord& o, RawEntity& e) {
    DimensionLinks links;
    links.dimstyle = o.readHandle();
    links.block = o.readHandle();
    e.links = links;
}

void decodeLeader(ObjectRecord& o, RawEntity& e) {
    BitReader& r = o.dat;
    const Ver ver = r.version();
    auto x = std::make_unique<Leader>();
    (void)r.B();
    x->annotationType = r.BS();
    x->pathType = r.BS();
    const std::uint32_t n = static_cast<std::uint32_t>(r.BL());
    // The vertex count is checked with requireCount at 6 bits per vertex against the bits left
    // before the loop runs.
    requireCount(n, 6, r.bitsLeft(), "leader vertex");
    for (std::uint32_t i = 0; i < n; ++i) x->vertices.push_back(v3(r.BD3()));
    (void)r.BD3();  // origin
    x->normal = v3(r.BD3());
    // The extrusion is the leader's normal; no separate value is stored.
    x->extrusion = x->normal;
    x->horizontalDir = v3(r.BD3());
    (void)r.BD3();  // offset to the block's insertion point
    // R14 passes both tests and reads both values. Earlier versions read only the DIMGAP, and
    // R2000 and later read only the projection.
    if (ver >= Ver::R14) (void)r.BD3();  // the end point's projection
    if (ver <= Ver::R14) (void)r.BD();   // DIMGAP at creation
    // From R2010 on, the text height and width are not stored and keep the Leader defaults.
    if (ver <= Ver::R2007) {
        x->textHeight = r.BD();
        x->textWidth = r.BD();
    }
    x->hookDirSame = r.B();
    x->arrowHead = r.B();
    e.ent = std::move(x);
}

// Annotation handle first, then dimension style, in stream order.
void readLeaderLinks(ObjectRecord& o, RawEntity& e) {
    LeaderLinks links;
    links.annotation = o.readHandle();
    links.dimstyle = o.readHandle();
    e.links = links;
}

void decodeTolerance(ObjectRecord& o, RawEntity& e) {
    BitReader& r = o.dat;
    auto x = std::make_unique<Tolerance>();
    // Up to R14, three values precede the insertion; all are read and dropped.
    if (r.version() <= Ver::R14) {
        (void)r.BS();
        (void)r.BD();  // height
        (void)r.BD();  // DIMGAP
    }
    x->insertion = v3(r.BD3());
    x->xAxis = v3(r.BD3());
    x->extrusion = v3(r.BD3());
    x->text = r.TV();
    e.ent = std::move(x);
}

void readToleranceLinks(ObjectRecord& o, RawEntity& e) {
    // Reuses LeaderLinks with only the dimension style set; its annotation keeps the default.
    LeaderLinks links;
    links.dimstyle = o.readHandle();
    e.links = links;
}

}  // namespace cad::dwg
