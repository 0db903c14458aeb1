// Measuring and snapping on resolved drawings built in code, and the texts a
// search looks at.
#include <gtest/gtest.h>

#include <cmath>

#include "cad/model/Drawing.h"
#include "cad/render/Measure.h"
#include "cad/render/Resolve.h"
#include "cad/render/Snap.h"
#include "cad/render/Tessellate.h"
#include "cad/render/TextSearch.h"

using namespace cad::render;

namespace {

cad::EntityPtr line(double x0, double y0, double x1, double y1) {
    auto l = std::make_unique<cad::Line>();
    l->start = {x0, y0, 0};
    l->end = {x1, y1, 0};
    return l;
}

cad::EntityPtr circle(double x, double y, double r) {
    auto c = std::make_unique<cad::Circle>();
    c->center = {x, y, 0};
    c->radius = r;
    return c;
}

// The angles are passed through unchanged. The tests give them in radians, such as kPi / 2 for a
// quarter turn.
cad::EntityPtr arc(double x, double y, double r, double a0, double a1) {
    auto a = std::make_unique<cad::Arc>();
    a->center = {x, y, 0};
    a->radius = r;
    a->startAngle = a0;
    a->endAngle = a1;
    return a;
}

// The four corners go round once, and closure comes from the closed flag rather than from
// repeating the first vertex.
cad::EntityPtr rectangle(double x0, double y0, double x1, double y1) {
    auto p = std::make_unique<cad::LwPolyline>();
    for (auto [x, y] : {std::pair{x0, y0}, {x1, y0}, {x1, y1}, {x0, y1}}) {
        cad::LwVertex v;
        v.pt = {x, y};
        p->vertices.push_back(v);
    }
    p->closed = true;
    return p;
}

cad::EntityPtr text(const std::string& s, double x, double y, const std::string& layer = "0") {
    auto t = std::make_unique<cad::Text>();
    t->text = s;
    t->insertion = {x, y, 0};
    t->height = 2.5;
    t->layer = layer;
    return t;
}

// Layer "0" is on and layer "OFF" is off, so tests can place entities where they must be skipped.
// The unresolved model is kept because hatchBoundaries reads it.
struct Fixture {
    cad::Drawing model;
    std::shared_ptr<ResolvedDrawing> resolved;

    explicit Fixture(std::vector<cad::EntityPtr> entities) {
        for (const char* name : {"0", "OFF"}) {
            cad::Layer l;
            l.name = name;
            l.on = std::string(name) != "OFF";
            model.layers.push_back(l);
        }
        model.buildIndex();
        model.entities = std::move(entities);
        resolved = resolveDrawing(model);
    }
};

// The elements of an initializer_list are const, so unique_ptrs cannot be moved out of one. Taking
// pointers lets each named entity be moved in, which leaves the caller's variables empty.
std::vector<cad::EntityPtr> entities(std::initializer_list<cad::EntityPtr*> list) {
    std::vector<cad::EntityPtr> out;
    for (cad::EntityPtr* e : list) out.push_back(std::move(*e));
    return out;
}

}  // namespace

TEST(Measure, DistanceAngleAreaAndLength) {
    EXPECT_DOUBLE_EQ(distance({0, 0}, {3, 4}), 5);
    EXPECT_NEAR(angleDegrees({0, 0}, {1, 1}), 45, 1e-12);
    // Angles run counterclockwise from 0 to 360, so straight down is 270 rather than -90.
    // Coincident points give 0.
    EXPECT_NEAR(angleDegrees({0, 0}, {0, -1}), 270, 1e-12);
    EXPECT_EQ(angleDegrees({2, 2}, {2, 2}), 0);
    // Either orientation gives the same positive area, also far from the origin.
    const std::vector<Vec2> square{{1e7, 1e7}, {1e7 + 10, 1e7}, {1e7 + 10, 1e7 + 10}, {1e7, 1e7 + 10}};
    EXPECT_NEAR(ringArea(square), 100, 1e-6);
    EXPECT_NEAR(ringArea({square.rbegin(), square.rend()}), 100, 1e-6);
    // The closed chain adds the closing side, giving 40. The open chain has three sides, giving
    // 30.
    EXPECT_NEAR(chainLength(square, true), 40, 1e-6);
    EXPECT_NEAR(chainLength(square, false), 30, 1e-6);
    EXPECT_TRUE(ringContains(square, {1e7 + 5, 1e7 + 5}));
    EXPECT_FALSE(ringContains(square, {1e7 + 11, 1e7 + 5}));
}

