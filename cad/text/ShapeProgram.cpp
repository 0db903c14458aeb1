// A shape is a small program for a pen. A byte with a non-zero high nibble is
// a vector: its length in the high nibble, one of sixteen directions in the
// low one. Bytes 0..14 are the special codes: end, pen down, pen up, divide
// and multiply vector lengths, push and pop the location, subshape, one and
// many X-Y displacements, octant arc, fractional arc, one and many bulge arcs,
// and "the next command only in vertical text".
#include <algorithm>
#include <cmath>

#include "cad/Limits.h"
#include "cad/text/ShapeFont.h"

namespace cad::text {

namespace {

constexpr double kPi = 3.14159265358979323846;
constexpr double kOctant = kPi / 4;

// The sixteen directions: the off-axis ones are half or whole steps on the
// minor axis, so that a length-one vector spans one unit on its major axis.
constexpr GlyphPoint kDirections[16] = {
    {1, 0},  {1, 0.5},   {1, 1},   {0.5, 1},   {0, 1},  {-0.5, 1}, {-1, 1}, {-1, 0.5},
    {-1, 0}, {-1, -0.5}, {-1, -1}, {-0.5, -1}, {0, -1}, {0.5, -1}, {1, -1}, {1, -0.5},
};

int signedByte(std::uint8_t b) {
    return b < 0x80 ? int(b) : int(b) - 256;
}

class ShapeRunner {
public:
    ShapeRunner(const ShapeFont& font, bool vertical)
        : font_(font), vertical_(vertical && font.dualOrientation()) {}

    Glyph run(std::uint32_t shapeNumber) {
        runShape(shapeNumber, 0);
        endStroke();
        out_.advance = pos_;
        if (font_.extendedBigFont() && font_.cellWidth() > 0 && pos_.x <= 0)
            out_.advance = {double(font_.cellWidth()), 0};
        return std::move(out_);
    }

private:
    const ShapeFont& font_;
    const bool vertical_;
    Glyph out_;
    GlyphPoint pos_;
    bool penDown_ = true;
    bool open_ = false;       // a stroke is being drawn
    double scale_ = 1;        // vector length factor (codes 3 and 4)
    double sx_ = 1, sy_ = 1;  // cell scaling of extended big font primitives
    std::vector<GlyphPoint> stack_;
    std::size_t steps_ = 0, points_ = 0;
    bool stopped_ = false;

    void damaged() { out_.damaged = true; }

    void stop() {
        damaged();
        stopped_ = true;
    }

    void endStroke() {
        if (open_ && !out_.strokes.empty() && out_.strokes.back().size() < 2) out_.strokes.pop_back();
        open_ = false;
    }

    // Moves the pen to `p` (output units), drawing when it is down.
    void moveTo(GlyphPoint p) {
        if (!std::isfinite(p.x) || !std::isfinite(p.y) || std::abs(p.x) > 1e9 || std::abs(p.y) > 1e9)
            return stop();
        if (penDown_) {
            if (!open_) {
                out_.strokes.push_back({pos_});
                open_ = true;
                ++points_;
            }
            out_.strokes.back().push_back(p);
            if (++points_ > limits::kMaxGlyphPoints) stop();
        } else {
            endStroke();
        }
        pos_ = p;
    }

    // A displacement in the shape's own units.
    void displace(double dx, double dy) { moveTo({pos_.x + dx * scale_ * sx_, pos_.y + dy * scale_ * sy_}); }

    // Arc of radius r (shape units) that passes through the pen at angle a0
    // and sweeps by `sweep` radians (positive counter-clockwise).
    void arc(double r, double a0, double sweep) {
        if (!(r > 0) || sweep == 0) return;
        const GlyphPoint start = pos_;
        const double cx = -r * std::cos(a0), cy = -r * std::sin(a0);
        const int n = std::clamp(int(std::ceil(std::abs(sweep) / kOctant * 6)), 2, 96);
        for (int k = 1; k <= n && !stopped_; ++k) {
            const double a = a0 + sweep * k / n;
            const double ox = cx + r * std::cos(a), oy = cy + r * std::sin(a);
            moveTo({start.x + ox * scale_ * sx_, start.y + oy * scale_ * sy_});
        }
    }

