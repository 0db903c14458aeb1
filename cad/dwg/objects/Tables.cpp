// Table records the drawing needs: layers, linetypes, text styles,
// dimension styles, application names and block records.
#include "cad/dwg/objects/Decoders.h"

#include <cstdint>

namespace cad::dwg {

// Reads a LAYER record: common object data, name, state flags and colour from the data stream,
// then the common handles and the layer's linetype handle. The linetype is filed in
// t.layerLinetype under the layer's handle, apart from the Layer value itself.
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
        // From 2000 on, the state is packed in one short: bits 0, 1, 3 and 4 give frozen, off,
        // locked and plot, and bits 5 to 9 hold a lineweight index. For example, 0xE1 gives
        // frozen, on, unlocked, not plotted and index 7, which is lineweight 25.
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
        // For example, a stored -5 gives colour 5 on a layer that is off, whatever the flags said.
        color.index = -color.index;
    }
    l.color = color.index;
    if (color.hasRgb) l.trueColor = static_cast<std::int32_t>(color.rgb);
    readObjectHandles(o, c);
    BitReader& h = o.hdl;
    (void)h.H();                         // xref block
    if (ver >= Ver::R2000) (void)h.H();  // plot style
    if (ver >= Ver::R2007) (void)h.H();  // material
    // The handles before it are skipped in order; the linetype comes last, after the xref block
    // and the version-dependent plot style and material.
    t.layerLinetype[o.handle] = o.readHandle();
    t.layers.emplace_back(o.handle, std::move(l));
}

// Reads a LTYPE record's name, description, total length and dash elements; no handles are read.
void decodeLinetype(ObjectRecord& o, RawTables& t) {
    (void)readObjectCommon(o);
    BitReader& r = o.dat;
    Linetype lt;
    lt.name = readTableEntry(r).name;
    lt.description = r.TV();
    lt.totalLength = r.BD();
    (void)r.RC();  // alignment
    // The element count is a single byte, so a linetype holds at most 255 elements.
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
        // Bits 2 and 4 of the shape flag mark text and shape elements.
        el.isText = sf & 2;
        el.isShape = sf & 4;
        // pattern keeps the lengths alone, in element order, beside the full elements.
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
    // Shape file first, then vertical: the samples' DXF twins flag their
    // shape files (70 = 1) where this order reads them.
    if (r.B()) s.flags |= 1;  // shape file
    if (r.B()) s.flags |= 4;  // vertical
    s.height = r.BD();
    s.widthFactor = r.BD();
    s.oblique = r.BD();
    s.generation = r.RC();
    (void)r.BD();  // last height used
    s.fontFile = r.TV();
    s.bigFontFile = r.TV();
    // No handles are read; the record's data ends with the two font file names.
    t.styles.emplace_back(o.handle, std::move(s));
}

