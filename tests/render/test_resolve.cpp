// Resolve step: model to primitives, on small drawings built in code.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>

#include "cad/model/Drawing.h"
#include "cad/render/HatchFill.h"
#include "cad/render/Linetype.h"
#include "cad/render/Resolve.h"
#include "cad/render/Tessellate.h"

using namespace cad::render;

namespace {

// Builds a layer from just the fields these tests vary. The defaults give a visible, thawed layer
// with the CONTINUOUS linetype, so most calls pass only a name and a colour index.
cad::Layer layer(const std::string& name, int colour, bool on = true, bool frozen = false,
                 const std::string& lt = "CONTINUOUS") {
    cad::Layer l;
    l.name = name;
    l.color = colour;
    l.on = on;
    l.frozen = frozen;
    l.linetype = lt;
    return l;
}

// Returns a Line as an owning pointer, so it can be pushed straight into d.entities or a block's
// entities. z is always 0, and the defaults put the line on layer "0" with BYLAYER colour.
std::unique_ptr<cad::Line> line(double x0, double y0, double x1, double y1, const std::string& lay = "0",
                                int colour = cad::kColorByLayer) {
    auto l = std::make_unique<cad::Line>();
    l->start = {x0, y0, 0};
    l->end = {x1, y1, 0};
    l->layer = lay;
    l->color = colour;
    return l;
}

// Places a block reference at (x, y, 0). Only colour and layer are set here; rotation, scale and
// array counts stay as cad::Insert sets them until a test changes them.
std::unique_ptr<cad::Insert> insert(const std::string& block, double x, double y,
                                    int colour = cad::kColorByLayer, const std::string& lay = "0") {
    auto i = std::make_unique<cad::Insert>();
    i->blockName = block;
    i->insertion = {x, y, 0};
    i->color = colour;
    i->layer = lay;
    return i;
}

// Appends a named block to d.blocks and returns the new element. Each test fills the returned
// block before it calls addBlock again, so the reference is never held across a later
// emplace_back.
cad::Block& addBlock(cad::Drawing& d, const std::string& name) {
    d.blocks.emplace_back();
    d.blocks.back().name = name;
    return d.blocks.back();
}

// Keeps the prims of one kind in their resolved order. The pointers point into r.prims, so they
// stay usable only while r lives.
std::vector<const Prim*> primsOf(const ResolvedDrawing& r, PrimKind k) {
    std::vector<const Prim*> out;
    for (const Prim& p : r.prims)
        if (p.kind == k) out.push_back(&p);
    return out;
}

Vec2 firstPoint(const ResolvedDrawing& r, const Prim& p) {
    return r.points[p.first];
}

}  // namespace

// Tests how colour and layer are handed down through inserts. BYBLOCK takes the insert's colour,
// and an entity on layer "0" inside a block takes the insert's layer. A BYBLOCK insert passes the
// outer colour down again. Colour 7 is marked to contrast with the background, and a true colour
// beats the colour index.
TEST(Resolve, ColoursByLayerByBlockAndIndexSeven) {
    cad::Drawing d;
    // Colour indices 7, 1 and 5 give the white, red and blue that the expect table checks.
    d.layers = {layer("0", 7), layer("RED", 1), layer("BLUE", 5)};
    // Block: one line BYBLOCK, one BYLAYER on layer 0, one on its own layer,
    // one nested insert whose line is BYBLOCK again.
    cad::Block& inner = addBlock(d, "INNER");
    // INNER's line starts at its origin. OUTER inserts INNER at (0,3), so this line comes out with
    // y = 3 and is found by that y below.
    inner.entities.push_back(line(0, 0, 1, 0, "0", cad::kColorByBlock));
    cad::Block& outer = addBlock(d, "OUTER");
    outer.entities.push_back(line(0, 0, 1, 0, "0", cad::kColorByBlock));
    outer.entities.push_back(line(0, 1, 1, 1, "0", cad::kColorByLayer));
    outer.entities.push_back(line(0, 2, 1, 2, "BLUE", cad::kColorByLayer));
    outer.entities.push_back(insert("INNER", 0, 3, cad::kColorByBlock));
    // The blocks and layers are indexed here, and the top-level entities are pushed after
    // buildIndex.
    d.buildIndex();
    // Colour 3 on layer RED is what the BYBLOCK and layer-"0" children of OUTER are expected to
    // inherit.
    d.entities.push_back(insert("OUTER", 0, 0, 3 /*green*/, "RED"));
    d.entities.push_back(line(0, 10, 1, 10, "0", cad::kColorByLayer));    // layer 0 is 7
    d.entities.push_back(line(0, 11, 1, 11, "RED", cad::kColorByBlock));  // BYBLOCK at top level
    // Colour index 1 is given together with a true colour. The expected rgb(0x12,0x34,0x56) shows
    // that the true colour wins.
    auto tc = line(0, 12, 1, 12, "RED", 1);
    tc->trueColor = 0x123456;
    d.entities.push_back(std::move(tc));

    const auto r = resolveDrawing(d);
    const auto lines = primsOf(*r, PrimKind::Polyline);
    // Each line resolves to one Polyline prim. OUTER gives four (its three lines plus INNER's
    // line), and the top level adds three.
    ASSERT_EQ(lines.size(), 7u);
    // Every y in the table is unique, so a line is identified only by the y of its first point.
    struct Expect {
        double y;
        Rgb colour;
        bool contrast;
        const char* layer;
    } expect[] = {
        {0, rgb(0, 255, 0), false, "RED"},    // BYBLOCK: the insert's green
        {1, rgb(255, 0, 0), false, "RED"},    // BYLAYER on 0 inside: insert's layer
        {2, rgb(0, 0, 255), false, "BLUE"},   // own layer
        {3, rgb(0, 255, 0), false, "RED"},    // BYBLOCK through BYBLOCK insert
        {10, rgb(255, 255, 255), true, "0"},  // colour 7 flips on light backgrounds
        {11, rgb(255, 255, 255), true, "RED"}, {12, rgb(0x12, 0x34, 0x56), false, "RED"},
    };
    // Finds the prim whose first point matches the expected y within 1e-9. Its colour and contrast
    // flag are then checked, and its layer name is read back through the index in found->layer.
    for (const Expect& e : expect) {
        const Prim* found = nullptr;
        for (const Prim* p : lines)
            if (std::abs(firstPoint(*r, *p).y - e.y) < 1e-9) found = p;
        ASSERT_NE(found, nullptr) << e.y;
        EXPECT_EQ(found->colour, e.colour) << e.y;
        EXPECT_EQ(bool(found->flags & kContrastColour), e.contrast) << e.y;
        EXPECT_EQ(r->layers[found->layer].name, e.layer) << e.y;
    }
}

