// Finding fonts, choosing them per style with stand-ins, and setting text.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>

#include "cad/text/StrokeText.h"
#include "cad/text/TextFonts.h"
#include "tests/text/ShapeCompiler.h"
#include "tests/text/ShxFixtures.h"
#include "tests/text/TempFolder.h"

using namespace cad::text;
namespace fs = std::filesystem;

namespace {

cad::TextStyle shxStyle(const std::string& name, const std::string& font, const std::string& big = {}) {
    cad::TextStyle s;
    s.name = name;
    s.fontFile = font;
    s.bigFontFile = big;
    return s;
}

bool hersheyInstalled() {
    return fs::exists(std::string(kHersheyFolder) + "/rowmans.jhf");
}

}  // namespace

TEST(FontFinder, NamesAreMatchedWithoutCaseInFolderOrder) {
    shxtest::TempFolder a, b;
    fs::create_directories(a / "Fonts");
    shxtest::writeFile(a / "Fonts/GBCBIG.SHX", "x");
    shxtest::writeFile(b / "txt.shx", "x");
    shxtest::writeFile(a / "txt.SHX", "x");
    shxtest::writeFile(b / "notes.txt", "x");
    const FontFinder finder({a.path(), a / "Fonts", b.path()});
    EXPECT_EQ(finder.find("txt"), a / "txt.SHX");  // the first folder wins
    EXPECT_EQ(finder.find("TXT.shx"), a / "txt.SHX");
    EXPECT_EQ(finder.find("gbcbig.shx"), a / "Fonts/GBCBIG.SHX");
    EXPECT_EQ(finder.find("C:\\Program Files\\CAD\\Fonts\\GbcBig.shx"), a / "Fonts/GBCBIG.SHX");
    EXPECT_EQ(finder.find("notes.txt"), "");  // only font files are considered
    EXPECT_EQ(finder.find("missing.shx"), "");
    EXPECT_EQ(finder.find(""), "");

    shxtest::OwnDataHome home;
    const auto folders = FontFinder::standardFolders("/opt/plendor", "/drawings/site/plan.dwg");
    ASSERT_EQ(folders.size(), 4u);
    EXPECT_EQ(folders[0], "/opt/plendor");
    EXPECT_EQ(folders[1], "/opt/plendor/Fonts");
    EXPECT_EQ(folders[2], "/drawings/site");
    EXPECT_EQ(folders[3], home.fontsFolder());
}

TEST(TextFonts, StylesGetTheirFilesOrStandInsAndSayWhich) {
    shxtest::OwnDataHome home;
    shxtest::TempFolder fonts;
    shxtest::writeFile(fonts / "BOXES.SHX", shxtest::compileShp(shxtest::boxFontShp()));
    shxtest::writeFile(fonts / "testbig.shx", shxtest::compileShp(shxtest::bigFontShp()));
    shxtest::writeFile(fonts / "broken.shx", std::string_view("AutoCAD-86 shapes 1.0\r\n\x1a\x01"));
    TextFonts tf(FontFinder({fonts.path()}), "GBK");

    const cad::TextStyle both = shxStyle("Notes", "boxes", "TESTBIG.SHX");
    const FontChoice& c = tf.forStyle(&both);
    ASSERT_TRUE(c.main);
    ASSERT_TRUE(c.big);
    EXPECT_EQ(c.big->kind(), ShapeFileKind::BigFont);
    EXPECT_EQ(&tf.forStyle(&both), &c);  // asked once per style

    const cad::TextStyle missing = shxStyle("Dims", "romand.shx", "gbcbig.shx");
    const FontChoice& m = tf.forStyle(&missing);
    EXPECT_FALSE(m.big);
    EXPECT_EQ(m.family, kSongFamily);
    if (hersheyInstalled()) {
        ASSERT_TRUE(m.main);
        EXPECT_EQ(m.main->displayName(), "Hershey Roman Duplex");
    }

    const cad::TextStyle broken = shxStyle("Broken", "broken.shx");
    (void)tf.forStyle(&broken);

    cad::TextStyle tt;
    tt.name = "Title";
    tt.fontFile = "simhei.ttf";
    const FontChoice& t = tf.forStyle(&tt);
    EXPECT_FALSE(t.strokes());
    EXPECT_EQ(t.family, "黑体");

    const std::string standIn = hersheyInstalled() ? "Hershey Roman Duplex" : kSongFamily;
    const std::vector<cad::FontUse> want = {
        {"Notes", "boxes.shx", "boxes.shx"},
        {"Notes", "TESTBIG.SHX", "TESTBIG.SHX"},
        {"Dims", "romand.shx", standIn},
        {"Dims", "gbcbig.shx", kSongFamily},
        {"Broken", "broken.shx", hersheyInstalled() ? "Hershey Roman Simplex" : kSongFamily},
        {"Title", "黑体", "黑体"},
    };
    ASSERT_EQ(tf.uses().size(), want.size());
    for (std::size_t i = 0; i < want.size(); ++i) {
        EXPECT_EQ(tf.uses()[i].style, want[i].style) << i;
        EXPECT_EQ(tf.uses()[i].wanted, want[i].wanted) << i;
        EXPECT_EQ(tf.uses()[i].used, want[i].used) << i;
    }
    ASSERT_EQ(tf.problems().size(), 1u);
    EXPECT_EQ(tf.problems()[0], "字体文件无法读取：broken.shx");

    // Without the stand-in package, a missing shape font falls back to the
    // Song face for the whole text.
    TextFonts bare(FontFinder({fonts.path()}), "GBK", "/nonexistent");
    const cad::TextStyle txt = shxStyle("Standard", "txt");
    const FontChoice& song = bare.forStyle(&txt);
    EXPECT_FALSE(song.strokes());
    EXPECT_EQ(song.family, kSongFamily);
    ASSERT_EQ(bare.uses().size(), 1u);
    EXPECT_EQ(bare.uses()[0].used, kSongFamily);
}

