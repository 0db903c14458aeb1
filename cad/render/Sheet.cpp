/*
 * Finds where a layout's paper and printable area lie in its paper space. Plot settings naming a
 * paper of usable size decide everything: their margins are reordered and their sizes swapped for
 * quarter-turn rotations. Otherwise the paper is the layout's limits, else the header's paper
 * limits, else the content extents with a border, else a fixed sheet, and in these cases the
 * printable area equals the paper.
 */
#include "cad/render/Sheet.h"

#include <cmath>
#include <utility>

namespace cad::render {

namespace {

// Accepts finite values from zero up to a million; anything else counts as absent.
bool usable(double v) {
    return std::isfinite(v) && v >= 0 && v < 1e6;
}

// Reversed or zero-width limits, and limits spanning 1e12 or more, give an empty box.
Box2 limitsBox(cad::Vec2 lo, cad::Vec2 hi) {
    if (!(hi.x > lo.x) || !(hi.y > lo.y)) return {};
    const Box2 b = Box2::of({lo.x, lo.y}, {hi.x, hi.y});
    return b.width() < 1e12 && b.height() < 1e12 ? b : Box2{};
}

}  // namespace

Sheet sheetOf(const cad::Layout& layout, const cad::Header& header, const Box2& content) {
    Sheet s;
    const cad::PlotSettings& p = layout.plot;
    if (p.hasPaper() && usable(p.paperWidth) && usable(p.paperHeight)) {
        const double k = p.mmPerUnit();
        double w = p.paperWidth, h = p.paperHeight;
        // Margins as the printer holds the paper: left, bottom, right, top.
        double m[4] = {p.marginLeft, p.marginBottom, p.marginRight, p.marginTop};
        for (double& v : m)
            if (!usable(v)) v = 0;
        // A plot turned by quarter turns sees the paper's sides in another order.
        const int turns = p.rotation & 3;
        if (turns % 2 == 1) std::swap(w, h);
        double r[4];
        // With one quarter turn the bottom margin serves as the left one: r[0] = m[1].
        for (int i = 0; i < 4; ++i) r[i] = m[(i + turns) % 4];
        const double ox = std::isfinite(p.origin.x) ? p.origin.x : 0;
        const double oy = std::isfinite(p.origin.y) ? p.origin.y : 0;
        // With a 5 mm left margin, no origin offset and k = 1, the paper starts at x = -5.
        const Vec2 lo{-(r[0] + ox) / k, -(r[1] + oy) / k};
        s.paper = Box2::of(lo, {lo.x + w / k, lo.y + h / k});
        s.printable =
            Box2::of({lo.x + r[0] / k, lo.y + r[1] / k}, {lo.x + (w - r[2]) / k, lo.y + (h - r[3]) / k});
        // Margins larger than the paper leave an empty printable box, so the whole paper is used.
        if (s.printable.empty()) s.printable = s.paper;
        s.mmPerUnit = k;
        s.fromPlotSettings = true;
        return s;
    }
    Box2 paper = limitsBox(layout.limMin, layout.limMax);
    if (paper.empty()) paper = limitsBox(header.pLimMin, header.pLimMax);
    // Limits that leave out what is drawn are not the paper.
    if (!paper.empty() && !content.empty()) {
        Box2 both = paper;
        both.add(content);
        // Limits are dropped when adding the content grows them by more than half again in either
        // direction.
        if (both.width() > paper.width() * 1.5 || both.height() > paper.height() * 1.5) paper = Box2{};
    }
    if (paper.empty() && !content.empty()) {
        // A 100 by 40 drawing gets a 5-unit border all round.
        const double border = std::max(content.width(), content.height()) * 0.05;
        paper = Box2::of({content.minX - border, content.minY - border},
                         {content.maxX + border, content.maxY + border});
    }
    if (paper.empty() || !(paper.width() > 0) || !(paper.height() > 0))
        paper = Box2::of({0, 0}, {420, 297});  // nothing to go by: an A3 sheet in millimetres
    s.paper = paper;
    s.printable = paper;
    // Measurement 0 is imperial, so one unit is an inch of 25.4 mm.
    s.mmPerUnit = header.measurement == 0 ? 25.4 : 1.0;
    return s;
}

}  // namespace cad::render
