/*
 * Builds a stroke font from Hershey glyph text. parse reads one record per character from space to
 * '~' and moves the baseline to y 0 with y pointing up. It takes the ascent and descent from 'H'
 * and 'p', then addSymbols appends the glyphs that the %% codes need. hersheyStandIn maps an SHX
 * file name to a Hershey font that can be loaded in its place.
 */
#include "cad/text/HersheyFont.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "cad/Limits.h"

namespace cad::text {

namespace {

// Reads the next n characters of glyph data, skipping line breaks (long
// glyphs may wrap).
bool take(std::string_view s, std::size_t& i, std::size_t n, std::string& out) {
    // Returns false when the text ends before n characters are gathered, and parsing then stops.
    out.clear();
    while (out.size() < n && i < s.size()) {
        const char c = s[i++];
        if (c != '\n' && c != '\r') out.push_back(c);
    }
    return out.size() == n;
}

// Spaces are skipped, so " 12" reads as 12. Any other non-digit, no digits at all, or a value past
// 100000 gives -1.
int number(std::string_view s) {
    int v = 0;
    bool any = false;
    for (char c : s) {
        if (c >= '0' && c <= '9') {
            v = v * 10 + (c - '0');
            any = true;
            if (v > 100000) return -1;
        } else if (c != ' ') {
            return -1;
        }
    }
    return any ? v : -1;
}

struct RawGlyph {
    int left = 0, right = 0;
    std::vector<std::vector<std::pair<int, int>>> strokes;  // Hershey coordinates, y down
};

}  // namespace

std::shared_ptr<const HersheyFont> HersheyFont::parse(std::string_view s, std::string displayName) {
    std::vector<RawGlyph> raw;
    std::size_t i = 0;
    std::string head, data;
    // At most 96 records are read, and at least 95 are needed, one for each code from 32 to 126.
    while (raw.size() < 96) {
        while (i < s.size() && (s[i] == '\n' || s[i] == '\r')) ++i;
        if (i >= s.size() || !take(s, i, 8, head)) break;
        // Only the last three columns of the head are used, as the pair count. The count includes
        // the leading left/right pair, so a count of at least 1 guarantees that data[0] and
        // data[1] exist.
        const int count = number(std::string_view(head).substr(5, 3));
        if (count < 1 || !take(s, i, std::size_t(count) * 2, data)) break;
        RawGlyph g;
        // Coordinates are letters offset from 'R', so 'F' is -12 and 'X' is 6.
        g.left = data[0] - 'R';
        g.right = data[1] - 'R';
        bool penUp = true;
        for (std::size_t k = 2; k + 1 < data.size(); k += 2) {
            if (data[k] == ' ' && data[k + 1] == 'R') {
                penUp = true;
                continue;
            }
            if (penUp) g.strokes.emplace_back();
            penUp = false;
            g.strokes.back().emplace_back(data[k] - 'R', data[k + 1] - 'R');
        }
        raw.push_back(std::move(g));
    }
    if (raw.size() < 95) return nullptr;

    std::shared_ptr<HersheyFont> f(new HersheyFont());
    f->name_ = std::move(displayName);
    // Baseline and capital height from 'H', descent from 'p'.
    auto yRange = [&](char c, int& lo, int& hi) {
        lo = 1000;
        hi = -1000;
        for (const auto& st : raw[std::size_t(c - 32)].strokes)
            for (const auto& [x, y] : st) {
                lo = std::min(lo, y);
                hi = std::max(hi, y);
            }
        return lo <= hi;
    };
    int top = 0, base = 0;
    // In y-down space the smallest y of 'H' is its top and the largest is its baseline. For
    // example, top -12 and base 9 give above_ 21.
    if (!yRange('H', top, base) || base <= top) return nullptr;
    int plo = 0, phi = 0;
    f->above_ = base - top;
    // With base 9, a 'p' reaching y 16 gives below_ 7; without a descending 'p', below_ is a third
    // of the ascent.
    f->below_ = yRange('p', plo, phi) && phi > base ? phi - base : f->above_ / 3;
    for (std::size_t k = 0; k < 95; ++k) {
        const RawGlyph& r = raw[k];
        Glyph g;
        for (const auto& st : r.strokes) {
            if (st.size() < 2) continue;
            std::vector<GlyphPoint> pts;
            // x is measured from the left edge and y is flipped about the baseline, so with left
            // -12 the point (-12, 9) lands at (0, 0).
            for (const auto& [x, y] : st) pts.push_back({double(x - r.left), double(base - y)});
            g.strokes.push_back(std::move(pts));
        }
        g.advance = {double(r.right - r.left), 0};
        f->glyphs_.emplace(char32_t(32 + k), std::move(g));
    }
    f->addSymbols();
    return f;
}

void HersheyFont::addSymbols() {
    const double a = above_;
    auto circle = [](double cx, double cy, double r) {
        std::vector<GlyphPoint> c;
        // Takes 25 points from 0 to 2π, and the last equals the first, so the ring closes.
        for (int k = 0; k <= 24; ++k) {
            const double t = k * 3.14159265358979323846 / 12;
            c.push_back({cx + r * std::cos(t), cy + r * std::sin(t)});
        }
        return c;
    };
    // The three symbols of %%d, %%p and %%c, drawn here in the font's
    // proportions (the Hershey files stop at '~').
    Glyph degree;
    degree.strokes.push_back(circle(0.3 * a, 0.82 * a, 0.16 * a));
    degree.advance = {0.6 * a, 0};
    glyphs_.emplace(0x00B0, std::move(degree));

    Glyph plusMinus;
    const double w = 0.9 * a;
    plusMinus.strokes.push_back({{w / 2, 0.3 * a}, {w / 2, 1.0 * a}});
    plusMinus.strokes.push_back({{0.1 * w, 0.65 * a}, {0.9 * w, 0.65 * a}});
    plusMinus.strokes.push_back({{0.1 * w, 0.05 * a}, {0.9 * w, 0.05 * a}});
    plusMinus.advance = {w, 0};
    glyphs_.emplace(0x00B1, std::move(plusMinus));

    // The diameter sign is the font's own 'O' with a slash from below the baseline to above the
    // cap height, stored at U+2205 and U+00D8. A font without 'O' gets no diameter sign.
    const auto o = glyphs_.find(U'O');
    if (o != glyphs_.end()) {
        Glyph diameter = o->second;
        const double ow = diameter.advance.x;
        diameter.strokes.push_back({{0.15 * ow, -0.1 * a}, {0.85 * ow, 1.1 * a}});
        glyphs_.emplace(0x2205, diameter);
        glyphs_.emplace(0x00D8, std::move(diameter));
    }
    const auto space = glyphs_.find(U' ');
    if (space != glyphs_.end()) glyphs_.emplace(0x00A0, space->second);
}

// The second argument is not used.
const Glyph* HersheyFont::glyphFor(char32_t ch, bool) const {
    const auto it = glyphs_.find(ch);
    return it == glyphs_.end() ? nullptr : &it->second;
}

HersheyChoice hersheyStandIn(std::string_view file) {
    std::string stem;
    for (char c :
         file.substr(file.find_last_of("/\\") == std::string_view::npos ? 0 : file.find_last_of("/\\") + 1))
        stem.push_back(c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c);
    if (const auto dot = stem.rfind('.'); dot != std::string::npos) stem.resize(dot);
    struct Row {
        const char* prefix;
        HersheyChoice choice;
    };
    static constexpr Row rows[] = {
        {"romand", {"rowmand", "Hershey Roman Duplex"}},
        {"romanc", {"rowmand", "Hershey Roman Duplex"}},
        {"complex", {"rowmand", "Hershey Roman Duplex"}},
        {"romant", {"rowmant", "Hershey Roman Triplex"}},
        {"scriptc", {"scriptc", "Hershey Script Complex"}},
        {"scripts", {"scripts", "Hershey Script Simplex"}},
        {"greekc", {"greekc", "Hershey Greek Complex"}},
        {"greeks", {"greeks", "Hershey Greek Simplex"}},
        {"gothice", {"gothiceng", "Hershey Gothic English"}},
        {"gothicg", {"gothicger", "Hershey Gothic German"}},
        {"gothici", {"gothicita", "Hershey Gothic Italian"}},
        {"italic", {"timesi", "Hershey Times Italic"}},
    };
    // Rows are tried in order by prefix, so "romanc.shx" gives Roman Duplex. Names that match no
    // row, such as "romans" or "txt", get Roman Simplex.
    for (const Row& r : rows)
        if (stem.starts_with(r.prefix)) return r.choice;
    return {"rowmans", "Hershey Roman Simplex"};
}

}  // namespace cad::text
