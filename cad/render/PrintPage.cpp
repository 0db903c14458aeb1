/*
 * Turns a print request into a page: printedArea chooses the part of the tab, placementOf puts it
 * on the paper with the request's size, margins, scale and centring, and drawPage maps that to
 * device dots, clips to it and draws either a sheet or the model. The painter's state is saved
 * before and restored after, so the clip and settings made here do not outlast the call.
 */
#include "cad/render/PrintPage.h"

#include "cad/render/Draw.h"
#include "cad/render/DrawSheet.h"

namespace cad::render {

Box2 printedArea(const ResolvedLayouts& layouts, const PageRequest& r, const cad::Header& header) {
    // An empty view box falls through to the extents rather than printing nothing.
    if (r.area == PrintArea::View && !r.view.empty()) return r.view;
    if (r.area == PrintArea::Layout && !layouts.isSheet(r.tab)) {
        const Box2 limits = Box2::of({header.limMin.x, header.limMin.y}, {header.limMax.x, header.limMax.y});
        // Limits count only when both spans are positive: limMin (0,0) and limMax (420,297) print
        // that box, while unset or reversed limits fall back to the extents. A sheet asked for its
        // layout also ends at the extents.
        if (header.limMax.x > header.limMin.x && header.limMax.y > header.limMin.y) return limits;
    }
    return layouts.extents(r.tab);
}

PagePlacement placementOf(const ResolvedLayouts& layouts, const PageRequest& r, const cad::Header& header) {
    PagePlacement p;
    p.area = printedArea(layouts, r, header);
    p.pageWidth = r.pageWidth;
    p.pageHeight = r.pageHeight;
    for (int i = 0; i < 4; ++i) p.margins[i] = r.margins[i];
    p.mmPerUnit = r.mmPerUnit;
    p.centred = r.centred;
    return p;
}

void drawPage(QPainter& painter, const ResolvedLayouts& layouts, const PageRequest& r,
              const cad::Header& header, double dotsPerMm) {
    const PagePlacement placement = placementOf(layouts, r, header);
    const ViewTransform view = placement.pageView(dotsPerMm);
    DrawOptions o;
    o.background = rgb(255, 255, 255);  // paper: colour 7 prints black
    o.fillBackground = false;
    // Pen widths are in device dots: 0.18 mm with lineweights, 0.13 mm without, never under one
    // dot; at 12 dots per mm that is 2.16 or 1.56.
    o.penWidth = std::max(1.0, dotsPerMm * 0.18);
    o.antialias = true;
    o.fullDetail = true;
    if (!r.lineweights) o.penWidth = std::max(1.0, dotsPerMm * 0.13);
    painter.save();
    // Nothing outside the printed area reaches the paper.
    const Box2 onPage = placement.areaOnPage();
    // The clip is widened by one dot on every side, so lines lying exactly on the area's edge are
    // not cut away by rounding.
    painter.setClipRect(QRectF(onPage.minX * dotsPerMm, onPage.minY * dotsPerMm, onPage.width() * dotsPerMm,
                               onPage.height() * dotsPerMm)
                            .adjusted(-1, -1, 1, 1),
                        Qt::IntersectClip);
    if (layouts.isSheet(r.tab)) {
        SheetDrawOptions so;
        so.draw = o;
        so.decorations = false;
        so.monochrome = r.monochrome;
        // Sheets print without their decorations; the model tab draws only when a model was
        // resolved.
        drawSheet(painter, *layouts.sheets[std::size_t(r.tab)], view, so);
    } else if (layouts.model) {
        drawInk(painter, *layouts.model, view, o, r.monochrome);
    }
    painter.restore();
}

}  // namespace cad::render
