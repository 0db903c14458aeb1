// Proxy graphics: the metafile commands become model entities, hostile data
// ends in a warning, and custom objects in DXF and DWG files are drawn and
// counted under their class names.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>

#include "DxfFixture.h"
#include "cad/Limits.h"
#include "cad/dwg/DwgReader.h"
#include "cad/io/DrawingLoader.h"
#include "cad/proxy/ProxyGraphics.h"
#include "cad/render/Resolve.h"

namespace {

using cad::EntityType;

// Writes a graphics stream command by command.
class Metafile {
public:
    // Appends one command: its byte size (8 for the size and type fields plus the data), then its
    // type and its data, all in host byte order. Each call also raises the count the header
    // reports.
    Metafile& cmd(std::uint32_t type, const std::vector<std::uint8_t>& data = {}) {
        put(cmds_, std::uint32_t(8 + data.size()));
        put(cmds_, type);
        cmds_.insert(cmds_.end(), data.begin(), data.end());
        ++count_;
        return *this;
    }
    // Puts the stream header before the commands: the total size, which includes these 8 bytes,
    // then the number of commands. A stream with no commands is just these 8 bytes.
    std::vector<std::uint8_t> bytes() const {
        std::vector<std::uint8_t> out;
        put(out, std::uint32_t(8 + cmds_.size()));
        put(out, count_);
        out.insert(out.end(), cmds_.begin(), cmds_.end());
        return out;
    }
    // Copies the bytes of a value as they lie in memory, so a uint32 adds 4 bytes and a double
    // adds 8.
    template <class T>
    static void put(std::vector<std::uint8_t>& v, T x) {
        std::uint8_t b[sizeof(T)];
        std::memcpy(b, &x, sizeof(T));
        v.insert(v.end(), b, b + sizeof(T));
    }

private:
    std::vector<std::uint8_t> cmds_;
    std::uint32_t count_ = 0;
};

// Data of one command, built from longs, doubles and strings.
struct Data {
    // Longs add 4 bytes and doubles add 8, so the data stays a multiple of 4 long. The string
    // padding below counts from the start of v and relies on this.
    std::vector<std::uint8_t> v;
    Data& l(std::uint32_t x) {
        Metafile::put(v, x);
        return *this;
    }
    Data& d(double x) {
        Metafile::put(v, x);
        return *this;
    }
    // A point is three doubles, 24 bytes, with z defaulting to 0.
    Data& p(double x, double y, double z = 0) { return d(x).d(y).d(z); }
    // An 8-bit string ends in a NUL and is padded with zeros to the next multiple of 4. So "A1"
    // takes 4 bytes, and an empty string takes 4 as well.
    Data& str8(const std::string& s) {
        v.insert(v.end(), s.begin(), s.end());
        v.push_back(0);
        while (v.size() % 4) v.push_back(0);
        return *this;
    }
    // Writes one uint16 per code unit plus a zero terminator, then pads to 4 bytes. Two characters
    // take 6 bytes, padded to 8.
    Data& str16(const std::u16string& s) {
        for (char16_t c : s) Metafile::put(v, std::uint16_t(c));
        Metafile::put(v, std::uint16_t(0));
        while (v.size() % 4) v.push_back(0);
        return *this;
    }
};

// The reader fills problems, and each test inspects it after the call. The tables default to
// empty, so layer and linetype indices then have nothing to name.
cad::EntityList read(const std::vector<std::uint8_t>& bytes, cad::proxy::GraphicsProblems& problems,
                     const cad::proxy::GraphicsTables& t = {}) {
    return cad::proxy::readProxyGraphics(bytes.data(), bytes.size(), t, problems);
}

// Fifteen commands give eight entities. The extents, layer, colour, linetype, lineweight, true
// colour and fill commands only set state for the shapes after them.
TEST(ProxyGraphics, ShapesBecomeEntitiesWithTheirTraits) {
    cad::proxy::GraphicsTables t;
    t.layers = {"0", "WALL", "DOOR"};
    t.linetypes = {"CONTINUOUS", "DASHED"};
    const auto bytes = Metafile()
                           .cmd(1, Data().p(0, 0).p(10, 10).v)              // extents
                           .cmd(16, Data().l(1).v)                          // layer WALL
                           .cmd(14, Data().l(3).v)                          // colour 3
                           .cmd(18, Data().l(1).v)                          // DASHED
                           .cmd(23, Data().l(50).v)                         // lineweight
                           .cmd(2, Data().p(5, 5).d(2).p(0, 0, 1).v)        // circle
                           .cmd(22, Data().l(0xC2FF8000).v)                 // true colour
                           .cmd(6, Data().l(3).p(0, 0).p(4, 0).p(4, 3).v)   // polyline
                           .cmd(20, Data().l(1).v)                          // fill on
                           .cmd(7, Data().l(3).p(0, 0).p(1, 0).p(0, 1).v)   // filled polygon
                           .cmd(7, Data().l(3).p(0, 0).p(1, 0).p(0, 1).v)   // fill spent
                           .cmd(3, Data().p(1, 0).p(0, 1).p(-1, 0).v)       // circle 3p
                           .cmd(5, Data().p(1, 0).p(0, 1).p(-1, 0).l(0).v)  // arc 3p
                           .cmd(4, Data().p(0, 0).d(2).p(0, 0, 1).p(0, 1).d(-M_PI / 2).l(0).v)  // arc
                           .cmd(13, Data().p(1, 1).p(2, 1).v)                                   // ray
                           .bytes();
    cad::proxy::GraphicsProblems problems;
    const cad::EntityList e = read(bytes, problems, t);
    EXPECT_FALSE(problems.damaged);
    EXPECT_TRUE(problems.unknownCommands.empty());
    ASSERT_EQ(e.size(), 8u);

    // Layer 1 and linetype 1 are indices into the tables above, so they come out as WALL and
    // DASHED.
    const auto* c = e[0]->as<cad::Circle>();
    ASSERT_TRUE(c);
    EXPECT_EQ(c->layer, "WALL");
    EXPECT_EQ(c->color, 3);
    EXPECT_EQ(c->linetype, "DASHED");
    EXPECT_EQ(c->lineweight, 50);
    EXPECT_DOUBLE_EQ(c->center.x, 5);
    EXPECT_DOUBLE_EQ(c->radius, 2);

    const auto* pl = e[1]->as<cad::Polyline>();
    ASSERT_TRUE(pl);
    // Of the 0xC2FF8000 passed in, only the low 24 bits are expected as the colour.
    EXPECT_EQ(pl->trueColor, 0xFF8000);
    EXPECT_FALSE(pl->closed);
    EXPECT_EQ(pl->vertices.size(), 3u);

    // With fill on, the first polygon becomes a solid hatch with one three-point loop. The
    // identical polygon after it becomes a closed polyline, because the fill is spent on one
    // shape.
    const auto* h = e[2]->as<cad::Hatch>();
    ASSERT_TRUE(h);
    EXPECT_TRUE(h->solidFill);
    ASSERT_EQ(h->loops.size(), 1u);
    EXPECT_EQ(h->loops[0].polyline.size(), 3u);
    ASSERT_TRUE(e[3]->as<cad::Polyline>());  // a fill applies to one shape only
    EXPECT_TRUE(e[3]->as<cad::Polyline>()->closed);

    // The points (1,0), (0,1) and (-1,0) lie on the unit circle, so the centre is the origin and
    // the radius is 1. The arc through them in that order runs from 0 to pi.
    const auto* c3 = e[4]->as<cad::Circle>();
    ASSERT_TRUE(c3);
    EXPECT_NEAR(c3->center.x, 0, 1e-12);
    EXPECT_NEAR(c3->radius, 1, 1e-12);

    const auto* a3 = e[5]->as<cad::Arc>();
    ASSERT_TRUE(a3);  // the upper half, counter-clockwise from (1,0)
    EXPECT_NEAR(a3->startAngle, 0, 1e-12);
    EXPECT_NEAR(a3->endAngle, M_PI, 1e-12);

    // The arc starts at (0,1), 90 degrees, and sweeps -pi/2 down to 0 degrees. Stored
    // counter-clockwise, it runs from 0 to pi/2.
    const auto* a = e[6]->as<cad::Arc>();
    ASSERT_TRUE(a);  // a negative sweep runs clockwise from 90 degrees
    EXPECT_NEAR(a->startAngle, 0, 1e-12);
    EXPECT_NEAR(a->endAngle, M_PI / 2, 1e-12);

    // The second point (2,1) minus the base (1,1) gives the direction (1,0).
    const auto* ray = e[7]->as<cad::XLine>();
    ASSERT_TRUE(ray);
    EXPECT_EQ(ray->type, EntityType::Ray);
    EXPECT_DOUBLE_EQ(ray->direction.x, 1);
}

// Text before any transform keeps its own placement. The pushed matrix then scales and moves the
// next text and polyline until the pop, after which text is placed untransformed again.
TEST(ProxyGraphics, TextsTransformsAndDefaults) {
    cad::Drawing d;
    cad::TextStyle style;
    style.name = "HZ";
    style.fontFile = "hztxt.shx";
    d.textStyles.push_back(style);
    // The codepage tells the reader how to decode 8-bit text. The drawing supplies the style whose
    // font file the last text names.
    cad::proxy::GraphicsTables t;
    t.drawing = &d;
    t.codepage = "ANSI_936";
    // Translate by (100, 50), scale 2.
    Data m;
    // Sixteen doubles in row order: 2 on the diagonal for x, y and z, and 100 and 50 in the last
    // column.
    for (double x : {2.0, 0.0, 0.0, 100.0, 0.0, 2.0, 0.0, 50.0, 0.0, 0.0, 2.0, 0.0, 0.0, 0.0, 0.0, 1.0})
        m.d(x);
    const auto bytes =
        Metafile()
            .cmd(10, Data().p(1, 2).p(0, 0, 1).p(0, 1).d(2.5).d(0.8).d(0).str8("\xC7\xBD").v)  // "墙" in GBK
            .cmd(29, m.v)
            .cmd(36, Data().p(1, 1).p(0, 0, 1).p(1, 0).d(3).d(1).d(0).str16(u"门窗").v)
            .cmd(6, Data().l(2).p(0, 0).p(1, 0).v)
            .cmd(31)
            .cmd(11, Data()
                         .p(0, 0)
                         .p(0, 0, 1)
                         .p(1, 0)
                         .str8("A1")
                         .l(2)
                         .l(0)
                         .d(4)
                         .d(1)
                         .d(0)
                         .d(0)
                         .l(1)
                         .l(0)
                         .l(0)
                         .l(0)
                         .l(0)
                         .str8("hztxt.shx")
                         .str8("")
                         .v)
            .bytes();
    cad::proxy::GraphicsProblems problems;
    const cad::EntityList e = read(bytes, problems, t);
    EXPECT_FALSE(problems.damaged);
    ASSERT_EQ(e.size(), 4u);

    const auto* t1 = e[0]->as<cad::Text>();
    ASSERT_TRUE(t1);
    EXPECT_EQ(t1->text, "墙");
    // The direction (0,1) gives a rotation of pi/2.
    EXPECT_NEAR(t1->rotation, M_PI / 2, 1e-12);
    EXPECT_DOUBLE_EQ(t1->height, 2.5);
    EXPECT_DOUBLE_EQ(t1->widthFactor, 0.8);
    // Nothing set yet: the proxy's own look.
    EXPECT_EQ(t1->color, cad::kColorByBlock);
    EXPECT_EQ(t1->layer, "0");
    EXPECT_EQ(t1->linetype, "BYBLOCK");

    const auto* t2 = e[1]->as<cad::Text>();
    ASSERT_TRUE(t2);
    EXPECT_EQ(t2->text, "门窗");
    // The point (1,1) through the matrix gives 2*1+100 = 102 and 2*1+50 = 52, and the height 3
    // scaled by 2 gives 6.
    EXPECT_DOUBLE_EQ(t2->insertion.x, 102);
    EXPECT_DOUBLE_EQ(t2->insertion.y, 52);
    EXPECT_DOUBLE_EQ(t2->height, 6);

    const auto* pl = e[2]->as<cad::Polyline>();
    ASSERT_TRUE(pl);
    // The vertex (1,0) becomes 2*1+100 = 102.
    EXPECT_DOUBLE_EQ(pl->vertices[1].pt.x, 102);

    const auto* t3 = e[3]->as<cad::Text>();  // after the pop: untransformed
    ASSERT_TRUE(t3);
    EXPECT_DOUBLE_EQ(t3->insertion.x, 0);
    // The font file hztxt.shx matches the drawing's style HZ, so the text takes that style's name.
    EXPECT_EQ(t3->style, "HZ");
    EXPECT_EQ(t3->generation, 2);
}

// Each case gives the number of entities expected before reading stops and whether damage is
// reported. A stream that is only a header is valid and empty.
TEST(ProxyGraphics, HostileDataKeepsWhatWasRead) {
    const Data line = Data().l(2).p(0, 0).p(1, 1);
    struct Case {
        const char* what;
        std::vector<std::uint8_t> bytes;
        std::size_t entities;
        bool damaged;
    };
    std::vector<Case> cases;
    {
        // Each line command is 8 + 4 + 48 = 60 bytes, so dropping the last 10 leaves the first
        // whole and the second cut.
        auto b = Metafile().cmd(6, line.v).cmd(6, line.v).bytes();
        b.resize(b.size() - 10);  // the second command cut
        cases.push_back({"cut command", b, 1, true});
    }
    // The count claims 0x7FFFFFFF vertices while the data holds only one point.
    cases.push_back(
        {"vertex count past the data", Metafile().cmd(6, Data().l(0x7FFFFFFF).p(0, 0).v).bytes(), 0, true});
    // The data gives one vertex and then an index of 9.
    cases.push_back({"shell index out of range",
                     Metafile().cmd(9, Data().l(1).p(0, 0).l(4).l(3).l(0).l(0).l(9).v).bytes(), 0, true});
    // A NaN centre yields no circle and marks damage.
    cases.push_back({"not a number", Metafile().cmd(2, Data().p(NAN, 0).d(1).p(0, 0, 1).v).bytes(), 0, true});
    cases.push_back({"header only", Metafile().bytes(), 0, false});
    cases.push_back({"shorter than a header", {1, 2, 3}, 0, true});
    {
        Metafile m;
        Data id;
        // Ones at positions 0, 5, 10 and 15 of sixteen make an identity matrix. So the nesting
        // depth alone trips the limit, and the line after it is still drawn.
        for (int i = 0; i < 16; ++i) id.d(i % 5 == 0 ? 1 : 0);
        // This loop pushes one more transform than the limit allows.
        for (std::size_t i = 0; i <= cad::limits::kMaxProxyNesting; ++i) m.cmd(29, id.v);
        m.cmd(6, line.v);
        cases.push_back({"transforms nested past the limit", m.bytes(), 1, true});
    }
    {
        auto b = Metafile().cmd(6, line.v).bytes();
        // Bytes 8 and 9 lie in the first command's size field, which starts right after the 8-byte
        // header.
        b[8] = 0xFF;  // the command claims more bytes than there are
        b[9] = 0xFF;
        cases.push_back({"command size past the end", b, 0, true});
    }
    for (const Case& c : cases) {
        cad::proxy::GraphicsProblems problems;
        const cad::EntityList e = read(c.bytes, problems);
        EXPECT_EQ(e.size(), c.entities) << c.what;
        EXPECT_EQ(problems.damaged, c.damaged) << c.what;
    }
    cad::proxy::GraphicsProblems problems;
    (void)read(Metafile().cmd(99, {1, 2, 3, 4}).cmd(99).bytes(), problems);
    EXPECT_EQ(problems.unknownCommands[99], 2);
}

// Uppercase hex, two digits per byte, as DXF binary groups carry it.
std::string hex(const std::vector<std::uint8_t>& b) {
    static const char* k = "0123456789ABCDEF";
    std::string s;
    for (std::uint8_t x : b) {
        s.push_back(k[x >> 4]);
        s.push_back(k[x & 15]);
    }
    return s;
}

// A custom object with graphics is counted under its class name and drawn from the decoded
// commands. One without graphics is only reported as not drawn.
TEST(ProxyGraphics, CustomObjectsInDxfAreDrawnAndCountedByClass) {
    const auto graphics = Metafile()
                              .cmd(16, Data().l(1).v)
                              .cmd(6, Data().l(2).p(0, 0).p(3000, 0).v)
                              .cmd(6, Data().l(2).p(0, 240).p(3000, 240).v)
                              .bytes();
    const std::string h = hex(graphics);
    // The layer table defines 0 and WALL, so index 1 in the graphics names WALL, not the entity's
    // own layer A-WALL.
    const std::string layers = cadtest::tags({{0, "SECTION"},
                                              {2, "TABLES"},
                                              {0, "TABLE"},
                                              {2, "LAYER"},
                                              {0, "LAYER"},
                                              {2, "0"},
                                              {70, "0"},
                                              {62, "7"},
                                              {0, "LAYER"},
                                              {2, "WALL"},
                                              {70, "0"},
                                              {62, "1"},
                                              {0, "ENDTAB"},
                                              {0, "ENDSEC"}});
    // The graphics are split over two 310 groups at 40 hex digits, which is 20 bytes, and group 92
    // gives their total byte length. The reader has to join the chunks before decoding.
    const std::string entities = cadtest::tags({{0, "TCH_WALL"},
                                                {5, "2A"},
                                                {100, "AcDbEntity"},
                                                {8, "A-WALL"},
                                                {92, std::to_string(graphics.size())},
                                                {310, h.substr(0, 40)},
                                                {310, h.substr(40)},
                                                {100, "TDbWall"},
                                                {10, "0"},
                                                {0, "TCH_DOOR"},
                                                {5, "2B"},
                                                {100, "AcDbEntity"},
                                                {8, "0"},
                                                {0, "LINE"},
                                                {10, "0"},
                                                {20, "0"},
                                                {11, "1"},
                                                {21, "1"}});
    const cad::LoadResult r = cadtest::readString(cadtest::dxfFile("", entities, layers));
    ASSERT_TRUE(r.drawing);
    const auto counts = r.drawing->entityCounts();
    EXPECT_EQ(counts.at("TCH_WALL"), 1);
    EXPECT_EQ(counts.count("TCH_DOOR"), 0u);
    EXPECT_EQ(r.diagnostics.notDrawnCounts().at("TCH_DOOR"), 1);  // no graphics: not drawn
    const auto* wall = r.drawing->entities.front()->as<cad::ProxyEntity>();
    ASSERT_TRUE(wall);
    EXPECT_EQ(wall->layer, "A-WALL");
    ASSERT_EQ(wall->graphics.size(), 2u);
    EXPECT_EQ(wall->graphics[0]->layer, "WALL");
    // Once decoded into entities, the raw graphics bytes are expected to be dropped.
    EXPECT_TRUE(wall->graphicsData.empty());

    // The proxy lines run to x = 3000, so the extents include them. Resolving yields at least the
    // two graphics lines and the plain LINE.
    const cad::Box3 ext = r.drawing->computeExtents();
    EXPECT_DOUBLE_EQ(ext.max.x, 3000);
    const auto resolved = cad::render::resolveDrawing(*r.drawing);
    EXPECT_GE(resolved->prims.size(), 3u);
    EXPECT_GE(resolved->layerIndex("WALL"), 0);
}

// Reads a DWG holding architectural custom objects straight through the DWG reader, and skips the
// test when the sample is absent.
TEST(ProxyGraphics, CustomObjectsOfDwgSamples) {
    const std::filesystem::path f =
        std::filesystem::path(PLENDOR_SAMPLES_DIR) / "dwg/AC1032/acadsharp/AecObjects.dwg";
    if (!std::filesystem::exists(f)) GTEST_SKIP() << "samples missing";
    std::ifstream in(f, std::ios::binary);
    const std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(in)), {});
    const cad::LoadResult r = cad::dwg::readDwg(bytes.data(), bytes.size());
    ASSERT_TRUE(r.drawing);
    const auto counts = r.drawing->entityCounts();
    EXPECT_EQ(counts.at("AEC_WALL"), 1);
    EXPECT_EQ(counts.at("AEC_WINDOW"), 2);
    EXPECT_EQ(counts.at("AEC_DOOR"), 1);
    // Every custom object found must carry graphics; its class name is shown on failure.
    for (const auto& e : r.drawing->entities) {
        if (const auto* p = e->as<cad::ProxyEntity>()) {
            EXPECT_FALSE(p->graphics.empty()) << p->className;
        }
    }
    EXPECT_EQ(r.diagnostics.count(cad::WarningCode::DamagedObject), 0);
    const auto resolved = cad::render::resolveDrawing(*r.drawing);
    EXPECT_LT(resolved->extents.minY, resolved->extents.maxY);  // the wall runs along y
}

}  // namespace

