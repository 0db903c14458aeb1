#pragma once
// A transparent layer over the drawing widget on which a tool paints its
// marks (picked points, snap markers, a found text's frame). It follows the
// widget's size and view, lets every mouse event through to the drawing, and
// needs nothing from the widget beyond its public view.

#include <QWidget>

#include <functional>

#include "cad/render/ViewTransform.h"

class QPainter;
class TDwgViewX;

class TViewOverlay : public QWidget {
    Q_OBJECT
public:
    using Painter = std::function<void(QPainter&, const cad::render::ViewTransform&)>;

    TViewOverlay(TDwgViewX* view, Painter paint);

    // A colour that stands out on the viewer's current background.
    QColor accent() const;

protected:
    void paintEvent(QPaintEvent*) override;
    bool eventFilter(QObject* watched, QEvent* e) override;

private:
    TDwgViewX* view_;
    Painter paint_;
};
