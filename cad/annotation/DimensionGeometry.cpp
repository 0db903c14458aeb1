/*
 * Turns a dimension entity and its resolved style into drawable parts. A file-local Builder first
 * scales the style's sizes, formats the label and estimates its width. build() then dispatches on
 * the dimension kind to a routine that works in the dimension's 2D object plane and adds lines,
 * arcs, arrowheads and text to a Parts collection, which is finally placed in the plane at the
 * text's elevation. dimensionMeasurement supplies the raw value that dimensionLabel formats, and
 * the label's estimated width drives every fit and line-break decision. effectiveDimStyle resolves
 * the style to pass in, falling back through the named, current and standard styles.
 */
#include "cad/annotation/DimensionGeometry.h"

#include <algorithm>
#include <cmath>

#include "cad/annotation/Arrowheads.h"
#include "cad/annotation/DimensionText.h"
#include "cad/render/TextLayout.h"

namespace cad::annotation {

namespace {

constexpr double kPi = 3.14159265358979323846;
constexpr double kTwoPi = 2 * kPi;

// Wraps any angle into [0, 2pi). fmod keeps the sign of its argument, so a negative remainder is
// lifted by one turn; for example -pi/2 becomes 3pi/2.
double normAngle(double a) {
    a = std::fmod(a, kTwoPi);
    return a < 0 ? a + kTwoPi : a;
}

// Counter-clockwise sweep from a to b, in [0, 2pi).
double sweep(double a, double b) {
    // Example: sweep(3pi/2, pi/2) is normAngle(-pi), which is pi. Equal angles give 0, not a full
    // turn.
    return normAngle(b - a);
}

double angleOf(P2 v) {
    // The result lies in [-pi, pi]; callers wrap it with sweep or normAngle where a range matters.
    return std::atan2(v.y, v.x);
}

// Text reads from left to right and from bottom to top.
double readable(double a) {
    a = normAngle(a);
    // Angles in the left half-plane are turned by pi so text never reads upside down: 3pi/4
    // becomes -pi/4, exactly pi/2 stays, and 3pi/2 flips to pi/2. The 1e-9 slack settles the
    // vertical cases against rounding.
    if (a > kPi / 2 + 1e-9 && a <= 3 * kPi / 2 + 1e-9) a -= kPi;
    return a;
}

// World point to the dimension's object coordinates.
P2 toPlane(const Vec3& p, const Vec3& n) {
    // A +Z normal keeps world X and Y as they are. Any other normal projects p onto the plane's X
    // and Y axes, found as the images of the unit axes under ocsToWcs minus the image of the
    // origin.
    if (n.x == 0 && n.y == 0 && n.z > 0) return {p.x, p.y};
    const Vec3 o = ocsToWcs({0, 0, 0}, n), ax = ocsToWcs({1, 0, 0}, n), ay = ocsToWcs({0, 1, 0}, n);
    const Vec3 x{ax.x - o.x, ax.y - o.y, ax.z - o.z}, y{ay.x - o.x, ay.y - o.y, ay.z - o.z};
    return {p.x * x.x + p.y * x.y + p.z * x.z, p.x * y.x + p.y * y.y + p.z * y.z};
}

P2 flat(const Vec3& p) {
    return {p.x, p.y};
}

// Any nonzero coordinate counts as set; callers use this to choose a fallback when a definition
// point is absent.
bool isSet(const Vec3& p) {
    return p.x != 0 || p.y != 0 || p.z != 0;
}

// Holds one dimension and its style for a single build. The constructor precomputes scaled sizes,
// looks and the label, the kind routines append to parts_, and build() moves the list out, so it
// yields the parts once.
class Builder {
public:
    Builder(const Dimension& d, const DimStyle& s, const Drawing* drawing) : d_(d), s_(s) {
        // A non-positive scale counts as 1. Most sizes take their absolute value, but the
        // extension offset, extension beyond and dimension line extension keep their sign.
        const double k = s.scale > 0 ? s.scale : 1;
        asz_ = std::fabs(s.arrowSize) * k;
        tsz_ = std::fabs(s.tickSize) * k;
        exo_ = s.extOffset * k;
        exe_ = s.extExtend * k;
        dle_ = s.dimLineExtend * k;
        gap_ = std::fabs(s.textGap) * k;
        txt_ = std::fabs(s.textHeight) * k;
        // A text style with a positive fixed height replaces the scaled style height, and that
        // height is not scaled.
        if (drawing)
            if (const TextStyle* ts = drawing->findTextStyle(s.textStyle); ts && ts->height > 0)
                txt_ = ts->height;
        dimLook_ = Look::of({s.dimLineColor, -1}, s.dimLineWeight, s.linetype);
        ext1Look_ = Look::of({s.extLineColor, -1}, s.extLineWeight, s.extLinetype1);
        ext2Look_ = Look::of({s.extLineColor, -1}, s.extLineWeight, s.extLinetype2);
        textLook_ = Look::of({s.textColor, -1});
        // The label and its width are computed once here; textSpan, text placement and line breaks
        // all read them.
        label_ = dimensionLabel(d, s);
        labelWidth_ = estimatedTextWidth(label_, txt_);
    }