// Off and frozen layers act differently. A line on an off layer is still resolved but not shown,
// while a frozen layer drops its line. An insert on a frozen layer drops its block's content, even
// though that content sits on thawed layer "0".
TEST(Resolve, LayerOffIsKeptButHiddenFrozenIsDropped) {
    cad::Drawing d;
    d.layers = {layer("0", 7), layer("OFF", 2, false), layer("FROZEN", 3, true, true),
                layer("HOST", 4, true, true)};
    cad::Block& b = addBlock(d, "B");
    b.entities.push_back(line(0, 0, 1, 0, "0"));
    d.buildIndex();
    d.entities.push_back(line(0, 0, 1, 0, "OFF"));
    d.entities.push_back(line(0, 1, 1, 1, "FROZEN"));
    d.entities.push_back(insert("B", 0, 5, cad::kColorByLayer, "HOST"));  // frozen host hides its block
    const auto r = resolveDrawing(d);
    // Only the line on OFF survives, so prims[0] must be that line.
    ASSERT_EQ(r->prims.size(), 1u);
    const std::uint16_t off = r->prims[0].layer;
    EXPECT_FALSE(r->layerVisible(off));
    // setLayerOn reports whether a layer matched the name. It changes visibility in the resolved
    // drawing without resolving again.
    EXPECT_TRUE(r->setLayerOn("off", true));  // names are case-insensitive
    EXPECT_TRUE(r->layerVisible(off));
    EXPECT_FALSE(r->setLayerOn("NO SUCH LAYER", true));
}

// The header ltScale of 2 times the entity's 0.5 gives an overall factor of 1. So the pattern is
// laid down as written: dash 1, gap 0.5, period 1.5.
TEST(Resolve, LinetypeDashesScaleWithLtscaleAndEntityScale) {
    cad::Drawing d;
    d.header.ltScale = 2;
    d.layers = {layer("0", 7, true, false, "DASHED")};
    cad::Linetype lt;
    lt.name = "DASHED";
    // A positive entry is a dash and a negative one is a gap.
    lt.pattern = {1.0, -0.5};  // scaled: dash 1, gap 0.5 (2 * 0.5)
    lt.totalLength = 1.5;
    d.linetypes.push_back(lt);
    d.buildIndex();
    auto l = line(0, 0, 10, 0);
    // The entity's own linetype scale multiplies the header ltScale.
    l->ltScale = 0.5;
    d.entities.push_back(std::move(l));
    // This line sits on layer "0" with its DASHED linetype, but its own Continuous linetype
    // overrides that. It must come out as one primitive spanning all 10 units.
    d.entities.push_back(line(0, 5, 10, 5, "0"));
    d.entities.back()->linetype = "Continuous";

    const auto r = resolveDrawing(d);
    std::vector<std::pair<double, double>> dashes;
    int continuous = 0;
    for (const Prim& p : r->prims) {
        // a and b are the first and last points of the prim. Only the continuous line lies at y =
        // 5, so every other prim is a dash of the line at y = 0.
        const Vec2 a = r->points[p.first], b = r->points[p.first + p.count - 1];
        if (a.y == 5) {
            ++continuous;
            EXPECT_DOUBLE_EQ(b.x - a.x, 10);
        } else {
            dashes.push_back({a.x, b.x});
        }
    }
    EXPECT_EQ(continuous, 1);
    // 0-1, 1.5-2.5, 3-4, ... 9-10: seven dashes of length 1.
    ASSERT_EQ(dashes.size(), 7u);
    // Dash i runs from 1.5·i to 1.5·i + 1, clipped at the end of the line. For example, i = 6
    // gives 9 to 10.
    for (std::size_t i = 0; i < dashes.size(); ++i) {
        EXPECT_NEAR(dashes[i].first, 1.5 * double(i), 1e-9);
        EXPECT_NEAR(dashes[i].second, std::min(10.0, 1.5 * double(i) + 1), 1e-9);
    }
}

