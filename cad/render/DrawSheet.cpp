/*
 * Paints a sheet in order: the paper (with optional backdrop, shadow and dashed printable area),
 * the model through each viewport clipped to its outline, and then the sheet's own entities on
 * top. Every model and paper-space drawing goes through drawInk, which puts an InkBackend in front
 * of the painter backend when monochrome. paperView maps paper space to the device, and each
 * viewport derives its own model view from it.
 */
#include "cad/render/DrawSheet.h"

#include <QPainterPath>

#include "cad/render/InkBackend.h"

#include <cmath>

namespace cad::render {

namespace {

QPointF device(const ViewTransform& v, Vec2 w) {
    const Vec2 s = v.worldToScreen(w);
    return {s.x, s.y};
}

QRectF deviceRect(const ViewTransform& v, const Box2& b) {
    // Paper space has y up and the device has y down, so the top-left corner comes from (minX,
    // maxY); normalized() fixes any remaining flip.
    return QRectF(device(v, {b.minX, b.maxY}), device(v, {b.maxX, b.minY})).normalized();
}

void drawPaper(QPainter& p, const ResolvedSheet& s, const ViewTransform& view, const SheetDrawOptions& o) {
    const QRectF device(0, 0, view.width(), view.height());
    const QRectF paper = deviceRect(view, s.sheet.paper);
    // Without decorations only the paper is filled, clipped to the device.
    if (!o.decorations) {
        p.fillRect(paper.intersected(device), QColor::fromRgb(o.paper));
        return;
    }
    p.fillRect(device, QColor::fromRgb(o.backdrop));
    // Shadow offset is 1% of the paper's smaller side in device units, held between 2 and 6.
    // Example: 400 units gives 4.
    const double shadow = std::clamp(std::min(paper.width(), paper.height()) * 0.01, 2.0, 6.0);
    p.fillRect(paper.translated(shadow, shadow).intersected(device), QColor(0x40, 0x40, 0x40));
    p.fillRect(paper.intersected(device), QColor::fromRgb(o.paper));
    // The printable area as the CAD program shows it: a dashed line inside the margins.
    if (s.sheet.printable.width() < s.sheet.paper.width() ||
        s.sheet.printable.height() < s.sheet.paper.height()) {
        QPen pen(QColor(0x90, 0x90, 0x90), 1, Qt::DashLine);
        pen.setCosmetic(true);
        p.setPen(pen);
        p.setBrush(Qt::NoBrush);
        p.drawRect(deviceRect(view, s.sheet.printable));
    }
}

void drawViewport(QPainter& p, const ViewportWindow& w, const ViewTransform& paperView, const DrawOptions& o,
                  bool monochrome) {
    if (!w.model) return;
    QPolygonF outline;
    for (const Vec2& c : w.clip) outline << device(paperView, c);
    const QRectF bounds =
        outline.boundingRect().intersected(QRectF(0, 0, paperView.width(), paperView.height()));
    // Outlines less than one device unit across after clipping to the device are not drawn.
    if (bounds.width() < 1 || bounds.height() < 1) return;
    // Draw into the viewport's own rectangle, so that only the part of the
    // model it shows is looked at.
    const QRect r = bounds.toAlignedRect();
    // v is a view the size of r at the full view's scale, centred on the world point under r's
    // centre, so it shows exactly what the full view shows in r and the grid query stays small.
    const ViewTransform full = w.modelView(paperView);
    ViewTransform v(r.width(), r.height());
    v.setScale(full.scale());
    v.setCentre(full.screenToWorld({r.x() + r.width() / 2.0, r.y() + r.height() / 2.0}));
    p.save();
    // The painter is moved to r's corner to match v's origin, and the clip outline is moved back
    // by the same offset.
    p.translate(r.topLeft());
    QPainterPath clip;
    clip.addPolygon(outline.translated(-r.topLeft()));
    clip.closeSubpath();
    // IntersectClip keeps any clip the caller set; save() and restore() undo both the clip and the
    // translation.
    p.setClipPath(clip, Qt::IntersectClip);
    DrawOptions vo = o;
    vo.fillBackground = false;
    drawInk(p, *w.model, v, vo, monochrome, &w.hidden);
    p.restore();
}

}  // namespace

DrawStats drawInk(QPainter& painter, const ResolvedDrawing& drawing, const ViewTransform& view,
                  const DrawOptions& options, bool monochrome, const LayerMask* hidden) {
    PainterBackend painterBackend(painter, QSize(view.width(), view.height()), options);
    if (!monochrome) return drawResolved(painterBackend, drawing, view, options.background, hidden);
    // The single ink is black on a light background and white on a dark one.
    const Rgb ink = isLightBackground(options.background) ? rgb(0, 0, 0) : rgb(255, 255, 255);
    InkBackend inked(painterBackend, ink, options.background);
    return drawResolved(inked, drawing, view, options.background, hidden);
}

void drawSheet(QPainter& painter, const ResolvedSheet& sheet, const ViewTransform& paperView,
               const SheetDrawOptions& options) {
    drawPaper(painter, sheet, paperView, options);
    DrawOptions o = options.draw;
    // The paper colour is the background for contrast colours and wipeouts in every drawing on the
    // sheet.
    o.background = options.paper;
    o.fillBackground = false;
    for (const ViewportWindow& w : sheet.viewports)
        drawViewport(painter, w, paperView, o, options.monochrome);
    // The sheet's own entities come last, so they lie over the viewports.
    if (sheet.paper) drawInk(painter, *sheet.paper, paperView, o, options.monochrome);
}

}  // namespace cad::render
