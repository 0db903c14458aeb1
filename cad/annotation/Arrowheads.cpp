/*
 * Maps arrow block names of dimensions and leaders to stock shapes and draws each shape for a
 * given arrow size. Every shape is laid out in a unit frame at the tip, scaled by the size and
 * drawn with a continuous linetype. Names that are not stock are drawn by inserting the block. The
 * value returned tells the caller how far back from the tip to stop the line.
 */
#include "cad/annotation/Arrowheads.h"

#include <cmath>
#include <vector>

namespace cad::annotation {

namespace {

constexpr double kPi = 3.14159265358979323846;

struct KindName {
    const char* name;
    ArrowKind kind;
};

// Compared by exact equality after upper-casing, so entry order does not matter.
constexpr KindName kKinds[] = {
    {"CLOSEDFILLED", ArrowKind::ClosedFilled},
    {"CLOSEDBLANK", ArrowKind::ClosedBlank},
    {"CLOSED", ArrowKind::Closed},
    {"DOT", ArrowKind::Dot},
    {"ARCHTICK", ArrowKind::ArchTick},
    {"OBLIQUE", ArrowKind::Oblique},
    {"OPEN", ArrowKind::Open},
    {"ORIGIN", ArrowKind::Origin},
    {"ORIGIN2", ArrowKind::Origin2},
    {"OPEN90", ArrowKind::Open90},
    {"OPEN30", ArrowKind::Open30},
    {"DOTSMALL", ArrowKind::DotSmall},
    {"DOTBLANK", ArrowKind::DotBlank},
    {"SMALL", ArrowKind::DotSmallBlank},
    {"BOXBLANK", ArrowKind::BoxBlank},
    {"BOXFILLED", ArrowKind::BoxFilled},
    {"DATUMBLANK", ArrowKind::DatumBlank},
    {"DATUMFILLED", ArrowKind::DatumFilled},
    {"INTEGRAL", ArrowKind::Integral},
    {"NONE", ArrowKind::None},
};

// n points evenly spaced from angle 0, without repeating the first point at the end.
std::vector<P2> circlePoints(P2 c, double r, int n = 24) {
    std::vector<P2> out;
    for (int i = 0; i < n; ++i) {
        const double a = 2 * kPi * i / n;
        out.push_back({c.x + r * std::cos(a), c.y + r * std::sin(a)});
    }
    return out;
}

}  // namespace

ArrowKind arrowKindOf(std::string_view name) {
    // Only one leading underscore is stripped, so "" and "_" both mean closed filled; "_dot"
    // becomes DOT.
    if (!name.empty() && name.front() == '_') name.remove_prefix(1);
    if (name.empty()) return ArrowKind::ClosedFilled;
    const std::string up = upperAscii(name);
    for (const KindName& k : kKinds)
        if (up == k.name) return k.kind;
    return ArrowKind::UserBlock;
}

bool isTick(ArrowKind k) {
    return k == ArrowKind::ArchTick || k == ArrowKind::Oblique || k == ArrowKind::Integral;
}

double addArrowhead(Parts& parts, const std::string& block, P2 tip, P2 dir, double s, const Look& look) {
    // The negated test also rejects NaN; nothing is drawn and 0 is returned.
    if (!(s > 0) || !std::isfinite(s)) return 0;
    dir = unit(dir);
    // With tip (10,0), dir (1,0) and s 2.5, at(-1, 0) is (7.5, 0): an x of -1 lies one full arrow
    // length behind the tip.
    const P2 n = perp(dir);
    // Local coordinates: x along the arrow towards its tip, the tip at 0.
    auto at = [&](double x, double y) { return tip + dir * (x * s) + n * (y * s); };
    Look solid = look;
    // Stock shapes ignore a dashed linetype; the user block below gets the caller's look
    // unchanged.
    solid.linetype = "CONTINUOUS";
    const ArrowKind kind = arrowKindOf(block);
    switch (kind) {
        case ArrowKind::ClosedFilled:
            // A triangle one size long and a third of a size wide.
            parts.fill({at(0, 0), at(-1, 1.0 / 6), at(-1, -1.0 / 6)}, solid);
            return 0;
        case ArrowKind::ClosedBlank:
            parts.polyline({at(0, 0), at(-1, 1.0 / 6), at(-1, -1.0 / 6)}, true, solid);
            // Blank shapes return where their back edge lies, so the line stops there. Closed
            // draws the same outline but returns 0, so its line runs to the tip.
            return s;
        case ArrowKind::Closed:
            parts.polyline({at(0, 0), at(-1, 1.0 / 6), at(-1, -1.0 / 6)}, true, solid);
            return 0;
        case ArrowKind::Dot: parts.fill(circlePoints(tip, s / 2), solid); return 0;
        case ArrowKind::DotSmall: parts.fill(circlePoints(tip, s / 8, 12), solid); return 0;
        case ArrowKind::DotBlank: parts.circle(tip, s / 2, solid); return s / 2;
        case ArrowKind::DotSmallBlank: parts.circle(tip, s / 8, solid); return s / 8;
        case ArrowKind::Origin: parts.circle(tip, s / 2, solid); return 0;
        case ArrowKind::Origin2:
            parts.circle(tip, s / 2, solid);
            parts.circle(tip, s / 4, solid);
            return 0;
        case ArrowKind::ArchTick:
            // A heavy stroke at 45 degrees.
            parts.fill({at(-0.5 - 0.05, -0.5 + 0.05), at(-0.5 + 0.05, -0.5 - 0.05),
                        at(0.5 + 0.05, 0.5 - 0.05), at(0.5 - 0.05, 0.5 + 0.05)},
                       solid);
            return 0;
        case ArrowKind::Oblique: parts.line(at(-0.5, -0.5), at(0.5, 0.5), solid); return 0;
        case ArrowKind::Open:
            parts.polyline({at(-1, 1.0 / 6), at(0, 0), at(-1, -1.0 / 6)}, false, solid);
            return 0;
        case ArrowKind::Open90:
            // Sides ±0.5 across at 0.5 back give a 90 degree opening; Open30 uses tan 15 degrees
            // for 30.
            parts.polyline({at(-0.5, 0.5), at(0, 0), at(-0.5, -0.5)}, false, solid);
            return 0;
        case ArrowKind::Open30: {
            const double t = std::tan(15 * kPi / 180);
            parts.polyline({at(-1, t), at(0, 0), at(-1, -t)}, false, solid);
            return 0;
        }
        case ArrowKind::BoxBlank:
            parts.polyline({at(-0.5, -0.5), at(0.5, -0.5), at(0.5, 0.5), at(-0.5, 0.5)}, true, solid);
            // The box is centred on the tip, so its back edge is half a size behind it.
            return s / 2;
        case ArrowKind::BoxFilled:
            parts.fill({at(-0.5, -0.5), at(0.5, -0.5), at(0.5, 0.5), at(-0.5, 0.5)}, solid);
            return 0;
        case ArrowKind::DatumBlank:
            parts.polyline({at(0, 0.5), at(-0.866, 0), at(0, -0.5)}, true, solid);
            // 0.866 is the height of a triangle with unit base, so the line stops at that base.
            return s * 0.866;
        case ArrowKind::DatumFilled: parts.fill({at(0, 0.5), at(-0.866, 0), at(0, -0.5)}, solid); return 0;
        case ArrowKind::Integral: {
            // Two quarter arcs through the tip, as an integral sign.
            std::vector<P2> pts;
            for (int i = 0; i <= 8; ++i) {
                const double a = kPi / 2 * i / 8;
                pts.push_back(at(-0.44 + 0.44 * std::sin(a), -0.44 + 0.44 * std::cos(a) - 0.0));
            }
            std::vector<P2> upper;
            for (int i = 0; i <= 8; ++i) {
                const double a = kPi / 2 * i / 8;
                upper.push_back(at(0.44 * std::cos(a) - 0.0, 0.44 - 0.44 * std::sin(a) + 0.0));
            }
            parts.polyline(pts, false, solid);
            parts.polyline(upper, false, solid);
            return 0;
        }
        case ArrowKind::None: return 0;
        case ArrowKind::UserBlock:
            // Arrow blocks are drawn for a unit arrow pointing along +x.
            parts.insert(block, tip, s, s, std::atan2(dir.y, dir.x), look);
            return 0;
    }
    // Reached only for a value outside the listed kinds.
    return 0;
}

}  // namespace cad::annotation
