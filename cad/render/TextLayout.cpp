/*
 * Lays out single-line TEXT and multi-line MTEXT entities as positioned text runs, plus the lines
 * drawn for stacked fractions. Widths come from the stroke font's measurement when the chosen font
 * has strokes, otherwise from a per-character estimate. layoutMText works in three passes: it
 * wraps each paragraph's runs into lines of pieces, stacks the lines into baselines and columns to
 * find the box's size, and then shifts by the attachment point, aligns each line and rotates every
 * piece into world space.
 */
#include "cad/render/TextLayout.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "cad/text/StrokeText.h"

namespace cad::render {

namespace {

// Advances are multiples of the text height: "Hi" at height 2.5 estimates (0.75 + 0.35) × 2.5 =
// 2.75 before the width factor.
double charAdvance(char32_t c) {
    if (text::isWideChar(c)) return 1.0;
    if (c == ' ') return 0.5;
    if (c == 'i' || c == 'l' || c == 'j' || c == '\'' || c == '.' || c == ',' || c == ':' || c == ';' ||
        c == '|' || c == '!')
        return 0.35;
    if ((c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == 'm' || c == 'w') return 0.75;
    return 0.65;
}

bool blankText(std::string_view s) {
    // True for empty strings and strings of spaces only.
    return s.find_first_not_of(' ') == std::string_view::npos;
}

// Splits into wrap tokens: words with their trailing spaces, each wide (CJK)
// character on its own since those wrap anywhere, and each tab.
std::vector<std::string> wrapTokens(std::string_view s) {
    std::vector<std::string> out;
    std::string cur;
    std::size_t byte = 0;
    for (char32_t c : text::utf8ToCodePoints(s)) {
        // Re-slice the original bytes to keep them exact.
        std::size_t len = 1;
        // The lead byte gives each code point's length in bytes, capped at what remains of the
        // string.
        const unsigned char b = static_cast<unsigned char>(s[byte]);
        if (b >= 0xF0)
            len = 4;
        else if (b >= 0xE0)
            len = 3;
        else if (b >= 0xC0)
            len = 2;
        len = std::min(len, s.size() - byte);
        const std::string_view bytes = s.substr(byte, len);
        byte += len;
        if (text::isWideChar(c) || c == '\t') {
            if (!cur.empty()) out.push_back(std::move(cur)), cur.clear();
            out.emplace_back(bytes);
        } else {
            // A non-space after spaces closes the token: "ab  cd" splits into "ab  " and "cd", and
            // " ab" into " " and "ab".
            if (c != ' ' && !cur.empty() && cur.back() == ' ') out.push_back(std::move(cur)), cur.clear();
            cur += bytes;
        }
    }
    if (!cur.empty()) out.push_back(std::move(cur));
    return out;
}

std::vector<std::uint8_t> uniformDecorations(std::string_view utf8, std::uint8_t bits) {
    // One decoration byte per code point, or none when no bit is set.
    if (bits == 0) return {};
    return std::vector<std::uint8_t>(text::utf8ToCodePoints(utf8).size(), bits);
}

}  // namespace

std::u32string decodeUtf8(std::string_view s) {
    return text::utf8ToCodePoints(s);
}

double estimateTextWidth(std::string_view utf8, double height, double widthFactor) {
    double units = 0;
    for (char32_t c : decodeUtf8(utf8)) units += charAdvance(c);
    // A width factor of zero or less counts as 1.
    return units * height * (widthFactor > 0 ? widthFactor : 1);
}

double runWidth(std::string_view utf8, const text::FontChoice* fonts, text::CodepageEncoder& encoder,
                double height, double widthFactor, double tracking) {
    // Stroke fonts are measured with height, width factor and tracking; other fonts fall back to
    // the estimate, which ignores tracking.
    if (fonts && fonts->strokes()) {
        text::SetOptions o;
        o.height = height;
        o.widthFactor = widthFactor;
        o.tracking = tracking;
        return text::measureText(decodeUtf8(utf8), *fonts, encoder, o);
    }
    return estimateTextWidth(utf8, height, widthFactor);
}

TextLayout layoutText(const cad::Text& t, const cad::TextStyle* style, double defaultHeight,
                      text::TextFonts& fonts, const std::string* shown) {
    TextLayout out;
    LaidRun lr;
    TextRun& run = lr.run;
    const text::FontChoice& fc = fonts.forStyle(style);
    lr.fonts = &fc;
    // Text the caller has already prepared is used as is, with no decoding of special codes and no
    // decorations.
    if (shown) {
        run.text = *shown;
    } else {
        run.text = cad::decodeTextSpecials(t.text, lr.decorations);
        for (std::uint8_t d : lr.decorations) {
            run.underline = run.underline || (d & text::kUnderline);
            run.overline = run.overline || (d & text::kOverline);
        }
        // Decorations are kept only when some character is underlined or overlined.
        if (!run.underline && !run.overline) lr.decorations.clear();
    }
    run.family = fc.family;
    run.bold = fc.bold;
    run.italic = fc.italic;
    // The entity's own height wins, then the style's, then the default; the width factor falls
    // back the same way and finally to 1.
    run.height = t.height > 0 ? t.height : (style && style->height > 0) ? style->height : defaultHeight;
    run.widthFactor = t.widthFactor > 0                   ? t.widthFactor
                      : (style && style->widthFactor > 0) ? style->widthFactor
                                                          : 1;
    // A zero entity oblique defers to the style's.
    run.oblique = t.oblique != 0 ? t.oblique : style ? style->oblique : 0;
    run.rotation = t.rotation;
    // Generation bit 2 mirrors along X and bit 4 along Y.
    run.mirrorX = t.generation & 2;
    run.mirrorY = t.generation & 4;
    run.anchor = {t.insertion.x, t.insertion.y};
    // Vertical text is a property of shape fonts that know both ways, and of
    // our stand-ins; TrueType text stays horizontal as in CAD programs.
    lr.vertical = style && (style->flags & 4) && fc.strokes();
    // Measures the run's text at a given height, for aligned text's natural width and for the
    // estimate.
    auto width = [&](double height) {
        return runWidth(run.text, &fc, fonts.bigFontEncoder(), height, run.widthFactor);
    };
    // Without a second point the insertion point stands in; any alignment other than left-baseline
    // anchors on it, while aligned and fit text run from the insertion point to it.
    const Vec2 align = t.hasAlignPoint ? Vec2{t.alignPoint.x, t.alignPoint.y} : run.anchor;
    // Horizontal alignment 3 is aligned and 5 is fit; both stretch the baseline between the two
    // points.
    const bool aligned = t.hAlign == 3 || t.hAlign == 5;
    if (lr.vertical) {
        // Vertical text centres on its point whatever the horizontal
        // alignment; top, middle and bottom still count.
        if (t.hAlign != 0 || t.vAlign != 0) run.anchor = align;
        // Vertical text maps vAlign 2 and hAlign 4 to middle, vAlign 1 to bottom, and everything
        // else to top.
        run.vAlign = t.vAlign == 2 || t.hAlign == 4 ? VAlign::Middle
                     : t.vAlign == 1                ? VAlign::Bottom
                                                    : VAlign::Top;
    } else if (aligned && t.hasAlignPoint) {
        // Baseline runs from the first to the second point; "aligned" keeps
        // the proportions, "fit" keeps the height.
        const Vec2 d = align - run.anchor;
        const double len = d.length();
        if (len > 0) {
            // The baseline's direction becomes the rotation and its length the run's fitted width.
            run.rotation = std::atan2(d.y, d.x);
            run.fitWidth = len;
            if (t.hAlign == 3) {
                const double natural = width(1);
                // Aligned text scales its height to fill the baseline: a 10-unit baseline with a
                // natural width of 4 at height 1 gives height 2.5.
                if (natural > 0) run.height = len / natural;
            }
        }
    } else if (t.hAlign != 0 || t.vAlign != 0) {
        run.anchor = align;
        // Alignment 4 centres on the point both ways.
        if (t.hAlign == 4) {
            run.hAlign = HAlign::Centre;
            run.vAlign = VAlign::Middle;
        } else {
            // hAlign 1 and 2 are centre and right; vAlign 1, 2 and 3 are bottom, middle and top,
            // and 0 stays on the baseline.
            run.hAlign = t.hAlign == 1 ? HAlign::Centre : t.hAlign == 2 ? HAlign::Right : HAlign::Left;
            run.vAlign = t.vAlign == 1   ? VAlign::Bottom
                         : t.vAlign == 2 ? VAlign::Middle
                         : t.vAlign == 3 ? VAlign::Top
                                         : VAlign::Baseline;
        }
    }
    // Stroke runs are measured when they are set; the estimate is for text
    // primitives' bounds.
    run.estimatedWidth = run.fitWidth > 0 ? run.fitWidth : fc.strokes() ? 0 : width(run.height);
    out.runs.push_back(std::move(lr));
    return out;
}

namespace {

// A stretch of one MTEXT run placed at offset x from its line's start; a stack piece stands for a
// whole fraction and a tab piece is blank space.
struct Piece {
    std::size_t run;  // index into the paragraph's runs
    const text::FontChoice* fonts = nullptr;
    std::string text;
    double x = 0, width = 0;
    bool stack = false, tab = false;
};

struct Line {
    const cad::MTextParagraph* para = nullptr;
    std::vector<Piece> pieces;
    double left = 0;      // indent from the box's left edge
    double width = 0;     // advance, trailing blanks included
    double trailing = 0;  // width of trailing blanks
    double height = 0;    // tallest run
};

// Heights of a stacked fraction's parts, relative to the run's height.
constexpr double kStackScale = 0.7;

}  // namespace

TextLayout layoutMText(const cad::MText& m, const cad::TextStyle* style, double defaultHeight,
                       text::TextFonts& fonts) {
    TextLayout out;
    // The nominal height, from entity, style or default, is the unit for indents, tab stops and
    // line spacing; a missing or non-finite one gives an empty layout.
    const double nominal = m.height > 0                   ? m.height
                           : (style && style->height > 0) ? style->height
                                                          : defaultHeight;
    if (!(nominal > 0) || !std::isfinite(nominal)) return out;
    const double styleWidth = style && style->widthFactor > 0 ? style->widthFactor : 1;
    // Raw text is parsed only when the entity carries no paragraphs.
    const std::vector<cad::MTextParagraph> parsed = m.paragraphs.empty() && !m.rawText.empty()
                                                        ? cad::parseMText(m.rawText, nominal)
                                                        : std::vector<cad::MTextParagraph>{};
    const std::vector<cad::MTextParagraph>& paras = m.paragraphs.empty() ? parsed : m.paragraphs;
    text::CodepageEncoder& enc = fonts.bigFontEncoder();

    auto runHeight = [&](const cad::MTextRun& r) { return r.height > 0 ? r.height : nominal; };
    auto runWidthFactor = [&](const cad::MTextRun& r) {
        return r.widthFactor > 0 ? r.widthFactor : styleWidth;
    };
    auto fontsOf = [&](const cad::MTextRun& r) -> const text::FontChoice& {
        return fonts.forStyle(style, r.font, r.shapeFont, r.bold, r.italic);
    };
    auto widthOf = [&](std::string_view s, const cad::MTextRun& r, const text::FontChoice& fc, double h) {
        return runWidth(s, &fc, enc, h, runWidthFactor(r), r.tracking);
    };
    // Fills the part widths at 0.7 of the run height and returns the fraction's width: for a
    // diagonal '#' fraction both parts side by side plus 0.4 height for the slash, otherwise the
    // wider part.
    auto stackWidths = [&](const cad::MTextRun& r, const text::FontChoice& fc, double& top, double& bottom) {
        const double sh = runHeight(r) * kStackScale;
        top = widthOf(r.stackTop, r, fc, sh);
        bottom = widthOf(r.stackBottom, r, fc, sh);
        if (r.stackType == '#') return top + bottom + runHeight(r) * 0.4;
        return std::max(top, bottom);
    };

    // Columns wrap at the column's width; the reference width then spans
    // all of them.
    const bool columns = m.columnType > 0 && m.columnWidth > 0;
    // With neither a column width nor a reference width, wrap is 0 and lines break only between
    // paragraphs.
    const double wrap = columns ? m.columnWidth : m.refWidth > 0 ? m.refWidth : 0;
    const double defaultTab = 4 * nominal;

    std::vector<Line> lines;
    for (const cad::MTextParagraph& p : paras) {
        // Indents are multiples of the nominal height; the first line adds indentFirst to the left
        // indent, and negative results count as 0.
        const double leftRest = std::max(0.0, p.indentLeft * nominal);
        const double leftFirst = std::max(0.0, (p.indentLeft + p.indentFirst) * nominal);
        const double right = std::max(0.0, p.indentRight * nominal);
        Line line;
        line.para = &p;
        line.left = leftFirst;
        auto avail = [&] {
            // Available width never falls below one nominal height, so large indents still leave
            // room for text.
            return wrap > 0 ? std::max(wrap - line.left - right, nominal)
                            : std::numeric_limits<double>::infinity();
        };
        // An empty line takes the nominal height so a blank paragraph still takes space; lines
        // after the first get the rest-of-paragraph indent.
        auto commit = [&] {
            if (line.height == 0) line.height = nominal;
            lines.push_back(std::move(line));
            line = Line{};
            line.para = &p;
            line.left = leftRest;
        };
        auto add = [&](Piece piece, double h, bool blank) {
            line.width += piece.width;
            // Trailing width sums consecutive blank pieces and resets on anything else, so
            // wrapping and alignment can leave out the spaces at a line's end.
            line.trailing = blank ? line.trailing + piece.width : 0;
            line.height = std::max(line.height, h);
            line.pieces.push_back(std::move(piece));
        };
        for (std::size_t ri = 0; ri < p.runs.size(); ++ri) {
            const cad::MTextRun& r = p.runs[ri];
            const text::FontChoice& fc = fontsOf(r);
            const double h = runHeight(r);
            if (r.stacked) {
                double top = 0, bottom = 0;
                const double w = stackWidths(r, fc, top, bottom);
                // A line never wraps while empty, so a fraction or word wider than the column gets
                // a line of its own; the 0.1% slack keeps a token that fits exactly from wrapping
                // through rounding.
                if (wrap > 0 && !line.pieces.empty() && line.width - line.trailing + w > avail() * 1.001)
                    commit();
                add(Piece{ri, &fc, {}, line.width, w, true, false}, h, false);
                continue;
            }
            for (std::string& tok : wrapTokens(r.text)) {
                if (tok == "\t") {
                    // Tab stops count from the box's left edge.
                    const double x = line.left + line.width;
                    double next = 0;
                    for (double t : p.tabs)
                        if (t * nominal > x + 1e-9) {
                            next = t * nominal;
                            break;
                        }
                    // Tab stops are in nominal heights; past the last one, stops fall every four
                    // nominal heights. At nominal 2.5 and x = 12 the next default stop is 20, so
                    // the tab is 8 wide.
                    if (next <= x) next = (std::floor(x / defaultTab + 1e-9) + 1) * defaultTab;
                    add(Piece{ri, &fc, {}, line.width, next - x, false, true}, h, true);
                    continue;
                }
                const double w = widthOf(tok, r, fc, h);
                const bool blank = blankText(tok);
                // Blank tokens never force a wrap; they trail on the current line.
                if (wrap > 0 && !line.pieces.empty() && !blank &&
                    line.width - line.trailing + w > avail() * 1.001) {
                    commit();
                }
                Piece* last = line.pieces.empty() ? nullptr : &line.pieces.back();
                // Consecutive tokens of one run merge into a single piece, so a run is drawn as
                // few strings as its wrapping allows.
                if (last && last->run == ri && !last->stack && !last->tab) {
                    last->text += tok;
                    last->width += w;
                    line.width += w;
                    line.trailing = blank ? line.trailing + w : 0;
                    line.height = std::max(line.height, h);
                } else {
                    add(Piece{ri, &fc, tok, line.width, w, false, false}, h, blank);
                }
            }
        }
        // Every paragraph ends its last line, even a paragraph with no runs.
        commit();
    }
    if (lines.empty()) return out;

    // Baselines: the first sits one capital height below the top; then 5/3 of
    // the text height per line, as CAD programs space MTEXT. Columns take the
    // lines until their height is used.
    const double factor = std::clamp(m.lineSpacingFactor > 0 ? m.lineSpacingFactor : 1, 0.25, 4.0);
    // Columns of type 2 with manual heights use their own height when set; otherwise the defined
    // height bounds every column, and 0 leaves it unbounded.
    auto columnHeight = [&](int k) {
        if (!columns) return 0.0;
        if (m.columnType == 2 && !m.columnAutoHeight && std::size_t(k) < m.columnHeights.size() &&
            m.columnHeights[std::size_t(k)] > 0)
            return m.columnHeights[std::size_t(k)];
        return m.definedHeight > 0 ? m.definedHeight : 0.0;
    };
    struct Placed {
        const Line* line;
        double baseline;
        int column;
    };
    const cad::MTextParagraph* lastPara = nullptr;
    std::vector<Placed> placed;
    double y = 0;
    int column = 0;
    bool first = true;
    double maxWidth = 0;
    std::vector<double> columnDepth(1, 0);
    for (const Line& l : lines) {
        const double step =
            m.lineSpacingStyle == 2 ? nominal * 5 / 3 * factor : std::max(nominal, l.height) * 5 / 3 * factor;
        // Baselines go downward from y = 0 at the box's top; the first sits its line's height
        // below it.
        double base = first ? -l.height : y - step;
        const double limit = columnHeight(column);
        const bool columnBreak = columns && l.para != lastPara && l.para->newColumn;
        lastPara = l.para;
        // Static columns stop at their count: the last one takes the rest.
        const int lastColumn = m.columnType == 1 && m.columnCount > 0 ? m.columnCount - 1 : 99;
        // A line after the first moves to the next column when its baseline would lie deeper than
        // the column's height by more than 0.01%, or when it starts a paragraph marked to begin a
        // column; without a static count the cap is 99.
        if (!first && ((limit > 0 && -base > limit * 1.0001) || columnBreak) && column < lastColumn) {
            ++column;
            columnDepth.push_back(0);
            base = -l.height;
        }
        first = false;
        y = base;
        placed.push_back({&l, base, column});
        // Each column keeps its deepest baseline; the box height is the deepest of them.
        columnDepth.back() = std::max(columnDepth.back(), -base);
        // Line widths leave out trailing blanks; the widest sets the box width when no reference
        // width is given.
        maxWidth = std::max(maxWidth, l.left + l.width - l.trailing);
    }
    const int ncols = column + 1;
    const double boxWidth = columns ? m.columnWidth : m.refWidth > 0 ? m.refWidth : maxWidth;
    const double totalWidth = columns ? ncols * m.columnWidth + (ncols - 1) * m.columnGutter : boxWidth;
    double totalHeight = 0;
    for (double d : columnDepth) totalHeight = std::max(totalHeight, d);
    const int att = std::clamp(m.attachment, 1, 9);
    // Attachment 1..9 reads from top-left to bottom-right: 5 gives column 1 and row 1, so the box
    // is shifted up half its height and left half its width.
    const int col = (att - 1) % 3, row = (att - 1) / 3;
    const double yShift = row == 0 ? 0 : row == 1 ? totalHeight / 2 : totalHeight;
    const double boxLeft = col == 0 ? 0 : col == 1 ? -totalWidth / 2 : -totalWidth;

    // The text's X axis sets the rotation that toWorld applies to every local position.
    const double rot = std::atan2(m.xAxis.y, m.xAxis.x);
    const double cr = std::cos(rot), sr = std::sin(rot);
    const Vec2 origin{m.insertion.x, m.insertion.y};
    auto toWorld = [&](double lx, double ly) {
        return Vec2{origin.x + lx * cr - ly * sr, origin.y + lx * sr + ly * cr};
    };
    const double styleOblique = style ? style->oblique : 0;

    for (const Placed& pl : placed) {
        const Line& l = *pl.line;
        const cad::MTextParagraph& para = *l.para;
        // Reversed flow puts the first column at the right.
        const int colIndex = m.columnFlowReversed ? ncols - 1 - pl.column : pl.column;
        const double colX = boxLeft + (columns ? colIndex * (m.columnWidth + m.columnGutter) : 0);
        const double right = std::max(0.0, para.indentRight * nominal);
        const double lineWidth = l.width - l.trailing;
        const double avail = boxWidth - l.left - right;
        // A paragraph without its own alignment takes it from the attachment's column.
        const char align = para.align ? para.align : col == 0 ? 'l' : col == 1 ? 'c' : 'r';
        const double lineX = l.left + (align == 'c'   ? (avail - lineWidth) / 2
                                       : align == 'r' ? avail - lineWidth
                                                      : 0);
        for (const Piece& piece : l.pieces) {
            if (piece.tab) continue;
            const cad::MTextRun& r = para.runs[piece.run];
            const double h = runHeight(r);
            double ly = pl.baseline + yShift;
            // Run alignment 1 centres a shorter run in the line's height and 2 raises it to the
            // top; others stay on the baseline.
            if (r.valign == 1) ly += (l.height - h) / 2;
            if (r.valign == 2) ly += l.height - h;
            LaidRun lr;
            lr.fonts = piece.fonts;
            lr.tracking = r.tracking;
            TextRun& t = lr.run;
            t.family = piece.fonts->family;
            t.widthFactor = runWidthFactor(r);
            t.oblique = r.oblique != 0 ? r.oblique : styleOblique;
            t.rotation = rot;
            t.bold = piece.fonts->bold;
            t.italic = piece.fonts->italic;
            t.underline = r.underline;
            t.overline = r.overline;
            t.strike = r.strike;
            t.aci = r.color;
            t.trueColour = r.trueColor;
            // The run's decoration bits apply to every character of the piece.
            const std::uint8_t deco =
                std::uint8_t((r.underline ? text::kUnderline : 0) | (r.overline ? text::kOverline : 0) |
                             (r.strike ? text::kStrike : 0));
            const double x = colX + lineX + piece.x;
            if (piece.stack) {
                double top = 0, bottom = 0;
                const double w = stackWidths(r, *piece.fonts, top, bottom);
                const double sh = h * kStackScale;
                t.height = sh;
                LaidRun upper = lr, lower = lr;
                upper.run.text = r.stackTop;
                lower.run.text = r.stackBottom;
                double ux = x, lx = x, uy = ly, lyy = ly;
                // A '#' fraction raises the numerator 0.35 height and sets the denominator after
                // it with a slash between; '^' sets the parts above and below without a bar; any
                // other type centres both parts over a horizontal bar half a height above the
                // baseline.
                if (r.stackType == '#') {
                    uy = ly + 0.35 * h;
                    lx = x + top + 0.4 * h;
                    out.lines.push_back(
                        {toWorld(x + top + 0.05 * h, ly - 0.1 * h), toWorld(x + top + 0.35 * h, ly + h)});
                } else if (r.stackType == '^') {
                    uy = ly + 0.5 * h;
                    lyy = ly - 0.2 * h;
                } else {
                    const double bar = ly + 0.5 * h;
                    uy = bar + 0.1 * h;
                    lyy = bar - 0.1 * h - sh;
                    ux = x + (w - top) / 2;
                    lx = x + (w - bottom) / 2;
                    out.lines.push_back({toWorld(x, bar), toWorld(x + w, bar)});
                }
                upper.run.anchor = toWorld(ux, uy);
                lower.run.anchor = toWorld(lx, lyy);
                upper.run.estimatedWidth = top;
                lower.run.estimatedWidth = bottom;
                for (LaidRun* part : {&upper, &lower}) {
                    // Blank parts of a fraction produce no run.
                    if (blankText(part->run.text)) continue;
                    part->decorations = uniformDecorations(part->run.text, deco);
                    out.runs.push_back(std::move(*part));
                }
                continue;
            }
            if (blankText(piece.text)) continue;
            t.text = piece.text;
            // Trailing spaces are trimmed, and the width is measured again when any were removed.
            double w = piece.width;
            while (!t.text.empty() && t.text.back() == ' ') t.text.pop_back();
            if (t.text.size() != piece.text.size()) w = widthOf(t.text, r, *piece.fonts, h);
            t.height = h;
            t.estimatedWidth = w;
            lr.decorations = uniformDecorations(t.text, deco);
            // A lone piece in a centred or right-aligned paragraph outside columns is anchored at
            // the middle or right end of the available width with the matching horizontal
            // alignment, instead of at its estimated left edge.
            if (!lr.strokes() && l.pieces.size() == 1 && align != 'l' && !columns) {
                // A sole piece in a system font: the draw step aligns it with
                // the real font's metrics.
                t.hAlign = align == 'c' ? HAlign::Centre : HAlign::Right;
                t.anchor = toWorld(colX + l.left + (align == 'c' ? avail / 2 : avail), ly);
            } else {
                t.anchor = toWorld(x, ly);
            }
            out.runs.push_back(std::move(lr));
        }
    }
    return out;
}

}  // namespace cad::render
