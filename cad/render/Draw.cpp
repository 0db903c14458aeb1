/*
 * Draws a resolved drawing onto a Backend through one DrawStep per call. run() picks the
 * primitives whose boxes meet the padded view, taking either all of them or those the spatial grid
 * returns, and filters them by layer visibility and the optional hidden mask. prim() turns
 * anything smaller than the profile's smallest feature into a dot, thinned by a coarse cell mask,
 * and passes the rest to detailed(), which dispatches by kind. Dots collect in fixed arrays, and
 * every other backend call goes through backend(), which flushes them first so drawing order is
 * kept. When the profile asks for layer groups, runs of one layer are wrapped in
 * beginLayer/endLayer.
 */
#include "cad/render/Draw.h"

#include <QImage>

#include <QPainter>

#include <array>
#include <cmath>
#include <vector>

namespace cad::render {

namespace {

class DrawStep {
public:
    DrawStep(Backend& b, const ResolvedDrawing& d, const ViewTransform& v, Rgb background,
             const LayerMask* hidden)
        : b_(b), d_(d), v_(v), background_(background), profile_(b.profile()), hidden_(hidden) {
        // The cell mask exists only when smallestFeature is positive; an empty mask makes dot()
        // draw every dot. Example: feature 2 device units on an 800 x 600 view gives 0.5 cells per
        // unit and a 400 x 300 mask.
        if (profile_.smallestFeature > 0) {
            // One dot per cell of the smallest feature: a million tiny things
            // in one pixel are one dot.
            cellsPerUnit_ = 1 / profile_.smallestFeature;
            // At least one cell per axis, even for a zero-sized view.
            cellsX_ = std::max(1, int(std::ceil(v.width() * cellsPerUnit_)));
            cellsY_ = std::max(1, int(std::ceil(v.height() * cellsPerUnit_)));
            dotMask_.assign(std::size_t(cellsX_) * std::size_t(cellsY_), 0);
        }
    }

    DrawStats run() {
        // The view is widened by two device units, expressed in world units as 2 / scale, so
        // primitives just outside the edge are still considered.
        Box2 view = v_.visibleWorld();
        const double pad = 2 / v_.scale();
        view.minX -= pad;
        view.minY -= pad;
        view.maxX += pad;
        view.maxY += pad;

        const auto& prims = d_.prims;
        const SpatialGrid& g = d_.grid;
        // When the grid has no area, or the padded view holds its whole area, a plain pass over
        // every primitive replaces the grid query.
        const bool all = g.area.empty() || (view.contains({g.area.minX, g.area.minY}) &&
                                            view.contains({g.area.maxX, g.area.maxY}));
        // Visibility per layer index: the drawing's own switch first, then the hidden mask clears
        // entries; a mask shorter than the layer list leaves the remaining layers as they are.
        std::vector<std::uint8_t> visible(d_.layers.size());
        for (std::size_t i = 0; i < visible.size(); ++i) visible[i] = d_.layerVisible(std::uint16_t(i));
        if (const LayerMask* hidden = hidden_)
            for (std::size_t i = 0; i < visible.size() && i < hidden->size(); ++i)
                if ((*hidden)[i]) visible[i] = 0;
        auto consider = [&](const Prim& pr) {
            // Primitives with a layer index outside the layer list are skipped.
            if (pr.layer >= visible.size() || !visible[pr.layer] || !pr.box.intersects(view)) return;
            ++stats_.candidates;
            // Without layer groups layer_ stays -1, so no endLayer is sent at the end.
            if (profile_.layerGroups && pr.layer != layer_) switchLayer(pr.layer);
            prim(pr);
        };
        if (all) {
            for (const Prim& pr : prims) consider(pr);
        } else {
            std::vector<std::uint32_t> idx;
            g.query(view, prims.size(), idx, hit_);
            for (std::uint32_t i : idx) consider(prims[i]);
        }
        // backend() flushes pending dots before endLayer and finish, so the last dots land inside
        // their layer group.
        if (layer_ >= 0) backend().endLayer();
        backend().finish();
        return stats_;
    }

private:
    Backend& b_;
    const ResolvedDrawing& d_;
    const ViewTransform& v_;
    const Rgb background_;
    const Backend::Profile profile_;
    const LayerMask* hidden_ = nullptr;
    DrawStats stats_;
    int layer_ = -1;
    double cellsPerUnit_ = 0;  // dot cells per device unit
    int cellsX_ = 0, cellsY_ = 0;
    // One byte per cell, set once a dot has gone out there.
    std::vector<std::uint8_t> dotMask_;
    std::vector<std::uint8_t> hit_;
    // Reused between calls so each chain or polygon does not allocate.
    std::vector<Vec2> pts_;
    std::vector<std::uint32_t> ringSizes_;
    // Dots go out in batches: at zoom all a large drawing is a million of them.
    static constexpr std::size_t kDotBatch = 1024;
    // Parallel arrays; the first dotCount_ entries are pending.
    std::array<Vec2, kDotBatch> dotAt_;
    std::array<Rgb, kDotBatch> dotColour_;
    std::size_t dotCount_ = 0;

