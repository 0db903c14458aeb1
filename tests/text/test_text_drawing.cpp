// Text in drawings set in shape fonts: a GBK drawing whose style names a big
// font, the Song face where a font is missing, and every text style setting,
// TEXT alignment and MTEXT layout rule, measured on the strokes drawn.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <memory>
#include <set>

#include "cad/io/DrawingLoader.h"
#include "cad/render/Resolve.h"
#include "tests/cad/DxfFixture.h"
#include "tests/text/ShapeCompiler.h"
#include "tests/text/ShxFixtures.h"
#include "tests/text/TempFolder.h"

using namespace cad::render;
using cadtest::tags;
namespace fs = std::filesystem;

namespace {

using Rings = std::vector<std::vector<Vec2>>;

Rings strokeRings(const ResolvedDrawing& r) {
    Rings out;
    for (const Prim& p : r.prims) {
        if (p.kind != PrimKind::Strokes) continue;
        for (std::uint32_t k = 0; k < p.count; ++k) {
            const Ring& ring = r.rings[p.first + k];
            out.emplace_back(r.points.begin() + ring.first, r.points.begin() + ring.first + ring.count);
        }
    }
    return out;
}

Box2 boundsOf(const Rings& rings) {
    Box2 b;
    for (const auto& ring : rings)
        for (const Vec2& p : ring) b.add(p);
    return b;
}

std::string show(const Box2& b) {
    return "[" + std::to_string(b.minX) + "," + std::to_string(b.minY) + " .. " + std::to_string(b.maxX) +
           "," + std::to_string(b.maxY) + "]";
}

void expectBox(const Box2& b, double x0, double y0, double x1, double y1, const std::string& what) {
    const double tol = 1e-9;
    EXPECT_NEAR(b.minX, x0, tol) << what << " " << show(b);
    EXPECT_NEAR(b.minY, y0, tol) << what << " " << show(b);
    EXPECT_NEAR(b.maxX, x1, tol) << what << " " << show(b);
    EXPECT_NEAR(b.maxY, y1, tol) << what << " " << show(b);
}

// A folder with the box font (boxes.shx) and the big font (testbig.shx).
struct FontFolder {
    shxtest::OwnDataHome home;
    shxtest::TempFolder folder;
    FontFolder() {
        shxtest::writeFile(folder / "boxes.shx", shxtest::compileShp(shxtest::boxFontShp()));
        shxtest::writeFile(folder / "testbig.shx", shxtest::compileShp(shxtest::bigFontShp()));
    }
};

cad::Drawing drawingWithStyle(const cad::TextStyle& style) {
    cad::Drawing d;
    cad::Layer l;
    l.name = "0";
    d.layers = {l};
    d.textStyles = {style};
    d.buildIndex();
    return d;
}

cad::TextStyle boxStyle(const std::string& name = "BOX") {
    cad::TextStyle s;
    s.name = name;
    s.fontFile = "boxes.shx";
    return s;
}

std::unique_ptr<cad::Text> text(const std::string& s, double height, const std::string& style = "BOX") {
    auto t = std::make_unique<cad::Text>();
    t->text = s;
    t->height = height;
    t->style = style;
    return t;
}

std::shared_ptr<ResolvedDrawing> resolveWith(const cad::Drawing& d, const std::string& fontPath) {
    ResolveOptions o;
    o.fontPath = fontPath;
    return resolveDrawing(d, o);
}

// The GBK drawing: style HZ uses boxes.shx with the big font testbig.shx,
// and a TEXT "中文A" 16 high at (100,50), its bytes in GBK.
std::string gbkDrawing() {
    const std::string header = tags({{9, "$ACADVER"}, {1, "AC1015"}, {9, "$DWGCODEPAGE"}, {3, "ANSI_936"}});
    const std::string tables = "0\nSECTION\n2\nTABLES\n" +
                               tags({{0, "TABLE"},
                                     {2, "STYLE"},
                                     {0, "STYLE"},
                                     {2, "HZ"},
                                     {70, "0"},
                                     {40, "0"},
                                     {41, "1"},
                                     {50, "0"},
                                     {3, "boxes.shx"},
                                     {4, "testbig.shx"},
                                     {0, "ENDTAB"}}) +
                               "0\nENDSEC\n";
    const std::string entities = tags({{0, "TEXT"},
                                       {8, "0"},
                                       {10, "100"},
                                       {20, "50"},
                                       {40, "16"},
                                       {1,
                                        "\xD6\xD0\xCE\xC4"
                                        "A"},
                                       {7, "HZ"}});
    return cadtest::dxfFile(header, entities, tables);
}

}  // namespace

