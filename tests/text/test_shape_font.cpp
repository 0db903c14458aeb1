// The compiled shape file reader and the shape program: every special code,
// the three file kinds, and hostile files.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "cad/text/ShapeFont.h"
#include "tests/text/ShapeCompiler.h"
#include "tests/text/ShxFixtures.h"

using cad::text::Glyph;
using cad::text::GlyphPoint;
using cad::text::ShapeFileKind;
using cad::text::ShapeFont;

namespace {

using Strokes = std::vector<std::vector<GlyphPoint>>;

std::shared_ptr<const ShapeFont> compile(const std::string& shp, std::string* error = nullptr) {
    const std::vector<std::uint8_t> bytes = shxtest::compileShp(shp);
    return ShapeFont::parse(bytes, "test.shx", error);
}

// A text font holding one shape (number 65) besides `extra` shapes.
std::shared_ptr<const ShapeFont> oneShape(const std::string& spec, int defbytes,
                                          const std::string& extra = {}) {
    return compile("*0,4,t\n6,2,2,0\n*65," + std::to_string(defbytes) + ",s\n" + spec + "\n" + extra);
}

bool near(GlyphPoint a, GlyphPoint b, double tol = 1e-9) {
    return std::abs(a.x - b.x) <= tol && std::abs(a.y - b.y) <= tol;
}

std::string show(const Strokes& s) {
    std::string o;
    for (const auto& st : s) {
        o += "[";
        for (const auto& p : st) o += "(" + std::to_string(p.x) + "," + std::to_string(p.y) + ")";
        o += "]";
    }
    return o;
}

void expectStrokes(const Glyph& g, const Strokes& want, const std::string& what) {
    ASSERT_EQ(g.strokes.size(), want.size()) << what << ": " << show(g.strokes);
    for (std::size_t i = 0; i < want.size(); ++i) {
        ASSERT_EQ(g.strokes[i].size(), want[i].size()) << what << " stroke " << i << ": " << show(g.strokes);
        for (std::size_t k = 0; k < want[i].size(); ++k)
            EXPECT_TRUE(near(g.strokes[i][k], want[i][k]))
                << what << " stroke " << i << " point " << k << ": " << show(g.strokes);
    }
}

double distance(GlyphPoint a, GlyphPoint b) {
    return std::hypot(a.x - b.x, a.y - b.y);
}

}  // namespace

TEST(ShapeFont, StraightSpecialCodes) {
    struct Case {
        const char* what;
        const char* spec;
        int defbytes;
        Strokes strokes;
        GlyphPoint advance;
        bool vertical = false;
    } cases[] = {
        {"1, 2 pen down and up; 0 ends", "2,014,1,020,0", 5, {{{0, 1}, {2, 1}}}, {2, 1}},
        {"3, 4 divide and multiply vector lengths",
         "030,3,2,040,4,4,010,0",
         8,
         {{{0, 0}, {3, 0}, {5, 0}, {7, 0}}},
         {7, 0}},
        {"5, 6 push and pop the location", "5,024,6,020,0", 5, {{{0, 0}, {0, 2}}, {{0, 0}, {2, 0}}}, {2, 0}},
        {"7 subshape, drawing on with its pen", "7,66,020,0", 4, {{{0, 1}, {2, 1}, {4, 1}}}, {4, 1}},
        {"8 one displacement", "8,(-3,2),2,8,(4,0),0", 8, {{{0, 0}, {-3, 2}}}, {1, 2}},
        {"9 displacements up to (0,0)",
         "9,(1,1),(2,0),(0,-3),(0,0),0",
         10,
         {{{0, 0}, {1, 1}, {3, 1}, {3, -2}}},
         {3, -2}},
        {"12 with bulge 0 is a line", "12,(3,-1,0),0", 5, {{{0, 0}, {3, -1}}}, {3, -1}},
        {"14 skips the next command in horizontal text",
         "2,14,8,(-2,-6),1,020,0",
         8,
         {{{0, 0}, {2, 0}}},
         {2, 0}},
        {"14 runs it in vertical text", "2,14,8,(-2,-6),1,020,0", 8, {{{-2, -6}, {0, -6}}}, {0, -6}, true},
        {"14 skips a whole multi-byte command",
         "2,14,9,(1,1),(2,2),(0,0),1,020,0",
         12,
         {{{0, 0}, {2, 0}}},
         {2, 0}},
    };
    // Shape 66 is the subshape of case "7": pen up, up 1, pen down, east 2.
    for (const Case& c : cases) {
        const auto font = oneShape(c.spec, c.defbytes, "*66,5,sub\n2,014,1,020,0\n");
        ASSERT_TRUE(font) << c.what;
        const Glyph* g = font->glyph(65, c.vertical);
        ASSERT_TRUE(g) << c.what;
        EXPECT_FALSE(g->damaged) << c.what;
        expectStrokes(*g, c.strokes, c.what);
        EXPECT_TRUE(near(g->advance, c.advance)) << c.what << ": " << g->advance.x << "," << g->advance.y;
    }
}

