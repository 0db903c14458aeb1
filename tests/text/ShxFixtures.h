// Shape descriptions of the test fonts, compiled by ShapeCompiler. Each one
// is small enough to check by hand.
#pragma once

#include <string>

namespace shxtest {

// A text font whose letters and digits are all one glyph: a 4 x 4 box in a
// 6-unit cell, capitals 6 high. It knows vertical text: there the pen starts
// at the top centre of the cell and ends 8 below it.
inline std::string boxFontShp() {
    std::string s =
        "*0,4,boxes\n"
        "6,2,2,0\n"
        "*32,3,space\n"
        "2,060,0\n"
        "*127,7,degree\n"  // a small square high up: %%d
        "2,8,(1,4),1,012,0\n"
        "*128,7,plusminus\n"
        "1,040,2,8,(2,2),0\n";
    const std::string box = "2,14,8,(-3,-6),1,044,040,04C,048,2,8,(6,0),14,8,(-3,-2),0\n";
    auto add = [&](int code) {
        s += "*" + std::to_string(code) + ",19,c" + std::to_string(code) + "\n" + box;
    };
    for (int c = '0'; c <= '9'; ++c) add(c);
    for (int c = 'A'; c <= 'Z'; ++c) add(c);
    for (int c = 'a'; c <= 'z'; ++c) add(c);
    // A narrow 'i'-like mark: advance 2, so widths differ between strings.
    s += "*46,7,period\n1,010,2,8,(1,0),0\n";
    return s;
}

// A big font with two characters at their GBK codes: 中 (D6D0) and 文
// (CEC4), 8 units high. 文 draws its dot through a subshape at 8140.
inline std::string bigFontShp() {
    return "*BIGFONT 3,1,081,0FE\n"
           "*0,4,testbig\n"
           "8,0,0,0\n"
           "*08140,11,dot\n"
           "2,8,(4,7),1,014,2,8,(-4,-8),0\n"
           "*0D6D0,22,zhong\n"
           "2,8,(1,2),1,060,044,068,04C,2,8,(3,-2),1,8,(0,8),2,8,(4,-8),0\n"
           "*0CEC4,30,wen\n"
           "7,08140,2,8,(1,6),1,060,2,8,(-5,-1),1,8,(4,-5),2,8,(-4,0),1,8,(4,5),2,8,(2,-5),0\n";
}

// A Unicode font: 'A' (a caret, advance 3), the degree sign, 中 at U+4E2D, and at U+0080 a shape
// that is only a two-byte subshape reference to U+20AC.
inline std::string unifontShp() {
    return "*UNIFONT,6,testuni\n"
           "6,2,0,0,0,0\n"
           "*00041,8,A\n"
           "1,012,01E,2,8,(1,0),0\n"
           "*000B0,4,deg\n"
           "1,010,014,0\n"
           "*04E2D,4,zhong\n"
           "1,044,080,0\n"
           "*020AC,3,euro\n"
           "1,020,0\n"
           "*00080,4,euroRef\n"
           "7,020AC,0\n";
}

}  // namespace shxtest