TEST(Measure, CircleFitTakesTessellatedCurvesOnly) {
    std::vector<Vec2> pts;
    appendArc(pts, {5, -3}, 2, 0, kTwoPi, 1e-4);
    // A full turn ends at angle 2π, on the starting point, so the duplicate is dropped before
    // fitting.
    pts.pop_back();
    const auto c = fitCircle(pts.data(), pts.size(), true, 1e-9);
    ASSERT_TRUE(c);
    EXPECT_NEAR(c->centre.x, 5, 1e-9);
    EXPECT_NEAR(c->centre.y, -3, 1e-9);
    EXPECT_NEAR(c->radius, 2, 1e-9);
    // A square's corners lie on a circle, yet it is no curve.
    const std::vector<Vec2> square{{0, 0}, {1, 0}, {1, 1}, {0, 1}};
    EXPECT_FALSE(fitCircle(square.data(), square.size(), true, 1e-9));
    // Three collinear points have no circle through them, so no result is returned.
    EXPECT_FALSE(circleThrough({0, 0}, {1, 1}, {2, 2}));
}

TEST(Measure, OutlineAreaSubtractsIslands) {
    Outline o;
    o.rings = {{{0, 0}, {10, 0}, {10, 10}, {0, 10}}, {{2, 2}, {4, 2}, {4, 4}, {2, 4}}};
    // The island is subtracted from the area (100 - 4 = 96) but added to the perimeter (40 + 8 =
    // 48).
    EXPECT_NEAR(o.area(), 96, 1e-9);
    EXPECT_NEAR(o.perimeter(), 48, 1e-9);
    Outline c;
    c.circle = Circle2{{0, 0}, 1};
    c.rings = {{{1, 0}, {0, 1}, {-1, 0}}};
    // The three-point ring is far too coarse for π. Exact values show that a set circle supplies
    // the area and the perimeter.
    EXPECT_NEAR(c.area(), kPi, 1e-12);
    EXPECT_NEAR(c.perimeter(), kTwoPi, 1e-12);
}

TEST(Snap, CurveVertexNeedsEqualChordsAndASmallTurn) {
    std::vector<Vec2> arcPts;
    appendArc(arcPts, {0, 0}, 10, 0, kPi / 2, 1e-3);
    ASSERT_GE(arcPts.size(), 4u);
    EXPECT_TRUE(isCurveVertex(arcPts[0], arcPts[1], arcPts[2]));
    // Both rejections come from the test's name. The first turns too sharply, and the second has
    // equal chords but no turn.
    EXPECT_FALSE(isCurveVertex({0, 0}, {1, 0}, {1, 1}));  // a right-angled corner
    EXPECT_FALSE(isCurveVertex({0, 0}, {1, 0}, {2, 0}));  // a vertex on a straight run
}

struct SnapCase {
    const char* name;
    Vec2 cursor;
    SnapKind kind;
    Vec2 point;
    double tol = 1e-6;  // points on a curve lie on its chords
};

// Where the cursor meets the circle at (30,0) r 4 when moved towards its centre.
Vec2 onCircle(Vec2 cursor) {
    // Scales the offset from the centre to length 4. For the cursor (32.5, 3.4), d = (2.5, 3.4)
    // with length about 4.22.
    const Vec2 d = cursor - Vec2{30, 0};
    return Vec2{30, 0} + d * (4 / d.length());
}

