#pragma once
// What the measure tool has picked so far and the figures it gives: a
// distance between two points (with angle and offsets), or the area and
// perimeter of picked corners or of a clicked outline. Plain C++; the tool
// widget only feeds it points.

#include <optional>
#include <vector>

#include "cad/render/Geometry.h"
#include "cad/render/Measure.h"

class MeasureSession {
public:
    enum class Mode { Distance, Area };

    struct Figures {
        double distance = 0, angle = 0, dx = 0, dy = 0;  // distance mode
        double area = 0, perimeter = 0;                  // area mode
        bool circle = false;                             // the outline is a circle
    };

    explicit MeasureSession(Mode mode = Mode::Distance) : mode_(mode) {}

    Mode mode() const { return mode_; }
    void reset(Mode mode);

    // Distance: the first, then the second point; a pick after that starts a
    // new measure. Area: one more corner; a pick after a closed area starts a
    // new one.
    void pick(cad::render::Vec2 p);
    // Area: the corners picked so far close into an outline; needs three.
    bool close();
    // Area: the outline of a clicked object.
    void takeOutline(cad::render::Outline outline);
    // Drops the last picked point.
    void undo();

    bool complete() const;
    // Area, nothing picked yet: a click may take an object's outline.
    bool waitingForFirst() const { return points_.empty() && !outline_; }
    const std::vector<cad::render::Vec2>& points() const { return points_; }
    const std::optional<cad::render::Outline>& outline() const { return outline_; }

    // The figures so far; `cursor` stands for the point still to be picked.
    Figures figures(std::optional<cad::render::Vec2> cursor = std::nullopt) const;

private:
    Mode mode_;
    std::vector<cad::render::Vec2> points_;
    std::optional<cad::render::Outline> outline_;
};
