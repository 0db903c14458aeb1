/*
 * Reads the parts that every object record shares, ahead of each type's own fields and links. A
 * decoder first calls readEntityCommon or readObjectCommon on the data stream; these keep or skip
 * the extended data, and in R14 and earlier files they also read the handle stream's start and
 * call setupStreams. The type's own fields follow. Then readEntityHandles or readObjectHandles
 * reads the common handles from the handle stream, ahead of the type's links. EntityCommon carries
 * what the first pass found into the handle pass, into applyEntityCommon, and into
 * readEntityGraphics, which copies bytes whose place was noted earlier.
 */
#include "cad/dwg/objects/Record.h"

#include <cstring>

namespace cad::dwg {

namespace {

// One application's items, `size` bytes of them.
RawEed readEedItems(BitReader& r, std::uint64_t app, std::uint16_t size) {
    RawEed out;
    out.app = app;
    // Size counts bytes while positions count bits, so a size of 12 ends 96 bits further on. The
    // whole block must lie before the reader's end before any item is read.
    const std::uint64_t end = r.bitPos() + static_cast<std::uint64_t>(size) * 8;
    if (end > r.endBit()) throw DwgError("extended data past the end of the object");
    // Items are read while at least a whole byte remains; any shorter tail is passed over by the
    // seek at the end.
    while (r.bitPos() + 8 <= end) {
        EedItem item;
        const unsigned code = r.RC();
        // Codes are reported in DXF form, 1000 plus the stored byte: a stored 40 becomes 1040.
        item.code = 1000 + static_cast<int>(code);
        switch (code) {
            case 0:
                if (r.version() >= Ver::R2007) {
                    const unsigned n = r.RS();
                    // 2007+ strings count 16-bit units, so n units need 16n bits; the check runs
                    // before the loop reads them.
                    if (static_cast<std::uint64_t>(n) * 16 > end - r.bitPos())
                        throw DwgError("extended data string");
                    for (unsigned i = 0; i < n; ++i) appendUtf8(item.text, r.RS());
                } else {
                    const unsigned n = r.RC();
                    (void)r.RS();  // code page
                    if (static_cast<std::uint64_t>(n) * 8 > end - r.bitPos())
                        throw DwgError("extended data string");
                    std::string raw(n, '\0');
                    for (unsigned i = 0; i < n; ++i) raw[i] = static_cast<char>(r.RC());
                    item.text = codePageToUtf8(r.codePage(), raw);
                }
                break;
            case 2: item.number = r.RC(); break;  // 0 "{", 1 "}"
            case 3: (void)r.bits(64); break;      // layer
            case 4: r.skipBits(static_cast<std::uint64_t>(r.RC()) * 8); break;
            case 5:  // entity handle, most significant byte first
                // For example, the bytes 00 00 00 00 00 00 01 2A build the handle 0x12A.
                for (int i = 0; i < 8; ++i) item.handle = (item.handle << 8) | r.RC();
                break;
            case 10:
            case 11:
            case 12:
            case 13:
            case 14:
            case 15: (void)r.RD3(); break;
            case 40:
            case 41:
            case 42: item.number = r.RD(); break;
            case 70: item.number = static_cast<std::int16_t>(r.RS()); break;
            case 71: item.number = static_cast<std::int32_t>(r.RL()); break;
            default: r.seekBit(end); return out;  // unknown: the rest of this application's data is lost
        }
        // An item that ran past its application's block throws rather than being kept.
        if (r.bitPos() > end) throw DwgError("extended data item");
        out.items.push_back(std::move(item));
    }
    r.seekBit(end);
    return out;
}

// Extended data precedes every record's own data; it is kept only when the
// record's type asks for it.
void readEed(ObjectRecord& o) {
    BitReader& r = o.dat;
    // Caps the number of applications at 100000, so a chain of non-zero sizes cannot loop without
    // end.
    for (int guard = 0; guard < 100000; ++guard) {
        const auto size = static_cast<std::uint16_t>(r.BS());
        if (size == 0) return;
        // The application handle sits between the size and the items, so it is read even when the
        // items are skipped.
        const Handle app = r.H();
        if (o.keepEed) {
            o.eed.push_back(readEedItems(r, app.value, size));
        } else {
            r.skipBits(static_cast<std::uint64_t>(size) * 8);
        }
    }
    throw DwgError("endless extended data");
}

}  // namespace

void setupStreams(ObjectRecord& o, std::uint64_t handleStart) {
    // handleStart is a bit offset from the record's first byte; a record of 40 bytes allows
    // offsets up to 320.
    const std::uint64_t total = static_cast<std::uint64_t>(o.size) * 8;
    if (handleStart > total) throw DwgError("handle stream starts past the object");
    // The handle reader spans the whole record and is then moved to handleStart. Before 2007 the
    // data reader's end is set there, so data reads cannot reach into the handles.
    o.hdl = BitReader(o.bytes, o.size, o.dat.version());
    o.hdl.seekBit(handleStart);
    if (o.dat.version() >= Ver::R2007)
        attachStringStream(o.dat, o.str, handleStart);
    else
        o.dat.setEndBit(handleStart);
}

int lineweightFromIndex(unsigned i) {
    static const int kTable[] = {0,  5,  9,  13, 15, 18,  20,  25,  30,  35,  40,  50,
                                 53, 60, 70, 80, 90, 100, 106, 120, 140, 158, 200, 211};
    // Indices 0 to 23 map through the table; for example, 7 gives 25. Index 29 gives the by-layer
    // value and 30 the by-block value; every other index, 24 to 28 or above 30, gives the default.
    if (i < sizeof(kTable) / sizeof(kTable[0])) return kTable[i];
    if (i == 29) return kLineweightByLayer;
    if (i == 30) return kLineweightByBlock;
    return kLineweightDefault;
}

EntityCommon readEntityCommon(ObjectRecord& o) {
    BitReader& r = o.dat;
    const Ver v = r.version();
    EntityCommon c;
    readEed(o);
    // The graphics' bit position and byte count are noted and the bytes skipped, with n times 8
    // computed through checkedMul; readEntityGraphics copies the bytes later.
    if (r.B()) {  // proxy graphics
        const std::uint64_t n = v >= Ver::R2010 ? r.BLL() : r.RL();
        c.graphicsBit = r.bitPos();
        c.graphicsBytes = n;
        r.skipBits(checkedMul(n, 8));
    }
    // Up to R14 the handle stream's start is stored here, after any graphics, and setupStreams
    // runs before the remaining common fields are read.
    if (v <= Ver::R14) setupStreams(o, r.RL());
    // These reads follow the record layout, with each version test adding or dropping a field;
    // moving one read shifts every later field.
    c.entMode = static_cast<int>(r.BB());
    c.numReactors = static_cast<std::uint32_t>(r.BL());
    if (v >= Ver::R2004) c.xdicMissing = r.B();
    if (v >= Ver::R2013) (void)r.B();
    if (v <= Ver::R14) c.byLayerLt = r.B();
    if (v <= Ver::R2000) c.noLinks = r.B();
    c.color = r.ENC();
    c.ltScale = r.BD();
    if (v >= Ver::R2000) {
        c.ltFlags = static_cast<int>(r.BB());
        c.psFlags = static_cast<int>(r.BB());
    }
    if (v >= Ver::R2007) {
        c.matFlags = static_cast<int>(r.BB());
        (void)r.RC();
    }
    if (v >= Ver::R2010) {
        c.vs[0] = r.B();
        c.vs[1] = r.B();
        c.vs[2] = r.B();
    }
    c.invisible = (r.BS() & 1) != 0;
    if (v >= Ver::R2000) c.lineweight = lineweightFromIndex(r.RC());
    return c;
}

void readEntityHandles(ObjectRecord& o, const EntityCommon& c, RawEntity& e) {
    BitReader& h = o.hdl;
    const Ver v = h.version();
    // Only mode 0 carries an owner handle; mode 1 is what applyEntityCommon turns into paper
    // space.
    if (c.entMode == 0) e.owner = o.readHandle();
    // The reactor count is checked against a cap before the loop skips that many handles.
    if (c.numReactors > limits::kMaxReactors) throw DwgError("impossible reactor count");
    for (std::uint32_t i = 0; i < c.numReactors; ++i) (void)h.H();
    if (!c.xdicMissing) (void)h.H();
    if (v <= Ver::R14) {
        e.layer = o.readHandle();
        if (!c.byLayerLt) {
            e.ltype = o.readHandle();
            // Sets ltFlags to 3, the value that makes 2000+ records read a linetype handle below,
            // so later code sees an explicit linetype the same way for both.
            e.ltFlags = 3;
        }
    }
    if (v <= Ver::R2000) {
        if (!c.noLinks) {
            (void)h.H();  // previous entity
            e.next = o.readHandle();
        } else {
            // With no links stored, the next entity is taken to be the following handle, so 0x2A
            // gives 0x2B. hasNext is set in both cases for these versions.
            e.next = o.handle + 1;
        }
        e.hasNext = true;
    }
    if (v >= Ver::R2004 && c.color.hasBookHandle) (void)h.H();
    if (v >= Ver::R2000) {
        e.layer = o.readHandle();
        e.ltFlags = c.ltFlags;
        // The linetype, material and plot style handles are present only when their flags equal 3.
        if (c.ltFlags == 3) e.ltype = o.readHandle();
    }
    if (v >= Ver::R2007 && c.matFlags == 3) (void)h.H();
    if (v >= Ver::R2000 && c.psFlags == 3) (void)h.H();
    if (v >= Ver::R2010)
        for (bool b : c.vs)
            if (b) (void)h.H();
}

void applyEntityCommon(Entity& ent, const EntityCommon& c) {
    ent.color = c.color.index;
    // trueColor keeps its prior value when the colour has no RGB part.
    if (c.color.hasRgb) ent.trueColor = static_cast<std::int32_t>(c.color.rgb);
    ent.ltScale = c.ltScale;
    ent.invisible = c.invisible;
    ent.lineweight = static_cast<std::int16_t>(c.lineweight);
    ent.paperSpace = c.entMode == 1;
}

std::vector<std::uint8_t> readEntityGraphics(const ObjectRecord& o, const EntityCommon& c) {
    std::vector<std::uint8_t> out;
    if (c.graphicsBytes == 0) return out;
    // skipBits() has checked that the bytes lie inside the record.
    BitReader r = o.dat;
    r.seekBit(c.graphicsBit);
    out.resize(static_cast<std::size_t>(c.graphicsBytes));
    // A byte-aligned start allows one memcpy from the record bytes; otherwise each byte is read
    // through RC at its bit offset.
    if (c.graphicsBit % 8 == 0) {
        std::memcpy(out.data(), o.bytes + c.graphicsBit / 8, out.size());
    } else {
        for (std::uint8_t& b : out) b = r.RC();
    }
    return out;
}

ObjectCommon readObjectCommon(ObjectRecord& o) {
    BitReader& r = o.dat;
    const Ver v = r.version();
    ObjectCommon c;
    readEed(o);
    // Objects follow the entity order without graphics or drawing fields: extended data, the R14
    // stream start, reactors, then the 2004+ and 2013+ bits.
    if (v <= Ver::R14) setupStreams(o, r.RL());
    c.numReactors = static_cast<std::uint32_t>(r.BL());
    if (v >= Ver::R2004) c.xdicMissing = r.B();
    if (v >= Ver::R2013) (void)r.B();
    return c;
}

// Must follow readObjectCommon, whose reactor count and extension dictionary flag decide how many
// handles follow the owner.
void readObjectHandles(ObjectRecord& o, const ObjectCommon& c) {
    (void)o.hdl.H();  // owner
    if (c.numReactors > limits::kMaxReactors) throw DwgError("impossible reactor count");
    for (std::uint32_t i = 0; i < c.numReactors; ++i) (void)o.hdl.H();
    if (!c.xdicMissing) (void)o.hdl.H();
}

TableEntry readTableEntry(BitReader& r) {
    TableEntry t;
    t.name = r.TV();
    // The first bit sets flag 64, and the bit after the optional xref index sets 16.
    if (r.B()) t.flags |= 64;
    // 2007+ records carry no xref index.
    if (r.version() < Ver::R2007) (void)r.BS();  // xref index + 1
    if (r.B()) t.flags |= 16;
    return t;
}

void readOwnedList(ObjectRecord& o, std::uint32_t count, std::vector<std::uint64_t>& out) {
    // Each handle takes at least 8 bits, so a count larger than the remaining bits divided by 8 is
    // refused before reserve runs.
    requireCount(count, 8, o.hdl.bitsLeft(), "owned object");
    out.reserve(count);
    for (std::uint32_t i = 0; i < count; ++i) out.push_back(o.readHandle());
}

}  // namespace cad::dwg
