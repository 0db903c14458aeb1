#pragma once
// The resolved form of a drawing: flat lists of world-space primitives with
// their final colours, ready to be drawn by any backend. Built once per
// drawing (resolve step); every frame only reads it.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "cad/model/Diagnostics.h"
#include "cad/render/Geometry.h"
#include "cad/render/Palette.h"

class QImage;

namespace cad::render {

enum class PrimKind : std::uint8_t {
    Polyline,  // open or closed chain of points
    Polygon,   // filled area, one or more rings, even-odd rule
    Text,      // one line of text
    Point,     // a single dot
    Strokes,   // open polylines drawn as one (text in stroke fonts): rings, not filled
    Image,     // a raster picture: index into images
};

enum PrimFlags : std::uint8_t {
    kClosed = 1,          // polyline: last point joins the first
    kContrastColour = 2,  // colour index 7: black on light backgrounds
    kBackgroundFill = 4,  // wipeout: filled with the view's background
};

struct Prim {
    Box2 box;  // world bounds, for culling and level of detail
    Rgb colour = 0xFFFFFFFF;
    std::uint32_t first =
        0;  // Polyline/Point: index into points; Polygon, Strokes: into rings; Text: into texts
    std::uint32_t count = 0;  // points (Polyline/Point) or rings (Polygon, Strokes)
    std::uint16_t layer = 0;  // index into ResolvedDrawing::layers: visibility at draw time
    PrimKind kind = PrimKind::Polyline;
    std::uint8_t flags = 0;
};

struct Ring {
    std::uint32_t first = 0, count = 0;  // into points
};

enum class HAlign : std::uint8_t { Left, Centre, Right };
enum class VAlign : std::uint8_t { Baseline, Bottom, Middle, Top };

struct TextRun {
    std::string text;     // UTF-8, one line
    std::string family;   // font family to ask the system for
    Vec2 anchor;          // world point the alignment refers to
    double height = 1;    // cap height in drawing units
    double rotation = 0;  // radians, counter-clockwise
    double widthFactor = 1;
    double oblique = 0;   // radians, slant to the right
    double fitWidth = 0;  // > 0: stretch the run to exactly this width (fit / aligned)
    HAlign hAlign = HAlign::Left;
    VAlign vAlign = VAlign::Baseline;
    bool bold = false, italic = false, underline = false, overline = false, strike = false;
    bool mirrorX = false, mirrorY = false;
    // A piece of a stroke-font run the stroke fonts lacked: the whole run is
    // found by searching its strokes, so the piece is not found again.
    bool pieceOfStrokes = false;
    double estimatedWidth = 0;  // from the resolve step's metrics, for bounds
    // Colour of an MTEXT run's own (\C, \c); -1 = the entity's.
    int aci = -1;
    std::int32_t trueColour = -1;
};

struct LayerInfo {
    std::string name;
    Rgb colour = 0xFFFFFFFF;
    bool contrast = false;  // layer colour is index 7
    bool on = true;
    bool frozen = false;
};

// Uniform grid over the extents. Each primitive is listed in the cell holding
// its box centre; each cell's bounds grow to cover its members, so a query
// only needs the cells whose grown bounds meet the view.
struct SpatialGrid {
    Box2 area;
    int cols = 0, rows = 0;
    std::vector<Box2> cellBounds;
    std::vector<std::uint32_t> cellStart;  // cols*rows+1 offsets into items
    std::vector<std::uint32_t> items;      // primitive indices, ascending per cell

    void build(const std::vector<Prim>& prims, const Box2& extents);
    // Indices, ascending (drawing order), of the primitives whose cell may
    // meet `view`. `mask` is scratch space kept by the caller.
    void query(const Box2& view, std::size_t primCount, std::vector<std::uint32_t>& out,
               std::vector<std::uint8_t>& mask) const;
};

// A decoded picture placed in the drawing: its top-left pixel corner at
// `origin`, its top edge along `uEdge` and its left edge along `vEdge`
// (world units; pixels outside the entity's clip are transparent).
struct PlacedImage {
    std::shared_ptr<const QImage> image;
    Vec2 origin, uEdge, vEdge;
};

struct ResolvedDrawing {
    std::vector<Prim> prims;
    std::vector<Vec2> points;
    std::vector<Ring> rings;
    std::vector<TextRun> texts;
    // The text each Strokes primitive spells, in primitive order: drawn as
    // lines, it must still be found by a search.
    struct StrokeText {
        std::uint32_t prim = 0;
        std::string text;
        Box2 box;  // the strokes and the pieces set in a system font
    };
    std::vector<StrokeText> strokeTexts;
    std::vector<PlacedImage> images;
    std::vector<LayerInfo> layers;
    Box2 extents;  // of everything resolved, infinite lines excluded
    SpatialGrid grid;
    // Entity types met but not drawn (or only partly), limits met, blocks
    // missing: the owner merges this into the load's diagnostics.
    cad::Diagnostics diagnostics;
    bool truncated = false;  // stopped at the point limit
    // Outlines asked for by ResolveOptions::outlinesOf: the points of each
    // such entity's lines, in order.
    std::map<std::uint64_t, std::vector<Vec2>> outlines;

    int layerIndex(const std::string& name) const;  // -1 when unknown
    bool setLayerOn(const std::string& name, bool on);
    bool layerVisible(std::uint16_t index) const {
        return index < layers.size() && layers[index].on && !layers[index].frozen;
    }
};

}  // namespace cad::render