class SnapKinds : public ::testing::TestWithParam<SnapCase> {};

// Two lines crossing at (5,5), a line above them, a rectangle, a circle at
// (30,0) r 4, an arc at (50,0) r 5 from 0 to 90 degrees.
TEST_P(SnapKinds, FindsTheExpectedPoint) {
    auto a = line(0, 0, 10, 10), b = line(0, 10, 10, 0), m = line(0, 20, 10, 20),
         r = rectangle(-20, -20, -10, -15), c = circle(30, 0, 4), k = arc(50, 0, 5, 0, kPi / 2);
    Fixture f(entities({&a, &b, &m, &r, &c, &k}));
    const SnapCase& t = GetParam();
    // Every case searches within 0.8 of the cursor with the default snap kinds.
    const SnapResult s = Snapper(*f.resolved).find(t.cursor, 0.8);
    EXPECT_EQ(s.kind, t.kind) << t.name;
    EXPECT_NEAR(s.point.x, t.point.x, t.tol) << t.name;
    EXPECT_NEAR(s.point.y, t.point.y, t.tol) << t.name;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, SnapKinds,
    ::testing::Values(
        SnapCase{"line end", {0.3, -0.2}, SnapKind::End, {0, 0}},
        SnapCase{"crossing", {5.2, 4.7}, SnapKind::Intersection, {5, 5}},
        SnapCase{"line middle", {5.3, 19.8}, SnapKind::Mid, {5, 20}},
        SnapCase{"crossing at both middles wins", {5.1, 5.1}, SnapKind::Intersection, {5, 5}},
        SnapCase{"rectangle corner", {-10.2, -15.1}, SnapKind::End, {-10, -15}},
        SnapCase{"rectangle side middle", {-15, -19.6}, SnapKind::Mid, {-15, -20}},
        SnapCase{"circle centre", {30.3, 0.2}, SnapKind::Centre, {30, 0}},
        SnapCase{"arc centre", {50.1, 0.1}, SnapKind::Centre, {50, 0}},
        SnapCase{"arc end", {55.2, 0.1}, SnapKind::End, {55, 0}},
        SnapCase{"on a circle, no point near", {32.5, 3.4}, SnapKind::Nearest, onCircle({32.5, 3.4}), 1e-2},
        SnapCase{"empty space", {20, 20}, SnapKind::None, {20, 20}}),
    [](const auto& info) {
        // gtest accepts only letters, digits and underscores in parameter names, so "line end"
        // becomes "line_end". The cast avoids passing a negative char to isalnum.
        std::string n = info.param.name;
        for (char& ch : n)
            if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
        return n;
    });

TEST(Snap, TessellatedCircleOffersNoEndPointsOnItsCurve) {
    auto c = circle(0, 0, 10);
    Fixture f(entities({&c}));
    // Near a vertex of the tessellation: only the nearest point, no "end".
    const SnapResult s = Snapper(*f.resolved).find({10.05, 0.05}, 0.5, kSnapAll & ~kSnapCentre);
    EXPECT_EQ(s.kind, SnapKind::Nearest);
}

TEST(Snap, LayersThatAreOffAreNotSnappedTo) {
    auto a = line(0, 0, 10, 0);
    static_cast<cad::Line&>(*a).layer = "OFF";
    Fixture f(entities({&a}));
    // The cursor sits 0.1 from the line's end, yet a line on a switched-off layer gives no snap.
    EXPECT_EQ(Snapper(*f.resolved).find({0.1, 0}, 1).kind, SnapKind::None);
}

