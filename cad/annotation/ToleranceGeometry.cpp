/*
 * Draws a TOLERANCE feature control frame as plain entities. parseToleranceText splits the coded
 * text into rows of boxes of pieces. buildTolerance lays each row's boxes out left to right from
 * the insertion point along the frame's x axis, puts each row one row height below the last, and
 * outlines every box. Symbol pieces go through addGdtSymbol, which draws them at the origin into a
 * scratch Parts; buildTolerance then moves each entity into place. Unknown symbols and ordinary
 * text become text entities, and all sizes come from the dimension style's text height, gap and
 * scale.
 */
#include "cad/annotation/ToleranceGeometry.h"

#include <cmath>

#include "cad/annotation/DimensionGeometry.h"

namespace cad::annotation {

namespace {

constexpr double kPi = 3.14159265358979323846;

// Case-insensitive prefix test at offset `at`. Only ASCII letters are folded, and running off the
// end of `s` before the prefix ends counts as no match.
bool startsWithNoCase(const std::string& s, std::size_t at, const char* prefix) {
    for (std::size_t i = 0; prefix[i]; ++i) {
        if (at + i >= s.size()) return false;
        char c = s[at + i];
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 32);
        char p = prefix[i];
        if (p >= 'a' && p <= 'z') p = static_cast<char>(p - 32);
        if (c != p) return false;
    }
    return true;
}

}  // namespace

// Starts with one row holding one empty box, so text before any separator has somewhere to go.
// Example: "{\Fgdt;j}%%v0.05^JA" gives row 0 with box 0 = [symbol j] and box 1 = [text "0.05"],
// and row 1 with one box [text "A"].
std::vector<std::vector<std::vector<FramePiece>>> parseToleranceText(const std::string& t) {
    std::vector<std::vector<std::vector<FramePiece>>> rows(1, std::vector<std::vector<FramePiece>>(1));
    // Consecutive plain characters join one text piece. A symbol piece in between forces a new
    // piece, so text and symbols keep their order within a box.
    auto addText = [&](char c) {
        auto& box = rows.back().back();
        if (box.empty() || box.back().symbol) box.push_back({});
        box.back().text.push_back(c);
    };
    for (std::size_t i = 0; i < t.size();) {
        // DXF writes ^J between rows, DWG a line break.
        if (t.compare(i, 2, "^J") == 0 || t[i] == '\n' || t.compare(i, 2, "\r\n") == 0) {
            // A new row also starts with one empty box. A lone '\n' advances by one, while "^J"
            // and "\r\n" advance by two; a lone '\r' is kept as text.
            rows.push_back(std::vector<std::vector<FramePiece>>(1));
            i += t[i] == '\n' ? 1 : 2;
        } else if (startsWithNoCase(t, i, "%%v")) {
            // %%v, in any case, closes the current box and opens an empty one in the same row.
            rows.back().push_back({});
            i += 3;
        } else if (startsWithNoCase(t, i, "{\\Fgdt;")) {
            // {\Fgdt;abc}: symbols in the GDT font.
            i += 7;
            while (i < t.size() && t[i] != '}') rows.back().back().push_back({t[i++], {}});
            // Skips the closing brace when there is one; an unclosed group simply runs to the end
            // of the text. Symbol letters are stored exactly as written.
            if (i < t.size()) ++i;
        } else if (t[i] == '{' || t[i] == '}') {
            // Other braces are dropped, and what they enclose is read as ordinary text.
            ++i;
        } else {
            addText(t[i++]);
        }
    }
    return rows;
}

