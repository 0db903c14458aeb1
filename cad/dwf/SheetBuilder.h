// Turns the drawing primitives of a published sheet (W2D opcodes, XPS paths
// and glyph runs) into entities of the drawing model, placed on the paper in
// millimetres. Both sheet readers feed it; it knows nothing of either format.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "cad/model/Diagnostics.h"
#include "cad/model/Drawing.h"

namespace cad::dwf {

// x' = a x + c y + e, y' = b x + d y + f.
struct Affine {
    double a = 1, b = 0, c = 0, d = 1, e = 0, f = 0;
    Vec2 apply(Vec2 p) const { return {a * p.x + c * p.y + e, b * p.x + d * p.y + f}; }
    Vec2 linear(Vec2 v) const { return {a * v.x + c * v.y, b * v.x + d * v.y}; }
    double det() const { return a * d - b * c; }
    double scale() const;  // square root of the area factor
    // This transform applied after `first`.
    Affine after(const Affine& first) const;
};

// How the next primitive looks.
struct DrawStyle {
    std::int32_t rgb = 0;  // 0xRRGGBB
    bool visible = true;   // false: kept in the model, not drawn
    std::string layer = "0";
    double weightMm = 0;   // line weight on the paper; 0 = thinnest
    std::string linetype;  // empty: continuous
};

struct TextLook {
    std::string font;  // family; empty: the default text font
    double widthFactor = 1;
    double oblique = 0;  // radians
    double spacing = 1;  // character spacing factor
    bool underline = false, overline = false;
    bool bold = false, italic = false;
};

class SheetBuilder {
public:
    SheetBuilder(Drawing& drawing, EntityList& out, Diagnostics& diagnostics);

    // Source coordinates to paper millimetres.
    void setPlacement(const Affine& placement) { place_ = placement; }
    const Affine& placement() const { return place_; }

    // False once the entity limit stopped the sheet.
    bool accepting() const { return accepting_; }
    std::size_t count() const { return out_.size(); }

    void polyline(std::span<const Vec2> points, bool closed, const DrawStyle& style);
    // The same with arcs: each vertex's bulge bends the segment to the next
    // (tan of a quarter of the arc's angle, positive turning left).
    void path(std::span<const LwVertex> vertices, bool closed, const DrawStyle& style);
    // Solid fill of the loops together (even-odd).
    void fill(const std::vector<std::vector<Vec2>>& loops, const DrawStyle& style);
    void fillPaths(const std::vector<std::vector<LwVertex>>& loops, const DrawStyle& style);
    // Triangles of a strip (each point with the two before it), filled.
    void triangleStrip(std::span<const Vec2> points, const DrawStyle& style);
    // Elliptical arc through centre + u cos t + v sin t for t from t0 to t1
    // (radians, turning from u towards v); a full turn draws the whole curve.
    // Filled: the wedge (or the whole ellipse) is filled instead.
    void ellipse(Vec2 centre, Vec2 u, Vec2 v, double t0, double t1, bool filled, const DrawStyle& style);
    // Cubic Bézier segments: start point, then three points per segment.
    void bezier(std::span<const Vec2> points, bool filled, const DrawStyle& style);
    // Text on its baseline from `origin`; `advance` points along the baseline,
    // `up` from the baseline to the top of a capital (its length is the
    // text height).
    void text(Vec2 origin, Vec2 advance, Vec2 up, const std::string& utf8, const TextLook& look,
              const DrawStyle& style);
    void point(Vec2 p, const DrawStyle& style);
    // An embedded picture (PNG, JPEG or BMP file bytes) filling the rectangle
    // from `lowerLeft` along `across` (its width) and `upward` (its height).
    void image(Vec2 lowerLeft, Vec2 across, Vec2 upward, int columns, int rows,
               std::shared_ptr<const std::vector<std::uint8_t>> picture, const DrawStyle& style);
    // A picture the sheet holds but that cannot be shown: its frame is kept.
    void imageFrame(Vec2 lowerLeft, Vec2 across, Vec2 upward, int columns, int rows, const DrawStyle& style);

    // Line pattern in millimetres on the paper (+ dash, - gap, 0 dot),
    // registered once under `name`.
    void defineLinetype(const std::string& name, const std::vector<double>& patternMm);
    bool hasLinetype(const std::string& name) const;

    // Layer rows for the names used, in first-use order (kept in the drawing).
    void useLayer(const std::string& name);

private:
    Drawing& drawing_;
    EntityList& out_;
    Diagnostics& diag_;
    Affine place_;
    bool accepting_ = true;
    std::map<std::string, bool> layers_;

    bool admit();
    void stamp(Entity& e, const DrawStyle& style);
    std::unique_ptr<Entity> ellipseEntity(Vec2 c, Vec2 u, Vec2 v, double t0, double t1) const;
};

}  // namespace cad::dwf