TEST(Outlines, ClosedOutlineUnderTheCursorAndAreaAroundIt) {
    auto r = rectangle(0, 0, 20, 10), c = circle(50, 0, 5), l = line(-5, -5, -5, 5);
    Fixture f(entities({&r, &c, &l}));
    // The cursor is 0.2 from the rectangle's bottom edge, within 0.5. The rectangle gives area 200
    // and perimeter 60.
    const auto rect = closedOutlineAt(*f.resolved, {10, 0.2}, 0.5);
    ASSERT_TRUE(rect);
    EXPECT_NEAR(rect->area(), 200, 1e-9);
    EXPECT_NEAR(rect->perimeter(), 60, 1e-9);
    EXPECT_FALSE(rect->circle);
    const auto circ = closedOutlineAt(*f.resolved, {55.1, 0}, 0.5);
    ASSERT_TRUE(circ);
    ASSERT_TRUE(circ->circle);
    EXPECT_NEAR(circ->area(), kPi * 25, 1e-6);
    EXPECT_FALSE(closedOutlineAt(*f.resolved, {-5, 0}, 0.5));  // an open line
    // The point (10, 5) lies inside the rectangle but 5 from every edge, beyond the 0.5 reach.
    EXPECT_FALSE(closedOutlineAt(*f.resolved, {10, 5}, 0.5));  // inside, far from the edge
}

TEST(Outlines, HatchBoundariesFromTheModelAndTheSmallestAreaAround) {
    auto h = std::make_unique<cad::Hatch>();
    h->patternName = "ANSI31";
    cad::HatchLoop outer, island;
    outer.isPolyline = island.isPolyline = true;
    for (auto [x, y] : {std::pair{0.0, 0.0}, {10.0, 0.0}, {10.0, 10.0}, {0.0, 10.0}})
        outer.polyline.push_back({{x, y}});
    for (auto [x, y] : {std::pair{4.0, 4.0}, {6.0, 4.0}, {6.0, 6.0}, {4.0, 6.0}})
        island.polyline.push_back({{x, y}});
    h->loops = {outer, island};
    cad::EntityPtr e = std::move(h);
    Fixture f(entities({&e}));
    // Both loops of the hatch become one outline with an island.
    const std::vector<Outline> areas = hatchBoundaries(f.model, 1e-4);
    ASSERT_EQ(areas.size(), 1u);
    const auto inside = areaContaining(*f.resolved, areas, {2, 2});
    ASSERT_TRUE(inside);
    EXPECT_NEAR(inside->area(), 96, 1e-9);
    // A point in the island belongs to no area, and neither does a point outside the outer loop.
    EXPECT_FALSE(areaContaining(*f.resolved, areas, {5, 5}));  // in the island
    EXPECT_FALSE(areaContaining(*f.resolved, areas, {20, 5}));
}

TEST(TextSearch, EveryVisibleRunIsGatheredWithItsBounds) {
    auto a = text("一层平面图", 0, 0), b = text("门 M1021", 10, 10), hidden = text("隐藏", 20, 20, "OFF");
    auto m = std::make_unique<cad::MText>();
    m->rawText = "第一行\\P第二行";
    m->height = 3;
    m->insertion = {0, 50, 0};
    cad::EntityPtr me = std::move(m);
    Fixture f(entities({&a, &b, &hidden, &me}));
    // The text on layer OFF is left out, and the MText is split at \P into two runs, so four items
    // come back in entity order.
    const std::vector<TextItem> items = gatherTexts(*f.resolved);
    std::vector<std::string> texts;
    for (const TextItem& t : items) {
        texts.push_back(t.text);
        EXPECT_FALSE(t.box.empty());
        // Latin text in the default style is set in a stroke font.
        const PrimKind kind = f.resolved->prims[t.prim].kind;
        EXPECT_TRUE(kind == PrimKind::Text || kind == PrimKind::Strokes);
    }
    EXPECT_EQ(texts, (std::vector<std::string>{"一层平面图", "门 M1021", "第一行", "第二行"}));
    // The box of the text inserted at (10, 10) with height 2.5 reaches (11, 11).
    EXPECT_TRUE(items[1].box.contains({11, 11}));
}
