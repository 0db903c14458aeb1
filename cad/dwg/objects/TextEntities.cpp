// TEXT, ATTRIB, ATTDEF and MTEXT.
#include "cad/dwg/objects/Decoders.h"

namespace cad::dwg {

namespace {

// Two layouts are read here. R14 and earlier store every field in a fixed order, with elevation as
// a separate value and the alignment point always present. Later versions start with a data-flags
// byte in which each set bit means that field is absent and keeps the Text default. For example,
// df = 0x03 leaves elevation at 0 and no alignment point is read.
void readTextCommon(BitReader& r, Text& t) {
    const Ver v = r.version();
    if (v <= Ver::R14) {
        const double elevation = r.BD();
        const Point2 ins = r.RD2();
        const Point2 al = r.RD2();
        t.insertion = Vec3{ins.x, ins.y, elevation};
        t.alignPoint = Vec3{al.x, al.y, elevation};
        // The fixed layout always carries the alignment point, so it is marked present even when
        // it equals the insertion point.
        t.hasAlignPoint = true;
        t.extrusion = v3(r.BD3());
        t.thickness = r.BD();
        t.oblique = r.BD();
        t.rotation = r.BD();
        t.height = r.BD();
        t.widthFactor = r.BD();
        t.text = r.TV();
        t.generation = r.BS();
        t.hAlign = r.BS();
        t.vAlign = r.BS();
        return;
    }
    const unsigned df = r.RC();
    double elevation = 0;
    if (!(df & 0x01)) elevation = r.RD();
    const Point2 ins = r.RD2();
    t.insertion = Vec3{ins.x, ins.y, elevation};
    if (!(df & 0x02)) {
        // Each alignment coordinate is stored relative to the matching insertion coordinate, which
        // DD takes as its default.
        const double ax = r.DD(ins.x);
        const double ay = r.DD(ins.y);
        t.alignPoint = Vec3{ax, ay, elevation};
        t.hasAlignPoint = true;
    }
    t.extrusion = v3(r.BE());
    t.thickness = r.BT();
    if (!(df & 0x04)) t.oblique = r.RD();
    if (!(df & 0x08)) t.rotation = r.RD();
    t.height = r.RD();
    if (!(df & 0x10)) t.widthFactor = r.RD();
    t.text = r.TV();
    if (!(df & 0x20)) t.generation = r.BS();
    if (!(df & 0x40)) t.hAlign = r.BS();
    if (!(df & 0x80)) t.vAlign = r.BS();
}

// Reads the attribute fields that follow the shared text fields; it must be called right after
// readTextCommon on the same reader.
void readAttribTail(BitReader& r, Attrib& a) {
    const Ver v = r.version();
    if (v >= Ver::R2010) (void)r.RC();
    if (v >= Ver::R2018) {
        const unsigned kind = r.RC();
        if (kind > 1) return;  // multi-line: the embedded MTEXT is not decoded, the text above stays
    }
    // When the R2018 kind is above 1, control returns before this, so the tag stays at its
    // default.
    a.tag = r.TV();
    (void)r.BS();
    a.attFlags = r.RC();
    if (v >= Ver::R2007) (void)r.B();
}

}  // namespace

void decodeText(ObjectRecord& o, RawEntity& e) {
    auto x = std::make_unique<Text>();
    readTextCommon(o.dat, *x);
    e.ent = std::move(x);
}

void decodeAttrib(ObjectRecord& o, RawEntity& e) {
    auto x = std::make_unique<Attrib>();
    readTextCommon(o.dat, *x);
    readAttribTail(o.dat, *x);
    e.ent = std::move(x);
}

void decodeAttDef(ObjectRecord& o, RawEntity& e) {
    BitReader& r = o.dat;
    auto x = std::make_unique<AttDef>();
    readTextCommon(r, *x);
    readAttribTail(r, *x);
    // From R2010 an ATTDEF has one more byte between the attribute tail and the prompt, read past
    // here.
    if (r.version() >= Ver::R2010) (void)r.RC();
    x->prompt = r.TV();
    e.ent = std::move(x);
}

void decodeMText(ObjectRecord& o, RawEntity& e) {
    BitReader& r = o.dat;
    const Ver ver = r.version();
    auto x = std::make_unique<MText>();
    x->insertion = v3(r.BD3());
    x->extrusion = v3(r.BD3());
    x->xAxis = v3(r.BD3());
    x->refWidth = r.BD();
    // From R2007 a BD sits between the reference width and the height; it is read so the following
    // fields line up.
    if (ver >= Ver::R2007) (void)r.BD();
    x->height = r.BD();
    x->attachment = r.BS();
    x->drawingDirection = r.BS();
    (void)r.BD();
    (void)r.BD();
    // The raw string keeps its inline formatting codes; the paragraphs below are derived from it
    // together with the height.
    x->rawText = r.TV();
    if (ver >= Ver::R2000) {
        x->lineSpacingStyle = r.BS();
        x->lineSpacingFactor = r.BD();
        (void)r.B();
    }
    // Later fields (background, columns) carry nothing the viewer draws.
    x->paragraphs = parseMText(x->rawText, x->height);
    e.ent = std::move(x);
}

void readTextStyle(ObjectRecord& o, RawEntity& e) {
    // TEXT-style records yield only a single handle link.
    e.links = TextLinks{o.readHandle()};
}

// SHAPE: a character of a shape font, by number; its text style names the
// font file.
void decodeShape(ObjectRecord& o, RawEntity& e) {
    BitReader& r = o.dat;
    auto x = std::make_unique<Shape>();
    x->insertion = v3(r.BD3());
    x->size = r.BD();
    x->rotation = r.BD();
    x->widthFactor = r.BD();
    x->oblique = r.BD();
    x->thickness = r.BD();
    // The shape number picks a glyph in the font file named by the text style.
    x->number = r.BS();
    x->extrusion = v3(r.BD3());
    e.ent = std::move(x);
}

}  // namespace cad::dwg