TEST(HersheyFont, StandInsHaveAsciiAndTheThreeSymbols) {
    if (!hersheyInstalled()) GTEST_SKIP() << "hershey-fonts-data is not installed";
    EXPECT_STREQ(hersheyStandIn("TXT.SHX").stem, "rowmans");
    EXPECT_STREQ(hersheyStandIn("C:\\fonts\\romand.shx").stem, "rowmand");
    EXPECT_STREQ(hersheyStandIn("scriptc").stem, "scriptc");
    const auto f = loadStandIn("simplex.shx");
    ASSERT_TRUE(f);
    EXPECT_EQ(f->above(), 21);  // Hershey capitals span 21 units
    EXPECT_GT(f->below(), 0);
    for (char32_t c = 32; c < 127; ++c) EXPECT_TRUE(f->glyphFor(c)) << int(c);
    for (char32_t c : {U'\u00B0', U'\u00B1', U'\u00D8', U'\u2205'}) EXPECT_TRUE(f->glyphFor(c)) << int(c);
    EXPECT_FALSE(f->glyphFor(U'中'));
    // 'H' stands on the baseline and reaches the capital height.
    double lo = 1e9, hi = -1e9;
    for (const auto& st : f->glyphFor(U'H')->strokes)
        for (const auto& p : st) lo = std::min(lo, p.y), hi = std::max(hi, p.y);
    EXPECT_EQ(lo, 0);
    EXPECT_EQ(hi, 21);
    // Parsing garbage gives no font.
    EXPECT_FALSE(HersheyFont::parse("not a font", "x"));
}

TEST(StrokeText, BigFontMainFontAndSystemFontShareOneLine) {
    shxtest::OwnDataHome home;
    shxtest::TempFolder fonts;
    shxtest::writeFile(fonts / "boxes.shx", shxtest::compileShp(shxtest::boxFontShp()));
    shxtest::writeFile(fonts / "testbig.shx", shxtest::compileShp(shxtest::bigFontShp()));
    TextFonts tf(FontFinder({fonts.path()}), "GBK");
    const cad::TextStyle s = shxStyle("S", "boxes.shx", "testbig.shx");
    const FontChoice& fc = tf.forStyle(&s);
    SetOptions o;
    o.height = 12;  // boxes: 6 units -> x2; big font: 8 units -> x1.5

    // "A中B日": a box, 中 from the big font, a box, and 日 which neither
    // font has: it is left to the Song face, one height wide.
    const SetText set = setText(U"A中B日", fc, tf.bigFontEncoder(), o);
    EXPECT_DOUBLE_EQ(set.width, 12 + 12 + 12 + 12);
    ASSERT_EQ(set.fallbacks.size(), 1u);
    EXPECT_EQ(set.fallbacks[0].text, "日");
    EXPECT_DOUBLE_EQ(set.fallbacks[0].x, 36);
    EXPECT_DOUBLE_EQ(set.fallbacks[0].width, 12);
    // Strokes: box, the two of 中, box.
    ASSERT_EQ(set.strokes.size(), 4u);
    EXPECT_DOUBLE_EQ(set.strokes[1][0].x, 12 + 1 * 1.5);  // 中's box starts at (1,2)
    EXPECT_DOUBLE_EQ(set.strokes[1][0].y, 2 * 1.5);
    EXPECT_DOUBLE_EQ(set.strokes[2][1].y, 8 * 1.5);  // its stem reaches the full height
    EXPECT_DOUBLE_EQ(measureText(U"A中B日", fc, tf.bigFontEncoder(), o), set.width);

    // Width factor stretches x only; oblique slants by y.
    o.widthFactor = 0.5;
    o.oblique = std::atan(0.25);
    const SetText narrow = setText(U"A", fc, tf.bigFontEncoder(), o);
    EXPECT_DOUBLE_EQ(narrow.width, 6);
    // The box's top-left corner (0,4) in font units: y 8, x 0 + 8 * 0.25.
    EXPECT_NEAR(narrow.strokes[0][1].x, 2, 1e-12);
    EXPECT_NEAR(narrow.strokes[0][1].y, 8, 1e-12);

    // %%u marks: one underline under the marked characters only.
    o = SetOptions{};
    o.height = 6;
    const std::vector<std::uint8_t> deco = {0, kUnderline, kUnderline, 0};
    const SetText under = setText(U"AAAA", fc, tf.bigFontEncoder(), o, deco);
    ASSERT_EQ(under.strokes.size(), 5u);
    const auto& line = under.strokes.back();
    EXPECT_DOUBLE_EQ(line[0].x, 6);
    EXPECT_DOUBLE_EQ(line[1].x, 18);
    EXPECT_LT(line[0].y, 0);

    // Vertical: the font's own vertical commands stack the glyphs downwards.
    o.vertical = true;
    const SetText column = setText(U"AA", fc, tf.bigFontEncoder(), o);
    ASSERT_EQ(column.strokes.size(), 2u);
    EXPECT_DOUBLE_EQ(column.strokes[0][0].x, -3);
    EXPECT_DOUBLE_EQ(column.strokes[0][0].y, -6);
    EXPECT_DOUBLE_EQ(column.strokes[1][0].y, -14);
    EXPECT_DOUBLE_EQ(column.depth, 16);
}