    Vec2 toDevice(Vec2 w) const { return v_.worldToScreen(w); }

    void flushDots() {
        if (dotCount_ == 0) return;
        b_.dots(dotAt_.data(), dotColour_.data(), dotCount_);
        dotCount_ = 0;
    }

    // The backend, with the dots before this call drawn first.
    Backend& backend() {
        flushDots();
        return b_;
    }

    // Closes the open group, if any, before opening the next one.
    void switchLayer(int layer) {
        if (layer_ >= 0) backend().endLayer();
        layer_ = layer;
        backend().beginLayer(d_.layers[std::size_t(layer)]);
    }

    void dot(Vec2 s, Rgb c) {
        // Written as a negated test so a NaN coordinate, which fails every comparison, is also
        // dropped.
        if (!(s.x >= 0 && s.y >= 0 && s.x < v_.width() && s.y < v_.height())) return;
        if (!dotMask_.empty()) {
            // The clamp keeps a product that rounds up to cellsX_ or cellsY_ inside the mask.
            const int cx = std::min(cellsX_ - 1, int(s.x * cellsPerUnit_));
            const int cy = std::min(cellsY_ - 1, int(s.y * cellsPerUnit_));
            std::uint8_t& m = dotMask_[std::size_t(cy) * std::size_t(cellsX_) + std::size_t(cx)];
            if (m) return;  // a cell already set by another tiny thing
            m = 1;
        }
        ++stats_.dots;
        dotAt_[dotCount_] = s;
        dotColour_[dotCount_] = c;
        // A full batch goes out at once, so the arrays never overflow.
        if (++dotCount_ == kDotBatch) flushDots();
    }

    void prim(const Prim& pr) {
        const double f = profile_.smallestFeature;
        // The primitive's box size in device units.
        const double sw = pr.box.width() * v_.scale(), sh = pr.box.height() * v_.scale();
        // Lines and text in the background's colour would vanish; fills keep
        // their colour, since a fill in the background colour is a mask.
        const bool contrast = (pr.flags & kContrastColour) ||
                              (pr.kind != PrimKind::Polygon && nearBackground(pr.colour, background_));
        const Rgb c = displayColour(pr.colour, contrast, background_);
        // Points always become dots, as does anything under the smallest feature on both axes.
        // Example: feature 1, box 0.4 x 0.8 device units gives one dot at the box centre. With
        // feature 0 only points become dots.
        if (pr.kind == PrimKind::Point || (sw < f && sh < f)) {
            // A background fill this small is not drawn at all.
            if (pr.flags & kBackgroundFill) return;
            dot(toDevice(pr.box.centre()), c);
            return;
        }
        detailed(pr, c);
    }

    // Kept out of prim(), which runs for every primitive in view and stays
    // small enough to be inlined into the loop.
    [[gnu::noinline]] void detailed(const Prim& pr, Rgb c) {
        switch (pr.kind) {
            case PrimKind::Polyline: polyline(pr, c); break;
            // Background fills take the background colour rather than the display colour.
            case PrimKind::Polygon: polygon(pr, (pr.flags & kBackgroundFill) ? background_ : c); break;
            case PrimKind::Text: text(pr, c); break;
            case PrimKind::Strokes: strokes(pr, c); break;
            case PrimKind::Image: image(pr); break;
            case PrimKind::Point: break;
        }
    }

    void image(const Prim& pr) {
        const PlacedImage& im = d_.images[pr.first];
        // An image without pixel data is skipped and not counted.
        if (!im.image) return;
        ++stats_.drawn;
        const Vec2 o = toDevice(im.origin);
        // The edges go out as differences of transformed corners, so the view's flip and scale
        // carry over to the picture.
        backend().image(*im.image, o, toDevice(im.origin + im.uEdge) - o, toDevice(im.origin + im.vEdge) - o);
    }

    void polyline(const Prim& pr, Rgb c) {
        ++stats_.drawn;
        chain(d_.points.data() + pr.first, pr.count, pr.flags & kClosed, c);
    }

    // Text in stroke fonts: each ring is an open stroke.
    void strokes(const Prim& pr, Rgb c) {
        ++stats_.drawn;
        for (std::uint32_t r = 0; r < pr.count; ++r) {
            const Ring& ring = d_.rings[pr.first + r];
            chain(d_.points.data() + ring.first, ring.count, false, c);
        }
    }

