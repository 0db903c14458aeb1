// Sets a line of text in a style's stroke fonts: glyphs of the main font,
// two-byte codes from the big font, and what neither has left for the
// system family (Chinese without a big font is drawn with the Song face).
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "cad/text/TextFonts.h"

namespace cad::text {

// Decoration bits per character (TEXT's %%u and %%o, MTEXT's \L \O \K).
enum : std::uint8_t { kUnderline = 1, kOverline = 2, kStrike = 4 };

struct SetOptions {
    double height = 1;  // capital height, drawing units
    double widthFactor = 1;
    double oblique = 0;   // radians, slant to the right
    double tracking = 1;  // factor on each advance (MTEXT \T)
    bool vertical = false;
};

// A line set in the line's own frame: x along the baseline, y up, drawing
// units, origin at the start of the baseline (vertical text: at the top
// centre of the first character, running down).
struct SetText {
    struct Fallback {
        std::string text;  // UTF-8
        double x = 0, y = 0, width = 0;
    };
    std::vector<std::vector<GlyphPoint>> strokes;
    std::vector<Fallback> fallbacks;  // for FontChoice::family
    double width = 0;                 // advance of the line
    double depth = 0;                 // vertical text: how far it runs down
    bool damaged = false;             // a glyph's program was damaged
};

SetText setText(std::u32string_view text, const FontChoice& fonts, CodepageEncoder& bigEncoder,
                const SetOptions& options, std::span<const std::uint8_t> decorations = {});

// Advance of a line without setting it (MTEXT wrapping, alignment).
double measureText(std::u32string_view text, const FontChoice& fonts, CodepageEncoder& bigEncoder,
                   const SetOptions& options);

// Code points of UTF-8; bad bytes become U+FFFD.
std::u32string utf8ToCodePoints(std::string_view s);

// Wide (CJK) characters: one text height wide, and where lines may break.
bool isWideChar(char32_t c);

}  // namespace cad::text
