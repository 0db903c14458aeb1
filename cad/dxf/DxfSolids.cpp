/*
 * Builds edge graphics for two DXF entity kinds. parseMesh gathers a mesh's vertices, face list
 * and edge indices from its own tags and hands them to meshWireframe. parseModelerGeometry joins
 * the modeller text lines and passes them through decipherAcis and acisEdges. Both report their
 * problems to the parser's diagnostics.
 */
#include "cad/dxf/DxfSolids.h"

#include <algorithm>

#include "cad/Limits.h"
#include "cad/solids/AcisText.h"
#include "cad/solids/SubDMesh.h"

namespace cad::dxf {

namespace {

// Turns a tag into a vertex index; anything outside 0..2147483647 becomes -1, so 3000000000 and -2
// both give -1.
std::int32_t index(const Tag& t) {
    const long long v = t.asInt();
    return v < 0 || v > 0x7FFFFFFF ? -1 : static_cast<std::int32_t>(v);
}

}  // namespace

// 92 vertices (10/20/30), 93 the face list and 94 the edges, each followed
// by its 90 values; 95 creases; a 90 after them starts the overrides.
EntityPtr parseMesh(EntityParser& p, EntityType) {
    auto e = std::make_unique<ProxyEntity>();
    solids::SubDMesh mesh;
    // Tags drive a small state machine: 71, 72 and 91 count only before the first 92, and each 92,
    // 93, 94 or 95 switches the section the following tags belong to.
    enum class In { Start, Vertices, Faces, Edges, Rest } in = In::Start;
    std::uint64_t left = 0;  // 90 values still due to the faces or edges
    forOwnTags(p, *e, [&](const Tag& t, int) {
        switch (t.code) {
            case 71:
                if (in == In::Start) mesh.version = int(t.asInt());
                return;
            case 72:
                if (in == In::Start) mesh.blendCrease = t.asInt() != 0;
                return;
            case 91:
                if (in == In::Start) mesh.subdivision = int(t.asInt());
                return;
            case 92: in = In::Vertices; return;
            case 93:
                in = In::Faces;
                // A negative count is taken as 0, so no 90 value is stored for it.
                left = std::uint64_t(std::max<long long>(0, t.asInt()));
                return;
            case 94:
                in = In::Edges;
                // Each edge takes two 90 values, its two vertex indices, so a count of 3 edges
                // expects 6.
                left = 2 * std::uint64_t(std::max<long long>(0, t.asInt()));
                return;
            case 95: in = In::Rest; return;
            // A 10 starts a new vertex and the next 20 and 30 fill its y and z; a 20 or 30 with no
            // vertex before it is ignored, and each list grows only while p.roomForVertex accepts
            // its size.
            case 10:
                if (in == In::Vertices && p.roomForVertex(mesh.vertices.size()))
                    mesh.vertices.push_back({t.asDouble(), 0, 0});
                return;
            case 20:
                if (in == In::Vertices && !mesh.vertices.empty()) mesh.vertices.back().y = t.asDouble();
                return;
            case 30:
                if (in == In::Vertices && !mesh.vertices.empty()) mesh.vertices.back().z = t.asDouble();
                return;
            case 90:
                // With 93 giving 4, the first four 90s fill faceList and the fifth switches to
                // Rest, so nothing later is stored.
                if ((in != In::Faces && in != In::Edges) || left == 0) {
                    in = In::Rest;
                    return;
                }
                --left;
                if (in == In::Faces && p.roomForVertex(mesh.faceList.size()))
                    mesh.faceList.push_back(index(t));
                else if (in == In::Edges && p.roomForVertex(mesh.edges.size()))
                    mesh.edges.push_back(index(t));
                return;
            default: return;
        }
    });
    solids::MeshProblems problems;
    e->graphics = solids::meshWireframe(mesh, problems);
    solids::reportMeshProblems(problems, p.diagnostics());
    // Without data of its own the stored graphics may still draw it.
    if (e->graphics.empty()) return nullptr;
    return e;
}

// The modeller text: code 1 starts a line, code 3 continues it.
EntityPtr parseModelerGeometry(EntityParser& p, EntityType) {
    auto e = std::make_unique<ProxyEntity>();
    std::string stored;
    bool cut = false;
    forOwnTags(p, *e, [&](const Tag& t, int) {
        if (t.code != 1 && t.code != 3) return;
        // The +1 counts the newline a code 1 may add; a tag that would pass kMaxAcisBytes is
        // dropped and the cut is reported with the other text problems.
        if (stored.size() + t.str.size() + 1 > limits::kMaxAcisBytes) {
            cut = true;
            return;
        }
        if (t.code == 1 && !stored.empty()) stored += '\n';
        stored += t.str;
    });
    if (stored.empty()) return nullptr;  // 2013 and later keep it elsewhere: counted as not drawn
    solids::AcisProblems problems;
    e->graphics = solids::acisEdges(solids::decipherAcis(stored), problems);
    problems.cut = problems.cut || cut;
    solids::reportAcisProblems(p.entityName(), problems, p.diagnostics());
    return e;
}

}  // namespace cad::dxf
