/*
 * Turns sheet primitives given in source coordinates into drawing entities on the paper in
 * millimetres, and appends them to the caller's entity list. Each primitive first maps its points
 * through the current placement (place_, read at every call, so setPlacement must come before the
 * primitives it governs). It then builds the entity and applies the style through stamp, which
 * also registers the layer. A primitive with a non-finite coordinate is dropped with a warning.
 * admit caps the list at the entity limit, after which every later call adds nothing. Linetypes
 * and text styles are added to the drawing the first time their name is seen.
 */
#include "cad/dwf/SheetBuilder.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "cad/Limits.h"

namespace cad::dwf {

namespace {

constexpr double kPi = std::numbers::pi;

double len(Vec2 v) {
    return std::hypot(v.x, v.y);
}
// The z part of the 2D cross product: positive when b lies counter-clockwise of a.
double cross(Vec2 a, Vec2 b) {
    return a.x * b.y - a.y * b.x;
}
bool finite(Vec2 p) {
    return std::isfinite(p.x) && std::isfinite(p.y);
}
Vec3 v3(Vec2 p) {
    return {p.x, p.y, 0};
}

}  // namespace

// Geometric mean of the two axis scalings; a uniform scale by 2 has det 4 and gives 2.
double Affine::scale() const {
    return std::sqrt(std::fabs(det()));
}

// Matrix product this * first. Example: first translates by e = 5 and this scales by a = d = 2, so
// r.e = 2 * 5 = 10 and the origin lands at x = 10.
Affine Affine::after(const Affine& first) const {
    Affine r;
    r.a = a * first.a + c * first.b;
    r.b = b * first.a + d * first.b;
    r.c = a * first.c + c * first.d;
    r.d = b * first.c + d * first.d;
    r.e = a * first.e + c * first.f + e;
    r.f = b * first.e + d * first.f + f;
    return r;
}

SheetBuilder::SheetBuilder(Drawing& drawing, EntityList& out, Diagnostics& diagnostics)
    : drawing_(drawing), out_(out), diag_(diagnostics) {}

// Checks with >= so the list never grows past kMaxEntities. accepting_ is cleared, so the warning
// is given once and each later call is refused.
bool SheetBuilder::admit() {
    if (!accepting_) return false;
    if (out_.size() >= limits::kMaxEntities) {
        accepting_ = false;
        diag_.warn(WarningCode::LimitHit, "图纸中的图元过多，其余部分未读取");
        return false;
    }
    return true;
}

void SheetBuilder::useLayer(const std::string& name) {
    // layers_ records names already seen by this builder, so the drawing's layer table is searched
    // once per name; an existing drawing layer is not duplicated.
    if (layers_.emplace(name, true).second && !drawing_.findLayer(name)) {
        Layer l;
        l.name = name;
        drawing_.layers.push_back(std::move(l));
    }
}

void SheetBuilder::stamp(Entity& e, const DrawStyle& style) {
    e.color = 7;  // any index but BYLAYER/BYBLOCK: the true colour decides
    // Any bits above 0xFFFFFF in rgb are dropped.
    e.trueColor = style.rgb & 0xFFFFFF;
    e.invisible = !style.visible;
    e.layer = style.layer.empty() ? std::string("0") : style.layer;
    useLayer(e.layer);
    e.linetype = style.linetype.empty() ? std::string("CONTINUOUS") : style.linetype;
    // Lineweight in hundredths of a millimetre, held within 0..211: 0.35 mm gives 35, 3 mm gives
    // 211 and a negative weight gives 0.
    const double hundredths = std::round(std::clamp(style.weightMm, 0.0, 2.11) * 100);
    e.lineweight = std::int16_t(hundredths);
}

bool SheetBuilder::hasLinetype(const std::string& name) const {
    return drawing_.findLinetype(name) != nullptr;
}

// The first definition of a name wins. totalLength adds magnitudes, so {5, -2, 0, -2} gives 9.
void SheetBuilder::defineLinetype(const std::string& name, const std::vector<double>& patternMm) {
    if (hasLinetype(name)) return;
    Linetype lt;
    lt.name = name;
    lt.pattern = patternMm;
    for (double v : patternMm) {
        lt.totalLength += std::fabs(v);
        LinetypeElement el;
        el.length = v;
        lt.elements.push_back(el);
    }
    drawing_.linetypes.push_back(std::move(lt));
}

void SheetBuilder::polyline(std::span<const Vec2> points, bool closed, const DrawStyle& style) {
    if (points.empty() || !admit()) return;
    auto pl = std::make_unique<LwPolyline>();
    pl->vertices.reserve(points.size());
    // Every point is placed before anything is emitted, so one bad point drops the whole polyline.
    for (const Vec2& p : points) {
        const Vec2 q = place_.apply(p);
        if (!finite(q)) {
            diag_.warn(WarningCode::NonFinite, "坐标无效的图元已略去");
            return;
        }
        LwVertex v;
        v.pt = q;
        pl->vertices.push_back(v);
    }
    // A single point goes through point(), which places the raw source point again and calls admit
    // a second time; the built polyline is discarded.
    if (points.size() == 1) {
        point(points[0], style);
        return;
    }
    // Two open points make a Line. Two closed points stay a closed polyline.
    if (points.size() == 2 && !closed) {
        auto ln = std::make_unique<Line>();
        ln->start = v3(pl->vertices[0].pt);
        ln->end = v3(pl->vertices[1].pt);
        stamp(*ln, style);
        out_.push_back(std::move(ln));
        return;
    }
    pl->closed = closed;
    pl->plinegen = true;  // patterns run on round the corners, as the sheet drew them
    stamp(*pl, style);
    out_.push_back(std::move(pl));
}

void SheetBuilder::path(std::span<const LwVertex> vertices, bool closed, const DrawStyle& style) {
    if (vertices.size() < 2 || !admit()) return;
    auto pl = std::make_unique<LwPolyline>();
    // A mirror reverses the sense of turning, so each bulge changes sign: a left semicircle with
    // bulge 1 becomes -1.
    const double flip = place_.det() < 0 ? -1 : 1;  // a mirror turns arcs the other way
    for (const LwVertex& v : vertices) {
        LwVertex w;
        w.pt = place_.apply(v.pt);
        // A non-finite bulge is made 0, a straight segment, while a non-finite point drops the
        // path.
        w.bulge = std::isfinite(v.bulge) ? v.bulge * flip : 0;
        if (!finite(w.pt)) {
            diag_.warn(WarningCode::NonFinite, "坐标无效的图元已略去");
            return;
        }
        pl->vertices.push_back(w);
    }
    pl->closed = closed;
    pl->plinegen = true;
    stamp(*pl, style);
    out_.push_back(std::move(pl));
}

void SheetBuilder::fillPaths(const std::vector<std::vector<LwVertex>>& loops, const DrawStyle& style) {
    if (loops.empty() || !admit()) return;
    auto h = std::make_unique<Hatch>();
    h->patternName = "SOLID";
    h->solidFill = true;
    const double flip = place_.det() < 0 ? -1 : 1;
    for (const auto& loop : loops) {
        // Loops with fewer than two vertices are skipped. If every loop is skipped, nothing is
        // added, although admit has already let the call through.
        if (loop.size() < 2) continue;
        HatchLoop hl;
        hl.isPolyline = true;
        hl.closed = true;
        hl.flags = 2;
        for (const LwVertex& v : loop) {
            LwVertex w;
            w.pt = place_.apply(v.pt);
            w.bulge = std::isfinite(v.bulge) ? v.bulge * flip : 0;
            if (!finite(w.pt)) {
                diag_.warn(WarningCode::NonFinite, "坐标无效的图元已略去");
                // Returning here also discards the loops already built for this hatch.
                return;
            }
            hl.polyline.push_back(w);
        }
        h->loops.push_back(std::move(hl));
    }
    if (h->loops.empty()) return;
    stamp(*h, style);
    out_.push_back(std::move(h));
}

void SheetBuilder::fill(const std::vector<std::vector<Vec2>>& loops, const DrawStyle& style) {
    if (loops.empty() || !admit()) return;
    auto h = std::make_unique<Hatch>();
    h->patternName = "SOLID";
    h->solidFill = true;
    for (const auto& loop : loops) {
        // A loop under three points is skipped. It is drawn as lines only when no loop at all
        // survives, so alongside a valid loop it is simply lost.
        if (loop.size() < 3) continue;
        HatchLoop hl;
        hl.isPolyline = true;
        hl.closed = true;
        hl.flags = 2;
        for (const Vec2& p : loop) {
            LwVertex v;
            v.pt = place_.apply(p);
            if (!finite(v.pt)) {
                diag_.warn(WarningCode::NonFinite, "坐标无效的图元已略去");
                return;
            }
            hl.polyline.push_back(v);
        }
        h->loops.push_back(std::move(hl));
    }
    if (h->loops.empty()) {
        // Too few points to enclose anything: draw what there is as lines.
        for (const auto& loop : loops) polyline(loop, false, style);
        return;
    }
    stamp(*h, style);
    out_.push_back(std::move(h));
}

void SheetBuilder::triangleStrip(std::span<const Vec2> points, const DrawStyle& style) {
    if (points.size() < 3) {
        polyline(points, false, style);
        return;
    }
    // n points give n - 2 triangles, each admitted separately, so the entity limit can cut a strip
    // part-way.
    for (std::size_t i = 2; i < points.size(); ++i) {
        if (!admit()) return;
        auto s = std::make_unique<Solid>();
        const Vec2 a = place_.apply(points[i - 2]), b = place_.apply(points[i - 1]),
                   c = place_.apply(points[i]);
        if (!finite(a) || !finite(b) || !finite(c)) {
            diag_.warn(WarningCode::NonFinite, "坐标无效的图元已略去");
            return;
        }
        s->corners[0] = v3(a);
        s->corners[1] = v3(b);
        s->corners[2] = v3(c);
        // Repeating the third corner makes the four-corner solid a triangle.
        s->corners[3] = v3(c);
        stamp(*s, style);
        out_.push_back(std::move(s));
    }
}

std::unique_ptr<Entity> SheetBuilder::ellipseEntity(Vec2 c, Vec2 u, Vec2 v, double t0, double t1) const {
    // Make the turn counter-clockwise and the first axis the longer one.
    if (cross(u, v) < 0) {
        v = {-v.x, -v.y};
        const double s = -t1;
        t1 = -t0;
        t0 = s;
    }
    if (len(v) > len(u)) {
        // With u' = v and v' = -u, u' cos(t - π/2) + v' sin(t - π/2) equals u cos t + v sin t, so
        // both parameters drop by π/2.
        const Vec2 nu = v, nv{-u.x, -u.y};
        u = nu;
        v = nv;
        t0 -= kPi / 2;
        t1 -= kPi / 2;
    }
    const bool full = t1 - t0 >= 2 * kPi - 1e-9;
    const double ru = len(u), rv = len(v);
    // Round means equal axis lengths and perpendicular axes, both within a relative 1e-9. After
    // normalising, v is then u turned +90°, so circle angles are the parameters plus the direction
    // of u.
    const bool round = std::fabs(ru - rv) <= 1e-9 * std::max(ru, 1e-300) &&
                       std::fabs(u.x * v.x + u.y * v.y) <= 1e-9 * ru * rv;
    if (round) {
        const double base = std::atan2(u.y, u.x);
        if (full) {
            auto ci = std::make_unique<Circle>();
            ci->center = v3(c);
            ci->radius = ru;
            return ci;
        }
        auto ar = std::make_unique<Arc>();
        ar->center = v3(c);
        ar->radius = ru;
        ar->startAngle = t0 + base;
        ar->endAngle = t1 + base;
        return ar;
    }
    auto el = std::make_unique<Ellipse>();
    el->center = v3(c);
    el->majorAxis = v3(u);
    // After the swap rv ≤ ru, so the ratio is at most 1; a zero-length u gives 1.
    el->ratio = ru > 0 ? rv / ru : 1;
    el->startParam = full ? 0 : t0;
    el->endParam = full ? 2 * kPi : t1;
    return el;
}

void SheetBuilder::ellipse(Vec2 centre, Vec2 u, Vec2 v, double t0, double t1, bool filled,
                           const DrawStyle& style) {
    if (!admit()) return;
    const Vec2 c = place_.apply(centre), wu = place_.linear(u), wv = place_.linear(v);
    // Non-finite angles are rejected before the loop below, which would otherwise never end on an
    // infinite t0.
    if (!finite(c) || !finite(wu) || !finite(wv) || !std::isfinite(t0) || !std::isfinite(t1)) {
        diag_.warn(WarningCode::NonFinite, "坐标无效的图元已略去");
        return;
    }
    while (t1 <= t0) t1 += 2 * kPi;
    if (t1 - t0 > 2 * kPi) t1 = t0 + 2 * kPi;
    if (!filled) {
        auto e = ellipseEntity(c, wu, wv, t0, t1);
        stamp(*e, style);
        out_.push_back(std::move(e));
        return;
    }
    // A filled ellipse or wedge: one hatch loop of the curve (and the two
    // radii of a wedge).
    auto h = std::make_unique<Hatch>();
    h->patternName = "SOLID";
    h->solidFill = true;
    HatchLoop loop;
    loop.closed = true;
    HatchEdge edge;
    edge.kind = HatchEdge::Kind::Ellipse;
    std::unique_ptr<Entity> shape = ellipseEntity(c, wu, wv, t0, t1);
    const bool full = t1 - t0 >= 2 * kPi - 1e-9;
    Vec2 from, to;
    // ellipseEntity returns a Circle only for a full turn, so from and to are left unset only when
    // they are not used.
    if (auto* ci = shape->as<Circle>()) {
        edge.kind = HatchEdge::Kind::Arc;
        edge.center = c;
        edge.radius = ci->radius;
        edge.startAngle = 0;
        edge.endAngle = 2 * kPi;
    } else if (auto* ar = shape->as<Arc>()) {
        edge.kind = HatchEdge::Kind::Arc;
        edge.center = c;
        edge.radius = ar->radius;
        edge.startAngle = ar->startAngle;
        edge.endAngle = ar->endAngle;
        from = {c.x + ar->radius * std::cos(ar->endAngle), c.y + ar->radius * std::sin(ar->endAngle)};
        to = {c.x + ar->radius * std::cos(ar->startAngle), c.y + ar->radius * std::sin(ar->startAngle)};
    } else if (auto* el = shape->as<Ellipse>()) {
        edge.center = c;
        edge.majorAxis = {el->majorAxis.x, el->majorAxis.y};
        edge.ratio = el->ratio;
        edge.startAngle = el->startParam;
        edge.endAngle = el->endParam;
        // The minor axis is the major axis turned +90° and scaled by the ratio, matching the
        // counter-clockwise turn ellipseEntity guarantees.
        const Vec2 mj = edge.majorAxis, mn{-mj.y * el->ratio, mj.x * el->ratio};
        auto at = [&](double t) {
            return Vec2{c.x + mj.x * std::cos(t) + mn.x * std::sin(t),
                        c.y + mj.y * std::cos(t) + mn.y * std::sin(t)};
        };
        from = at(el->endParam);
        to = at(el->startParam);
    }
    edge.ccw = true;
    loop.edges.push_back(edge);
    // A wedge is closed by two more edges: from the curve's end to the centre, then from the
    // centre back to its start.
    if (!full) {
        HatchEdge r1, r2;
        r1.start = from;
        r1.end = c;
        r2.start = c;
        r2.end = to;
        loop.edges.push_back(r1);
        loop.edges.push_back(r2);
    }
    h->loops.push_back(std::move(loop));
    stamp(*h, style);
    out_.push_back(std::move(h));
}

void SheetBuilder::bezier(std::span<const Vec2> points, bool filled, const DrawStyle& style) {
    // A chain needs 3k + 1 points; any other count falls back to a plain polyline through them.
    if (points.size() < 4 || (points.size() - 1) % 3 != 0) {
        polyline(points, false, style);
        return;
    }
    if (!admit()) return;
    const std::size_t segments = (points.size() - 1) / 3;
    std::vector<Vec2> world;
    world.reserve(points.size());
    for (const Vec2& p : points) {
        world.push_back(place_.apply(p));
        if (!finite(world.back())) {
            diag_.warn(WarningCode::NonFinite, "坐标无效的图元已略去");
            return;
        }
    }
    // A chain of cubic Béziers is a degree-3 B-spline whose inner knots are
    // each repeated three times.
    std::vector<double> knots{0, 0, 0, 0};
    for (std::size_t s = 1; s < segments; ++s) knots.insert(knots.end(), 3, double(s));
    // Seven points give 2 segments and the knots {0,0,0,0, 1,1,1, 2,2,2,2}: 11 knots, which is the
    // 7 control points plus 4.
    knots.insert(knots.end(), 4, double(segments));
    if (!filled) {
        auto sp = std::make_unique<Spline>();
        sp->degree = 3;
        sp->knots = std::move(knots);
        for (const Vec2& p : world) sp->controlPoints.push_back(v3(p));
        stamp(*sp, style);
        out_.push_back(std::move(sp));
        return;
    }
    auto h = std::make_unique<Hatch>();
    h->patternName = "SOLID";
    h->solidFill = true;
    HatchLoop loop;
    HatchEdge e;
    e.kind = HatchEdge::Kind::Spline;
    e.degree = 3;
    e.knots = std::move(knots);
    e.controlPoints = world;
    loop.edges.push_back(std::move(e));
    // The filled form closes the spline with an edge from its last control point back to its
    // first.
    HatchEdge close;
    close.start = world.back();
    close.end = world.front();
    loop.edges.push_back(close);
    h->loops.push_back(std::move(loop));
    stamp(*h, style);
    out_.push_back(std::move(h));
}

void SheetBuilder::text(Vec2 origin, Vec2 advance, Vec2 up, const std::string& utf8, const TextLook& look,
                        const DrawStyle& style) {
    if (utf8.empty() || !admit()) return;
    const Vec2 o = place_.apply(origin), a = place_.linear(advance), u = place_.linear(up);
    // The height is the placed length of up; zero or NaN fails the test below.
    const double height = len(u);
    if (!finite(o) || !finite(a) || !finite(u) || !(height > 0)) {
        diag_.warn(WarningCode::NonFinite, "坐标无效的图元已略去");
        return;
    }
    // With no advance length, the baseline direction is taken as up turned back by 90°.
    const double rotation = len(a) > 0 ? std::atan2(a.y, a.x) : std::atan2(u.y, u.x) - kPi / 2;
    // Mirrored when, after placement, up lies clockwise of advance.
    const bool mirrored = len(a) > 0 && cross(a, u) < 0;
    // Slant of the height against the baseline's normal, on top of the font's.
    double slant = 0;
    // asin of the cosine between advance and up is 90° minus their angle: at 80° apart it gives
    // 10°. The clamp keeps it within about ±81.9°.
    if (len(a) > 0) slant = std::asin(std::clamp((a.x * u.x + a.y * u.y) / (len(a) * height), -0.99, 0.99));
    const std::string styleName = look.font.empty() ? std::string("STANDARD") : look.font;
    // A named font gets a text style of the same name on first use; an empty font uses STANDARD
    // and registers nothing.
    if (!look.font.empty() && !drawing_.findTextStyle(styleName)) {
        TextStyle ts;
        ts.name = styleName;
        ts.fontFamily = look.font;
        drawing_.textStyles.push_back(std::move(ts));
    }
    std::string s = utf8;
    // Each '%' is tripled only when "%%" occurs. The escaped string is used by TEXT alone; MTEXT
    // below takes the unescaped utf8.
    if (s.find("%%") != std::string::npos) {
        // Keep the text literal: "%%%" reads back as one '%'.
        std::string lit;
        for (char ch : s) lit += ch == '%' ? std::string("%%%") : std::string(1, ch);
        s = std::move(lit);
    }
    // MTEXT carries what TEXT cannot: spacing, bold and italic runs. One
    // line attached at its bottom row sits on its baseline, as TEXT does.
    if (std::fabs(look.spacing - 1) > 1e-3 || look.bold || look.italic) {
        auto mt = std::make_unique<MText>();
        mt->insertion = v3(o);
        mt->xAxis = {std::cos(rotation), std::sin(rotation), 0};
        mt->height = height;
        mt->attachment = 7;
        mt->style = styleName;
        mt->rawText = utf8;
        MTextRun run;
        run.text = utf8;
        run.tracking = look.spacing;
        run.widthFactor = look.widthFactor;
        run.oblique = look.oblique + slant;
        run.underline = look.underline;
        run.overline = look.overline;
        run.bold = look.bold;
        run.italic = look.italic;
        MTextParagraph para;
        para.runs.push_back(std::move(run));
        mt->paragraphs.push_back(std::move(para));
        stamp(*mt, style);
        out_.push_back(std::move(mt));
        return;
    }
    auto t = std::make_unique<Text>();
    t->insertion = v3(o);
    t->height = height;
    t->rotation = rotation;
    // TEXT falls back to a width factor of 1 when the look gives zero or less.
    t->widthFactor = look.widthFactor > 0 ? look.widthFactor : 1;
    t->oblique = look.oblique + slant;
    t->generation = mirrored ? 4 : 0;
    t->style = styleName;
    // The underline and overline codes go in front of the escaped text, so they are not tripled.
    t->text = (look.underline ? "%%u" : "") + std::string(look.overline ? "%%o" : "") + s;
    stamp(*t, style);
    out_.push_back(std::move(t));
}

void SheetBuilder::point(Vec2 p, const DrawStyle& style) {
    if (!admit()) return;
    const Vec2 q = place_.apply(p);
    if (!finite(q)) {
        diag_.warn(WarningCode::NonFinite, "坐标无效的图元已略去");
        return;
    }
    auto pt = std::make_unique<Point>();
    pt->position = v3(q);
    stamp(*pt, style);
    out_.push_back(std::move(pt));
}

// Columns or rows of zero or less draw nothing. A null picture, as imageFrame passes, still yields
// the entity with its placement.
void SheetBuilder::image(Vec2 lowerLeft, Vec2 across, Vec2 upward, int columns, int rows,
                         std::shared_ptr<const std::vector<std::uint8_t>> picture, const DrawStyle& style) {
    if (columns <= 0 || rows <= 0 || !admit()) return;
    const Vec2 o = place_.apply(lowerLeft), a = place_.linear(across), u = place_.linear(upward);
    if (!finite(o) || !finite(a) || !finite(u)) {
        diag_.warn(WarningCode::NonFinite, "坐标无效的图元已略去");
        return;
    }
    auto im = std::make_unique<RasterImage>();
    im->insertion = v3(o);
    // u and v vectors span one pixel: across (100, 0) over 200 columns gives (0.5, 0).
    im->uVector = {a.x / columns, a.y / columns, 0};
    im->vVector = {u.x / rows, u.y / rows, 0};
    im->imageSize = {double(columns), double(rows)};
    im->displayFlags = 1;
    im->picture = std::move(picture);
    stamp(*im, style);
    out_.push_back(std::move(im));
}

// The same entity as image, with no picture bytes.
void SheetBuilder::imageFrame(Vec2 lowerLeft, Vec2 across, Vec2 upward, int columns, int rows,
                              const DrawStyle& style) {
    image(lowerLeft, across, upward, columns, rows, nullptr, style);
}

}  // namespace cad::dwf
