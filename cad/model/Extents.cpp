// Model-space extents: a conservative box, inserts expanded through their blocks.
#include <algorithm>
#include <cmath>
#include <unordered_map>

#include "cad/model/Drawing.h"

namespace cad {

namespace {

constexpr int kMaxDepth = 16;

// Transform from a block's local coordinates into the coordinates of the entity that inserts it. A
// default-constructed Affine is the identity.
struct Affine {
    // Row-major 3x4: world = M * local.
    double m[3][4] = {{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}};
    Vec3 apply(const Vec3& p) const {
        return {m[0][0] * p.x + m[0][1] * p.y + m[0][2] * p.z + m[0][3],
                m[1][0] * p.x + m[1][1] * p.y + m[1][2] * p.z + m[1][3],
                m[2][0] * p.x + m[2][1] * p.y + m[2][2] * p.z + m[2][3]};
    }
};

// Maps all eight corners of b through a and adds them to out. Every point of an affinely mapped
// box lies in the hull of its mapped corners, so the result covers it. An invalid (empty) b leaves
// out unchanged.
void addBoxCorners(Box3& out, const Box3& b, const Affine& a) {
    if (!b.valid()) return;
    for (int i = 0; i < 8; ++i) {
        // Bit 0 of i picks the x bound, bit 1 the y bound and bit 2 the z bound. For example, i =
        // 5 (binary 101) gives (max.x, min.y, max.z).
        Vec3 p{(i & 1) ? b.max.x : b.min.x, (i & 2) ? b.max.y : b.min.y, (i & 4) ? b.max.z : b.min.z};
        out.add(a.apply(p));
    }
}

// Uses exact comparison, so only normals with x and y exactly zero and z positive take the
// shortcut. A normal such as (0,0,-1) goes through ocsToWcs.
bool isWorldZ(const Vec3& n) {
    return n.x == 0 && n.y == 0 && n.z > 0;
}

// Adds a box given in the entity's OCS.
void addOcsBox(Box3& out, const Box3& ocs, const Vec3& normal) {
    if (!ocs.valid()) return;
    if (isWorldZ(normal)) {
        out.merge(ocs);
        return;
    }
    // The OCS box's corners are converted one by one, and their world box encloses the tilted OCS
    // box.
    for (int i = 0; i < 8; ++i) {
        Vec3 p{(i & 1) ? ocs.max.x : ocs.min.x, (i & 2) ? ocs.max.y : ocs.min.y,
               (i & 4) ? ocs.max.z : ocs.min.z};
        out.add(ocsToWcs(p, normal));
    }
}

// Adds only the x/y extremes at the centre's z, which suits a circle lying in its own plane's
// coordinates. A negative radius is treated as its magnitude.
void addCircle(Box3& b, const Vec3& c, double r) {
    r = std::fabs(r);
    b.add({c.x - r, c.y - r, c.z});
    b.add({c.x + r, c.y + r, c.z});
}

// Exact box of an arc counter-clockwise from a0 to a1 (radians): its ends and
// the quadrant points it passes.
void addArc(Box3& b, const Vec3& c, double r, double a0, double a1) {
    // fmod, not a loop: a hostile angle of 1e300 must not spin for ever.
    double span = std::fmod(a1 - a0, 2 * M_PI);
    // A NaN or infinite angle or radius makes the arc add nothing at all.
    if (!std::isfinite(span) || !std::isfinite(r)) return;
    // An end at or before the start (after fmod) wraps forward, and equal angles give a full turn.
    // For example, a0 = 350°, a1 = 10° gives fmod(-340°) = -340°, plus 360° = 20°.
    if (span <= 0) span += 2 * M_PI;
    r = std::fabs(r);
    b.add({c.x + r * std::cos(a0), c.y + r * std::sin(a0), c.z});
    b.add({c.x + r * std::cos(a0 + span), c.y + r * std::sin(a0 + span), c.z});
    // Normalises the start angle into [0, 2π) so that it can be compared with the quadrant angles
    // below.
    double start = std::fmod(a0, 2 * M_PI);
    if (start < 0) start += 2 * M_PI;
    // start + span can reach almost 4π, so angles up to 7π/2 are checked. For example, start =
    // 3π/2 with span = π passes t = 2π (q = 4), which is angle 0 again.
    for (int q = 0; q < 8; ++q) {  // quadrants of this turn and the next
        const double t = q * (M_PI / 2);
        if (t < start || t > start + span) continue;
        // Exact ±1/0 values are used instead of cos/sin of q·π/2, so rounding cannot push a
        // quadrant point outside the circle.
        const double cs = (q % 4 == 0) ? 1 : (q % 4 == 2) ? -1 : 0;
        const double sn = (q % 4 == 1) ? 1 : (q % 4 == 3) ? -1 : 0;
        b.add({c.x + r * cs, c.y + r * sn, c.z});
    }
}

// Exact box of an ellipse (world coordinates): each axis reaches its extreme
// where the derivative of that coordinate vanishes, two parameters per axis.
void addEllipse(Box3& b, const Ellipse& el) {
    const Vec3& u = el.majorAxis;
    const Vec3& n = el.extrusion;
    // Minor axis: normal x major, scaled by the ratio.
    double nl = std::sqrt(n.x * n.x + n.y * n.y + n.z * n.z);
    // A zero or NaN normal length falls back to 1. A zero normal then gives v = 0, and the ellipse
    // collapses onto its major axis.
    if (!(nl > 0)) nl = 1;
    // v = (n × u) / |n| · ratio, so |v| = ratio · |u| when the normal is perpendicular to the
    // major axis.
    const Vec3 v{(n.y * u.z - n.z * u.y) / nl * el.ratio, (n.z * u.x - n.x * u.z) / nl * el.ratio,
                 (n.x * u.y - n.y * u.x) / nl * el.ratio};
    auto at = [&](double t) {
        const double cs = std::cos(t), sn = std::sin(t);
        return Vec3{el.center.x + u.x * cs + v.x * sn, el.center.y + u.y * cs + v.y * sn,
                    el.center.z + u.z * cs + v.z * sn};
    };
    // A non-finite endParam makes span NaN, and the next check then returns without adding
    // anything.
    double span = std::fmod(el.endParam - el.startParam, 2 * M_PI);
    if (!std::isfinite(span) || !std::isfinite(el.startParam)) return;
    // Spans of 1e-12 or less, including start == end and end == start + 2π (whose fmod is 0), are
    // treated as a full ellipse.
    if (span <= 1e-12) span += 2 * M_PI;
    const double t0 = el.startParam;
    b.add(at(t0));
    b.add(at(t0 + span));
    // Each row is one world axis: that coordinate equals centre_i + u_i·cos t + v_i·sin t.
    const double axes[3][2] = {{u.x, v.x}, {u.y, v.y}, {u.z, v.z}};
    for (const auto& ax : axes) {
        // The derivative is -u_i·sin t + v_i·cos t, which is zero at atan2(v_i, u_i) and half a
        // turn later. When u_i = v_i = 0 the coordinate is constant, and the extra points are
        // harmless.
        const double base = std::atan2(ax[1], ax[0]);  // extreme where tan t = v/u
        for (double t : {base, base + M_PI}) {
            // k is the parameter's offset from t0, in [0, 2π). The extreme counts only if the
            // traced part of the ellipse reaches it.
            double k = std::fmod(t - t0, 2 * M_PI);
            if (k < 0) k += 2 * M_PI;
            if (k <= span) b.add(at(t0 + k));
        }
    }
}

// Recursively bounds entity lists, caching each block's box by Block pointer for the builder's
// lifetime. Each computeExtents call builds a new one, so the cache never outlives a single
// extents query.
class ExtentsBuilder {
public:
    explicit ExtentsBuilder(const Drawing& d) : d_(d) {}

