#pragma once
// Text placement: font choice, widths and line layout of TEXT and MTEXT.
// Text in shape fonts (or their stroke stand-ins) is measured exactly from
// its glyphs; TrueType text is estimated from character classes, so that this
// step needs no font engine, and the draw step measures it with the real font.

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "cad/model/Drawing.h"
#include "cad/render/Primitives.h"
#include "cad/text/TextFonts.h"

namespace cad::render {

// One piece of placed text, in the entity's frame (OCS for TEXT and ATTRIB,
// world for MTEXT).
struct LaidRun {
    TextRun run;
    // The fonts of the run; when they draw strokes, the resolve step turns
    // the run into polylines, else it stays a text primitive.
    const text::FontChoice* fonts = nullptr;
    std::vector<std::uint8_t> decorations;  // per code point: text::kUnderline...
    double tracking = 1;
    bool vertical = false;
    bool strokes() const { return fonts && fonts->strokes(); }
};

struct TextLayout {
    std::vector<LaidRun> runs;
    std::vector<std::array<Vec2, 2>> lines;  // fraction bars and the like, same frame
};

// Estimated advance of `utf8` at cap height `height` in a system font.
double estimateTextWidth(std::string_view utf8, double height, double widthFactor = 1);

// Advance of a run as it will be drawn: exact for stroke fonts.
double runWidth(std::string_view utf8, const text::FontChoice* fonts, text::CodepageEncoder& encoder,
                double height, double widthFactor, double tracking = 1);

// TEXT, ATTRIB and ATTDEF in their own plane. `defaultHeight` applies when
// neither entity nor style fix one. `shown` replaces the entity's text (an
// ATTDEF shows its tag).
TextLayout layoutText(const cad::Text& text, const cad::TextStyle* style, double defaultHeight,
                      text::TextFonts& fonts, const std::string* shown = nullptr);

// MTEXT: runs in world coordinates, wrapped at the reference (or column)
// width, aligned by paragraph and attachment, flowed into columns.
TextLayout layoutMText(const cad::MText& mtext, const cad::TextStyle* style, double defaultHeight,
                       text::TextFonts& fonts);

// Unicode code points of a UTF-8 string; bad bytes become U+FFFD.
std::u32string decodeUtf8(std::string_view s);

}  // namespace cad::render
