#pragma once
// The backend behind the screen, printing and PNG files: any QPainter. On a
// plain 32-bit image without a transform, one-pixel lines and dots are
// written straight into the image's memory, far cheaper than QPainter per
// line or dot; everything else goes through QPainter.

#include <QLineF>
#include <QPointF>
#include <QRectF>
#include <QSize>
#include <QVector>

#include <cstdint>
#include <vector>

#include "cad/render/Backend.h"

class QPainter;
class QPen;

namespace cad::render {

struct DrawOptions {
    Rgb background = rgb(0, 0, 0);
    bool fillBackground = true;
    double penWidth = 0;  // device pixels; 0 = one-pixel cosmetic lines
    bool antialias = false;
    // Keep every detail (PDF, SVG, print): the profile is all zeros.
    bool fullDetail = false;
};

class PainterBackend final : public Backend {
public:
    // Sets the painter up (hints, background) for a device of `size` pixels.
    PainterBackend(QPainter& painter, QSize size, const DrawOptions& options);

    Profile profile() const override;
    void beginLayer(const LayerInfo&) override {}
    void endLayer() override {}
    void polyline(const Vec2* pts, std::size_t n, bool closed, Rgb colour) override;
    void polygon(const Vec2* pts, const std::uint32_t* ringSizes, std::size_t rings, Rgb colour) override;
    void text(const TextRun& run, Vec2 anchor, double scale, Rgb colour) override;
    void image(const QImage& image, Vec2 origin, Vec2 uEdge, Vec2 vEdge) override;
    void dots(const Vec2* at, const Rgb* colours, std::size_t n) override;
    void finish() override;

    bool writesPixelsDirectly() const { return bits_ != nullptr; }

private:
    QPainter& p_;
    DrawOptions o_;
    int w_ = 1, h_ = 1;
    QRectF clip_;  // segments are clipped to it before painting
    double clipLeft_ = 0, clipRight_ = 0, clipTop_ = 0, clipBottom_ = 0;
    Rgb batchColour_ = 0;
    bool batchSet_ = false;
    QVector<QLineF> lines_;
    QVector<QPointF> dots_;
    std::uint32_t* bits_ = nullptr;
    std::ptrdiff_t stride_ = 0;  // in pixels

    void setUpDirectRaster();
    void rasterLine(QPointF a, QPointF b);
    QPen pen(Rgb c) const;
    void flush();
    void useColour(Rgb c) {
        if (!batchSet_ || c != batchColour_) changeColour(c);
    }
    void changeColour(Rgb c);
    void segment(QPointF a, QPointF b);
};

// Tells fontconfig which installed faces stand for "宋体" and the other usual
// Windows CJK family names. Called by the first text drawn; safe to call again.
void registerCadFontSubstitutes();

}  // namespace cad::render
