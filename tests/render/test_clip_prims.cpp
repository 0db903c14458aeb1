// Clipping resolved primitives by a boundary: lines cut where they cross
// it, fills cut by a convex boundary, texts and points kept or dropped whole,
// inside or (inverted) outside.
#include <gtest/gtest.h>

#include "cad/render/ClipPrims.h"

namespace {

using cad::render::Prim;
using cad::render::PrimKind;
using cad::render::ResolvedDrawing;
using cad::render::Vec2;

void addLine(ResolvedDrawing& d, std::vector<Vec2> pts, bool closed = false) {
    Prim p;
    p.kind = PrimKind::Polyline;
    p.first = std::uint32_t(d.points.size());
    p.count = std::uint32_t(pts.size());
    if (closed) p.flags |= cad::render::kClosed;
    for (Vec2 v : pts) {
        d.points.push_back(v);
        p.box.add(v);
    }
    d.prims.push_back(p);
}

void addText(ResolvedDrawing& d, Vec2 at) {
    Prim p;
    p.kind = PrimKind::Text;
    p.first = std::uint32_t(d.texts.size());
    cad::render::TextRun run;
    run.anchor = at;
    d.texts.push_back(run);
    p.box.add(at);
    d.prims.push_back(p);
}

void addFill(ResolvedDrawing& d, std::vector<Vec2> ring) {
    Prim p;
    p.kind = PrimKind::Polygon;
    p.first = std::uint32_t(d.rings.size());
    p.count = 1;
    d.rings.push_back({std::uint32_t(d.points.size()), std::uint32_t(ring.size())});
    for (Vec2 v : ring) {
        d.points.push_back(v);
        p.box.add(v);
    }
    d.prims.push_back(p);
}

cad::render::Box2 boxOf(const ResolvedDrawing& d, PrimKind kind) {
    cad::render::Box2 b;
    for (const Prim& p : d.prims)
        if (p.kind == kind) b.add(p.box);
    return b;
}

TEST(ClipPrims, InsideAndInvertedOutside) {
    const std::vector<Vec2> square = {{0, 0}, {10, 0}, {10, 10}, {0, 10}};
    struct Case {
        bool inverted;
        std::size_t lines, texts;
        double lineMinX, lineMaxX, fillMaxX;
    };
    const Case cases[] = {
        {false, 1, 1, 0, 10, 10},  // the middle of the line, the text inside, the fill cut at x = 10
        {true, 2, 1, -5, 15, 20},  // both ends, the text outside, the fill kept whole by its middle
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.inverted ? "inverted" : "inside");
        ResolvedDrawing d;
        addText(d, {-100, -100});  // before the clipped range: untouched
        addLine(d, {{-5, 5}, {15, 5}});
        addText(d, {5, 5});
        addText(d, {50, 5});
        addFill(d, {{5, 2}, {20, 2}, {20, 8}, {5, 8}});
        cad::render::clipPrims(d, 1, square, c.inverted);
        std::size_t lines = 0, texts = 0;
        for (const Prim& p : d.prims) {
            lines += p.kind == PrimKind::Polyline;
            texts += p.kind == PrimKind::Text;
        }
        EXPECT_EQ(lines, c.lines);
        EXPECT_EQ(texts, c.texts + 1);
        EXPECT_DOUBLE_EQ(boxOf(d, PrimKind::Polyline).minX, c.lineMinX);
        EXPECT_DOUBLE_EQ(boxOf(d, PrimKind::Polyline).maxX, c.lineMaxX);
        EXPECT_DOUBLE_EQ(boxOf(d, PrimKind::Polygon).maxX, c.fillMaxX);
    }
}

TEST(ClipPrims, ClosedOutlineInsideStaysClosed) {
    ResolvedDrawing d;
    addLine(d, {{1, 1}, {2, 1}, {2, 2}}, true);
    addLine(d, {{-1, -1}, {20, -1}, {20, -0.5}}, true);  // wholly outside
    cad::render::clipPrims(d, 0, {{0, 0}, {10, 0}, {10, 10}, {0, 10}}, false);
    ASSERT_EQ(d.prims.size(), 1u);
    EXPECT_TRUE(d.prims[0].flags & cad::render::kClosed);
    EXPECT_EQ(d.prims[0].count, 3u);
}

}  // namespace
