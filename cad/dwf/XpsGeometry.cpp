/*
 * Turns XPS path geometry into vertex chains. parsePathData walks the abbreviated Data syntax with
 * a Scanner that reads command letters and numbers. parsePathGeometry walks PathFigure children
 * instead. Both feed one Builder that holds the figure in progress, the current point and a
 * running vertex count. Lines add one vertex and Bézier curves add sixteen; circular arcs become a
 * bulge on their starting vertex, and elliptical arcs are cut into short steps. Parsing stops once
 * the vertex count passes the limit, and anything built before an error is returned; parseMatrix
 * reads six numbers with the same Scanner.
 */
#include "cad/dwf/XpsGeometry.h"

#include <array>
#include <cmath>
#include <cstdlib>
#include <numbers>
#include <string>

#include "cad/Limits.h"

namespace cad::dwf {

namespace {

constexpr double kPi = std::numbers::pi;
// Each Bézier curve becomes this many straight segments, so one C command adds 16 vertices.
constexpr int kCurvePieces = 16;

// Reads a path string left to right; spaces, tabs, line breaks and commas all count as separators,
// so "10,20" and "10 20" read alike.
class Scanner {
public:
    explicit Scanner(std::string_view s) : s_(s) {}
    void skipSeparators() {
        while (i_ < s_.size() &&
               (s_[i_] == ' ' || s_[i_] == ',' || s_[i_] == '\t' || s_[i_] == '\r' || s_[i_] == '\n'))
            ++i_;
    }
    bool end() {
        skipSeparators();
        return i_ >= s_.size();
    }
    // True when the next non-separator is an ASCII letter; command() must only follow a true
    // answer, since it reads without a bounds check.
    bool atCommand() {
        skipSeparators();
        if (i_ >= s_.size()) return false;
        const char c = s_[i_];
        return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
    }
    char command() { return s_[i_++]; }
    // Copies at most 63 candidate characters, allowing a sign only first or right after an
    // exponent mark, then lets strtod decide how many form a number and advances only that far:
    // "1.5.3" gives 1.5 and leaves ".3" for the next call. Infinite or NaN results, such as from
    // "1e999", count as no number.
    std::optional<double> number() {
        skipSeparators();
        char buf[64];
        std::size_t k = 0;
        while (i_ + k < s_.size() && k < sizeof buf - 1) {
            const char c = s_[i_ + k];
            const bool sign = (c == '-' || c == '+') && (k == 0 || buf[k - 1] == 'e' || buf[k - 1] == 'E');
            if (!((c >= '0' && c <= '9') || c == '.' || c == 'e' || c == 'E' || sign)) break;
            buf[k++] = c;
        }
        buf[k] = 0;
        if (!k) return std::nullopt;
        char* endp = nullptr;
        const double v = std::strtod(buf, &endp);
        if (endp == buf || !std::isfinite(v)) return std::nullopt;
        i_ += std::size_t(endp - buf);
        return v;
    }

private:
    std::string_view s_;
    std::size_t i_ = 0;
};

// Collects figures for both parsers. cur is the point that relative commands and curves start
// from, start is where the open figure began so close() can return there, and open tells whether
// drawing may extend the last figure or must begin a new one.
struct Builder {
    XpsGeometry g;
    Vec2 cur, start;
    bool open = false;

    // Vertices across all figures, compared with the global limit by full().
    std::size_t vertices = 0;