    EntityList build() {
        const Vec3& n = d_.extrusion;
        // Arc-length and large radial dimensions are separate entity types, mapped to -1 and -2 so
        // one switch covers them alongside the dimension kinds. An unknown kind draws nothing but
        // still runs placement.
        switch (d_.type == EntityType::ArcDimension           ? -1
                : d_.type == EntityType::LargeRadialDimension ? -2
                                                              : d_.kind()) {
            case Dimension::Linear:
            case Dimension::Aligned: linear(n); break;
            case Dimension::Angular:
            case Dimension::Angular3Point: angular(n); break;
            case Dimension::Radius: radial(n, false); break;
            case Dimension::Diameter: radial(n, true); break;
            case Dimension::Ordinate: ordinate(n); break;
            case -1: arcLength(n); break;
            case -2: jogged(n); break;
            default: break;
        }
        // Every routine works in 2D plane coordinates, so this step comes last; it places those
        // parts in the plane of the normal at the text midpoint's z.
        parts_.placeInPlane(n, d_.textMid.z);
        return std::move(parts_.list);
    }

private:
    const Dimension& d_;
    const DimStyle& s_;
    Parts parts_;
    // Style sizes already multiplied by the scale: arrow, tick, extension offset, extension
    // beyond, dimension line extension, text gap and text height.
    double asz_ = 0, tsz_ = 0, exo_ = 0, exe_ = 0, dle_ = 0, gap_ = 0, txt_ = 0;
    Look dimLook_, ext1Look_, ext2Look_, textLook_;
    std::string label_;
    double labelWidth_ = 0;

    // Any positive tick size wins over the arrow blocks for both ends.
    bool ticks() const { return tsz_ > 0; }
    const std::string& arrowBlock(int which) const {
        // With separate arrows on, end 1 uses blk1 and any other number uses blk2; otherwise both
        // ends share blk.
        if (s_.separateArrows) return which == 1 ? s_.blk1 : s_.blk2;
        return s_.blk;
    }
    ArrowKind arrowKind(int which) const {
        return ticks() ? ArrowKind::Oblique : arrowKindOf(arrowBlock(which));
    }
    // True when ticks are on or both arrow blocks resolve to tick kinds. Tick-like ends need no
    // room between the extension lines and let the dimension line run past them.
    bool tickLike() const { return ticks() || (isTick(arrowKind(1)) && isTick(arrowKind(2))); }

    // An arrowhead (or tick) at `tip`, pointing along `dir`; the distance
    // its line should stop short of the tip.
    double arrow(int which, P2 tip, P2 dir) {
        // Ticks are drawn as the oblique block at twice the tick size. The value returned by
        // addArrowhead is passed back as the stop distance.
        if (ticks()) return addArrowhead(parts_, "_OBLIQUE", tip, dir, 2 * tsz_, dimLook_);
        return addArrowhead(parts_, arrowBlock(which), tip, dir, asz_, dimLook_);
    }

    // The room the text takes along a line of direction `lineAngle` when
    // drawn at `textAngle`: its width and height projected, plus gaps.
    double textSpan(double lineAngle, double textAngle) const {
        if (label_.empty()) return 0;
        // Example: a label 10 wide, text 2.5 high and gap 0.5 spans 11 when drawn along the line,
        // and 3.5 when turned a right angle to it.
        const double rel = textAngle - lineAngle;
        return std::fabs((labelWidth_ + 2 * gap_) * std::cos(rel)) +
               std::fabs((txt_ + 2 * gap_) * std::sin(rel));
    }

    void text(P2 at, double angle) {
        if (label_.empty()) return;
        parts_.text(label_, at, txt_, angle, 5, s_.textStyle, textLook_);
        if (s_.textGap < 0) {
            // A negative gap frames the text.
            const P2 u{std::cos(angle), std::sin(angle)}, v = perp(u);
            // The frame's half sizes add the gap on each side; since gap_ holds the absolute
            // value, a negative style gap still gives a positive margin.
            const double hw = labelWidth_ / 2 + gap_, hh = txt_ / 2 + gap_;
            parts_.polyline(
                {at - u * hw - v * hh, at + u * hw - v * hh, at + u * hw + v * hh, at - u * hw + v * hh},
                true, dimLook_);
        }
    }

    double textAngleFor(double lineAngle, bool inside) const {
        // A user rotation wins. Otherwise inside and outside text each follow their own horizontal
        // flag, and non-horizontal text aligns with the line and is turned to read upright.
        if (d_.textRotation != 0) return d_.textRotation;
        const bool horizontal = inside ? s_.textInsideHorizontal : s_.textOutsideHorizontal;
        return horizontal ? 0 : readable(lineAngle);
    }

    // Offset of the text from its line for DIMTAD (and DIMTVP): `up` is the
    // side the text reads upwards to, `away` the side away from the measured
    // object.
    P2 textOffset(double textAngle, P2 away) const {
        const P2 up = perp(P2{std::cos(textAngle), std::sin(textAngle)});
        const double off = gap_ + txt_ / 2;
        // Modes 1 and 3 move the text to its upward side, 2 to the side away from the measured
        // points, and 4 below. Any other value shifts by textVerticalPos text heights, which is no
        // shift when that is 0. Example: gap 0.5 and height 2.5 give an offset of 1.75.
        switch (s_.textAbove) {
            case 1:
            case 3: return up * off;
            case 2: return unit(away) * off;
            case 4: return up * -off;
            default: return up * (s_.textVerticalPos * txt_);
        }
    }

    void extensionLine(P2 origin, P2 dimPoint, P2 dir, const Look& look, double extra = 0) {
        // len is the distance from origin to dimension point along dir. With a fixed length on, a
        // line longer than offset plus that length starts that length back from the dimension
        // point; for example len 20, offset 1 and fixed 5 start at 15.
        const double len = dot(dimPoint - origin, dir);
        P2 start = origin + dir * exo_;
        if (s_.fixedExtOn) {
            const double fixed = s_.fixedExtLength * (s_.scale > 0 ? s_.scale : 1);
            if (len - exo_ > fixed) start = dimPoint - dir * fixed;
        }
        // The line overshoots the dimension point by the larger of the extension beyond and
        // `extra`, so text set over an extension line has line beneath it.
        parts_.line(start, dimPoint + dir * std::max(exe_, extra), look);
    }

