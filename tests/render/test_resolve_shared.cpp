// Resolve step: a block's content resolved once and mapped for each insert,
// and a large drawing resolved in parts on several threads, both giving what
// a plain resolve of every insert in order gives.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "cad/model/Drawing.h"
#include "cad/render/Resolve.h"

using namespace cad::render;

namespace {

template <class T>
std::unique_ptr<T> on(const std::string& layer, int colour = cad::kColorByLayer) {
    auto e = std::make_unique<T>();
    e->layer = layer;
    e->color = colour;
    return e;
}

std::unique_ptr<cad::Line> line(double x0, double y0, double x1, double y1, const std::string& layer = "0",
                                int colour = cad::kColorByLayer) {
    auto l = on<cad::Line>(layer, colour);
    l->start = {x0, y0, 0};
    l->end = {x1, y1, 0};
    return l;
}

std::unique_ptr<cad::Insert> insert(const std::string& block, double x, double y, double rotation = 0,
                                    double sx = 1, double sy = 1, int colour = cad::kColorByLayer,
                                    const std::string& layer = "0") {
    auto i = on<cad::Insert>(layer, colour);
    i->blockName = block;
    i->insertion = {x, y, 0};
    i->rotation = rotation;
    i->scale = {sx, sy, 1};
    i->linetype = "DASHED";
    return i;
}

// Everything an insert hands down: BYBLOCK colour and linetype, layer "0",
// a dashed arc, a bulged polyline, text, a nested insert, a missing block.
void fillBlock(cad::Block& b, const std::string& inner) {
    b.entities.push_back(line(0, 0, 4, 0, "0", cad::kColorByBlock));
    auto arc = on<cad::Arc>("WALLS", 3);
    arc->center = {2, 1, 0};
    arc->radius = 1.5;
    arc->startAngle = 0.2;
    arc->endAngle = 2.8;
    arc->linetype = "BYBLOCK";
    b.entities.push_back(std::move(arc));
    auto pl = on<cad::LwPolyline>("0");
    pl->vertices = {{{0, 0}, 0, 0, 0.4}, {{3, 0}, 0, 0, 0}, {{3, 2}, 0.2, 0.2, 0}, {{0, 2}, 0, 0, 0}};
    pl->closed = true;
    b.entities.push_back(std::move(pl));
    auto t = on<cad::Text>("0", cad::kColorByBlock);
    t->insertion = {0.5, 0.5, 0};
    t->height = 0.4;
    t->rotation = 0.3;
    t->text = "Room 图 12";
    b.entities.push_back(std::move(t));
    b.entities.push_back(insert(inner, 1, 1, 0.5, 0.5, 0.5, cad::kColorByBlock));
    b.entities.push_back(insert("NOWHERE", 0, 0));
}

// Forty inserts turned, scaled, mirrored and stretched. With `ownBlocks`
// each insert has a block (and inner block) of its own, so nothing is shared.
cad::Drawing drawing(bool ownBlocks) {
    cad::Drawing d;
    cad::Linetype dashed;
    dashed.name = "DASHED";
    dashed.pattern = {0.5, -0.25};
    d.linetypes.push_back(dashed);
    for (const char* n : {"0", "WALLS", "DOORS"}) {
        cad::Layer l;
        l.name = n;
        l.color = 7;
        d.layers.push_back(l);
    }
    const int copies = ownBlocks ? 40 : 1;
    for (int k = 0; k < copies; ++k) {
        const std::string suffix = ownBlocks ? std::to_string(k) : "";
        d.blocks.emplace_back();
        d.blocks.back().name = "IN" + suffix;
        auto c = on<cad::Circle>("0", cad::kColorByBlock);
        c->center = {0, 0, 0};
        c->radius = 0.7;
        d.blocks.back().entities.push_back(std::move(c));
        d.blocks.back().entities.push_back(line(0, 0, 1, 1, "DOORS", cad::kColorByBlock));
        d.blocks.emplace_back();
        d.blocks.back().name = "CHAIR" + suffix;
        fillBlock(d.blocks.back(), "IN" + suffix);
    }
    for (int k = 0; k < 40; ++k) {
        const double s = k % 4 == 3 ? 2 : 1;
        const double sy = k % 5 == 4 ? -s : k % 7 == 6 ? 0.5 * s : s;  // mirrored, stretched
        const int colour = k % 3 == 0 ? 1 : k % 3 == 1 ? 5 : cad::kColorByLayer;
        d.entities.push_back(insert(ownBlocks ? "CHAIR" + std::to_string(k) : "CHAIR", k * 10.0,
                                    (k % 6) * 7.0, (k % 6) * 0.7, s, sy, colour, k % 2 ? "WALLS" : "DOORS"));
        d.entities.push_back(line(k * 10.0, -5, k * 10.0 + 3, -4, k % 2 ? "NEW" : "0"));
    }
    d.buildIndex();
    return d;
}

double scaleOf(const ResolvedDrawing& r) {
    return std::max({1.0, r.extents.width(), r.extents.height()});
}

void expectNear(Vec2 a, Vec2 b, double tol) {
    EXPECT_NEAR(a.x, b.x, tol);
    EXPECT_NEAR(a.y, b.y, tol);
}

// Same primitives in the same order with the same look; coordinates equal
// within `rel` of the drawing's size (0: bit for bit).
void expectSame(const ResolvedDrawing& a, const ResolvedDrawing& b, double rel) {
    const double tol = rel * scaleOf(a);
    ASSERT_EQ(a.prims.size(), b.prims.size());
    ASSERT_EQ(a.points.size(), b.points.size());
    ASSERT_EQ(a.rings.size(), b.rings.size());
    ASSERT_EQ(a.texts.size(), b.texts.size());
    ASSERT_EQ(a.strokeTexts.size(), b.strokeTexts.size());
    ASSERT_EQ(a.layers.size(), b.layers.size());
    for (std::size_t i = 0; i < a.layers.size(); ++i) EXPECT_EQ(a.layers[i].name, b.layers[i].name);
    for (std::size_t i = 0; i < a.prims.size(); ++i) {
        const Prim &p = a.prims[i], &q = b.prims[i];
        SCOPED_TRACE("primitive " + std::to_string(i));
        ASSERT_EQ(int(p.kind), int(q.kind));
        EXPECT_EQ(p.colour, q.colour);
        EXPECT_EQ(p.layer, q.layer);
        EXPECT_EQ(p.flags, q.flags);
        EXPECT_EQ(p.first, q.first);
        EXPECT_EQ(p.count, q.count);
        expectNear({p.box.minX, p.box.minY}, {q.box.minX, q.box.minY}, tol);
        expectNear({p.box.maxX, p.box.maxY}, {q.box.maxX, q.box.maxY}, tol);
    }
    for (std::size_t i = 0; i < a.points.size(); ++i) {
        if (rel == 0)
            ASSERT_EQ(a.points[i], b.points[i]) << "point " << i;
        else
            expectNear(a.points[i], b.points[i], tol);
    }
    for (std::size_t i = 0; i < a.rings.size(); ++i) {
        EXPECT_EQ(a.rings[i].first, b.rings[i].first);
        EXPECT_EQ(a.rings[i].count, b.rings[i].count);
    }
    for (std::size_t i = 0; i < a.texts.size(); ++i) {
        const TextRun &s = a.texts[i], &t = b.texts[i];
        EXPECT_EQ(s.text, t.text);
        expectNear(s.anchor, t.anchor, tol);
        EXPECT_NEAR(s.height, t.height, tol);
        EXPECT_NEAR(std::remainder(s.rotation - t.rotation, 2 * M_PI), 0, 1e-9);
        EXPECT_NEAR(s.widthFactor, t.widthFactor, 1e-9);
        EXPECT_EQ(s.mirrorX, t.mirrorX);
        EXPECT_EQ(s.mirrorY, t.mirrorY);
    }
    for (std::size_t i = 0; i < a.strokeTexts.size(); ++i) {
        EXPECT_EQ(a.strokeTexts[i].prim, b.strokeTexts[i].prim);
        EXPECT_EQ(a.strokeTexts[i].text, b.strokeTexts[i].text);
        expectNear({a.strokeTexts[i].box.minX, a.strokeTexts[i].box.minY},
                   {b.strokeTexts[i].box.minX, b.strokeTexts[i].box.minY}, tol);
    }
    expectNear({a.extents.minX, a.extents.minY}, {b.extents.minX, b.extents.minY}, tol);
    expectNear({a.extents.maxX, a.extents.maxY}, {b.extents.maxX, b.extents.maxY}, tol);
    EXPECT_EQ(a.truncated, b.truncated);
    const auto& wa = a.diagnostics.warnings();
    const auto& wb = b.diagnostics.warnings();
    ASSERT_EQ(wa.size(), wb.size());
    for (std::size_t i = 0; i < wa.size(); ++i) {
        EXPECT_EQ(wa[i].message, wb[i].message);
        EXPECT_EQ(wa[i].count, wb[i].count);
    }
    EXPECT_EQ(a.diagnostics.notDrawnCounts(), b.diagnostics.notDrawnCounts());
}

}  // namespace