    // Valid only once a figure exists; every drawing method calls ensure() or moveTo() first to
    // guarantee that.
    XpsFigure& fig() { return g.figures.back(); }
    void push(const LwVertex& v) {
        fig().vertices.push_back(v);
        ++vertices;
    }
    bool full() const { return vertices > std::size_t(limits::kMaxVertices); }
    // Every move begins a new figure, even if the previous one was never closed.
    void moveTo(Vec2 p) {
        g.figures.emplace_back();
        push({p, 0, 0, 0});
        cur = start = p;
        open = true;
    }
    // A drawing command after a close, or one with no move before it, starts a fresh figure at the
    // current point.
    void ensure() {
        if (!open) moveTo(cur);
    }
    void lineTo(Vec2 p) {
        ensure();
        push({p, 0, 0, 0});
        cur = p;
    }
    // Samples the curve at t = 1/16 up to 16/16 with the Bernstein weights; the start point is not
    // repeated since it is already the last vertex. At t = 0.5 the weights are 0.125, 0.375,
    // 0.375, 0.125.
    void cubic(Vec2 c1, Vec2 c2, Vec2 p) {
        ensure();
        const Vec2 p0 = cur;
        for (int k = 1; k <= kCurvePieces; ++k) {
            const double t = double(k) / kCurvePieces, u = 1 - t;
            const double a = u * u * u, b = 3 * u * u * t, c = 3 * u * t * t, d = t * t * t;
            push({{a * p0.x + b * c1.x + c * c2.x + d * p.x, a * p0.y + b * c1.y + c * c2.y + d * p.y},
                  0,
                  0,
                  0});
        }
        cur = p;
    }
    // Raises the quadratic to an equal cubic whose control points lie two thirds of the way from
    // each end toward the quadratic control point: p0 (0,0), c1 (3,3), p (6,0) give controls (2,2)
    // and (4,2).
    void quadratic(Vec2 c1, Vec2 p) {
        const Vec2 p0 = cur;
        cubic({p0.x + 2.0 / 3 * (c1.x - p0.x), p0.y + 2.0 / 3 * (c1.y - p0.y)},
              {p.x + 2.0 / 3 * (c1.x - p.x), p.y + 2.0 / 3 * (c1.y - p.y)}, p);
    }
    // Elliptical arc in endpoint form (as SVG and XPS write it).
    void arc(double rx, double ry, double rotationDeg, bool large, bool sweep, Vec2 p) {
        ensure();
        const Vec2 p0 = cur;
        rx = std::fabs(rx);
        ry = std::fabs(ry);
        const double dx = p.x - p0.x, dy = p.y - p0.y;
        // A zero-length arc adds nothing; a zero radius falls back to a straight line.
        if ((dx == 0 && dy == 0)) return;
        if (rx == 0 || ry == 0) {
            lineTo(p);
            return;
        }
        const double chord = std::hypot(dx, dy);
        // Radii within a relative 1e-9 of each other count as a circle, and rotation then has no
        // effect.
        if (std::fabs(rx - ry) <= 1e-9 * std::max(rx, ry)) {
            // A circular arc stays an arc: a bulge on the vertex it starts at.
            const double r = std::max(rx, chord / 2);
            const double small = 2 * std::asin(std::min(1.0, chord / (2 * r)));
            const double sweepAngle = large ? 2 * kPi - small : small;
            // The bulge goes on the previous vertex, the one the arc starts from.
            fig().vertices.back().bulge = std::tan(sweepAngle / 4) * (sweep ? 1 : -1);
            push({p, 0, 0, 0});
            cur = p;
            return;
        }
        // Centre form, then short segments.
        const double phi = rotationDeg * kPi / 180, cs = std::cos(phi), sn = std::sin(phi);
        // Endpoint-to-centre conversion: half the chord is rotated into the ellipse's own axes as
        // (x1, y1).
        const double x1 = cs * (p0.x - p.x) / 2 + sn * (p0.y - p.y) / 2;
        const double y1 = -sn * (p0.x - p.x) / 2 + cs * (p0.y - p.y) / 2;
        // lambda above 1 means the radii cannot span the chord, so both grow by √lambda to the
        // smallest fitting ellipse, whose centre then sits on the chord's midpoint.
        const double lambda = x1 * x1 / (rx * rx) + y1 * y1 / (ry * ry);
        if (lambda > 1) {
            rx *= std::sqrt(lambda);
            ry *= std::sqrt(lambda);
        }
        const double num = rx * rx * ry * ry - rx * rx * y1 * y1 - ry * ry * x1 * x1;
        const double den = rx * rx * y1 * y1 + ry * ry * x1 * x1;
        // num/den is clamped at zero against rounding; the sign of the centre offset follows the
        // large and sweep flags, choosing one of the two ellipses through both points.
        double co = den > 0 ? std::sqrt(std::max(0.0, num / den)) : 0;
        if (large == sweep) co = -co;
        const double cxp = co * rx * y1 / ry, cyp = -co * ry * x1 / rx;
        const double cx = cs * cxp - sn * cyp + (p0.x + p.x) / 2, cy = sn * cxp + cs * cyp + (p0.y + p.y) / 2;
        auto angle = [](double ux, double uy, double vx, double vy) {
            return std::atan2(ux * vy - uy * vx, ux * vx + uy * vy);
        };
        // t1 is the start angle on the unit-circle form of the ellipse and dt the swept angle,
        // forced negative for sweep 0 and positive for sweep 1.
        const double t1 = angle(1, 0, (x1 - cxp) / rx, (y1 - cyp) / ry);
        double dt = angle((x1 - cxp) / rx, (y1 - cyp) / ry, (-x1 - cxp) / rx, (-y1 - cyp) / ry);
        if (!sweep && dt > 0) dt -= 2 * kPi;
        if (sweep && dt < 0) dt += 2 * kPi;
        // At least 8 steps and none wider than π/32: a quarter turn (dt = π/2) gives 16 steps, a
        // half turn 32.
        const int n = std::max(8, int(std::ceil(std::fabs(dt) / (kPi / 32))));
        for (int k = 1; k <= n; ++k) {
            const double t = t1 + dt * k / n;
            const double ex = rx * std::cos(t), ey = ry * std::sin(t);
            push({{cs * ex - sn * ey + cx, sn * ex + cs * ey + cy}, 0, 0, 0});
        }
        // The last computed point is replaced by the exact end point so rounding leaves no gap
        // before the next segment.
        fig().vertices.back().pt = p;
        cur = p;
    }
    // Marks the figure closed and moves the current point back to its start; with no open figure
    // it does nothing.
    void close() {
        if (!open) return;
        fig().closed = true;
        cur = start;
        open = false;
    }
};

}  // namespace

// Keeps cmd between iterations so a letter may be followed by several argument groups: "L 1,1 2,2"
// draws two lines. Reading ends when the text ends or the vertex limit is passed.
std::optional<XpsGeometry> parsePathData(std::string_view data) {
    Scanner s(data);
    Builder b;
    char cmd = 0;
    Vec2 lastControl{};
    bool lastWasCubic = false;
    while (!s.end() && !b.full()) {
        if (s.atCommand()) {
            cmd = s.command();
            // F takes one number: 1 selects the nonzero fill rule, anything else even-odd. cmd is
            // cleared so bare numbers after it end the parse.
            if (cmd == 'F') {
                b.g.nonZero = s.number().value_or(0) == 1;
                cmd = 0;
                continue;
            }
            // After Z, cmd stays Z, so a bare number that follows reaches the default case and
            // ends the parse.
            if (cmd == 'Z' || cmd == 'z') {
                b.close();
                lastWasCubic = false;
                continue;
            }
        } else if (!cmd) {
            break;  // numbers before any command
        }
        const bool rel = cmd >= 'a' && cmd <= 'z';
        // The origin is taken once per group, so all three points of a relative "c" are offset
        // from the same current point.
        const Vec2 o = rel ? b.cur : Vec2{0, 0};
        auto pt = [&]() -> std::optional<Vec2> {
            const auto x = s.number();
            if (!x) return std::nullopt;
            const auto y = s.number();
            if (!y) return std::nullopt;
            return Vec2{o.x + *x, o.y + *y};
        };
        bool cubicNow = false;
        switch (cmd) {
            case 'M':
            case 'm': {
                const auto p = pt();
                // On a missing or bad argument the parse ends, returning the figures built so far
                // or nothing if there are none; every case below does the same.
                if (!p) return b.g.figures.empty() ? std::nullopt : std::optional(b.g);
                b.moveTo(*p);
                // Extra pairs after a move are lines, keeping relative or absolute form.
                cmd = rel ? 'l' : 'L';  // further pairs are lines
                break;
            }
            case 'L':
            case 'l': {
                const auto p = pt();
                if (!p) return b.g.figures.empty() ? std::nullopt : std::optional(b.g);
                b.lineTo(*p);
                break;
            }
            case 'H':
            case 'h': {
                const auto x = s.number();
                if (!x) return b.g.figures.empty() ? std::nullopt : std::optional(b.g);
                b.lineTo({o.x + *x, b.cur.y});
                break;
            }
            case 'V':
            case 'v': {
                const auto y = s.number();
                if (!y) return b.g.figures.empty() ? std::nullopt : std::optional(b.g);
                b.lineTo({b.cur.x, o.y + *y});
                break;
            }
            case 'C':
            case 'c': {
                const auto c1 = pt(), c2 = pt(), p = pt();
                if (!c1 || !c2 || !p) return b.g.figures.empty() ? std::nullopt : std::optional(b.g);
                b.cubic(*c1, *c2, *p);
                lastControl = *c2;
                cubicNow = true;
                break;
            }
            case 'S':
            case 's': {
                const auto c2 = pt(), p = pt();
                if (!c2 || !p) return b.g.figures.empty() ? std::nullopt : std::optional(b.g);
                // S reflects the previous cubic's second control point across the current point;
                // after Q or any other non-cubic command the first control point is the current
                // point itself.
                const Vec2 c1 =
                    lastWasCubic ? Vec2{2 * b.cur.x - lastControl.x, 2 * b.cur.y - lastControl.y} : b.cur;
                b.cubic(c1, *c2, *p);
                lastControl = *c2;
                cubicNow = true;
                break;
            }
            case 'Q':
            case 'q': {
                const auto c1 = pt(), p = pt();
                if (!c1 || !p) return b.g.figures.empty() ? std::nullopt : std::optional(b.g);
                b.quadratic(*c1, *p);
                break;
            }
            case 'A':
            case 'a': {
                // Flags are read as numbers, and any non-zero value counts as true.
                const auto rx = s.number(), ry = s.number(), rot = s.number(), large = s.number(),
                           sweep = s.number();
                const auto p = pt();
                if (!rx || !ry || !rot || !large || !sweep || !p)
                    return b.g.figures.empty() ? std::nullopt : std::optional(b.g);
                b.arc(*rx, *ry, *rot, *large != 0, *sweep != 0, *p);
                break;
            }
            default: return b.g.figures.empty() ? std::nullopt : std::optional(b.g);
        }
        // Only C and S leave lastWasCubic set for a following S.
        lastWasCubic = cubicNow;
    }
    if (b.g.figures.empty()) return std::nullopt;
    return b.g;
}

namespace {

// Reads x,y pairs up to the vertex limit; a null attribute gives an empty list and a trailing lone
// number is dropped.
std::vector<Vec2> pointList(const std::string* text) {
    std::vector<Vec2> out;
    if (!text) return out;
    Scanner s(*text);
    while (!s.end() && out.size() < std::size_t(limits::kMaxVertices)) {
        const auto x = s.number();
        if (!x) break;
        const auto y = s.number();
        if (!y) break;
        out.push_back({*x, *y});
    }
    return out;
}

}  // namespace

// A Figures attribute takes precedence over PathFigure children, and its FillRule attribute
// overrides any F command in the text.
std::optional<XpsGeometry> parsePathGeometry(const XmlElement& geometry) {
    if (const std::string* figures = geometry.attr("Figures")) {
        auto g = parsePathData(*figures);
        if (g) {
            if (const std::string* rule = geometry.attr("FillRule")) g->nonZero = *rule == "NonZero";
        }
        return g;
    }
    Builder b;
    for (const XmlElement& f : geometry.children) {
        if (f.name != "PathFigure") continue;
        // A figure without a readable StartPoint is skipped with its segments; IsFilled is false
        // only when written exactly as "false".
        const std::vector<Vec2> startPts = pointList(f.attr("StartPoint"));
        if (startPts.empty()) continue;
        b.moveTo(startPts[0]);
        if (const std::string* filled = f.attr("IsFilled")) b.fig().filled = *filled != "false";
        for (const XmlElement& seg : f.children) {
            // ArcSegment keeps its end in Point, every other segment kind its list in Points.
            const std::vector<Vec2> pts = pointList(seg.attr(seg.name == "ArcSegment" ? "Point" : "Points"));
            if (seg.name == "PolyLineSegment") {
                for (const Vec2& p : pts) b.lineTo(p);
            } else if (seg.name == "PolyBezierSegment") {
                // Points come in groups of three (control, control, end) and an incomplete
                // trailing group is ignored; quadratic segments use pairs the same way.
                for (std::size_t k = 0; k + 2 < pts.size(); k += 3) b.cubic(pts[k], pts[k + 1], pts[k + 2]);
            } else if (seg.name == "PolyQuadraticBezierSegment") {
                for (std::size_t k = 0; k + 1 < pts.size(); k += 2) b.quadratic(pts[k], pts[k + 1]);
            } else if (seg.name == "ArcSegment" && !pts.empty()) {
                const std::vector<Vec2> size = pointList(seg.attr("Size"));
                const std::string* rot = seg.attr("RotationAngle");
                const std::string* large = seg.attr("IsLargeArc");
                const std::string* sweep = seg.attr("SweepDirection");
                // Missing Size gives zero radii, which arc() turns into a straight line; only
                // "true" and "Clockwise" set the flags.
                b.arc(size.empty() ? 0 : size[0].x, size.empty() ? 0 : size[0].y,
                      rot ? std::atof(rot->c_str()) : 0, large && *large == "true",
                      sweep && *sweep == "Clockwise", pts[0]);
            }
            // Once the vertex limit is passed, the remaining segments of this figure are not read.
            if (b.full()) break;
        }
        if (const std::string* closed = f.attr("IsClosed"); closed && *closed == "true") b.close();
        // Leaves no figure open, so the next PathFigure begins its own chain.
        b.open = false;
    }
    if (const std::string* rule = geometry.attr("FillRule")) b.g.nonZero = *rule == "NonZero";
    if (b.g.figures.empty()) return std::nullopt;
    return b.g;
}

// Needs six numbers; text after the sixth is ignored, and fewer than six give nothing.
std::optional<std::array<double, 6>> parseMatrix(std::string_view text) {
    Scanner s(text);
    std::array<double, 6> m{};
    for (double& v : m) {
        const auto n = s.number();
        if (!n) return std::nullopt;
        v = *n;
    }
    return m;
}

}  // namespace cad::dwf
