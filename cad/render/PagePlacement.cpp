/*
 * Paper-size parsing, drawing-unit conversion and placement maths for printing.
 * PagePlacement::scale picks the fixed scale or fits the area into the printable area. areaOnPage
 * uses that scale to size and place the area in millimetres from the page's top-left corner.
 * pageView turns that place back into the centre and scale of a ViewTransform for a device that
 * spans the whole page.
 */
#include "cad/render/PagePlacement.h"

#include <charconv>
#include <cmath>

namespace cad::render {

namespace {

constexpr double kSmallestPaper = 10, kLargestPaper = 5000;

bool parseNumber(std::string_view s, double& out) {
    if (s.empty()) return false;
    const auto r = std::from_chars(s.data(), s.data() + s.size(), out);
    // The whole text must be a number, so "297 " or "2e" fails. Infinities and NaN are rejected.
    return r.ec == std::errc() && r.ptr == s.data() + s.size() && std::isfinite(out);
}

}  // namespace

std::optional<PaperSize> paperNamed(std::string_view name) {
    static const PaperSize kIso[] = {
        {"A0", 841, 1189}, {"A1", 594, 841}, {"A2", 420, 594}, {"A3", 297, 420}, {"A4", 210, 297},
    };
    std::string up(name);
    // Upper-cases ASCII only, so "a4" matches the ISO entry "A4".
    for (char& c : up)
        if (c >= 'a' && c <= 'z') c = char(c - 'a' + 'A');
    for (const PaperSize& p : kIso)
        if (up == p.name) return p;
    std::string_view s = name;
    // Example: "297x210mm" becomes "297x210", which splits at the x into w = 297 and h = 210. The
    // returned name keeps the original text, suffix included.
    if (s.size() > 2 && (s.substr(s.size() - 2) == "mm" || s.substr(s.size() - 2) == "MM"))
        s.remove_suffix(2);
    const std::size_t x = s.find_first_of("xX");
    if (x == std::string_view::npos) return std::nullopt;
    double w = 0, h = 0;
    if (!parseNumber(s.substr(0, x), w) || !parseNumber(s.substr(x + 1), h)) return std::nullopt;
    if (w < kSmallestPaper || h < kSmallestPaper || w > kLargestPaper || h > kLargestPaper)
        return std::nullopt;
    return PaperSize{std::string(name), w, h};
}

double millimetresPerUnit(int insUnits) {
    switch (insUnits) {
        case 1: return 25.4;                    // inch
        case 2: return 304.8;                   // foot
        case 3: return 1609344;                 // mile
        case 5: return 10;                      // centimetre
        case 6: return 1000;                    // metre
        case 7: return 1e6;                     // kilometre
        case 8: return 25.4e-6;                 // microinch
        case 9: return 0.0254;                  // mil
        case 10: return 914.4;                  // yard
        case 11: return 1e-7;                   // angstrom
        case 12: return 1e-6;                   // nanometre
        case 13: return 1e-3;                   // micron
        case 14: return 100;                    // decimetre
        case 15: return 1e4;                    // decametre
        case 16: return 1e5;                    // hectometre
        case 17: return 1e12;                   // gigametre
        case 18: return 1.495978707e14;         // astronomical unit
        case 19: return 9.4607304725808e18;     // light year
        case 20: return 3.0856775814913673e19;  // parsec
        // Code 4 (millimetres), 0 and any unknown code fall through to 1 mm per unit.
        default: return 1;                      // unitless and millimetres
    }
}

std::string unitName(int insUnits) {
    switch (insUnits) {
        case 1: return "英寸";
        case 2: return "英尺";
        case 3: return "英里";
        case 4: return "毫米";
        case 5: return "厘米";
        case 6: return "米";
        case 7: return "千米";
        case 8: return "微英寸";
        case 9: return "密耳";
        case 10: return "码";
        case 11: return "埃";
        case 12: return "纳米";
        case 13: return "微米";
        case 14: return "分米";
        case 15: return "十米";
        case 16: return "百米";
        case 17: return "吉米";
        case 18: return "天文单位";
        case 19: return "光年";
        case 20: return "秒差距";
        default: return "无单位（按毫米）";
    }
}

double PagePlacement::scale() const {
    if (mmPerUnit > 0 && std::isfinite(mmPerUnit)) return mmPerUnit;
    const double w = pageWidth - margins[0] - margins[2], h = pageHeight - margins[1] - margins[3];
    const double aw = area.width(), ah = area.height();
    // With no printable width or height left after margins, the scale falls back to 1.
    if (!(w > 0) || !(h > 0)) return 1;
    if (aw <= 0 && ah <= 0) return 1;
    if (aw <= 0) return h / ah;
    if (ah <= 0) return w / aw;
    // Example: a 210 × 297 page without margins and a 100 × 50 area give min(2.1, 5.94) = 2.1. A
    // zero-height area such as a horizontal line fits by width alone.
    return std::min(w / aw, h / ah);
}

Box2 PagePlacement::areaOnPage() const {
    const double s = scale();
    const double w = area.width() * s, h = area.height() * s;
    const double left = margins[0], top = margins[3];
    const double usableW = pageWidth - margins[0] - margins[2],
                 usableH = pageHeight - margins[1] - margins[3];
    double x0, y0;
    if (centred) {
        x0 = left + (usableW - w) / 2;
        // Continuing the example: the area is 210 × 105 mm on the page, so x0 = 0 and y0 = (297 −
        // 105) / 2 = 96.
        y0 = top + (usableH - h) / 2;
    } else {
        x0 = left;
        // Page y grows downward, so the bottom margin is measured up from the page's bottom edge.
        y0 = pageHeight - margins[1] - h;  // the lower-left corner on the printable area's
    }
    return Box2::of({x0, y0}, {x0 + w, y0 + h});
}

ViewTransform PagePlacement::pageView(double dotsPerMm) const {
    ViewTransform v(int(std::lround(pageWidth * dotsPerMm)), int(std::lround(pageHeight * dotsPerMm)));
    // Device pixels per drawing unit: millimetres per unit times dots per millimetre.
    v.setScale(scale() * dotsPerMm);
    // The page centre in drawing units, from where the area's centre lands.
    const Box2 onPage = areaOnPage();
    const Vec2 areaCentreMm = onPage.centre();
    const Vec2 fromPageCentreMm{areaCentreMm.x - pageWidth / 2, areaCentreMm.y - pageHeight / 2};
    const double s = scale();
    // Page y points down and drawing y points up, so the y offset is added. Example: an area
    // centre 10 mm above the page centre (offset −10) at scale 2 puts the page centre 5 units
    // below the area's centre.
    v.setCentre({area.centre().x - fromPageCentreMm.x / s, area.centre().y + fromPageCentreMm.y / s});
    return v;
}

}  // namespace cad::render
