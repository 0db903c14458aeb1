// What says at which scale an annotative entity is drawn: dictionaries (to
// find an object context's entity and the CANNOSCALE variable), dictionary
// variables, SCALE objects and the per-scale object contexts.
#include "cad/dwg/objects/Decoders.h"

namespace cad::dwg {

namespace {

using annotation::AnnotationContext;

// Owner, then reactors and extension dictionary, which are not needed.
std::uint64_t readOwner(ObjectRecord& o, const ObjectCommon& c) {
    // Every reactor handle and the extension-dictionary handle must be consumed so that handles
    // read afterwards (scale, block, dictionary entries) land on the right values. The reactor
    // count is bounded before the loop runs.
    const std::uint64_t owner = o.readHandle();
    if (c.numReactors > limits::kMaxReactors) throw DwgError("impossible reactor count");
    for (std::uint32_t i = 0; i < c.numReactors; ++i) (void)o.hdl.H();
    if (!c.xdicMissing) (void)o.hdl.H();
    return owner;
}

Vec3 point2(const Point2& p) {
    return Vec3{p.x, p.y, 0};
}

void decodeContext(ObjectRecord& o, RawTables& t, AnnotationContext::Kind kind) {
    using Kind = AnnotationContext::Kind;
    // Must run first: it fills the reactor count and the extension-dictionary flag that readOwner
    // relies on after the data fields.
    const ObjectCommon common = readObjectCommon(o);
    BitReader& r = o.dat;
    AnnotationContext c;
    c.kind = kind;
    (void)r.BS();  // class version
    c.isDefault = r.B();
    // Each kind stores its own data after isDefault; Other stores nothing more that is read here.
    switch (kind) {
        case Kind::Text:
            c.alignment = r.BS();
            c.rotation = r.BD();
            // Text points are stored in 2D, and point2 gives them z = 0.
            c.insertion = point2(r.RD2());
            c.alignPoint = point2(r.RD2());
            break;
        case Kind::MText:
            c.alignment = static_cast<int>(r.BL());
            c.direction = v3(r.BD3());
            c.insertion = v3(r.BD3());
            c.width = r.BD();
            break;
        case Kind::BlockReference:
            c.rotation = r.BD();
            c.insertion = v3(r.BD3());
            c.scaleFactors = v3(r.BD3());
            break;
        case Kind::Dimension: c.insertion = point2(r.RD2()); break;
        case Kind::Leader: {
            const std::uint32_t n = static_cast<std::uint32_t>(r.BL());
            requireCount(n, 6, r.bitsLeft(), "leader vertex");
            for (std::uint32_t i = 0; i < n; ++i) c.points.push_back(v3(r.BD3()));
            break;
        }
        case Kind::Other: break;
    }
    // The handles come after all data fields: owner (with its reactors and extension dictionary),
    // scale, and for a dimension also its block.
    c.owner = readOwner(o, common);
    c.scale = o.readHandle();
    if (kind == Kind::Dimension) c.blockHandle = o.readHandle();
    t.annotation.contexts.push_back(std::move(c));
}

}  // namespace

void decodeDictionary(ObjectRecord& o, RawTables& t) {
    const ObjectCommon common = readObjectCommon(o);
    BitReader& r = o.dat;
    // Annotation scales came with 2008, but such a program may save as R14;
    // R13 dictionaries are not needed.
    if (r.version() < Ver::R14) return;
    const std::uint32_t n = static_cast<std::uint32_t>(r.BL());
    if (r.version() >= Ver::R2000) (void)r.BS();               // cloning
    (void)r.RC();                                              // hard owner
    // The count is checked against the handle stream at 8 bits per entry, since each entry has a
    // handle there, while the names come from the data stream.
    requireCount(n, 8, o.hdl.bitsLeft(), "dictionary entry");  // each has a handle
    auto& dict = t.annotation.dictionaries[o.handle];
    dict.entries.reserve(n);
    // Names are read first, with handle 0 in each slot; the handles can only be read after the
    // owner, so they are filled in by the loop below in the same order.
    for (std::uint32_t i = 0; i < n; ++i) dict.entries.emplace_back(r.TV(), 0);
    dict.owner = readOwner(o, common);
    for (auto& entry : dict.entries) entry.second = o.readHandle();
}

void decodeDictionaryVar(ObjectRecord& o, RawTables& t) {
    (void)readObjectCommon(o);
    (void)o.dat.RC();  // schema
    // Keyed by the object's handle; the value is the variable's text.
    t.annotation.variables[o.handle] = o.dat.TV();
}

void decodeScale(ObjectRecord& o, RawTables& t) {
    (void)readObjectCommon(o);
    BitReader& r = o.dat;
    (void)r.BS();  // flags
    annotation::AnnotationScale s;
    s.name = r.TV();
    s.paperUnits = r.BD();
    s.drawingUnits = r.BD();
    // Keyed by the object's handle, so contexts can find it through their scale handle.
    t.annotation.scales[o.handle] = std::move(s);
}

// One wrapper per object type, so each fits the decoder signature of the object table while the
// work stays in decodeContext.
void decodeTextContext(ObjectRecord& o, RawTables& t) {
    decodeContext(o, t, AnnotationContext::Kind::Text);
}
void decodeMTextContext(ObjectRecord& o, RawTables& t) {
    decodeContext(o, t, AnnotationContext::Kind::MText);
}
void decodeBlockReferenceContext(ObjectRecord& o, RawTables& t) {
    decodeContext(o, t, AnnotationContext::Kind::BlockReference);
}
void decodeDimensionContext(ObjectRecord& o, RawTables& t) {
    decodeContext(o, t, AnnotationContext::Kind::Dimension);
}
void decodeLeaderContext(ObjectRecord& o, RawTables& t) {
    decodeContext(o, t, AnnotationContext::Kind::Leader);
}
void decodeOtherContext(ObjectRecord& o, RawTables& t) {
    decodeContext(o, t, AnnotationContext::Kind::Other);
}

}  // namespace cad::dwg