namespace {

// The variables of a DIMSTYLE record, in the order the record stores them,
// each with its DXF code; code 0 marks a value read and dropped.
enum class F : std::uint8_t { B, BS, BD, RC, T, CMC };
// One stored DIMSTYLE field: how to read it and the DXF code to file it under.
struct DimField {
    F kind;
    int code;
};

// The R13 and R14 layout, which one table covers.
constexpr DimField kDimR13[] = {
    {F::B, 71},   {F::B, 72},   {F::B, 73},    {F::B, 74},    {F::B, 75},    {F::B, 76},   {F::B, 170},
    {F::B, 172},  {F::B, 173},  {F::B, 174},   {F::B, 175},   {F::RC, 171},  {F::RC, 78},  {F::B, 281},
    {F::B, 282},  {F::RC, 283}, {F::RC, 280},  {F::RC, 287},  {F::B, 288},   {F::RC, 284}, {F::RC, 285},
    {F::RC, 286}, {F::RC, 77},  {F::BS, 270},  {F::BS, 275},  {F::BS, 271},  {F::BS, 272}, {F::BS, 273},
    {F::BS, 274}, {F::BD, 40},  {F::BD, 41},   {F::BD, 42},   {F::BD, 43},   {F::BD, 44},  {F::BD, 45},
    {F::BD, 46},  {F::BD, 47},  {F::BD, 48},   {F::BD, 140},  {F::BD, 141},  {F::BD, 142}, {F::BD, 143},
    {F::BD, 144}, {F::BD, 145}, {F::BD, 146},  {F::BD, 147},  {F::T, 3},     {F::T, 4},    {F::T, 5},
    {F::T, 6},    {F::T, 7},    {F::CMC, 176}, {F::CMC, 177}, {F::CMC, 178},
};

// From 2000 on, the layout is split into these tables so decodeDimStyle can insert the 2007+ and
// 2010+ groups between them in stored order.
constexpr DimField kDim2000Lengths[] = {
    {F::T, 3},   {F::T, 4},   {F::BD, 40}, {F::BD, 41}, {F::BD, 42}, {F::BD, 43},
    {F::BD, 44}, {F::BD, 45}, {F::BD, 46}, {F::BD, 47}, {F::BD, 48},
};
constexpr DimField kDim2007Fills[] = {{F::BD, 49}, {F::BD, 50}, {F::BS, 69}, {F::CMC, 70}};
constexpr DimField kDim2000Flags[] = {
    {F::B, 71}, {F::B, 72},  {F::B, 73},  {F::B, 74},  {F::B, 75},
    {F::B, 76}, {F::BS, 77}, {F::BS, 78}, {F::BS, 79},
};
constexpr DimField kDim2007ArcSymbol[] = {{F::BS, 90}};
constexpr DimField kDim2000Rest[] = {
    {F::BD, 140}, {F::BD, 141},  {F::BD, 142},  {F::BD, 143},  {F::BD, 144}, {F::BD, 145}, {F::BD, 146},
    {F::BD, 147}, {F::BD, 148},  {F::B, 170},   {F::BS, 171},  {F::B, 172},  {F::B, 173},  {F::B, 174},
    {F::B, 175},  {F::CMC, 176}, {F::CMC, 177}, {F::CMC, 178}, {F::BS, 179}, {F::BS, 271}, {F::BS, 272},
    {F::BS, 273}, {F::BS, 274},  {F::BS, 275},  {F::BS, 276},  {F::BS, 277}, {F::BS, 278}, {F::BS, 279},
    {F::BS, 280}, {F::B, 281},   {F::B, 282},   {F::BS, 283},  {F::BS, 284}, {F::BS, 285}, {F::BS, 286},
    {F::B, 288},  {F::BS, 289},
};
constexpr DimField kDim2007FixedExt[] = {{F::B, 290}};
constexpr DimField kDim2010Text[] = {{F::B, 294}, {F::BD, 0}, {F::T, 0}, {F::BD, 0}, {F::T, 0}};
constexpr DimField kDim2000Weights[] = {{F::BS, 371}, {F::BS, 372}};

// Reads each field by its kind, in table order: B becomes 0 or 1, CMC keeps only the colour index,
// and T fills text.
template <std::size_t N>
void readDimFields(BitReader& r, const DimField (&fields)[N], DimStyle& s) {
    for (const DimField& f : fields) {
        DimVar v;
        v.code = f.code;
        switch (f.kind) {
            case F::B: v.number = r.B() ? 1 : 0; break;
            case F::BS: v.number = r.BS(); break;
            case F::BD: v.number = r.BD(); break;
            case F::RC: v.number = r.RC(); break;
            case F::T: v.text = r.TV(); break;
            case F::CMC: v.number = r.CMC().index; break;
        }
        // Code 0 fields are still read, so the stream stays in step, but they are not set.
        if (f.code != 0) s.set(v);
    }
}

}  // namespace

