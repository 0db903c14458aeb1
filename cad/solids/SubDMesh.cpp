/*
 * Turns a subdivision mesh's control cage into BYBLOCK Line entities, either one per stored edge
 * pair or one per distinct face side, and counts what it had to skip in MeshProblems.
 * reportMeshProblems turns that struct into load warnings, so it must run after meshWireframe has
 * filled it.
 */
#include "cad/solids/SubDMesh.h"

#include <algorithm>
#include <set>
#include <utility>

#include "cad/Limits.h"

namespace cad::solids {

namespace {

void addLine(EntityList& out, const Vec3& a, const Vec3& b) {
    auto l = std::make_unique<Line>();
    l->color = kColorByBlock;
    l->linetype = "BYBLOCK";
    l->lineweight = kLineweightByBlock;
    l->start = a;
    l->end = b;
    out.push_back(std::move(l));
}

}  // namespace

EntityList meshWireframe(const SubDMesh& mesh, MeshProblems& problems) {
    EntityList out;
    const std::size_t n = mesh.vertices.size();
    // Indices are widened to 64 bits, so a negative one fails before the unsigned compare.
    auto valid = [n](std::int64_t i) { return i >= 0 && std::uint64_t(i) < n; };
    // An edge list with a single entry holds no pair and falls through to the faces; an odd
    // trailing index is ignored.
    if (mesh.edges.size() >= 2) {
        for (std::size_t i = 0; i + 1 < mesh.edges.size(); i += 2) {
            const std::int32_t a = mesh.edges[i], b = mesh.edges[i + 1];
            if (!valid(a) || !valid(b)) {
                ++problems.badIndices;
                continue;
            }
            addLine(out, mesh.vertices[std::size_t(a)], mesh.vertices[std::size_t(b)]);
        }
        return out;
    }
    // No edge list: the sides of the faces, each shared side once.
    std::set<std::pair<std::int32_t, std::int32_t>> drawn;
    const auto& f = mesh.faceList;
    std::size_t at = 0;
    while (at < f.size()) {
        const std::int64_t count = f[at++];
        // A zero count is skipped without a flag. A negative count, or one running past the end (5
        // with three entries left), marks the list cut and stops the walk.
        if (count <= 0 || std::uint64_t(count) > f.size() - at) {
            problems.faceListCut = count != 0;
            if (count == 0) continue;
            break;
        }
        const std::size_t first = at;
        at += std::size_t(count);
        for (std::size_t k = 0; k < std::size_t(count); ++k) {
            const std::int32_t a = f[first + k];
            // The modulo closes the face: for {3, 4, 7, 9} the sides are 4-7, 7-9 and 9-4.
            const std::int32_t b = f[first + (k + 1) % std::size_t(count)];
            if (!valid(a) || !valid(b)) {
                ++problems.badIndices;
                continue;
            }
            // minmax makes 7-9 and 9-7 one key, so a shared side is drawn once; zero-length sides
            // are skipped.
            if (a == b || !drawn.insert(std::minmax(a, b)).second) continue;
            addLine(out, mesh.vertices[std::size_t(a)], mesh.vertices[std::size_t(b)]);
        }
        // Checked only after a whole face, so the output can pass the limit by one face's sides.
        if (out.size() >= limits::kMaxVertices) break;
    }
    return out;
}

void reportMeshProblems(const MeshProblems& problems, Diagnostics& diag) {
    if (problems.badIndices > 0)
        diag.warn(WarningCode::DamagedObject, "网格 MESH 的边或面引用了不存在的顶点，这些边未显示",
                  problems.badIndices);
    if (problems.faceListCut)
        diag.warn(WarningCode::DamagedObject, "网格 MESH 的面列表不完整，只显示了可读的面");
}

}  // namespace cad::solids
