// Zoom and pan maths of the view, without a window.
#include <gtest/gtest.h>

#include "cad/render/Palette.h"
#include "cad/render/ViewTransform.h"

using cad::render::Box2;
using cad::render::Vec2;
using cad::render::ViewTransform;

namespace {

// Compares each coordinate on its own within tol. The default 1e-9 suits exact-looking maths,
// while round trips through large coordinates such as 1e6 pass a looser 1e-6.
void expectNear(Vec2 a, Vec2 b, double tol = 1e-9) {
    EXPECT_NEAR(a.x, b.x, tol);
    EXPECT_NEAR(a.y, b.y, tol);
}

// Shared starting view: an 800x600 viewport with world point (100,50) at its middle and 2 pixels
// per world unit, so it spans 400 by 300 world units.
ViewTransform view800x600() {
    ViewTransform v(800, 600);
    v.setCentre({100, 50});
    v.setScale(2);
    return v;
}

}  // namespace

TEST(ViewTransform, WorldAndScreenAreInverseAndYFlips) {
    const ViewTransform v = view800x600();
    expectNear(v.worldToScreen({100, 50}), {400, 300});
    // One unit up in the drawing is two pixels up on screen.
    expectNear(v.worldToScreen({101, 51}), {402, 298});
    // The round trip must also hold far from the centre, as with y = 1e6, which is why the
    // tolerance is looser here.
    for (Vec2 p : {Vec2{0, 0}, Vec2{-3.5, 1e6}, Vec2{123.25, -77}})
        expectNear(v.screenToWorld(v.worldToScreen(p)), p, 1e-6);
    // Half the viewport in world units is 400/2 = 200 across and 300/2 = 150 up, so x runs from
    // 100-200 to 100+200 and y from 50-150 to 50+150.
    const Box2 vis = v.visibleWorld();
    EXPECT_DOUBLE_EQ(vis.minX, -100);
    EXPECT_DOUBLE_EQ(vis.maxX, 300);
    EXPECT_DOUBLE_EQ(vis.minY, -100);
    EXPECT_DOUBLE_EQ(vis.maxY, 200);
}

TEST(ViewTransform, ZoomAtKeepsThePointUnderTheCursor) {
    // 1000 is a large factor that must still stay below the clamp, because the scale is expected
    // to be exactly 2 * factor.
    for (double factor : {2.0, 0.5, 1.25, 1000.0}) {
        ViewTransform v = view800x600();
        // The cursor is far from the viewport middle, so a zoom about the middle would visibly
        // move the world point under it.
        const Vec2 cursor{37, 512};
        const Vec2 before = v.screenToWorld(cursor);
        v.zoomAt(cursor, factor);
        EXPECT_DOUBLE_EQ(v.scale(), 2 * factor);
        expectNear(v.screenToWorld(cursor), before, 1e-9);
    }
    // Plain zoom keeps the centre.
    ViewTransform v = view800x600();
    v.zoom(2);
    expectNear(v.centre(), {100, 50});
    EXPECT_DOUBLE_EQ(v.scale(), 4);
}

TEST(ViewTransform, InvalidOrExtremeZoomIsRefusedOrClamped) {
    ViewTransform v = view800x600();
    const ViewTransform before = v;
    // Zero, negative, NaN and infinite factors must leave the view unchanged; EXPECT_EQ compares
    // whole transforms.
    for (double bad : {0.0, -2.0, std::nan(""), double(INFINITY)}) {
        v.zoom(bad);
        EXPECT_EQ(v, before) << bad;
    }
    // The same view keeps zooming: 200 steps of 10 must stop at kMaxScale with a finite centre,
    // then 400 steps of 0.1 must pin it at kMinScale.
    for (int i = 0; i < 200; ++i) v.zoom(10);
    EXPECT_DOUBLE_EQ(v.scale(), ViewTransform::kMaxScale);
    EXPECT_TRUE(cad::render::finite(v.centre()));
    for (int i = 0; i < 400; ++i) v.zoom(0.1);
    EXPECT_DOUBLE_EQ(v.scale(), ViewTransform::kMinScale);
}

TEST(ViewTransform, PanMovesTheDrawingWithTheMouse) {
    ViewTransform v = view800x600();
    const Vec2 grabbed = v.screenToWorld({200, 200});
    // The deltas are screen pixels. +30 moves the grabbed point right and -10 moves it up, taking
    // it from (200,200) to (230,190).
    v.panPixels(30, -10);
    expectNear(v.worldToScreen(grabbed), {230, 190});
}