    Box3 list(const EntityList& l, int depth) {
        Box3 b;
        for (const auto& e : l) b.merge(entity(*e, depth));
        return b;
    }

    // Returns an empty box for an unknown block name or when depth exceeds kMaxDepth. A cached box
    // is reused whatever depth it is requested at.
    Box3 blockBox(const std::string& name, int depth) {
        const Block* blk = d_.findBlock(name);
        if (!blk || depth > kMaxDepth) return {};
        auto it = memo_.find(blk);
        if (it != memo_.end()) return it->second;
        // The empty placeholder is stored before recursing, so a cycle of inserts finds it in the
        // cache and stops instead of recursing to kMaxDepth.
        memo_[blk] = Box3{};  // a block that inserts itself contributes nothing more
        Box3 b = list(blk->entities, depth + 1);
        memo_[blk] = b;
        return b;
    }

    // Entities with world coordinates fill w and return early. Planar ones fill ocs and break, and
    // ocs is converted through the extrusion at the end. For inserts, w may already hold attribute
    // boxes by then.
    Box3 entity(const Entity& e, int depth) {
        Box3 ocs;  // for planar entities
        Box3 w;    // world
        switch (e.type) {
            case EntityType::Line: {
                auto& l = static_cast<const Line&>(e);
                w.add(l.start);
                w.add(l.end);
                return w;
            }
            // Infinite lines contribute nothing, and the empty box is ignored by merge.
            case EntityType::XLine:
            case EntityType::Ray: return w;
            case EntityType::Point: w.add(static_cast<const Point&>(e).position); return w;
            case EntityType::Circle: {
                auto& c = static_cast<const Circle&>(e);
                addCircle(ocs, c.center, c.radius);
                break;
            }
            case EntityType::Arc: {
                auto& a = static_cast<const Arc&>(e);
                addArc(ocs, a.center, a.radius, a.startAngle, a.endAngle);
                break;
            }
            case EntityType::Ellipse: {
                auto& el = static_cast<const Ellipse&>(e);
                addEllipse(w, el);
                return w;
            }
            case EntityType::LwPolyline: {
                auto& p = static_cast<const LwPolyline&>(e);
                // LwPolyline vertices are 2D. They are lifted to the polyline's elevation in its
                // OCS.
                for (const auto& v : p.vertices) ocs.add({v.pt.x, v.pt.y, p.elevation});
                break;
            }
            case EntityType::Polyline: {
                auto& p = static_cast<const Polyline&>(e);
                // Only 2D polylines are planar. 3D polylines and meshes store world vertices,
                // which go straight into w.
                bool planar = p.kind == Polyline::Kind::Polyline2D;
                for (const auto& v : p.vertices) {
                    // For polyface meshes, only vertices with bit 64 set are used; the rest are
                    // skipped.
                    if (p.kind == Polyline::Kind::PolyfaceMesh && !(v.flags & 64)) continue;
                    (planar ? ocs : w).add(planar ? Vec3{v.pt.x, v.pt.y, p.elevation} : v.pt);
                }
                if (!planar) return w;
                break;
            }
            case EntityType::Spline:
            case EntityType::Helix: {
                auto& s = static_cast<const Spline&>(e);
                // A spline lies within the convex hull of its control points, so their box bounds
                // it. Fit points are used only when there are no control points.
                for (const auto& p : s.controlPoints.empty() ? s.fitPoints : s.controlPoints) w.add(p);
                return w;
            }
            case EntityType::Text:
            case EntityType::Attrib:
            case EntityType::AttDef: {
                auto& t = static_cast<const Text&>(e);
                if (e.type == EntityType::AttDef) return w;  // not drawn in model space
                // The alignment point replaces the insertion only when it is present and some
                // alignment is set.
                const Vec3& p = t.hasAlignPoint && (t.hAlign || t.vAlign) ? t.alignPoint : t.insertion;
                double h = t.height > 0 ? t.height : d_.header.textSize;
                // Text length is estimated at 0.8 · height · width factor per character. For
                // example, h = 2.5, widthFactor = 1 and 10 characters give len = 20.
                double len = h * t.widthFactor * 0.8 * static_cast<double>(t.text.size());
                double c = std::cos(t.rotation), s = std::sin(t.rotation);
                ocs.add(p);
                // Adds the end of the baseline along the rotation, then the point h above the
                // start, perpendicular to the baseline (rotation plus 90°).
                ocs.add({p.x + len * c, p.y + len * s, p.z});
                ocs.add({p.x - h * s, p.y + h * c, p.z});
                break;
            }
            case EntityType::MText: {
                auto& m = static_cast<const MText&>(e);
                double h = m.height > 0 ? m.height : d_.header.textSize;
                double wdt = m.refWidth > 0 ? m.refWidth : h * 10;
                // The box extends both ways from the insertion by width and by 1.7·h per
                // paragraph, so it covers any attachment point. For example, h = 2.5 with no
                // reference width and 2 paragraphs gives ±25 by ±8.5.
                double hgt = h * 1.7 * static_cast<double>(m.paragraphs.size());
                w.add({m.insertion.x - wdt, m.insertion.y - hgt, m.insertion.z});
                w.add({m.insertion.x + wdt, m.insertion.y + hgt, m.insertion.z});
                return w;
            }
            case EntityType::Table:
            case EntityType::Insert: {
                auto& ins = static_cast<const Insert&>(e);
                const Block* blk = d_.findBlock(ins.blockName);
                Box3 bb = blockBox(ins.blockName, depth);
                // A table with no block, or an empty one, is bounded by its grid instead.
                if (e.type == EntityType::Table && (!blk || !bb.valid())) {
                    // Drawn from its cells: the grid's corners.
                    const auto& t = static_cast<const Table&>(e);
                    double wsum = 0, hsum = 0;
                    for (double cw : t.columnWidths) wsum += std::fabs(cw);
                    for (double rh : t.rowHeights) hsum += std::fabs(rh);
                    ocs.add(ins.insertion);
                    // The grid is added in both diagonal directions from the insertion. For
                    // example, column widths 10 and 20 and row heights 5 and 5 give corners at
                    // (x+30, y−10) and (x−30, y+10).
                    ocs.add({ins.insertion.x + wsum, ins.insertion.y - hsum, ins.insertion.z});
                    ocs.add({ins.insertion.x - wsum, ins.insertion.y + hsum, ins.insertion.z});
                    break;
                }
                // An insert whose block is missing or empty adds nothing, not even its attributes.
                if (!blk || !bb.valid()) break;
                double c = std::cos(ins.rotation), s = std::sin(ins.rotation);
                // Array offsets are linear in the row and column index, so transforming only the
                // four corner copies bounds every copy. With columnCount = 1, ox is 0 in both
                // passes.
                for (int cr : {0, 1}) {
                    for (int rr : {0, 1}) {
                        double ox = cr ? (ins.columnCount - 1) * ins.columnSpacing : 0;
                        double oy = rr ? (ins.rowCount - 1) * ins.rowSpacing : 0;
                        Affine a;
                        // Rotation about Z applied after a per-axis scale. Z is only scaled.
                        a.m[0][0] = c * ins.scale.x;
                        a.m[0][1] = -s * ins.scale.y;
                        a.m[1][0] = s * ins.scale.x;
                        a.m[1][1] = c * ins.scale.y;
                        a.m[2][2] = ins.scale.z;
                        Vec3 base = blk->basePoint;
                        // translation: R*S*(p - base) + R*(offset) + insertion
                        a.m[0][3] =
                            ins.insertion.x + c * ox - s * oy - (a.m[0][0] * base.x + a.m[0][1] * base.y);
                        a.m[1][3] =
                            ins.insertion.y + s * ox + c * oy - (a.m[1][0] * base.x + a.m[1][1] * base.y);
                        a.m[2][3] = ins.insertion.z - ins.scale.z * base.z;
                        // The result goes into ocs because the insert's rotation and offsets are
                        // in its own OCS, which is converted by extrusion at the end.
                        addBoxCorners(ocs, bb, a);
                    }
                }
                // Each attribute is bounded as a separate entity with its own extrusion and merged
                // in world coordinates.
                for (const auto& at : ins.attributes) w.merge(entity(at, depth));
                break;
            }
            case EntityType::ArcDimension:
            case EntityType::LargeRadialDimension:
            case EntityType::Dimension: {
                auto& dm = static_cast<const Dimension&>(e);
                // A dimension's block is only translated by its insertion point, with no rotation
                // or scale applied.
                Box3 bb = blockBox(dm.blockName, depth);
                if (bb.valid()) {
                    Affine a;
                    a.m[0][3] = dm.insertion.x;
                    a.m[1][3] = dm.insertion.y;
                    a.m[2][3] = dm.insertion.z;
                    addBoxCorners(w, bb, a);
                } else {
                    // Built from its points: they and the text bound it.
                    for (const Vec3* p : {&dm.defPoint, &dm.defPoint2, &dm.defPoint3, &dm.defPoint4})
                        if (p->x != 0 || p->y != 0) w.add(*p);
                    addOcsBox(w, Box3{dm.textMid, dm.textMid}, dm.extrusion);
                }
                return w;
            }
            case EntityType::MultiLeader: {
                auto& ml = static_cast<const MultiLeader&>(e);
                for (const auto& root : ml.roots) {
                    w.add(root.connection);
                    for (const auto& line : root.lines)
                        for (const auto& p : line.points) w.add(p);
                }
                // A circle with radius max(height, width) around the text location covers the text
                // at any rotation.
                if (ml.hasText) addCircle(w, ml.textLocation, std::max(ml.textHeight, ml.textWidth));
                if (ml.hasBlock) {
                    const Box3 bb = blockBox(ml.blockName, depth);
                    const double sc =
                        std::max({std::fabs(ml.blockScale.x), std::fabs(ml.blockScale.y), 1e-9});
                    // Every point of the block box lies within the diagonal plus the min corner's
                    // distance from the block origin. The added max-corner term only enlarges the
                    // circle, which covers the block at any rotation.
                    addCircle(w, ml.blockLocation,
                              bb.valid()
                                  ? sc * (std::hypot(bb.max.x - bb.min.x, bb.max.y - bb.min.y) +
                                          std::hypot(bb.min.x, bb.min.y) + std::hypot(bb.max.x, bb.max.y))
                                  : 0);
                }
                return w;
            }
            case EntityType::MLine: {
                auto& ml = static_cast<const MLine&>(e);
                const MLineStyle* st = d_.findMLineStyle(ml.styleHandle, ml.styleName);
                double reach = 0;
                if (st)
                    for (const auto& el : st->elements) reach = std::max(reach, std::fabs(el.offset));
                // The reach is twice the largest element offset times |scale|. Without a style it
                // is 0, so only the vertices count.
                reach *= std::fabs(ml.scale) * 2;
                for (const auto& v : ml.vertices) addCircle(w, v.position, reach);
                return w;
            }
            case EntityType::Tolerance: {
                auto& t = static_cast<const Tolerance&>(e);
                w.add(t.insertion);
                // Tolerance text length is estimated at 0.18 per character along its x axis, and
                // no height is added.
                const double len = 0.18 * static_cast<double>(t.text.size());
                w.add({t.insertion.x + t.xAxis.x * len, t.insertion.y + t.xAxis.y * len, t.insertion.z});
                return w;
            }
            case EntityType::Shape: {
                auto& sh = static_cast<const Shape&>(e);
                // A shape is bounded as a circle of radius |size| around its insertion, in its
                // OCS.
                addCircle(ocs, sh.insertion, sh.size);
                break;
            }
            case EntityType::Leader:
                for (const auto& v : static_cast<const Leader&>(e).vertices) w.add(v);
                return w;
            case EntityType::Solid:
            case EntityType::Trace:
                for (const auto& p : static_cast<const Solid&>(e).corners) ocs.add(p);
                break;
            case EntityType::Face3D:
                for (const auto& p : static_cast<const Face3D&>(e).corners) w.add(p);
                return w;
            case EntityType::Hatch: {
                auto& h = static_cast<const Hatch&>(e);
                for (const auto& loop : h.loops) {
                    // Hatch boundaries are in OCS at the hatch elevation. Arc edges are bounded by
                    // their full circle, and ellipse edges by a circle whose radius is the major
                    // axis length.
                    for (const auto& v : loop.polyline) ocs.add({v.pt.x, v.pt.y, h.elevation});
                    for (const auto& ed : loop.edges) {
                        switch (ed.kind) {
                            case HatchEdge::Kind::Line:
                                ocs.add({ed.start.x, ed.start.y, h.elevation});
                                ocs.add({ed.end.x, ed.end.y, h.elevation});
                                break;
                            case HatchEdge::Kind::Arc:
                                addCircle(ocs, {ed.center.x, ed.center.y, h.elevation}, ed.radius);
                                break;
                            case HatchEdge::Kind::Ellipse:
                                addCircle(ocs, {ed.center.x, ed.center.y, h.elevation},
                                          std::hypot(ed.majorAxis.x, ed.majorAxis.y));
                                break;
                            case HatchEdge::Kind::Spline:
                                for (const auto& p : ed.controlPoints) ocs.add({p.x, p.y, h.elevation});
                                for (const auto& p : ed.fitPoints) ocs.add({p.x, p.y, h.elevation});
                                break;
                        }
                    }
                }
                break;
            }
            case EntityType::Wipeout:
            case EntityType::Image: {
                auto& im = static_cast<const RasterImage&>(e);
                // u and v are the image's edge vectors scaled by its size, and the four corners of
                // their parallelogram bound it.
                Vec3 u{im.uVector.x * im.imageSize.x, im.uVector.y * im.imageSize.x,
                       im.uVector.z * im.imageSize.x};
                Vec3 v{im.vVector.x * im.imageSize.y, im.vVector.y * im.imageSize.y,
                       im.vVector.z * im.imageSize.y};
                const Vec3& p = im.insertion;
                w.add(p);
                w.add({p.x + u.x, p.y + u.y, p.z + u.z});
                w.add({p.x + v.x, p.y + v.y, p.z + v.z});
                w.add({p.x + u.x + v.x, p.y + u.y + v.y, p.z + u.z + v.z});
                return w;
            }
            case EntityType::Ole2Frame: {
                auto& f = static_cast<const Ole2Frame&>(e);
                w.add(f.upperLeft);
                w.add(f.lowerRight);
                return w;
            }
            case EntityType::PdfUnderlay:
            case EntityType::DwfUnderlay:
            case EntityType::DgnUnderlay: {
                // The page's size is known only once its file is read: the
                // insertion point and the clip boundary stand for it here.
                auto& u = static_cast<const Underlay&>(e);
                ocs.add(u.insertion);
                for (const Vec2& c : u.clipBoundary) ocs.add(u.toOcs(c.x, c.y));
                break;
            }
            // Proxy graphics are bounded as a plain list at the same depth.
            case EntityType::Proxy: return list(static_cast<const ProxyEntity&>(e).graphics, depth);
            case EntityType::Viewport: {
                // Its frame on the sheet; what it shows is model space.
                auto& vp = static_cast<const Viewport&>(e);
                w.add({vp.centre.x - vp.width / 2, vp.centre.y - vp.height / 2, vp.centre.z});
                w.add({vp.centre.x + vp.width / 2, vp.centre.y + vp.height / 2, vp.centre.z});
                return w;
            }
            // The sentinel adds nothing: ocs stays empty, so the conversion below leaves w empty.
            case EntityType::Count_: break;
        }
        // All planar cases that break out of the switch end here.
        addOcsBox(w, ocs, e.extrusion);
        return w;
    }

private:
    const Drawing& d_;
    std::unordered_map<const Block*, Box3> memo_;
};

}  // namespace

// Extents of the drawing's model-space entity list.
Box3 Drawing::computeExtents() const {
    ExtentsBuilder b(*this);
    return b.list(entities, 0);
}

// Extents of any entity list, resolving its inserts through this drawing's blocks.
Box3 Drawing::computeExtents(const EntityList& list) const {
    ExtentsBuilder b(*this);
    return b.list(list, 0);
}

}  // namespace cad
