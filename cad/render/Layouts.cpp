/*
 * Resolves every layout of a drawing for display. The model tab keeps the shared model; each sheet
 * gets its paper-space entities resolved plus one ViewportWindow per drawable viewport, holding
 * its frame, clip outline, scale, model centre and frozen-layer mask. Twisted viewports draw from
 * model copies resolved with a rotation about the view target, cached per twist and pivot by
 * TwistedModels. ResolvedLayouts then answers extents, saved-view boxes and opening views per tab,
 * and sends layer switches to every distinct drawing it holds.
 */
#include "cad/render/Layouts.h"

#include <algorithm>
#include <cmath>

#include "cad/Limits.h"
#include "cad/render/Resolve.h"
#include "cad/render/SavedView.h"

namespace cad::render {

namespace {

Vec2 rotated(Vec2 v, double a) {
    const double c = std::cos(a), s = std::sin(a);
    return {c * v.x - s * v.y, s * v.x + c * v.y};
}

// Finite and below 1e15 in magnitude.
bool sane(double v) {
    return std::isfinite(v) && std::abs(v) < 1e15;
}

// Model copies turned for twisted viewports, shared by equal twists.
class TwistedModels {
public:
    TwistedModels(const cad::Drawing& d, std::shared_ptr<const ResolvedDrawing> model,
                  const ResolveOptions& base, cad::Diagnostics& diag)
        : d_(d), model_(std::move(model)), base_(base), diag_(diag) {}

    std::shared_ptr<const ResolvedDrawing> get(double twist, Vec2 pivot) {
        // A zero twist shares the unturned model; other twists are looked up by exact twist and
        // pivot.
        if (twist == 0) return model_;
        for (const Entry& e : made_)
            if (e.twist == twist && e.pivot == pivot) return e.model;
        // Past the cap the unturned model is returned, and the caller then turns the view centre
        // instead.
        if (made_.size() >= limits::kMaxTwistedViews) {
            diag_.warn(cad::WarningCode::LimitHit, "旋转视口过多，部分视口未按旋转角度显示");
            return model_;
        }
        ResolveOptions o = base_;
        o.rotation = twist;
        o.pivot = pivot;
        auto turned = resolveDrawing(d_, o);
        // Layer switches made so far carry over.
        for (std::size_t i = 0; i < turned->layers.size() && i < model_->layers.size(); ++i)
            turned->layers[i].on = model_->layers[i].on;
        made_.push_back({twist, pivot, turned});
        return turned;
    }

