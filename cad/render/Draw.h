#pragma once
// Draw step: resolved primitives onto a backend. Only what meets the view is
// looked at; what the backend's profile calls too small becomes a dot, and
// text too small to read becomes a line.

#include <QImage>
#include <QSize>

#include <cstdint>
#include <vector>

#include "cad/render/Backend.h"
#include "cad/render/PainterBackend.h"
#include "cad/render/Primitives.h"
#include "cad/render/ViewTransform.h"

class QPainter;

namespace cad::render {

struct DrawStats {
    std::size_t candidates = 0;  // primitives looked at after the grid
    std::size_t drawn = 0;       // drawn at full detail
    std::size_t dots = 0;        // drawn as dots or lines (too small)
};

// Per layer index, 1 to leave the layer out (frozen in one viewport).
using LayerMask = std::vector<std::uint8_t>;

// Draws what `view` shows onto `backend`, whose device is view.width() x
// view.height(). `background` decides colour index 7 and fills wipeouts.
DrawStats drawResolved(Backend& backend, const ResolvedDrawing& drawing, const ViewTransform& view,
                       Rgb background, const LayerMask* hidden = nullptr);

// The same through a PainterBackend on `painter`, whose device must match
// view.width() x view.height() in pixels.
DrawStats drawResolved(QPainter& painter, const ResolvedDrawing& drawing, const ViewTransform& view,
                       const DrawOptions& options);

// Colour an entity gets on this background (index 7 flips to black on light ones).
Rgb displayColour(Rgb colour, bool contrast, Rgb background);

// Zoom-all render into a new image (the offscreen path of the command-line
// tool and the tests).
QImage renderToImage(const ResolvedDrawing& drawing, QSize size, Rgb background, double margin = 0.03);

}  // namespace cad::render