    // The dimension line from a to b (extension lines at both), with its
    // arrows and text; `away` points from the measured points to the line.
    void dimensionLine(P2 a, P2 b, P2 away) {
        const P2 span = b - a;
        const double len = length(span);
        const P2 dir = unit(span, unit(perp(away)));
        const double lineAngle = angleOf(dir);
        const bool moved = d_.textMoved();
        // Two arrow sizes, one per end; tick-like ends need none.
        const double arrowRoom = tickLike() ? 0 : 2 * asz_;
        // Arrows alone need a piece of line between them to count as fitting.
        const double arrowsAlone = tickLike() ? 0 : 3 * asz_;
        // Justify 3 and 4 set the text over the first or second extension line, and only while the
        // user has not moved the text.
        const bool overExtension = s_.textJustify >= 3 && !moved;
        double textAngle = textAngleFor(lineAngle, true);
        double along = textSpan(lineAngle, textAngle);
        // Text above or below the line needs no room on it, only between the
        // extension lines.
        bool textInside = true, arrowsInside = true;
        if (!moved) {
            // Whether text and arrows fit together. Example: a span of 11 plus arrows of size 2.5
            // needs 16, so len 20 fits and len 15 does not.
            const bool both = len >= along + arrowRoom;
            // Forced-inside text always stays inside. Arrows then fit if the line holds the arrow
            // room plus the text span for text on the line, or just three arrow sizes when the
            // text sits over an extension line.
            if (s_.textInside || overExtension) {
                arrowsInside =
                    len >= (overExtension ? arrowsAlone : arrowRoom + (s_.textAbove == 0 ? along : 0));
            } else if (!both) {
                // Fit 0 moves both text and arrows out. Fit 1 and any unlisted value keep the text
                // inside if it fits alone, and otherwise try the arrows; fit 2 prefers the arrows.
                // In each case at most one of the two stays inside.
                switch (s_.fit) {
                    case 0: textInside = arrowsInside = false; break;
                    case 1:
                        textInside = len >= along;
                        arrowsInside = !textInside && len >= arrowsAlone;
                        break;
                    case 2:
                        arrowsInside = len >= arrowsAlone;
                        textInside = !arrowsInside && len >= along;
                        break;
                    default:
                        textInside = len >= along;
                        arrowsInside = !textInside && len >= arrowsAlone;
                        break;
                }
            }
        } else {
            // Moved text leaves textInside true; the arrows fit on their own measure.
            arrowsInside = len >= arrowsAlone;
        }
        // Outside text may follow a different horizontal flag, so its angle and span are
        // recomputed.
        if (!textInside) {
            textAngle = textAngleFor(lineAngle, false);
            along = textSpan(lineAngle, textAngle);
        }

        P2 textAt;
        if (moved) {
            textAt = flat(d_.textMid);
        } else {
            double t = len / 2;  // along the line from a
            if (textInside) {
                switch (s_.textJustify) {
                    // Justify 1 and 2 put inside text next to the first or second end, two arrow
                    // sizes in from it.
                    case 1: t = 2 * asz_ + along / 2; break;
                    case 2: t = len - 2 * asz_ - along / 2; break;
                    default: break;
                }
            } else {
                // Outside, beside the extension line it is justified to.
                const double beyond = (arrowsInside ? 0 : 2 * asz_) + along / 2;
                t = s_.textJustify == 1 ? -beyond : len + beyond;
            }
            // t is measured from a along dir; the vertical offset is then added.
            textAt = a + dir * t + textOffset(textAngle, away);
            if (overExtension) {
                // Over an extension line, along it.
                const P2 ext = unit(away);
                // Justify 3 uses the first end, 4 the second.
                const P2 base = s_.textJustify == 3 ? a : b;
                textAngle = readable(angleOf(ext));
                const P2 side = perp(P2{std::cos(textAngle), std::sin(textAngle)});
                // Beside the line, on the side the text reads up to, whatever DIMTAD.
                textAt = base + ext * (exe_ + gap_ + labelWidth_ / 2) + side * (gap_ + txt_ / 2);
            }
        }

        // The line, broken around centred text that sits on it.
        const double tText = dot(textAt - a, dir);
        // tText is the text's position along the line and offLine its distance from it. Text
        // within half its height plus half a gap counts as sitting on the line.
        const double offLine = std::fabs(cross(dir, textAt - a));
        const bool textOnLine = offLine < txt_ / 2 + gap_ * 0.5 && !label_.empty();
        double from = 0, to = len;
        // Tick-like ends let the line run past both extension lines by the dimension line
        // extension.
        if (tickLike()) {
            from = -dle_;
            to = len + dle_;
        }
        // A moved or outside text drags the line out to it (DIMTMOVE 0).
        if (s_.textMove == 0 && !label_.empty() && !overExtension) {
            // Text on the line is reached at half its span. Text off the line stops two gaps short
            // of that, so the line ends under the text.
            const double reach = textOnLine ? along / 2 : along / 2 - 2 * gap_;
            if (tText - reach < from) from = tText - reach;
            if (tText + reach > to) to = tText + reach;
        }
        double stopA = 0, stopB = 0;
        const bool drawArrows1 = !s_.suppressDim1, drawArrows2 = !s_.suppressDim2;
        // Inside arrows point outward at each end and report how far the line stops short of the
        // tip. Outside arrows point inward from beyond the ends, and the line grows to reach two
        // arrow sizes past each end.
        if (arrowsInside || tickLike()) {
            if (drawArrows1) stopA = arrow(1, a, dir * -1);
            if (drawArrows2) stopB = arrow(2, b, dir);
        } else if (!s_.suppressOutsideArrows) {
            if (drawArrows1) arrow(1, a, dir);
            if (drawArrows2) arrow(2, b, dir * -1);
            from = std::min(from, -2 * asz_);
            to = std::max(to, len + 2 * asz_);
        }
        std::vector<std::pair<double, double>> pieces;
        // With arrows outside and no forced line, only stubs from `from` to a and from b to `to`
        // are drawn. When nothing extends them, those stubs have zero length and segment drops
        // them.
        if (!arrowsInside && !tickLike() && !s_.forceDimLine) {
            // Only the stubs outside the extension lines (and out to the text).
            pieces.push_back({from, 0});
            pieces.push_back({len, to});
        } else {
            // An arrow stop shortens an end only when the line ends exactly at that tip; a line
            // dragged past the tip runs through it.
            pieces.push_back({from + (from == 0 ? stopA : 0), to - (to == len ? stopB : 0)});
        }
        for (auto [p0, p1] : pieces) {
            // Text sitting on the line with textAbove 0 cuts a gap of its span out of any piece it
            // overlaps; text above or below leaves the piece whole.
            if (textOnLine && s_.textAbove == 0 && tText - along / 2 < p1 && tText + along / 2 > p0) {
                if (tText - along / 2 > p0) segment(a, dir, p0, tText - along / 2, len);
                if (tText + along / 2 < p1) segment(a, dir, tText + along / 2, p1, len);
            } else {
                segment(a, dir, p0, p1, len);
            }
        }
        text(textAt, textAngle);
    }

