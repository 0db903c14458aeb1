#pragma once
// What the draw step draws onto. The draw step culls, picks the level of
// detail, resolves colours and maps to device coordinates; a backend only
// puts the result on its device. Device coordinates have y growing downwards
// (pixels for the screen and images, printer dots for print).

#include <cstddef>
#include <cstdint>

#include "cad/render/Geometry.h"
#include "cad/render/Palette.h"
#include "cad/render/Primitives.h"

class QImage;

namespace cad::render {

class Backend {
public:
    // What the draw step leaves out or simplifies for this device, in device
    // units. A screen gains nothing from what is smaller than a pixel; a
    // vector output (PDF, SVG) can keep everything by leaving these at zero.
    struct Profile {
        double smallestFeature = 0;  // smaller primitives (both sides) become one dot per cell this size
        double smallestStep = 0;     // polyline vertices closer than this to the last one are dropped
        double smallestText = 0;     // text lower than this becomes a line where it runs
        bool layerGroups = false;    // send beginLayer/endLayer around runs of one layer
    };

    virtual ~Backend() = default;

    virtual Profile profile() const = 0;

    // Around each run of primitives on one layer, when the profile asks.
    virtual void beginLayer(const LayerInfo& layer) = 0;
    virtual void endLayer() = 0;

    // An open or closed chain of at least two points, one device unit wide.
    virtual void polyline(const Vec2* pts, std::size_t n, bool closed, Rgb colour) = 0;
    // Rings one after another in `pts` (`ringSizes[i]` points each), filled by
    // the even-odd rule and outlined in the same colour.
    virtual void polygon(const Vec2* pts, const std::uint32_t* ringSizes, std::size_t rings, Rgb colour) = 0;
    // One line of text; `anchor` is run.anchor on the device and `scale` the
    // device units per drawing unit (run.height and widths are in drawing units).
    virtual void text(const TextRun& run, Vec2 anchor, double scale, Rgb colour) = 0;
    // A picture whose top-left pixel corner lands on `origin` and whose top and
    // left edges run along `uEdge` and `vEdge`.
    virtual void image(const QImage& image, Vec2 origin, Vec2 uEdge, Vec2 vEdge) = 0;
    // Single device-sized dots, drawn in order.
    virtual void dots(const Vec2* at, const Rgb* colours, std::size_t n) = 0;

    // The frame is complete: write out anything held back.
    virtual void finish() = 0;
};

}  // namespace cad::render
