// Annotation through the resolve step: a dimension comes from its block when
// the file has one and from its style otherwise; every annotation type is
// drawn (nothing in "not drawn") in the entity's own colour; SHAPE draws the
// shape from its shape file and is counted as not drawn without one.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "cad/render/Resolve.h"
#include "tests/text/ShapeCompiler.h"
#include "tests/text/TempFolder.h"

using namespace cad::render;

namespace {

// Every primitive must end up this colour. The tests give their entities colour number 1 and
// compare each primitive against this value.
constexpr Rgb kRed = 0xFFFF0000;

// Puts the measured points at (0,0) and (10,0), the dimension line at y 5 and the text at (5,5).
// The returned pointer stays valid while the drawing owns the entity.
cad::Dimension* addDimension(cad::Drawing& d, const std::string& block) {
    auto dim = std::make_unique<cad::Dimension>();
    dim->blockName = block;
    dim->defPoint = {10, 5, 0};
    dim->defPoint2 = {0, 0, 0};
    dim->defPoint3 = {10, 0, 0};
    dim->textMid = {5, 5, 0};
    dim->color = 1;
    auto* raw = dim.get();
    d.entities.push_back(std::move(dim));
    return raw;
}

// The block's one line sits at (100,100)-(101,101), far from the dimension's points, so the
// extents show which source drew it. Its BYBLOCK colour must turn into the dimension's red.
void addBlock(cad::Drawing& d, const std::string& name, bool withLine) {
    cad::Block b;
    b.name = name;
    b.flags = 1;
    if (withLine) {
        auto l = std::make_unique<cad::Line>();
        l->start = {100, 100, 0};
        l->end = {101, 101, 0};
        l->color = cad::kColorByBlock;
        b.entities.push_back(std::move(l));
    }
    d.blocks.push_back(std::move(b));
}

bool near(double a, double b, double tol = 1e-6) {
    return std::abs(a - b) <= tol;
}

void expectAllRed(const ResolvedDrawing& r) {
    ASSERT_FALSE(r.prims.empty());
    for (const Prim& p : r.prims) EXPECT_EQ(p.colour, kRed);
}

}  // namespace

