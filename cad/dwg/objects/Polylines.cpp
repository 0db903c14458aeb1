// Light-weight polylines, the four kinds of POLYLINE and their VERTEX records.
#include "cad/dwg/objects/Decoders.h"

namespace cad::dwg {

// Reads an LWPOLYLINE. A flag word selects which optional fields and arrays follow. The arrays
// then come in a fixed order: all vertex points, bulges, vertex ids and widths, whatever order
// their counts were read in.
void decodeLwPolyline(ObjectRecord& o, RawEntity& e) {
    BitReader& r = o.dat;
    const Ver ver = r.version();
    auto x = std::make_unique<LwPolyline>();
    // The cast keeps 16 bits of the flag. Bits 4, 8, 2 and 1 gate constant width, elevation,
    // thickness and extrusion; 16 and 32 gate the bulge and width counts; 512 and 256 set closed
    // and plinegen.
    const int flag = static_cast<std::uint16_t>(r.BS());
    if (flag & 4) x->constantWidth = r.BD();
    if (flag & 8) x->elevation = r.BD();
    if (flag & 2) x->thickness = r.BD();
    if (flag & 1) x->extrusion = v3(r.BD3());
    const std::uint32_t n = static_cast<std::uint32_t>(r.BL());
    std::uint32_t nb = 0, nw = 0, nid = 0;
    if (flag & 16) nb = static_cast<std::uint32_t>(r.BL());
    // The vertex id count sits between the bulge and width counts, and only in 2010+ files with
    // bit 1024 set.
    if (ver >= Ver::R2010 && (flag & 1024)) nid = static_cast<std::uint32_t>(r.BL());
    if (flag & 32) nw = static_cast<std::uint32_t>(r.BL());
    x->closed = (flag & 512) != 0;
    x->plinegen = (flag & 256) != 0;
    // Each count is checked against the bits still unread, at the given minimum bits per item,
    // before resize can allocate for a count the record cannot hold.
    requireCount(n, 4, r.bitsLeft(), "vertex");
    requireCount(nb, 2, r.bitsLeft(), "bulge");
    requireCount(nw, 4, r.bitsLeft(), "width");
    requireCount(nid, 2, r.bitsLeft(), "vertex id");
    x->vertices.resize(n);
    for (std::uint32_t i = 0; i < n; ++i) {
        // 2000+: every vertex after the first as defaults from the one before.
        if (ver <= Ver::R14 || i == 0) {
            x->vertices[i].pt = v2(r.RD2());
        } else {
            // Each coordinate is read with the previous vertex's value passed to DD as its
            // default.
            const Vec2 p = x->vertices[i - 1].pt;
            x->vertices[i].pt.x = r.DD(p.x);
            x->vertices[i].pt.y = r.DD(p.y);
        }
    }
    for (std::uint32_t i = 0; i < nb; ++i) {
        const double b = r.BD();
        // Bulges beyond the vertex count are still read, to keep the stream in step, but dropped;
        // with fewer bulges, the remaining vertices keep their default bulge.
        if (i < n) x->vertices[i].bulge = b;
    }
    // Vertex ids are read only to move past them.
    for (std::uint32_t i = 0; i < nid; ++i) (void)r.BL();
    for (std::uint32_t i = 0; i < nw; ++i) {
        const double sw = r.BD();
        const double ew = r.BD();
        if (i < n) {
            x->vertices[i].startWidth = sw;
            x->vertices[i].endWidth = ew;
        }
    }
    // Constant width fills both widths of every vertex only when no per-vertex widths were read;
    // for example, constantWidth 0.5 with nw 0 gives each vertex 0.5 and 0.5.
    if (x->constantWidth != 0 && nw == 0)
        for (auto& lv : x->vertices) lv.startWidth = lv.endWidth = x->constantWidth;
    e.ent = std::move(x);
}

namespace {

// 2004+ polylines announce how many vertices they own; the handles follow
// in the handle stream.
void readOwnedCount(BitReader& r, RawEntity& e) {
    // Emplacing replaces whatever e.links held with fresh PolylineLinks. readVertexChain later
    // fetches this alternative with std::get, which throws if a decoder did not set it first.
    PolylineLinks& links = e.links.emplace<PolylineLinks>();
    // Before 2004 the count keeps its default, and the chain is read as first and last handles
    // instead.
    if (r.version() >= Ver::R2004) links.vertices.count = static_cast<std::uint32_t>(r.BL());
}

}  // namespace

void decodePolyline2d(ObjectRecord& o, RawEntity& e) {
    BitReader& r = o.dat;
    auto x = std::make_unique<Polyline>();
    x->kind = Polyline::Kind::Polyline2D;
    x->flags = r.BS();
    x->curveType = r.BS();
    x->defaultStartWidth = r.BD();
    x->defaultEndWidth = r.BD();
    x->thickness = r.BT();
    x->elevation = r.BD();
    x->extrusion = v3(r.BE());
    readOwnedCount(r, e);
    e.ent = std::move(x);
}

void decodePolyline3d(ObjectRecord& o, RawEntity& e) {
    BitReader& r = o.dat;
    auto x = std::make_unique<Polyline>();
    x->kind = Polyline::Kind::Polyline3D;
    const unsigned splineFlags = r.RC();
    const unsigned closedFlags = r.RC();
    x->flags = 8;
    if (splineFlags & 1) {
        x->curveType = 5;
        x->flags |= 4;
    }
    // If both spline bits are set, this test runs last, so curveType ends as 6.
    if (splineFlags & 2) {
        x->curveType = 6;
        x->flags |= 4;
    }
    if (closedFlags & 1) x->flags |= 1;
    readOwnedCount(r, e);
    e.ent = std::move(x);
}

void decodePolyfaceMesh(ObjectRecord& o, RawEntity& e) {
    BitReader& r = o.dat;
    auto x = std::make_unique<Polyline>();
    x->kind = Polyline::Kind::PolyfaceMesh;
    x->flags = 64;
    x->mCount = r.BS();
    x->nCount = r.BS();
    readOwnedCount(r, e);
    e.ent = std::move(x);
}

void decodePolygonMesh(ObjectRecord& o, RawEntity& e) {
    BitReader& r = o.dat;
    auto x = std::make_unique<Polyline>();
    x->kind = Polyline::Kind::PolygonMesh;
    // Bit 16 is forced on, whatever the stored flags say.
    x->flags = r.BS() | 16;
    x->curveType = r.BS();
    x->mCount = r.BS();
    x->nCount = r.BS();
    (void)r.BS();
    (void)r.BS();
    readOwnedCount(r, e);
    e.ent = std::move(x);
}

void readVertexChain(ObjectRecord& o, RawEntity& e) {
    OwnedChain& chain = std::get<PolylineLinks>(e.links).vertices;
    // Files up to 2000 give first and last vertex handles; later ones list every owned vertex,
    // using the count read in the data stream. Either way, a SEQEND handle ends the chain.
    if (o.hdl.version() <= Ver::R2000) {
        chain.first = o.readHandle();
        chain.last = o.readHandle();
    } else {
        readOwnedList(o, chain.count, chain.owned);
    }
    chain.seqEnd = o.readHandle();
}

void decodeVertex2d(ObjectRecord& o, RawEntity& e) {
    BitReader& r = o.dat;
    PolyVertex& v = e.vertex.emplace();
    v.flags = r.RC();
    v.pt = v3(r.BD3());
    // A negative start width stands for equal start and end widths.
    double sw = r.BD();
    double ew;
    // For example, a stored -2 gives start and end widths of 2 and 2, and no end width is read.
    if (sw < 0) {
        sw = -sw;
        ew = sw;
    } else {
        ew = r.BD();
    }
    v.startWidth = sw;
    v.endWidth = ew;
    v.bulge = r.BD();
    // The 2010+ long and the final double are read only to stay in step.
    if (r.version() >= Ver::R2010) (void)r.BL();
    (void)r.BD();
}

void decodeVertex3d(ObjectRecord& o, RawEntity& e) {
    PolyVertex& v = e.vertex.emplace();
    v.flags = o.dat.RC();
    v.pt = v3(o.dat.BD3());
}

void decodeFaceRecord(ObjectRecord& o, RawEntity& e) {
    PolyVertex& v = e.vertex.emplace();
    v.flags = 128;
    // Reads as many shorts as v.face holds; flags is set to 128 whatever the stream holds.
    for (int& fi : v.face) fi = o.dat.BS();
}

}  // namespace cad::dwg