void decodeDimStyle(ObjectRecord& o, RawTables& t) {
    const ObjectCommon c = readObjectCommon(o);
    BitReader& r = o.dat;
    const Ver ver = r.version();
    RawDimStyle raw;
    DimStyle& s = raw.style;
    s.handle = o.handle;
    s.name = readTableEntry(r).name;
    // For 2007 the order is lengths, fills, flags, arc symbol, rest, fixed extension and weights;
    // 2010+ adds the text group before the weights. Reordering these calls misreads every field
    // after the change.
    if (ver <= Ver::R14) {
        readDimFields(r, kDimR13, s);
    } else {
        readDimFields(r, kDim2000Lengths, s);
        if (ver >= Ver::R2007) readDimFields(r, kDim2007Fills, s);
        readDimFields(r, kDim2000Flags, s);
        if (ver >= Ver::R2007) readDimFields(r, kDim2007ArcSymbol, s);
        readDimFields(r, kDim2000Rest, s);
        if (ver >= Ver::R2007) readDimFields(r, kDim2007FixedExt, s);
        if (ver >= Ver::R2010) readDimFields(r, kDim2010Text, s);
        readDimFields(r, kDim2000Weights, s);
    }
    // The common handles come first, then the xref block and text style, then four arrow blocks
    // from 2000 and three linetypes from 2007.
    readObjectHandles(o, c);
    (void)o.hdl.H();  // xref block
    raw.textStyle = o.readHandle();
    if (ver >= Ver::R2000) {
        raw.leaderArrow = o.readHandle();
        raw.arrow = o.readHandle();
        raw.arrow1 = o.readHandle();
        raw.arrow2 = o.readHandle();
    }
    if (ver >= Ver::R2007) {
        raw.linetype = o.readHandle();
        raw.extLinetype1 = o.readHandle();
        raw.extLinetype2 = o.readHandle();
    }
    t.dimstyles.push_back(std::move(raw));
}

void decodeAppId(ObjectRecord& o, RawTables& t) {
    (void)readObjectCommon(o);
    // Keyed by the record's handle, so a second record with the same handle replaces the name.
    t.appIds[o.handle] = readTableEntry(o.dat).name;
}

// Reads a BLOCK_RECORD: flags from the table entry plus four bits, base point, xref path, and for
// 2000+ the insert bytes, description and preview, then the block's entity handles.
void decodeBlockHeader(ObjectRecord& o, RawTables& t) {
    const ObjectCommon c = readObjectCommon(o);
    BitReader& r = o.dat;
    const Ver ver = r.version();
    RawBlockHeader b;
    b.handle = o.handle;
    const TableEntry te = readTableEntry(r);
    b.name = te.name;
    // Only flag 16 of the table entry is kept; 64 is dropped.
    b.flags = te.flags & 16;
    if (r.B()) b.flags |= 1;  // anonymous
    if (r.B()) b.flags |= 2;  // has attribute definitions
    const bool isXref = r.B();
    const bool overlaid = r.B();
    if (isXref) b.flags |= 4;
    if (overlaid) b.flags |= 8;
    if (ver >= Ver::R2000) (void)r.B();  // loaded xref
    std::uint32_t owned = 0;
    // The 2004+ owned count comes from the data stream and sizes the list that readOwnedList reads
    // from the handle stream.
    if (ver >= Ver::R2004) owned = static_cast<std::uint32_t>(r.BL());
    b.base = v3(r.BD3());
    b.xrefPath = r.TV();
    if (ver >= Ver::R2000) {
        // One non-zero byte per insert of this block, then a zero.
        while (r.RC() != 0) {}
        b.description = r.TV();
        const std::uint32_t preview = static_cast<std::uint32_t>(r.BL());
        // Preview bytes are skipped, with the byte count multiplied by 8 through checkedMul.
        r.skipBits(checkedMul(preview, 8));
    }
    readObjectHandles(o, c);
    BitReader& h = o.hdl;
    // Up to 2000 a null handle precedes the BLOCK entity handle; both are skipped.
    if (ver <= Ver::R2000) (void)h.H();  // NULL
    (void)h.H();                         // BLOCK entity
    if (ver <= Ver::R2000) {
        // In these files, xref and overlaid blocks carry no first and last entity handles, so both
        // stay at their defaults.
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
