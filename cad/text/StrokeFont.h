// Single-stroke fonts: glyphs as polylines, the way CAD programs draw text in
// shape (SHX) fonts. A glyph starts at the pen's position and ends where the
// next one starts. Plain C++, no Qt.
#pragma once

#include <string>
#include <vector>

namespace cad::text {

struct GlyphPoint {
    double x = 0, y = 0;
};

struct Glyph {
    std::vector<std::vector<GlyphPoint>> strokes;  // font units, y up, from the glyph's start
    GlyphPoint advance;                            // pen position at the end
    bool damaged = false;                          // the program ended early or broke a limit
};

// A font whose glyphs are strokes: a compiled shape file or a stand-in.
class StrokeFont {
public:
    virtual ~StrokeFont() = default;

    // Glyph of a character, or null when the font has none. `vertical` asks
    // for the glyph as set in vertical text (fonts that know both ways).
    virtual const Glyph* glyphFor(char32_t ch, bool vertical = false) const = 0;

    // Font units from the baseline to the top of capitals, and below it to
    // the bottom of descenders. A text height H draws at H / above().
    virtual double above() const = 0;
    virtual double below() const = 0;

    // True when the font's glyphs carry their own vertical layout.
    virtual bool dualOrientation() const { return false; }

    // Name for messages: the file name, or the stand-in's name.
    virtual const std::string& displayName() const = 0;
};

}  // namespace cad::text