    // A piece of the dimension line; DIMSD1/DIMSD2 drop its halves.
    void segment(P2 a, P2 dir, double p0, double p1, double len) {
        // Lengths up to 1e-12 count as empty, both before and after clipping.
        if (p1 - p0 <= 1e-12) return;
        const double mid = len / 2;
        // Suppressing the first half keeps only the part from the middle on, and suppressing the
        // second keeps only the part up to it; both together leave nothing.
        if (s_.suppressDim1) p0 = std::max(p0, mid);
        if (s_.suppressDim2) p1 = std::min(p1, mid);
        if (p1 - p0 <= 1e-12) return;
        parts_.line(a + dir * p0, a + dir * p1, dimLook_);
    }

    void linear(const Vec3& n) {
        // d_.defPoint2 and d_.defPoint3 are the measured points, and d_.defPoint is a point the
        // dimension line passes through.
        const P2 p1 = toPlane(d_.defPoint2, n), p2 = toPlane(d_.defPoint3, n), pd = toPlane(d_.defPoint, n);
        // Aligned dimensions measure along p1 to p2; linear ones measure along the dimension's
        // angle.
        P2 u = d_.kind() == Dimension::Aligned ? unit(p2 - p1) : P2{std::cos(d_.angle), std::sin(d_.angle)};
        // d1 and d2 are p1 and p2 projected onto the line through pd along u. Example: u (1,0), pd
        // (0,5) and p1 (2,0) give d1 (2,5).
        const P2 d1 = pd + u * dot(p1 - pd, u);
        const P2 d2 = pd + u * dot(p2 - pd, u);
        const P2 up = perp(u);
        // Extension lines point from each measured point to the dimension line. The perpendicular
        // on pd's side is the second argument for the first line, and the second line gets e1.
        const P2 e1 = unit(d1 - p1, dot(pd - p1, up) >= 0 ? up : up * -1);
        const P2 e2 = unit(d2 - p2, e1);
        // Text over an extension line carries that line out under it.
        const double under = d_.textMoved() || label_.empty() ? 0 : exe_ + 2 * gap_ + labelWidth_;
        if (!s_.suppressExt1) extensionLine(p1, d1, e1, ext1Look_, s_.textJustify == 3 ? under : 0);
        if (!s_.suppressExt2) extensionLine(p2, d2, e2, ext2Look_, s_.textJustify == 4 ? under : 0);
        // e1 serves as `away` for the whole dimension line.
        dimensionLine(d1, d2, e1);
    }

    void centreMark(P2 c, double r) {
        // The centre mark size is scaled; a negative size also draws centre lines.
        const double m = std::fabs(s_.centerMark) * (s_.scale > 0 ? s_.scale : 1);
        if (m <= 0) return;
        parts_.line(c - P2{m, 0}, c + P2{m, 0}, dimLook_);
        parts_.line(c - P2{0, m}, c + P2{0, m}, dimLook_);
        // Centre lines run from two mark sizes out to one mark size past the circle, and only when
        // the radius exceeds two mark sizes. Example: mark 1 and radius 10 draw from 2 to 11 along
        // each axis.
        if (s_.centerMark < 0 && r > 2 * m) {
            for (P2 v : {P2{1, 0}, P2{-1, 0}, P2{0, 1}, P2{0, -1}})
                parts_.line(c + v * (2 * m), c + v * (r + m), dimLook_);
        }
    }