    const std::shared_ptr<const ResolvedDrawing>& unturned() const { return model_; }

private:
    struct Entry {
        double twist;
        Vec2 pivot;
        std::shared_ptr<const ResolvedDrawing> model;
    };
    const cad::Drawing& d_;
    std::shared_ptr<const ResolvedDrawing> model_;
    // Held by reference, so the options must outlive this object.
    const ResolveOptions& base_;
    cad::Diagnostics& diag_;
    std::vector<Entry> made_;
};

std::shared_ptr<ResolvedSheet> resolveSheet(const cad::Drawing& d, const cad::Layout& layout,
                                            TwistedModels& twisted, const ResolveOptions& base,
                                            cad::Diagnostics& diag) {
    auto sheet = std::make_shared<ResolvedSheet>();
    const cad::EntityList& list = d.entitiesOf(layout);
    ResolveOptions o = base;
    o.entities = &list;
    // Viewports that clip to a boundary entity have it listed before the paper resolve, so its
    // outline can be looked up afterwards.
    for (const auto& e : list)
        if (const auto* vp = e ? e->as<cad::Viewport>() : nullptr; vp && vp->clipsToBoundary())
            o.outlinesOf.push_back(vp->clipBoundary);
    sheet->paper = resolveDrawing(d, o);
    diag.merge(sheet->paper->diagnostics);
    sheet->sheet = sheetOf(layout, d.header, sheet->paper->extents);
    sheet->savedView = sheetSavedView(list);
    sheet->plot = layout.plot;

    int noView = 0, notPlan = 0;
    for (const auto& e : list) {
        const auto* vp = e ? e->as<cad::Viewport>() : nullptr;
        if (!vp || vp->id == 1 || vp->off()) continue;
        // The negated tests also reject NaN sizes.
        if (!(vp->width > 0) || !(vp->height > 0) || !sane(vp->width) || !sane(vp->height)) continue;
        // Counted once here and reported as one warning after the loop.
        if (!vp->hasView || !(vp->viewHeight > 0) || !sane(vp->viewHeight)) {
            ++noView;
            continue;
        }
        // Only plan views are drawn as such; others show the model from above.
        if (!(vp->viewDirection.x == 0 && vp->viewDirection.y == 0 && vp->viewDirection.z > 0)) ++notPlan;
        ViewportWindow w;
        w.paperCentre = {vp->centre.x, vp->centre.y};
        const double hw = vp->width / 2, hh = vp->height / 2;
        w.frame = Box2::of(w.paperCentre - Vec2{hw, hh}, w.paperCentre + Vec2{hw, hh});
        // The default clip is the frame's rectangle; a recorded boundary outline of at least three
        // points replaces it.
        w.clip = {{w.frame.minX, w.frame.minY},
                  {w.frame.maxX, w.frame.minY},
                  {w.frame.maxX, w.frame.maxY},
                  {w.frame.minX, w.frame.maxY}};
        if (vp->clipsToBoundary())
            if (auto it = sheet->paper->outlines.find(vp->clipBoundary);
                it != sheet->paper->outlines.end() && it->second.size() >= 3)
                w.clip = it->second;
        // Paper units per model unit. Example: height 100 over view height 500 gives 0.2.
        w.scale = vp->height / vp->viewHeight;
        const double twist = std::isfinite(vp->twist) ? vp->twist : 0;
        const Vec2 target{vp->viewTarget.x, vp->viewTarget.y};
        const Vec2 dcs{vp->viewCentre.x, vp->viewCentre.y};
        if (!finite(target) || !finite(dcs) || !sane(w.scale)) continue;
        // The view's axes are the model's turned by the twist about the
        // target: in the turned copy the centre lies straight off the target.
        w.model = twisted.get(twist, target);
        // In a turned copy the centre lies straight off the target. When the model is unturned,
        // because the twist is zero or the cap was hit, the offset is rotated back by the twist
        // instead.
        w.modelCentre = w.model != twisted.unturned() ? target + dcs : target + rotated(dcs, -twist);
        // One entry per layer of the viewport's model; frozen names that model lacks are ignored.
        w.hidden.assign(w.model->layers.size(), 0);
        for (const std::string& name : vp->frozenLayers) {
            const int i = w.model->layerIndex(name);
            if (i >= 0) w.hidden[std::size_t(i)] = 1;
        }
        sheet->viewports.push_back(std::move(w));
    }
    if (noView) diag.warn(cad::WarningCode::SkippedObject, "部分视口的视图未能读取，其内容未显示", noView);
    if (notPlan) diag.warn(cad::WarningCode::Other, "三维视口按俯视图显示", notPlan);
    return sheet;
}

}  // namespace

ViewTransform ViewportWindow::modelView(const ViewTransform& paperView) const {
    // Same device size as paper; the scale is multiplied by the viewport's. The paper view's
    // offset from the viewport centre is divided by the scale. Example: scale 0.2 and an offset of
    // 10 paper units give 50 model units from modelCentre.
    ViewTransform v(paperView.width(), paperView.height());
    v.setScale(paperView.scale() * scale);
    const Vec2 off = paperView.centre() - paperCentre;
    v.setCentre(modelCentre + off * (1 / scale));
    return v;
}

Box2 ResolvedLayouts::extents(int tab) const {
    if (isSheet(tab)) return sheets[std::size_t(tab)]->sheet.paper;
    return model ? model->extents : Box2{};
}

Box2 ResolvedLayouts::savedBox(int tab) const {
    if (isSheet(tab)) {
        const ResolvedSheet& s = *sheets[std::size_t(tab)];
        const Box2 box = savedViewBox(s.savedView);
        // The paper counts as something to see.
        return box.intersects(s.sheet.paper) || showsAnything(*s.paper, box) ? box : Box2{};
    }
    if (!model) return {};
    const Box2 box = savedViewBox(modelView);
    return showsAnything(*model, box) ? box : Box2{};
}

ViewTransform openingView(const ResolvedLayouts& layouts, int tab, int w, int h, bool atExtents) {
    ViewTransform v(w, h);
    const Box2 saved = atExtents ? Box2{} : layouts.savedBox(tab);
    if (!saved.empty())
        v.fit(saved, 0);
    else
        v.fit(layouts.extents(tab), kZoomAllMargin);
    return v;
}

std::vector<ResolvedDrawing*> ResolvedLayouts::allDrawings() const {
    std::vector<ResolvedDrawing*> out;
    auto add = [&](const ResolvedDrawing* d) {
        // Viewports can share one model, so each drawing is listed once.
        if (d && std::find(out.begin(), out.end(), d) == out.end())
            out.push_back(const_cast<ResolvedDrawing*>(d));
    };
    add(model.get());
    for (const auto& s : sheets) {
        if (!s) continue;
        add(s->paper.get());
        for (const ViewportWindow& w : s->viewports) add(w.model.get());
    }
    return out;
}

bool ResolvedLayouts::setLayerOn(const std::string& name, bool on) {
    bool any = false;
    // The call comes before || so no drawing is skipped once one has matched.
    for (ResolvedDrawing* d : allDrawings()) any = d->setLayerOn(name, on) || any;
    return any;
}

void ResolvedLayouts::copyLayerSwitches(const ResolvedDrawing& source) {
    for (ResolvedDrawing* d : allDrawings()) {
        if (d == &source) continue;
        // Applies the source's switches by name to every other drawing.
        for (const LayerInfo& l : source.layers) d->setLayerOn(l.name, l.on);
    }
}

std::shared_ptr<ResolvedLayouts> resolveLayouts(const cad::Drawing& drawing,
                                                std::shared_ptr<ResolvedDrawing> model,
                                                cad::Diagnostics& diagnostics,
                                                const ResolveOptions& options) {
    auto out = std::make_shared<ResolvedLayouts>();
    out->model = model;
    out->modelView = drawing.modelView;
    TwistedModels twisted(drawing, model, options, diagnostics);
    for (std::size_t i = 0; i < drawing.layouts.size(); ++i) {
        const cad::Layout& l = drawing.layouts[i];
        out->names.push_back(l.name);
        if (l.model) {
            // The model tab gets a null sheet so sheet indices match names; modelPlot ends up from
            // the last model layout.
            out->sheets.push_back(nullptr);
            out->modelPlot = l.plot;
        } else {
            out->sheets.push_back(resolveSheet(drawing, l, twisted, options, diagnostics));
        }
    }
    if (out->names.empty()) {  // a drawing made without finishLayouts()
        out->names.push_back("Model");
        out->sheets.push_back(nullptr);
    }
    // Kept within the valid tab range.
    out->current = std::clamp(drawing.currentLayout(), 0, out->count() - 1);
    return out;
}

}  // namespace cad::render
