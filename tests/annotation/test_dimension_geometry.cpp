// Dimensions built from their style when the file has no block for them:
// one table of cases over the kinds, the arrowheads and the text placements,
// each checked on the parts drawn. Style values are the imperial defaults
// (arrow 0.18, offset 0.0625, extension 0.18, text 0.18, gap 0.09).
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "cad/annotation/DimensionGeometry.h"
#include "tests/annotation/PartsSummary.h"

using annotationtest::Summary;
using cad::annotation::P2;

namespace {

// Used for expected rotations and for building points on arcs.
constexpr double kPi = 3.14159265358979323846;

// Copies the arguments into defPoint through defPoint5 in that order. Any unused point stays at
// the origin.
cad::Dimension dim(int kind, cad::Vec3 p10, cad::Vec3 p13 = {}, cad::Vec3 p14 = {}, cad::Vec3 p15 = {},
                   cad::Vec3 p16 = {}) {
    cad::Dimension d;
    d.dimType = kind;
    d.defPoint = p10;
    d.defPoint2 = p13;
    d.defPoint3 = p14;
    d.defPoint4 = p15;
    d.defPoint5 = p16;
    return d;
}

// The extension origins sit at (x1,0) and (x2,0), and defPoint (x2,lineY) fixes the dimension
// line's height. For example, horizontal(0,10,5) measures 10 along y = 5.
cad::Dimension horizontal(double x1, double x2, double lineY) {
    return dim(cad::Dimension::Linear, {x2, lineY, 0}, {x1, 0, 0}, {x2, 0, 0});
}

// make builds the entity and style adjusts a default DimStyle. check then inspects the Summary of
// the parts that buildDimension returns.
struct DimCase {
    const char* name;
    std::function<cad::Dimension()> make;
    std::function<void(cad::DimStyle&)> style;
    std::function<void(const Summary&)> check;
};

void noStyleChange(cad::DimStyle&) {}

// Records a failure unless there is exactly one text. When there is none, it returns a static
// empty Text so the later checks still run on a valid reference.
const annotationtest::Text& onlyText(const Summary& s) {
    EXPECT_EQ(s.texts.size(), 1u);
    static const annotationtest::Text none{};
    return s.texts.empty() ? none : s.texts.front();
}

}  // namespace