TEST(TextDrawing, GbkTextDrawsItsChineseFromTheBigFont) {
    FontFolder fonts;
    const std::string path = fonts.folder / "plan.dxf";
    shxtest::writeFile(path, gbkDrawing());
    cad::LoadResult r = cad::loadDrawingFile(path);
    ASSERT_EQ(r.status, cad::LoadStatus::Ok) << r.message;
    // No font path: the fonts are found beside the drawing.
    const auto resolved = resolveDrawing(*r.drawing);
    EXPECT_TRUE(resolved->texts.empty());  // nothing left to a system font

    // The glyphs' definitions (font units), as the big font describes them:
    // 中 is a box from (1,2) to (7,6) and a stem from (4,0) to (4,8); 文 a dot
    // from its subshape, a bar and two slants. Big font scale 16 / 8 = 2.
    const Rings zhong = {{{1, 2}, {7, 2}, {7, 6}, {1, 6}, {1, 2}}, {{4, 0}, {4, 8}}};
    const Rings wen = {{{4, 7}, {4, 8}}, {{1, 6}, {7, 6}}, {{2, 5}, {6, 0}}, {{2, 0}, {6, 5}}};
    Rings want;
    for (const auto& ring : zhong) {
        want.emplace_back();
        for (Vec2 p : ring) want.back().push_back(Vec2{100, 50} + p * 2);
    }
    for (const auto& ring : wen) {
        want.emplace_back();
        for (Vec2 p : ring) want.back().push_back(Vec2{100 + 16, 50} + p * 2);
    }
    // 'A' from the main font (scale 16 / 6) after the two 16-wide characters.
    const double s = 16.0 / 6;
    want.push_back({{132, 50}, {132, 50 + 4 * s}, {132 + 4 * s, 50 + 4 * s}, {132 + 4 * s, 50}, {132, 50}});

    const Rings got = strokeRings(*resolved);
    ASSERT_EQ(got.size(), want.size());
    for (std::size_t i = 0; i < want.size(); ++i) {
        ASSERT_EQ(got[i].size(), want[i].size()) << "stroke " << i;
        for (std::size_t k = 0; k < want[i].size(); ++k) {
            EXPECT_NEAR(got[i][k].x, want[i][k].x, 1e-9) << "stroke " << i << " point " << k;
            EXPECT_NEAR(got[i][k].y, want[i][k].y, 1e-9) << "stroke " << i << " point " << k;
        }
    }
    ASSERT_EQ(resolved->diagnostics.fonts().size(), 2u);
    EXPECT_EQ(resolved->diagnostics.fonts()[1].wanted, "testbig.shx");
    EXPECT_EQ(resolved->diagnostics.fonts()[1].used, "testbig.shx");
    EXPECT_EQ(resolved->diagnostics.count(cad::WarningCode::Other), 0);
}

TEST(TextDrawing, WithoutItsBigFontChineseUsesTheSongFaceAndSaysSo) {
    FontFolder fonts;
    fs::remove(fonts.folder / "testbig.shx");
    const std::string path = fonts.folder / "plan.dxf";
    shxtest::writeFile(path, gbkDrawing());
    cad::LoadResult r = cad::loadDrawingFile(path);
    ASSERT_EQ(r.status, cad::LoadStatus::Ok);
    const auto resolved = resolveDrawing(*r.drawing);

    // 中文 goes to the Song face, stretched over the room of two characters.
    ASSERT_EQ(resolved->texts.size(), 1u);
    const TextRun& song = resolved->texts[0];
    EXPECT_EQ(song.text, "中文");
    EXPECT_EQ(song.family, "宋体");
    EXPECT_EQ(song.anchor, (Vec2{100, 50}));
    EXPECT_DOUBLE_EQ(song.fitWidth, 32);
    // 'A' still comes from the shape font, after them.
    const Box2 a = boundsOf(strokeRings(*resolved));
    EXPECT_NEAR(a.minX, 132, 1e-9);

    r.diagnostics.merge(resolved->diagnostics);
    const std::string json = cad::drawingStatsJson(path, r);
    EXPECT_NE(json.find("\"fonts\":[{\"style\":\"HZ\",\"wanted\":\"boxes.shx\",\"used\":\"boxes.shx\"},"
                        "{\"style\":\"HZ\",\"wanted\":\"testbig.shx\",\"used\":\"宋体\"}]"),
              std::string::npos)
        << json;
    EXPECT_NE(json.find("字体替换：testbig.shx → 宋体"), std::string::npos) << json;
}