    // Vertices closer than smallestStep on both axes to the last kept vertex are dropped. Example:
    // step 1 and device x of 0, 0.3, 0.6, 5 leaves 0 and 5. Because the comparison is with the
    // last kept vertex, slow drift is dropped until it adds up to a full step. An empty chain
    // sends nothing.
    void chain(const Vec2* pts, std::uint32_t count, bool closed, Rgb c) {
        if (count == 0) return;
        const double step = profile_.smallestStep;
        pts_.clear();
        pts_.push_back(toDevice(pts[0]));
        for (std::uint32_t i = 1; i < count; ++i) {
            const Vec2 s = toDevice(pts[i]);
            // The last vertex always stays, so the chain ends where it should.
            const Vec2& last = pts_.back();
            if (i + 1 < count && std::abs(s.x - last.x) < step && std::abs(s.y - last.y) < step) continue;
            pts_.push_back(s);
        }
        backend().polyline(pts_.data(), pts_.size(), closed, c);
    }

    // All rings of one primitive go to the backend in one call, as a flat point list with a size
    // per ring.
    void polygon(const Prim& pr, Rgb c) {
        ++stats_.drawn;
        pts_.clear();
        ringSizes_.clear();
        for (std::uint32_t r = 0; r < pr.count; ++r) {
            const Ring& ring = d_.rings[pr.first + r];
            for (std::uint32_t k = 0; k < ring.count; ++k)
                pts_.push_back(toDevice(d_.points[ring.first + k]));
            ringSizes_.push_back(ring.count);
        }
        backend().polygon(pts_.data(), ringSizes_.data(), ringSizes_.size(), c);
    }

    void text(const Prim& pr, Rgb c) {
        const TextRun& t = d_.texts[pr.first];
        // The text height in device units decides whether it is readable.
        if (t.height * v_.scale() < profile_.smallestText) {
            // Too small to read: a line where the text's middle runs.
            const double cs = std::cos(t.rotation), sn = std::sin(t.rotation);
            const double w = t.fitWidth > 0 ? t.fitWidth : t.estimatedWidth;
            // Start offset along the baseline from the anchor; any alignment other than Left or
            // Centre is treated as right-aligned.
            double x0 = t.hAlign == HAlign::Left ? 0 : t.hAlign == HAlign::Centre ? -w / 2 : -w;
            const double y = t.height / 2;
            // The start point is rotated about the anchor, half a text height above the baseline.
            // Example: rotation 0, centred, width 10, height 2 and anchor (0,0) give a line from
            // (-5,1) to (5,1).
            const Vec2 a{t.anchor.x + x0 * cs - y * sn, t.anchor.y + x0 * sn + y * cs};
            const Vec2 b{a.x + w * cs, a.y + w * sn};
            const Vec2 ends[2] = {toDevice(a), toDevice(b)};
            const double f = profile_.smallestFeature;
            // A line shorter than the smallest feature on both axes collapses to a dot at its
            // start.
            if (std::abs(ends[0].x - ends[1].x) < f && std::abs(ends[0].y - ends[1].y) < f) {
                dot(ends[0], c);
            } else {
                backend().polyline(ends, 2, false, c);
                ++stats_.dots;
            }
            return;
        }
        ++stats_.drawn;
        backend().text(t, toDevice(t.anchor), v_.scale(), c);
    }
};

}  // namespace

Rgb displayColour(Rgb colour, bool contrast, Rgb background) {
    // Contrast colour is black on a light background and white on a dark one.
    if (contrast) return isLightBackground(background) ? rgb(0, 0, 0) : rgb(255, 255, 255);
    return colour;
}

DrawStats drawResolved(Backend& backend, const ResolvedDrawing& drawing, const ViewTransform& view,
                       Rgb background, const LayerMask* hidden) {
    return DrawStep(backend, drawing, view, background, hidden).run();
}

DrawStats drawResolved(QPainter& painter, const ResolvedDrawing& drawing, const ViewTransform& view,
                       const DrawOptions& options) {
    PainterBackend backend(painter, QSize(view.width(), view.height()), options);
    return drawResolved(backend, drawing, view, options.background);
}

QImage renderToImage(const ResolvedDrawing& drawing, QSize size, Rgb background, double margin) {
    // Grown to at least 1 x 1 so the image and the view are never empty.
    QImage img(size.expandedTo(QSize(1, 1)), QImage::Format_RGB32);
    ViewTransform view(img.width(), img.height());
    view.fit(drawing.extents, margin);
    QPainter p(&img);
    DrawOptions o;
    o.background = background;
    drawResolved(p, drawing, view, o);
    // The painter is ended before the image is returned.
    p.end();
    return img;
}

}  // namespace cad::render
