/*
 * Runs the measure tool on a drawing view. start installs an event filter on the view; mouse moves
 * snap the cursor through a Snapper within a fixed screen aperture. Clicks feed snapped points to
 * a MeasureSession, or in area mode may take a closed outline or hatch area under the cursor. Keys
 * close, undo or end the measure. After each change refresh rewrites the panel's figures and help
 * and repaints an overlay that draws the picked shape and the snap marker. Clicking the panel
 * copies the figures text to the clipboard.
 */
#include "MeasureTool.h"

#include "DWGVIEWXLib_TLB.h"
#include "DrawingUnits.h"
#include "ViewOverlay.h"

#include <QApplication>
#include <QClipboard>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

#include <cmath>

using cad::render::SnapKind;
using cad::render::Vec2;

namespace {

// Decimal places used for every figure shown and copied.
constexpr int kFigureDecimals = 3;

QPointF toScreen(const cad::render::ViewTransform& v, Vec2 w) {
    const Vec2 s = v.worldToScreen(w);
    return {s.x, s.y};
}

QPolygonF toScreen(const cad::render::ViewTransform& v, const std::vector<Vec2>& pts) {
    QPolygonF poly;
    poly.reserve(qsizetype(pts.size()));
    for (const Vec2& w : pts) poly << toScreen(v, w);
    return poly;
}

}  // namespace

// The label drawn beside the snap marker; None has no label and yields an empty string.
QString SnapKindName(SnapKind kind) {
    switch (kind) {
        case SnapKind::End: return QStringLiteral("端点");
        case SnapKind::Mid: return QStringLiteral("中点");
        case SnapKind::Centre: return QStringLiteral("圆心");
        case SnapKind::Intersection: return QStringLiteral("交点");
        case SnapKind::Nearest: return QStringLiteral("最近点");
        case SnapKind::None: break;
    }
    return {};
}

// ---- panel -------------------------------------------------------------------

