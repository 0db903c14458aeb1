/*
 * Implements the model's geometry helpers and name look-ups. Box3 grows from an inverted empty
 * state to cover finite points, and ocsToWcs applies the arbitrary-axis algorithm. The find
 * methods match names case-insensitively, through maps once buildIndex has filled them after the
 * tables, or by a linear scan before that. The counters group model-space and paper-space entities
 * by type name.
 */
#include "cad/model/Drawing.h"

#include <algorithm>
#include <cmath>

#include "cad/model/Vec3Math.h"

namespace cad {

void Box3::add(const Vec3& p) {
    // Non-finite points are ignored, so a NaN vertex cannot spoil the box. The first finite point
    // sets both corners, because min starts at 1e300 and max at -1e300.
    if (!std::isfinite(p.x) || !std::isfinite(p.y) || !std::isfinite(p.z)) return;
    min.x = std::min(min.x, p.x);
    min.y = std::min(min.y, p.y);
    min.z = std::min(min.z, p.z);
    max.x = std::max(max.x, p.x);
    max.y = std::max(max.y, p.y);
    max.z = std::max(max.z, p.z);
}

void Box3::merge(const Box3& b) {
    // An invalid box still holds its ±1e300 sentinels, and adding them would stretch this box over
    // the whole range.
    if (!b.valid()) return;
    add(b.min);
    add(b.max);
}

namespace {

Vec3 normalized(const Vec3& v) {
    double l = std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z);
    if (!(l > 0)) return {0, 0, 1};
    return {v.x / l, v.y / l, v.z / l};
}

}  // namespace

Vec3 ocsToWcs(const Vec3& p, const Vec3& normal) {
    if (normal.x == 0 && normal.y == 0 && normal.z == 1) return p;
    Vec3 n = normalized(normal);
    if (n.x == 0 && n.y == 0 && n.z > 0) return p;
    // Arbitrary axis algorithm: the x axis comes from world Y or Z depending on
    // how close the normal is to the world Z axis.
    const double limit = 1.0 / 64.0;
    // When the normal is within 1/64 of the world Z axis in both x and y, world Y supplies the x
    // axis. For example, normal (0, 0, -1) gives ax (-1, 0, 0) and ay (0, 1, 0), so the OCS point
    // (1, 2, 3) becomes (-1, 2, -3).
    Vec3 ax = (std::fabs(n.x) < limit && std::fabs(n.y) < limit) ? cross({0, 1, 0}, n) : cross({0, 0, 1}, n);
    ax = normalized(ax);
    Vec3 ay = normalized(cross(n, ax));
    return {p.x * ax.x + p.y * ay.x + p.z * n.x, p.x * ax.y + p.y * ay.y + p.z * n.y,
            p.x * ax.z + p.y * ay.z + p.z * n.z};
}

std::string_view entityTypeName(EntityType t) {
    // clang-format off
    static constexpr std::string_view names[] = {
        "LINE",        "XLINE",   "RAY",        "POINT",         "CIRCLE",
        "ARC",         "ELLIPSE", "LWPOLYLINE", "POLYLINE",      "SPLINE",
        "TEXT",        "ATTRIB",  "ATTDEF",     "MTEXT",         "INSERT",
        "DIMENSION",   "LEADER",  "SOLID",      "TRACE",         "3DFACE",
        "HATCH",       "WIPEOUT", "IMAGE",      "ARC_DIMENSION", "LARGE_RADIAL_DIMENSION",
        "MULTILEADER", "MLINE",   "ACAD_TABLE", "TOLERANCE",     "HELIX",
        "SHAPE",       "VIEWPORT", "ACAD_PROXY_ENTITY",
        "OLE2FRAME",   "PDFUNDERLAY", "DWFUNDERLAY", "DGNUNDERLAY"};
    // clang-format on
    static_assert(sizeof(names) / sizeof(names[0]) == static_cast<std::size_t>(EntityType::Count_));
    auto i = static_cast<std::size_t>(t);
    return i < std::size(names) ? names[i] : std::string_view("?");
}