TEST(TextDrawing, FontsAreFoundInTheFontPathItsFontsFolderAndTheUserFolder) {
    shxtest::OwnDataHome home;
    shxtest::TempFolder program;
    cad::Drawing d = drawingWithStyle(boxStyle());
    d.entities.push_back(text("A", 6));
    const auto shx = shxtest::compileShp(shxtest::boxFontShp());
    auto drawnFrom = [&](const std::string& fontPath) {
        const auto r = resolveWith(d, fontPath);
        return r->diagnostics.fonts().empty() ? std::string() : r->diagnostics.fonts()[0].used;
    };
    EXPECT_NE(drawnFrom(program.path()), "boxes.shx");  // nowhere yet
    fs::create_directories(home.fontsFolder());
    shxtest::writeFile(home.fontsFolder() + "/Boxes.shx", shx);
    EXPECT_EQ(drawnFrom(""), "boxes.shx");
    fs::remove(home.fontsFolder() + "/Boxes.shx");
    fs::create_directories(program / "Fonts");
    shxtest::writeFile(program / "Fonts/BOXES.SHX", shx);
    EXPECT_EQ(drawnFrom(program.path()), "boxes.shx");
}

TEST(TextDrawing, TextAlignmentsUseTheGlyphMetrics) {
    FontFolder fonts;
    // "AA" 6 high in the box font: boxes 4 wide and 4 high, advance 12;
    // capitals 6 above the baseline, descenders 2 below.
    struct Case {
        int h, v;
        double x0, y0, x1, y1;
    } cases[] = {
        {0, 0, 0, 0, 10, 4},    // left, baseline
        {1, 0, -6, 0, 4, 4},    // centre
        {2, 0, -12, 0, -2, 4},  // right
        {0, 3, 0, -6, 10, -2},  // top left
        {1, 2, -6, -3, 4, 1},   // middle centre
        {2, 1, -12, 2, -2, 6},  // bottom right: descenders end on the point
        {4, 0, -6, -3, 4, 1},   // middle
    };
    for (const Case& c : cases) {
        cad::Drawing d = drawingWithStyle(boxStyle());
        auto t = text("AA", 6);
        t->insertion = {-50, -50, 0};  // ignored once an alignment is set
        if (c.h == 0 && c.v == 0) t->insertion = {0, 0, 0};
        t->alignPoint = {0, 0, 0};
        t->hasAlignPoint = true;
        t->hAlign = c.h;
        t->vAlign = c.v;
        d.entities.push_back(std::move(t));
        expectBox(boundsOf(strokeRings(*resolveWith(d, fonts.folder.path()))), c.x0, c.y0, c.x1, c.y1,
                  "h" + std::to_string(c.h) + " v" + std::to_string(c.v));
    }
    // Aligned: the baseline spans the two points and the height follows;
    // fit: the width stretches and the height stays.
    for (int h : {3, 5}) {
        cad::Drawing d = drawingWithStyle(boxStyle());
        auto t = text("AA", 6);
        t->alignPoint = {24, 0, 0};
        t->hasAlignPoint = true;
        t->hAlign = h;
        d.entities.push_back(std::move(t));
        const Box2 b = boundsOf(strokeRings(*resolveWith(d, fonts.folder.path())));
        expectBox(b, 0, 0, 20, h == 3 ? 8 : 4, h == 3 ? "aligned" : "fit");
    }
    // Rotation turns the whole line about its insertion point.
    cad::Drawing d = drawingWithStyle(boxStyle());
    auto t = text("AA", 6);
    t->rotation = M_PI / 2;
    d.entities.push_back(std::move(t));
    expectBox(boundsOf(strokeRings(*resolveWith(d, fonts.folder.path()))), -4, 0, 0, 10, "rotated");
}

