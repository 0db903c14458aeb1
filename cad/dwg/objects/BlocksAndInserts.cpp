// BLOCK and ENDBLK around a block's entities, SEQEND after owned records,
// INSERT, MINSERT and ACAD_TABLE.
#include "cad/dwg/objects/Decoders.h"

namespace cad::dwg {

namespace {

void readInsertScale(BitReader& r, Insert& ins) {
    if (r.version() <= Ver::R14) {
        ins.scale = v3(r.BD3());
        return;
    }
    switch (r.BB()) {
        case 3: ins.scale = Vec3{1, 1, 1}; break;
        case 1: {
            const double y = r.DD(1.0);
            const double z = r.DD(1.0);
            ins.scale = Vec3{1, y, z};
            break;
        }
        case 2: {
            const double x = r.RD();
            ins.scale = Vec3{x, x, x};
            break;
        }
        default: {
            const double x = r.RD();
            const double y = r.DD(x);
            const double z = r.DD(x);
            ins.scale = Vec3{x, y, z};
            break;
        }
    }
}

void readInsertCommon(BitReader& r, Insert& ins, RawEntity& e) {
    ins.insertion = v3(r.BD3());
    readInsertScale(r, ins);
    ins.rotation = r.BD();
    ins.extrusion = v3(r.BD3());
    InsertLinks& links = e.links.emplace<InsertLinks>();
    links.hasAttribs = r.B();
    if (r.version() >= Ver::R2004 && links.hasAttribs)
        links.attribs.count = static_cast<std::uint32_t>(r.BL());
}

}  // namespace

// The block's name is the block record's; the brackets carry nothing drawn.
void decodeBlockBegin(ObjectRecord& o, RawEntity&) {
    (void)o.dat.TV();
}

void decodeMarker(ObjectRecord&, RawEntity&) {}

void decodeInsert(ObjectRecord& o, RawEntity& e) {
    auto x = std::make_unique<Insert>();
    readInsertCommon(o.dat, *x, e);
    e.ent = std::move(x);
}

void decodeMInsert(ObjectRecord& o, RawEntity& e) {
    BitReader& r = o.dat;
    auto x = std::make_unique<Insert>();
    readInsertCommon(r, *x, e);
    x->columnCount = r.BS();
    x->rowCount = r.BS();
    x->columnSpacing = r.BD();
    x->rowSpacing = r.BD();
    e.ent = std::move(x);
}

void readInsertLinks(ObjectRecord& o, RawEntity& e) {
    InsertLinks& links = std::get<InsertLinks>(e.links);
    links.blockHeader = o.readHandle();
    if (!links.hasAttribs) return;
    OwnedChain& chain = links.attribs;
    if (o.hdl.version() <= Ver::R2000) {
        chain.first = o.readHandle();
        chain.last = o.readHandle();
    } else {
        readOwnedList(o, chain.count, chain.owned);
    }
    chain.seqEnd = o.readHandle();
}

// ACAD_TABLE starts as an INSERT of its block, which holds the drawn
// table; the cell data that follows is not needed to draw it.
void decodeTable(ObjectRecord& o, RawEntity& e) {
    auto x = std::make_unique<Table>();
    readInsertCommon(o.dat, *x, e);
    e.ent = std::move(x);
}

}  // namespace cad::dwg