Vec3 Underlay::toOcs(double x, double y) const {
    // Scales along the underlay's own axes, then rotates about the insertion point. With rotation
    // π/2 and scale 2, the point (1, 0) lands 2 units along +y from the insertion, at the
    // insertion's z.
    const double c = std::cos(rotation), s = std::sin(rotation);
    const double sx = x * scale.x, sy = y * scale.y;
    return {insertion.x + sx * c - sy * s, insertion.y + sx * s + sy * c, insertion.z};
}

double MText::rotation() const {
    return std::atan2(xAxis.y, xAxis.x);
}

std::string upperAscii(std::string_view s) {
    std::string r(s);
    for (char& c : r)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    return r;
}

namespace {

template <class T>
const T* findIn(const std::vector<T>& v, const std::map<std::string, std::size_t, std::less<>>& idx,
                bool indexed, std::string_view name) {
    std::string key = upperAscii(name);
    if (indexed) {
        auto it = idx.find(key);
        // The bound check turns an index entry that points past a table shrunk since buildIndex
        // into a miss, not an out-of-range read.
        if (it != idx.end() && it->second < v.size()) return &v[it->second];
        return nullptr;
    }
    // Without the index, each call uppercases every name in turn and returns the first match, the
    // same entry the index keeps for a repeated name.
    for (const T& x : v)
        if (upperAscii(x.name) == key) return &x;
    return nullptr;
}

template <class T>
void indexOf(const std::vector<T>& v, std::map<std::string, std::size_t, std::less<>>& idx) {
    idx.clear();
    // The first definition wins when a hostile file repeats a name.
    for (std::size_t i = 0; i < v.size(); ++i) idx.emplace(upperAscii(v[i].name), i);
}

}  // namespace

const Layer* Drawing::findLayer(std::string_view name) const {
    return findIn(layers, layerIndex_, indexed_, name);
}
const Linetype* Drawing::findLinetype(std::string_view name) const {
    return findIn(linetypes, linetypeIndex_, indexed_, name);
}
const TextStyle* Drawing::findTextStyle(std::string_view name) const {
    return findIn(textStyles, styleIndex_, indexed_, name);
}
const Block* Drawing::findBlock(std::string_view name) const {
    return findIn(blocks, blockIndex_, indexed_, name);
}

const DimStyle* Drawing::findDimStyle(std::string_view name) const {
    return findIn(dimStyles, dimStyleIndex_, indexed_, name);
}

const MLineStyle* Drawing::findMLineStyle(std::uint64_t handle, std::string_view name) const {
    // The name is tried only when the handle is 0 or no style has that handle.
    if (handle != 0)
        for (const MLineStyle& s : mlineStyles)
            if (s.handle == handle) return &s;
    if (name.empty()) return nullptr;
    const std::string key = upperAscii(name);
    for (const MLineStyle& s : mlineStyles)
        if (upperAscii(s.name) == key) return &s;
    return nullptr;
}

const MLeaderStyle* Drawing::findMLeaderStyle(std::uint64_t handle) const {
    for (const MLeaderStyle& s : mleaderStyles)
        if (s.handle == handle) return &s;
    return nullptr;
}

void Drawing::buildIndex() {
    indexOf(dimStyles, dimStyleIndex_);
    indexOf(layers, layerIndex_);
    indexOf(linetypes, linetypeIndex_);
    indexOf(textStyles, styleIndex_);
    indexOf(blocks, blockIndex_);
    indexed_ = true;
}

std::map<std::string, int> Drawing::entityCounts() const {
    std::map<std::string, int> counts;
    for (const auto& e : entities) {
        // Custom objects count under their own class ("TCH_WALL").
        const auto* proxy = e->as<ProxyEntity>();
        ++counts[proxy && !proxy->className.empty() ? proxy->className : std::string(e->typeName())];
    }
    return counts;
}

std::map<std::string, int> Drawing::paperEntityCounts() const {
    std::map<std::string, int> counts;
    // Counts by type name alone, so proxies fall under ACAD_PROXY_ENTITY here, not under their
    // class name.
    for (const auto& e : paperSpaceEntities) ++counts[std::string(e->typeName())];
    return counts;
}

}  // namespace cad