TEST(ShapeFont, SixteenDirections) {
    // Length 2 in each direction, in order: the off-axis directions are half
    // or whole steps on the minor axis.
    const GlyphPoint dirs[16] = {{1, 0},  {1, 0.5},  {1, 1},  {0.5, 1},   {0, 1},   {-0.5, 1},
                                 {-1, 1}, {-1, 0.5}, {-1, 0}, {-1, -0.5}, {-1, -1}, {-0.5, -1},
                                 {0, -1}, {0.5, -1}, {1, -1}, {1, -0.5}};
    std::string spec;
    for (int d = 0; d < 16; ++d) spec += "02" + std::string(1, "0123456789ABCDEF"[d]) + ",";
    const auto font = oneShape(spec + "0", 17);
    ASSERT_TRUE(font);
    const Glyph* g = font->glyph(65);
    ASSERT_TRUE(g);
    ASSERT_EQ(g->strokes.size(), 1u);
    ASSERT_EQ(g->strokes[0].size(), 17u);
    GlyphPoint at;
    for (int d = 0; d < 16; ++d) {
        at = {at.x + 2 * dirs[d].x, at.y + 2 * dirs[d].y};
        EXPECT_TRUE(near(g->strokes[0][std::size_t(d) + 1], at)) << "direction " << d;
    }
}

TEST(ShapeFont, ArcCodes) {
    const double s2 = std::sqrt(2.0);
    struct Case {
        const char* what;
        const char* spec;
        int defbytes;
        GlyphPoint centre;
        double radius;
        GlyphPoint end;
        GlyphPoint side;  // a point the arc passes near (which way it turned)
    } cases[] = {
        // Radius 2 from octant 1 (45 degrees) through two octants to 135.
        {"10 octant arc, counter-clockwise", "10,(2,012),0", 4, {-s2, -s2}, 2, {-2 * s2, 0}, {-s2, 2 - s2}},
        // Radius 1 from octant 4 (180 degrees) clockwise through three octants to 45.
        {"10 octant arc, clockwise", "10,(1,-043),0", 4, {1, 0}, 1, {1 + s2 / 2, s2 / 2}, {1, 1}},
        {"10 with no octant count is a full circle", "10,(3,000),0", 4, {-3, 0}, 3, {0, 0}, {-6, 0}},
        // Radius 3 from 45 + 56/256 of an octant to 90 + 28/256 of one.
        {"11 fractional arc",
         "11,(56,28,0,3,012),0",
         7,
         {-3 * std::cos((45 + 56 * 45.0 / 256) * M_PI / 180),
          -3 * std::sin((45 + 56 * 45.0 / 256) * M_PI / 180)},
         3,
         {0, 0},
         {0, 0}},
        // Bulge 127 is a half circle: (0,0) to (0,4) counter-clockwise bulges east.
        {"12 bulge arc", "12,(0,4,127),0", 5, {0, 2}, 2, {0, 4}, {2, 2}},
        {"12 negative bulge turns clockwise", "12,(0,4,-127),0", 5, {0, 2}, 2, {0, 4}, {-2, 2}},
    };
    for (Case c : cases) {
        const auto font = oneShape(c.spec, c.defbytes);
        ASSERT_TRUE(font) << c.what;
        const Glyph* g = font->glyph(65);
        ASSERT_TRUE(g && g->strokes.size() == 1) << c.what;
        const auto& pts = g->strokes[0];
        if (std::string(c.what).starts_with("11")) {
            const double a1 = (90 + 28 * 45.0 / 256) * M_PI / 180;
            c.end = {c.centre.x + 3 * std::cos(a1), c.centre.y + 3 * std::sin(a1)};
            c.side = {c.centre.x + 3 * std::cos(a1 - 0.3), c.centre.y + 3 * std::sin(a1 - 0.3)};
        }
        EXPECT_TRUE(near(pts.front(), {0, 0})) << c.what;
        EXPECT_TRUE(near(pts.back(), c.end, 1e-9)) << c.what << ": ends at " << show(g->strokes);
        EXPECT_TRUE(near(g->advance, c.end, 1e-9)) << c.what;
        double nearest = 1e9;
        for (const GlyphPoint& p : pts) {
            EXPECT_NEAR(distance(p, c.centre), c.radius, 1e-9) << c.what;
            nearest = std::min(nearest, distance(p, c.side));
        }
        EXPECT_LT(nearest, c.radius * 0.15) << c.what << ": turned the wrong way";
    }

    // 13: two half circles, the first bulging down, the second up.
    const auto font = oneShape("13,(4,0,127),(4,0,-127),(0,0),0", 10);
    ASSERT_TRUE(font);
    const Glyph* g = font->glyph(65);
    ASSERT_TRUE(g && g->strokes.size() == 1);
    double lowest = 0, highest = 0;
    for (const GlyphPoint& p : g->strokes[0]) {
        if (p.x < 4) lowest = std::min(lowest, p.y);
        if (p.x > 4) highest = std::max(highest, p.y);
    }
    EXPECT_NEAR(lowest, -2, 0.05);
    EXPECT_NEAR(highest, 2, 0.05);
    EXPECT_TRUE(near(g->advance, {8, 0}, 1e-9));
}

