// Table records the drawing needs: layers, linetypes, text styles,
// dimension style names and block records.
#include "cad/dwg/objects/Decoders.h"

namespace cad::dwg {

void decodeLayer(ObjectRecord& o, RawTables& t) {
    const ObjectCommon c = readObjectCommon(o);
    BitReader& r = o.dat;
    const Ver ver = r.version();
    Layer l;
    l.name = readTableEntry(r).name;
    CmColor color;
    if (ver <= Ver::R14) {
        l.frozen = r.B();
        // Set on layers that are off in every R14 file we met, though the
        // format description names it "on"; read that way, all layers of
        // those files would be hidden.
        l.on = !r.B();
        (void)r.B();
        l.locked = r.B();
        color = r.CMC();
    } else {
        const int v = r.BS();
        l.frozen = v & 1;
        l.on = !(v & 2);
        l.locked = v & 8;
        l.plot = v & 16;
        l.lineweight = lineweightFromIndex(static_cast<unsigned>((v & 0x3e0) >> 5));
        color = r.CMC();
    }
    // A negative colour number marks a layer that is off.
    if (color.index < 0) {
        l.on = false;
        color.index = -color.index;
    }
    l.color = color.index;
    if (color.hasRgb) l.trueColor = static_cast<std::int32_t>(color.rgb);
    readObjectHandles(o, c);
    BitReader& h = o.hdl;
    (void)h.H();                         // xref block
    if (ver >= Ver::R2000) (void)h.H();  // plot style
    if (ver >= Ver::R2007) (void)h.H();  // material
    t.layerLinetype[o.handle] = o.readHandle();
    t.layers.emplace_back(o.handle, std::move(l));
}

void decodeLinetype(ObjectRecord& o, RawTables& t) {
    (void)readObjectCommon(o);
    BitReader& r = o.dat;
    Linetype lt;
    lt.name = readTableEntry(r).name;
    lt.description = r.TV();
    lt.totalLength = r.BD();
    (void)r.RC();  // alignment
    const unsigned n = r.RC();
    for (unsigned i = 0; i < n; ++i) {
        LinetypeElement el;
        el.length = r.BD();
        el.shapeNumber = r.BS();
        el.offset.x = r.RD();
        el.offset.y = r.RD();
        el.scale = r.BD();
        el.rotation = r.BD();
        const int sf = r.BS();
        el.isText = sf & 2;
        el.isShape = sf & 4;
        lt.pattern.push_back(el.length);
        lt.elements.push_back(el);
    }
    t.linetypes.emplace_back(o.handle, std::move(lt));
}

void decodeTextStyle(ObjectRecord& o, RawTables& t) {
    (void)readObjectCommon(o);
    BitReader& r = o.dat;
    TextStyle s;
    s.name = readTableEntry(r).name;
    if (r.B()) s.flags |= 4;  // vertical
    if (r.B()) s.flags |= 1;  // shape file
    s.height = r.BD();
    s.widthFactor = r.BD();
    s.oblique = r.BD();
    s.generation = r.RC();
    (void)r.BD();  // last height used
    s.fontFile = r.TV();
    s.bigFontFile = r.TV();
    t.styles.emplace_back(o.handle, std::move(s));
}

void decodeDimStyle(ObjectRecord& o, RawTables& t) {
    (void)readObjectCommon(o);
    t.dimstyles.emplace_back(o.handle, readTableEntry(o.dat).name);
}

void decodeBlockHeader(ObjectRecord& o, RawTables& t) {
    const ObjectCommon c = readObjectCommon(o);
    BitReader& r = o.dat;
    const Ver ver = r.version();
    RawBlockHeader b;
    b.handle = o.handle;
    const TableEntry te = readTableEntry(r);
    b.name = te.name;
    b.flags = te.flags & 16;
    if (r.B()) b.flags |= 1;  // anonymous
    if (r.B()) b.flags |= 2;  // has attribute definitions
    const bool isXref = r.B();
    const bool overlaid = r.B();
    if (isXref) b.flags |= 4;
    if (overlaid) b.flags |= 8;
    if (ver >= Ver::R2000) (void)r.B();  // loaded xref
    std::uint32_t owned = 0;
    if (ver >= Ver::R2004) owned = static_cast<std::uint32_t>(r.BL());
    b.base = v3(r.BD3());
    b.xrefPath = r.TV();
    if (ver >= Ver::R2000) {
        // One non-zero byte per insert of this block, then a zero.
        while (r.RC() != 0) {}
        b.description = r.TV();
        const std::uint32_t preview = static_cast<std::uint32_t>(r.BL());
        r.skipBits(checkedMul(preview, 8));
    }
    readObjectHandles(o, c);
    BitReader& h = o.hdl;
    if (ver <= Ver::R2000) (void)h.H();  // NULL
    (void)h.H();                         // BLOCK entity
    if (ver <= Ver::R2000) {
        if (!isXref && !overlaid) {
            b.firstEntity = o.readHandle();
            b.lastEntity = o.readHandle();
        }
    } else {
        readOwnedList(o, owned, b.owned);
    }
    t.blockHeaders.push_back(std::move(b));
}

}  // namespace cad::dwg