TMeasurePanel::TMeasurePanel(QWidget* parent) : QFrame(parent) {
    setObjectName(QStringLiteral("MeasurePanel"));
    setFrameShape(QFrame::Box);
    setAutoFillBackground(true);
    setCursor(Qt::PointingHandCursor);
    setStyleSheet(
        QStringLiteral("#MeasurePanel { background: rgba(32,32,32,230); border: 1px solid #888; }"
                       "QLabel { color: white; background: transparent; }"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(8, 6, 8, 6);
    layout->setSpacing(3);
    title_ = new QLabel(this);
    QFont bold = title_->font();
    bold.setBold(true);
    title_->setFont(bold);
    body_ = new QLabel(this);
    body_->setObjectName(QStringLiteral("MeasureFigures"));
    help_ = new QLabel(this);
    help_->setObjectName(QStringLiteral("MeasureHelp"));
    help_->setStyleSheet(QStringLiteral("QLabel { color: #bbbbbb; }"));
    layout->addWidget(title_);
    layout->addWidget(body_);
    layout->addWidget(help_);
    setToolTip(QStringLiteral("单击复制测量结果"));
}

// The figures are kept for copying; the body line is hidden when there are none, and adjustSize()
// refits the panel to the new text.
void TMeasurePanel::setContent(const QString& title, const QString& figures, const QString& help) {
    figures_ = figures;
    title_->setText(title);
    body_->setText(figures);
    body_->setVisible(!figures.isEmpty());
    help_->setText(help);
    adjustSize();
}

void TMeasurePanel::mousePressEvent(QMouseEvent* e) {
    // Accepting every press keeps it from passing on to the view underneath, so clicking the panel
    // never picks a point.
    e->accept();
    if (e->button() != Qt::LeftButton || figures_.isEmpty()) return;
    QApplication::clipboard()->setText(figures_);
    // This note lasts until the next refresh sets the help text again.
    help_->setText(QStringLiteral("已复制到剪贴板"));
    adjustSize();
    emit copied(figures_);
}

// ---- tool --------------------------------------------------------------------

TMeasureTool::TMeasureTool(TDwgViewX* view) : QObject(view), view_(view) {
    // The overlay and the panel are children of the view, as is the tool itself.
    overlay_ =
        new TViewOverlay(view, [this](QPainter& p, const cad::render::ViewTransform& v) { paint(p, v); });
    overlay_->hide();
    panel_ = new TMeasurePanel(view);
    // The panel keeps the view's top-left corner, 8 px in.
    panel_->move(8, 8);
    panel_->hide();
}

TMeasureTool::~TMeasureTool() = default;

bool TMeasureTool::start(MeasureSession::Mode mode) {
    const auto drawing = view_->resolvedDrawing();
    if (!drawing) return false;
    // The snapper, hatch areas and units are rebuilt only when the view resolves a different
    // drawing; otherwise those from the last start are reused.
    if (drawing != drawing_) {
        drawing_ = drawing;
        snapper_ = std::make_unique<cad::render::Snapper>(*drawing_);
        hatchAreas_.clear();
        insUnits_ = 0;
        if (const auto model = view_->drawing()) {
            const cad::render::Box2& ext = drawing_->extents;
            // The hatch tolerance is 1e-5 of the extents' diagonal: a diagonal of 100000 gives 1.
            // Empty extents count as a diagonal of 1, and the 1e-9 floor keeps the tolerance above
            // zero.
            const double diag = ext.empty() ? 1 : std::hypot(ext.width(), ext.height());
            hatchAreas_ = cad::render::hatchBoundaries(*model, std::max(diag, 1e-9) * 1e-5);
            // The drawing's units name the figures and decide the square-metre line below.
            insUnits_ = model->header.insUnits;
        }
    }
    // Every start begins an empty measure, even in the same mode.
    session_.reset(mode);
    hovering_ = false;
    // The filter is installed once; a start while active only switches the mode.
    if (!active_) {
        active_ = true;
        view_->installEventFilter(this);
    }
    view_->setCursor(Qt::CrossCursor);
    // Focus on the view lets Esc, Enter and Backspace reach it, where the filter sees them.
    view_->setFocus(Qt::OtherFocusReason);
    overlay_->show();
    overlay_->raise();
    panel_->show();
    panel_->raise();
    refresh();
    return true;
}

// Does nothing when inactive; otherwise it removes the filter, hides both widgets, clears the
// session and emits ended.
void TMeasureTool::end() {
    if (!active_) return;
    active_ = false;
    view_->removeEventFilter(this);
    view_->setCursor(Qt::ArrowCursor);
    overlay_->hide();
    panel_->hide();
    session_.reset(session_.mode());
    emit ended();
}

double TMeasureTool::aperture() const {
    const double scale = view_->viewTransform().scale();
    // Converts the pixel aperture to world units: at a scale of 2 pixels per unit the aperture
    // covers half as many units as pixels. A scale of zero or less gives 0.
    return scale > 0 ? kAperturePx / scale : 0;
}

void TMeasureTool::moved(QPoint pos) {
    const Vec2 world = view_->viewTransform().screenToWorld({double(pos.x()), double(pos.y())});
    // Without a snapper the raw cursor point is used, with kind None.
    hover_ = snapper_ ? snapper_->find(world, aperture()) : cad::render::SnapResult{SnapKind::None, world};
    hovering_ = true;
    refresh();
}

void TMeasureTool::clicked(QPoint pos) {
    // Updates hover_ to the click position first, so the snap holds even without a mouse move
    // before the click.
    moved(pos);
    const Vec2 raw = view_->viewTransform().screenToWorld({double(pos.x()), double(pos.y())});
    if (session_.mode() == MeasureSession::Mode::Area && session_.waitingForFirst() && drawing_) {
        // A first click that snaps to no point takes the outline it lies on,
        // else the hatch or filled area it lies in.
        const bool pointSnap = hover_.kind != SnapKind::None && hover_.kind != SnapKind::Nearest;
        if (!pointSnap) {
            auto outline = cad::render::closedOutlineAt(*drawing_, raw, aperture());
            if (!outline) outline = cad::render::areaContaining(*drawing_, hatchAreas_, raw);
            if (outline) {
                session_.takeOutline(std::move(*outline));
                refresh();
                return;
            }
        }
    }
    // Anything else, including a click that found no outline, adds the snapped point.
    session_.pick(hover_.point);
    refresh();
}

QString TMeasureTool::figuresText() const {
    // The cursor stands in for the next point only while it is over the view.
    const auto f = session_.figures(hovering_ ? std::optional<Vec2>(hover_.point) : std::nullopt);
    const QString unit = UnitName(insUnits_);
    const QString area = AreaUnitName(insUnits_);
    const auto num = [](double v) { return FormatNumber(v, kFigureDecimals); };
    const auto withUnit = [](const QString& n, const QString& u) { return u.isEmpty() ? n : n + u' ' + u; };
    if (session_.mode() == MeasureSession::Mode::Distance) {
        // No text before the first point; with one point the distance shows only while the cursor
        // is over the view.
        if (session_.points().empty() || (!hovering_ && session_.points().size() < 2)) return {};
        return QStringLiteral("距离 = %1\n角度 = %2°\nΔX = %3  ΔY = %4")
            .arg(withUnit(num(f.distance), unit), num(f.angle), num(f.dx), num(f.dy));
    }
    if (!session_.outline() && session_.points().size() < 2) return {};
    QString areaText = withUnit(num(f.area), area);
    // Plans drawn in millimetres are read in square metres.
    if (insUnits_ == 4) areaText += QStringLiteral(" (%1 平方米)").arg(num(f.area / 1e6));
    return QStringLiteral("面积 = %1\n%2 = %3")
        .arg(areaText, f.circle ? QStringLiteral("周长（圆）") : QStringLiteral("周长"),
             withUnit(num(f.perimeter), unit));
}

void TMeasureTool::refresh() {
    const bool distance = session_.mode() == MeasureSession::Mode::Distance;
    QString help;
    // The help line follows the state: a finished measure, the next point for distance, or the
    // first or next corner for area.
    if (session_.complete())
        help = QStringLiteral("单击此处复制结果；单击图中开始新的测量；Esc 结束");
    else if (distance)
        help = session_.points().empty() ? QStringLiteral("单击第一点；Esc 结束")
                                         : QStringLiteral("单击第二点；Esc 结束");
    else
        help = session_.points().empty()
                   ? QStringLiteral("单击各角点，双击或回车结束；\n单击闭合线条或填充区域取其面积；Esc 结束")
                   : QStringLiteral("单击下一角点，双击、右键或回车结束；Esc 结束");
    panel_->setContent(distance ? QStringLiteral("测量距离") : QStringLiteral("测量面积"), figuresText(),
                       help);
    overlay_->update();
}

void TMeasureTool::paint(QPainter& p, const cad::render::ViewTransform& v) const {
    const QColor accent = overlay_->accent();
    QColor fill = accent;
    fill.setAlpha(60);
    QPen pen(accent, 2);
    pen.setCosmetic(true);
    p.setPen(pen);

    const auto& pts = session_.points();
    if (const auto& o = session_.outline()) {
        QPainterPath path;
        // Odd-even fill leaves inner rings of an outline as holes.
        path.setFillRule(Qt::OddEvenFill);
        for (const auto& ring : o->rings) {
            path.addPolygon(toScreen(v, ring));
            path.closeSubpath();
        }
        p.fillPath(path, fill);
        p.drawPath(path);
    } else if (!pts.empty()) {
        QPolygonF chain = toScreen(v, pts);
        if (session_.mode() == MeasureSession::Mode::Area) {
            QPolygonF preview = chain;
            if (hovering_) preview << toScreen(v, hover_.point);
            // The open chain plus the cursor is filled only from three corners up, since fewer
            // enclose nothing.
            if (preview.size() >= 3) p.setBrush(fill);
            p.drawPolygon(preview);
            p.setBrush(Qt::NoBrush);
        } else {
            p.drawPolyline(chain);
            // With one distance point a dashed line follows the cursor to the point still to be
            // picked.
            if (hovering_ && pts.size() == 1) {
                QPen dash = pen;
                dash.setStyle(Qt::DashLine);
                p.setPen(dash);
                p.drawLine(chain.back(), toScreen(v, hover_.point));
                p.setPen(pen);
            }
        }
        // Each picked point gets a small dot.
        for (const QPointF& q : chain) p.drawEllipse(q, 2.5, 2.5);
    }

    if (!hovering_ || hover_.kind == SnapKind::None) return;
    // AutoSnap-style markers: square end, triangle mid, circle centre, cross
    // intersection, hourglass nearest.
    const QPointF c = toScreen(v, hover_.point);
    const double r = 6;
    p.setBrush(Qt::NoBrush);
    switch (hover_.kind) {
        case SnapKind::End: p.drawRect(QRectF(c.x() - r, c.y() - r, 2 * r, 2 * r)); break;
        case SnapKind::Mid:
            p.drawPolygon(QPolygonF({QPointF(c.x(), c.y() - r), QPointF(c.x() + r, c.y() + r * 0.8),
                                     QPointF(c.x() - r, c.y() + r * 0.8)}));
            break;
        case SnapKind::Centre: p.drawEllipse(c, r, r); break;
        case SnapKind::Intersection:
            p.drawLine(QPointF(c.x() - r, c.y() - r), QPointF(c.x() + r, c.y() + r));
            p.drawLine(QPointF(c.x() - r, c.y() + r), QPointF(c.x() + r, c.y() - r));
            break;
        case SnapKind::Nearest:
            p.drawPolygon(QPolygonF({QPointF(c.x() - r, c.y() - r), QPointF(c.x() + r, c.y() - r),
                                     QPointF(c.x() - r, c.y() + r), QPointF(c.x() + r, c.y() + r)}));
            break;
        case SnapKind::None: break;
    }
    // The snap name is written up and to the right of the marker.
    p.drawText(c + QPointF(r + 4, -r - 2), SnapKindName(hover_.kind));
}

bool TMeasureTool::eventFilter(QObject* watched, QEvent* e) {
    // Only the view's own events are handled, and only while the tool is active.
    if (watched != view_ || !active_) return QObject::eventFilter(watched, e);
    const bool area = session_.mode() == MeasureSession::Mode::Area;
    switch (e->type()) {
        // Moves are not consumed, so the view still receives them.
        case QEvent::MouseMove: moved(static_cast<QMouseEvent*>(e)->position().toPoint()); return false;
        case QEvent::MouseButtonPress: {
            auto* m = static_cast<QMouseEvent*>(e);
            // A left press is consumed so the view does not also act on it.
            if (m->button() == Qt::LeftButton) {
                clicked(m->position().toPoint());
                return true;
            }
            // A right press closes an area; in distance mode it passes on to the view.
            if (m->button() == Qt::RightButton && area) {
                session_.close();
                refresh();
                return true;
            }
            return false;
        }
        // The left release is swallowed to match its swallowed press.
        case QEvent::MouseButtonRelease: return static_cast<QMouseEvent*>(e)->button() == Qt::LeftButton;
        // Qt sends the second press of a double click as this event, so only the first click has
        // added a corner before the area closes.
        case QEvent::MouseButtonDblClick:
            if (static_cast<QMouseEvent*>(e)->button() != Qt::LeftButton) return false;
            if (area) session_.close();
            refresh();
            return true;
        case QEvent::Leave:
            // Leaving the view drops the cursor from the preview and the figures.
            hovering_ = false;
            refresh();
            return false;
        case QEvent::KeyPress: {
            auto* k = static_cast<QKeyEvent*>(e);
            switch (k->key()) {
                case Qt::Key_Escape: end(); return true;
                case Qt::Key_Return:
                case Qt::Key_Enter:
                    if (area) session_.close();
                    refresh();
                    return true;
                // Backspace undoes the last point, or reopens a closed area.
                case Qt::Key_Backspace:
                    session_.undo();
                    refresh();
                    return true;
                default: return false;
            }
        }
        default: return false;
    }
}