// The chain is 6 long with a 90° corner at (3,0), and the pattern has period 4: dash 2, gap 1,
// dot, gap 1. The pattern runs on by distance across the vertex instead of restarting there. So
// the dot falls exactly on the corner and the second dash starts 1 unit up the vertical leg.
TEST(Resolve, DashesRunOnAcrossVerticesAndDotsComeOut) {
    const Vec2 chain[] = {{0, 0}, {3, 0}, {3, 3}};
    std::vector<std::vector<Vec2>> pieces;
    // The callback gets a pointer and a count for each piece. The lambda copies each piece at once
    // into a vector of its own.
    applyDashes(chain, 3, false, {2, -1, 0, -1},
                [&](const Vec2* p, std::size_t n) { pieces.emplace_back(p, p + n); });
    // dash 0..2, dot at 3 (the corner), dash from (3,1) to (3,3).
    ASSERT_EQ(pieces.size(), 3u);
    // A dash that stays on one segment has just its two end points. A zero-length dot is a single
    // point.
    EXPECT_EQ(pieces[0].size(), 2u);
    EXPECT_EQ(pieces[1].size(), 1u);
    EXPECT_NEAR(pieces[1][0].x, 3, 1e-9);
    EXPECT_NEAR(pieces[1][0].y, 0, 1e-9);
    EXPECT_NEAR(pieces[2].front().y, 1, 1e-9);
    EXPECT_NEAR(pieces[2].back().y, 3, 1e-9);

    // A pattern that would give more pieces than anyone can see is drawn solid.
    const Vec2 longLine[] = {{0, 0}, {1e9, 0}};
    int n = 0;
    // A period of 2 over 1e9 units would ask for 5e8 pieces. Instead the callback runs once, with
    // the whole chain drawn solid.
    applyDashes(longLine, 2, false, {1, -1}, [&](const Vec2*, std::size_t) { ++n; });
    EXPECT_EQ(n, 1);
}

// LEAF's base point (1,0) shifts its line to (0,0)–(1,0) in insert space. That shift underlies
// both the nested and the array expectations below.
TEST(Resolve, NestedInsertsScaleRotateArrayAndStopOnCycles) {
    cad::Drawing d;
    d.layers = {layer("0", 7)};
    cad::Block& leaf = addBlock(d, "LEAF");
    leaf.basePoint = {1, 0, 0};
    leaf.entities.push_back(line(1, 0, 2, 0));  // from the base point, one unit along x
    cad::Block& mid = addBlock(d, "MID");
    auto in = insert("LEAF", 10, 0);
    in->rotation = kPi / 2;
    in->scale = {3, 3, 1};
    mid.entities.push_back(std::move(in));
    cad::Block& loop = addBlock(d, "LOOP");
    loop.entities.push_back(insert("LOOP", 1, 1));  // refers to itself
    loop.entities.push_back(line(0, 0, 0, 1));
    d.buildIndex();
    auto top = insert("MID", 100, 200);
    top->scale = {2, 2, 1};
    d.entities.push_back(std::move(top));
    auto arr = insert("LEAF", 0, 0);
    // A 3 × 2 array of LEAF with spacings 10 and 20. It yields six copies of the unit line, each
    // starting at a y of 0 or 20 and an x of 0, 10 or 20.
    arr->columnCount = 3;
    arr->rowCount = 2;
    arr->columnSpacing = 10;
    arr->rowSpacing = 20;
    d.entities.push_back(std::move(arr));
    d.entities.push_back(insert("LOOP", 0, 0));

    const auto r = resolveDrawing(d);
    // MID at (100,200) x2: LEAF at (10,0) rotated 90 and x3 -> from (120,200) up 6.
    bool sawNested = false;
    int arrayCopies = 0;
    for (const Prim& p : r->prims) {
        const Vec2 a = r->points[p.first], b = r->points[p.first + 1];
        // The nested copy is recognised by its start point (120,200). Its end must be 6 units
        // straight up: 1 unit × 3 × 2 after the 90° turn.
        if (std::abs(a.x - 120) < 1e-9 && std::abs(a.y - 200) < 1e-9) {
            sawNested = true;
            EXPECT_NEAR(b.x, 120, 1e-9);
            EXPECT_NEAR(b.y, 206, 1e-9);
        }
        // The six array copies are the only prims that run exactly 1 unit in x inside 0..50. The
        // nested copy and LOOP's line are vertical, so they fail the dx = 1 test.
        if (std::abs(b.x - a.x - 1) < 1e-9 && a.y >= 0 && a.y < 50 && a.x < 50) ++arrayCopies;
    }
    EXPECT_TRUE(sawNested);
    EXPECT_EQ(arrayCopies, 6);
    // The self-insert is cut off, not followed for ever.
    EXPECT_GE(r->diagnostics.count(cad::WarningCode::LimitHit), 1);
    // Cutting off the cycle is reported only through diagnostics. It does not set the truncated
    // flag.
    EXPECT_FALSE(r->truncated);
}

