// Which fonts draw a text style: its shape font (or a stand-in), its big font,
// and the system family for TrueType styles and for what the shape fonts lack.
// One TextFonts per resolve; the parsed font files themselves are shared by
// the whole process.
#pragma once

#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "cad/model/Diagnostics.h"
#include "cad/model/Drawing.h"
#include "cad/text/CodepageEncoder.h"
#include "cad/text/FontFinder.h"
#include "cad/text/HersheyFont.h"
#include "cad/text/ShapeFont.h"

namespace cad::text {

// The family that stands in for SHX fonts when no stroke font is at hand,
// and draws Chinese without a big font: a Song face, as Chinese drawings
// expect. The viewer registers fontconfig substitutes for it.
inline constexpr const char* kSongFamily = "宋体";

struct FontChoice {
    std::shared_ptr<const StrokeFont> main;  // a shape font or its stand-in; null: system font
    std::shared_ptr<const ShapeFont> big;    // two-byte codes
    std::string family;  // system family: TrueType styles, and characters the strokes lack
    bool bold = false, italic = false;
    bool strokes() const { return main || big; }
};

// Loads a shape file once per process (keyed by path, size and time).
// Null with `error` set when the file cannot be read or is not a shape file.
std::shared_ptr<const ShapeFont> loadShapeFont(const std::string& path, std::string* error = nullptr);

// The Hershey face for an SHX name, from `folder`; null when not installed.
std::shared_ptr<const HersheyFont> loadStandIn(std::string_view shxName,
                                               const std::string& folder = kHersheyFolder);

class TextFonts {
public:
    TextFonts(FontFinder finder, std::string bigFontCodepage, std::string standInFolder = kHersheyFolder);

    // The fonts of a style; an MTEXT run's \f family or \F shape file
    // (`runFontIsShape`) replaces the style's main font. Also records which
    // font each style uses, and every substitution.
    const FontChoice& forStyle(const cad::TextStyle* style, std::string_view runFont = {},
                               bool runFontIsShape = false, bool bold = false, bool italic = false);

    CodepageEncoder& bigFontEncoder() { return encoder_; }

    // One record per style and font file, in first-use order.
    const std::vector<cad::FontUse>& uses() const { return uses_; }
    // Font files that could not be read, or that hold damaged glyphs.
    const std::vector<std::string>& problems() const { return problems_; }
    void noteDamagedGlyph(const StrokeFont& font);

    const FontFinder& finder() const { return finder_; }

private:
    std::shared_ptr<const ShapeFont> findShapeFont(std::string_view name, bool bigFont);
    void use(const std::string& style, const std::string& wanted, const std::string& used);
    void problem(const std::string& message);

    FontFinder finder_;
    CodepageEncoder encoder_;
    std::string standInFolder_;
    std::map<std::string, FontChoice> choices_;
    std::vector<cad::FontUse> uses_;
    std::vector<std::string> problems_;
};

// TrueType font file to the family fontconfig knows it by ("simsun.ttf" ->
// "宋体", "arial.ttf" -> "Arial"); other files give their stem.
std::string trueTypeFamily(std::string_view fontFile);

// True for names of TrueType/OpenType files.
bool isTrueTypeFile(std::string_view fontFile);

}  // namespace cad::text