TEST(ResolveShared, BlockContentMappedPerInsertMatchesResolvingEachInsert) {
    const cad::Drawing sharedDrawing = drawing(false), ownDrawing = drawing(true);
    ResolveOptions o;
    o.threads = 1;
    const auto shared = resolveDrawing(sharedDrawing, o);
    const auto own = resolveDrawing(ownDrawing, o);
    // Blocks of their own name themselves in no primitive or warning but the
    // missing block, which is the same name in both.
    expectSame(*shared, *own, 1e-12);
    EXPECT_GT(shared->prims.size(), 40u * 6);
    bool missing = false;
    for (const cad::Warning& w : shared->diagnostics.warnings())
        if (w.message == "缺少图块：NOWHERE") missing = w.count == 40;
    EXPECT_TRUE(missing);
}

// A drawing large enough to be split: runs of lines on layers met for the
// first time in different parts, inserts, texts, missing blocks, rays and
// coordinates that are not finite; with `array`, a 100 x 100 array of
// inserts in the middle.
cad::Drawing large(bool array = false) {
    cad::Drawing d = drawing(false);
    for (int i = 0; i < 6000; ++i) {
        const double x = (i % 100) * 3.0, y = (i / 100) * 3.0;
        switch (i % 7) {
            case 0: d.entities.push_back(line(x, y, x + 2, y + 1, "L" + std::to_string(i / 900))); break;
            case 1: d.entities.push_back(insert("CHAIR", x, y, i * 0.01, 0.2, 0.2)); break;
            case 2: {
                auto c = on<cad::Circle>("WALLS", i % 255 + 1);
                c->center = {x, y, 0};
                c->radius = 0.5 + (i % 5) * 0.1;
                d.entities.push_back(std::move(c));
                break;
            }
            case 3: {
                auto t = on<cad::Text>("DOORS");
                t->insertion = {x, y, 0};
                t->height = 0.5;
                t->text = "T" + std::to_string(i);
                d.entities.push_back(std::move(t));
                break;
            }
            case 4:
                if (i % 500 == 4)
                    d.entities.push_back(line(x, std::nan(""), x, y));
                else
                    d.entities.push_back(insert("GONE" + std::to_string(i % 3), x, y));
                break;
            case 5:
                if (i % 1000 == 5) {
                    auto r = on<cad::XLine>("0");
                    r->type = cad::EntityType::Ray;
                    r->base = {x, y, 0};
                    r->direction = {0.6, 0.8, 0};
                    d.entities.push_back(std::move(r));
                } else {
                    d.entities.push_back(insert("IN", x, y, 0, 1, 1, 2));
                }
                break;
            default: d.entities.push_back(line(x, y, x, y + 2, "WALLS", 7)); break;
        }
    }
    if (array) {
        auto a = insert("CHAIR", 0, -50);
        a->columnCount = a->rowCount = 100;
        a->columnSpacing = a->rowSpacing = 5;
        d.entities.insert(d.entities.begin() + 3000, std::move(a));
    }
    d.buildIndex();
    return d;
}