    // Arc to the displacement (dx, dy) whose height is bulge/127 of half the chord.
    void bulgeTo(int dx, int dy, int bulge) {
        if (bulge == 0 || (dx == 0 && dy == 0)) return displace(dx, dy);
        const double b = std::clamp(bulge, -127, 127) / 127.0;
        const double theta = 4 * std::atan(b);  // included angle, signed
        // Centre from the chord's midpoint along its left normal.
        const double k = (1 - b * b) / (4 * b);
        const double cx = dx / 2.0 - dy * k, cy = dy / 2.0 + dx * k;
        const double r = std::hypot(cx, cy);
        arc(r, std::atan2(-cy, -cx), theta);
    }

    std::uint32_t subshapeNumber(std::span<const std::uint8_t> p, std::size_t& i, bool& ok, int& ext) {
        auto next = [&]() -> std::uint8_t {
            if (i >= p.size()) {
                ok = false;
                return 0;
            }
            return p[i++];
        };
        ext = 0;
        switch (font_.kind()) {
            case ShapeFileKind::Shapes: return next();
            case ShapeFileKind::Unifont:
                if (!font_.unicodeEncoding()) return next();
                {
                    const std::uint32_t hi = next();
                    return (hi << 8) | next();
                }
            case ShapeFileKind::BigFont: {
                const std::uint32_t hi = next();
                if (hi == 0 && font_.extendedBigFont()) {
                    // 7, 0, primitive (two bytes), base x, base y, width, height
                    ext = 1;
                    const std::uint32_t h = next();
                    return (h << 8) | next();
                }
                return (hi << 8) | next();
            }
        }
        ok = false;
        return 0;
    }

    void runShape(std::uint32_t number, int depth) {
        const std::span<const std::uint8_t> p = font_.program(number);
        if (p.empty()) {
            if (depth > 0) damaged();  // a subshape the file lacks
            return;
        }
        runProgram(p, depth);
    }

