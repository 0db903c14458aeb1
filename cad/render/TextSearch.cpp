/*
 * Walks the primitives once, in drawing order, taking each Text primitive's run and each Strokes
 * primitive's entry in strokeTexts. The stroke cursor only moves forward, so strokeTexts must be
 * sorted by primitive index.
 */
#include "cad/render/TextSearch.h"

namespace cad::render {

std::vector<TextItem> gatherTexts(const ResolvedDrawing& drawing) {
    std::vector<TextItem> out;
    std::size_t stroke = 0;  // strokeTexts are in primitive order
    for (std::uint32_t i = 0; i < drawing.prims.size(); ++i) {
        const Prim& p = drawing.prims[i];
        const std::string* text = nullptr;
        Box2 box = p.box;
        if (p.kind == PrimKind::Text && p.first < drawing.texts.size()) {
            const TextRun& run = drawing.texts[p.first];
            if (!run.pieceOfStrokes) text = &run.text;
        } else if (p.kind == PrimKind::Strokes) {
            while (stroke < drawing.strokeTexts.size() && drawing.strokeTexts[stroke].prim < i) ++stroke;
            if (stroke < drawing.strokeTexts.size() && drawing.strokeTexts[stroke].prim == i) {
                text = &drawing.strokeTexts[stroke].text;
                box = drawing.strokeTexts[stroke].box;
            }
        }
        // Empty texts and texts on layers the drawing reports hidden are dropped; prim keeps the
        // primitive's own index.
        if (!text || text->empty() || !drawing.layerVisible(p.layer)) continue;
        out.push_back({*text, box, p.layer, i});
    }
    return out;
}

}  // namespace cad::render
