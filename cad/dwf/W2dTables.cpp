/*
 * Builds the W2D format's fixed tables once, on first use, as function-local statics: the
 * 256-entry default colour map, and one list of predefined line patterns in which a pattern's
 * position is its id. The three pattern functions share that list, so an id, its name and its
 * lengths always refer to the same entry, and an out-of-range id falls back to entry 0, which has
 * no name and no lengths.
 */
#include "cad/dwf/W2dTables.h"

#include <cctype>

namespace cad::dwf {

namespace {

// Packs the components as 0xAARRGGBB with alpha fixed at 0xFF, e.g. rgb(128, 0, 0) is 0xFF800000;
// a component above 255 would spill into its neighbour.
constexpr W2dColor rgb(std::uint32_t r, std::uint32_t g, std::uint32_t b) {
    return 0xFF000000u | r << 16 | g << 8 | b;
}

}  // namespace

const std::array<W2dColor, 256>& defaultColorMap() {
    // The lambda runs on the first call only, and later calls get the same array. Slots 0-9 hold
    // fixed colours, 10-225 the cube, 226-245 the greys and 246-255 fixed colours, so all 256 are
    // written.
    static const std::array<W2dColor, 256> map = [] {
        std::array<W2dColor, 256> m{};
        // Sixteen window-system colours, a 6x6x6 cube, a grey ramp and the
        // primaries: the layout the format documents for its default map.
        const W2dColor first[10] = {
            rgb(0, 0, 0),     rgb(128, 0, 0),   rgb(0, 128, 0),     rgb(128, 128, 0),   rgb(0, 0, 128),
            rgb(128, 0, 128), rgb(0, 128, 128), rgb(192, 192, 192), rgb(192, 220, 192), rgb(166, 202, 240)};
        for (int i = 0; i < 10; ++i) m[std::size_t(i)] = first[i];
        const std::uint32_t step[6] = {0, 51, 102, 153, 204, 255};
        // The cube index is 10 + 36r + 6g + b; for example r=1, g=2, b=3 lands at index 61 with
        // rgb(51, 102, 153).
        for (int r = 0; r < 6; ++r)
            for (int g = 0; g < 6; ++g)
                for (int b = 0; b < 6; ++b)
                    m[std::size_t(10 + r * 36 + g * 6 + b)] = rgb(step[r], step[g], step[b]);
        const std::uint32_t grey[20] = {0,   13,  26,  40,  53,  67,  80,  93,  107, 120,
                                        134, 147, 161, 174, 187, 201, 214, 228, 241, 255};
        for (int i = 0; i < 20; ++i) m[std::size_t(226 + i)] = rgb(grey[i], grey[i], grey[i]);
        const W2dColor last[10] = {
            rgb(255, 251, 240), rgb(160, 160, 164), rgb(128, 128, 128), rgb(255, 0, 0),   rgb(0, 255, 0),
            rgb(255, 255, 0),   rgb(0, 0, 255),     rgb(255, 0, 255),   rgb(0, 255, 255), rgb(255, 255, 255)};
        for (int i = 0; i < 10; ++i) m[std::size_t(246 + i)] = last[i];
        return m;
    }();
    return map;
}

namespace {

// Lengths on paper in millimetres: positive for a dash, negative for a gap, zero for a dot; an
// empty list draws solid.
struct Pattern {
    const char* name;
    std::vector<double> mm;
};

// Dash lengths are ours: proportions that read as the names say at plot
// scale. The ISO ones follow ISO 128 for a 0.5 mm pen.
const std::vector<Pattern>& patterns() {
    // Position in this list is the pattern id. Entry 0 is an unnamed placeholder, so ids run from
    // 1 (Solid) to 35, and inserting or reordering entries shifts every later id.
    static const std::vector<Pattern> p{
        {"", {}},
        {"Solid", {}},
        {"Dashed", {5, -2.5}},
        {"Dotted", {0, -1.5}},
        {"Dash_Dot", {5, -1.5, 0, -1.5}},
        {"Short_Dash", {2.5, -1.25}},
        {"Medium_Dash", {5, -2}},
        {"Long_Dash", {10, -2.5}},
        {"Short_Dash_X2", {5, -2.5}},
        {"Medium_Dash_X2", {10, -4}},
        {"Long_Dash_X2", {20, -5}},
        {"Medium_Long_Dash", {10, -2.5, 5, -2.5}},
        {"Medium_Dash_Short_Dash_Short_Dash", {5, -1.5, 2, -1.5, 2, -1.5}},
        {"Long_Dash_Short_Dash", {10, -1.5, 2.5, -1.5}},
        {"Long_Dash_Dot_Dot", {10, -1.5, 0, -1.5, 0, -1.5}},
        {"Long_Dash_Dot", {10, -1.5, 0, -1.5}},
        {"Medium_Dash_Dot_Short_Dash_Dot", {5, -1.5, 0, -1.5, 2, -1.5, 0, -1.5}},
        {"Sparse_Dot", {0, -5}},
        {"ISO_Dash", {6, -1.5}},
        {"ISO_Dash_Space", {6, -9}},
        {"ISO_Long_Dash_Dot", {12, -1.5, 0, -1.5}},
        {"ISO_Long_Dash_Double_Dot", {12, -1.5, 0, -1.5, 0, -1.5}},
        {"ISO_Long_Dash_Triple_Dot", {12, -1.5, 0, -1.5, 0, -1.5, 0, -1.5}},
        {"ISO_Dot", {0, -1.5}},
        {"ISO_Long_Dash_Short_Dash", {12, -1.5, 3, -1.5}},
        {"ISO_Long_Dash_Double_Short_Dash", {12, -1.5, 3, -1.5, 3, -1.5}},
        {"ISO_Dash_Dot", {6, -1.5, 0, -1.5}},
        {"ISO_Double_Dash_Dot", {6, -1.5, 6, -1.5, 0, -1.5}},
        {"ISO_Dash_Double_Dot", {6, -1.5, 0, -1.5, 0, -1.5}},
        {"ISO_Double_Dash_Double_Dot", {6, -1.5, 6, -1.5, 0, -1.5, 0, -1.5}},
        {"ISO_Dash_Triple_Dot", {6, -1.5, 0, -1.5, 0, -1.5, 0, -1.5}},
        {"ISO_Double_Dash_Triple_Dot", {6, -1.5, 6, -1.5, 0, -1.5, 0, -1.5, 0, -1.5}},
        // Decorated lines carry symbols along them; drawn plain.
        {"Decorated_Tracks", {}},
        {"Decorated_Wide_Tracks", {}},
        {"Decorated_Circle_Fence", {}},
        {"Decorated_Square_Fence", {}},
    };
    return p;
}

// The cast to unsigned char keeps bytes above 127 from reaching tolower as negative values, which
// it does not accept.
bool equalsNoCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i])))
            return false;
    return true;
}

}  // namespace

std::string_view linePatternName(int id) {
    if (id <= 0 || id >= int(patterns().size())) return {};
    return patterns()[std::size_t(id)].name;
}

int linePatternId(std::string_view name) {
    // Starts at 1 so the placeholder is never matched; for example "dashed" gives 3. No match
    // gives 0, which the other two functions treat as unknown.
    for (std::size_t i = 1; i < patterns().size(); ++i)
        if (equalsNoCase(patterns()[i].name, name)) return int(i);
    return 0;
}

const std::vector<double>& linePatternMm(int id) {
    // Returns a reference into the static list, so it stays valid; an unknown id gets the
    // placeholder's empty list, i.e. solid.
    if (id <= 0 || id >= int(patterns().size())) return patterns()[0].mm;
    return patterns()[std::size_t(id)].mm;
}

}  // namespace cad::dwf