TEST(TextDrawing, StyleSettingsWidthObliqueBackwardsUpsideDownVertical) {
    FontFolder fonts;
    struct Case {
        const char* what;
        double widthFactor, obliqueDeg;
        int generation, flags;
        double x0, y0, x1, y1;
    } cases[] = {
        {"plain", 1, 0, 0, 0, 0, 0, 10, 4},        {"width factor 2", 2, 0, 0, 0, 0, 0, 20, 4},
        {"oblique 45", 1, 45, 0, 0, 0, 0, 14, 4},  {"backwards", 1, 0, 2, 0, -10, 0, 0, 4},
        {"upside down", 1, 0, 4, 0, 0, -4, 10, 0}, {"vertical", 1, 0, 0, 4, -3, -14, 1, -2},
    };
    for (const Case& c : cases) {
        cad::TextStyle s = boxStyle();
        s.widthFactor = c.widthFactor;
        s.oblique = c.obliqueDeg * M_PI / 180;
        s.flags = c.flags;
        cad::Drawing d = drawingWithStyle(s);
        auto t = text("AA", 6);
        t->widthFactor = 0;  // the style's
        t->generation = c.generation;
        d.entities.push_back(std::move(t));
        expectBox(boundsOf(strokeRings(*resolveWith(d, fonts.folder.path()))), c.x0, c.y0, c.x1, c.y1,
                  c.what);
    }
}

TEST(TextDrawing, PercentCodesAndPartialUnderline) {
    FontFolder fonts;
    cad::Drawing d = drawingWithStyle(boxStyle());
    d.entities.push_back(text("%%uAA%%uA%%d", 6));
    const Rings rings = strokeRings(*resolveWith(d, fonts.folder.path()));
    // Three boxes, the degree mark (shape 127: a diagonal high up) and one
    // underline under the first two letters only.
    ASSERT_EQ(rings.size(), 5u);
    bool degree = false, underline = false;
    for (const auto& r : rings) {
        if (r.size() == 2 && r[0] == (Vec2{19, 4}) && r[1] == (Vec2{20, 5})) degree = true;
        if (r.size() == 2 && r[0].y < 0 && r[0].y == r[1].y) {
            underline = true;
            EXPECT_DOUBLE_EQ(r[0].x, 0);
            EXPECT_DOUBLE_EQ(r[1].x, 12);
        }
    }
    EXPECT_TRUE(degree);
    EXPECT_TRUE(underline);
}

namespace {

std::unique_ptr<cad::MText> mtext(const std::string& raw, double height, double width) {
    auto m = std::make_unique<cad::MText>();
    m->rawText = raw;
    m->height = height;
    m->refWidth = width;
    m->style = "BOX";
    m->paragraphs = cad::parseMText(m->rawText, height);
    return m;
}

// Baselines of the boxes (their lowest y), and their left edges.
std::set<double> rowsOf(const Rings& rings) {
    std::set<double> rows;
    for (const auto& r : rings) {
        double lo = 1e300;
        for (const Vec2& p : r) lo = std::min(lo, p.y);
        rows.insert(std::round(lo * 1e6) / 1e6);
    }
    return rows;
}

}  // namespace

TEST(TextDrawing, MTextWrapsAtItsWidthWithExactWidths) {
    FontFolder fonts;
    // Twenty words of four letters, 2.5 high: each word with its space is
    // 12.5 wide, so a 200-wide paragraph holds sixteen of them per line.
    std::string words;
    for (int i = 0; i < 20; ++i) words += "AAAA ";
    cad::Drawing d = drawingWithStyle(boxStyle());
    d.entities.push_back(mtext(words, 2.5, 200));
    const Rings rings = strokeRings(*resolveWith(d, fonts.folder.path()));
    ASSERT_EQ(rings.size(), 80u);
    EXPECT_EQ(rowsOf(rings).size(), 2u);
    const Box2 b = boundsOf(rings);
    EXPECT_NEAR(b.maxX, 15 * 12.5 + 3 * 2.5 + 4 * 2.5 / 6, 1e-9);  // the sixteenth word's last box
    EXPECT_LE(b.maxX, 200);
}

