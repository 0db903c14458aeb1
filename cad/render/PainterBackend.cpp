/*
 * Draws the renderer's primitives with a QPainter. Line segments and dots are buffered under
 * batchColour_. changeColour flushes them before switching, and so do full buffers, fills, text,
 * images and finish, so the pen changes rarely. When the device is a 32-bit QImage with no
 * antialiasing, wide pen, transform or clip, lines and dots skip QPainter and are written straight
 * into the image's pixels. Text uses fonts set up at one fixed pixel size, cached per thread by
 * family and style, and scaled by a transform.
 */
#include "cad/render/PainterBackend.h"

#include <QFont>
#include <QFontMetricsF>
#include <QHash>
#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <QPolygonF>
#include <QString>
#include <QTransform>

#include <algorithm>
#include <cmath>
#include <mutex>

namespace cad::render {

// Fontconfig knows no "宋体"; point it (and the usual Windows CJK names) at
// the Song/Ming faces Debian ships.
void registerCadFontSubstitutes() {
    // Every backend constructor calls this, but the substitutions are registered once per process.
    static std::once_flag once;
    std::call_once(once, [] {
        const QStringList song{"AR PL UMing CN", "AR PL UMing TW", "AR PL SungtiL GB", "Noto Serif CJK SC",
                               "WenQuanYi Zen Hei"};
        for (const char* name : {"宋体", "SimSun", "新宋体", "NSimSun", "仿宋", "楷体", "黑体", "SimHei",
                                 "Microsoft YaHei", "微软雅黑"})
            QFont::insertSubstitutions(QString::fromUtf8(name), song);
    });
}

namespace {

constexpr double kFontRef = 64;  // pixel size the fonts are set up at

struct FontEntry {
    QFont font;
    double capRatio = 0.7;  // cap height / em
    double descent = 0.2;   // em units
};

class FontCache {
public:
    const FontEntry& get(const std::string& family, bool bold, bool italic) {
        // The key is the family followed by B/b and I/i, so the four styles of one family are
        // cached apart.
        const QString key =
            QString::fromStdString(family) + QChar(bold ? 'B' : 'b') + QChar(italic ? 'I' : 'i');
        auto it = cache_.find(key);
        if (it != cache_.end()) return *it;
        FontEntry e;
        e.font = QFont(QString::fromStdString(family));
        e.font.setPixelSize(int(kFontRef));
        e.font.setBold(bold);
        e.font.setItalic(italic);
        e.font.setKerning(false);
        const QFontMetricsF fm(e.font);
        // A cap height of 1 pixel or less at the reference size keeps the 0.7 default rather than
        // giving a tiny ratio.
        if (fm.capHeight() > 1) e.capRatio = fm.capHeight() / kFontRef;
        e.descent = fm.descent() / kFontRef;
        return *cache_.insert(key, e);
    }

private:
    QHash<QString, FontEntry> cache_;
};

FontCache& fontCache() {
    thread_local FontCache c;  // one per thread: thumbnails are drawn by worker threads
    return c;
}

bool hasWide(const std::string& s) {
    for (unsigned char c : s)
        if (c >= 0xE3) return true;  // lead bytes of U+3000 and above
    return false;
}

// Clips segment a-b to r (Liang-Barsky); false when nothing is left.
bool clipSegment(QPointF& a, QPointF& b, const QRectF& r) {
    double t0 = 0, t1 = 1;
    const double dx = b.x() - a.x(), dy = b.y() - a.y();
    // p and q are taken against the left, right, top and bottom edges in turn. A negative p enters
    // the rectangle and raises t0; a positive p leaves it and lowers t1.
    const double p[4] = {-dx, dx, -dy, dy};
    const double q[4] = {a.x() - r.left(), r.right() - a.x(), a.y() - r.top(), r.bottom() - a.y()};
    for (int i = 0; i < 4; ++i) {
        // A segment parallel to an edge is either wholly outside it (q < 0) or gives no limit.
        if (p[i] == 0) {
            if (q[i] < 0) return false;
            continue;
        }
        const double t = q[i] / p[i];
        if (p[i] < 0)
            t0 = std::max(t0, t);
        else
            t1 = std::min(t1, t);
        if (t0 > t1) return false;
    }
    // Both ends are computed from the original a, so it is copied before a is overwritten.
    const QPointF a0 = a;
    a = QPointF(a0.x() + t0 * dx, a0.y() + t0 * dy);
    b = QPointF(a0.x() + t1 * dx, a0.y() + t1 * dy);
    return true;
}

QPointF qpoint(Vec2 v) {
    return {v.x, v.y};
}

}  // namespace

PainterBackend::PainterBackend(QPainter& painter, QSize size, const DrawOptions& options)
    : p_(painter), o_(options), w_(std::max(1, size.width())), h_(std::max(1, size.height())) {
    // The clip rectangle reaches 64 pixels past each side, so the cut ends of lines lie outside
    // the visible image. Huge coordinates are also cut down before they reach the painter.
    clip_ = QRectF(-64, -64, w_ + 128, h_ + 128);
    clipLeft_ = clip_.left();
    clipRight_ = clip_.right();
    clipTop_ = clip_.top();
    clipBottom_ = clip_.bottom();
    registerCadFontSubstitutes();
    // Runs before the render hints are set; it reads the options, not the hints.
    setUpDirectRaster();
    p_.setRenderHint(QPainter::Antialiasing, o_.antialias);
    p_.setRenderHint(QPainter::TextAntialiasing, true);
    if (o_.fillBackground) p_.fillRect(QRectF(0, 0, w_, h_), QColor::fromRgb(o_.background));
}

Backend::Profile PainterBackend::profile() const {
    if (o_.fullDetail) return {};
    // Anything under a pixel is a dot, vertices within about a pixel add
    // nothing, and text under three pixels cannot be read.
    return {1, 0.75, 3, false};
}

void PainterBackend::setUpDirectRaster() {
    QPaintDevice* dev = p_.device();
    // Direct writes colour one hard pixel per step, so they are used only without antialiasing and
    // for pens at most one pixel wide.
    if (!dev || dev->devType() != QInternal::Image || o_.antialias || o_.penWidth > 1) return;
    auto* img = static_cast<QImage*>(dev);
    if (img->format() != QImage::Format_RGB32 && img->format() != QImage::Format_ARGB32_Premultiplied &&
        img->format() != QImage::Format_ARGB32)
        return;
    // Pixel writes ignore the painter's transform and clip, so any transform, clip or size
    // mismatch keeps drawing on the QPainter path.
    if (!p_.transform().isIdentity() || img->width() != w_ || img->height() != h_ || p_.hasClipping()) return;
    bits_ = reinterpret_cast<std::uint32_t*>(img->bits());
    // bytesPerLine is in bytes, and the stride is kept in 32-bit pixels.
    stride_ = img->bytesPerLine() / 4;
}

// Bresenham between pixel centres, after clipping to the image.
void PainterBackend::rasterLine(QPointF a, QPointF b) {
    // Clipping just inside w_ and h_ keeps the truncated coordinates within 0..w_−1 and 0..h_−1.
    if (!clipSegment(a, b, QRectF(0, 0, w_ - 1e-6, h_ - 1e-6))) return;
    int x0 = int(a.x()), y0 = int(a.y());
    const int x1 = int(b.x()), y1 = int(b.y());
    const int dx = std::abs(x1 - x0), sx = x0 < x1 ? 1 : -1;
    const int dy = -std::abs(y1 - y0), sy = y0 < y1 ? 1 : -1;
    int err = dx + dy;
    // Locals: writes through the pixel pointer could otherwise alias them.
    std::uint32_t* const bits = bits_;
    const std::ptrdiff_t stride = stride_;
    // The alpha byte is forced opaque, since the image formats accepted above include ARGB ones.
    const std::uint32_t colour = batchColour_ | 0xFF000000u;
    for (;;) {
        bits[y0 * stride + x0] = colour;
        if (x0 == x1 && y0 == y1) break;
        const int e2 = 2 * err;
        if (e2 >= dy) {
            err += dy;
            x0 += sx;
        }
        if (e2 <= dx) {
            err += dx;
            y0 += sy;
        }
    }
}

QPen PainterBackend::pen(Rgb c) const {
    QPen pen(QColor::fromRgb(c));
    pen.setWidthF(o_.penWidth);
    pen.setCosmetic(true);
    pen.setCapStyle(Qt::FlatCap);
    return pen;
}

void PainterBackend::flush() {
    if (!lines_.isEmpty() || !dots_.isEmpty()) {
        p_.setPen(pen(batchColour_));
        if (!lines_.isEmpty()) p_.drawLines(lines_);
        if (!dots_.isEmpty()) p_.drawPoints(dots_.constData(), int(dots_.size()));
        lines_.clear();
        dots_.clear();
    }
}

void PainterBackend::finish() {
    flush();
}

void PainterBackend::changeColour(Rgb c) {
    flush();
    batchColour_ = c;
    batchSet_ = true;
}

void PainterBackend::dots(const Vec2* at, const Rgb* colours, std::size_t n) {
    for (std::size_t i = 0; i < n; ++i) {
        // floor, not truncation, so x = −0.5 maps to −1 and is skipped instead of landing on
        // column 0.
        const int x = int(std::floor(at[i].x)), y = int(std::floor(at[i].y));
        if (x < 0 || y < 0 || x >= w_ || y >= h_) continue;
        if (bits_) {
            bits_[y * stride_ + x] = colours[i] | 0xFF000000u;
            continue;
        }
        useColour(colours[i]);
        // Drawn at the pixel's centre, so the point covers exactly that pixel.
        dots_.push_back(QPointF(x + 0.5, y + 0.5));
    }
}

void PainterBackend::segment(QPointF a, QPointF b) {
    auto inside = [this](QPointF p) {
        return p.x() >= clipLeft_ && p.x() <= clipRight_ && p.y() >= clipTop_ && p.y() <= clipBottom_;
    };
    // Segments with both ends inside skip the clipping arithmetic.
    if (!inside(a) || !inside(b)) {
        if (!clipSegment(a, b, clip_)) return;
    }
    if (bits_) {
        rasterLine(a, b);
        return;
    }
    lines_.push_back(QLineF(a, b));
    // The buffer is bounded by flushing at 8192 lines.
    if (lines_.size() >= 8192) flush();
}

void PainterBackend::polyline(const Vec2* pts, std::size_t n, bool closed, Rgb c) {
    if (n < 2) return;
    useColour(c);
    for (std::size_t i = 1; i < n; ++i) segment(qpoint(pts[i - 1]), qpoint(pts[i]));
    if (closed) segment(qpoint(pts[n - 1]), qpoint(pts[0]));
}

void PainterBackend::polygon(const Vec2* pts, const std::uint32_t* ringSizes, std::size_t rings, Rgb fill) {
    flush();
    // The pen is about to take the fill colour, so the batch colour no longer matches it.
    batchSet_ = false;
    QPainterPath path;
    path.setFillRule(Qt::OddEvenFill);
    for (std::size_t r = 0; r < rings; ++r) {
        QPolygonF poly;
        poly.reserve(qsizetype(ringSizes[r]));
        // pts advances across rings: they lie one after another, with ringSizes[r] points each.
        for (std::uint32_t k = 0; k < ringSizes[r]; ++k) poly.push_back(qpoint(*pts++));
        path.addPolygon(poly);
        path.closeSubpath();
    }
    // Outline in the same colour so thin fills stay visible.
    p_.setPen(pen(fill));
    p_.setBrush(QColor::fromRgb(fill));
    p_.drawPath(path);
    p_.setBrush(Qt::NoBrush);
}

void PainterBackend::text(const TextRun& t, Vec2 anchor, double scale, Rgb c) {
    flush();
    batchSet_ = false;
    const FontEntry& fe = fontCache().get(t.family, t.bold, t.italic);
    // Cap height carries the drawing's text height; a CJK glyph fills
    // about the full height instead.
    const double em = hasWide(t.text) ? t.height * 1.05 : t.height / fe.capRatio;
    // Factor from the font's reference pixel size to device pixels.
    const double s = em * scale / kFontRef;
    const QString str = QString::fromStdString(t.text);
    QFont font = fe.font;
    font.setUnderline(t.underline);
    font.setOverline(t.overline);
    font.setStrikeOut(t.strike);
    const QFontMetricsF fm(font);
    const double adv = fm.horizontalAdvance(str);
    double sx = s * t.widthFactor;
    // A fit width stretches the run to exactly that width. It replaces the width factor, and x0
    // stays 0, so no alignment shift is applied.
    if (t.fitWidth > 0 && adv > 0) sx = t.fitWidth * scale / adv;
    double x0 = 0;
    if (t.fitWidth <= 0) x0 = t.hAlign == HAlign::Left ? 0 : t.hAlign == HAlign::Centre ? -adv / 2 : -adv;
    const double cap = fe.capRatio * kFontRef;
    // The offsets are in reference-size font pixels with y pointing down. A positive y0 puts the
    // baseline below the anchor, so Top places the anchor on the cap line and Middle halfway down.
    // Bottom lifts the baseline by the descent.
    const double y0 = t.vAlign == VAlign::Baseline ? 0
                      : t.vAlign == VAlign::Bottom ? -fe.descent * kFontRef
                      : t.vAlign == VAlign::Middle ? cap / 2
                                                   : cap;
    p_.save();
    QTransform tr;
    tr.translate(anchor.x, anchor.y);
    // Device y points down, so a counter-clockwise drawing angle becomes a negative rotation here.
    tr.rotateRadians(-t.rotation);
    // Obliques near 90° are skipped, because their tangent grows without bound.
    if (t.oblique != 0 && std::abs(t.oblique) < 1.4) tr.shear(-std::tan(t.oblique), 0);
    // The transforms apply to glyphs in reverse order: scale and mirror first, then shear,
    // rotation and finally the move to the anchor.
    tr.scale(sx * (t.mirrorX ? -1 : 1), s * (t.mirrorY ? -1 : 1));
    p_.setTransform(tr, true);
    p_.setFont(font);
    p_.setPen(QColor::fromRgb(c));
    p_.drawText(QPointF(x0, y0), str);
    p_.restore();
}

void PainterBackend::image(const QImage& img, Vec2 origin, Vec2 uEdge, Vec2 vEdge) {
    if (img.isNull()) return;
    flush();
    batchSet_ = false;
    // Pixel (0,0)-(w,h) onto the parallelogram origin + s*uEdge + t*vEdge.
    const double iw = img.width(), ih = img.height();
    // Maps pixel (x, y) to origin + (x / iw)·uEdge + (y / ih)·vEdge, so the image's corners land
    // on the parallelogram's corners.
    const QTransform tr(uEdge.x / iw, uEdge.y / iw, vEdge.x / ih, vEdge.y / ih, origin.x, origin.y);
    if (!tr.isInvertible()) return;
    p_.save();
    p_.setTransform(tr, true);
    // Smoothing is used only when the image is drawn narrower than its pixel width. When it is
    // enlarged, its pixels stay sharp.
    p_.setRenderHint(QPainter::SmoothPixmapTransform, std::hypot(uEdge.x, uEdge.y) < iw);
    p_.drawImage(QPointF(0, 0), img);
    p_.restore();
}

}  // namespace cad::render
