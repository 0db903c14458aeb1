#pragma once
// The tabs of a drawing, resolved: the model, and each sheet with its paper,
// its own entities and its viewports onto the model. The model is resolved
// once and shared; a viewport only says where it lies on the paper and which
// part of the model it shows at what scale, and the draw step draws the
// model through it.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "cad/model/Diagnostics.h"
#include "cad/model/Drawing.h"
#include "cad/render/Primitives.h"
#include "cad/render/Resolve.h"
#include "cad/render/Sheet.h"
#include "cad/render/ViewTransform.h"

namespace cad::render {

// One viewport of a sheet as it is drawn.
struct ViewportWindow {
    Box2 frame;                        // bounds on the paper
    std::vector<Vec2> clip;            // outline on the paper: the frame, or the clipping entity's
    Vec2 paperCentre;                  // middle of the viewport on the paper
    Vec2 modelCentre;                  // the model point shown there, in `model`'s coordinates
    double scale = 1;                  // paper units per model unit
    std::vector<std::uint8_t> hidden;  // per layer of `model`: 1 when frozen in this viewport
    std::shared_ptr<const ResolvedDrawing> model;  // turned for a twisted view

    // The model's view on a device that shows the paper through `paperView`.
    ViewTransform modelView(const ViewTransform& paperView) const;
};

struct ResolvedSheet {
    Sheet sheet;
    std::shared_ptr<ResolvedDrawing> paper;  // the sheet's own entities, viewport frames included
    std::vector<ViewportWindow> viewports;   // those that show something, in drawing order
    cad::SavedView savedView;                // the paper view at save time
    cad::PlotSettings plot;
};

struct ResolvedLayouts {
    std::shared_ptr<ResolvedDrawing> model;
    std::vector<std::string> names;                      // tab names, the model first
    std::vector<std::shared_ptr<ResolvedSheet>> sheets;  // per tab; null for the model
    int current = 0;                                     // the tab current at save time
    cad::SavedView modelView;
    cad::PlotSettings modelPlot;

    int count() const { return int(names.size()); }
    bool isSheet(int tab) const { return tab > 0 && tab < count() && sheets[std::size_t(tab)]; }
    // What zoom all fits: the model's extents, or a sheet's paper.
    Box2 extents(int tab) const;
    // The view the tab was saved with; empty when it cannot be used or shows
    // nothing of the drawing.
    Box2 savedBox(int tab) const;
    // Every resolved drawing the tabs draw from, for layer switches.
    std::vector<ResolvedDrawing*> allDrawings() const;
    // Switches a layer in every tab; false when no tab knows it.
    bool setLayerOn(const std::string& name, bool on);
    // Gives every tab the layer switches of `source` (the model's, after the
    // layer dialog).
    void copyLayerSwitches(const ResolvedDrawing& source);
};

// Zoom all leaves this share of the window free on each side.
inline constexpr double kZoomAllMargin = 0.03;

// The view a tab opens at in a window of w x h pixels: the view it was saved
// with, fitted whole into the window; zoom all (its extents with the margin)
// when `atExtents` or when the saved view cannot be used.
ViewTransform openingView(const ResolvedLayouts& layouts, int tab, int w, int h, bool atExtents);

// Resolves the sheets of `drawing` around its resolved model. What cannot be
// shown (a view the file does not keep, too many twisted views) goes into
// `diagnostics`. Sheets resolve with `options` (the font folder).
std::shared_ptr<ResolvedLayouts> resolveLayouts(const cad::Drawing& drawing,
                                                std::shared_ptr<ResolvedDrawing> model,
                                                cad::Diagnostics& diagnostics,
                                                const ResolveOptions& options = {});

}  // namespace cad::render