    void radial(const Vec3& n, bool diameter) {
        // d_.defPoint4 is the point on the circle. A diameter's centre is the midpoint between it
        // and the opposite point d_.defPoint; a radius takes d_.defPoint as the centre.
        P2 c, p = toPlane(d_.defPoint4, n), q;
        if (diameter) {
            q = toPlane(d_.defPoint, n);
            c = (p + q) * 0.5;
        } else {
            c = toPlane(d_.defPoint, n);
        }
        const double r = length(p - c);
        const P2 u = unit(p - c);
        const double lineAngle = angleOf(u);
        P2 textAt;
        bool inside;
        double textAngle;
        if (d_.textMoved()) {
            textAt = flat(d_.textMid);
            // Moved text counts as inside when it lies within the circle.
            inside = length(textAt - c) < r;
            textAngle = textAngleFor(lineAngle, inside);
        } else {
            inside = s_.textInside;
            textAngle = textAngleFor(lineAngle, inside);
            const double along = textSpan(lineAngle, textAngle);
            // Inside text sits at the centre for a diameter, or halfway out for a radius. Outside
            // text sits beyond the circle point: with r 10, arrows 2.5 and span 11 it is 10 + 5 +
            // 5.5 = 20.5 from the centre along u.
            textAt = inside ? (diameter ? c : c + u * (r / 2)) : p + u * (2 * asz_ + along / 2);
            if (s_.textAbove != 0) textAt = textAt + textOffset(textAngle, u);
        }
        const double along = textSpan(lineAngle, textAngle);
        if (inside) {
            // Inside, an arrow at the circle points out; for a diameter a second arrow at the
            // opposite point points back. The line runs between their stops, or from the centre
            // for a radius.
            const double stop = arrow(1, p, u);
            P2 start = c;
            if (diameter) start = q + u * arrow(2, q, u * -1);
            const P2 end = p - u * stop;
            const double t0 = dot(start - c, u), t1 = dot(end - c, u), tt = dot(textAt - c, u);
            const bool onLine = std::fabs(cross(u, textAt - c)) < txt_ / 2 && s_.textAbove == 0;
            // The line breaks around text on it only when the whole span falls between the line's
            // ends.
            if (onLine && tt - along / 2 > t0 && tt + along / 2 < t1) {
                parts_.line(start, c + u * (tt - along / 2), dimLook_);
                parts_.line(c + u * (tt + along / 2), end, dimLook_);
            } else {
                parts_.line(start, end, dimLook_);
            }
        } else {
            // Arrow on the circle pointing in, a leader out to the text.
            arrow(1, p, u * -1);
            const P2 toText = textAt - p;
            // The leader runs along u to where the text's near edge begins, but at least two arrow
            // sizes. If the text lies more than a text height to the side, a second segment joins
            // the leader to it.
            const double reach = dot(toText, u) - along / 2;
            P2 end = p + u * std::max(reach, 2 * asz_);
            parts_.line(p, end, dimLook_);
            if (std::fabs(cross(u, toText)) > txt_)
                parts_.line(end, textAt - unit(toText) * (along / 2), dimLook_);
            // A forced dimension line also crosses the circle from the opposite point or the
            // centre. Centre marks are drawn only with outside text.
            if (s_.forceDimLine) parts_.line(diameter ? q : c, p, dimLook_);
            centreMark(c, r);
        }
        text(textAt, textAngle);
    }