TEST(ShapeFont, BigFontTwoByteCodes) {
    const auto font = compile(shxtest::bigFontShp());
    ASSERT_TRUE(font);
    EXPECT_EQ(font->kind(), ShapeFileKind::BigFont);
    EXPECT_EQ(font->above(), 8);
    ASSERT_EQ(font->escapeRanges().size(), 1u);
    EXPECT_TRUE(font->isLeadByte(0xD6));
    EXPECT_TRUE(font->isLeadByte(0x81));
    EXPECT_FALSE(font->isLeadByte(0x41));
    EXPECT_EQ(font->glyphFor(U'中'), nullptr);  // big fonts answer by code only

    const Glyph* zhong = font->glyph(0xD6D0);
    ASSERT_TRUE(zhong);
    expectStrokes(*zhong, {{{1, 2}, {7, 2}, {7, 6}, {1, 6}, {1, 2}}, {{4, 0}, {4, 8}}}, "中");
    EXPECT_TRUE(near(zhong->advance, {8, 0}));

    // 文 starts with its dot, drawn by the two-byte subshape 8140.
    const Glyph* wen = font->glyph(0xCEC4);
    ASSERT_TRUE(wen);
    expectStrokes(*wen, {{{4, 7}, {4, 8}}, {{1, 6}, {7, 6}}, {{2, 5}, {6, 0}}, {{2, 0}, {6, 5}}}, "文");
    EXPECT_TRUE(near(wen->advance, {8, 0}));
}

TEST(ShapeFont, UnifontLookupsAndTwoByteSubshape) {
    const auto font = compile(shxtest::unifontShp());
    ASSERT_TRUE(font);
    EXPECT_EQ(font->kind(), ShapeFileKind::Unifont);
    EXPECT_EQ(font->fontName(), "testuni");
    EXPECT_EQ(font->above(), 6);
    EXPECT_EQ(font->below(), 2);
    const Glyph* a = font->glyphFor(U'A');
    ASSERT_TRUE(a);
    expectStrokes(*a, {{{0, 0}, {1, 1}, {2, 0}}}, "A");
    const Glyph* zhong = font->glyphFor(U'中');
    ASSERT_TRUE(zhong);
    expectStrokes(*zhong, {{{0, 0}, {0, 4}, {8, 4}}}, "中");
    // U+0080 is only "7,020AC": the subshape number is two bytes.
    const Glyph* ref = font->glyph(0x80);
    ASSERT_TRUE(ref);
    expectStrokes(*ref, {{{0, 0}, {2, 0}}}, "U+0080");
    EXPECT_FALSE(ref->damaged);
    EXPECT_TRUE(font->glyphFor(0x00B0));
    EXPECT_EQ(font->glyphFor(U'B'), nullptr);
}

