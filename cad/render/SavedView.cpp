#include "cad/render/SavedView.h"

#include <cmath>

namespace cad::render {

namespace {

constexpr double kLargest = 1e15;  // beyond this doubles no longer place a drawing

bool sane(double v) {
    return std::isfinite(v) && std::abs(v) < kLargest;
}

}  // namespace

Box2 savedViewBox(const cad::SavedView& v) {
    if (!v.valid || !v.planView() || !sane(v.height) || !(v.height > 0)) return {};
    // The centre is given relative to the target, along the turned view's axes.
    const double c = std::cos(v.twist), s = std::sin(v.twist);
    const Vec2 centre{v.target.x + c * v.centre.x + s * v.centre.y,
                      v.target.y - s * v.centre.x + c * v.centre.y};
    if (!sane(centre.x) || !sane(centre.y)) return {};
    const double aspect = v.aspect > 0 && sane(v.aspect) && v.aspect < 1e6 ? v.aspect : 1;
    const double hw = v.height * aspect / 2, hh = v.height / 2;
    return Box2::of({centre.x - hw, centre.y - hh}, {centre.x + hw, centre.y + hh});
}

cad::SavedView sheetSavedView(const cad::EntityList& sheetEntities) {
    const cad::Viewport* first = nullptr;
    for (const auto& e : sheetEntities)
        if (const auto* vp = e ? e->as<cad::Viewport>() : nullptr)
            if (!first || (vp->id > 0 && (first->id == 0 || vp->id < first->id))) first = vp;
    cad::SavedView v;
    if (!first || !(first->height > 0) || !(first->width > 0)) return v;
    v.centre = {first->centre.x, first->centre.y};
    v.height = first->height;
    v.aspect = first->width / first->height;
    v.valid = sane(v.centre.x) && sane(v.centre.y) && sane(v.height) && sane(first->width);
    return v;
}

bool showsAnything(const ResolvedDrawing& drawing, const Box2& box) {
    // Not cut short by the extents: they leave out infinite lines, which a
    // saved view may well show alone.
    if (box.empty()) return false;
    for (const Prim& p : drawing.prims)
        if (p.box.intersects(box) && drawing.layerVisible(p.layer)) return true;
    return false;
}

}  // namespace cad::render