TEST(DimensionGeometry, EachKindAndPlacementDrawsWhereTheStyleSays) {
    const std::vector<DimCase> cases = {
        {"linear, text centred in a broken line", [] { return horizontal(0, 10, 5); }, noStyleChange,
         [](const Summary& s) {
             // The extension line starts 0.0625 above its origin at y 0 and ends 0.18 past the
             // dimension line at y 5, which gives 5.18.
             EXPECT_TRUE(s.hasSeg({0, 0.0625}, {0, 5.18}));  // extension lines: offset and extension
             EXPECT_TRUE(s.hasSeg({10, 0.0625}, {10, 5.18}));
             EXPECT_TRUE(s.covers({1, 5}) && s.covers({9, 5}));
             EXPECT_FALSE(s.covers({5, 5}));  // broken around the text
             EXPECT_EQ(s.fills.size(), 2u);   // closed filled arrows at both ends
             EXPECT_GT(s.partsNear({0, 5}, 0.2), 0);
             EXPECT_GT(s.partsNear({10, 5}, 0.2), 0);
             const auto& t = onlyText(s);
             EXPECT_EQ(t.text, "10.0000");
             EXPECT_TRUE(Summary::near(t.at, {5, 5}));
             EXPECT_NEAR(t.height, 0.18, 1e-12);
         }},
        {"linear, text above an unbroken line (DIMTAD 1)", [] { return horizontal(0, 10, 5); },
         [](cad::DimStyle& st) { st.textAbove = 1; },
         [](const Summary& s) {
             EXPECT_TRUE(s.covers({5, 5}));
             // The expected y is 5 plus two 0.09 steps: the 0.09 gap and half of the 0.18 text
             // height.
             EXPECT_TRUE(Summary::near(onlyText(s).at, {5, 5 + 0.09 + 0.09}));
         }},
        {"linear, text below (DIMTAD 4), DIMSCALE 2", [] { return horizontal(0, 10, 5); },
         [](cad::DimStyle& st) {
             st.textAbove = 4;
             st.scale = 2;
         },
         [](const Summary& s) {
             // DIMSCALE 2 doubles the offset to 0.125 and the extension to 0.36, so the extension
             // line ends at 5.36.
             EXPECT_TRUE(s.hasSeg({0, 0.125}, {0, 5.36}));
             const auto& t = onlyText(s);
             // Below the line, the scaled gap of 0.18 and half the scaled height of 0.18 are both
             // subtracted from 5. The height itself doubles to 0.36.
             EXPECT_TRUE(Summary::near(t.at, {5, 5 - 0.18 - 0.18}));
             EXPECT_NEAR(t.height, 0.36, 1e-12);
         }},
        {"linear, text and arrows outside a short span", [] { return horizontal(0, 0.3, 1); }, noStyleChange,
         [](const Summary& s) {
             const auto& t = onlyText(s);
             EXPECT_EQ(t.text, "0.3000");
             // A span of 0.3 leaves no room inside, so the text sits past x = 0.3 + 2 × 0.18 =
             // 0.66, beyond the outer arrow on the far side.
             EXPECT_GT(t.at.x, 0.3 + 2 * 0.18);  // past the second arrow
             EXPECT_NEAR(t.at.y, 1, 1e-9);
             EXPECT_FALSE(s.covers({0.15, 1}));  // no line between the extension lines
             EXPECT_TRUE(s.covers({-0.3, 1}));   // stub out to the first arrow
         }},
        {"linear, user text with <> and DIMPOST",
         [] {
             auto d = horizontal(0, 10, 5);
             // The <> in the user text is replaced by the measurement after DIMPOST has been
             // applied. With one decimal, 10 becomes "10.0 mm", which gives "L=10.0 mm".
             d.text = "L=<>";
             return d;
         },
         [](cad::DimStyle& st) {
             st.post = "<> mm";
             st.decimals = 1;
         },
         [](const Summary& s) { EXPECT_EQ(onlyText(s).text, "L=10.0 mm"); }},
        {"aligned, text along the line (DIMTIH 0)",
         [] {
             // The extension origins are (0,0) and (10,10), and the line passes through (7,13).
             // The measured length is 10√2 = 14.1421. The text sits at the line's midpoint (2,8),
             // moved 0.18 along the unit normal (-1,1)/√2 and rotated 45 degrees.
             return dim(cad::Dimension::Aligned, {10 - 3, 10 + 3, 0}, {0, 0, 0}, {10, 10, 0});
         },
         [](cad::DimStyle& st) {
             st.textInsideHorizontal = false;
             st.textAbove = 1;
         },
         [](const Summary& s) {
             // The dimension line runs from (-3,3) to (7,13), 14.1421 long.
             EXPECT_TRUE(s.covers({2, 8}));
             const auto& t = onlyText(s);
             EXPECT_EQ(t.text, "14.1421");
             EXPECT_NEAR(t.rotation, kPi / 4, 1e-9);
             EXPECT_TRUE(Summary::near(t.at, P2{2, 8} + P2{-1, 1} * (0.18 / std::sqrt(2.0)), 1e-9));
         }},
        {"radius, text outside on a leader with a centre mark",
         [] {
             // The centre is at the origin and the chord point at (3,4), so the radius is 5. The
             // text lies beyond the circle on the same 4/3 slope, and the leader is checked 5%
             // past the chord point at (3.15,4.2).
             return dim(cad::Dimension::Radius, {0, 0, 0}, {}, {}, {3, 4, 0});
         },
         noStyleChange,
         [](const Summary& s) {
             const auto& t = onlyText(s);
             EXPECT_EQ(t.text, "R5.0000");
             EXPECT_GT(std::hypot(t.at.x, t.at.y), 5);  // beyond the circle
             EXPECT_NEAR(t.at.y / t.at.x, 4.0 / 3.0, 1e-9);
             EXPECT_TRUE(s.covers({3 * 1.05, 4 * 1.05}));   // the leader
             EXPECT_TRUE(s.hasSeg({-0.09, 0}, {0.09, 0}));  // centre mark
             EXPECT_EQ(s.fills.size(), 1u);
             EXPECT_GT(s.partsNear({3, 4}, 0.2), 0);
         }},
        {"diameter, text inside at the centre (DIMTIX)",
         [] {
             // The points (-5,0) and (5,0) give 10. The "%%c" prefix comes before the value.
             // Inside text breaks the line at the centre, with an arrow at each end.
             return dim(cad::Dimension::Diameter, {-5, 0, 0}, {}, {}, {5, 0, 0});
         },
         [](cad::DimStyle& st) { st.textInside = true; },
         [](const Summary& s) {
             const auto& t = onlyText(s);
             EXPECT_EQ(t.text, "%%c10.0000");
             EXPECT_TRUE(Summary::near(t.at, {0, 0}));
             EXPECT_TRUE(s.covers({-3, 0}) && s.covers({3, 0}));
             EXPECT_FALSE(s.covers({0, 0}));
             EXPECT_EQ(s.fills.size(), 2u);
         }},
        {"angular by three points, text on the arc",
         [] {
             // The arc point lies at 45 degrees with radius 5, the rays end at (10,0) and (0,10),
             // and the vertex is the origin. The 90 degree angle with zero decimals is written as
             // "90%%d".
             return dim(cad::Dimension::Angular3Point, {5 * std::cos(kPi / 4), 5 * std::sin(kPi / 4), 0},
                        {10, 0, 0}, {0, 10, 0}, {0, 0, 0});
         },
         [](cad::DimStyle& st) { st.angDecimals = 0; },
         [](const Summary& s) {
             const auto& t = onlyText(s);
             EXPECT_EQ(t.text, "90%%d");
             EXPECT_TRUE(Summary::near(t.at, {5 * std::cos(kPi / 4), 5 * std::sin(kPi / 4)}, 1e-9));
             ASSERT_EQ(s.arcs.size(), 2u);  // broken around the text
             for (const auto& a : s.arcs) {
                 EXPECT_TRUE(Summary::near(a.centre, {0, 0}));
                 EXPECT_NEAR(a.radius, 5, 1e-9);
             }
             // Extension lines run inward from the far ends of the rays.
             EXPECT_TRUE(s.hasSeg({10 - 0.0625, 0}, {5 - 0.18, 0}));
             EXPECT_TRUE(s.hasSeg({0, 10 - 0.0625}, {0, 5 - 0.18}));
         }},
        {"angular between two lines, the quadrant of the arc point",
         [] {
             // One line runs along the x axis and the other at 45 degrees, both through the
             // origin. The arc point (6,2), at about 18.4 degrees, lies inside that wedge, so the
             // 45 degree angle is measured with an arc of radius √40.
             return dim(cad::Dimension::Angular, {10, 10, 0}, {0, 0, 0}, {10, 0, 0}, {0, 0, 0}, {6, 2, 0});
         },
         [](cad::DimStyle& st) {
             st.angDecimals = 1;
             st.textAbove = 1;
         },
         [](const Summary& s) {
             EXPECT_EQ(onlyText(s).text, "45.0%%d");
             ASSERT_EQ(s.arcs.size(), 1u);
             EXPECT_NEAR(s.arcs[0].radius, std::hypot(6, 2), 1e-9);
         }},
        {"ordinate along X, text past the leader's end",
         [] {
             // With flag 64 added, the value is the feature point's x of 7. The leader runs from
             // 0.0625 above (7,3) up to (7,8), and the text continues past it, rotated 90 degrees.
             return dim(cad::Dimension::Ordinate | 64, {0, 0, 0}, {7, 3, 0}, {7, 8, 0});
         },
         noStyleChange,
         [](const Summary& s) {
             EXPECT_TRUE(s.hasSeg({7, 3.0625}, {7, 8}));
             const auto& t = onlyText(s);
             EXPECT_EQ(t.text, "7.0000");
             EXPECT_NEAR(t.at.x, 7, 1e-9);
             EXPECT_GT(t.at.y, 8);
             EXPECT_NEAR(t.rotation, kPi / 2, 1e-9);
         }},
        {"arc length, the arc symbol before the value",
         [] {
             // The definition arc has radius 5 from (5,0) to (0,5), so its length is 2.5π =
             // 7.8540. The dimension arc is drawn at radius 6 through the 45 degree point, and the
             // extension line runs from 5.0625 to 6.18.
             auto d =
                 dim(0, {6 * std::cos(kPi / 4), 6 * std::sin(kPi / 4), 0}, {5, 0, 0}, {0, 5, 0}, {0, 0, 0});
             d.type = cad::EntityType::ArcDimension;
             return d;
         },
         noStyleChange,
         [](const Summary& s) {
             EXPECT_EQ(onlyText(s).text, "\u23227.8540");
             ASSERT_EQ(s.arcs.size(), 1u);
             EXPECT_NEAR(s.arcs[0].radius, 6, 1e-9);
             EXPECT_TRUE(s.hasSeg({5 + 0.0625, 0}, {6.18, 0}));
         }},
        {"jogged radius, a zigzag to the override centre",
         [] {
             // R10 is the distance from (0,0) to (10,0). The checks at (7,0) and (2,2) confirm
             // that the jogged line reaches both the arc side and the override centre.
             auto d = dim(0, {0, 0, 0}, {5, 1, 0}, {0, 2, 0}, {10, 0, 0});
             d.type = cad::EntityType::LargeRadialDimension;
             return d;
         },
         noStyleChange,
         [](const Summary& s) {
             EXPECT_EQ(onlyText(s).text, "R10.0000");
             EXPECT_TRUE(s.covers({7, 0}));  // from the arc to the jog
             EXPECT_TRUE(s.covers({2, 2}));  // on to the override centre
             EXPECT_GT(s.partsNear({10, 0}, 0.2), 0);
         }},
    };
    for (const DimCase& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case starts from a default DimStyle, so a style change in one case never carries
        // into the next.
        cad::DimStyle st;
        c.style(st);
        c.check(Summary(cad::annotation::buildDimension(c.make(), st)));
    }
}

