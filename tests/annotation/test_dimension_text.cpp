// Measured values formatted as the dimension style says: units, precision,
// rounding, zero suppression, separators, angles, and the user's text.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "cad/annotation/DimensionText.h"

using namespace cad::annotation;

namespace {
constexpr double kPi = 3.14159265358979323846;
}

// Worked values: 12.34 rounded to 0.25 gives 12.25, and 17 rounded to 5 gives 15. zeroSuppress 8
// drops trailing zeros and 4 drops the leading zero. In units 4, 30.5 becomes 2 feet 6 1/2 inches,
// written as a stacked "\S…;" fraction unless fracFormat is 2. A zero inch part is shown only with
// zeroSuppress 1. 11.999 at two decimals rounds to 12, which is 1'.
TEST(DimensionText, LengthsFollowTheStyle) {
    struct Case {
        double value;
        std::function<void(cad::DimStyle&)> style;
        const char* expected;
    };
    const std::vector<Case> cases = {
        {12.5, [](cad::DimStyle& s) { s.decimals = 2; }, "12.50"},
        {12.5, [](cad::DimStyle& s) { s.decimals = 2, s.zeroSuppress = 8; }, "12.5"},
        {12.0, [](cad::DimStyle& s) { s.decimals = 3, s.zeroSuppress = 8; }, "12"},
        {0.5, [](cad::DimStyle& s) { s.decimals = 2, s.zeroSuppress = 4; }, ".50"},
        {-0.5, [](cad::DimStyle& s) { s.decimals = 1, s.zeroSuppress = 4; }, "-.5"},
        {12.34, [](cad::DimStyle& s) { s.decimals = 2, s.round = 0.25; }, "12.25"},
        {17, [](cad::DimStyle& s) { s.decimals = 0, s.round = 5; }, "15"},
        {3.25, [](cad::DimStyle& s) { s.decimals = 2, s.decimalSeparator = ','; }, "3,25"},
        {1234.5, [](cad::DimStyle& s) { s.decimals = 2, s.linearUnits = 1; }, "1.23E+03"},
        {2.75, [](cad::DimStyle& s) { s.decimals = 3, s.linearUnits = 5; }, "2 \\S3/4;"},
        {2.75, [](cad::DimStyle& s) { s.decimals = 3, s.linearUnits = 5, s.fracFormat = 2; }, "2 3/4"},
        {30.5, [](cad::DimStyle& s) { s.decimals = 3, s.linearUnits = 4; }, "2'-6 \\S1/2;\""},
        {24, [](cad::DimStyle& s) { s.decimals = 2, s.linearUnits = 4; }, "2'"},
        {24, [](cad::DimStyle& s) { s.decimals = 2, s.linearUnits = 4, s.zeroSuppress = 1; }, "2'-0\""},
        {30.5, [](cad::DimStyle& s) { s.decimals = 1, s.linearUnits = 3; }, "2'-6.5\""},
        {11.999, [](cad::DimStyle& s) { s.decimals = 2, s.linearUnits = 3; }, "1'"},
    };
    for (const Case& c : cases) {
        cad::DimStyle s;
        c.style(s);
        EXPECT_EQ(formatLength(c.value, s), c.expected) << c.value << " as " << c.expected;
    }
}

TEST(DimensionText, AnglesFollowTheStyle) {
    struct Case {
        double radians;
        int units, decimals, zin;
        const char* expected;
    };
    // With units 1, 30.5 degrees gives 30 degrees 30 minutes. With units 2, π/2 gives 100 grads.
    // zin 2 removes trailing zeros, as in "60%%d", and zin 1 removes the leading zero, as in
    // ".50r".
    const std::vector<Case> cases = {
        {kPi / 4, 0, 0, 0, "45%%d"},
        {kPi / 3, 0, 2, 0, "60.00%%d"},
        {kPi / 3, 0, 2, 2, "60%%d"},
        {(30.5 / 180) * kPi, 1, 2, 0, "30%%d30'"},
        {(10 + 15.0 / 60 + 30.0 / 3600) / 180 * kPi, 1, 4, 0, "10%%d15'30\""},
        {kPi / 2, 2, 1, 0, "100.0g"},
        {0.5, 3, 2, 1, ".50r"},
    };
    for (const Case& c : cases) {
        cad::DimStyle s;
        s.angUnits = c.units;
        s.angDecimals = c.decimals;
        s.angZeroSuppress = c.zin;
        EXPECT_EQ(formatAngle(c.radians, s), c.expected);
    }
}

// Empty user text yields the measurement and a single space yields no text. Each <> is replaced,
// and any other text is kept as written. A post without <> is appended, and one with <> wraps the
// value.
TEST(DimensionText, UserTextAndPost) {
    EXPECT_EQ(dimensionText("", "10"), "10");
    EXPECT_EQ(dimensionText(" ", "10"), "");
    EXPECT_EQ(dimensionText("<> TYP", "10"), "10 TYP");
    EXPECT_EQ(dimensionText("<>/<>", "10"), "10/10");
    EXPECT_EQ(dimensionText("SEE NOTE", "10"), "SEE NOTE");
    EXPECT_EQ(withPost("10", "mm"), "10mm");
    EXPECT_EQ(withPost("10", "(<>)"), "(10)");
}