    // The two rays of an angular dimension and the arc through `arcPoint`.
    void angular(const Vec3& n) {
        P2 c, arcPoint = toPlane(d_.defPoint, n);
        double a1 = 0, a2 = 0;
        P2 q1, q2;  // where the extension lines start
        // Three-point: d_.defPoint4 is the vertex. If the arc point is not within the
        // counter-clockwise sweep from a1 to a2, the ends swap so the arc passes through it.
        if (d_.kind() == Dimension::Angular3Point) {
            c = toPlane(d_.defPoint4, n);
            q1 = toPlane(d_.defPoint2, n);
            q2 = toPlane(d_.defPoint3, n);
            a1 = angleOf(q1 - c);
            a2 = angleOf(q2 - c);
            if (sweep(a1, angleOf(arcPoint - c)) > sweep(a1, a2)) {
                std::swap(a1, a2);
                std::swap(q1, q2);
            }
        } else {
            // Lines 13-14 and 10-15 meet at the vertex; 16 picks the quadrant.
            const P2 l1a = toPlane(d_.defPoint2, n), l1b = toPlane(d_.defPoint3, n);
            const P2 l2a = toPlane(d_.defPoint4, n), l2b = toPlane(d_.defPoint, n);
            arcPoint = flat(d_.defPoint5);
            const P2 v1 = l1b - l1a, v2 = l2b - l2a;
            const double den = cross(v1, v2);
            if (std::fabs(den) < 1e-12) return;
            // The vertex is where the two lines intersect, by the cross-product formula; parallel
            // lines (den near 0) draw nothing.
            c = l1a + v1 * (cross(l2a - l1a, v2) / den);
            const double ap = angleOf(arcPoint - c);
            double best = 10;
            bool firstIsLine1 = true;
            // Each line gives two rays, pi apart. Of the eight ordered pairs, the smallest sweep
            // of at most pi that contains the arc point wins. Example: lines along 0 and pi/2 with
            // the arc point at 3pi/4 pick rays pi/2 and pi, a sweep of pi/2.
            for (int i = 0; i < 4; ++i) {
                const double b1 = angleOf(v1) + (i & 1 ? kPi : 0), b2 = angleOf(v2) + (i & 2 ? kPi : 0);
                for (int order = 0; order < 2; ++order) {
                    const double x = order ? b2 : b1, y = order ? b1 : b2;
                    const double sw = sweep(x, y);
                    if (sw < kPi + 1e-9 && sweep(x, ap) <= sw + 1e-9 && sw < best) {
                        best = sw;
                        a1 = x;
                        a2 = y;
                        firstIsLine1 = order == 0;
                    }
                }
            }
            // best starts above any real sweep, so a value still above 9 means no pair held the
            // arc point.
            if (best > 9) return;
            // Extension lines start at the far end of each line on its ray.
            auto farEnd = [&](P2 a, P2 b, double ang) {
                const P2 r{std::cos(ang), std::sin(ang)};
                // Picks the end of the line lying further out along the ray.
                return dot(a - c, r) > dot(b - c, r) ? a : b;
            };
            q1 = firstIsLine1 ? farEnd(l1a, l1b, a1) : farEnd(l2a, l2b, a1);
            q2 = firstIsLine1 ? farEnd(l2a, l2b, a2) : farEnd(l1a, l1b, a2);
        }
        const double r = length(arcPoint - c);
        const double sw = sweep(a1, a2);
        if (!(r > 0)) return;
        // Each extension line starts the offset from q towards the arc and passes the arc by the
        // extension beyond, whichever side of the arc q lies on. When q is within the offset of
        // the arc, no line is drawn.
        for (auto [ang, q, look] : {std::tuple{a1, q1, ext1Look_}, std::tuple{a2, q2, ext2Look_}}) {
            const P2 ray{std::cos(ang), std::sin(ang)};
            const double rq = dot(q - c, ray);
            if (rq < r - exo_)
                parts_.line(c + ray * (rq + exo_), c + ray * (r + exe_), look);
            else if (rq > r + exo_)
                parts_.line(c + ray * (rq - exo_), c + ray * (r - exe_), look);
        }
        // Text centres on the bisector, using the tangent there as its line direction.
        const double mid = a1 + sw / 2;
        const P2 midDir{std::cos(mid), std::sin(mid)};
        const double tangent = mid + kPi / 2;
        double textAngle = textAngleFor(tangent, true);
        P2 textAt = d_.textMoved() ? flat(d_.textMid) : c + midDir * r + textOffset(textAngle, midDir);
        if (!d_.textMoved() && s_.textAbove == 0 && s_.textVerticalPos == 0) textAt = c + midDir * r;
        const double arcLen = r * sw;
        // Arrows go inside when the arc is at least two arrow sizes long; for example r 10 and a
        // sweep of 0.6 give 6 against 5.
        const bool arrowsInside = tickLike() || arcLen >= 2 * asz_;
        const P2 p1 = c + P2{std::cos(a1), std::sin(a1)} * r, p2 = c + P2{std::cos(a2), std::sin(a2)} * r;
        const P2 t1{std::sin(a1), -std::cos(a1)}, t2{-std::sin(a2), std::cos(a2)};  // outward tangents
        double stop1 = 0, stop2 = 0;
        if (arrowsInside) {
            stop1 = arrow(1, p1, t1);
            stop2 = arrow(2, p2, t2);
        } else {
            arrow(1, p1, t1 * -1);
            arrow(2, p2, t2 * -1);
        }
        // Stops become angles by dividing by the radius; the end never falls before the start.
        double s0 = a1 + stop1 / r, s1 = a2 - stop2 / r;
        if (s1 < s0) s1 = s0;
        const bool onArc =
            std::fabs(length(textAt - c) - r) < txt_ / 2 && s_.textAbove == 0 && !label_.empty();
        if (onArc) {
            const double half = textSpan(tangent, textAngle) / 2 / r;
            // ta is the text's angle taken within one turn after a1 so it compares with s0, and
            // half is half the text span as an angle.
            const double ta = a1 + sweep(a1, angleOf(textAt - c));
            if (ta - half > s0) parts_.arc(c, r, s0, ta - half, dimLook_);
            if (ta + half < a1 + sw - stop2 / r) parts_.arc(c, r, ta + half, s0 + sweep(s0, s1), dimLook_);
        } else {
            parts_.arc(c, r, s0, s0 + sweep(s0, s1), dimLook_);
        }
        text(textAt, textAngle);
    }

    void ordinate(const Vec3& n) {
        const P2 feature = toPlane(d_.defPoint2, n), end = toPlane(d_.defPoint3, n);
        // Bit 64 of dimType marks an X ordinate.
        const bool xType = d_.dimType & 64;
        // Measuring X, the leader runs along Y, and the other way round.
        const P2 axis = xType ? P2{0, 1} : P2{1, 0};
        // The leader runs along the axis towards the end point, in whichever direction that lies.
        const double sign = dot(end - feature, axis) >= 0 ? 1 : -1;
        const P2 a = axis * sign;
        const P2 start = feature + a * exo_;
        const double total = dot(end - feature, a);
        const double sideways = cross(a, end - feature);
        std::vector<P2> pts{start};
        // A sideways offset with more than four arrow sizes of length gets a jog: straight to j0,
        // then across over two arrow sizes onto the end point's line. Example: total 20 and arrows
        // 2.5 give j0 7.5, and the jog ends at 12.5.
        if (std::fabs(sideways) > 1e-9 && total > 4 * asz_) {
            // A jog two arrow sizes long, in the middle third.
            const double j0 = (total - 2 * asz_) / 2;
            pts.push_back(feature + a * j0);
            pts.push_back(feature + a * (j0 + 2 * asz_) + perp(a) * sideways);
        }
        pts.push_back(end);
        parts_.polyline(pts, false, ext1Look_);
        const double textAngle = d_.textRotation != 0 ? d_.textRotation : readable(angleOf(a));
        // Default text sits beyond the leader's end, a gap plus half its width out.
        const P2 textAt = d_.textMoved() ? flat(d_.textMid) : end + a * (gap_ + labelWidth_ / 2);
        text(textAt, textAngle);
    }

