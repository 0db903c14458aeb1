/*
 * Links insert clips across objects that are read after the entities. dictionary() records, under
 * a dictionary's handle, the handle of its ACAD_FILTER entry, and separately the handle of its
 * SPATIAL entry. spatialFilter() turns each SPATIAL_FILTER into a boundary in block coordinates,
 * kept under the filter's own handle. apply() has to run once every object is read: it follows an
 * insert's extension dictionary through both maps to a filter and shares that clip with the
 * insert. If any link in that chain is missing, the insert stays unclipped.
 */
#include "cad/dxf/DxfClips.h"

#include <cmath>

#include "cad/Limits.h"

namespace cad::dxf {

namespace {

// Trailing spaces and carriage returns are trimmed before an ASCII upper-case compare, so `name`
// must be given in upper case.
bool named(std::string_view s, std::string_view name) {
    while (!s.empty() && (s.back() == ' ' || s.back() == '\r')) s.remove_suffix(1);
    return upperAscii(s) == name;
}

}  // namespace

void InsertClips::dictionary(const std::vector<Tag>& tags) {
    std::uint64_t handle = 0;
    // Only the first 350/360 handle after a recognised name is taken. Any other code 3 name resets
    // `entry`, so the handles of unrelated entries are not recorded.
    int entry = 0;  // 1 after ACAD_FILTER, 2 after SPATIAL
    for (const Tag& t : tags) {
        if (t.code == 5) {
            // A link is stored only once the dictionary's own handle has been seen, because that
            // handle is the key.
            handle = t.asHandle();
        } else if (t.code == 3) {
            entry = named(t.str, "ACAD_FILTER") ? 1 : named(t.str, "SPATIAL") ? 2 : 0;
        } else if ((t.code == 350 || t.code == 360) && entry != 0 && handle != 0) {
            (entry == 1 ? filterDictionaries_ : spatialEntries_)[handle] = t.asHandle();
            entry = 0;
        }
    }
}

// Points (10/20) in the plane of the normal (210) about the origin (11);
// 71 whether the clip is on; 72/40 and 73/41 the front and back planes; then twelve 40s, the inverse
// of the insert's transform as three rows of four, and twelve more.
void InsertClips::spatialFilter(const std::vector<Tag>& tags, Diagnostics& diag) {
    std::uint64_t handle = 0;
    std::vector<Vec2> pts;
    Vec3 normal{0, 0, 1}, origin;
    double inverse[12] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0};
    int matrixValues = 0;
    bool afterPlanes = false;
    bool enabled = true;  // 71: a clip switched off keeps its boundary
    for (const Tag& t : tags) {
        switch (t.code) {
            case 5: handle = t.asHandle(); break;
            case 10:
                // The limit lets one point past the cap through, so that the check below can tell
                // an over-long boundary from one that has exactly the maximum number of points.
                if (pts.size() <= limits::kMaxClipPoints) pts.push_back({t.asDouble(), 0});
                break;
            case 20:
                if (!pts.empty()) pts.back().y = t.asDouble();
                break;
            case 210: normal.x = t.asDouble(); break;
            case 220: normal.y = t.asDouble(); break;
            case 230: normal.z = t.asDouble(); break;
            case 11: origin.x = t.asDouble(); break;
            case 21: origin.y = t.asDouble(); break;
            case 31: origin.z = t.asDouble(); break;
            case 71: enabled = t.asInt() != 0; break;
            // The 40 read before 73 is the front-plane distance. Only 40s after 73 fill `inverse`,
            // and only the first twelve, so the second matrix is ignored.
            case 73: afterPlanes = true; break;
            case 40:
                if (afterPlanes && matrixValues < 12) inverse[matrixValues++] = t.asDouble();
                break;
            default: break;
        }
    }
    // A filter without a handle, with fewer than two points, or switched off gives no clip.
    // Inserts that lead to it are then left unclipped.
    if (handle == 0 || pts.size() < 2 || !enabled) return;
    if (pts.size() > limits::kMaxClipPoints) {
        diag.warn(WarningCode::LimitHit, "插入块的裁剪边界点数超过上限，该块未裁剪");
        return;
    }
    // Two points are opposite corners. For example, (0,0) and (4,3) become (0,0), (4,0), (4,3),
    // (0,3).
    if (pts.size() == 2) {  // two corners of a rectangle
        const Vec2 a = pts[0], b = pts[1];
        pts = {a, {b.x, a.y}, b, {a.x, b.y}};
    }
    auto clip = std::make_shared<InsertClip>();
    for (const Vec2& p : pts) {
        // Each point goes from the normal's plane into world coordinates and is shifted by the
        // origin. The first two rows of the inverse then take it into block x and y; the z row is
        // not used.
        const Vec3 w = ocsToWcs({p.x, p.y, 0}, normal);
        const double x = w.x + origin.x, y = w.y + origin.y, z = w.z + origin.z;
        const Vec2 b{inverse[0] * x + inverse[1] * y + inverse[2] * z + inverse[3],
                     inverse[4] * x + inverse[5] * y + inverse[6] * z + inverse[7]};
        // One non-finite point discards the whole filter, and no partial boundary is stored.
        if (!std::isfinite(b.x) || !std::isfinite(b.y)) return;
        clip->boundary.push_back(b);
    }
    filters_[handle] = std::move(clip);
}

// Each pair is an insert and the handle of its extension dictionary, collected while the entities
// were read.
void InsertClips::apply(const std::vector<std::pair<Insert*, std::uint64_t>>& inserts) const {
    for (const auto& [insert, xdict] : inserts) {
        const auto d = filterDictionaries_.find(xdict);
        if (d == filterDictionaries_.end()) continue;
        const auto s = spatialEntries_.find(d->second);
        if (s == spatialEntries_.end()) continue;
        if (const auto f = filters_.find(s->second); f != filters_.end()) insert->clip = f->second;
    }
}

}  // namespace cad::dxf