    void runProgram(std::span<const std::uint8_t> p, int depth) {
        std::size_t i = 0;
        bool skip = false;
        bool ok = true;
        auto byte = [&]() -> std::uint8_t {
            if (i >= p.size()) {
                ok = false;
                return 0;
            }
            return p[i++];
        };
        while (i < p.size() && !stopped_) {
            if (++steps_ > limits::kMaxShapeSteps) return stop();
            const std::uint8_t code = byte();
            const bool run = !skip;
            skip = false;
            if (code >= 0x10) {
                if (run) {
                    const GlyphPoint d = kDirections[code & 0x0F];
                    const int len = code >> 4;
                    displace(d.x * len, d.y * len);
                }
                continue;
            }
            switch (code) {
                case 0: return;
                case 1:
                    if (run) penDown_ = true;
                    break;
                case 2:
                    if (run) {
                        penDown_ = false;
                        endStroke();
                    }
                    break;
                case 3:
                case 4: {
                    const std::uint8_t f = byte();
                    if (!run) break;
                    if (f == 0) {
                        damaged();
                        break;
                    }
                    const double s = code == 3 ? scale_ / f : scale_ * f;
                    if (s > 1e-6 && s < 1e6)
                        scale_ = s;
                    else
                        damaged();
                    break;
                }
                case 5:
                    if (!run) break;
                    if (stack_.size() < limits::kMaxShapeStack)
                        stack_.push_back(pos_);
                    else
                        damaged();
                    break;
                case 6:
                    if (!run) break;
                    if (stack_.empty()) {
                        damaged();
                        break;
                    }
                    endStroke();
                    pos_ = stack_.back();
                    stack_.pop_back();
                    break;
                case 7: {
                    int ext = 0;
                    const std::uint32_t n = subshapeNumber(p, i, ok, ext);
                    int bx = 0, by = 0, w = 0, h = 0;
                    if (ext) {
                        bx = signedByte(byte());
                        by = signedByte(byte());
                        w = byte();
                        h = byte();
                    }
                    if (!run || !ok) break;
                    if (depth + 1 > limits::kMaxSubshapeDepth) {
                        damaged();
                        break;
                    }
                    if (ext) {
                        // The primitive is drawn into a w x h box at the base point,
                        // scaled down from the font's cell.
                        const double cell = font_.above() > 0 ? font_.above() : 1;
                        const GlyphPoint saved = pos_;
                        const double ssx = sx_, ssy = sy_;
                        endStroke();
                        pos_ = {pos_.x + bx * scale_ * sx_, pos_.y + by * scale_ * sy_};
                        sx_ *= w / cell;
                        sy_ *= h / cell;
                        runShape(n, depth + 1);
                        endStroke();
                        sx_ = ssx;
                        sy_ = ssy;
                        pos_ = saved;
                    } else {
                        runShape(n, depth + 1);
                    }
                    break;
                }
                case 8: {
                    const int dx = signedByte(byte()), dy = signedByte(byte());
                    if (run && ok) displace(dx, dy);
                    break;
                }
                case 9:
                    for (;;) {
                        const int dx = signedByte(byte()), dy = signedByte(byte());
                        if (!ok || (dx == 0 && dy == 0)) break;
                        if (run) displace(dx, dy);
                    }
                    break;
                case 10: {
                    const std::uint8_t r = byte(), spec = byte();
                    if (!run || !ok) break;
                    const int start = (spec >> 4) & 7;
                    int count = spec & 7;
                    if (count == 0) count = 8;
                    const double sweep = count * kOctant * ((spec & 0x80) ? -1 : 1);
                    arc(r, start * kOctant, sweep);
                    break;
                }
                case 11: {
                    const std::uint8_t so = byte(), eo = byte(), rh = byte(), rl = byte(), spec = byte();
                    if (!run || !ok) break;
                    const int start = (spec >> 4) & 7;
                    int count = spec & 7;
                    if (count == 0) count = 8;
                    const bool cw = spec & 0x80;
                    // Offsets are in 1/256 of an octant from the octant boundaries;
                    // an end offset of 0 ends on the last octant's far boundary.
                    const double unit = kOctant / 256;
                    const double endOffset = eo == 0 ? kOctant : eo * unit;
                    double a0, a1;
                    if (!cw) {
                        a0 = start * kOctant + so * unit;
                        a1 = (start + count - 1) * kOctant + endOffset;
                        if (a1 <= a0) a1 += 2 * kPi;
                    } else {
                        a0 = start * kOctant - so * unit;
                        a1 = (start - count + 1) * kOctant - endOffset;
                        if (a1 >= a0) a1 -= 2 * kPi;
                    }
                    arc(double(rh) * 256 + rl, a0, a1 - a0);
                    break;
                }
                case 12: {
                    const int dx = signedByte(byte()), dy = signedByte(byte()), b = signedByte(byte());
                    if (run && ok) bulgeTo(dx, dy, b);
                    break;
                }
                case 13:
                    for (;;) {
                        const int dx = signedByte(byte()), dy = signedByte(byte());
                        if (!ok || (dx == 0 && dy == 0)) break;
                        const int b = signedByte(byte());
                        if (!ok) break;
                        if (run) bulgeTo(dx, dy, b);
                    }
                    break;
                case 14:
                    // Horizontal text (or a font that knows one way only) skips
                    // the next command.
                    if (run && !vertical_) skip = true;
                    break;
                default: break;  // 15 is unused
            }
            if (!ok) {
                damaged();
                return;
            }
        }
    }
};

}  // namespace

Glyph runShapeProgram(const ShapeFont& font, std::uint32_t shapeNumber, bool vertical) {
    return ShapeRunner(font, vertical).run(shapeNumber);
}

}  // namespace cad::text