TEST(Resolve, BulgeArcsAndRationalSplineStayOnTheirCircles) {
    // Bulge 1 is a half circle; points must lie on the circle through both ends.
    std::vector<Vec2> pts{{0, 0}};
    // pts already holds the start point, and appendBulge adds the rest of the arc after it. A
    // bulge of 1 from (0,0) to (2,0) is a half circle with centre (1,0) and radius 1. With
    // tolerance 1e-4 it must be split into more than 8 points.
    appendBulge(pts, {0, 0}, {2, 0}, 1, 1e-4);
    ASSERT_GT(pts.size(), 8u);
    // The check covers the seeded start point as well, so the appended points must meet it on the
    // same circle.
    for (const Vec2& p : pts) EXPECT_NEAR((p - Vec2{1, 0}).length(), 1, 1e-9);
    // Positive bulge turns counter-clockwise: from (0,0) to (2,0) it passes below.
    EXPECT_LT(pts[pts.size() / 2].y, -0.99);

    // Quarter circle as a rational quadratic NURBS.
    std::vector<Vec2> q;
    // Degree 2 with knots {0,0,0,1,1,1} is a single Bézier span. A middle weight of √½ (cos 45°)
    // over control points (1,0), (1,1), (0,1) is the unit quarter circle from (1,0) to (0,1).
    ASSERT_TRUE(
        appendNurbs(q, 2, {0, 0, 0, 1, 1, 1}, {{1, 0}, {1, 1}, {0, 1}}, {1, std::sqrt(0.5), 1}, 1e-4));
    ASSERT_GT(q.size(), 4u);
    for (const Vec2& p : q) EXPECT_NEAR(p.length(), 1, 1e-9);
    EXPECT_NEAR(q.front().x, 1, 1e-12);
    EXPECT_NEAR(q.back().y, 1, 1e-12);
    // A broken knot vector falls back to a uniform one instead of failing.
    std::vector<Vec2> bad;
    // Degree 3 with 4 control points needs 8 knots. The three given are too few and decreasing,
    // and the weights are left empty. The call must still succeed, and every point it appends must
    // be finite.
    EXPECT_TRUE(appendNurbs(bad, 3, {5, 4, 3}, {{0, 0}, {1, 1}, {2, 0}, {3, 1}}, {}, 1e-3));
    for (const Vec2& p : bad) EXPECT_TRUE(finite(p));
}

// A solid hatch gives one Polygon. A pattern hatch gives Polyline segments that are clipped to the
// loop, here a 10 × 10 square.
TEST(Resolve, HatchSolidFillAndPatternLinesClippedToTheBoundary) {
    cad::Drawing d;
    d.layers = {layer("0", 3)};
    d.buildIndex();
    // Builds a polyline boundary loop from four corner vertices. Each hatch gets its own copy.
    auto square = [] {
        cad::HatchLoop loop;
        loop.isPolyline = true;
        for (auto [x, y] : {std::pair{0.0, 0.0}, {10.0, 0.0}, {10.0, 10.0}, {0.0, 10.0}}) {
            cad::LwVertex v;
            v.pt = {x, y};
            loop.polyline.push_back(v);
        }
        return loop;
    };
    auto solid = std::make_unique<cad::Hatch>();
    solid->solidFill = true;
    solid->loops = {square()};
    d.entities.push_back(std::move(solid));
    auto pattern = std::make_unique<cad::Hatch>();
    pattern->loops = {square()};
    cad::HatchPatternLine pl;  // horizontal lines 1 apart
    pl.angle = 0;
    pl.offset = {0, 1};
    pattern->patternLines = {pl};
    d.entities.push_back(std::move(pattern));

    const auto r = resolveDrawing(d);
    ASSERT_EQ(primsOf(*r, PrimKind::Polygon).size(), 1u);
    const auto lines = primsOf(*r, PrimKind::Polyline);
    // y = 1..9 cross the square (0 and 10 touch its edges).
    EXPECT_GE(lines.size(), 9u);
    EXPECT_LE(lines.size(), 11u);
    // Every segment's box must stay inside the square in x. This shows the lines were clipped and
    // not drawn full length.
    for (const Prim* p : lines) {
        EXPECT_GE(p->box.minX, -1e-9);
        EXPECT_LE(p->box.maxX, 10 + 1e-9);
    }

    // A pattern scale that would give millions of lines is refused, not drawn.
    std::vector<cad::HatchPatternLine> dense(1);
    // A spacing of 1e-6 over a 10-unit height would be 10 million lines.
    dense[0].offset = {0, 1e-6};
    int emitted = 0;
    // The boundary here is a triangle. The false result comes with no callback at all, so the
    // refusal happens before any segment is emitted.
    EXPECT_FALSE(hatchPatternSegments({{{0, 0}, {10, 0}, {10, 10}}}, dense, [&](Vec2, Vec2) { ++emitted; }));
    EXPECT_EQ(emitted, 0);
}

