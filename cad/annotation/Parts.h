// Annotation objects are drawn the way the CAD program draws them: as a
// small list of ordinary entities (lines, arcs, filled triangles, MTEXT,
// inserts) that the resolver then draws like a block's content. This is the
// list and the helpers that fill it, in the annotation's own plane.
#pragma once

#include <string>
#include <vector>

#include "cad/model/Drawing.h"

namespace cad::annotation {

struct P2 {
    double x = 0, y = 0;
};
inline P2 operator+(P2 a, P2 b) {
    return {a.x + b.x, a.y + b.y};
}
inline P2 operator-(P2 a, P2 b) {
    return {a.x - b.x, a.y - b.y};
}
inline P2 operator*(P2 a, double s) {
    return {a.x * s, a.y * s};
}
double length(P2 v);
P2 unit(P2 v, P2 fallback = {1, 0});  // v / |v|, or the fallback for a zero vector
inline P2 perp(P2 v) {
    return {-v.y, v.x};
}
inline double dot(P2 a, P2 b) {
    return a.x * b.x + a.y * b.y;
}
inline double cross(P2 a, P2 b) {
    return a.x * b.y - a.y * b.x;
}
P2 rotated(P2 v, double angle);

// How a part looks: colour, linetype and weight as an entity stores them.
// Parts of an annotation are on layer "0" and BYBLOCK unless a style says
// otherwise, so they take the annotation's own look.
struct Look {
    int color = kColorByBlock;
    std::int32_t rgb = -1;
    int lineWeight = kLineweightByBlock;
    std::string linetype = "BYBLOCK";
    static Look of(const ColorValue& c, int lineWeight = kLineweightByBlock,
                   std::string linetype = "BYBLOCK");
};

class Parts {
public:
    EntityList list;

    void line(P2 a, P2 b, const Look& look);
    void polyline(const std::vector<P2>& pts, bool closed, const Look& look);
    void arc(P2 centre, double radius, double a0, double a1, const Look& look);  // counter-clockwise
    void circle(P2 centre, double radius, const Look& look);
    // A filled area: three or four corners become a SOLID, more a solid HATCH.
    void fill(const std::vector<P2>& pts, const Look& look);
    void spline(const std::vector<P2>& fitPoints, const Look& look);
    // MTEXT at `at` with the given attachment (1..9, as MTEXT's code 71).
    void text(const std::string& mtext, P2 at, double height, double rotation, int attachment,
              const std::string& style, const Look& look, double width = 0);
    Insert& insert(const std::string& block, P2 at, double sx, double sy, double rotation, const Look& look);

    // Parts were made in the plane of `normal` (its object coordinates);
    // makes those that keep world coordinates (LINE, SPLINE, MTEXT) world.
    void placeInPlane(const Vec3& normal, double elevation = 0);

private:
    template <class E>
    E& add(std::unique_ptr<E> e, const Look& look);
};

}  // namespace cad::annotation
