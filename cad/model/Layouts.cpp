// Layouts: the model tab and the sheets, their order and their entities.
#include <algorithm>
#include <cmath>

#include "cad/model/Drawing.h"

namespace cad {

// With kStandardScale set, standard scale type 0 gives 0 and a non-finite or non-positive
// standardScale gives 1. Otherwise the scale is paperUnits / drawingUnits (for example 1/50 =
// 0.02). Zero, negative, NaN or overflowing units give 1.
double PlotSettings::plotScale() const {
    if (flags & kStandardScale) {
        if (standardScaleType == 0) return 0;  // scaled to fit
        return std::isfinite(standardScale) && standardScale > 0 ? standardScale : 1;
    }
    if (!(paperUnits > 0) || !(drawingUnits > 0) || !std::isfinite(paperUnits / drawingUnits)) return 1;
    return paperUnits / drawingUnits;
}

namespace {

// The comparison ignores ASCII case, so "*Paper_Space" matches but numbered blocks such as
// "*Paper_Space0" do not.
bool isActivePaperBlock(std::string_view name) {
    return upperAscii(name) == "*PAPER_SPACE";
}

}  // namespace

void Drawing::finishLayouts() {
    // Files repeat or lose layout records: keep one model, and sheets whose
    // names are new.
    std::vector<Layout> sheets;
    Layout model;
    bool haveModel = false;
    for (Layout& l : layouts) {
        // A model layout is recognised by its flag or its block name. Only the first one is kept.
        const bool isModel = l.model || upperAscii(l.blockName) == "*MODEL_SPACE";
        if (isModel) {
            if (!haveModel) {
                model = std::move(l);
                haveModel = true;
            }
            continue;
        }
        const std::string key = upperAscii(l.name);
        // Unnamed sheets are dropped. Names are compared ignoring case, and the first sheet with a
        // given name wins.
        if (l.name.empty() || std::any_of(sheets.begin(), sheets.end(),
                                          [&](const Layout& s) { return upperAscii(s.name) == key; }))
            continue;
        sheets.push_back(std::move(l));
    }
    // With no model record, a default Layout named "Model" is used.
    if (!haveModel) model.name = "Model";
    model.model = true;
    model.tabOrder = 0;
    model.blockName = "*Model_Space";
    // The sort is stable, so sheets with equal tabOrder keep their file order.
    std::stable_sort(sheets.begin(), sheets.end(),
                     [](const Layout& a, const Layout& b) { return a.tabOrder < b.tabOrder; });

    // Paper space without a layout record (R12-R14 files): one sheet for it.
    const bool anySheetOnActiveBlock = std::any_of(
        sheets.begin(), sheets.end(), [](const Layout& s) { return isActivePaperBlock(s.blockName); });
    if (!anySheetOnActiveBlock && !paperSpaceEntities.empty()) {
        Layout sheet;
        sheet.name = "Layout1";
        sheet.blockName = "*Paper_Space";
        // The new sheet follows the last one. For example, a last tabOrder of 3 gives 4, and with
        // no sheets it is 1.
        sheet.tabOrder = sheets.empty() ? 1 : sheets.back().tabOrder + 1;
        sheet.limMin = header.pLimMin;
        sheet.limMax = header.pLimMax;
        sheets.push_back(std::move(sheet));
    }

    layouts.clear();
    layouts.push_back(std::move(model));
    for (Layout& s : sheets) layouts.push_back(std::move(s));
    // The search starts at 1 to skip the model layout. activeLayout stays -1 when no sheet uses
    // the active paper block.
    activeLayout = -1;
    for (std::size_t i = 1; i < layouts.size(); ++i)
        if (isActivePaperBlock(layouts[i].blockName)) {
            activeLayout = int(i);
            break;
        }
    // DWG files do not store viewport ids: they are the order on the sheet,
    // the sheet's own paper view first.
    for (std::size_t i = 1; i < layouts.size(); ++i) {
        const EntityList& list = entitiesOf(layouts[i]);
        bool anyId = false;
        for (const auto& e : list)
            if (const auto* vp = e ? e->as<Viewport>() : nullptr) anyId = anyId || vp->id != 0;
        // A sheet whose viewports already carry any nonzero id is left alone. Otherwise its
        // viewports are numbered 1, 2, … in list order, skipping null entries.
        if (anyId) continue;
        int next = 1;
        for (const auto& e : list)
            if (auto* vp = e ? e->as<Viewport>() : nullptr) vp->id = next++;
    }
}

int Drawing::currentLayout() const {
    // Returns 0 (the model layout) when tileMode is set or the stored index is out of range.
    if (header.tileMode || activeLayout < 0 || std::size_t(activeLayout) >= layouts.size()) return 0;
    return activeLayout;
}

const EntityList& Drawing::entitiesOf(const Layout& layout) const {
    static const EntityList kNone;
    if (layout.model) return entities;
    // A sheet without a block name uses its own entity list, or a static empty list if it has
    // none.
    if (layout.blockName.empty()) return layout.entities ? *layout.entities : kNone;
    if (isActivePaperBlock(layout.blockName)) return paperSpaceEntities;
    const Block* b = findBlock(layout.blockName);
    return b ? b->entities : kNone;
}

}  // namespace cad
