#pragma once
// The measure tool of the viewer: distance and angle between two picked
// points, or area and perimeter of picked corners or of a clicked closed
// outline, with object snapping shown by a marker. The figures appear in a
// small panel in the view's corner; a click on the panel copies them.
//
// The tool watches the drawing widget's events from outside; the widget only
// shows the drawing. Escape ends the tool.

#include <QFrame>
#include <QObject>
#include <QPoint>

#include <memory>
#include <vector>

#include "MeasureSession.h"
#include "cad/render/Measure.h"
#include "cad/render/Snap.h"

class QLabel;
class QPainter;
class TDwgViewX;
class TViewOverlay;

namespace cad::render {
class ViewTransform;
}

class TMeasurePanel : public QFrame {
    Q_OBJECT
public:
    explicit TMeasurePanel(QWidget* parent);
    // The figures (copied on a click) and the line of help below them.
    void setContent(const QString& title, const QString& figures, const QString& help);
    QString figures() const { return figures_; }
    QLabel* helpLabel() const { return help_; }

signals:
    void copied(const QString& text);

protected:
    void mousePressEvent(QMouseEvent* e) override;

private:
    QLabel* title_;
    QLabel* body_;
    QLabel* help_;
    QString figures_;
};

class TMeasureTool : public QObject {
    Q_OBJECT
public:
    // Snapping reaches this far from the cursor.
    static constexpr int kAperturePx = 10;

    explicit TMeasureTool(TDwgViewX* view);
    ~TMeasureTool() override;

    // Starts (or switches to) a measure on the drawing now shown; false when
    // the view shows no drawing that can be measured (nothing, or a picture).
    bool start(MeasureSession::Mode mode);
    void end();
    bool active() const { return active_; }

    const MeasureSession& session() const { return session_; }
    cad::render::SnapResult hover() const { return hover_; }
    TMeasurePanel* panel() const { return panel_; }
    // The figures as the panel shows them.
    QString figuresText() const;

signals:
    void ended();

protected:
    bool eventFilter(QObject* watched, QEvent* e) override;

private:
    double aperture() const;
    void moved(QPoint pos);
    void clicked(QPoint pos);
    void refresh();
    void paint(QPainter& p, const cad::render::ViewTransform& v) const;

    TDwgViewX* view_;
    std::shared_ptr<cad::render::ResolvedDrawing> drawing_;
    std::unique_ptr<cad::render::Snapper> snapper_;
    std::vector<cad::render::Outline> hatchAreas_;
    int insUnits_ = 0;
    MeasureSession session_;
    cad::render::SnapResult hover_;
    bool hovering_ = false;
    bool active_ = false;
    TViewOverlay* overlay_ = nullptr;
    TMeasurePanel* panel_ = nullptr;
};

// The snap marker's name for the user ("端点", "中点", ...).
QString SnapKindName(cad::render::SnapKind kind);
