#pragma once
// Black and white: passes everything on to another backend in one ink.
// What is painted in the paper's own colour (wipeouts) stays so; pictures
// keep their pixels.

#include "cad/render/Backend.h"

namespace cad::render {

class InkBackend final : public Backend {
public:
    InkBackend(Backend& next, Rgb ink, Rgb paper) : next_(next), ink_(ink), paper_(paper) {}

    Profile profile() const override { return next_.profile(); }
    void beginLayer(const LayerInfo& layer) override { next_.beginLayer(layer); }
    void endLayer() override { next_.endLayer(); }
    void polyline(const Vec2* pts, std::size_t n, bool closed, Rgb) override {
        next_.polyline(pts, n, closed, ink_);
    }
    void polygon(const Vec2* pts, const std::uint32_t* ringSizes, std::size_t rings, Rgb c) override {
        next_.polygon(pts, ringSizes, rings, c == paper_ ? c : ink_);
    }
    void text(const TextRun& run, Vec2 anchor, double scale, Rgb) override {
        next_.text(run, anchor, scale, ink_);
    }
    void image(const QImage& image, Vec2 origin, Vec2 uEdge, Vec2 vEdge) override {
        next_.image(image, origin, uEdge, vEdge);
    }
    void dots(const Vec2* at, const Rgb*, std::size_t n) override;
    void finish() override { next_.finish(); }

private:
    Backend& next_;
    Rgb ink_;
    Rgb paper_;
};

}  // namespace cad::render