// Coordinates are fractions of the side `s`: x runs from 0 at the left edge to 1 at the right, and
// y from about -0.5 to 0.5 around the middle line through `at`. `c` is the square's centre. With s
// = 3.5 and at = (0, 0), p(0.5, -0.35) is (1.75, -1.225).
bool addGdtSymbol(Parts& parts, char letter, P2 at, double s, const Look& look) {
    const double h = s / 2;
    const P2 c = at + P2{h, 0};
    auto p = [&](double x, double y) { return at + P2{x * s, y * s}; };
    switch (letter) {
        case 'a':  // angularity
            parts.polyline({p(0.85, 0.3), p(0.15, -0.35), p(0.85, -0.35)}, false, look);
            return true;
        case 'b':  // perpendicularity
            parts.line(p(0.1, -0.35), p(0.9, -0.35), look);
            parts.line(p(0.5, -0.35), p(0.5, 0.4), look);
            return true;
        case 'c':  // flatness
            parts.polyline({p(0.05, -0.25), p(0.7, -0.25), p(0.95, 0.25), p(0.3, 0.25)}, true, look);
            return true;
        case 'd':  // profile of a surface
            // An arc from 0 to kPi is an upper half circle. Its radius is 0.4 of the side, and it
            // is centred a little below the middle line.
            parts.arc(p(0.5, -0.2), h * 0.8, 0, kPi, look);
            parts.line(p(0.1, -0.2), p(0.9, -0.2), look);
            return true;
        case 'k':  // profile of a line
            parts.arc(p(0.5, -0.2), h * 0.8, 0, kPi, look);
            return true;
        case 'e':  // circularity
            parts.circle(c, h * 0.75, look);
            return true;
        case 'f':  // parallelism
            parts.line(p(0.1, -0.35), p(0.5, 0.4), look);
            parts.line(p(0.5, -0.35), p(0.9, 0.4), look);
            return true;
        case 'g':  // cylindricity
            parts.circle(c, h * 0.55, look);
            parts.line(p(0.05, -0.4), p(0.45, 0.4), look);
            parts.line(p(0.55, -0.4), p(0.95, 0.4), look);
            return true;
        case 'h':  // circular runout
            parts.line(p(0.15, -0.4), p(0.8, 0.35), look);
            parts.fill({p(0.85, 0.4), p(0.6, 0.3), p(0.78, 0.12)}, look);
            return true;
        case 't':  // total runout
            parts.line(p(0.1, -0.4), p(0.55, 0.35), look);
            parts.line(p(0.45, -0.4), p(0.9, 0.35), look);
            parts.line(p(0.1, -0.4), p(0.45, -0.4), look);
            parts.fill({p(0.6, 0.4), p(0.38, 0.3), p(0.55, 0.14)}, look);
            parts.fill({p(0.95, 0.4), p(0.73, 0.3), p(0.9, 0.14)}, look);
            return true;
        case 'i':  // symmetry
            parts.line(p(0.1, 0), p(0.9, 0), look);
            parts.line(p(0.25, 0.25), p(0.75, 0.25), look);
            parts.line(p(0.25, -0.25), p(0.75, -0.25), look);
            return true;
        case 'j':  // position
            parts.circle(c, h * 0.55, look);
            parts.line(p(0.1, 0), p(0.9, 0), look);
            parts.line(p(0.5, -0.4), p(0.5, 0.4), look);
            return true;
        case 'r':  // concentricity
            parts.circle(c, h * 0.75, look);
            parts.circle(c, h * 0.4, look);
            return true;
        case 'u':  // straightness
            parts.line(p(0.1, 0), p(0.9, 0), look);
            return true;
        case 'n':  // diameter
            parts.circle(c, h * 0.6, look);
            parts.line(p(0.15, -0.4), p(0.85, 0.4), look);
            return true;
        case 'l':    // least material condition
        case 'm':    // maximum material condition
        case 'p':    // projected tolerance zone
        case 's': {  // regardless of feature size
            parts.circle(c, h * 0.8, look);
            // The four modifier letters are drawn as their capital inside a circle; the two-char
            // array is a one-letter C string for parts.text.
            const char letterText[2] = {static_cast<char>(letter == 'l'   ? 'L'
                                                          : letter == 'm' ? 'M'
                                                          : letter == 'p' ? 'P'
                                                                          : 'S'),
                                        0};
            parts.text(letterText, c, s * 0.5, 0, 5, "STANDARD", look);
            return true;
        }
        // Any other letter draws nothing and returns false, so the caller can fall back to text.
        default: return false;
    }
}

