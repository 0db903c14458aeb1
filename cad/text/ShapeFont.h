// Compiled shape files (.shx): plain shape files and text fonts ("shapes 1.0"
// and "1.1"), Unicode fonts ("unifont 1.0") and big fonts for two-byte codes
// ("bigfont 1.0"). The file is hostile: every count, length and offset is
// checked, and running a shape's program is bounded (cad/Limits.h).
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "cad/text/StrokeFont.h"

namespace cad::text {

enum class ShapeFileKind : std::uint8_t { Shapes, Unifont, BigFont };

class ShapeFont : public StrokeFont {
public:
    // Reads a shape file's bytes. Null, with a reason in `error`, when they
    // are not one. Records that do not fit the file are left out and counted
    // in skippedRecords().
    static std::shared_ptr<const ShapeFont> parse(std::span<const std::uint8_t> bytes,
                                                  std::string displayName = {}, std::string* error = nullptr);

    ShapeFileKind kind() const { return kind_; }
    const std::string& fontName() const { return fontName_; }  // the name the font gives itself
    const std::string& displayName() const override { return displayName_; }

    // A text font carries its metrics in shape 0 (or the unifont header); a
    // plain shape file does not, and only serves SHAPE entities and linetypes.
    bool isTextFont() const { return hasInfo_; }
    double above() const override { return above_; }
    double below() const override { return below_; }
    bool dualOrientation() const override { return modes_ == 2; }
    // Extended big fonts scale their subshapes into a cell of this width.
    bool extendedBigFont() const { return extended_; }
    int cellWidth() const { return cellWidth_; }
    bool unicodeEncoding() const { return encoding_ == 0; }

    // Big fonts: the lead bytes that start a two-byte code.
    bool isLeadByte(std::uint8_t b) const;
    const std::vector<std::pair<std::uint16_t, std::uint16_t>>& escapeRanges() const { return ranges_; }

    bool has(std::uint32_t shapeNumber) const { return index_.count(shapeNumber) != 0; }
    // The number of the shape with this name (as SHAPE entities of DXF name
    // them, case-insensitively); 0 when there is none.
    std::uint32_t numberOf(std::string_view name) const;
    std::size_t shapeCount() const { return index_.size(); }
    int skippedRecords() const { return skipped_; }

    // The glyph of a shape number, run once and kept. Null when the file has
    // no such shape.
    const Glyph* glyph(std::uint32_t shapeNumber, bool vertical = false) const;

    // By character: Unicode code points in a unifont; in a plain font, codes
    // below 256 are shape numbers, and the degree, plus-minus and diameter
    // signs also look at the shapes the format reserves for them. Big fonts
    // answer only through glyph() with their two-byte codes.
    const Glyph* glyphFor(char32_t ch, bool vertical = false) const override;

    // The bytes of a shape's program (after its name); empty when absent.
    std::span<const std::uint8_t> program(std::uint32_t shapeNumber) const;

private:
    ShapeFont() = default;
    bool parseShapes(std::string* error);
    bool parseUnifont(std::string* error);
    bool parseBigFont(std::string* error);
    void addRecord(std::uint32_t number, std::size_t offset, std::size_t length);
    void readInfo(std::span<const std::uint8_t> info, bool unifont);

    struct Entry {
        std::uint32_t offset = 0, length = 0;  // of the program, in bytes_
    };

    ShapeFileKind kind_ = ShapeFileKind::Shapes;
    std::vector<std::uint8_t> bytes_;
    std::unordered_map<std::uint32_t, Entry> index_;
    std::unordered_map<std::string, std::uint32_t> numbers_;  // upper-case name -> number
    std::vector<std::pair<std::uint16_t, std::uint16_t>> ranges_;
    std::string fontName_, displayName_;
    double above_ = 0, below_ = 0;
    int modes_ = 0;
    int encoding_ = 0;  // unifont: 0 Unicode, 1 packed multibyte, 2 shape file
    bool hasInfo_ = false;
    bool extended_ = false;
    int cellWidth_ = 0;
    int skipped_ = 0;

    mutable std::mutex cacheMutex_;
    mutable std::unordered_map<std::uint64_t, std::unique_ptr<Glyph>> cache_;
};

// Runs one shape's program into strokes. Exposed for the tests; glyph()
// is the cached way in.
Glyph runShapeProgram(const ShapeFont& font, std::uint32_t shapeNumber, bool vertical);

}  // namespace cad::text
