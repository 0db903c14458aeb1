/*
 * A child widget laid over the drawing view that hands its painting to a supplied callback,
 * together with the view's current transform. It copies the view's rect on each Resize seen by its
 * event filter and repaints on viewChanged. With no background and mouse events passing through,
 * the drawing and its input stay reachable underneath.
 */
#include "ViewOverlay.h"

#include "DWGVIEWXLib_TLB.h"

#include <QEvent>
#include <QPainter>

#include "cad/render/Palette.h"

TViewOverlay::TViewOverlay(TDwgViewX* view, Painter paint)
    : QWidget(view), view_(view), paint_(std::move(paint)) {
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAttribute(Qt::WA_NoSystemBackground);
    setFocusPolicy(Qt::NoFocus);
    setGeometry(view->rect());
    view->installEventFilter(this);
    connect(view, &TDwgViewX::viewChanged, this, qOverload<>(&QWidget::update));
    show();
}

QColor TViewOverlay::accent() const {
    // Orange on light paper, yellow on dark: both unlike the usual layer colours.
    const bool light = cad::render::isLightBackground(cad::render::backgroundColour(view_->background()));
    return light ? QColor(230, 110, 0) : QColor(255, 220, 0);
}

void TViewOverlay::paintEvent(QPaintEvent*) {
    // Without a painter callback nothing is drawn.
    if (!paint_) return;
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    paint_(p, view_->viewTransform());
}

bool TViewOverlay::eventFilter(QObject* watched, QEvent* e) {
    if (watched == view_ && e->type() == QEvent::Resize) setGeometry(view_->rect());
    // The filter only watches for resizes and never consumes the view's events.
    return QWidget::eventFilter(watched, e);
}