TEST(ViewTransform, FitShowsTheBoxWithMarginCentred) {
    struct Case {
        Box2 box;
        double margin;
        double expectScale;
    };
    // Each expected scale is min(800/width, 600/height), reduced by the margin on both sides. When
    // one extent is zero, that axis drops out and the other axis alone decides.
    const Case cases[] = {
        {Box2::of({0, 0}, {100, 100}), 0.0, 6.0},   // height limits: 600/100
        {Box2::of({0, 0}, {400, 10}), 0.0, 2.0},    // width limits: 800/400
        {Box2::of({0, 0}, {100, 100}), 0.05, 5.4},  // 600*0.9/100
        {Box2::of({-5, 3}, {-5, 13}), 0.0, 60.0},   // vertical line: height only
        {Box2::of({0, 7}, {200, 7}), 0.0, 4.0},     // horizontal line: width only
    };
    for (const Case& c : cases) {
        ViewTransform v(800, 600);
        v.fit(c.box, c.margin);
        EXPECT_NEAR(v.scale(), c.expectScale, 1e-9);
        expectNear(v.centre(), c.box.centre());
        // The whole box is on screen.
        const Vec2 a = v.worldToScreen({c.box.minX, c.box.minY});
        const Vec2 b = v.worldToScreen({c.box.maxX, c.box.maxY});
        EXPECT_GE(a.x, -1e-9);
        EXPECT_LE(b.x, 800 + 1e-9);
        EXPECT_GE(b.y, -1e-9);
        EXPECT_LE(a.y, 600 + 1e-9);
    }
}

TEST(ViewTransform, FitOfEmptyBoxOrPointKeepsZoom) {
    ViewTransform v = view800x600();
    // A default Box2 is empty, so fit must change nothing. A single point has no extent, so only
    // the centre moves and the scale stays 2.
    v.fit(Box2{});
    EXPECT_EQ(v, view800x600());
    v.fit(Box2::of({7, 8}, {7, 8}));
    EXPECT_DOUBLE_EQ(v.scale(), 2);
    expectNear(v.centre(), {7, 8});
}

TEST(ViewTransform, ZoomWindowFillsTheViewWithTheDraggedRectangle) {
    ViewTransform v = view800x600();
    // Drag from bottom-right to top-left: corners may come in any order.
    const Vec2 c1{300, 250}, c2{100, 100};
    const Vec2 w1 = v.screenToWorld(c1), w2 = v.screenToWorld(c2);
    v.zoomToScreenRect(c1, c2);
    // The drag spans 200 by 150 pixels, so the zoom factor is min(800/200, 600/150) = 4 and the
    // scale goes from 2 to 8.
    EXPECT_NEAR(v.scale(), 2 * std::min(800.0 / 200, 600.0 / 150), 1e-9);
    expectNear(v.centre(), (w1 + w2) * 0.5);

    // A click (tiny rectangle) only recentres.
    ViewTransform click = view800x600();
    const Vec2 at = click.screenToWorld({10, 20});
    // A 1x1 pixel rectangle counts as a click. The scale stays 2 and the centre moves to within
    // one world unit of the clicked point.
    click.zoomToScreenRect({10, 20}, {11, 21});
    EXPECT_DOUBLE_EQ(click.scale(), 2);
    expectNear(click.centre(), at, 1);
}

TEST(ViewTransform, ResizeKeepsTheCentre) {
    ViewTransform v = view800x600();
    // Zero and negative sizes are raised to 1 by 1, and the world centre stays where it was.
    v.setViewportSize(0, -5);  // a collapsed widget
    EXPECT_EQ(v.width(), 1);
    EXPECT_EQ(v.height(), 1);
    expectNear(v.centre(), {100, 50});
}

TEST(Palette, IndexAndBackgroundColours) {
    using namespace cad::render;
    // Indices 1 to 9 come from a fixed table. 10 and 11 give full and lighter red, 250 gives a
    // dark grey, and 0 and 256 fall back to the white of index 7.
    EXPECT_EQ(indexColour(1), rgb(255, 0, 0));
    EXPECT_EQ(indexColour(5), rgb(0, 0, 255));
    EXPECT_EQ(indexColour(7), rgb(255, 255, 255));
    EXPECT_EQ(indexColour(10), rgb(255, 0, 0));
    EXPECT_EQ(indexColour(11), rgb(255, 127, 127));
    EXPECT_EQ(indexColour(30), rgb(255, 127, 0));  // orange
    EXPECT_EQ(indexColour(90), rgb(0, 255, 0));    // 120 degrees
    EXPECT_EQ(indexColour(170), rgb(0, 0, 255));   // 240 degrees
    EXPECT_EQ(indexColour(250), rgb(51, 51, 51));
    EXPECT_EQ(indexColour(0), indexColour(7));
    EXPECT_EQ(indexColour(256), indexColour(7));

    // Expected background for each index, with whether it counts as light. Index 10 and -1 give
    // black, like 0.
    const struct {
        int index;
        Rgb colour;
        bool light;
    } bg[] = {
        {0, rgb(0, 0, 0), false},      {1, rgb(255, 0, 0), false},    {2, rgb(255, 255, 0), true},
        {3, rgb(0, 128, 0), false},    {4, rgb(0, 255, 255), true},   {5, rgb(0, 0, 255), false},
        {6, rgb(255, 0, 255), false},  {7, rgb(255, 255, 255), true}, {8, rgb(128, 128, 128), false},
        {9, rgb(192, 192, 192), true}, {10, rgb(0, 0, 0), false},     {-1, rgb(0, 0, 0), false},
    };
    for (const auto& c : bg) {
        EXPECT_EQ(backgroundColour(c.index), c.colour) << c.index;
        EXPECT_EQ(isLightBackground(c.colour), c.light) << c.index;
    }
}