// TEXT aligned at an align point, with a %% control code. An MText paragraph is wrapped to its
// reference width. Fonts come from the styles: an SHX style with nothing found, and a TrueType
// style.
TEST(Resolve, TextAlignmentAndMTextWrapping) {
    cad::Drawing d;
    d.layers = {layer("0", 7)};
    cad::TextStyle shx;
    shx.name = "STANDARD";
    shx.fontFile = "txt.shx";
    cad::TextStyle ttf;
    ttf.name = "TT";
    ttf.fontFile = "arial.ttf";
    d.textStyles = {shx, ttf};
    d.buildIndex();
    auto t = std::make_unique<cad::Text>();
    t->text = "%%c50";
    t->height = 2.5;
    // With hasAlignPoint set, the anchor is alignPoint and not insertion.
    t->hAlign = 1;  // centre on the alignment point
    t->insertion = {0, 0, 0};
    t->alignPoint = {100, 50, 0};
    t->hasAlignPoint = true;
    d.entities.push_back(std::move(t));
    auto m = std::make_unique<cad::MText>();
    m->insertion = {0, 100, 0};
    m->height = 1;
    // refWidth 6 at height 1 cannot hold the six words on one line, so the paragraph must wrap.
    m->refWidth = 6;
    m->style = "TT";
    m->rawText = "one two three four five six";
    d.entities.push_back(std::move(m));

    // No shape font and no stroke stand-in anywhere: SHX text falls back to
    // the Song face as a text primitive.
    setenv("XDG_DATA_HOME", "/nonexistent-plendor-test", 1);
    ResolveOptions noFonts;
    noFonts.standInFolder = "/nonexistent-plendor-test";
    const auto r = resolveDrawing(d, noFonts);
    // At least three texts: the TEXT first, then two or more wrapped lines of the MText. The MText
    // follows because entities resolve in order.
    ASSERT_GE(r->texts.size(), 3u);
    const TextRun& centred = r->texts[0];
    EXPECT_EQ(centred.anchor, (Vec2{100, 50}));
    EXPECT_EQ(centred.hAlign, HAlign::Centre);
    EXPECT_EQ(centred.text.find("%%"), std::string::npos);  // diameter sign decoded
    EXPECT_TRUE(centred.text.ends_with("50"));
    // The family name is the Song fallback named in the comment above.
    EXPECT_EQ(centred.family, "宋体");
    // The paragraph wraps into several lines going down from the insertion point.
    double lastY = 101;
    for (std::size_t i = 1; i < r->texts.size(); ++i) {
        EXPECT_EQ(r->texts[i].family, "Arial");
        EXPECT_LT(r->texts[i].anchor.y, lastY);
        lastY = r->texts[i].anchor.y;
        // estimatedWidth for each wrapped line may not exceed refWidth 6, apart from rounding.
        EXPECT_LE(r->texts[i].estimatedWidth, 6.0 + 1e-9);
    }
}

// A NaN radius, a huge arc with an infinite end angle, an infinite end point and a spline of
// absurd degree. Only one thing is asserted: nothing non-finite reaches r->points. Whether each
// entity is drawn or dropped is not checked here.
TEST(Resolve, HostileNumbersDoNotEscapeIntoPrimitives) {
    cad::Drawing d;
    d.layers = {layer("0", 7)};
    d.buildIndex();
    auto c = std::make_unique<cad::Circle>();
    c->radius = std::nan("");
    d.entities.push_back(std::move(c));
    auto a = std::make_unique<cad::Arc>();
    a->radius = 1e308;
    a->startAngle = 0;
    a->endAngle = INFINITY;
    d.entities.push_back(std::move(a));
    d.entities.push_back(line(0, 0, INFINITY, 1));
    auto s = std::make_unique<cad::Spline>();
    s->controlPoints = {{0, 0, 0}, {1, 1, 0}};
    // Degree 1000 with only two control points.
    s->degree = 1000;
    d.entities.push_back(std::move(s));
    const auto r = resolveDrawing(d);
    for (const Vec2& p : r->points) EXPECT_TRUE(finite(p));
}