    void arcLength(const Vec3& n) {
        const P2 c = toPlane(d_.defPoint4, n), q1 = toPlane(d_.defPoint2, n), q2 = toPlane(d_.defPoint3, n);
        P2 arcPoint = toPlane(d_.defPoint, n);
        // An unset arc point falls back to the text midpoint.
        if (!isSet(d_.defPoint)) arcPoint = flat(d_.textMid);
        double a1 = angleOf(q1 - c), a2 = angleOf(q2 - c);
        // The ends swap so the counter-clockwise arc from a1 passes the arc point.
        if (sweep(a1, angleOf(arcPoint - c)) > sweep(a1, a2)) std::swap(a1, a2);
        const double r = length(arcPoint - c);
        if (!(r > 0)) return;
        const double sw = sweep(a1, a2);
        for (auto [ang, q, look] : {std::tuple{a1, q1, ext1Look_}, std::tuple{a2, q2, ext2Look_}}) {
            const P2 ray{std::cos(ang), std::sin(ang)};
            const double rq = length(q - c);
            // Each extension line runs from the offset beside the measured point to beyond the arc
            // or short of it, depending on which side of the arc the point lies.
            if (rq < r)
                parts_.line(c + ray * (rq + exo_), c + ray * (r + exe_), look);
            else
                parts_.line(c + ray * (rq - exo_), c + ray * (r - exe_), look);
        }
        const P2 p1 = c + P2{std::cos(a1), std::sin(a1)} * r, p2 = c + P2{std::cos(a2), std::sin(a2)} * r;
        // Both arrows always point outward along the arc here, with no fit test.
        const double stop1 = arrow(1, p1, P2{std::sin(a1), -std::cos(a1)});
        const double stop2 = arrow(2, p2, P2{-std::sin(a2), std::cos(a2)});
        parts_.arc(c, r, a1 + stop1 / r, a2 - stop2 / r, dimLook_);
        const double mid = a1 + sw / 2;
        const P2 midDir{std::cos(mid), std::sin(mid)};
        const double textAngle = textAngleFor(mid + kPi / 2, true);
        const P2 textAt =
            d_.textMoved() ? flat(d_.textMid) : c + midDir * (r + (s_.textAbove == 0 ? 0 : gap_ + txt_ / 2));
        text(textAt, textAngle);
    }