// A non-positive style scale counts as 1, and a negative height or gap is taken by magnitude.
// Example: text height 2.5, gap 0.625, scale 1, one box holding one symbol. The box starts at x0 =
// 0, the symbol begins at 0.625 and takes 1.4 × 2.5 = 3.5, and the closing gap ends the box at
// 4.75. Its outline runs from y = -2.5 to 2.5, since a row is 2h = 5 high.
EntityList buildTolerance(const Tolerance& tol, const DimStyle& s) {
    Parts parts;
    const double k = s.scale > 0 ? s.scale : 1;
    const double h = std::fabs(s.textHeight) * k;
    const double gap = std::fabs(s.textGap) * k;
    const double rowH = 2 * h;
    const Look frame = Look::of({s.dimLineColor, -1}, s.dimLineWeight);
    const Look text = Look::of({s.textColor, -1});
    // Work along the frame's direction from its insertion point, the
    // middle of the first row's left edge; map at the end.
    const P2 origin{tol.insertion.x, tol.insertion.y};
    // The frame's x axis is flattened onto XY and normalised. uy is perpendicular to it, and rot
    // is its angle, used for text and arc angles.
    const P2 ux = unit(P2{tol.xAxis.x, tol.xAxis.y});
    const P2 uy = perp(ux);
    const double rot = std::atan2(ux.y, ux.x);
    auto map = [&](double x, double y) { return origin + ux * x + uy * y; };
    const auto rows = parseToleranceText(tol.text);
    double y = 0;
    for (const auto& row : rows) {
        double x = 0;
        bool any = false;
        for (const auto& box : row) {
            // An empty box is neither drawn nor advances x. A row with no drawn box does not move
            // y, so blank lines take no space.
            if (box.empty()) continue;
            any = true;
            // Each box begins where the previous one ended, so neighbouring outlines share an
            // edge.
            const double x0 = x;
            x += gap;
            for (const FramePiece& piece : box) {
                if (piece.symbol) {
                    Parts local;
                    if (addGdtSymbol(local, piece.symbol, {0, 0}, h * 1.4, frame)) {
                        // Symbols are drawn at the origin, then moved into place.
                        for (auto& e : local.list) {
                            // Mapping a local point through map both shifts it to the current pen
                            // position and turns it into the frame's direction. Circle radii need
                            // no change.
                            auto move = [&](double& px, double& py) {
                                const P2 q = map(x + px, y + py);
                                px = q.x;
                                py = q.y;
                            };
                            if (auto* l = e->as<Line>()) {
                                move(l->start.x, l->start.y);
                                move(l->end.x, l->end.y);
                            } else if (auto* pl = e->as<LwPolyline>()) {
                                for (auto& v : pl->vertices) move(v.pt.x, v.pt.y);
                            } else if (auto* c = e->as<Circle>()) {
                                move(c->center.x, c->center.y);
                            } else if (auto* a = e->as<Arc>()) {
                                move(a->center.x, a->center.y);
                                // Only arc centres are mapped, so the angles must turn by the
                                // frame's rotation to keep the arc's opening the right way round.
                                a->startAngle += rot;
                                a->endAngle += rot;
                            } else if (auto* so = e->as<Solid>()) {
                                for (auto& q : so->corners) move(q.x, q.y);
                            } else if (auto* t = e->as<MText>()) {
                                move(t->insertion.x, t->insertion.y);
                                t->xAxis = {ux.x, ux.y, 0};
                            }
                            // Entities of any other type are passed on as drawn, without being
                            // moved.
                            parts.list.push_back(std::move(e));
                        }
                        // A drawn symbol advances x by the side of its square, the same 1.4h used
                        // to draw it.
                        x += h * 1.4;
                    } else {
                        // A symbol letter that addGdtSymbol does not know is written as one
                        // character in the style's text font.
                        const std::string one(1, piece.symbol);
                        parts.text(one, map(x, y), h, rot, 4, s.textStyle, text);
                        x += estimatedTextWidth(one, h);
                    }
                } else if (!piece.text.empty()) {
                    parts.text(piece.text, map(x, y), h, rot, 4, s.textStyle, text);
                    x += estimatedTextWidth(piece.text, h);
                }
            }
            x += gap;
            // The outline is a closed rectangle from x0 to the final x, half a row above and below
            // the middle line.
            parts.polyline(
                {map(x0, y - rowH / 2), map(x, y - rowH / 2), map(x, y + rowH / 2), map(x0, y + rowH / 2)},
                true, frame);
        }
        if (any) y -= rowH;
    }
    // map already produced world XY, so this step only lifts the points to the insertion's
    // elevation in the XY plane.
    parts.placeInPlane({0, 0, 1}, tol.insertion.z);  // its points are world points
    return std::move(parts.list);
}

}  // namespace cad::annotation
