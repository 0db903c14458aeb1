#include "cad/dwg/r12/PreR13Header.h"

namespace cad::dwg::r12 {

namespace {

TableLoc readTableLoc(ByteCursor& c) {
    TableLoc t;
    t.recordSize = c.u16();
    const std::int16_t count = c.i16();
    (void)c.u16();  // flags
    t.address = c.u32();
    t.count = count > 0 ? static_cast<std::uint32_t>(count) : 0;
    t.present = true;
    return t;
}

TableLoc& table(PreR13Header& h, Table t) {
    return h.tables[static_cast<std::size_t>(t)];
}

// The variables in file order. Fields the drawing does not use are skipped
// by their size; each release stops after its last variable.
void readVariables(ByteCursor& c, PreR13Header& h, std::uint32_t& fileEnd) {
    const Release r = h.release;
    const int n = h.headerVars;
    h.insBase = c.point3();
    if (r >= Release::R10) {
        c.skip(2);  // PLINEGEN
    } else {
        if (r < Release::R2_0) fileEnd = c.u32();
        h.entityCount = c.u16();
    }
    h.extMin = c.point3();
    h.extMax = c.point3();
    const Vec3 limMin = c.point2(), limMax = c.point2();
    h.limMin = Vec2{limMin.x, limMin.y};
    h.limMax = Vec2{limMax.x, limMax.y};
    c.skip(24 + 8 + 2);                               // VIEWCTR, VIEWSIZE, SNAPMODE
    c.skip(r < Release::R2_0 ? 8 : 16 + 16 + 8 + 4);  // snap unit, base, angle, style, iso pair
    c.skip(2);                                        // GRIDMODE
    c.skip(r < Release::R2_0 ? 8 : 16);               // GRIDUNIT
    c.skip(4);                                        // ORTHOMODE, REGENMODE
    h.fillMode = c.u16() != 0;
    if (r >= Release::R2_0) {
        c.skip(4);  // QTEXTMODE, DRAGMODE
        h.ltScale = c.f64();
    }
    h.textSize = c.f64();
    c.skip(8 + 2);                      // TRACEWID, CLAYER
    c.skip(r < Release::R2_0 ? 2 : 8);  // CECOLOR
    if (r <= Release::R1_4) {
        h.layerColors.resize(128);
        for (int& col : h.layerColors) col = c.u16();
        c.skip(16);  // DIMARROW, aspect ratio
        if (r == Release::R1_2) return;
    } else {
        c.skip(2);
        if (r <= Release::R9) {
            c.skip(6);
        } else {
            h.psLtScale = c.u16() != 0;
            c.skip(4);  // TREEDEPTH and one unknown
        }
        c.skip(8);  // aspect ratio
    }
    c.skip(4);                          // LUNITS, LUPREC
    if (r == Release::R1_4) c.skip(4);  // DIMTOL, DIMLIM
    c.skip(2 + 16 + 8 + 8);             // AXISMODE, AXISUNIT, SKETCHINC, FILLETRAD
    if (r <= Release::R1_4) return;
    c.skip(4);  // AUNITS, AUPREC
    h.textStyle = c.u16();
    c.skip(4 + 15 + 80);  // OSMODE, ATTMODE, MENU, ten dimension variables
    if (r < Release::R2_0) return;
    c.skip(7);  // dimension flags
    if (n <= 74) return;
    c.skip(1 + 46 + 16 + 24 + 144 + 4);  // LIMCHECK, menu tail, ELEVATION, THICKNESS, view points
    if (n <= 83) return;
    c.skip(1 + 16 + 33 + 8 + 32 + 6 + 14 + 8 + 2);  // dimension, colour, linetype, times, ANGBASE, ANGDIR
    if (n <= 101) return;
    h.pdMode = c.u16();
    h.pdSize = c.f64();
    c.skip(8);  // PLINEWID
    if (n <= 104) return;
    c.skip(10 + 40);  // USERI1-5, USERR1-5
    if (n <= 114) return;
    c.skip(4 + 32);  // alternate dimension units, DIMPOST, DIMAPOST
    if (n <= 120) return;
    c.skip(16);  // DIMALTF, DIMLFAC
    if (n <= 122) return;
    c.skip(8 + 16 + 2);  // spline, attribute and chamfer settings, MIRRTEXT
    if (n <= 129) return;
    table(h, Table::Ucs) = readTableLoc(c);
    h.codePage = c.u16();
    c.skip(72 + 24 + 32 + 2 + 1 + 66 + 3 + 8 + 33 + 2 + 8 +
           10);  // UCS, view, dimension, handle seed, surfaces
    table(h, Table::Vport) = readTableLoc(c);
    c.skip(8);
    if (n <= 158) return;
    table(h, Table::AppId) = readTableLoc(c);
    c.skip(2);
    if (n <= 160) return;
    c.skip(4);
    table(h, Table::DimStyle) = readTableLoc(c);
    c.skip(5 + 6 + 8 + 32 + 128 + 8 + 72 + 8 + 48 + 32 + 24);  // units, paper space UCS, limits, base
    table(h, Table::Vx) = readTableLoc(c);
    c.skip(2 + 8 + 8);  // MAXACTVP, DIMGAP, PELEVATION
}

}  // namespace

PreR13Header readPreR13Header(const std::uint8_t* data, std::size_t size, Release release,
                              Diagnostics& diag) {
    PreR13Header h;
    h.release = release;
    std::size_t varsStart = 0x0C;
    std::uint32_t entitiesEnd = 0;
    if (release >= Release::R2_0) {
        ByteCursor c(data, 0x0D, size);
        c.skip(4);  // entity section and table counts
        h.headerVars = c.u16();
        c.skip(1);
        h.entities.start = c.u32();
        entitiesEnd = c.u32();
        // The top byte of a size says which section it is; the size is below.
        h.blocks.start = c.u32();
        h.blocks.size = c.u32() & 0x00FFFFFF;
        h.extras.start = c.u32();
        h.extras.size = c.u32() & 0x00FFFFFF;
        for (Table t : {Table::Block, Table::Layer, Table::Style, Table::Linetype, Table::View})
            table(h, t) = readTableLoc(c);
        varsStart = c.pos();
    }
    ByteCursor c(data, varsStart, size);
    try {
        readVariables(c, h, entitiesEnd);
    } catch (const DwgError&) {
        diag.truncated("图形变量");
    }
    h.varsEnd = c.pos();
    if (release < Release::R2_0) h.entities.start = static_cast<std::uint32_t>(h.varsEnd);

    if (h.entities.start > size) throw DwgError("entities start past the end of the file");
    if (entitiesEnd < h.entities.start || entitiesEnd > size) {
        // 1.x files give the file's length; a cut copy ends early.
        diag.truncated("实体段");
        entitiesEnd = static_cast<std::uint32_t>(size);
    }
    h.entities.size = entitiesEnd - h.entities.start;
    for (SectionLoc* s : {&h.blocks, &h.extras}) {
        if (!rangeInside(s->start, s->size, size)) {
            if (s->size != 0) diag.truncated(s == &h.blocks ? "块定义段" : "附加实体段");
            s->size = s->start < size ? static_cast<std::uint32_t>(size - s->start) : 0;
        }
    }
    return h;
}

}  // namespace cad::dwg::r12
