#include "cad/render/TextSearch.h"

namespace cad::render {

std::vector<TextItem> gatherTexts(const ResolvedDrawing& drawing) {
    std::vector<TextItem> out;
    for (std::uint32_t i = 0; i < drawing.prims.size(); ++i) {
        const Prim& p = drawing.prims[i];
        if (p.kind != PrimKind::Text || p.first >= drawing.texts.size()) continue;
        if (!drawing.layerVisible(p.layer)) continue;
        const TextRun& run = drawing.texts[p.first];
        if (run.text.empty()) continue;
        out.push_back({run.text, p.box, p.layer, i});
    }
    return out;
}

}  // namespace cad::render