namespace {

// Counts entities that cast to RasterImage by their type name, so IMAGE and WIPEOUT are tallied
// apart. The result must hold a drawing.
std::map<std::string, int> imageCounts(const cad::LoadResult& r) {
    std::map<std::string, int> n;
    for (const auto& e : r.drawing->entities)
        if (e->as<cad::RasterImage>()) ++n[std::string(e->typeName())];
    return n;
}

// IMAGE and WIPEOUT of 2010 and later DWG files, against DXF twins.
TEST(RasterEntities, DwgFrom2010OnMatchesItsDxfTwin) {
    const std::filesystem::path s = PLENDOR_SAMPLES_DIR;
    const std::pair<const char*, const char*> pairs[] = {
        {"dwg/AC1024/libredwg/2010/Leader.dwg", "dxf/libredwg/2010/Leader.dxf"},
        {"dwg/AC1027/libredwg/2013/Leader.dwg", "dxf/libredwg/2013/Leader.dxf"},
        {"dwg/AC1032/libredwg/2018/Leader.dwg", "dxf/libredwg/2018/Leader.dxf"},
        {"dwg/AC1024/acadsharp/sample_2010.dwg", "dxf/acadsharp/sample_2010_ascii.dxf"},
        {"dwg/AC1027/acadsharp/sample_2013.dwg", "dxf/acadsharp/sample_2013_ascii.dxf"},
        {"dwg/AC1032/acadsharp/sample_2018.dwg", "dxf/acadsharp/sample_2018_ascii.dxf"},
    };
    for (const auto& [dwg, dxf] : pairs) {
        SCOPED_TRACE(dwg);
        // GTEST_SKIP inside the loop ends the whole test at the first missing sample, so the pairs
        // after it go unchecked.
        if (!std::filesystem::exists(s / dwg)) GTEST_SKIP() << "samples missing";
        const cad::LoadResult a = cad::loadDrawingFile((s / dwg).string());
        const cad::LoadResult b = cad::loadDrawingFile((s / dxf).string());
        ASSERT_TRUE(a.drawing && b.drawing);
        const auto n = imageCounts(b);
        // The DXF side must contain raster entities, so two empty maps cannot pass as a match.
        EXPECT_FALSE(n.empty());
        EXPECT_EQ(imageCounts(a), n);
    }
    // The clip polygon of a 2010 image is read whole.
    const cad::LoadResult r = cad::loadDrawingFile((s / pairs[0].first).string());
    ASSERT_TRUE(r.drawing);
    // Every raster entity of the first sample is expected to have clip type 2 and at least three
    // boundary points.
    for (const auto& e : r.drawing->entities)
        if (const auto* im = e->as<cad::RasterImage>()) {
            EXPECT_EQ(im->clipType, 2);
            EXPECT_GE(im->clipBoundary.size(), 3u);
        }
}

}  // namespace