TEST(DimensionGeometry, ArrowheadsOfEachKindSitAtTheTips) {
    struct ArrowCase {
        const char* block;
        std::function<void(const Summary&, P2 tip)> check;
    };
    // The first arrow's tip in horizontal(0,10,5), where the dimension line meets the left
    // extension line.
    const P2 tip{0, 5};
    const std::vector<ArrowCase> cases = {
        {"", [](const Summary& s, P2 t) { EXPECT_TRUE(Summary::near(s.fills.at(0)[0], t)); }},
        {"_CLOSED",
         [](const Summary& s, P2 t) {
             // An unfilled arrow is drawn as segments 0.18 long and 0.03 to each side, which is a
             // sixth of the 0.18 size.
             EXPECT_TRUE(s.fills.empty());
             EXPECT_TRUE(s.hasSeg(t, {0.18, 5 + 0.03}));
             EXPECT_TRUE(s.hasSeg({0.18, 5 + 0.03}, {0.18, 5 - 0.03}));  // the closing side
         }},
        {"_OPEN",
         [](const Summary& s, P2 t) {
             EXPECT_TRUE(s.hasSeg({0.18, 5 + 0.03}, t));
             EXPECT_FALSE(s.hasSeg({0.18, 5 + 0.03}, {0.18, 5 - 0.03}));
         }},
        {"_DOT",
         [](const Summary& s, P2 t) {
             ASSERT_FALSE(s.fills.empty());
             // Every vertex of the dot's fill lies 0.09 from the tip, half of the 0.18 arrow size.
             for (P2 q : s.fills[0]) EXPECT_NEAR(std::hypot(q.x - t.x, q.y - t.y), 0.09, 1e-9);
         }},
        {"_OBLIQUE",
         [](const Summary& s, P2 t) {
             // The oblique tick runs 0.09 along each axis on both sides of the tip.
             EXPECT_TRUE(s.hasSeg({t.x - 0.09, t.y - 0.09}, {t.x + 0.09, t.y + 0.09}));
             EXPECT_TRUE(s.covers(t));  // ticks: the line runs on to the extension line
         }},
        {"_ARCHTICK",
         [](const Summary& s, P2 t) {
             ASSERT_EQ(s.fills.size(), 2u);
             EXPECT_TRUE(s.covers(t));
         }},
        {"_NONE", [](const Summary& s, P2) { EXPECT_TRUE(s.fills.empty()); }},
        {"MYARROW",
         [](const Summary& s, P2 t) {
             // A named arrow block is inserted once per end at the tip, scaled by the 0.18 arrow
             // size.
             ASSERT_EQ(s.inserts.size(), 2u);
             EXPECT_EQ(s.inserts[0].block, "MYARROW");
             EXPECT_TRUE(Summary::near(s.inserts[0].at, t));
             EXPECT_NEAR(s.inserts[0].scale, 0.18, 1e-12);
         }},
    };
    for (const ArrowCase& c : cases) {
        SCOPED_TRACE(std::string("DIMBLK ") + c.block);
        cad::DimStyle st;
        st.blk = c.block;
        c.check(Summary(cad::annotation::buildDimension(horizontal(0, 10, 5), st)), tip);
    }
}

TEST(DimensionGeometry, UserMovedTextStaysWhereTheUserPutIt) {
    auto d = horizontal(0, 10, 5);
    // With bit 128 set, textMid is used as the text position instead of being computed. Because
    // (14,7) lies off the dimension line, the line stays unbroken.
    d.dimType |= 128;
    d.textMid = {14, 7, 0};
    const Summary s(cad::annotation::buildDimension(d, cad::DimStyle{}));
    ASSERT_EQ(s.texts.size(), 1u);
    EXPECT_TRUE(Summary::near(s.texts[0].at, {14, 7}));
    EXPECT_TRUE(s.covers({5, 5}));  // the line is whole: the text is off it
}