    void jogged(const Vec3& n) {
        const P2 chord = toPlane(d_.defPoint4, n), centre = toPlane(d_.defPoint, n);
        const P2 over = toPlane(d_.defPoint3, n), jog = toPlane(d_.defPoint2, n);
        const P2 u = unit(centre - chord);
        // From the arc towards the centre, a zigzag at the jog, then on a
        // parallel line to the override centre.
        const P2 j1 = chord + u * dot(jog - chord, u);
        // j1 and j2 are the jog point's feet on the line through chord and on its parallel through
        // over.
        const P2 j2 = over + u * dot(jog - over, u);
        const double stop = arrow(1, chord, u * -1);
        parts_.polyline({chord + u * stop, j1, jog, j2, over}, false, dimLook_);
        const double lineAngle = angleOf(u);
        const double textAngle = textAngleFor(lineAngle, true);
        const P2 textAt =
            d_.textMoved() ? flat(d_.textMid) : (chord + j1) * 0.5 + textOffset(textAngle, perp(u));
        text(textAt, textAngle);
    }
};

}  // namespace

// With no drawing, or no style found by the named, current or STANDARD lookups, the defaults are
// metric only when the header's measurement is 1. Overrides are applied in the given order.
DimStyle effectiveDimStyle(const Drawing* drawing, const std::string& name,
                           const std::vector<DimVar>& overrides) {
    const DimStyle* base = nullptr;
    if (drawing) {
        base = drawing->findDimStyle(name);
        if (!base) base = drawing->findDimStyle(drawing->header.dimStyle);
        if (!base) base = drawing->findDimStyle("STANDARD");
    }
    DimStyle s = base ? *base : (drawing && drawing->header.measurement == 1 ? metricDimStyle() : DimStyle{});
    for (const DimVar& v : overrides) s.set(v);
    return s;
}

double dimensionMeasurement(const Dimension& d) {
    const Vec3& n = d.extrusion;
    if (d.type == EntityType::ArcDimension) {
        const P2 c = toPlane(d.defPoint4, n), q1 = toPlane(d.defPoint2, n), q2 = toPlane(d.defPoint3, n);
        const P2 ap = isSet(d.defPoint) ? toPlane(d.defPoint, n) : flat(d.textMid);
        double a1 = angleOf(q1 - c), a2 = angleOf(q2 - c);
        if (sweep(a1, angleOf(ap - c)) > sweep(a1, a2)) std::swap(a1, a2);
        // Arc length is radius times swept angle; for example radius 10 over pi/2 gives about
        // 15.71.
        return length(q1 - c) * sweep(a1, a2);
    }
    if (d.type == EntityType::LargeRadialDimension)
        return length(toPlane(d.defPoint4, n) - toPlane(d.defPoint, n));
    switch (d.kind()) {
        case Dimension::Linear:
        case Dimension::Aligned: {
            const P2 p1 = toPlane(d.defPoint2, n), p2 = toPlane(d.defPoint3, n);
            const P2 u =
                d.kind() == Dimension::Aligned ? unit(p2 - p1) : P2{std::cos(d.angle), std::sin(d.angle)};
            return std::fabs(dot(p2 - p1, u));
        }
        // A radius is the distance from the centre to the circle point; a diameter is the distance
        // between its two opposite points.
        case Dimension::Radius: return length(toPlane(d.defPoint4, n) - toPlane(d.defPoint, n));
        case Dimension::Diameter: return length(toPlane(d.defPoint4, n) - toPlane(d.defPoint, n));
        case Dimension::Angular3Point: {
            const P2 c = toPlane(d.defPoint4, n);
            double a1 = angleOf(toPlane(d.defPoint2, n) - c), a2 = angleOf(toPlane(d.defPoint3, n) - c);
            const double ap = angleOf(toPlane(d.defPoint, n) - c);
            // The sweep from a1 to a2 if it contains the arc point, else the rest of the turn.
            // Example: ends at 0 and pi/2 with the arc point at pi give 3pi/2.
            return sweep(a1, ap) <= sweep(a1, a2) ? sweep(a1, a2) : kTwoPi - sweep(a1, a2);
        }
        case Dimension::Angular: {
            const P2 v1 = toPlane(d.defPoint3, n) - toPlane(d.defPoint2, n);
            const P2 v2 = toPlane(d.defPoint, n) - toPlane(d.defPoint4, n);
            const P2 l1a = toPlane(d.defPoint2, n), l2a = toPlane(d.defPoint4, n);
            const double den = cross(v1, v2);
            if (std::fabs(den) < 1e-12) return 0;
            const P2 c = l1a + v1 * (cross(l2a - l1a, v2) / den);
            const double ap = angleOf(flat(d.defPoint5) - c);
            // Uses the same ray search as the Builder's angular routine; parallel lines, or no
            // pair holding the arc point, give 0.
            double best = 0, bestSw = 10;
            for (int i = 0; i < 4; ++i) {
                const double b1 = angleOf(v1) + (i & 1 ? kPi : 0), b2 = angleOf(v2) + (i & 2 ? kPi : 0);
                for (auto [x, y] : {std::pair{b1, b2}, std::pair{b2, b1}}) {
                    const double sw = sweep(x, y);
                    if (sw < kPi + 1e-9 && sweep(x, ap) <= sw + 1e-9 && sw < bestSw) bestSw = best = sw;
                }
            }
            return best;
        }
        case Dimension::Ordinate: {
            const P2 o = toPlane(d.defPoint, n), f = toPlane(d.defPoint2, n);
            // X ordinates give the X distance from d.defPoint to the feature, others the Y
            // distance, always as a non-negative value.
            return std::fabs((d.dimType & 64) ? f.x - o.x : f.y - o.y);
        }
        default: return 0;
    }
}

std::string dimensionLabel(const Dimension& d, const DimStyle& s) {
    // Only the plain Dimension type's angular kinds format as angles; arc-length dimensions format
    // as lengths.
    const bool angular = d.type == EntityType::Dimension &&
                         (d.kind() == Dimension::Angular || d.kind() == Dimension::Angular3Point);
    const double m = dimensionMeasurement(d);
    std::string value;
    if (angular) {
        value = formatAngle(m, s);
    } else {
        // A negative factor applies to paper space only.
        const double f = s.linearFactor < 0 ? (d.paperSpace ? -s.linearFactor : 1) : s.linearFactor;
        const double v = m * (f != 0 ? f : 1);
        value = formatLength(v, s);
        // Tolerances apply only when at least one is non-zero, using their own decimals and zero
        // suppression. Limits replace the value with upper over lower as an MTEXT stack.
        if (s.tol && (s.tolPlus != 0 || s.tolMinus != 0)) {
            DimStyle ts = s;
            ts.decimals = s.tolDecimals;
            ts.zeroSuppress = s.tolZeroSuppress;
            value += "\\S+" + formatLength(s.tolPlus, ts) + "^-" + formatLength(s.tolMinus, ts) + ";";
        } else if (s.limits) {
            value = "\\S" + formatLength(v + s.tolPlus, s) + "^" + formatLength(v - s.tolMinus, s) + ";";
        }
        // The bracketed alternate value is altFactor times the value after the linear factor,
        // formatted with the alternate units, decimals and rounding.
        if (s.alt) {
            DimStyle as = s;
            as.decimals = s.altDecimals;
            as.linearUnits = s.altUnits;
            as.round = s.altRound;
            value += " [" + withPost(formatLength(v * s.altFactor, as), s.altPost) + "]";
        }
    }
    // Radius kinds get R in front, diameters the %%c code, and arc lengths the arc symbol when
    // arcSymbol is 0.
    if (d.type == EntityType::LargeRadialDimension ||
        (d.type == EntityType::Dimension && d.kind() == Dimension::Radius))
        value = "R" + value;
    else if (d.type == EntityType::Dimension && d.kind() == Dimension::Diameter)
        value = "%%c" + value;
    else if (d.type == EntityType::ArcDimension && s.arcSymbol == 0)
        value = "\u2322" + value;
    // The symbol prefix is added before the post text is applied.
    return dimensionText(d.text, withPost(value, s.post));
}

EntityList buildDimension(const Dimension& dim, const DimStyle& style, const Drawing* drawing) {
    // Each call uses a fresh Builder, so no state carries over between dimensions.
    return Builder(dim, style, drawing).build();
}

// The widest paragraph wins, and runs within a paragraph add up. A stacked run counts the wider of
// its top and bottom at 70% of the height. Runs without their own height or width factor use the
// given height and factor 1.
double estimatedTextWidth(const std::string& mtext, double height) {
    double widest = 0;
    for (const MTextParagraph& p : parseMText(mtext, height)) {
        double w = 0;
        for (const MTextRun& r : p.runs) {
            const double h = r.height > 0 ? r.height : height;
            if (r.stacked)
                w += std::max(render::estimateTextWidth(r.stackTop, h * 0.7),
                              render::estimateTextWidth(r.stackBottom, h * 0.7));
            else
                w += render::estimateTextWidth(r.text, h, r.widthFactor > 0 ? r.widthFactor : 1);
        }
        widest = std::max(widest, w);
    }
    return widest;
}

}  // namespace cad::annotation