// What the resolver cannot draw, and the limits it meets, reach its
// diagnostics: one drawing per finding.
TEST(Resolve, DiagnosticsSayWhatWasNotDrawnAndWhy) {
    using W = cad::WarningCode;
    // Builds a 10 × 10 square hatch with one pattern line. Its offset (0, spacing) sets how many
    // lines cross the square: 10 / spacing.
    auto squareHatch = [](double spacing) {
        auto h = std::make_unique<cad::Hatch>();
        cad::HatchLoop loop;
        loop.isPolyline = true;
        for (auto [x, y] : {std::pair{0.0, 0.0}, {10.0, 0.0}, {10.0, 10.0}, {0.0, 10.0}}) {
            cad::LwVertex v;
            v.pt = {x, y};
            loop.polyline.push_back(v);
        }
        h->loops = {loop};
        cad::HatchPatternLine pl;
        pl.offset = {0, spacing};
        h->patternLines = {pl};
        return h;
    };
    // Each case builds its drawing, then names the single warning expected after FontSubstituted
    // ones are filtered out. If it expects no warning, it gives the one key expected in
    // notDrawnCounts instead.
    struct Case {
        const char* name;
        std::function<void(cad::Drawing&)> build;
        W code;
        std::string message;  // empty: no warning, `notDrawn` instead
        int count;
        std::string notDrawn = {};
        ResolveOptions options = {};
    };
    const Case cases[] = {
        {"missing block",
         [](cad::Drawing& d) {
             // Two inserts of the same missing block must merge into one warning with count 2, not
             // two warnings.
             d.entities.push_back(insert("NOPE", 0, 0));
             d.entities.push_back(insert("NOPE", 5, 0));
         },
         W::MissingReference, "缺少图块：NOPE", 2},
        {"block inserting itself",
         [](cad::Drawing& d) {
             // The block is added inside build, before the buildIndex call in the loop below, so
             // the self-reference resolves to it.
             addBlock(d, "LOOP").entities.push_back(insert("LOOP", 1, 1));
             d.entities.push_back(insert("LOOP", 0, 0));
         },
         W::LimitHit, "图块循环引用，已截断", 1},
        {"nesting deeper than the limit",
         [](cad::Drawing& d) {
             // A chain B0 → B1 → … that runs five levels past kMaxInsertDepth. It is reported
             // once, as a single LimitHit.
             const int levels = cad::limits::kMaxInsertDepth + 5;
             for (int i = 0; i < levels; ++i) {
                 cad::Block& b = addBlock(d, "B" + std::to_string(i));
                 if (i + 1 < levels) b.entities.push_back(insert("B" + std::to_string(i + 1), 1, 0));
             }
             d.entities.push_back(insert("B0", 0, 0));
         },
         W::LimitHit, "图块嵌套超过 24 层，更深的部分未显示", 1},
        {"array larger than the limit",
         [](cad::Drawing& d) {
             addBlock(d, "DOT").entities.push_back(line(0, 0, 0.5, 0));
             auto arr = insert("DOT", 0, 0);
             // 1000 × 1000 is a million copies, above the cap the message states.
             arr->columnCount = 1000;
             arr->rowCount = 1000;
             arr->columnSpacing = arr->rowSpacing = 1;
             d.entities.push_back(std::move(arr));
         },
         W::LimitHit, "阵列插入超过 100000 个，其余未显示", 1},
        {"more points than the limit",
         [](cad::Drawing& d) {
             // Twenty 2-point lines are 40 points against maxPoints 10.
             for (int i = 0; i < 20; ++i) d.entities.push_back(line(i, 0, i, 1));
         },
         W::LimitHit, "图形过大：点数超过上限，其余部分未显示", 1, "",
         [] {
             ResolveOptions o;
             o.maxPoints = 10;
             return o;
         }()},
        {"hatch pattern too dense", [&](cad::Drawing& d) { d.entities.push_back(squareHatch(1e-4)); },
         W::LimitHit, "填充图案超过 20000 条线，未绘制", 1},
        {"hatch lines times a long boundary",
         [&](cad::Drawing& d) {
             auto h = squareHatch(0.01);  // a thousand lines
             auto& ring = h->loops[0].polyline;
             ring.clear();
             for (int i = 0; i < 200'000; ++i) {  // a circle of radius 10
                 cad::LwVertex v;
                 // i·3.14e-5 runs to about 6.28 radians, so the 200,000 vertices go almost once
                 // round the circle. The line count alone stays under 20,000, yet the same warning
                 // is expected for the whole job.
                 v.pt = {10 * std::cos(i * 3.14e-5), 10 * std::sin(i * 3.14e-5)};
                 ring.push_back(v);
             }
             d.entities.push_back(std::move(h));
         },
         W::LimitHit, "填充图案超过 20000 条线，未绘制", 1},
        {"coordinates that are not numbers",
         [](cad::Drawing& d) {
             // A NaN end point and an infinite radius are two entities. They merge into one
             // NonFinite warning with count 2.
             d.entities.push_back(line(0, 0, std::nan(""), 1));
             auto c = std::make_unique<cad::Circle>();
             c->radius = INFINITY;
             d.entities.push_back(std::move(c));
         },
         W::NonFinite, "坐标无效的图元未显示", 2},
        {"raster image whose file is missing: its frame and a warning",
         [](cad::Drawing& d) {
             auto im = std::make_unique<cad::RasterImage>();
             // The path uses backslashes, and the message names only the file part, gone.png.
             im->filePath = "C:\\pics\\gone.png";
             d.entities.push_back(std::move(im));
         },
         W::MissingReference, "找不到图像文件：gone.png", 1},
        {"external reference",
         [](cad::Drawing& d) {
             // Block flag 4 is the DXF external-reference bit. Such an insert adds no warning, but
             // counts once under the notDrawn key "XREF".
             addBlock(d, "XR").flags = 4;
             d.entities.push_back(insert("XR", 0, 0));
         },
         W::Other, "", 0, "XREF"},
        {"shape without its shape file",
         [](cad::Drawing& d) {
             cad::TextStyle st;
             st.name = "SHAPES";
             st.fontFile = "nowhere.shx";
             // Style flag 1 marks a shape-file style in DXF. The shape is looked up in that
             // style's file, nowhere.shx.
             st.flags = 1;
             d.textStyles.push_back(st);
             auto sh = std::make_unique<cad::Shape>();
             sh->name = "BOX";
             d.entities.push_back(std::move(sh));
         },
         W::MissingReference, "形文件未找到，以方框代替：nowhere.shx", 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        cad::Drawing d;
        d.layers = {layer("0", 7)};
        c.build(d);
        // buildIndex runs after build, so blocks and styles added by a case are indexed before the
        // resolve.
        d.buildIndex();
        const auto r = resolveDrawing(d, c.options);
        // Stand-in fonts for texts the resolver writes itself are beside the point here.
        std::vector<cad::Warning> ws;
        for (const cad::Warning& w : r->diagnostics.warnings())
            if (w.code != W::FontSubstituted) ws.push_back(w);
        if (c.message.empty()) {
            EXPECT_TRUE(ws.empty());
        } else {
            // Exactly one warning: repeats of one finding must already be merged into its count.
            ASSERT_EQ(ws.size(), 1u);
            EXPECT_EQ(ws[0].code, c.code);
            EXPECT_EQ(ws[0].message, c.message);
            EXPECT_EQ(ws[0].count, c.count);
        }
        const auto& nd = r->diagnostics.notDrawnCounts();
        if (c.notDrawn.empty()) {
            EXPECT_TRUE(nd.empty());
        } else {
            ASSERT_EQ(nd.size(), 1u);
            EXPECT_EQ(nd.begin()->first, c.notDrawn);
        }
    }
}

// Shapes of a shape file the user lacks: the linetype shapes come from our
// stand-ins, by number (DWG) or name (DXF), with a substitution warning; any
// other shape is a box of its size with its number, and a warning naming
// the file. None of them is left undrawn.
TEST(Resolve, ShapesWithoutTheirFile) {
    using W = cad::WarningCode;
    // extent is the expected box of the drawn shape in shape units. It is scaled by the shape's
    // size 2 and moved to the insertion (10,20). For example, box 132 with extent (0,−1)–(2,1)
    // should cover x 10..14 and y 18..22.
    struct Case {
        const char* name;
        const char* file;  // of the shape style
        int number;
        const char* shapeName;
        Box2 extent;  // in shape units: x along the shape, y across
        W code;
        const char* message;
    };
    const char* const kSub = "字体替换：ltypeshp.shx → Plendor 线型形";
    const Case cases[] = {
        {"track tie", "ltypeshp.shx", 130, "", Box2::of({0, -1}, {0, 1}), W::FontSubstituted, kSub},
        {"zig", "ltypeshp.shx", 131, "", Box2::of({0, 0}, {2, 1}), W::FontSubstituted, kSub},
        {"box", "ltypeshp.shx", 132, "", Box2::of({0, -1}, {2, 1}), W::FontSubstituted, kSub},
        {"circle", "ltypeshp.shx", 133, "", Box2::of({0, -1}, {2, 1}), W::FontSubstituted, kSub},
        {"bat wing", "ltypeshp.shx", 134, "", Box2::of({0, -1}, {2, 1}), W::FontSubstituted, kSub},
        {"by name, file named without extension", "LTYPESHP", 0, "zig", Box2::of({0, 0}, {2, 1}),
         W::FontSubstituted, "字体替换：LTYPESHP → Plendor 线型形"},
        {"by name, no shape style at all", "", 0, "BAT", Box2::of({0, -1}, {2, 1}), W::FontSubstituted,
         "形以替代形显示：Plendor 线型形"},
        {"number the stand-in lacks", "ltypeshp.shx", 200, "", Box2::of({0, 0}, {1, 1}), W::MissingReference,
         "形文件未找到，以方框代替：ltypeshp.shx"},
        {"another shape file", "es.shx", 131, "", Box2::of({0, 0}, {1, 1}), W::MissingReference,
         "形文件未找到，以方框代替：es.shx"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        cad::Drawing d;
        d.layers = {layer("0", 7)};
        // An empty file name means no shape style is added at all, which is the "no shape style"
        // case.
        if (*c.file) {
            cad::TextStyle st;
            st.name = "SHAPES";
            st.fontFile = c.file;
            st.flags = 1;
            d.textStyles.push_back(st);
        }
        auto sh = std::make_unique<cad::Shape>();
        sh->insertion = {10, 20, 0};
        sh->size = 2;
        sh->number = c.number;
        sh->name = c.shapeName;
        d.entities.push_back(std::move(sh));
        d.buildIndex();
        const auto r = resolveDrawing(d);
        EXPECT_TRUE(r->diagnostics.notDrawnCounts().empty());
        ASSERT_EQ(r->diagnostics.warnings().size(), 1u);
        EXPECT_EQ(r->diagnostics.warnings()[0].code, c.code);
        EXPECT_EQ(r->diagnostics.warnings()[0].message, c.message);
        // Joins the points of all Polyline prims into one box and compares it with the expected
        // extent, within 0.02.
        Box2 got;
        for (const Prim* p : primsOf(*r, PrimKind::Polyline))
            for (std::uint32_t i = 0; i < p->count; ++i) got.add(r->points[p->first + i]);
        EXPECT_NEAR(got.minX, 10 + 2 * c.extent.minX, 0.02);
        EXPECT_NEAR(got.maxX, 10 + 2 * c.extent.maxX, 0.02);
        EXPECT_NEAR(got.minY, 20 + 2 * c.extent.minY, 0.02);
        EXPECT_NEAR(got.maxY, 20 + 2 * c.extent.maxY, 0.02);
        // A marker says which shape it stands for.
        const auto texts = primsOf(*r, PrimKind::Text);
        // Only the boxed cases add a Text prim. For a Text prim, `first` indexes r->texts, not
        // r->points, and its text is the shape number, such as "131" for a shape in es.shx.
        if (c.code == W::MissingReference) {
            ASSERT_EQ(texts.size(), 1u);
            EXPECT_EQ(r->texts[texts[0]->first].text, std::to_string(c.number));
        } else {
            EXPECT_TRUE(texts.empty());
        }
    }
}

// Work through inserts is bounded by visits, not only by points: arrays of
// empty blocks emit nothing, and blocks that each insert the one below twice
// double at every level. Both stop with a warning and keep what was drawn.
TEST(Resolve, InsertExpansionStopsAtTheVisitBudget) {
    // rfind(prefix, 0) == 0 tests whether the message starts with that prefix. The rest of the
    // message varies.
    auto hasVisitWarning = [](const ResolvedDrawing& r) {
        for (const cad::Warning& w : r.diagnostics.warnings())
            if (w.code == cad::WarningCode::LimitHit && w.message.rfind("图块展开超过 ", 0) == 0) return true;
        return false;
    };
    {
        SCOPED_TRACE("nested arrays of empty blocks, real budget");
        cad::Drawing d;
        d.layers = {layer("0", 7)};
        // L0 is empty and each of L1..L5 is a 1000 × 1000 array of the level below. That asks for
        // an astronomical number of visits, yet emits no points, so only the visit budget can stop
        // it.
        addBlock(d, "L0");
        for (int i = 1; i <= 5; ++i) {
            auto arr = insert("L" + std::to_string(i - 1), 0, 0);
            arr->columnCount = arr->rowCount = 1000;
            addBlock(d, "L" + std::to_string(i)).entities.push_back(std::move(arr));
        }
        d.entities.push_back(insert("L5", 0, 0));
        // This line comes after the runaway insert. The test expects it to be drawn, which shows
        // the budget stops only the expansion.
        d.entities.push_back(line(0, 0, 1, 1));
        d.buildIndex();
        const auto r = resolveDrawing(d);
        EXPECT_TRUE(hasVisitWarning(*r));
        EXPECT_EQ(primsOf(*r, PrimKind::Polyline).size(), 1u);  // the line after the insert
    }
    {
        SCOPED_TRACE("each block inserts the one below twice");
        cad::Drawing d;
        d.layers = {layer("0", 7)};
        addBlock(d, "D0").entities.push_back(line(0, 0, 1, 0));
        // D_i inserts D_{i−1} at y 0 and y 1, so D20 asks for 2^20 = 1,048,576 copies of D0's
        // line.
        for (int i = 1; i <= 20; ++i) {  // 2^20 lines asked for
            cad::Block& b = addBlock(d, "D" + std::to_string(i));
            b.entities.push_back(insert("D" + std::to_string(i - 1), 0, 0));
            b.entities.push_back(insert("D" + std::to_string(i - 1), 0, 1));
        }
        d.entities.push_back(insert("D20", 0, 0));
        d.buildIndex();
        ResolveOptions o;
        // A small visit budget, so that the test finishes quickly and the doubling hits it early.
        o.maxInsertVisits = 10'000;
        const auto r = resolveDrawing(d, o);
        EXPECT_TRUE(hasVisitWarning(*r));
        const std::size_t lines = primsOf(*r, PrimKind::Polyline).size();
        EXPECT_GT(lines, 1000u);                       // what fitted is drawn
        // The lines drawn stay within the budget plus a small fixed allowance.
        EXPECT_LE(lines, o.maxInsertVisits + 4 * 41);  // and no more than the budget
        // The visit budget, like the cycle cut, is reported through diagnostics alone.
        EXPECT_FALSE(r->truncated);
    }
}

// A note the parser had to cap (its formatting, not its text) says so.
TEST(Resolve, MTextAtItsRunCapWarns) {
    auto warned = [](const ResolvedDrawing& r) {
        for (const cad::Warning& w : r.diagnostics.warnings())
            if (w.message == "多行文字的格式变化过多，其后的文字按前面的格式显示") return true;
        return false;
    };
    // Three runs is the normal case. A note with exactly kMaxMTextRuns runs counts as capped and
    // must warn.
    for (const std::size_t runs : {std::size_t(3), cad::limits::kMaxMTextRuns}) {
        SCOPED_TRACE(runs);
        cad::Drawing d;
        d.layers = {layer("0", 7)};
        auto m = std::make_unique<cad::MText>();
        m->height = 1;
        // The runs are filled in directly. The warning then depends only on the run count, not on
        // how the text was parsed.
        m->paragraphs.resize(1);
        cad::MTextRun r;
        r.text = "a";
        m->paragraphs[0].runs.assign(runs, r);
        d.entities.push_back(std::move(m));
        d.buildIndex();
        const auto res = resolveDrawing(d);
        EXPECT_EQ(warned(*res), runs == cad::limits::kMaxMTextRuns);
        // The text is still drawn even when the warning is given.
        EXPECT_FALSE(res->prims.empty());
    }
}

// Everything drawn still arrives when the resolver has nothing to say.
TEST(Resolve, CleanDrawingHasEmptyDiagnostics) {
    // The baseline: a one-line block inserted once and a top-level line.
    cad::Drawing d;
    d.layers = {layer("0", 7)};
    addBlock(d, "B").entities.push_back(line(0, 0, 1, 1));
    d.buildIndex();
    d.entities.push_back(insert("B", 0, 0));
    d.entities.push_back(line(0, 0, 5, 5));
    const auto r = resolveDrawing(d);
    // Two prims: the block's line through the insert, and the top-level line.
    EXPECT_EQ(r->prims.size(), 2u);
    // Nothing was skipped or capped, so there are no warnings and no notDrawn counts.
    EXPECT_TRUE(r->diagnostics.empty());
    EXPECT_FALSE(r->truncated);
}