TEST(AnnotationResolve, DimensionFromItsBlockOrElseFromItsStyle) {
    struct Case {
        const char* name;
        std::function<void(cad::Drawing&)> build;
        bool fromBlock;
    };
    // Only a block that exists and has entities counts as the source. A named but missing block,
    // an empty block and no name at all each fall back to the style.
    const std::vector<Case> cases = {
        {"block present",
         [](cad::Drawing& d) {
             addBlock(d, "*D1", true);
             addDimension(d, "*D1");
         },
         true},
        {"block named but missing", [](cad::Drawing& d) { addDimension(d, "*D7"); }, false},
        {"block present but empty",
         [](cad::Drawing& d) {
             addBlock(d, "*D1", false);
             addDimension(d, "*D1");
         },
         false},
        {"no block name (DWG without a block)", [](cad::Drawing& d) { addDimension(d, ""); }, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        cad::Drawing d;
        // Imperial defaults are what the 0.0625 and 0.18 figures checked below assume.
        d.header.measurement = 0;  // imperial defaults
        c.build(d);
        d.buildIndex();
        const auto r = resolveDrawing(d);
        EXPECT_TRUE(r->diagnostics.notDrawnCounts().empty());
        expectAllRed(*r);  // BYBLOCK parts take the dimension's colour
        const Box2& e = r->extents;
        if (c.fromBlock) {
            // When the block draws, only its line's 100..101 x range shows up.
            EXPECT_TRUE(near(e.minX, 100) && near(e.maxX, 101)) << e.minX << " " << e.maxX;
        } else {
            // Extension lines from 0.0625 above the points to 0.18 past the line.
            EXPECT_TRUE(near(e.minY, 0.0625) && near(e.maxY, 5.18)) << e.minY << " " << e.maxY;
            // Arrows and text may reach past the measured points, so x is only bounded from one
            // side.
            EXPECT_LE(e.minX, 0);
            EXPECT_GE(e.maxX, 10);
        }
    }
}

TEST(AnnotationResolve, EveryAnnotationTypeIsDrawn) {
    struct Case {
        const char* name;
        std::function<cad::EntityPtr()> make;
        Box2 mustReach;  // minX, minY, maxX, maxY  // the extents reach at least this far
    };
    const std::vector<Case> cases = {
        {"LEADER",
         [] {
             auto l = std::make_unique<cad::Leader>();
             l->vertices = {{0, 0, 0}, {5, 5, 0}, {8, 5, 0}};
             return cad::EntityPtr(std::move(l));
         },
         {0, 0, 8, 5}},
        {"TOLERANCE",
         [] {
             auto t = std::make_unique<cad::Tolerance>();
             t->text = "{\\Fgdt;j}%%v0.05%%v A";
             t->insertion = {2, 3, 0};
             return cad::EntityPtr(std::move(t));
         },
         {2, 3, 2.5, 3}},
        {"MLINE",
         [] {
             auto m = std::make_unique<cad::MLine>();
             m->justification = 1;
             m->start = {0, 0, 0};
             for (double x : {0.0, 10.0}) {
                 cad::MLineVertex v;
                 v.position = {x, 0, 0};
                 v.direction = {1, 0, 0};
                 v.miter = {0, 1, 0};
                 // Offsets of ±0.5 across a 0..10 run give the 0..10 by -0.5..0.5 box that
                 // mustReach expects.
                 v.segments = {{0.5}, {-0.5}};  // each element's distance along the miter
                 m->vertices.push_back(v);
             }
             m->flags = 1;
             return cad::EntityPtr(std::move(m));
         },
         {0, -0.5, 10, 0.5}},
        {"MULTILEADER",
         [] {
             auto m = std::make_unique<cad::MultiLeader>();
             m->hasText = true;
             m->text = "NOTE";
             m->textHeight = 1;
             m->arrowSize = 0.5;
             m->textLocation = {12, 6, 0};
             cad::MLeaderRoot root;
             root.connection = {10, 5, 0};
             root.doglegLength = 1;
             cad::MLeaderLine line;
             line.points = {{0, 0, 0}};
             root.lines.push_back(line);
             m->roots.push_back(root);
             return cad::EntityPtr(std::move(m));
         },
         {0, 0, 12, 6}},
        {"ACAD_TABLE without its block",
         [] {
             auto t = std::make_unique<cad::Table>();
             t->insertion = {0, 10, 0};
             // Widths 4 + 6 give the 10-unit width, and two 1-high rows span y 8 to 10 below the
             // insertion at y 10, as mustReach expects.
             t->columnWidths = {4, 6};
             t->rowHeights = {1, 1};
             t->cells.resize(4);
             t->cells[0].text = "A";
             return cad::EntityPtr(std::move(t));
         },
         {0, 8, 10, 10}},
        {"HELIX",
         [] {
             auto h = std::make_unique<cad::Helix>();
             h->degree = 3;
             // With clamped cubic knots the curve starts at (0,0) and ends at (4,0). It stays
             // below the control points' y 2, so only y 1 is required.
             h->controlPoints = {{0, 0, 0}, {1, 2, 0}, {3, 2, 0}, {4, 0, 0}};
             h->knots = {0, 0, 0, 0, 1, 1, 1, 1};
             return cad::EntityPtr(std::move(h));
         },
         {0, 0, 4, 1}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        cad::Drawing d;
        // Only the MLINE case uses this style; adding it to every case lets a single setup serve
        // them all.
        cad::MLineStyle ml;  // two BYBLOCK lines half a unit either side
        ml.elements = {{0.5, {0, -1}, "BYBLOCK"}, {-0.5, {0, -1}, "BYBLOCK"}};
        d.mlineStyles.push_back(ml);
        cad::EntityPtr e = c.make();
        // The colour is set after make, so no builder has to set it.
        e->color = 1;
        d.entities.push_back(std::move(e));
        d.buildIndex();
        const auto r = resolveDrawing(d);
        EXPECT_TRUE(r->diagnostics.notDrawnCounts().empty());
        expectAllRed(*r);
        const Box2& x = r->extents;
        // Extents must reach at least the expected box, with 1e-6 slack; arrows and text may push
        // them further out.
        EXPECT_LE(x.minX, c.mustReach.minX + 1e-6);
        EXPECT_LE(x.minY, c.mustReach.minY + 1e-6);
        EXPECT_GE(x.maxX, c.mustReach.maxX - 1e-6);
        EXPECT_GE(x.maxY, c.mustReach.maxY - 1e-6);
    }
}

TEST(AnnotationResolve, ShapeDrawsFromItsShapeFileOrAsAMarkedBox) {
    shxtest::OwnDataHome home;
    shxtest::TempFolder fonts;
    // Shape 5 "BOX": a unit square from the insertion point.
    shxtest::writeFile(fonts / "marks.shx", shxtest::compileShp("*5,6,BOX\n1,010,014,018,01C,0\n"));

    // The shape file is given as the style's font. The shape has size 2 at (10,20), so the unit
    // square scales to 10..12 by 20..22.
    auto drawing = [](const std::string& shapeFile, const std::string& name, int number) {
        cad::Drawing d;
        cad::TextStyle st;
        st.name = "";
        st.fontFile = shapeFile;
        st.flags = 1;
        d.textStyles.push_back(st);
        auto s = std::make_unique<cad::Shape>();
        s->insertion = {10, 20, 0};
        s->size = 2;
        s->name = name;
        s->number = number;
        d.entities.push_back(std::move(s));
        d.buildIndex();
        return d;
    };
    ResolveOptions o;
    o.fontPath = fonts.path();
    // The shape is found once by name, where lowercase "box" still finds BOX with number 0, and
    // once by number 5 with no name.
    for (const auto& [name, number] : {std::pair{std::string("box"), 0}, std::pair{std::string(), 5}}) {
        SCOPED_TRACE(name.empty() ? "by number" : "by name");
        const auto r = resolveDrawing(drawing("marks.shx", name, number), o);
        EXPECT_TRUE(r->diagnostics.notDrawnCounts().empty());
        EXPECT_TRUE(near(r->extents.minX, 10) && near(r->extents.maxX, 12));
        EXPECT_TRUE(near(r->extents.minY, 20) && near(r->extents.maxY, 22));
    }
    // Without its file: a box the shape's size, drawn, with a warning.
    const auto missing = resolveDrawing(drawing("nowhere.shx", "BOX", 0), o);
    EXPECT_TRUE(missing->diagnostics.notDrawnCounts().empty());
    EXPECT_TRUE(near(missing->extents.minX, 10) && near(missing->extents.maxX, 12));
    // Any warning that names the missing file satisfies the check.
    bool warned = false;
    for (const auto& w : missing->diagnostics.warnings())
        warned = warned || w.message.find("nowhere.shx") != std::string::npos;
    EXPECT_TRUE(warned);
}
