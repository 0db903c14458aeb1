// The Hershey fonts (Debian package hershey-fonts-data): single-stroke fonts
// that stand in for SHX fonts the user does not have, so text keeps the thin
// look and about the widths of the original. Read from the package's .jhf
// files: one glyph per line for the characters 32..126, each a bounds pair
// and pen moves, coordinates as letters relative to 'R', " R" lifting the pen.
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>

#include "cad/text/StrokeFont.h"

namespace cad::text {

// Where the package puts its files.
inline constexpr const char* kHersheyFolder = "/usr/share/hershey-fonts";

class HersheyFont : public StrokeFont {
public:
    // Parses the text of a .jhf file; null when it holds no usable glyph.
    static std::shared_ptr<const HersheyFont> parse(std::string_view jhf, std::string displayName);

    const Glyph* glyphFor(char32_t ch, bool vertical = false) const override;
    double above() const override { return above_; }
    double below() const override { return below_; }
    const std::string& displayName() const override { return name_; }

private:
    HersheyFont() = default;
    void addSymbols();

    std::unordered_map<char32_t, Glyph> glyphs_;
    double above_ = 21, below_ = 7;
    std::string name_;
};

// The stand-in for an SHX font file name: the Hershey face that looks most
// like it ("romand.shx" -> duplex, "scriptc" -> script complex, anything
// else -> Roman simplex). Gives the .jhf file's stem and a display name.
struct HersheyChoice {
    const char* stem;
    const char* displayName;
};
HersheyChoice hersheyStandIn(std::string_view shxFileName);

}  // namespace cad::text