TEST(ShapeFont, PlainFontSymbolsAtTheirReservedNumbers) {
    const auto font = compile(shxtest::boxFontShp());
    ASSERT_TRUE(font);
    EXPECT_EQ(font->kind(), ShapeFileKind::Shapes);
    EXPECT_TRUE(font->isTextFont());
    EXPECT_TRUE(font->dualOrientation());
    // %%d and %%p decode to U+00B0 and U+00B1; this font keeps them at 127 and 128.
    EXPECT_EQ(font->glyphFor(0x00B0), font->glyph(127));
    EXPECT_EQ(font->glyphFor(0x00B1), font->glyph(128));
    EXPECT_EQ(font->glyphFor(0x4E2D), nullptr);
}

TEST(ShapeFont, HostileFilesAreRefusedOrBounded) {
    // Every prefix of every fixture: refused or read, never a crash, and
    // every glyph that is there runs to an end.
    for (const std::string& shp : {shxtest::boxFontShp(), shxtest::bigFontShp(), shxtest::unifontShp()}) {
        const std::vector<std::uint8_t> bytes = shxtest::compileShp(shp);
        for (std::size_t n = 0; n <= bytes.size(); ++n) {
            std::string error;
            const auto font = ShapeFont::parse({bytes.data(), n}, "cut.shx", &error);
            if (!font) {
                EXPECT_FALSE(error.empty());
                continue;
            }
            for (std::uint32_t code : {0x41u, 0x80u, 0xD6D0u, 0xCEC4u, 0x4E2Du}) (void)font->glyph(code);
        }
    }
    std::string error;
    EXPECT_FALSE(ShapeFont::parse({}, "empty.shx", &error));
    EXPECT_FALSE(error.empty());
    const std::string notShx = "AutoCAD-86 nonsense 1.0\r\n\x1a";
    EXPECT_FALSE(
        ShapeFont::parse({reinterpret_cast<const std::uint8_t*>(notShx.data()), notShx.size()}, "x"));

    // A subshape that calls itself, pushes without end, and a scale that
    // would overflow: each stops at its limit and marks the glyph damaged.
    struct Case {
        const char* what;
        const char* spec;
        int defbytes;
    } loops[] = {
        {"self-referencing subshape", "010,7,65,0", 4},
        {"stack overflow", "5,5,5,5,5,5,5,5,5,5,5,5,5,5,5,5,5,5,5,5,0", 21},
        {"stack underflow", "6,6,010,0", 4},
        {"scale overflow", "4,255,4,255,4,255,4,255,4,255,010,0", 12},
        {"subshape the file lacks", "7,99,010,0", 4},
    };
    for (const Case& c : loops) {
        const auto font =
            ShapeFont::parse(shxtest::compileShp("*0,4,t\n6,2,0,0\n*65," + std::to_string(c.defbytes) +
                                                 ",s\n" + c.spec + "\n"),
                             "loop.shx");
        ASSERT_TRUE(font) << c.what;
        const Glyph* g = font->glyph(65);
        ASSERT_TRUE(g) << c.what;
        EXPECT_TRUE(g->damaged) << c.what;
    }
    // A program cut off inside a command's arguments: shape 65's length in
    // the index (at offset 36) shortened to its name and "8,1".
    std::vector<std::uint8_t> cut = shxtest::compileShp("*0,4,t\n6,2,0,0\n*65,4,s\n8,(1,1),0\n");
    ASSERT_EQ(cut[36], 6);
    cut[36] = 4;
    const auto cutFont = ShapeFont::parse(cut, "cut.shx");
    ASSERT_TRUE(cutFont);
    ASSERT_TRUE(cutFont->glyph(65));
    EXPECT_TRUE(cutFont->glyph(65)->damaged);
    EXPECT_TRUE(cutFont->glyph(65)->strokes.empty());

    // A big font whose index points past the end: those records are skipped.
    std::vector<std::uint8_t> big = shxtest::compileShp(shxtest::bigFontShp());
    const std::size_t indexAt = 25 + 6 + 4;  // signature, three counts, one range
    big[indexAt + 8 * 2 + 4] = 0xFF;         // third entry's offset
    big[indexAt + 8 * 2 + 7] = 0x7F;
    const auto font = ShapeFont::parse(big, "big.shx");
    ASSERT_TRUE(font);
    EXPECT_EQ(font->skippedRecords(), 1);
}
