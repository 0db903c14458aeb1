/*
 * Keeps the points or outline the measure tool has picked and derives the figures from them. pick,
 * close, takeOutline and undo change the state; complete and figures only read it.
 */
#include "MeasureSession.h"

using cad::render::Outline;
using cad::render::Vec2;

void MeasureSession::reset(Mode mode) {
    mode_ = mode;
    points_.clear();
    outline_.reset();
}

bool MeasureSession::complete() const {
    // Distance is complete with exactly two points, an area once it holds an outline.
    return mode_ == Mode::Distance ? points_.size() == 2 : outline_.has_value();
}

void MeasureSession::pick(Vec2 p) {
    if (complete()) reset(mode_);
    points_.push_back(p);
}

bool MeasureSession::close() {
    if (mode_ != Mode::Area || outline_ || points_.size() < 3) return false;
    Outline o;
    // The picked corners become a single ring; points_ is kept so undo can reopen the area with
    // its corners.
    o.rings.push_back(points_);
    outline_ = std::move(o);
    return true;
}

void MeasureSession::takeOutline(Outline outline) {
    if (mode_ != Mode::Area) return;
    // With no points left, a later undo takes the third branch and drops the outline.
    points_.clear();
    outline_ = std::move(outline);
}

void MeasureSession::undo() {
    if (outline_ && !points_.empty())
        outline_.reset();  // a closed area opens again, its corners kept
    else if (!points_.empty())
        points_.pop_back();
    else
        outline_.reset();
}

MeasureSession::Figures MeasureSession::figures(std::optional<Vec2> cursor) const {
    Figures f;
    if (mode_ == Mode::Distance) {
        if (points_.empty()) return f;
        const Vec2 a = points_[0];
        const std::optional<Vec2> b = points_.size() > 1 ? std::optional<Vec2>(points_[1]) : cursor;
        if (!b) return f;
        f.distance = cad::render::distance(a, *b);
        f.angle = cad::render::angleDegrees(a, *b);
        f.dx = b->x - a.x;
        f.dy = b->y - a.y;
        return f;
    }
    if (outline_) {
        f.area = outline_->area();
        f.perimeter = outline_->perimeter();
        f.circle = outline_->circle.has_value() && outline_->rings.size() <= 1;
        return f;
    }
    // While corners are still being picked, the cursor joins as a provisional last corner. The
    // chain is measured as closed only beyond two points: two picks plus the cursor make three, so
    // the closing side counts.
    std::vector<Vec2> ring = points_;
    if (cursor && !ring.empty()) ring.push_back(*cursor);
    f.area = cad::render::ringArea(ring);
    f.perimeter = cad::render::chainLength(ring, ring.size() > 2);
    return f;
}