TEST(ResolveShared, PartsOnSeveralThreadsJoinAsOneResolve) {
    const cad::Drawing d = large();
    ResolveOptions one;
    one.threads = 1;
    const auto serial = resolveDrawing(d, one);
    for (int threads : {2, 3, 8}) {
        SCOPED_TRACE(std::to_string(threads) + " threads");
        ResolveOptions o;
        o.threads = threads;
        const auto parts = resolveDrawing(d, o);
        // A part may map a block the single resolve resolved in place (or
        // the other way round): the same figures to the last few bits.
        expectSame(*serial, *parts, 1e-12);
        EXPECT_EQ(serial->grid.items, parts->grid.items);
    }
}

// Limits whose outcome depends on everything before them stop a resolve in
// parts where a resolve in one piece stops: the parts before the limit are
// kept and the rest is resolved in order.
TEST(ResolveShared, LimitsMetInPartsStopWhereOneResolveStops) {
    const cad::Drawing d = large(true);
    struct Case {
        const char* what;
        std::size_t maxPoints, maxVisits;
    };
    for (const Case& c : {Case{"point limit", 20'000, cad::limits::kMaxInsertVisits},
                          Case{"insert budget", cad::limits::kMaxResolvedPoints, 1'000}}) {
        SCOPED_TRACE(c.what);
        ResolveOptions o;
        o.maxPoints = c.maxPoints;
        o.maxInsertVisits = c.maxVisits;
        o.threads = 1;
        const auto serial = resolveDrawing(d, o);
        o.threads = 2;
        const auto parts = resolveDrawing(d, o);
        EXPECT_TRUE(serial->truncated || serial->diagnostics.count(cad::WarningCode::LimitHit) > 0);
        expectSame(*serial, *parts, 1e-12);
    }
}