TEST(TextDrawing, MTextParagraphsTabsIndentsStacksSpacingAndColumns) {
    FontFolder fonts;
    const std::string dir = fonts.folder.path();
    auto resolveOne = [&](std::unique_ptr<cad::MText> m) {
        cad::Drawing d = drawingWithStyle(boxStyle());
        d.entities.push_back(std::move(m));
        return resolveWith(d, dir);
    };
    // Tabs count from the left edge, in text heights: t4 -> 8.
    {
        const Rings r = strokeRings(*resolveOne(mtext("\\pxt4;A\tA", 2, 0)));
        ASSERT_EQ(r.size(), 2u);
        EXPECT_DOUBLE_EQ(boundsOf({r[1]}).minX, 8);
    }
    // Indents: the first line at (l + i), the next ones at l, in heights.
    {
        const Rings r = strokeRings(*resolveOne(mtext("\\pxi1,l2;AAAA AAAA", 1, 7)));
        ASSERT_EQ(r.size(), 8u);
        EXPECT_DOUBLE_EQ(boundsOf({r[0]}).minX, 3);
        EXPECT_DOUBLE_EQ(boundsOf({r[4]}).minX, 2);
        EXPECT_EQ(rowsOf(r).size(), 2u);
    }
    // Line spacing: 5/3 of the height per line, times the factor.
    for (double factor : {1.0, 2.0}) {
        auto m = mtext("A\\PA", 3, 0);
        m->lineSpacingFactor = factor;
        const std::set<double> rows = rowsOf(strokeRings(*resolveOne(std::move(m))));
        ASSERT_EQ(rows.size(), 2u);
        EXPECT_NEAR(*rows.rbegin() - *rows.begin(), 5 * factor, 1e-9);
    }
    // A stacked fraction: numerator above a bar, denominator below it.
    {
        const auto r = resolveOne(mtext("\\S1/2;", 10, 0));
        const Rings rings = strokeRings(*r);
        ASSERT_EQ(rings.size(), 2u);
        const Box2 top = boundsOf({rings[0]}), bottom = boundsOf({rings[1]});
        double bar = 0;
        int bars = 0;
        for (const Prim& p : r->prims)
            if (p.kind == PrimKind::Polyline) {
                ++bars;
                bar = r->points[p.first].y;
            }
        ASSERT_EQ(bars, 1);
        EXPECT_GT(top.minY, bar);
        EXPECT_LT(bottom.maxY, bar);
        EXPECT_LT(top.maxY - top.minY, 4 * 10.0 / 6 - 1e-9);  // smaller than a full-size box
    }
    // A run's own colour (\C) colours its strokes.
    {
        const auto r = resolveOne(mtext("A{\\C1;A}", 6, 0));
        std::vector<Rgb> colours;
        for (const Prim& p : r->prims)
            if (p.kind == PrimKind::Strokes) colours.push_back(p.colour);
        ASSERT_EQ(colours.size(), 2u);
        EXPECT_NE(colours[0], indexColour(1));
        EXPECT_EQ(colours[1], indexColour(1));
    }
    // Attachment middle centre puts the block's centre on the insertion point.
    {
        auto m = mtext("AA", 6, 0);
        m->attachment = 5;
        const Box2 b = boundsOf(strokeRings(*resolveOne(std::move(m))));
        EXPECT_NEAR(b.minX, -6, 1e-9);
        EXPECT_NEAR(b.minY, -6 + 3, 1e-9);
    }
    // Columns: 10 high, 30 wide, 5 apart; lines 2.5 high take 25/6 each, so
    // two fit in a column and the fifth line opens a third column.
    {
        auto m = mtext("A\\PA\\PA\\PA\\PA", 2.5, 100);
        m->columnType = 1;
        m->columnCount = 3;
        m->columnWidth = 30;
        m->columnGutter = 5;
        m->definedHeight = 10;
        const Rings rings = strokeRings(*resolveOne(std::move(m)));
        ASSERT_EQ(rings.size(), 5u);
        std::set<double> lefts;
        for (const auto& r : rings) lefts.insert(boundsOf({r}).minX);
        EXPECT_EQ(lefts, (std::set<double>{0, 35, 70}));
        EXPECT_EQ(rowsOf(rings).size(), 2u);
    }
}

TEST(TextDrawing, TrueTypeStylesStayTextWithTheirFace) {
    FontFolder fonts;
    cad::TextStyle s;
    s.name = "TT";
    s.fontFile = "arial.ttf";
    s.fontFamily = "Arial";
    s.bold = true;
    s.italic = true;
    cad::Drawing d = drawingWithStyle(s);
    d.entities.push_back(text("Title", 5, "TT"));
    const auto r = resolveWith(d, fonts.folder.path());
    EXPECT_TRUE(strokeRings(*r).empty());
    ASSERT_EQ(r->texts.size(), 1u);
    EXPECT_EQ(r->texts[0].family, "Arial");
    EXPECT_TRUE(r->texts[0].bold);
    EXPECT_TRUE(r->texts[0].italic);
}
