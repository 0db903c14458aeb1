/*
 * Turns arcs, ellipses, bulged polyline segments, NURBS and fit-point splines into point chains.
 * arcSegments sets the chord count from the deviation the tolerance allows; appendArc and
 * appendEllipse step around the curve by repeated rotation in UnitTurn and compute the last point
 * directly. Every function appends to the caller's vector and never clears it.
 */
#include "cad/render/Tessellate.h"

#include <algorithm>
#include <cmath>

#include "cad/Limits.h"

namespace cad::render {

int arcSegments(double radius, double sweep, double tol) {
    sweep = std::abs(sweep);
    // Non-positive, NaN or infinite input gives a single chord.
    if (!(radius > 0) || !std::isfinite(radius) || !std::isfinite(sweep)) return 1;
    // Flooring tol at a millionth of the radius bounds the count for huge circles.
    tol = std::max(tol, radius * 1e-6);
    double step;  // angle whose chord stays within tol of the arc
    // A chord spanning angle step strays from the arc by r(1 - cos(step/2)); solving for tol gives
    // the step. With r = 10 and tol = 0.01 the step is 2·acos(0.999) ≈ 0.0894 rad, so a full
    // circle takes 71 chords.
    if (tol >= radius)
        step = kPi / 2;
    else
        step = 2 * std::acos(1 - tol / radius);
    const double n = std::ceil(sweep / std::max(step, 1e-9));
    // At least a few chords so small circles still look round when zoomed.
    const int minimum = std::max(1, int(std::ceil(sweep / kTwoPi * 16)));
    // The minimum is 16 chords per full turn, prorated, so a quarter arc gets at least 4.
    return std::clamp(int(std::min(n, double(limits::kMaxArcSegments))), minimum, limits::kMaxArcSegments);
}

// Cosine and sine of a0, a0 + step, a0 + 2 step...: one rotation per point
// instead of two calls into libm. Over the few thousand steps an arc may take
// the drift stays near 1e-13; the end point is computed exactly.
struct UnitTurn {
    // The current cosine and sine; next() turns them by the fixed step.
    double cos, sin;
    const double stepCos, stepSin;
    UnitTurn(double a0, double step)
        : cos(std::cos(a0)), sin(std::sin(a0)), stepCos(std::cos(step)), stepSin(std::sin(step)) {}
    void next() {
        const double c = cos * stepCos - sin * stepSin;
        sin = sin * stepCos + cos * stepSin;
        cos = c;
    }
};

static double sweepOf(double a0, double a1) {
    // Gives the counter-clockwise sweep in (0, 2π]: from 0 to -π/2 it is 3π/2, and equal angles
    // give a full turn.
    double s = std::fmod(a1 - a0, kTwoPi);
    if (s < 0) s += kTwoPi;
    if (s < 1e-12) s = kTwoPi;
    return s;
}

void appendArc(std::vector<Vec2>& out, Vec2 c, double r, double a0, double a1, double tol, bool skipFirst) {
    if (!std::isfinite(a0) || !std::isfinite(a1)) return;
    const double sweep = sweepOf(a0, a1);
    const int n = arcSegments(r, sweep, tol);
    UnitTurn turn(a0, sweep / n);
    if (skipFirst) turn.next();
    // Emits points at a0 + i·step, from i = 1 when skipFirst so a chain joined at a0 does not
    // repeat it, then the end point; without skipping that is n + 1 points.
    for (int i = skipFirst ? 1 : 0; i < n; ++i, turn.next())
        out.push_back({c.x + r * turn.cos, c.y + r * turn.sin});
    out.push_back({c.x + r * std::cos(a0 + sweep), c.y + r * std::sin(a0 + sweep)});
}

void appendEllipse(std::vector<Vec2>& out, Vec2 c, Vec2 major, double ratio, double t0, double t1, double tol,
                   bool skipFirst) {
    if (!std::isfinite(t0) || !std::isfinite(t1) || !std::isfinite(ratio)) return;
    const double sweep = sweepOf(t0, t1);
    // The minor axis is the major one turned a quarter turn counter-clockwise and scaled by ratio;
    // t is the ellipse parameter, not the polar angle of the point.
    const Vec2 minor{-major.y * ratio, major.x * ratio};
    // Chords are counted as for a circle whose radius is the major axis's length.
    const int n = arcSegments(major.length(), sweep, tol);
    auto at = [&](double ct, double st) {
        return Vec2{c.x + major.x * ct + minor.x * st, c.y + major.y * ct + minor.y * st};
    };
    UnitTurn turn(t0, sweep / n);
    if (skipFirst) turn.next();
    for (int i = skipFirst ? 1 : 0; i < n; ++i, turn.next()) out.push_back(at(turn.cos, turn.sin));
    out.push_back(at(std::cos(t0 + sweep), std::sin(t0 + sweep)));
}

void appendBulge(std::vector<Vec2>& out, Vec2 p0, Vec2 p1, double bulge, double tol) {
    const Vec2 d = p1 - p0;
    const double chord = d.length();
    // A NaN or tiny bulge, or a zero-length chord, is a straight segment: only p1 is added.
    if (!std::isfinite(bulge) || std::abs(bulge) < 1e-9 || chord < 1e-12) {
        out.push_back(p1);
        return;
    }
    // Bulge 1 gives sweep π, a half circle: r = chord/2 and h = 0, so the centre is the chord's
    // midpoint. Past bulge 1 the sweep exceeds π, the cosine turns negative and the centre crosses
    // the chord.
    const double sweep = 4 * std::atan(bulge);  // signed, > 0 counter-clockwise
    const double r = chord / (2 * std::sin(std::abs(sweep) / 2));
    // Centre lies on the chord's perpendicular bisector.
    const double h = r * std::cos(sweep / 2);  // signed distance from chord middle
    const Vec2 mid = (p0 + p1) * 0.5;
    const Vec2 nrm{-d.y / chord, d.x / chord};
    const Vec2 c = mid + nrm * (bulge > 0 ? h : -h);
    const double a0 = std::atan2(p0.y - c.y, p0.x - c.x);
    const int n = arcSegments(r, sweep, tol);
    // Starting at i = 1 leaves p0 to the caller, and p1 is appended as given rather than computed.
    for (int i = 1; i < n; ++i) {
        const double a = a0 + sweep * i / n;
        out.push_back({c.x + r * std::cos(a), c.y + r * std::sin(a)});
    }
    out.push_back(p1);
}

namespace {

// The vector must have exactly control count + degree + 1 finite, non-decreasing knots, not all
// equal.
bool knotsUsable(const std::vector<double>& k, std::size_t need) {
    if (k.size() != need) return false;
    for (std::size_t i = 1; i < k.size(); ++i)
        if (!std::isfinite(k[i]) || k[i] < k[i - 1]) return false;
    return k.back() > k.front();
}

}  // namespace

bool appendNurbs(std::vector<Vec2>& out, int degree, const std::vector<double>& knotsIn,
                 const std::vector<Vec2>& ctrl, const std::vector<double>& weightsIn, double tol) {
    const int n = int(ctrl.size());
    if (n < 2) return false;
    // The degree is held between 1 and one less than the control count.
    const int p = std::clamp(degree, 1, std::min(n - 1, limits::kMaxSplineDegree));
    std::vector<double> knots = knotsIn;
    if (!knotsUsable(knots, std::size_t(n + p + 1))) {
        knots.assign(std::size_t(n + p + 1), 0.0);
        // With 4 control points and degree 2 the replacement is 0,0,0,1,2,2,2, clamped at both
        // ends so the curve starts and ends on its end control points.
        for (int i = 0; i <= n + p; ++i)
            knots[std::size_t(i)] = std::clamp(double(i - p), 0.0, double(n - p));
    }
    // Weights apply only when there is one per control point; otherwise all are 1.
    const bool rational = weightsIn.size() == ctrl.size();
    // Sample count from the control polygon's length: chords of about tol*8.
    double polyLen = 0;
    for (int i = 1; i < n; ++i) polyLen += (ctrl[std::size_t(i)] - ctrl[std::size_t(i - 1)]).length();
    // Eight per span when the length asks for fewer; what the length asks for
    // beyond that is capped.
    const double wanted = polyLen / std::max(tol * 8, 1e-12);
    // perSpan is 8 per control-polygon leg and serves as the floor. A polygon 100 long with tol
    // 0.01 wants 1250 samples; a NaN want falls back to the floor.
    const int perSpan = 8 * (n - 1);
    const int samples =
        !(wanted >= perSpan) ? perSpan : int(std::min(wanted, double(limits::kMaxCurveSamples)));

    // The curve runs over [knots[p], knots[n]]; samples + 1 evenly spaced parameters cover it,
    // both ends included.
    const double u0 = knots[std::size_t(p)], u1 = knots[std::size_t(n)];
    std::vector<double> dx(std::size_t(p + 1)), dy(std::size_t(p + 1)), dw(std::size_t(p + 1));
    for (int s = 0; s <= samples; ++s) {
        double u = u0 + (u1 - u0) * s / samples;
        // Knot span k with knots[k] <= u < knots[k+1], clamped into [p, n-1].
        int k = int(std::upper_bound(knots.begin() + p, knots.begin() + n, u) - knots.begin()) - 1;
        // At u = u1 the search lands past the last span; clamping keeps it in span n - 1 so the
        // end point is evaluated.
        k = std::clamp(k, p, n - 1);
        // de Boor in homogeneous coordinates.
        for (int j = 0; j <= p; ++j) {
            const std::size_t i = std::size_t(k - p + j);
            // Weights are floored at 1e-12 so the blended weight stays positive.
            const double w = rational ? std::max(weightsIn[i], 1e-12) : 1.0;
            dx[std::size_t(j)] = ctrl[i].x * w;
            dy[std::size_t(j)] = ctrl[i].y * w;
            dw[std::size_t(j)] = w;
        }
        // Each round blends neighbours in place from the top down, so dx[j - 1] still holds the
        // previous round's value; after p rounds index p holds the point. A zero-length knot
        // interval blends with weight 0.
        for (int r = 1; r <= p; ++r)
            for (int j = p; j >= r; --j) {
                const std::size_t i = std::size_t(k - p + j);
                const double den = knots[i + std::size_t(p - r + 1)] - knots[i];
                const double a = den > 0 ? (u - knots[i]) / den : 0;
                const std::size_t J = std::size_t(j);
                dx[J] = (1 - a) * dx[J - 1] + a * dx[J];
                dy[J] = (1 - a) * dy[J - 1] + a * dy[J];
                dw[J] = (1 - a) * dw[J - 1] + a * dw[J];
            }
        const double w = dw[std::size_t(p)];
        if (w != 0) out.push_back({dx[std::size_t(p)] / w, dy[std::size_t(p)] / w});
    }
    // Reports success whenever there are at least two control points, even if some samples were
    // dropped.
    return true;
}

void appendThroughPoints(std::vector<Vec2>& out, const std::vector<Vec2>& pts, bool closed, double tol) {
    const std::size_t n = pts.size();
    if (n == 0) return;
    // One or two points are copied as they are.
    if (n < 3) {
        out.insert(out.end(), pts.begin(), pts.end());
        return;
    }
    auto at = [&](long i) -> Vec2 {
        // Closed chains wrap the index; open ones repeat their end points, so the end tangents
        // come from a zero-length leg.
        if (closed) return pts[std::size_t((i % long(n) + long(n)) % long(n))];
        return pts[std::size_t(std::clamp(i, 0L, long(n) - 1))];
    };
    const long segs = closed ? long(n) : long(n) - 1;
    out.push_back(pts[0]);
    for (long i = 0; i < segs; ++i) {
        const Vec2 p0 = at(i - 1), p1 = at(i), p2 = at(i + 1), p3 = at(i + 2);
        const double len = (p2 - p1).length();
        // Between 4 and 64 steps per segment, about one per 8·tol of chord.
        const int steps = std::clamp(int(len / std::max(tol * 8, 1e-12)), 4, 64);
        // Centripetal parameterisation avoids cusps and loops.
        auto dt = [](Vec2 a, Vec2 b) { return std::max(std::sqrt((b - a).length()), 1e-9); };
        // Knot intervals are square roots of leg lengths, floored at 1e-9 so repeated points never
        // divide by zero.
        const double t01 = dt(p0, p1), t12 = dt(p1, p2), t23 = dt(p2, p3);
        // Tangents of the non-uniform Catmull-Rom spline, scaled by t12 so the cubic Hermite basis
        // below can run t from 0 to 1.
        const Vec2 m1 = ((p1 - p0) * (1 / t01) - (p2 - p0) * (1 / (t01 + t12)) + (p2 - p1) * (1 / t12)) * t12;
        const Vec2 m2 = ((p2 - p1) * (1 / t12) - (p3 - p1) * (1 / (t12 + t23)) + (p3 - p2) * (1 / t23)) * t12;
        // Each segment adds its points after p1, ending on p2; a closed chain's last segment ends
        // back on pts[0].
        for (int s = 1; s <= steps; ++s) {
            const double t = double(s) / steps, t2 = t * t, t3 = t2 * t;
            const double h00 = 2 * t3 - 3 * t2 + 1, h10 = t3 - 2 * t2 + t, h01 = -2 * t3 + 3 * t2,
                         h11 = t3 - t2;
            out.push_back(p1 * h00 + m1 * h10 + p2 * h01 + m2 * h11);
        }
    }
}

}  // namespace cad::render
