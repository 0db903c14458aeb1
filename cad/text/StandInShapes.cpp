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

// Shape codes: 1 pen down, 2 pen up, 8 one (dx, dy) move, 12 bulge arc (dx,
// dy, bulge of -127..127, negative clockwise). Every shape spans x 0..2 along
// the line and y -1..1 across it: the linetypes that use them leave a gap of
// twice the shape's scale where a shape goes.
constexpr std::uint8_t kUp = 2, kDown = 1, kMove = 8, kBulge = 12;
constexpr std::uint8_t neg(int v) {
    return static_cast<std::uint8_t>(v & 0xFF);
}

std::vector<ShapeDef> linetypeShapes() {
    // clang-format off
    return {
        // A track tie across the line.
        {130, "TRACK1", {kUp, kMove, 0, neg(-1), kDown, kMove, 0, 2, kUp, kMove, 0, neg(-1), 0}},
        // One zig of a zigzag: up and down again; the linetype turns every
        // second one over.
        {131, "ZIG", {kMove, 1, 1, kMove, 1, neg(-1), 0}},
        // A square.
        {132, "BOX", {kUp, kMove, 0, neg(-1),
                      kDown, kMove, 2, 0, kMove, 0, 2, kMove, neg(-2), 0, kMove, 0, neg(-2),
                      kUp, kMove, 0, 1, 0}},
        // A circle: two half circles.
        {133, "CIRC1", {kBulge, 2, 0, 127, kBulge, neg(-2), 0, 127, 0}},
        // A bat wing of insulation batting: up, over an arch, down; the
        // linetype hangs every second one the other way.
        {134, "BAT", {kUp, kMove, 0, neg(-1),
                      kDown, kMove, 0, 1, kBulge, 2, 0, neg(-127), kMove, 0, neg(-1), 0}},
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
