#include "cad/text/StandInShapes.h"

#include <cstdint>
#include <string>
#include <vector>

#include "cad/text/FontFinder.h"

namespace cad::text {

namespace {

struct ShapeDef {
    std::uint16_t number;
    const char* name;
    std::vector<std::uint8_t> program;  // shape specification bytes, ending in 0
};

// Shape codes: 1 pen down, 2 pen up, 3 divide lengths, 8 one (dx, dy) move,
// 12 bulge arc (dx, dy, bulge of -127..127, negative clockwise). Every shape
// works in quarter units (3,4) and spans x 0..1 along the line, centred on it,
// as linetypes place them: a scale of s and an x offset of -s end the shape
// at the pattern's point.
constexpr std::uint8_t kUp = 2, kDown = 1, kDivide = 3, kMove = 8, kBulge = 12;
constexpr std::uint8_t neg(int v) {
    return static_cast<std::uint8_t>(v & 0xFF);
}

std::vector<ShapeDef> linetypeShapes() {
    // clang-format off
    return {
        // A track tie: one unit across the line.
        {130, "TRACK1", {kDivide, 4, kUp, kMove, 0, neg(-2),
                         kDown, kMove, 0, 4,
                         kUp, kMove, 0, neg(-2), 0}},
        // One zig of a zigzag: up half a unit and down again; the linetype
        // turns every second one over.
        {131, "ZIG", {kDivide, 4, kMove, 2, 2, kMove, 2, neg(-2), 0}},
        // A square of one unit.
        {132, "BOX", {kDivide, 4, kUp, kMove, 0, neg(-2),
                      kDown, kMove, 4, 0, kMove, 0, 4, kMove, neg(-4), 0, kMove, 0, neg(-4),
                      kUp, kMove, 0, 2, 0}},
        // A circle of one unit across: two half circles.
        {133, "CIRC1", {kDivide, 4, kBulge, 4, 0, 127, kBulge, neg(-4), 0, 127, 0}},
        // A bat wing of insulation batting: up, over an arch, down; the
        // linetype hangs every second one below the line.
        {134, "BAT", {kDivide, 4, kUp, kMove, 0, neg(-4),
                      kDown, kMove, 0, 6, kBulge, 4, 0, neg(-127), kMove, 0, neg(-6), 0}},
    };
    // clang-format on
}

void put16(std::vector<std::uint8_t>& out, unsigned v) {
    out.push_back(static_cast<std::uint8_t>(v & 0xFF));
    out.push_back(static_cast<std::uint8_t>(v >> 8));
}

// The bytes of a compiled shape file ("shapes 1.0") holding `defs`.
std::vector<std::uint8_t> compile(const std::vector<ShapeDef>& defs) {
    const std::string sig = "AutoCAD-86 shapes 1.0\r\n\x1A";
    std::vector<std::uint8_t> out(sig.begin(), sig.end());
    put16(out, defs.front().number);
    put16(out, defs.back().number);
    put16(out, static_cast<unsigned>(defs.size()));
    for (const ShapeDef& d : defs) {
        put16(out, d.number);
        put16(out, static_cast<unsigned>(std::string(d.name).size() + 1 + d.program.size()));
    }
    for (const ShapeDef& d : defs) {
        for (const char* c = d.name; *c; ++c) out.push_back(static_cast<std::uint8_t>(*c));
        out.push_back(0);
        out.insert(out.end(), d.program.begin(), d.program.end());
    }
    return out;
}

}  // namespace

std::shared_ptr<const ShapeFont> standInShapeFont(std::string_view shapeFileName) {
    std::string name = lowerAscii(fontFileName(shapeFileName));
    if (name.ends_with(".shx")) name.resize(name.size() - 4);
    if (name != "ltypeshp") return nullptr;
    // Built once; the glyph cache inside is shared like any loaded font's.
    static const std::shared_ptr<const ShapeFont> font =
        ShapeFont::parse(compile(linetypeShapes()), "Plendor 线型形");
    return font;
}

}  // namespace cad::text
